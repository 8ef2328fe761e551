// The one exchange's reasons for a failure and their log lines, the read of
// one number with its caller's options, and the start-up search's probes
// kept out of the log; on a fake port opened as COM3, on the fake clock.
#include <gtest/gtest.h>

#include <functional>

#include "CommTestSupport.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "comm/LinkLamp.h"
#include "comm/StartupSearch.h"
#include "platform/Log.h"
#include "support/FakePort.h"

using namespace qvl;
using namespace qvl::test;

namespace {

const char *const kPortLabel = "COM3 (/dev/ttyFAKE3)";

// COM3 stands for a fake device; each open makes a fresh fake port.
class ExchangeOnCom3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture.writeIni("Ports", {"COM3=/dev/ttyFAKE3"});
        setPortOpener([this](const QString &device, QString *) -> std::shared_ptr<SerialPort> {
            port = std::make_shared<FakePort>(fixture.folder.fakeClock, device);
            return port;
        });
        openCom3();
    }
    void openCom3()
    {
        ASSERT_EQ(OpenCommPortNamed("COM3", 3, 1), 0);
        Link.CommTimeout = 200;
        Link.ModbusFrameGap = ModbusFrameGapFor(3);
        clearLog();
    }
    static QStringList exchangeLog() { return loggedLines().filter("Exchange about"); }
    quint32 now() { return fixture.folder.fakeClock.tickCount(); }

    LinkFixture fixture;
    std::shared_ptr<FakePort> port;
};

using PortScript = std::function<void(FakePort &)>;

PortScript answering(const QByteArray &answer)
{
    return [answer](FakePort &p) { p.onWrite = [&p, answer](const QByteArray &) { p.feed(answer, 2); }; };
}

struct FailureCase {
    const char *name;
    bool modbus;
    const char *comNo;
    const char *command;
    const char *data;
    PortScript script;
    ExchangeFailure failure;
    const char *reason; // words the reason holds; empty for a good exchange
};

