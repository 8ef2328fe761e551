// The one exchange's reasons for a failure and their log lines, the read of
// one number with its caller's options, and the start-up search's probes
// kept out of the log; on a fake port opened as COM3, on the fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CommTestSupport.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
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
         ExchangeFailure::EchoDiffers, "carries 13, not 12"},
        {"maker write echo of another value", false, "0001", "W", "12", answering(withSum(hex("2F 57 00 01 00 0D"))),
         ExchangeFailure::EchoDiffers, "carries 13, not 12"},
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
        // Each case on a line at rest: nothing awaited from the last one.
        openCom3();
        Link.Awaited = LinkState::AwaitedLine();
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
        // The value a write echo named instead of the one sent; else none.
        EXPECT_EQ(r.value, c.failure == ExchangeFailure::EchoDiffers ? 13u : 0u);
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

// The late answers heard since `heard` of them were, as their answer times
// (those held back behind another late one left out).
QList<int> lateMs(quint64 heard)
{
    QList<int> ms;
    for (const LinkState::LateAnswer &a : lateAnswersSince(heard))
        if (!a.heldBack)
            ms.append(a.answerMs);
    return ms;
}

// A request about a number of the test table.
struct Ask {
    bool modbus;
    const char *comNo;
    const char *command = "R";
    const char *data = "";
};

ExchangeResult ask(const Ask &a)
{
    RSset.ProtocolGr1 = a.modbus ? 1 : 0;
    return exchangeParameter(rowOf(a.comNo), QString::fromLatin1(a.data), QString::fromLatin1(a.command));
}

// Bytes that arrive this long after the first request went out.
struct Arrival {
    QByteArray bytes;
    int afterMs;
};

const QByteArray kModbus0001 = withCrc(hex("FB 03 02 04 D2"));  // 0001 = 1234
const QByteArray kModbus0003 = withCrc(hex("FB 03 02 00 07"));  // 0003 = 7
const QByteArray kModbusEcho0003 = withCrc(hex("FB 06 00 03 00 07"));
const QByteArray kMaker0001 = withSum(hex("2F 52 00 01 04 D2"));
const QByteArray kMaker0003 = withSum(hex("2F 52 00 03 00 07"));
const QByteArray kMakerOther0001 = withSum(hex("2F 52 00 01 10 E1")); // 0001 = 4321
// The silence of a MODBUS-RTU line at 9600 8E1: 3.5 characters of 11 bits.
constexpr qint64 kSilenceUs = 4011;

