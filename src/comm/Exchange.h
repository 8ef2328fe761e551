#pragma once
// The one exchange with the drive and the read of one number built on it.
// Every request the program sends goes through exchange(): the settings'
// transactions (TransactParameter, TransactCommNo), the start-up search,
// the link check and the identification reads; the transfers, the keypad
// and the monitoring add no exchange of their own.
//
// An exchange on the open port (Link.CommHandle): the drain of the line
// when an earlier request may still be answered, the silence the last
// MODBUS answer asks, purge, RTS up, send, wait at most the time-out for the
// output queue, wait at most the time-out for the whole answer, check it,
// RTS down. After a MODBUS answer the line keeps a silence before the next
// request (modbusSilenceUs at the port's settings, counted from the
// answer's last byte): the next exchange waits for what is left of it.
//
// One rule keeps every answer with its own request. A request whose answer
// did not come within its time-out (nothing, or part of it, came) is
// awaited on its line (device, line settings, protocol) until its answer
// comes or may no longer come in its time: ten time-outs after its own
// time-out, and one more so that a little jitter does not decide. An
// answer that comes meanwhile is taken off the line as that request's,
// late (the log says how late; its request has failed already), and never
// filled into another. Where the next request's answer could not be told
// from an awaited one by what it says (answersAlike: a MODBUS read after a
// MODBUS read, the maker's protocol asking the same number again), the next
// request waits: the line is drained, what comes is read and discarded,
// until every such awaited answer has come (then only the line's usual
// silence follows) or may no longer come. Elsewhere the request goes out at
// once and its wait steps over whole answers to awaited requests in front
// of its own.
//
// An answer that did not come in its time may come later still from a drive
// that answers in order: the request is then lost, until an answer to a
// later request shows the line in step (a drive that answers in order has
// answered everything before it). Its answer is still stepped over; and
// before a request whose answer could pass for it, a read whose answer
// cannot (the panel image's ten bytes, or one number) goes out first. Once
// that is answered the line is in step and the request goes out; else it is
// not sent (OutOfStep). Answers that come out of order are told apart only
// in their time.
//
// A failure whose answer did come in time (a bad sum or CRC, a refusal,
// another letter, stray bytes) leaves nothing awaited. So a clean line pays
// nothing and a request that gets no answer at all costs at most its
// drain, twelve time-outs from its sending, and the read that puts the line
// back in step. While a drain runs the program's windows paint and answer
// (DrainEvents); an exchange asked for meanwhile is refused. Nothing is
// retried and nothing is shown to the user: the result says whether it
// failed and why, a failure goes to the program's log with the
// communication number and the port, and what became of each request's
// answer is kept for the runs that name a time-out too short (answerHeard,
// lateAnswersSince).
//
// Usage: a request over the link settings
//     const ExchangeResult r = exchangeParameter(row, QString(), QStringLiteral("R"));
// one number with the settings' addressing and waits
//     const NumberRead n = readDriveNumber(QStringLiteral("0000"), linkExchangeOptions());
// or a request described in full
//     FrameRequest request; ...
//     const ExchangeResult r = exchange(encodeRequest(request), options);

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "comm/CommState.h"
#include "comm/Frames.h"

