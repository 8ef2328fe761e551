#include "comm/Exchange.h"

#include <algorithm>

#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkLamp.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ResetForTests.h"

namespace qvl {

namespace {

// The first failure of an exchange is its reason: a request that did not
// leave in time explains the rest.
struct Outcome {
    ExchangeFailure failure = ExchangeFailure::None;
    QString reason;

    void fail(ExchangeFailure kind, const QString &why)
    {
        if (failure != ExchangeFailure::None)
            return;
        failure = kind;
        reason = why;
    }
};

QString hex4(quint16 v)
{
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

QString hex2(quint8 v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

// A command letter as the log shows it: the letter, or its byte in hex.
QString letterText(quint8 v)
{
    return v > 0x20 && v < 0x7F ? QString(QLatin1Char(static_cast<char>(v))) : hex2(v);
}

void failException(const quint8 *answer, Outcome &o)
{
    o.fail(ExchangeFailure::Exception, QStringLiteral("MODBUS exception %1 to function %2")
                                           .arg(answer[2])
                                           .arg(answer[1] & 0x7F));
}

// Why a whole answer did not meet its rule (answerMeetsRule was false).
void explainBadAnswer(const quint8 *answer, int got, const EncodedFrame &frame, Outcome &o)
{
    const AnswerRule &rule = frame.answer;
    const int n = rule.length;
    const quint8 *request = frame.bytes.data();
    if (!rule.modbus) {
        if (rule.checkSum && answer[n - 1] != SumChecksum(answer, n - 2)) {
            o.fail(ExchangeFailure::BadCheck, QStringLiteral("bad sum"));
            return;
        }
        const MakerAnswerLayout layout(rule.stationByte, rule.is32Bit);
        if (answer[0] != kMakerStart) {
            o.fail(ExchangeFailure::WrongEcho, QStringLiteral("the answer starts with %1, not %2")
                                                   .arg(hex2(answer[0]), hex2(kMakerStart)));
            return;
        }
        if (rule.is32Bit && answer[layout.letter - 1] != kMakerLong) {
            o.fail(ExchangeFailure::WrongEcho, QStringLiteral("the answer of a 32-bit request has %1, not %2 (L)")
                                                   .arg(hex2(answer[layout.letter - 1]), hex2(kMakerLong)));
            return;
        }
        if (!isMakerLetterOf(answer[layout.letter], rule.command)) {
            o.fail(ExchangeFailure::WrongEcho, QStringLiteral("the answer has command letter %1, not %2")
                                                   .arg(letterText(answer[layout.letter]), letterText(rule.command)));
            return;
        }
        const int at = layout.address;
        const quint16 named = static_cast<quint16>((answer[at] << 8) | answer[at + 1]);
        o.fail(ExchangeFailure::WrongEcho,
               QStringLiteral("the answer is about %1, not %2").arg(hex4(named), hex4(rule.reg)));
        return;
    }
    if (isModbusExceptionTo(answer, got, request)) {
        failException(answer, o);
        return;
    }
    switch (modbusAnswerMismatch(answer, n, request, rule.checkSum)) {
    case ModbusMismatch::Check:
        o.fail(ExchangeFailure::BadCheck, QStringLiteral("bad CRC"));
        return;
    case ModbusMismatch::Slave:
        o.fail(ExchangeFailure::WrongEcho,
               QStringLiteral("the answer comes from slave %1, not %2").arg(answer[0]).arg(request[0]));
        return;
    case ModbusMismatch::Function:
        o.fail(ExchangeFailure::WrongEcho,
               QStringLiteral("the answer has function code %1, not %2").arg(answer[1]).arg(request[1]));
        return;
    case ModbusMismatch::ByteCount:
        o.fail(ExchangeFailure::WrongEcho, QStringLiteral("the answer carries %1 data bytes, not %2")
                                               .arg(answer[2])
                                               .arg(2 * ((request[4] << 8) | request[5])));
        return;
    case ModbusMismatch::Register:
        o.fail(ExchangeFailure::WrongEcho,
               QStringLiteral("the write echo names register %1, not %2")
                   .arg(hex4(static_cast<quint16>((answer[2] << 8) | answer[3])),
                        hex4(static_cast<quint16>((request[2] << 8) | request[3]))));
        return;
    case ModbusMismatch::Value:
        o.fail(ExchangeFailure::WrongEcho,
               QStringLiteral("the write echo carries %1, not %2")
                   .arg((answer[4] << 8) | answer[5])
                   .arg((request[4] << 8) | request[5]));
        return;
    case ModbusMismatch::Length:
    case ModbusMismatch::None:
        break;
    }
    o.fail(ExchangeFailure::WrongEcho, QStringLiteral("the answer does not fit the request"));
}

// The time-out ended the wait for the answer with `waiting` bytes received.
void explainMissingAnswer(SerialPort &port, quint8 *answer, int waiting, const EncodedFrame &frame, quint32 timeout,
                          Outcome &o)
{
    if (waiting == 0) {
        o.fail(ExchangeFailure::TimeOut, QStringLiteral("no answer within %1 ms").arg(timeout));
        return;
    }
    // What came is read for the reason only; the next exchange purges anyway.
    const int got = port.read(answer, qMin(waiting, kFrameBufferSize));
    if (frame.answer.modbus && isModbusExceptionTo(answer, got, frame.bytes.data())) {
        failException(answer, o);
        return;
    }
    o.fail(ExchangeFailure::ShortAnswer,
           QStringLiteral("%1 of %2 bytes within %3 ms").arg(waiting).arg(frame.answer.length).arg(timeout));
}

// The silence of the line at the open port's settings: its rate decides the
// gap too (the drive search opens ports at rates other than the settings').
qint64 lineSilenceUs()
{
    int gap = Link.ModbusFrameGap;
    for (int i = 0; i < kBaudRateCount; ++i)
        if (kBaudRates[i] == Link.CommDcb.baudRate)
            gap = ModbusFrameGapFor(i);
    return modbusSilenceUs(Link.CommDcb, gap);
}

// The line is silent from now on for as long as the rule asks.
void lineQuietFrom(qint64 lastByteUs)
{
    Link.LineQuietUntilUs = lastByteUs + lineSilenceUs();
}

// Waits for what is left of the silence after the last MODBUS answer.
void keepLineSilence(Clock &clock)
{
    if (Link.LineQuietUntilUs == 0)
        return;
    const qint64 left = Link.LineQuietUntilUs - clock.microseconds();
    Link.LineQuietUntilUs = 0;
    // Never longer than the silence itself, whatever the clock did meanwhile.
    if (left > 0)
        clock.sleepMicroseconds(qMin(left, lineSilenceUs()));
}

// A line that never falls silent (noise, a babbling device) ends the wait
// for the line to settle after this many quiet intervals: the request then
// goes out, and its checks judge what comes.
constexpr int kSettleLimitIntervals = 4;

// The watch after a failure lasts this many of its time-outs: an answer
// that late still arrives inside it.
constexpr int kWatchIntervals = 10;

bool onFailedLine(SerialPort &port, bool modbus)
{
    const LinkState::Unsettled &u = Link.LineUnsettled;
    return u.modbus == modbus && u.device == port.device() && u.line == Link.CommDcb;
}

bool onUnsettledLine(SerialPort &port, bool modbus)
{
    return Link.LineUnsettled.pending && onFailedLine(port, modbus);
}

// The line failed not long ago: a late answer may still be on its way, and
// one that looks like this request's own is told apart only by the drive's
// own answer coming close behind it.
bool onWatchedLine(SerialPort &port, bool modbus)
{
    return onFailedLine(port, modbus) && port.clock().microseconds() < Link.LineUnsettled.watchUntilUs;
}

// The line time of `bytes` characters at the open port's settings.
qint64 lineTimeUs(int bytes)
{
    const LineSettings &line = Link.CommDcb;
    if (line.baudRate <= 0)
        return 0;
    const int bits = 1 + line.dataBits + (line.parity == LineSettings::Parity::None ? 0 : 1) +
                     (line.stopBits == LineSettings::StopBits::One ? 1 : 2);
    return (qint64(bytes) * bits * 1000000 + line.baudRate - 1) / line.baudRate;
}

// How long nothing may follow an answer taken on a watched line: the time
// the drive has for its answer (the time-out), the line time of a frame and,
// in MODBUS-RTU, the silence before it. A late answer to an earlier request
// holds back the drive's answer to this one, which follows it by no more.
qint64 quietTailUs(const AnswerRule &rule, quint32 timeoutMs)
{
    return qint64(timeoutMs) * 1000 + lineTimeUs(rule.length) + (rule.modbus ? lineSilenceUs() : 0);
}

// Bytes that may begin another answer of the drive: one of them is the
// answer's lead byte (the slave address, "/"). Noise without it (a byte or
// two of a disturbed line) is not an answer.
bool mayBeginAnswer(const quint8 *bytes, int count, quint8 lead)
{
    return count < 0 || std::find(bytes, bytes + count, lead) != bytes + count;
}

void failOutOfStep(const QString &what, Outcome &o)
{
    o.fail(ExchangeFailure::OutOfStep, what + QStringLiteral(": answers and requests are out of step"));
}

// The answer just taken on a watched line is this request's own only when
// nothing that may be another answer follows it within the quiet tail; what
// follows is read and discarded.
// What the last exchange spent watching the line after its answer.
quint32 g_lastWatchMs = 0;
const ResetForTests lastWatchReset([] { g_lastWatchMs = 0; }, ResetPhase::Link);

void watchQuietTail(SerialPort &port, const AnswerRule &rule, quint32 timeoutMs, quint8 lead, Outcome &o)
{
    Clock &clock = port.clock();
    const quint32 started = clock.tickCount();
    struct Spent {
        Clock &clock;
        quint32 started;
        ~Spent() { g_lastWatchMs = clock.tickCount() - started; }
    } spent{clock, started};
    const qint64 tail = quietTailUs(rule, timeoutMs);
    const qint64 end = clock.microseconds() + tail;
    for (;;) {
        const int waiting = port.inputQueue();
        if (waiting != 0) {
            quint8 bytes[kFrameBufferSize];
            const int got = waiting < 0 ? -1 : port.read(bytes, qMin(waiting, kFrameBufferSize));
            if (waiting > kFrameBufferSize)
                port.purgeInput();
            if (mayBeginAnswer(bytes, got, lead)) {
                port.purgeInput();
                failOutOfStep(QStringLiteral("another answer followed within %1 ms").arg((tail + 999) / 1000), o);
                return;
            }
        }
        const qint64 now = clock.microseconds();
        if (now >= end)
            return;
        port.waitInput(static_cast<int>((end - now + 999) / 1000), 0, 1);
    }
}

// After a failed exchange on this line: waits until nothing has come for its
// time-out and discards what came, so that its answer, late or in its last
// pieces, can fail only its own request and never fill this one. Bytes sent
// at other line settings or in the other protocol cannot pass this request's
// checks: there the line counts as settled.
void settleLine(SerialPort &port, bool modbus)
{
    if (!onUnsettledLine(port, modbus))
        return;
    Clock &clock = port.clock();
    const qint64 interval = qint64(Link.LineUnsettled.intervalMs) * 1000;
    const qint64 start = clock.microseconds();
    const qint64 limit = start + kSettleLimitIntervals * interval;
    qint64 quietSince = qMin(Link.LineUnsettled.quietSinceUs, start);
    for (;;) {
        const int waiting = port.inputQueue();
        const qint64 now = clock.microseconds();
        if (waiting != 0) {
            // A port that cannot tell or discard leaves it to the exchange.
            if (waiting < 0 || !port.purgeInput())
                return;
            quietSince = now;
        }
        const qint64 end = qMin(quietSince + interval, limit);
        if (now >= end)
            return;
        port.waitInput(static_cast<int>((end - now + 999) / 1000), 0, 1);
    }
}

// How the exchange left the line: unsettled after a failure or an answer no
// one looked at; settled after an answer taken.
void noteLineAfter(SerialPort &port, bool modbus, bool settled, int timeoutMs)
{
    LinkState::Unsettled &u = Link.LineUnsettled;
    if (settled) {
        if (onUnsettledLine(port, modbus))
            u.pending = false;
        return;
    }
    u.pending = true;
    u.device = port.device();
    u.line = Link.CommDcb;
    u.modbus = modbus;
    u.quietSinceUs = port.clock().microseconds();
    u.intervalMs = qMax(0, timeoutMs);
    u.watchUntilUs = u.quietSinceUs + qint64(kWatchIntervals) * u.intervalMs * 1000;
}

// The exchange on an open port.
void transfer(SerialPort &port, const EncodedFrame &frame, quint8 *answer, const ExchangeOptions &options,
              Outcome &o)
{
    Clock &clock = port.clock();
    const quint32 timeout = static_cast<quint32>(qMax(0, options.timeoutMs));
    const AnswerRule &rule = frame.answer;

    const bool watched = options.answerUsed && onWatchedLine(port, rule.modbus);
    if (options.answerUsed)
        settleLine(port, rule.modbus);
    keepLineSilence(clock);
    port.purge();
    if (!port.setRts(true))
        logWarningOnce(QStringLiteral("rts:") + port.device(),
                       QStringLiteral("RTS cannot be switched on %1; the link goes on without it.").arg(port.device()));

    quint32 t0 = clock.tickCount();
    if (!port.write(frame.bytes.data(), frame.length)) {
        o.fail(ExchangeFailure::PortError, QStringLiteral("the port refused the request"));
        port.setRts(false);
        return;
    }
    for (;;) {
        const int queued = port.outputQueue();
        if (queued == 0)
            break;
        const quint32 elapsed = clock.tickCount() - t0;
        if (queued < 0) {
            o.fail(ExchangeFailure::PortError, QStringLiteral("the output queue cannot be read"));
            break; // the answer is awaited all the same
        }
        if (elapsed > timeout) {
            o.fail(ExchangeFailure::SendTimeOut, QStringLiteral("the request had not left within %1 ms").arg(timeout));
            break;
        }
        port.waitOutput(static_cast<int>(timeout - elapsed + 1));
    }

    t0 = clock.tickCount();
    for (;;) {
        const int waiting = port.inputQueue();
        if (waiting >= rule.length) {
            // The whole answer is here: its last byte came by now.
            if (rule.modbus)
                lineQuietFrom(clock.microseconds());
            const int got = port.read(answer, qMin(waiting, kFrameBufferSize));
            // More than the answer came: another answer, or the line's noise.
            const bool another = waiting > kFrameBufferSize || port.inputQueue() > 0 ||
                                 (got > rule.length && mayBeginAnswer(answer + rule.length, got - rule.length, answer[0]));
            // A noisy line may have sent more than the buffer holds.
            if (waiting > kFrameBufferSize || port.inputQueue() > 0)
                port.purgeInput();
            if (got < 0)
                o.fail(ExchangeFailure::PortError, QStringLiteral("the answer cannot be read"));
            else if (got < rule.length)
                o.fail(ExchangeFailure::ShortAnswer, QStringLiteral("%1 of %2 bytes read").arg(got).arg(rule.length));
            else if (!answerMeetsRule(answer, frame))
                explainBadAnswer(answer, got, frame, o);
            else if (watched && another)
                failOutOfStep(QStringLiteral("%1 bytes came for an answer of %2").arg(waiting).arg(rule.length), o);
            else if (watched)
                watchQuietTail(port, rule, timeout, answer[0], o);
            break;
        }
        const quint32 elapsed = clock.tickCount() - t0;
        if (waiting < 0) {
            o.fail(ExchangeFailure::PortError, QStringLiteral("the input queue cannot be read"));
            break;
        }
        if (elapsed > timeout) {
            // Part of an answer came: the line is silent only from now on.
            if (rule.modbus && waiting > 0)
                lineQuietFrom(clock.microseconds());
            explainMissingAnswer(port, answer, waiting, frame, timeout, o);
            break;
        }
        port.waitInput(static_cast<int>(timeout - elapsed + 1), waiting, rule.length);
    }
    port.setRts(false);
}

} // namespace

FrameProtocol linkProtocol()
{
    return RSset.ProtocolGr1 != 0 ? FrameProtocol::Modbus : FrameProtocol::Maker;
}

ExchangeOptions linkExchangeOptions(FrameProtocol protocol)
{
    ExchangeOptions o;
    o.protocol = protocol;
    o.addressing = ExchangeOptions::Addressing::LinkSettings;
    o.timeoutMs = Link.CommTimeout;
    return o;
}

ExchangeOptions linkExchangeOptions()
{
    return linkExchangeOptions(linkProtocol());
}

ExchangeResult exchange(const EncodedFrame &frame, const ExchangeOptions &options)
{
    const bool lamp = options.lamp;
    if (lamp)
        LinkLamp::instance().transactionStarted();

    Outcome o;
    g_lastWatchMs = 0;
    quint8 answer[kFrameBufferSize] = {};
    SerialPort *port = Link.CommPortOpen ? Link.CommHandle.get() : nullptr;
    if (frame.length <= 0)
        o.fail(ExchangeFailure::Refused, QStringLiteral("the request cannot be built (no such number, a value "
                                                        "the drive would store wrongly, or a 32-bit value one "
                                                        "MODBUS register cannot carry)"));
    else if (!port)
        o.fail(ExchangeFailure::PortError, QStringLiteral("no port is open"));
    else
        transfer(*port, frame, answer, options, o);

    ExchangeResult result;
    result.status = o.failure == ExchangeFailure::None ? 0 : 1;
    result.value = answerValue(answer, frame.answer, result.status);
    if (result.status && o.failure == ExchangeFailure::None)
        o.fail(ExchangeFailure::WrongEcho, QStringLiteral("the answer has function code %1").arg(answer[1]));
    if (port && frame.length > 0)
        noteLineAfter(*port, frame.answer.modbus, result.status == 0 && options.answerUsed, options.timeoutMs);
    result.failure = o.failure;
    result.reason = o.reason;

    if (result.status) {
        if (lamp)
            LinkLamp::instance().failed();
        if (options.logFailure) {
            const QString number = frame.comNo.isEmpty() ? QStringLiteral("no number") : frame.comNo;
            const QString where = openPortLabel();
            const QString text = QStringLiteral("Exchange about %1 on %2 failed: %3")
                                     .arg(number, where.isEmpty() ? QStringLiteral("no open port") : where,
                                          result.reason);
            // A refusal repeats the same way on every request about the
            // number (a monitoring channel asks each sample): said once.
            if (o.failure == ExchangeFailure::Refused)
                logWarningOnce(QStringLiteral("refused:") + number, text);
            else
                logWarning(text);
        }
    }
    return result;
}

int lastExchangeWatchMs()
{
    return static_cast<int>(g_lastWatchMs);
}

void awaitLineSilence()
{
    if (!Link.CommPortOpen || !Link.CommHandle)
        return;
    settleLine(*Link.CommHandle, linkProtocol() == FrameProtocol::Modbus);
    keepLineSilence(Link.CommHandle->clock());
}

ExchangeResult exchangeParameter(int row, const QString &data, const QString &command)
{
    const FrameProtocol protocol = RSset.ProtocolGr1 == 1 ? FrameProtocol::Modbus : FrameProtocol::Maker;
    const ExchangeOptions options = linkExchangeOptions(protocol);
    return exchange(encodeLinkRowRequest(row, data, command, protocol), options);
}

EncodedFrame encodeNumberRequest(const QString &comNo, const QString &data, const QString &command,
                                 const ExchangeOptions &options)
{
    if (options.addressing == ExchangeOptions::Addressing::LinkSettings)
        return encodeLinkNumberRequest(comNo, data, command, options.protocol);
    FrameRequest r = frameRequest(options.protocol, comNo, data, command);
    r.station = options.station;
    r.slaveAddress = options.slaveAddress;
    r.leadByte = options.leadByte;
    return encodeRequest(r);
}

ExchangeResult exchangeNumber(const QString &comNo, const QString &data, const QString &command,
                              const ExchangeOptions &options)
{
    return exchange(encodeNumberRequest(comNo, data, command, options), options);
}

NumberRead readDriveNumber(const QString &comNo, const ExchangeOptions &options)
{
    Link.CommError = 0;
    const ExchangeResult r = exchangeNumber(comNo, QString(), QStringLiteral("R"), options);
    Link.CommError = r.status;
    NumberRead n;
    n.ok = r.ok();
    n.value = static_cast<qint16>(r.value & 0xFFFF);
    n.failure = r.failure;
    n.reason = r.reason;
    return n;
}

} // namespace qvl