TEST_F(ExchangeOnCom3, EachFailureHasItsReasonAndOneLogLineNamingNumberAndPort)
{
    const FailureCase cases[] = {
        {"good answer", false, "0001", "R", "", answering(hex("2F 52 00 01 04 D2 58")), ExchangeFailure::None, ""},
        {"no answer", false, "0001", "R", "", nullptr, ExchangeFailure::TimeOut, "no answer within 200 ms"},
        {"short answer", false, "0001", "R", "", answering(hex("2F 52 00 01 04 D2")), ExchangeFailure::ShortAnswer,
         "6 of 7 bytes"},
        {"bad sum", false, "0001", "R", "", answering(hex("2F 52 00 01 04 D2 5B")), ExchangeFailure::BadCheck,
         "bad sum"},
        {"answer about another number", false, "0001", "R", "", answering(withSum(hex("2F 52 00 02 04 D2"))),
         ExchangeFailure::WrongEcho, "about 0002, not 0001"},
        {"answer with the drive's wrong letter", false, "0001", "R", "", answering(withSum(hex("2F 58 00 01 04 D2"))),
         ExchangeFailure::WrongEcho, "command letter X, not R"},
        {"write answered as a read", false, "0001", "P", "12", answering(withSum(hex("2F 52 00 01 00 0C"))),
         ExchangeFailure::WrongEcho, "command letter R, not P"},
        {"answer without its start byte", false, "0001", "R", "", answering(withSum(hex("00 52 00 01 04 D2"))),
         ExchangeFailure::WrongEcho, "starts with 00, not 2F"},
        {"bad CRC", true, "0001", "R", "", answering(hex("FB 03 02 04 D2 00 00")), ExchangeFailure::BadCheck,
         "bad CRC"},
        {"answer of another slave", true, "0001", "R", "", answering(withCrc(hex("01 03 02 04 D2"))),
         ExchangeFailure::WrongEcho, "slave 1, not 251"},
        {"wrong function code", true, "0001", "R", "", answering(withCrc(hex("FB 04 02 04 D2"))),
         ExchangeFailure::WrongEcho, "function code 4"},
        {"write echo of another register", true, "0001", "W", "12", answering(withCrc(hex("FB 06 00 02 00 0C"))),
         ExchangeFailure::WrongEcho, "register 0002, not 0001"},
        {"MODBUS exception", true, "0001", "R", "", answering(withCrc(hex("FB 83 02"))), ExchangeFailure::Exception,
         "exception 2 to function 3"},
        {"read answer carrying two registers", true, "0001", "R", "", answering(withCrc(hex("FB 03 04 04 D2"))),
         ExchangeFailure::WrongEcho, "carries 4 data bytes, not 2"},
        {"write echo of another value", true, "0001", "W", "12", answering(withCrc(hex("FB 06 00 01 00 0D"))),
         ExchangeFailure::WrongEcho, "carries 13, not 12"},
        {"read answered by a write echo", true, "0001", "R", "", answering(withCrc(hex("FB 06 00 01 04"))),
         ExchangeFailure::WrongEcho, "function code 6, not 3"},
        {"exception to another function", true, "0001", "R", "", answering(withCrc(hex("FB 86 02"))),
         ExchangeFailure::ShortAnswer, "5 of 7 bytes"},
        {"the port refuses the write", false, "0001", "R", "",
         [](FakePort &p) { p.failCall(FakePort::Call::Write); }, ExchangeFailure::PortError, "refused the request"},
        {"the input queue cannot be read", false, "0001", "R", "",
         [](FakePort &p) { p.failCall(FakePort::Call::InputQueue); }, ExchangeFailure::PortError, "input queue"},
        {"the request never leaves", false, "0001", "R", "",
         [](FakePort &p) {
             p.drainMs = -1;
             answering(hex("2F 52 00 01 04 D2 58"))(p);
         },
         ExchangeFailure::SendTimeOut, "had not left within 200 ms"},
        {"a MODBUS write the drive would store wrongly", true, "0102", "W", "100000", nullptr,
         ExchangeFailure::Refused, "cannot be built"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        openCom3();
        if (c.script)
            c.script(*port);
        RSset.ProtocolGr1 = c.modbus ? 1 : 0;
        const ExchangeResult r = exchangeParameter(rowOf(c.comNo), c.data, c.command);

        EXPECT_EQ(r.failure, c.failure);
        EXPECT_TRUE(r.reason.contains(QLatin1String(c.reason))) << r.reason.toStdString();
        const QStringList log = exchangeLog();
        if (c.failure == ExchangeFailure::None) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.value, 1234u);
            EXPECT_TRUE(r.reason.isEmpty());
            EXPECT_TRUE(log.isEmpty());
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.value, 0u);
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(QLatin1String(c.comNo))) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(QLatin1String(kPortLabel))) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(r.reason)) << log[0].toStdString();
    }
}

// A request the builder refuses never reaches the line, and asking again (a
// monitoring channel asks every sample) does not log the same refusal again.
TEST_F(ExchangeOnCom3, ARefusedRequestIsLoggedOnce)
{
    openCom3();
    RSset.ProtocolGr1 = 1;
    for (int i = 0; i < 3; ++i) {
        const ExchangeResult r = exchangeParameter(rowOf("0102"), QString(), "R"); // 32 bits: one register cannot
        EXPECT_EQ(r.failure, ExchangeFailure::Refused);
    }
    EXPECT_TRUE(port->writes.isEmpty());
    EXPECT_EQ(exchangeLog().size(), 1);
}

TEST_F(ExchangeOnCom3, TheTransactionsKeepTheirStatusAndNameAPortSetDirectlyByItsDevice)
{
    // The status byte of the transactions is the exchange's.
    quint8 status = 0;
    EXPECT_EQ(TransactCommNo("0311", QString(), status, 0, "R"), 0u);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(exchangeLog().size(), 1);
    EXPECT_TRUE(exchangeLog()[0].contains("0311"));

    // A port the link did not open by its name is named by its device.
    clearLog();
    Link.CommHandle = std::make_shared<FakePort>(fixture.folder.fakeClock, QStringLiteral("/dev/ttyOTHER"));
    TransactCommNo("0311", QString(), status, 0, "R");
    ASSERT_EQ(exchangeLog().size(), 1);
    EXPECT_TRUE(exchangeLog()[0].contains("on /dev/ttyOTHER failed")) << exchangeLog()[0].toStdString();
}

