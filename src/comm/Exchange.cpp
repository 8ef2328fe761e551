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
        if (named != rule.reg) {
            o.fail(ExchangeFailure::WrongEcho,
                   QStringLiteral("the answer is about %1, not %2").arg(hex4(named), hex4(rule.reg)));
            return;
        }
        o.fail(ExchangeFailure::EchoDiffers, QStringLiteral("the write echo carries %1, not %2")
                                                 .arg(makerAnswerData(answer, rule))
                                                 .arg(rule.value));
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
        o.fail(ExchangeFailure::EchoDiffers,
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

// --- Requests awaited on the line ---------------------------------------------

// An answer may come this many of its request's time-outs after the time-out,
// and it is waited for one time-out more: a little jitter at the end of the
// wait does not decide whether it is heard.
constexpr int kLateSpanTimeouts = 10;
constexpr int kSpanMarginTimeouts = 1;
// At most this many requests are awaited on a line; an older one goes.
constexpr int kMostAwaited = 128;
// The late answers kept for the runs, and the probes.
constexpr int kLateAnswersKept = 256;
constexpr int kProbesKept = 16;
// A drain lets events run at least this often (milliseconds).
constexpr int kDrainSliceMs = 20;
// More than this many bytes waiting at once are the noise of a line.
constexpr int kMostReadAtOnce = 256;

using AwaitedRequest = LinkState::AwaitedRequest;

DrainEvents *g_drainEvents = nullptr;
bool g_onTheLine = false;
const ResetForTests drainReset(
    [] {
        g_drainEvents = nullptr;
        g_onTheLine = false;
    },
    ResetPhase::Link);

// The awaited requests belong to this line: the same device at the same line
// settings in the same protocol. Bytes sent at other settings or in the
// other protocol cannot pass a request's checks.
bool onAwaitedLine(SerialPort &port, bool modbus)
{
    const LinkState::AwaitedLine &l = Link.Awaited;
    return l.modbus == modbus && l.device == port.device() && l.line == Link.CommDcb;
}

qint64 spanUs(int timeoutMs)
{
    return qint64(1 + kLateSpanTimeouts + kSpanMarginTimeouts) * qMax(0, timeoutMs) * 1000;
}

// What an exchange heard of the line besides its own answer.
struct Heard {
    int earlierAnswers = 0;
};

// `count` bytes begin with a refusal of `frame`: a MODBUS exception to its
// function, the maker's NAK.
bool refusalOf(const quint8 *bytes, int count, const EncodedFrame &frame)
{
    if (count <= 0)
        return false;
    if (!frame.answer.modbus)
        return bytes[0] == kMakerNak;
    return isModbusExceptionTo(bytes, count, frame.bytes.data());
}

// The line of the exchange: its awaited requests, or none on another line.
class Line {
public:
    Line(SerialPort &port, bool modbus) : m_port(port), m_on(onAwaitedLine(port, modbus)) {}

    bool awaiting() const { return m_on && !requests().isEmpty(); }
    // Requests whose answer can no longer come in their time are awaited no
    // longer: those before a request whose own answer came since are set
    // aside (a drive that answers in order has answered them, or never
    // will); the others are lost until such an answer comes.
    void retire(qint64 nowUs)
    {
        if (!m_on)
            return;
        QList<AwaitedRequest> &r = requests();
        const quint64 inStep = Link.Awaited.inStepAfter;
        r.removeIf([nowUs, inStep](const AwaitedRequest &a) { return a.untilUs <= nowUs && a.number < inStep; });
        for (AwaitedRequest &a : r)
            if (a.untilUs <= nowUs)
                a.lost = true;
    }
    // Until when an answer that could pass for one to `next` (every awaited
    // answer: nullptr) may come in its time; 0 when none may.
    qint64 alikeUntil(const EncodedFrame *next) const
    {
        qint64 until = 0;
        if (m_on)
            for (const AwaitedRequest &a : requests())
                if (!a.lost && (!next || answersAlike(a.frame, *next)))
                    until = qMax(until, a.untilUs);
        return until;
    }
    // Until when the answer to request `number` may come in its time; 0
    // when it is not awaited.
    qint64 awaitedUntil(quint64 number) const
    {
        if (m_on)
            for (const AwaitedRequest &a : requests())
                if (a.number == number && !a.lost)
                    return a.untilUs;
        return 0;
    }
    // Until when the line has to stay silent, `timeouts` time-outs since the
    // first request it left unanswered after its last answer (and since the
    // port was last opened); 0 when there is none.
    qint64 silentUntil(int timeouts) const
    {
        if (!m_on || timeouts <= 0)
            return 0;
        const LinkState::AwaitedLine &l = Link.Awaited;
        for (const AwaitedRequest &a : l.requests)
            if (a.number > l.lastAnswerOf && a.sentUs > l.closedAtUs)
                return qMax(a.sentUs, l.lastAnswerUs) + qint64(timeouts) * a.timeoutMs * 1000;
        return 0;
    }
    // A request is awaited, or lost, whose answer could pass for one to
    // `frame`.
    bool alikeAwaited(const EncodedFrame &frame) const
    {
        if (m_on)
            for (const AwaitedRequest &a : requests())
                if (answersAlike(a.frame, frame))
                    return true;
        return false;
    }
    bool anyLost() const
    {
        if (m_on)
            for (const AwaitedRequest &a : requests())
                if (a.lost)
                    return true;
        return false;
    }
    // A request is lost whose answer could pass for one to `frame`.
    bool alikeLost(const EncodedFrame &frame) const
    {
        if (m_on)
            for (const AwaitedRequest &a : requests())
                if (a.lost && answersAlike(a.frame, frame))
                    return true;
        return false;
    }
    // Takes the awaited answers off the front of `bytes`; true when one was.
    // While `own` waits for its answer, a refusal that may be its own (a
    // MODBUS exception to its function, the maker's NAK) stays its own.
    // `timed`: the bytes are read as they come (else they waited: their time
    // is not known).
    bool takeAnswersOff(QByteArray &bytes, qint64 nowUs, Heard &heard, const EncodedFrame *own = nullptr,
                        bool timed = true)
    {
        bool took = false;
        while (!bytes.isEmpty()) {
            const int n = answerAtFront(bytes, nowUs, heard, own, timed);
            if (n <= 0)
                break;
            bytes.remove(0, n);
            took = true;
        }
        return took;
    }
    // `bytes` may be the beginning of an awaited answer.
    bool mayBeginAwaited(const QByteArray &bytes) const
    {
        if (!m_on)
            return false;
        const auto *b = reinterpret_cast<const quint8 *>(bytes.constData());
        const int n = static_cast<int>(bytes.size());
        for (const AwaitedRequest &a : requests()) {
            if (mayBeginAnswerTo(b, n, a.frame))
                return true;
            if (!a.part.isEmpty()) {
                const QByteArray whole = a.part + bytes;
                if (mayBeginAnswerTo(reinterpret_cast<const quint8 *>(whole.constData()),
                                     static_cast<int>(whole.size()), a.frame))
                    return true;
            }
        }
        return false;
    }
    // An answer heard on the line (own or awaited), its last byte at `nowUs`:
    // the line is silent from now on only for the requests sent after it.
    // `certain`: the answer met its request's rule, so a drive that answers
    // in order has answered every request before it: the lost ones are set
    // aside.
    void heardAnswerOf(quint64 number, qint64 nowUs, bool certain)
    {
        if (!m_on)
            return;
        LinkState::AwaitedLine &l = Link.Awaited;
        if (certain && number > l.inStepAfter) {
            l.inStepAfter = number;
            l.requests.removeIf([number](const AwaitedRequest &a) { return a.lost && a.number < number; });
        }
        l.lastAnswerOf = number;
        l.lastAnswerUs = nowUs;
    }
    // The request just sent is awaited from now on; a line other than the
    // one awaited so far takes its place.
    void await(const EncodedFrame &frame, quint64 number, qint64 sentUs, int timeoutMs, const QByteArray &part,
               bool alone)
    {
        LinkState::AwaitedLine &l = Link.Awaited;
        if (!m_on) {
            l = LinkState::AwaitedLine();
            l.device = m_port.device();
            l.line = Link.CommDcb;
            l.modbus = frame.answer.modbus;
            m_on = true;
        }
        for (AwaitedRequest &a : l.requests)
            a.part.clear();
        AwaitedRequest a;
        a.frame = frame;
        a.number = number;
        a.sentUs = sentUs;
        a.untilUs = sentUs + spanUs(timeoutMs);
        a.timeoutMs = timeoutMs;
        a.part = part;
        a.alone = alone;
        l.requests.append(a);
        while (l.requests.size() > kMostAwaited)
            l.requests.removeFirst();
    }

private:
    static QList<AwaitedRequest> &requests() { return Link.Awaited.requests; }

    // The length of an awaited answer at the front of `bytes` (with the part
    // of it that came before, for the request that has one), taken as that
    // request's: 0 when there is none.
    int answerAtFront(const QByteArray &bytes, qint64 nowUs, Heard &heard, const EncodedFrame *own, bool timed)
    {
        if (!m_on)
            return 0;
        const auto *front = reinterpret_cast<const quint8 *>(bytes.constData());
        const int count = static_cast<int>(qMin<qsizetype>(bytes.size(), kFrameBufferSize));
        if (own && refusalOf(front, count, *own))
            return 0;
        QList<AwaitedRequest> &r = requests();
        for (qsizetype i = 0; i < r.size(); ++i) {
            const QByteArray whole = r[i].part + bytes;
            const int n = qvl::answerAtFront(reinterpret_cast<const quint8 *>(whole.constData()),
                                             static_cast<int>(qMin<qsizetype>(whole.size(), kFrameBufferSize)),
                                             r[i].frame);
            if (n > r[i].part.size()) {
                const int fromBytes = n - static_cast<int>(r[i].part.size());
                answered(i, nowUs, heard, timed, own && answersAlike(r[i].frame, *own));
                return fromBytes;
            }
        }
        return 0;
    }
    // Awaited request i was answered at `nowUs`. `mayBeOwn`: the answer
    // may as well be the exchange's own (a request that only asks whether
    // the drive answers takes it for the awaited one's): the drive answered,
    // but whether late is not known.
    void answered(qsizetype i, qint64 nowUs, Heard &heard, bool timed, bool mayBeOwn)
    {
        QList<AwaitedRequest> &r = requests();
        const AwaitedRequest a = r.takeAt(i);
        for (AwaitedRequest &other : r) {
            other.part.clear();
            // A drive answering one request at a time starts on the ones
            // sent after it only now.
            if (other.number > a.number && nowUs + spanUs(other.timeoutMs) > other.untilUs) {
                other.untilUs = nowUs + spanUs(other.timeoutMs);
                other.lost = false;
            }
        }
        const LinkState::AwaitedLine &l = Link.Awaited;
        const bool afterEarlier = l.lastAnswerOf < a.number && l.lastAnswerUs > a.sentUs;
        const qint64 from = afterEarlier ? l.lastAnswerUs : a.sentUs;
        const int answerMs = static_cast<int>((nowUs - a.sentUs) / 1000);
        const int drivesMs = static_cast<int>((nowUs - from) / 1000);
        if (answerMs > a.timeoutMs || mayBeOwn) {
            LinkState::LateAnswer late;
            late.number = ++Link.LateAnswersHeard;
            late.heardAfter = Link.RequestCount;
            late.answerMs = drivesMs;
            late.timeoutMs = a.timeoutMs;
            late.timed = timed;
            late.request = a.number;
            late.sinceSentMs = answerMs;
            // Right behind the late answer to an earlier request: it waited
            // for that one, whatever the drive took for it.
            late.heldBack = afterEarlier && qint64(nowUs - l.lastAnswerUs) * 2 < qint64(a.timeoutMs) * 1000;
            late.alone = a.alone;
            late.uncertain = mayBeOwn;
            Link.LateAnswers.append(late);
            while (Link.LateAnswers.size() > kLateAnswersKept)
                Link.LateAnswers.removeFirst();
        }
        // Even when it may be the exchange's own, a drive that answers in
        // order has answered every request before this one.
        heardAnswerOf(a.number, nowUs, true);
        ++heard.earlierAnswers;
        const QString number = a.frame.comNo.isEmpty() ? QStringLiteral("no number") : a.frame.comNo;
        if (mayBeOwn)
            logInfo(QStringLiteral("Exchange about %1 on %2: an answer that may be its late one or the next "
                                   "request's came; it was discarded.")
                        .arg(number, openPortLabel()));
        else
            logInfo(QStringLiteral("Exchange about %1 on %2: answered %3 ms late (time-out %4 ms); the answer was "
                                   "discarded.")
                        .arg(number, openPortLabel())
                        .arg(answerMs)
                        .arg(a.timeoutMs));
    }

    SerialPort &m_port;
    bool m_on;
};

// The open port is still the one the exchange started on (events ran).
bool stillOpen(SerialPort &port)
{
    return Link.CommPortOpen && Link.CommHandle.get() == &port;
}

// Reads what waits, at most kMostReadAtOnce bytes; false when the port
// fails.
bool readWaiting(SerialPort &port, int waiting, QByteArray &into)
{
    quint8 bytes[kMostReadAtOnce];
    const int got = port.read(bytes, qMin(waiting, kMostReadAtOnce));
    if (got < 0)
        return false;
    into.append(reinterpret_cast<const char *>(bytes), got);
    if (waiting > kMostReadAtOnce)
        port.purgeInput();
    return true;
}

// The length of a whole answer of the protocol at the front of `bytes` that
// passes its sum or CRC, to whatever request (an answer no longer awaited):
// 0 when there is none. Discarded whole, none of its bytes passes for a
// refusal or the beginning of an awaited answer.
int wholeAnswerAtFront(const QByteArray &bytes, bool modbus)
{
    const auto *b = reinterpret_cast<const quint8 *>(bytes.constData());
    const int count = static_cast<int>(qMin<qsizetype>(bytes.size(), kFrameBufferSize));
    if (modbus) {
        if (count < 5)
            return 0;
        int length = 0;
        if (b[1] == 3)
            length = 5 + b[2];
        else if (b[1] == 6)
            length = 8;
        else if (b[1] & 0x80)
            length = 5;
        if (length < 5 || length > count)
            return 0;
        const quint16 crc = ModbusCrc16(b, length - 2);
        return b[length - 2] == (crc & 0xFF) && b[length - 1] == (crc >> 8) ? length : 0;
    }
    if (count < 7 || b[0] != kMakerStart)
        return 0;
    // "/", a station byte or none, "L" or none, the letter, two address
    // bytes, two, four or ten data bytes, the sum.
    for (const int length : {7, 8, 9, 10, 15, 16}) {
        if (length > count || b[length - 1] != SumChecksum(b, length - 2))
            continue;
        for (int letter = 1; letter <= 3; ++letter)
            if (isMakerLetterOf(b[letter], 'R') || isMakerLetterOf(b[letter], 'W') || isMakerLetterOf(b[letter], 'P'))
                return length;
    }
    return 0;
}

// Drops the line's noise at the front of `bytes`: a whole answer that is no
// longer awaited, else one byte.
void dropNoise(QByteArray &bytes, bool modbus)
{
    bytes.remove(0, qMax(1, wholeAnswerAtFront(bytes, modbus)));
}

// Takes what came of awaited answers off the line and discards the rest:
// the line's noise, or what is neither.
void takeWhatCame(SerialPort &port, Line &line, bool modbus, Heard &heard)
{
    const int waiting = port.inputQueue();
    if (waiting <= 0 || !line.awaiting())
        return;
    QByteArray bytes;
    if (!readWaiting(port, waiting, bytes))
        return;
    Clock &clock = port.clock();
    for (;;) {
        if (line.takeAnswersOff(bytes, clock.microseconds(), heard, nullptr, false) && modbus)
            lineQuietFrom(clock.microseconds());
        if (bytes.isEmpty())
            return;
        dropNoise(bytes, modbus);
    }
}

// Reads and discards what comes, taking awaited answers off the line, until
// `until()` (the port clock's microseconds) has come: before a request
// whose answer could pass for an awaited one's, until every such awaited
// answer has come or can no longer come. Lets the program's events run
// meanwhile. False when the port went away under it.
template <typename Until>
bool drain(SerialPort &port, Line &line, bool modbus, Heard &heard, Outcome &o, Until until)
{
    Clock &clock = port.clock();
    QByteArray bytes;
    qint64 eventsAtUs = clock.microseconds();
    for (;;) {
        line.retire(clock.microseconds());
        const qint64 end = until();
        if (end <= clock.microseconds())
            return true;
        const int waiting = port.inputQueue();
        // A port that cannot tell leaves it to the exchange.
        if (waiting < 0 || (waiting > 0 && !readWaiting(port, waiting, bytes)))
            return true;
        for (;;) {
            if (line.takeAnswersOff(bytes, clock.microseconds(), heard) && modbus)
                lineQuietFrom(clock.microseconds());
            // What may still become an awaited answer stays; the rest is
            // the line's noise.
            if (bytes.isEmpty() || line.mayBeginAwaited(bytes))
                break;
            dropNoise(bytes, modbus);
        }
        const qint64 left = end - clock.microseconds();
        if (waiting == 0 && left > 0)
            port.waitInput(static_cast<int>(qMin<qint64>((left + 999) / 1000, kDrainSliceMs)), 0, 1);
        if (g_drainEvents && clock.microseconds() - eventsAtUs >= kDrainSliceMs * 1000) {
            g_drainEvents->letEventsRun();
            eventsAtUs = clock.microseconds();
            if (!stillOpen(port)) {
                o.fail(ExchangeFailure::PortError, QStringLiteral("the port was closed while the line was drained"));
                return false;
            }
        }
    }
}

// The time-out ended the wait for the answer with `got` received: why.
// True when what came refuses the request (its answer came).
bool explainMissingAnswer(const QByteArray &got, const EncodedFrame &frame, quint32 timeout, Outcome &o)
{
    if (got.isEmpty()) {
        o.fail(ExchangeFailure::TimeOut, QStringLiteral("no answer within %1 ms").arg(timeout));
        return false;
    }
    const auto *bytes = reinterpret_cast<const quint8 *>(got.constData());
    const int n = static_cast<int>(qMin<qsizetype>(got.size(), kFrameBufferSize));
    if (frame.answer.modbus && isModbusExceptionTo(bytes, n, frame.bytes.data())) {
        failException(bytes, o);
        return true;
    }
    o.fail(ExchangeFailure::ShortAnswer,
           QStringLiteral("%1 of %2 bytes within %3 ms").arg(got.size()).arg(frame.answer.length).arg(timeout));
    return !frame.answer.modbus && got.size() == 1 && bytes[0] == kMakerNak;
}

// What became of the request of an exchange on an open port.
struct Sent {
    bool written = false;  // the request went out
    bool answered = false; // its answer came (or a refusal of it)
    quint64 number = 0;
    qint64 atUs = 0;
    QByteArray part; // what came of its answer, when it may be the beginning of one
};

// Sends `frame` on the line kept silent as the last answer asks, and waits
// at most `timeoutMs` for the output queue and then for its answer (into
// `answer`), stepping over the awaited answers in front of it. A request
// whose answer did not come is awaited from then on.
Sent sendAndWait(SerialPort &port, Line &line, const EncodedFrame &frame, int timeoutMs, quint8 *answer,
                 Heard &heard, Outcome &o)
{
    Clock &clock = port.clock();
    const quint32 timeout = static_cast<quint32>(qMax(0, timeoutMs));
    const AnswerRule &rule = frame.answer;
    const bool modbus = rule.modbus;
    Sent sent;

    keepLineSilence(clock);
    port.purge();
    if (!port.setRts(true))
        logWarningOnce(QStringLiteral("rts:") + port.device(),
                       QStringLiteral("RTS cannot be switched on %1; the link goes on without it.").arg(port.device()));

    // Where awaited answers may come first, what comes is read as it comes
    // and they are stepped over; else the answer is read once, whole.
    const bool stepOver = line.awaiting();
    quint32 t0 = clock.tickCount();
    if (!port.write(frame.bytes.data(), frame.length)) {
        o.fail(ExchangeFailure::PortError, QStringLiteral("the port refused the request"));
        port.setRts(false);
        return sent;
    }
    sent.written = true;
    sent.number = ++Link.RequestCount;
    sent.atUs = clock.microseconds();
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

    QByteArray got;
    t0 = clock.tickCount();
    for (;;) {
        const int waiting = port.inputQueue();
        if (waiting < 0) {
            o.fail(ExchangeFailure::PortError, QStringLiteral("the input queue cannot be read"));
            break;
        }
        if (waiting > 0 && (stepOver || got.size() + waiting >= rule.length)) {
            if (!readWaiting(port, waiting, got)) {
                o.fail(ExchangeFailure::PortError, QStringLiteral("the answer cannot be read"));
                break;
            }
            if (stepOver && line.takeAnswersOff(got, clock.microseconds(), heard, &frame) && modbus)
                lineQuietFrom(clock.microseconds());
        }
        const bool whole = got.size() >= rule.length;
        const bool own = whole && answerMeetsRule(reinterpret_cast<const quint8 *>(got.constData()), frame);
        if (whole && (own || !stepOver || !line.mayBeginAwaited(got))) {
            // The whole answer is here: its last byte came by now.
            const qint64 nowUs = clock.microseconds();
            if (modbus)
                lineQuietFrom(nowUs);
            std::copy(got.cbegin(), got.cbegin() + rule.length, answer);
            if (!own)
                explainBadAnswer(answer, static_cast<int>(qMin<qsizetype>(got.size(), kFrameBufferSize)), frame, o);
            sent.answered = true;
            line.heardAnswerOf(sent.number, nowUs, own);
            // What follows: awaited answers overtaken, or the line's noise.
            got.remove(0, rule.length);
            if (stepOver)
                line.takeAnswersOff(got, nowUs, heard);
            takeWhatCame(port, line, modbus, heard);
            if (port.inputQueue() > 0)
                port.purgeInput();
            break;
        }
        const quint32 elapsed = clock.tickCount() - t0;
        if (elapsed > timeout) {
            const int more = port.inputQueue();
            if (more > 0 && readWaiting(port, more, got) && stepOver)
                line.takeAnswersOff(got, clock.microseconds(), heard, &frame);
            // Part of an answer came: the line is silent only from now on.
            if (modbus && !got.isEmpty())
                lineQuietFrom(clock.microseconds());
            sent.answered = explainMissingAnswer(got, frame, timeout, o);
            if (!sent.answered && mayBeginAnswerTo(reinterpret_cast<const quint8 *>(got.constData()),
                                                   static_cast<int>(got.size()), frame))
                sent.part = got;
            break;
        }
        port.waitInput(static_cast<int>(timeout - elapsed + 1), stepOver ? 0 : waiting,
                       stepOver ? 1 : rule.length);
    }
    port.setRts(false);
    return sent;
}

// A read addressed as `r`: the panel image (`panel`; its answer checked
// whole), or "0000".
EncodedFrame plainRead(FrameRequest r, bool panel)
{
    r.comNo = panel ? QStringLiteral("FC10") : QStringLiteral("0000");
    r.longRead = panel;
    EncodedFrame frame = encodeRequest(r);
    if (frame.length > 0 && panel) {
        frame.answer.checkSum = true;
        if (!frame.answer.modbus)
            frame.answer.length = r.station >= 0 ? 16 : 15;
    }
    return frame;
}

// The request that puts the line back in step before `next`: a read whose
// answer cannot pass for the answer to `next` (the panel image's ten bytes,
// or one number), addressed as `next` is; its answer is checked whole.
// Should its answer pass for one awaited, that one is taken first: either
// way the drive has answered what went before it. Empty (length 0) when
// there is none.
EncodedFrame stepRequestFor(const EncodedFrame &next)
{
    const bool modbus = next.answer.modbus;
    FrameRequest r = frameRequest(modbus ? FrameProtocol::Modbus : FrameProtocol::Maker, QString(), QString(),
                                  QStringLiteral("R"));
    if (modbus)
        r.slaveAddress = next.bytes[0];
    else
        r.station = next.answer.stationByte ? next.bytes[1] : -1;
    for (const bool panel : {true, false}) {
        const EncodedFrame step = plainRead(r, panel);
        if (step.length > 0 && !answersAlike(step, next) && !answersAlike(next, step))
            return step;
    }
    return EncodedFrame();
}

// Puts the line back in step where a request is lost: a read, on the link
// settings, whose answer cannot pass for a lost one's goes out, and once it
// is answered a drive that answers in order has answered everything before
// it. False when the port failed under it.
bool putInStep(SerialPort &port, Line &line, int timeoutMs, Heard &heard)
{
    const FrameRequest r = linkNumberRequest(QString(), QString(), QStringLiteral("R"), linkProtocol());
    for (const bool panel : {true, false}) {
        const EncodedFrame step = plainRead(r, panel);
        if (step.length <= 0 || line.alikeLost(step))
            continue;
        quint8 answer[kFrameBufferSize] = {};
        Outcome o;
        const int stepTimeoutMs = 2 * qMax(0, timeoutMs);
        const Sent s = sendAndWait(port, line, step, stepTimeoutMs, answer, heard, o);
        if (s.written && !s.answered)
            line.await(step, s.number, s.atUs, stepTimeoutMs, s.part, false);
        return o.failure != ExchangeFailure::PortError;
    }
    return true;
}

// The exchange on an open port.
void transfer(SerialPort &port, const EncodedFrame &frame, quint8 *answer, const ExchangeOptions &options,
              Heard &heard, Outcome &o, quint64 &number)
{
    Clock &clock = port.clock();
    const bool modbus = frame.answer.modbus;
    Line line(port, modbus);

    line.retire(clock.microseconds());
    if (options.answerUsed && !drain(port, line, modbus, heard, o, [&] { return line.alikeUntil(&frame); }))
        return;
    takeWhatCame(port, line, modbus, heard);
    line.retire(clock.microseconds());

    // An answer that could pass for this one's may still come, later than it
    // was waited for: a request whose answer cannot be mistaken goes first.
    // A drive that answers in order has then answered everything before it.
    if (options.answerUsed && line.alikeLost(frame)) {
        const EncodedFrame step = stepRequestFor(frame);
        // The panel image takes longer on the line: twice the time-out, as
        // the Key Pad waits for it.
        const int stepTimeoutMs = 2 * qMax(0, options.timeoutMs);
        quint8 stepAnswer[kFrameBufferSize] = {};
        Outcome so;
        Sent s;
        if (step.length > 0) {
            s = sendAndWait(port, line, step, stepTimeoutMs, stepAnswer, heard, so);
            if (s.written && !s.answered)
                line.await(step, s.number, s.atUs, stepTimeoutMs, s.part, false);
        }
        if (so.failure == ExchangeFailure::PortError) {
            o.fail(so.failure, so.reason);
            return;
        }
        if (line.alikeLost(frame)) {
            o.fail(ExchangeFailure::OutOfStep,
                   QStringLiteral("not sent: an answer to an earlier request may still come, and the request "
                                  "that would have put the line back in step (%1) failed: %2")
                       .arg(step.comNo, so.failure == ExchangeFailure::None ? QStringLiteral("none could be built")
                                                                            : so.reason));
            return;
        }
    }

    const bool alone = !line.awaiting();
    const Sent sent = sendAndWait(port, line, frame, options.timeoutMs, answer, heard, o);
    number = sent.number;
    if (sent.written && !sent.answered)
        line.await(frame, sent.number, sent.atUs, options.timeoutMs, sent.part, alone);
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
    Heard heard;
    quint64 request = 0;
    quint8 answer[kFrameBufferSize] = {};
    // The port stays alive for the exchange, whatever runs during a drain.
    const std::shared_ptr<SerialPort> port = Link.CommPortOpen ? Link.CommHandle : nullptr;
    if (frame.length <= 0)
        o.fail(ExchangeFailure::Refused, QStringLiteral("the request cannot be built (no such number, a value "
                                                        "the drive would store wrongly, or a 32-bit value one "
                                                        "MODBUS register cannot carry)"));
    else if (g_onTheLine)
        o.fail(ExchangeFailure::Refused, QStringLiteral("another request is on the line"));
    else if (!port)
        o.fail(ExchangeFailure::PortError, QStringLiteral("no port is open"));
    else {
        g_onTheLine = true;
        transfer(*port, frame, answer, options, heard, o, request);
        g_onTheLine = false;
        if (!options.answerUsed && request != 0) {
            Link.ProbeRequests.append(request);
            while (Link.ProbeRequests.size() > kProbesKept)
                Link.ProbeRequests.removeFirst();
        }
    }

    ExchangeResult result;
    result.status = o.failure == ExchangeFailure::None ? 0 : 1;
    result.value = answerValue(answer, frame.answer, result.status);
    if (result.status && o.failure == ExchangeFailure::None)
        o.fail(ExchangeFailure::WrongEcho, QStringLiteral("the answer has function code %1").arg(answer[1]));
    if (o.failure == ExchangeFailure::EchoDiffers) {
        // The value the drive named.
        quint8 named = 0;
        result.value = frame.answer.modbus ? answerValue(answer, frame.answer, named)
                                           : makerAnswerData(answer, frame.answer);
    }
    if (result.ok())
        result.answer = QByteArray(reinterpret_cast<const char *>(answer), frame.answer.length);
    result.failure = o.failure;
    result.reason = o.reason;
    result.earlierAnswers = heard.earlierAnswers;
    result.request = request;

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

void setDrainEvents(DrainEvents *events)
{
    g_drainEvents = events;
}

bool exchangeOnTheLine()
{
    return g_onTheLine;
}

quint64 nextRequestNumber()
{
    return Link.RequestCount + 1;
}

quint64 lateAnswersHeard()
{
    return Link.LateAnswersHeard;
}

QList<LinkState::LateAnswer> lateAnswersSince(quint64 heard)
{
    QList<LinkState::LateAnswer> late;
    for (const LinkState::LateAnswer &a : std::as_const(Link.LateAnswers))
        if (a.number > heard)
            late.append(a);
    return late;
}

namespace {

// A drain of the open port outside an exchange, until `until()`; true when
// the port is still open after it. Heard tells what came.
template <typename Until>
bool drainOpenPort(Heard &heard, Until until, bool inStep = false)
{
    if (!Link.CommPortOpen || !Link.CommHandle || g_onTheLine)
        return false;
    const std::shared_ptr<SerialPort> port = Link.CommHandle;
    const bool modbus = linkProtocol() == FrameProtocol::Modbus;
    Line line(*port, modbus);
    Outcome o;
    g_onTheLine = true;
    bool open = drain(*port, line, modbus, heard, o, [&] { return until(line); });
    if (open && inStep) {
        line.retire(port->clock().microseconds());
        if (line.anyLost())
            open = putInStep(*port, line, Link.CommTimeout, heard);
    }
    g_onTheLine = false;
    if (open)
        keepLineSilence(port->clock());
    return open;
}

} // namespace

AnswerHeard answerHeard(quint64 request)
{
    AnswerHeard h;
    if (request == 0)
        return h;
    h.probe = Link.ProbeRequests.contains(request);
    for (const LinkState::LateAnswer &a : std::as_const(Link.LateAnswers)) {
        if (a.request == request) {
            h.kind = a.uncertain  ? AnswerHeard::Kind::Uncertain
                     : a.heldBack ? AnswerHeard::Kind::HeldBack
                                  : AnswerHeard::Kind::Late;
            h.late = a;
            return h;
        }
    }
    for (const LinkState::AwaitedRequest &a : std::as_const(Link.Awaited.requests))
        if (a.number == request)
            h.kind = a.lost ? AnswerHeard::Kind::Lost : AnswerHeard::Kind::Awaited;
    return h;
}

EncodedFrame probeRequest()
{
    const FrameProtocol protocol = linkProtocol();
    const FrameRequest r = linkNumberRequest(QStringLiteral("0000"), QString(), QStringLiteral("R"), protocol);
    const EncodedFrame number = plainRead(r, false);
    bool alike = false;
    if (Link.CommPortOpen && Link.CommHandle) {
        const Line line(*Link.CommHandle, protocol == FrameProtocol::Modbus);
        alike = line.alikeAwaited(number);
    }
    const EncodedFrame panel = plainRead(r, true);
    return alike && panel.length > 0 ? panel : number;
}

void forgetAwaitedAnswers()
{
    Link.Awaited.requests.clear();
}

void awaitAnswerTo(quint64 request)
{
    if (answerHeard(request).kind != AnswerHeard::Kind::Awaited)
        return;
    Heard heard;
    drainOpenPort(heard, [request](const Line &line) { return line.awaitedUntil(request); });
}

void awaitLineSilence()
{
    Heard heard;
    drainOpenPort(heard, [](const Line &line) { return line.alikeUntil(nullptr); }, true);
}

bool awaitEarlierAnswer(int silentTimeouts)
{
    Heard heard;
    drainOpenPort(heard, [&heard, silentTimeouts](const Line &line) {
        return heard.earlierAnswers > 0 ? qint64(0) : line.silentUntil(silentTimeouts);
    });
    return heard.earlierAnswers > 0;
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

bool AnswerLostOnTheWay(ExchangeFailure failure)
{
    switch (failure) {
    case ExchangeFailure::SendTimeOut:
    case ExchangeFailure::TimeOut:
    case ExchangeFailure::ShortAnswer:
    case ExchangeFailure::BadCheck:
    case ExchangeFailure::WrongEcho:
    case ExchangeFailure::OutOfStep:
        return true;
    default:
        return false;
    }
}

NumberRead readDriveNumberOnceMore(const QString &comNo, const ExchangeOptions &options)
{
    const NumberRead first = readDriveNumber(comNo, options);
    if (first.ok || !AnswerLostOnTheWay(first.failure))
        return first;
    return readDriveNumber(comNo, options);
}

} // namespace qvl
