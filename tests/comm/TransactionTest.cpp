// The transaction's timing and failure rules against the fake port on the
// fake clock: no answer, answers in pieces or too long, the send time-out,
// the MODBUS silence before the next request, and the lamp.
#include <gtest/gtest.h>

#include <functional>

#include "CommTestSupport.h"
#include "comm/CommState.h"
#include "support/FakePort.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/LinkLamp.h"
#include "platform/Log.h"

using namespace qvl;
using namespace qvl::test;

namespace {

class Transaction : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = std::make_shared<FakePort>(fixture.folder.fakeClock);
        Link.CommHandle = port;
        Link.CommPortOpen = 1;
        Link.CommTimeout = 200;
        Link.ModbusFrameGap = ModbusFrameGapFor(3); // 9600 bps
    }
    // Answers every request with `answer`, `afterMs` after it was written.
    void answerWith(const QByteArray &answer, int afterMs = 2)
    {
        port->onWrite = [this, answer, afterMs](const QByteArray &) { port->feed(answer, afterMs); };
    }
    quint32 now() { return fixture.folder.fakeClock.tickCount(); }

    LinkFixture fixture;
    std::shared_ptr<FakePort> port;
    quint8 status = 0;
};

TEST_F(Transaction, GoodReadRaisesRtsAroundTheExchange)
{
    answerWith(hex("2F 52 00 01 04 D2 58"));
    EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 1234u);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(port->writes.size(), 1);
    EXPECT_EQ(hexText(port->writes[0]), "2F 52 00 01 82");
    QStringList order;
    for (const FakePort::Event &e : port->events)
        order.append(e.what);
    EXPECT_EQ(order, QStringList({"purge", "rts on", "write", "read", "rts off"}));
}

TEST_F(Transaction, NoAnswerTimesOutAndShowsTheErrorLamp)
{
    const quint32 start = now();
    EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 0u);
    EXPECT_EQ(status, 1);
    // The answer wait ends a little more than the time-out after the request left.
    EXPECT_GT(port->timeOf("rts off") - port->timeOf("write"), 200u);
    EXPECT_LE(now() - start, 202u);
    EXPECT_FALSE(port->hasEvent("read"));
    EXPECT_EQ(LinkLamp::instance().image(), LinkLamp::Error);
    EXPECT_FALSE(LinkLamp::instance().Timer1.isActive());
}

TEST_F(Transaction, AnswerInPiecesIsReadOnceWhole)
{
    port->onWrite = [this](const QByteArray &) {
        port->feed(hex("2F 52 00"), 5);
        port->feed(hex("01 04"), 40);
        port->feed(hex("D2 58"), 120);
    };
    EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 1234u);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(port->hasEvent("read"));
    EXPECT_FALSE(port->timeOf("read", 1) != quint32(-1)); // one read only
    EXPECT_EQ(port->timeOf("read") - port->timeOf("write"), 120u);
}

TEST_F(Transaction, LongerAnswersAreReadWholeAndTheRestIgnored)
{
    answerWith(hex("2F 52 00 01 04 D2 58 EE EE EE"));
    EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 1234u);
    EXPECT_EQ(status, 0);

    // More than the answer buffer holds: no overflow, the rest is drained.
    answerWith(hex("2F 52 00 01 04 D2 58") + QByteArray(60, '\x55'));
    EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 1234u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(port->inputQueue(), 0);
}

TEST_F(Transaction, SendTimeOutFailsButStillAwaitsTheAnswer)
{
    port->drainMs = -1; // the output queue never empties
    answerWith(hex("2F 52 00 01 04 D2 58"), 250);
    EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 0u);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(port->hasEvent("read")); // the answer was awaited and read all the same
    EXPECT_EQ(LinkLamp::instance().image(), LinkLamp::Error);
}

TEST_F(Transaction, SlowOutputQueueWithinTheTimeOutIsFine)
{
    port->drainMs = 150;
    answerWith(hex("2F 52 00 01 04 D2 58"), 160);
    EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 1234u);
    EXPECT_EQ(status, 0);
}