TEST_F(ExchangeOnCom3, ReadOfOneNumberTellsSuccessApartFromTheValue)
{
    struct Case {
        const char *name;
        const char *answer; // nullptr: silence
        bool ok;
        qint16 value;
    } cases[] = {
        {"zero", "2F 52 03 11 00 00", true, 0},
        {"minus one", "2F 52 03 11 FF FF", true, -1},
        {"a value", "2F 52 03 11 04 D2", true, 1234},
        {"silence", nullptr, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        port->onWrite = nullptr;
        if (c.answer)
            answering(withSum(hex(c.answer)))(*port);
        Link.CommError = c.ok ? 1 : 0; // the read sets it either way
        const NumberRead read = readDriveNumber("0311", linkExchangeOptions());
        EXPECT_EQ(read.ok, c.ok);
        EXPECT_EQ(read.value, c.value);
        EXPECT_EQ(read.failure, c.ok ? ExchangeFailure::None : ExchangeFailure::TimeOut);
        EXPECT_EQ(Link.CommError, c.ok ? 0 : 1);
        EXPECT_EQ(hexText(port->writes.last()), "2F 52 03 11 95");
    }
}

TEST_F(ExchangeOnCom3, ReadTakesTheCallersOptionsNotTheSettings)
{
    // The settings would send station 5 and wait 200 ms with the lamp.
    RSset.setAppendNo(true);
    RSset.IdNmb = "5";
    LinkLamp::instance().setImage(LinkLamp::Idle);

    ExchangeOptions options;
    options.addressing = ExchangeOptions::Addressing::Given;
    options.protocol = FrameProtocol::Modbus;
    options.slaveAddress = 7;
    options.timeoutMs = 50;
    options.lamp = false;
    options.logFailure = false;
    const NumberRead read = readDriveNumber("0311", options);

    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failure, ExchangeFailure::TimeOut);
    EXPECT_EQ(hexText(port->writes.last()), hexText(withCrc(hex("07 03 03 11 00 01"))));
    const quint32 waited = port->timeOf("rts off") - port->timeOf("write");
    EXPECT_GT(waited, 50u);
    EXPECT_LT(waited, 200u);
    EXPECT_EQ(LinkLamp::instance().image(), LinkLamp::Idle);
    EXPECT_TRUE(exchangeLog().isEmpty());
}