// After a request that got no answer within its time-out, the next request
// on the same line goes out at once when its answer can be told from the
// awaited one's by what it says, and after a drain when it cannot (a MODBUS
// read after a MODBUS read, the same number again, the same write again):
// the drain ends as the awaited answer comes (with the MODBUS silence after
// it) or twelve time-outs after the awaited request went out (ten after its
// time-out, and one more). An answer that did not come by then may still
// come from a drive that answers in order: a read of the panel image, whose
// answer cannot be taken for it, puts the line back in step first, and the
// next request goes out once that is answered. Either way no answer is
// taken for another request's, and a late one is kept with its answer time.
// At 9600 8E1, time-out 200 ms.
TEST_F(ExchangeOnCom3, AnAwaitedAnswerIsDrainedOrSteppedOverNeverTakenForAnother)
{
    FakeClock &clock = fixture.folder.fakeClock;
    QList<Arrival> noise;
    for (int ms = 2; ms <= 2150; ms += 50)
        noise.append({hex("A5"), ms});
    struct Case {
        const char *name;
        Ask first;
        QList<Arrival> line; // after the first request
        Ask second;
        QByteArray own;      // the second request's own answer, 40 ms after it; empty: none
        qint64 secondAtUs;   // the second request goes out this long after the first
        ExchangeFailure failure;
        quint32 value;
        QList<int> late;     // the late answers kept, each taken off in the second exchange
        int workMs = 0;      // the program's work between the two requests
        bool inStep = false; // the panel image is read first, at the end of the drain
    } cases[] = {
        {"MODBUS read after read: the late answer ends the drain", {true, "0001"}, {{kModbus0001, 450}},
         {true, "0003"}, kModbus0003, 450000 + kSilenceUs, ExchangeFailure::None, 7, {450}},
        {"MODBUS read after read: no answer at all, twelve time-outs and the line put in step", {true, "0001"}, {},
         {true, "0003"}, kModbus0003, 2550000 + kSilenceUs, ExchangeFailure::None, 7, {}, 0, true},
        {"MODBUS: the late answer just inside the span", {true, "0001"}, {{kModbus0001, 2399}}, {true, "0003"},
         kModbus0003, 2399000 + kSilenceUs, ExchangeFailure::None, 7, {2399}},
        {"MODBUS: the late answer after the span, before the panel image", {true, "0001"}, {{kModbus0001, 2500}},
         {true, "0003"}, kModbus0003, 2550000 + kSilenceUs, ExchangeFailure::None, 7, {2500}, 0, true},
        {"MODBUS: the late answer in pieces", {true, "0001"},
         {{kModbus0001.left(3), 300}, {kModbus0001.mid(3), 450}}, {true, "0003"}, kModbus0003,
         450000 + kSilenceUs, ExchangeFailure::None, 7, {450}},
        {"MODBUS: part of the answer within the time-out, the rest late", {true, "0001"},
         {{kModbus0001.left(3), 100}, {kModbus0001.mid(3), 300}}, {true, "0003"}, kModbus0003,
         300000 + kSilenceUs, ExchangeFailure::None, 7, {300}},
        {"MODBUS: a babbling line does not make the drain endless", {true, "0001"}, noise, {true, "0003"},
         kModbus0003, 2550000 + kSilenceUs, ExchangeFailure::None, 7, {}, 0, true},
        {"MODBUS: the same write again waits for the echo", {true, "0003", "W", "7"},
         {{kModbusEcho0003, 230}}, {true, "0003", "W", "7"}, kModbusEcho0003, 230000 + kSilenceUs,
         ExchangeFailure::None, 7, {230}},
        {"MODBUS write after read: at once, the read answer stepped over", {true, "0001"},
         {{kModbus0001, 230}}, {true, "0003", "W", "7"}, kModbusEcho0003, 201000, ExchangeFailure::None, 7, {230}},
        {"MODBUS write after write: an exception that may be the second's own is its own",
         {true, "0003", "W", "7"}, {}, {true, "0001", "W", "5"}, withCrc(hex("FB 86 02")), 201000,
         ExchangeFailure::Exception, 0, {}},
        {"MODBUS read after write: at once, the echo in pieces stepped over", {true, "0003", "W", "7"},
         {{kModbusEcho0003.left(7), 230}, {kModbusEcho0003.mid(7), 232}, {kModbus0001, 235}}, {true, "0001"},
         QByteArray(), 201000, ExchangeFailure::None, 1234, {232}},
        {"maker: another number goes at once, the late answer stepped over", {false, "0001"},
         {{kMaker0001, 230}}, {false, "0003"}, kMaker0003, 201000, ExchangeFailure::None, 7, {230}},
        {"maker: the late answer and the own one in one piece", {false, "0001"}, {},
         {false, "0003"}, kMaker0001 + kMaker0003, 201000, ExchangeFailure::None, 7, {241}},
        {"maker: the same number again waits for the late answer", {false, "0001"}, {{kMaker0001, 230}},
         {false, "0001"}, kMakerOther0001, 230000, ExchangeFailure::None, 4321, {230}},
        {"maker: the same number after the span, the line put in step first", {false, "0001"}, {{kMaker0001, 2500}},
         {false, "0001"}, kMakerOther0001, 2550000, ExchangeFailure::None, 4321, {2500}, 0, true},
        // Taken off as the next request starts: its time counts to then.
        {"maker: a late answer that came between two requests", {false, "0001"}, {{kMaker0001, 250}},
         {false, "0003"}, kMaker0003, 301000, ExchangeFailure::None, 7, {301}, 100},
        {"a bad CRC in time: the next request after the silence only", {true, "0001"},
         {{withCrc(hex("FB 03 02 04 D2")).left(5) + hex("00 00"), 2}}, {true, "0003"}, kModbus0003,
         2000 + kSilenceUs, ExchangeFailure::None, 7, {}},
        {"an exception in time: nothing awaited", {true, "0001"}, {{withCrc(hex("FB 83 02")), 2}},
         {true, "0003"}, kModbus0003, 201000 + kSilenceUs, ExchangeFailure::None, 7, {}},
        {"the maker's refusal in time: nothing awaited", {false, "0001"}, {{hex("15"), 2}}, {false, "0001"},
         kMaker0001, 201000, ExchangeFailure::None, 1234, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openCom3();
        Link.Awaited = LinkState::AwaitedLine();
        Link.LineQuietUntilUs = 0;
        clock.setNow(now() + 1); // on a whole millisecond, as the arrivals
        const quint64 first = lateAnswersHeard();
        const QList<Arrival> line = c.line;
        const QByteArray own = c.own;
        int writes = 0;
        port->onWrite = [&, line, own](const QByteArray &request) {
            if (writes++ == 0) {
                for (const Arrival &a : line)
                    port->feed(a.bytes, a.afterMs);
            } else if (isPanelRead(request)) {
                // After any late answer it holds back.
                port->feed(panelAnswer(request), 150);
            } else if (!own.isEmpty()) {
                port->feed(own, 40);
            }
        };
        EXPECT_FALSE(ask(c.first).ok());
        clock.advance(c.workMs);
        const ExchangeResult r = ask(c.second);
        ASSERT_EQ(port->writes.size(), c.inStep ? 3 : 2);
        if (c.inStep) {
            EXPECT_TRUE(isPanelRead(port->writes[1])) << hexText(port->writes[1]).toStdString();
            EXPECT_EQ(port->microsecondsOf("write", 1) - port->microsecondsOf("write", 0), 2400000);
        }
        EXPECT_EQ(port->microsecondsOf("write", c.inStep ? 2 : 1) - port->microsecondsOf("write", 0), c.secondAtUs);
        EXPECT_EQ(r.failure, c.failure) << r.reason.toStdString();
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.earlierAnswers, c.late.size());
        EXPECT_EQ(lateMs(first), c.late);
    }
}