// The silence of a MODBUS-RTU line before the next request, counted from the
// last byte of the answer: 3.5 characters at the line's settings, 1.75 ms
// above 19200 bps, never less than the gap table asks.
TEST_F(Transaction, ModbusSilenceBeforeTheNextRequestByBaudRate)
{
    using P = LineSettings::Parity;
    using S = LineSettings::StopBits;
    struct Case {
        int speedIndex;
        P parity;
        S stop;
        qint64 silenceUs;
    } cases[] = {
        {0, P::Even, S::One, 32084}, // 1200 bps, 11 bits a character
        {1, P::Even, S::One, 16042},
        {2, P::Even, S::One, 8021},
        {3, P::Even, S::One, 4011}, // 9600: not the table's 3 ms
        {3, P::None, S::One, 3646}, // 10 bits a character
        {3, P::None, S::Two, 4011},
        {3, P::Odd, S::OneAndHalf, 4193},
        {4, P::Even, S::One, 2006},
        {4, P::None, S::One, 2000}, // 3.5 characters are 1.82 ms: the table's 2 ms
        {5, P::Even, S::One, 1750}, // above 19200 the fixed 1.75 ms, not the table's 1 ms
        {6, P::None, S::One, 1750},
        {7, P::Even, S::One, 1750},
    };
    RSset.ProtocolGr1 = 1;
    answerWith(withCrc(hex("FB 03 02 04 D2")));
    FakeClock &clock = fixture.folder.fakeClock;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << kBaudRates[c.speedIndex] << " bps " << static_cast<int>(c.parity) << " "
                                        << static_cast<int>(c.stop));
        Link.CommDcb = {kBaudRates[c.speedIndex], 8, c.stop, c.parity};
        Link.ModbusFrameGap = ModbusFrameGapFor(c.speedIndex);
        EXPECT_EQ(modbusSilenceUs(Link.CommDcb, Link.ModbusFrameGap), c.silenceUs);
        // The gap of the settings may be another rate's (the drive search
        // opens ports at other rates): the port's own rate decides.
        Link.ModbusFrameGap = 24;

        // One request right after the other, or after some work of the
        // program that takes part of the silence: the request goes out when
        // the silence since the answer's last byte is over.
        for (const qint64 workUs : {qint64(0), c.silenceUs / 3}) {
            port->events.clear();
            EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 1234u);
            // No wait inside the exchange: RTS falls as the answer is read.
            EXPECT_EQ(port->microsecondsOf("rts off"), port->microsecondsOf("read"));
            clock.advanceMicroseconds(workUs);
            EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 1234u);
            EXPECT_EQ(port->microsecondsOf("write", 1) - port->microsecondsOf("read", 0), c.silenceUs) << workUs;
        }
        // Work longer than the silence: the request goes out at once.
        clock.advanceMicroseconds(c.silenceUs + 1);
        port->events.clear();
        const qint64 start = clock.microseconds();
        TransactParameter(rowOf("0001"), QString(), status, "R");
        EXPECT_EQ(port->microsecondsOf("write"), start);
    }
}