// The line settles where the exchange failed: on that device, at those line
// settings and in that protocol (an answer of the other protocol cannot pass
// this one's checks, nor can bytes sent at another rate or parity), also
// when the port was opened again meanwhile; time spent since the failure
// counts.
TEST_F(ExchangeOnCom3, TheLineSettlesWhereTheExchangeFailed)
{
    FakeClock &clock = fixture.folder.fakeClock;
    struct Case {
        const char *name;
        std::function<void()> between;
        int protocol; // of the next request
        quint32 waitMs;
    } cases[] = {
        {"the same port", [] {}, 0, 200},
        {"the port opened again at the same settings", [this] { openCom3(); }, 0, 200},
        {"the port opened again at another rate", [] { OpenCommPortNamed("COM3", 4, 1); }, 0, 0},
        {"the port opened again at another parity", [] { OpenCommPortNamed("COM3", 3, 2); }, 0, 0},
        {"the other protocol", [] {}, 1, 0},
        {"after some work of the program", [&clock] { clock.advance(150); }, 0, 50},
        {"after more work than the time-out", [&clock] { clock.advance(250); }, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openCom3();
        RSset.ProtocolGr1 = 0;
        exchangeParameter(rowOf("0001"), QString(), "R"); // no answer
        const quint32 failedAt = now();
        c.between();
        RSset.ProtocolGr1 = c.protocol;
        const quint32 before = now();
        exchangeParameter(rowOf("0003"), QString(), "R");
        const quint32 sentAt = port->timeOf("write", static_cast<int>(port->writes.size()) - 1);
        EXPECT_EQ(sentAt, before + c.waitMs) << "failed at " << failedAt;
    }
}

// For ten time-outs after a failure the line is watched: an answer counts
// only when nothing that may begin another answer (its lead byte) follows
// it within the quiet tail (the time-out, the line
// time of the answer's length and in MODBUS-RTU the silence: at 9600 8E1,
// 200 + 8.02 + 4.01 ms, 213 ms in whole milliseconds; 209 ms for the
// maker's 7 bytes). A late answer to an earlier request, which passes every
// check of this one, has the drive's own answer close behind it: the
// exchange fails and the watch starts again. A clean line takes the answer
// as it comes.
TEST_F(ExchangeOnCom3, SoonAfterAFailureAnAnswerCountsOnlyWhenNothingFollowsIt)
{
    FakeClock &clock = fixture.folder.fakeClock;
    const QByteArray modbus0001 = withCrc(hex("FB 03 02 04 D2"));
    const QByteArray maker0001 = hex("2F 52 00 01 04 D2 58");
    struct Case {
        const char *name;
        bool modbus;
        std::function<void()> failure; // what went before; empty: a clean line
        int followsMs;                 // a second frame after the answer; -1: none
        ExchangeFailure failureKind;
        int endsMs; // after the answer came
        const char *follower = nullptr; // what follows; none: the answer again
    } cases[] = {
        {"clean line, nothing follows", true, nullptr, -1, ExchangeFailure::None, 0},
        {"clean line, a frame follows", true, nullptr, 2, ExchangeFailure::None, 0},
        {"after a failure, nothing follows", true, [] {}, -1, ExchangeFailure::None, 213},
        {"after a failure, the drive's own answer follows", true, [] {}, 2, ExchangeFailure::OutOfStep, 2},
        {"after a failure, a frame comes in the tail's last millisecond", true, [] {}, 212,
         ExchangeFailure::OutOfStep, 212},
        {"after a failure, a frame comes after the tail", true, [] {}, 214, ExchangeFailure::None, 213},
        {"after a failure, two frames come together", true, [] {}, 0, ExchangeFailure::OutOfStep, 0},
        {"after a failure, noise comes with the answer", true, [] {}, 0, ExchangeFailure::None, 213, "00 5A"},
        {"after a failure, noise comes in the tail", true, [] {}, 50, ExchangeFailure::None, 213, "00 5A"},
        {"after a failure, the slave's byte comes in the tail", true, [] {}, 50, ExchangeFailure::OutOfStep, 50,
         "00 FB"},
        {"maker's protocol after a failure, nothing follows", false, [] {}, -1, ExchangeFailure::None, 209},
        {"maker's protocol after a failure, an answer about the same number follows", false, [] {}, 2,
         ExchangeFailure::OutOfStep, 2},
        {"just inside the watch", true, [&clock] { clock.advance(1999); }, 2, ExchangeFailure::OutOfStep, 2},
        {"ten time-outs after the failure", true, [&clock] { clock.advance(2000); }, 2, ExchangeFailure::None, 0},
        {"after a failure at another rate", true, [] { OpenCommPortNamed("COM3", 4, 1); }, 2,
         ExchangeFailure::None, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openCom3();
        RSset.ProtocolGr1 = c.modbus ? 1 : 0;
        if (c.failure) {
            exchangeParameter(rowOf("0001"), QString(), "R"); // no answer: fails at +201
            c.failure();
        }
        const QByteArray answer = c.modbus ? modbus0001 : maker0001;
        const QByteArray follower = c.follower ? hex(c.follower) : answer;
        const int follows = c.followsMs;
        port->onWrite = [this, answer, follower, follows](const QByteArray &) {
            port->feed(answer, 2);
            if (follows >= 0)
                port->feed(follower, 2 + follows);
        };
        const ExchangeResult r = exchangeParameter(rowOf("0001"), QString(), "R");
        EXPECT_EQ(r.failure, c.failureKind) << r.reason.toStdString();
        EXPECT_EQ(r.value, c.failureKind == ExchangeFailure::None ? 1234u : 0u);
        const quint32 answered = port->timeOf("write", static_cast<int>(port->writes.size()) - 1) + 2;
        EXPECT_EQ(now(), answered + static_cast<quint32>(c.endsMs));
        // What the watch took is no answer time (a read-time measure leaves it out).
        EXPECT_EQ(lastExchangeWatchMs(), c.endsMs);
    }
}

// An out-of-step exchange is a failure like any other: the next request
// waits for the line to settle, and the watch starts again from it.
TEST_F(ExchangeOnCom3, AnOutOfStepExchangeStartsTheWatchAgain)
{
    FakeClock &clock = fixture.folder.fakeClock;
    RSset.ProtocolGr1 = 1;
    const QByteArray answer = withCrc(hex("FB 03 02 04 D2"));
    exchangeParameter(rowOf("0001"), QString(), "R"); // no answer
    port->onWrite = [&](const QByteArray &) {
        port->feed(answer, 2);
        port->feed(answer, 4);
    };
    EXPECT_EQ(exchangeParameter(rowOf("0001"), QString(), "R").failure, ExchangeFailure::OutOfStep);
    const quint32 outOfStep = now();
    clock.advance(1900); // the first failure's watch is over, the second's is not
    port->onWrite = [&](const QByteArray &) {
        port->feed(answer, 2);
        port->feed(answer, 4);
    };
    EXPECT_EQ(exchangeParameter(rowOf("0001"), QString(), "R").failure, ExchangeFailure::OutOfStep);
    EXPECT_EQ(port->timeOf("write", 2), outOfStep + 1900);
    const quint32 again = now();
    port->onWrite = [&](const QByteArray &) { port->feed(answer, 2); };
    const ExchangeResult r = exchangeParameter(rowOf("0001"), QString(), "R");
    EXPECT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_EQ(port->timeOf("write", 3), again + 200); // settled first
    EXPECT_EQ(now(), again + 200 + 2 + 213);          // watched
}

// A request whose answer nobody looks at (the drive search's second probe,
// which only brings a drive back in step) goes out at once; whatever it
// took, even a late answer to the request before it, the line is not
// settled after it. The open port handed to the safety plug-in settles
// first too.
TEST_F(ExchangeOnCom3, ARequestWhoseAnswerIsNotUsedGoesAtOnceAndLeavesTheLineUnsettled)
{
    const QByteArray late0001 = hex("2F 52 00 01 04 D2 58");
    int writes = 0;
    port->onWrite = [&](const QByteArray &) {
        if (writes++ == 0)
            port->feed(late0001, 230);
    };
    const quint32 start = now();
    exchangeParameter(rowOf("0001"), QString(), "R"); // ends at +201
    ExchangeOptions unused = linkExchangeOptions();
    unused.answerUsed = false;
    exchangeNumber("0001", QString(), "R", unused); // takes the late answer at +230
    EXPECT_EQ(port->timeOf("write", 1), start + 201);
    exchangeParameter(rowOf("0003"), QString(), "R");
    EXPECT_EQ(port->timeOf("write", 2), start + 230 + 200);

    // The plug-in's turn: the late answer is discarded before it.
    openCom3();
    port->onWrite = [this](const QByteArray &) { port->feed(hex("2F 52 00 01 04 D2 58"), 230); };
    exchangeParameter(rowOf("0001"), QString(), "R");
    awaitLineSilence();
    EXPECT_EQ(now(), port->timeOf("write") + 230 + 200);
    EXPECT_EQ(port->inputQueue(), 0);
}

TEST_F(ExchangeOnCom3, TheSearchProbesQuietlyButLogsTheReadsThatFollow)
{
    StartupLink link;
    link.Delay = 20;
    link.ListCommPorts();
    ASSERT_EQ(link.PortCount, 1);
    link.DetectDrive(); // no drive: every row of the table fails
    EXPECT_EQ(link.Baudrate, 99);
    EXPECT_TRUE(exchangeLog().isEmpty());

    ASSERT_EQ(link.OpenCommPortAt(0, 4, 1), 0);
    qint16 v = 0;
    EXPECT_FALSE(link.readNumber("0311", &v));
    ASSERT_EQ(exchangeLog().size(), 1);
    EXPECT_TRUE(exchangeLog()[0].contains("0311"));
    EXPECT_TRUE(exchangeLog()[0].contains(kPortLabel));
}

} // namespace