// A drive that answers in order, one request late by more than the line
// waits for it: the next request whose answer could be taken for that one
// never goes out before the line is back in step. When the panel image read
// for that is not answered either, the request is not sent and says why;
// once an answer shows the line in step, requests go out again.
TEST_F(ExchangeOnCom3, ARequestWhoseAnswerCouldBeStaleWaitsUntilTheLineIsInStep)
{
    RSset.ProtocolGr1 = 1;
    // 0001 answered 3000 ms late; the panel image, asked at 2400 ms, only
    // after it (the drive answers in order): 3150 ms.
    port->onWrite = [&](const QByteArray &request) {
        if (port->writes.size() == 1)
            port->feed(kModbus0001, 3000);
        else if (isPanelRead(request))
            port->feed(panelAnswer(request), 3150 - 2400);
        else
            port->feed(kModbus0003, 40);
    };
    EXPECT_EQ(exchangeParameter(rowOf("0001"), QString(), "R").failure, ExchangeFailure::TimeOut);
    const ExchangeResult notSent = exchangeParameter(rowOf("0003"), QString(), "R");
    EXPECT_EQ(notSent.failure, ExchangeFailure::OutOfStep);
    EXPECT_EQ(notSent.request, 0u);
    EXPECT_TRUE(notSent.reason.contains("not sent")) << notSent.reason.toStdString();
    EXPECT_EQ(port->writes.size(), 2); // 0001, the panel image
    // The line listened to until the late answer came: it is in step, and
    // the next read goes out.
    EXPECT_TRUE(awaitEarlierAnswer(kLinkSilenceTimeouts));
    const ExchangeResult r = exchangeParameter(rowOf("0003"), QString(), "R");
    EXPECT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_EQ(r.value, 7u);
    ASSERT_EQ(port->writes.size(), 3);
    EXPECT_EQ(hexText(port->writes[2]), hexText(withCrc(hex("FB 03 00 03 00 01"))));
    const AnswerHeard first = answerHeard(1);
    EXPECT_EQ(first.kind, AnswerHeard::Kind::Late);
    EXPECT_EQ(first.late.sinceSentMs, 3000);
}