// After a failed exchange the answer it waited for may still come, late or
// in its last pieces: it fails only its own request, never fills the next
// one. Where the next answer could not be told from it (a MODBUS read after
// a MODBUS read) the next request waits for it (then the silence after it)
// or for twelve time-outs, and then puts the line back in step with a read
// of the panel image first; elsewhere the next request goes at once and its
// wait steps over the late answer. A failure whose answer came in time, and
// a good exchange, leave nothing to wait for but the MODBUS silence (at
// 19200 8E1, 2006 us).
TEST_F(Transaction, AfterAFailureTheNextRequestNeverTakesTheLateAnswer)
{
    using Script = std::function<void(FakePort &)>; // what the line does after the first request
    const QByteArray maker0001 = hex("2F 52 00 01 04 D2 58");
    const QByteArray modbus0001 = withCrc(hex("FB 03 02 04 D2"));
    const auto feeds = [](std::initializer_list<std::pair<QByteArray, int>> pieces) {
        return Script([pieces = QList<std::pair<QByteArray, int>>(pieces)](FakePort &p) {
            for (const auto &[bytes, afterMs] : pieces)
                p.feed(bytes, afterMs);
        });
    };
    QList<std::pair<QByteArray, int>> noise;
    for (int ms = 2; ms < 1500; ms += 50)
        noise.append({hex("A5"), ms});
    struct Case {
        const char *name;
        bool modbus;
        Script first;
        int nextWriteMs; // the second request goes out this long after the first
        bool nextOk = true;
        // The panel image is read first: no answer came in the time waited,
        // and one may still come. The second request goes out once its
        // answer shows the line in step.
        bool inStep = false;
    } cases[] = {
        {"good answer (maker)", false, feeds({{maker0001, 2}}), 2},
        {"late answer (maker): stepped over", false, feeds({{maker0001, 230}}), 201},
        {"late answer (MODBUS): drained", true, feeds({{modbus0001, 230}}), 232},
        {"the answer's last piece late (maker)", false, feeds({{maker0001.left(3), 2}, {maker0001.mid(3), 260}}),
         201},
        {"no answer (MODBUS): twelve time-outs, and the line put in step", true, feeds({}), 2400, true, true},
        {"exception answer", true, feeds({{withCrc(hex("FB 83 02")), 2}}), 203},
        {"bad sum, then more of the line's noise", false,
         feeds({{hex("2F 52 00 01 04 D2 59"), 2}, {hex("00 FF 00"), 100}}), 2},
        {"garbage, then the answer", false, feeds({{hex("FF 00 5A"), 2}, {maker0001, 100}}), 100},
        // The noise spoils the next answer, which fails: it is never another's.
        {"a line that never falls silent", false,
         [noise](FakePort &p) {
             for (const auto &[bytes, afterMs] : noise)
                 p.feed(bytes, afterMs);
         },
         201, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Link.reset();
        fixture.folder.fakeClock.setNow(now() + 1); // on a whole millisecond, as the arrivals
        port = std::make_shared<FakePort>(fixture.folder.fakeClock);
        Link.CommHandle = port;
        Link.CommPortOpen = 1;
        Link.CommTimeout = 200;
        RSset.ProtocolGr1 = c.modbus ? 1 : 0;
        Link.CommDcb = {19200, 8, LineSettings::StopBits::One, LineSettings::Parity::Even};
        // 0003's own answer comes 40 ms after its request.
        const QByteArray own = c.modbus ? withCrc(hex("FB 03 02 00 07")) : withSum(hex("2F 52 00 03 00 07"));
        int writes = 0;
        port->onWrite = [&](const QByteArray &request) {
            if (writes++ == 0)
                c.first(*port);
            else
                port->feed(isPanelRead(request) ? panelAnswer(request) : own, 40);
        };
        TransactParameter(rowOf("0001"), QString(), status, "R");
        const quint32 value = TransactParameter(rowOf("0003"), QString(), status, "R");
        ASSERT_EQ(port->writes.size(), c.inStep ? 3 : 2);
        EXPECT_EQ(port->timeOf("write", 1) - port->timeOf("write", 0), static_cast<quint32>(c.nextWriteMs));
        EXPECT_EQ(isPanelRead(port->writes[1]), c.inStep);
        if (c.nextOk) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(value, 7u);
        }
    }
}

TEST_F(Transaction, MakerAnswerFaults)
{
    struct Case {
        const char *name;
        QByteArray answer;
    } cases[] = {
        {"bad sum", hex("2F 52 00 01 04 D2 5B")},
        {"another number's answer", withSum(hex("2F 52 00 02 04 D2"))},
        {"short answer", hex("2F 52 00 01 04 D2")},
    };
    for (const Case &c : cases) {
        answerWith(c.answer);
        EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 0u) << c.name;
        EXPECT_EQ(status, 1) << c.name;
    }
}

TEST_F(Transaction, ModbusAnswerFaults)
{
    RSset.ProtocolGr1 = 1;
    struct Case {
        const char *name;
        QByteArray answer;
    } cases[] = {
        {"bad CRC", hex("FB 03 02 04 D2 00 00")},
        {"wrong function code", withCrc(hex("FB 04 02 04 D2"))},
        {"another slave", withCrc(hex("01 03 02 04 D2"))},
        {"exception answer (too short)", withCrc(hex("FB 83 02"))},
    };
    for (const Case &c : cases) {
        answerWith(c.answer);
        EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 0u) << c.name;
        EXPECT_EQ(status, 1) << c.name;
    }
}