namespace qvl {

// Why an exchange failed.
enum class ExchangeFailure {
    None,
    // The request could not be built (see encodeRequest): nothing was sent.
    Refused,
    // No open port, or the port refused a call (write, queue count).
    PortError,
    // The request had not left the output queue within the time-out (the
    // answer is awaited all the same).
    SendTimeOut,
    // No answer byte within the time-out.
    TimeOut,
    // Some bytes, fewer than the answer needs.
    ShortAnswer,
    // The sum (maker) or the CRC (MODBUS-RTU) does not match.
    BadCheck,
    // The answer is about another station, slave, number, register or
    // function than the request.
    WrongEcho,
    // The drive answered with a MODBUS exception.
    Exception,
    // The answer to a write carries another value than the one sent
    // (ExchangeResult::value holds it).
    EchoDiffers,
    // Not sent: the answer to an earlier request could still come and pass
    // for this one's, and the request that would have put the line back in
    // step got no answer.
    OutOfStep,
};

// How an exchange addresses the drive and waits for it.
struct ExchangeOptions {
    FrameProtocol protocol = FrameProtocol::Maker;
    // Where the station byte, the slave address and the lead byte come from.
    // LinkSettings: the link settings as the number builders take them
    // (encodeLinkNumberRequest: station mode and number, the one-shot
    // RSset.NoStartChar, Link.ModbusSlaveAddr noted). Given: the three fields
    // below; a caller's own one-shot flag is its to clear (a request was
    // built unless the result is Refused).
    enum class Addressing { LinkSettings, Given };
    Addressing addressing = Addressing::LinkSettings;
    int station = -1;        // maker: the station byte; below 0 none
    int slaveAddress = 251;  // MODBUS-RTU: the slave address
    bool leadByte = true;    // "/" or the slave byte (FrameRequest::leadByte)
    // Each of the two waits, milliseconds.
    int timeoutMs = 200;
    // The link lamp shows busy, then idle or the error.
    bool lamp = true;
    // A failure goes to the log. Off only where failing is the expected
    // outcome (the start-up search probing line settings).
    bool logFailure = true;
    // The caller takes the answer's value. Off for a request that only asks
    // whether the drive answers (the link check's probe, the drive search's
    // second probe): it goes out without draining the line, and an answer
    // that may be an awaited request's counts as that one's.
    bool answerUsed = true;
};

// What an exchange ended with.
struct ExchangeResult {
    // 0 done, 1 failed: what the callers keep in CommError.
    quint8 status = 0;
    // The answer's value (unsigned, 16 or 32 bits); 0 after a failure.
    quint32 value = 0;
    ExchangeFailure failure = ExchangeFailure::None;
    // The failure in words ("no answer within 200 ms"); empty when done.
    QString reason;
    // The bytes of the answer taken; empty after a failure.
    QByteArray answer;
    // Answers to earlier requests that came meanwhile, late, and were taken
    // off the line: the drive answers, whatever became of this request.
    int earlierAnswers = 0;
    // The number of this request (counted from 1); 0 when it did not go out.
    quint64 request = 0;
    bool ok() const { return status == 0; }
};

// The protocol of the link settings (RSset.ProtocolGr1 other than 0: MODBUS-RTU).
FrameProtocol linkProtocol();
// The settings' link: their addressing, Link.CommTimeout, lamp and log on.
ExchangeOptions linkExchangeOptions(FrameProtocol protocol);
ExchangeOptions linkExchangeOptions();

// The one exchange of an encoded request. Of the options it uses the
// time-out, the lamp and the log; the addressing is already in the frame.
ExchangeResult exchange(const EncodedFrame &frame, const ExchangeOptions &options);

// What runs while an exchange drains the line before its request (up to
// twelve time-outs): the program lets the events run that are not the
// user's input, so that its windows paint and answer. Anything that asks
// for an exchange meanwhile is refused (ExchangeFailure::Refused).
class DrainEvents {
public:
    virtual ~DrainEvents() = default;
    virtual void letEventsRun() = 0;
};
// Installs the program's (not owned); nullptr: nothing runs during a drain.
void setDrainEvents(DrainEvents *events);
// An exchange is on the line (what runs during its drain asks so before it
// acts on the link).
bool exchangeOnTheLine();
class ScopedDrainEvents {
public:
    explicit ScopedDrainEvents(DrainEvents &events) { setDrainEvents(&events); }
    ~ScopedDrainEvents() { setDrainEvents(nullptr); }
    ScopedDrainEvents(const ScopedDrainEvents &) = delete;
    ScopedDrainEvents &operator=(const ScopedDrainEvents &) = delete;
};

// The number the next request sent will have (requests are counted from 1).
quint64 nextRequestNumber();

// What is known of the answer to a request (ExchangeResult::request).
struct AnswerHeard {
    enum class Kind {
        // Its answer did not come in time and may still come.
        Awaited,
        // Its answer did not come while it was waited for, and none to a
        // later request either: a drive that answers in order may still
        // send it.
        Lost,
        // It came after the time-out (`late` tells how late); held back: right
        // behind the late answer to an earlier request, which it waited for.
        Late,
        HeldBack,
        // Its answer may have been the next request's.
        Uncertain,
        // Anything else: it came in time (good or not), it can no longer
        // come in its time, or nothing is known of it any more.
        Other,
    };
    Kind kind = Kind::Other;
    LinkState::LateAnswer late;
    // A request that only asked whether the drive answers.
    bool probe = false;
};
AnswerHeard answerHeard(quint64 request);
// The request that asks whether the drive answers, on the link settings: a
// read of "0000", or where its answer could pass for one awaited on the
// line, a read of the panel image (whose answer cannot): an answer to an
// awaited request is then heard as that one's for certain.
EncodedFrame probeRequest();
// The drive does not answer (the link check's probe went unanswered and the
// line stayed silent): no answer to a request before is waited for any more.
void forgetAwaitedAnswers();
// Drains the line until the answer to `request` has come or can no longer
// come in its time (nothing when it is not awaited).
void awaitAnswerTo(quint64 request);
// How many late answers have been heard so far; the late answers kept
// (LinkState::LateAnswers) that were heard after that many.
quint64 lateAnswersHeard();
QList<LinkState::LateAnswer> lateAnswersSince(quint64 heard);

// Before the open port goes to someone who sends without the exchange (the
// safety plug-in), or before a measure of the read time: drains the line of
// every awaited answer, puts it back in step where an answer may still come
// later than it was waited for (a read whose answer cannot pass for it goes
// out), and waits for what is left of the silence after the last MODBUS
// answer.
void awaitLineSilence();

// After requests that got no answer: drains the line until an awaited
// request is answered, or one lost since (true: the drive answers, late),
// or until the line has been silent for `silentTimeouts` time-outs since the
// first request it left unanswered after its last answer (false).
bool awaitEarlierAnswer(int silentTimeouts);

// A request about parameter index `row` over the link settings, as
// TransactParameter (RSset.ProtocolGr1 1: MODBUS-RTU).
ExchangeResult exchangeParameter(int row, const QString &data, const QString &command);
// A request about a communication number, 16-bit, addressed by the options.
EncodedFrame encodeNumberRequest(const QString &comNo, const QString &data, const QString &command,
                                 const ExchangeOptions &options);
ExchangeResult exchangeNumber(const QString &comNo, const QString &data, const QString &command,
                              const ExchangeOptions &options);

// One number read from the drive.
struct NumberRead {
    bool ok = false;
    // The 16 bits read, signed; 0 after a failure (a drive value of 0 or -1
    // is told apart from a failure by `ok` alone).
    qint16 value = 0;
    ExchangeFailure failure = ExchangeFailure::None;
    QString reason;
};

// Reads one number ("R", 16-bit) addressed and waited for as the options
// say. Link.CommError holds the status afterwards, as after every read the
// program makes.
NumberRead readDriveNumber(const QString &comNo, const ExchangeOptions &options);
// The failures of an answer on its way (none, a part, spoilt, about
// something else): asking once more may well get the drive's answer.
bool AnswerLostOnTheWay(ExchangeFailure failure);
// readDriveNumber for a value a command cannot go on without (the settings
// checked before a transfer): an answer lost on its way is asked for once
// more, after the line was drained as every request is.
NumberRead readDriveNumberOnceMore(const QString &comNo, const ExchangeOptions &options);

} // namespace qvl