// The line is drained where the request went out: on that device, at those
// line settings and in that protocol (an answer of the other protocol
// cannot pass this one's checks, nor can bytes sent at another rate or
// parity), also when the port was opened again meanwhile; time spent since
// counts.
TEST_F(ExchangeOnCom3, TheLineIsDrainedWhereTheRequestWentOut)
{
    FakeClock &clock = fixture.folder.fakeClock;
    struct Case {
        const char *name;
        std::function<void()> between;
        int protocol;      // of the next request
        qint64 waitMs;     // from the next request's start
    } cases[] = {
        {"the same port", [] {}, 1, 2400 - 201},
        {"the port opened again at the same settings", [this] { openCom3(); }, 1, 2400 - 201},
        {"the port opened again at another rate", [] { OpenCommPortNamed("COM3", 4, 1); }, 1, 0},
        {"the port opened again at another parity", [] { OpenCommPortNamed("COM3", 3, 2); }, 1, 0},
        {"the other protocol", [] {}, 0, 0},
        {"after some work of the program", [&clock] { clock.advance(1500); }, 1, 2400 - 201 - 1500},
        {"after more work than the span", [&clock] { clock.advance(2300); }, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openCom3();
        Link.Awaited = LinkState::AwaitedLine();
        RSset.ProtocolGr1 = 1;
        exchangeParameter(rowOf("0001"), QString(), "R"); // no answer
        c.between();
        RSset.ProtocolGr1 = c.protocol;
        const quint32 before = now();
        const int written = static_cast<int>(port->writes.size());
        exchangeParameter(rowOf("0003"), QString(), "R");
        // The next request, or the one that puts the line back in step.
        const quint32 sentAt = port->timeOf("write", written);
        EXPECT_EQ(sentAt, before + static_cast<quint32>(c.waitMs));
    }
}

// Requests of the maker's protocol about other numbers go out at once while
// earlier ones are awaited; their late answers, held back one behind the
// other by a drive that answers one request at a time, are each taken off
// as their own request's. An answer that only waited behind another is no
// sign of a slow drive: its time counts from the answer before it.
TEST_F(ExchangeOnCom3, AChainOfAwaitedRequestsIsSteppedOverInOrder)
{
    RSset.ProtocolGr1 = 0;
    const quint64 first = lateAnswersHeard();
    int writes = 0;
    port->onWrite = [&](const QByteArray &) {
        switch (writes++) {
        case 0: // 0001: 450 ms late; 0003's answer waits behind it
            port->feed(kMaker0001, 450);
            port->feed(kMaker0003, 453);
            break;
        case 2: // the third request's own answer comes after both
            port->feed(withSum(hex("2F 52 00 02 FF FB")), 60);
            break;
        default:
            break;
        }
    };
    EXPECT_EQ(exchangeParameter(rowOf("0001"), QString(), "R").failure, ExchangeFailure::TimeOut);
    EXPECT_EQ(exchangeParameter(rowOf("0003"), QString(), "R").failure, ExchangeFailure::TimeOut);
    EXPECT_EQ(Link.Awaited.requests.size(), 2);
    const ExchangeResult third = exchangeParameter(rowOf("0002"), QString(), "R");
    EXPECT_TRUE(third.ok()) << third.reason.toStdString();
    EXPECT_EQ(static_cast<qint16>(third.value), -5);
    EXPECT_EQ(third.earlierAnswers, 2);
    EXPECT_TRUE(Link.Awaited.requests.isEmpty());
    // 0003's answer came 3 ms after 0001's: it waited behind that one, and
    // only 0001's counts as late.
    EXPECT_EQ(lateMs(first), QList<int>({450}));
    EXPECT_EQ(answerHeard(1).kind, AnswerHeard::Kind::Late);
    EXPECT_EQ(answerHeard(2).kind, AnswerHeard::Kind::HeldBack);
    EXPECT_EQ(answerHeard(2).late.sinceSentMs, 453 - 201);
}

// A request that only asks whether the drive answers (the link-loss probe)
// goes out at once, whatever is awaited; an answer that could be the
// awaited one's counts as that one's, and the probe waits for its own.
TEST_F(ExchangeOnCom3, AProbeGoesAtOnceAndCountsAnAwaitedAnswerAsHeard)
{
    RSset.ProtocolGr1 = 1;
    int writes = 0;
    port->onWrite = [&](const QByteArray &) {
        if (writes++ == 1) {
            port->feed(kModbus0001, 29);           // the first request's, late
            port->feed(withCrc(hex("FB 03 02 00 00")), 40); // the probe's own
        }
    };
    exchangeParameter(rowOf("0001"), QString(), "R"); // no answer
    const quint32 failedAt = now();
    ExchangeOptions probe = linkExchangeOptions();
    probe.answerUsed = false;
    const ExchangeResult r = exchangeNumber("0000", QString(), "R", probe);
    EXPECT_EQ(port->timeOf("write", 1), failedAt);
    EXPECT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_EQ(r.value, 0u);
    EXPECT_EQ(r.earlierAnswers, 1);
    EXPECT_TRUE(Link.Awaited.requests.isEmpty());

    // The probe's own answer lost, the awaited one's heard: the probe
    // fails, the drive answers all the same.
    openCom3();
    Link.Awaited = LinkState::AwaitedLine();
    writes = 0;
    port->onWrite = [&](const QByteArray &) {
        if (writes++ == 1)
            port->feed(kModbus0001, 29);
    };
    exchangeParameter(rowOf("0001"), QString(), "R");
    const ExchangeResult lost = exchangeNumber("0000", QString(), "R", probe);
    EXPECT_EQ(lost.failure, ExchangeFailure::TimeOut);
    EXPECT_EQ(lost.earlierAnswers, 1);
}

// While the line is drained the installed events run at least every 20 ms
// of it; an exchange asked for from there is refused and sends nothing,
// and a port closed from there ends the exchange without a request.
TEST_F(ExchangeOnCom3, EventsRunWhileTheLineIsDrainedAndCannotStartAnotherExchange)
{
    struct Recording final : DrainEvents {
        FakeClock *clock = nullptr;
        QList<quint32> at;
        QList<ExchangeResult> nested;
        bool closePort = false;
        void letEventsRun() override
        {
            at.append(clock->tickCount());
            nested.append(exchangeParameter(rowOf("0003"), QString(), "R"));
            if (closePort)
                CloseCommPort();
        }
    } events;
    events.clock = &fixture.folder.fakeClock;
    const ScopedDrainEvents installed(events);
    RSset.ProtocolGr1 = 1;
    port->onWrite = [&](const QByteArray &) {
        if (port->writes.size() == 1)
            port->feed(kModbus0001, 450);
        else
            port->feed(kModbus0003, 40);
    };
    exchangeParameter(rowOf("0001"), QString(), "R");
    const quint32 drainFrom = now();
    const ExchangeResult r = exchangeParameter(rowOf("0003"), QString(), "R");
    EXPECT_TRUE(r.ok()) << r.reason.toStdString();
    ASSERT_FALSE(events.at.isEmpty());
    quint32 last = drainFrom;
    for (const quint32 t : events.at) {
        EXPECT_LE(t - last, 20u);
        last = t;
    }
    EXPECT_GE(last + 20, drainFrom + 249);
    for (const ExchangeResult &n : events.nested) {
        EXPECT_EQ(n.failure, ExchangeFailure::Refused);
        EXPECT_TRUE(n.reason.contains("another request is on the line")) << n.reason.toStdString();
    }
    EXPECT_EQ(port->writes.size(), 2);

    // The port closed under the drain.
    openCom3();
    Link.Awaited = LinkState::AwaitedLine();
    events.closePort = true;
    events.at.clear();
    port->onWrite = nullptr;
    exchangeParameter(rowOf("0001"), QString(), "R");
    const std::shared_ptr<FakePort> closed = port;
    const ExchangeResult gone = exchangeParameter(rowOf("0003"), QString(), "R");
    EXPECT_EQ(gone.failure, ExchangeFailure::PortError);
    EXPECT_TRUE(gone.reason.contains("closed while the line was drained")) << gone.reason.toStdString();
    EXPECT_EQ(closed->writes.size(), 1);
    EXPECT_EQ(events.at.size(), 1);
}

// The open port handed to the safety plug-in (or a measure of the read
// time) first waits for every awaited answer, whatever comes next, and puts
// the line back in step where one may still come.
TEST_F(ExchangeOnCom3, BeforeThePortGoesElsewhereEveryAwaitedAnswerIsDrained)
{
    RSset.ProtocolGr1 = 0;
    port->onWrite = [this](const QByteArray &) { port->feed(kMaker0001, 230); };
    exchangeParameter(rowOf("0001"), QString(), "R");
    awaitLineSilence();
    EXPECT_EQ(now(), port->timeOf("write") + 230);
    EXPECT_EQ(port->inputQueue(), 0);
    EXPECT_TRUE(Link.Awaited.requests.isEmpty());

    // Nothing comes: twelve time-outs from the request, then the panel image
    // read puts the line back in step (answered 40 ms after it).
    port->onWrite = [this](const QByteArray &request) {
        if (isPanelRead(request))
            port->feed(panelAnswer(request), 40);
    };
    exchangeParameter(rowOf("0003"), QString(), "R");
    awaitLineSilence();
    ASSERT_EQ(port->writes.size(), 3);
    EXPECT_TRUE(isPanelRead(port->writes[2]));
    EXPECT_EQ(port->timeOf("write", 2), port->timeOf("write", 1) + 2400);
    EXPECT_EQ(now(), port->timeOf("write", 2) + 40);
    EXPECT_TRUE(Link.Awaited.requests.isEmpty());
}

// A fake drive on the fake port: it answers each read with the value 1,
// `lateMs(n)` after the n-th request (counted from 0; below 0: never), one
// request at a time as a drive does (an answer waits behind the one before).
void answerReads(FakePort &port, std::function<int(int)> lateMs)
{
    auto count = std::make_shared<int>(0);
    auto busyUntil = std::make_shared<quint32>(0);
    port.onWrite = [&port, lateMs, count, busyUntil](const QByteArray &request) {
        const int ms = lateMs((*count)++);
        if (ms < 0)
            return;
        const QByteArray answer = request.startsWith('/') ? withSum(request.left(4) + hex("00 01"))
                                                          : withCrc(request.left(2) + hex("02 00 01"));
        const quint32 now = port.clock().tickCount();
        const quint32 at = qMax(now + static_cast<quint32>(ms), *busyUntil + 1);
        *busyUntil = at;
        port.feed(answer, static_cast<int>(at - now));
    };
}

// The watch of a run tells a lost link from a slow drive. A drive gone
// quiet is lost after two requests without an answer (in MODBUS-RTU the
// second is not sent: the panel image read that would have put the line in
// step got no answer either), the probe twice unanswered, and the line
// silent for twenty time-outs since the first request. A drive that answers
// five time-outs late is not lost: its answer comes while the line is
// listened to. At 200 ms.
TEST_F(ExchangeOnCom3, ALinkLossWatchTellsALostLinkFromASlowDrive)
{
    struct Case {
        const char *name;
        bool modbus;
        int lateMs; // every answer; below 0: none
        bool lost;
        quint32 knownAfterMs; // from the first request
    } cases[] = {
        {"maker, gone quiet", false, -1, true, 4000},
        {"MODBUS, gone quiet", true, -1, true, 4000},
        {"maker, every answer five time-outs late", false, 1000, false, 1000},
        // The second request waits for the first answer and the silence
        // after it (4 ms at 9600), and gets no answer of its own in time.
        {"MODBUS, every answer five time-outs late", true, 1000, false, 1000 + 4 + 201},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openCom3();
        Link.Awaited = LinkState::AwaitedLine();
        RSset.ProtocolGr1 = c.modbus ? 1 : 0;
        answerReads(*port, [&c](int) { return c.lateMs; });
        LinkLossWatch watch;
        fixture.folder.fakeClock.setNow(now() + 1);
        const quint32 start = now();
        bool lost = false;
        int asked = 0;
        for (const char *comNo : {"0001", "0003"}) {
            ++asked;
            lost = watch.lost(exchangeParameter(rowOf(comNo), QString(), "R"));
            if (lost)
                break;
        }
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(lost, c.lost);
        EXPECT_EQ(now() - start, c.knownAfterMs);
    }
}

// A run is told that its drive answers after the time-out once that is the
// rule: the last three requests whose answer is known, or five of the last
// eight, were answered late. Late answers heard before the run are not its,
// and a few late ones among prompt ones never stop it. The box names the
// drive's answer time, to the next ten milliseconds, and the time-out.
TEST_F(ExchangeOnCom3, ARunIsToldOnceAnswersComeLateAsARule)
{
    RSset.ProtocolGr1 = 1;
    const auto run = [this](int requests) {
        for (int i = 0; i < requests; ++i)
            exchangeParameter(rowOf(i % 2 ? "0001" : "0003"), QString(), "R");
    };
    // Every answer 450 ms late: each one is heard as the next request drains.
    answerReads(*port, [](int) { return 450; });
    run(2); // one late answer heard before the run
    LinkLossWatch watch;
    run(3);
    EXPECT_FALSE(watch.answersLate()); // two of the run's answers heard
    run(1);
    EXPECT_TRUE(watch.answersLate());
    EXPECT_EQ(watch.answersLateText(), "The drive answers in about 450 ms, later than the time-out of 200 ms. Set a "
                                       "longer time-out in the communication settings.");

    struct Case {
        const char *name;
        std::function<bool(int)> late; // the n-th answer, from 0
        int requests;
        bool rule;
    } cases[] = {
        {"every 40th answer late", [](int n) { return n % 40 == 39; }, 250, false},
        {"every 60th answer late", [](int n) { return n % 60 == 59; }, 250, false},
        {"two in a row now and then", [](int n) { return n % 20 == 9 || n % 20 == 10; }, 100, false},
        {"every other answer late", [](int n) { return n % 2 == 1; }, 100, false},
        {"two of three answers late", [](int n) { return n % 3 != 0; }, 30, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openCom3();
        Link.Awaited = LinkState::AwaitedLine();
        answerReads(*port, [&c](int n) { return c.late(n) ? 450 : 2; });
        LinkLossWatch w;
        bool told = false;
        for (int i = 0; i < c.requests && !told; ++i) {
            run(1);
            told = w.answersLate();
        }
        EXPECT_EQ(told, c.rule);
    }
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