TEST_F(Transaction, LongReadSkipsTheCheckButNotTheAddress)
{
    // 15 bytes, ten data bytes, whatever the sum.
    answerWith(hex("2F 52 FC 10 12 34 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(TransactParameter(rowOf("FC10"), QString(), status, "R"), 0x1234u);
    EXPECT_EQ(status, 0);
    answerWith(hex("2F 52 FC 11 12 34 00 00 00 00 00 00 00 00 00"));
    TransactParameter(rowOf("FC10"), QString(), status, "R");
    EXPECT_EQ(status, 1);

    RSset.ProtocolGr1 = 1;
    answerWith(hex("FB 03 0A 56 78 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(TransactParameter(rowOf("r300"), QString(), status, "R"), 0x5678u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hexText(port->writes.last()), "FB 03 F3 00 00 05 A2 D7");
}

TEST_F(Transaction, ThirtyTwoBitMakerExchange)
{
    answerWith(hex("2F 4C 57 01 02 00 01 86 A0 FC"));
    EXPECT_EQ(TransactParameter(rowOf("0102"), "100000", status, "W"), 100000u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hexText(port->writes.last()), "2F 4C 57 01 02 00 01 86 A0 FC");
}

TEST_F(Transaction, RefusedRequestSendsNothing)
{
    RSset.ProtocolGr1 = 1;
    EXPECT_EQ(TransactParameter(rowOf("0102"), "100000", status, "W"), 0u);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(TransactParameter(rowOf("FC10"), "1", status, "P"), 0u);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(port->writes.isEmpty());
    EXPECT_FALSE(port->hasEvent("rts on"));
    EXPECT_EQ(LinkLamp::instance().image(), LinkLamp::Error);
}

TEST_F(Transaction, FailedWriteOrClosedPortFailsAtOnce)
{
    port->failCall(FakePort::Call::Write);
    const quint32 start = now();
    TransactParameter(rowOf("0001"), QString(), status, "R");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(now(), start);
    EXPECT_TRUE(port->hasEvent("rts off"));

    Link.CommPortOpen = 0;
    status = 0;
    TransactCommNo("0000", QString(), status, 0, "R");
    EXPECT_EQ(status, 1);
}

TEST_F(Transaction, PortWithoutRtsIsNotedOnceAndWorks)
{
    port->rtsSupported = false;
    answerWith(hex("2F 52 00 01 04 D2 58"));
    EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 1234u);
    EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), status, "R"), 1234u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(loggedLines().filter("RTS").size(), 1);
}

TEST_F(Transaction, LampShowsBusyThenIdleOrError)
{
    LinkLamp &lamp = LinkLamp::instance();
    QList<int> seen;
    const QMetaObject::Connection watch =
        QObject::connect(&lamp, &LinkLamp::imageChanged, [&seen](int image) { seen.append(image); });
    int duringWrite = -1;
    port->onWrite = [&](const QByteArray &) {
        duringWrite = lamp.image();
        port->feed(hex("2F 52 00 01 04 D2 58"), 1);
    };
    TransactParameter(rowOf("0001"), QString(), status, "R");
    EXPECT_EQ(duringWrite, LinkLamp::Busy);
    EXPECT_EQ(lamp.image(), LinkLamp::Busy);
    EXPECT_TRUE(lamp.Timer1.isActive());
    EXPECT_EQ(lamp.Timer1.interval(), 300);
    lamp.Timer1Timer();
    EXPECT_EQ(lamp.image(), LinkLamp::Idle);

    port->onWrite = nullptr;
    TransactParameter(rowOf("0001"), QString(), status, "R");
    EXPECT_EQ(lamp.image(), LinkLamp::Error);
    EXPECT_FALSE(lamp.Timer1.isActive());
    EXPECT_EQ(seen, QList<int>({LinkLamp::Busy, LinkLamp::Idle, LinkLamp::Busy, LinkLamp::Error}));
    QObject::disconnect(watch);
}

TEST_F(Transaction, NumberFamilyExchanges)
{
    RSset.ProtocolGr1 = 1;
    // A MODBUS write by number whose echo is right succeeds.
    port->onWrite = [this](const QByteArray &request) { port->feed(request, 3); };
    EXPECT_EQ(TransactCommNo("FA10", "1", status, 1, "P"), 1u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hexText(port->writes.last()), "FB 06 FA 10 00 01 6D 4D");

    // Maker by number with a station: 8 bytes awaited.
    RSset.AppendNo = true;
    RSset.IdNmb = "1";
    answerWith(withSum(hex("2F 01 52 00 00 00 2A")));
    EXPECT_EQ(TransactCommNo("0000", QString(), status, 0, "R"), 42u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hexText(port->writes.last()), "2F 01 52 00 00 82");
}

} // namespace
