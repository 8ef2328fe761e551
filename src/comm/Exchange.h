#pragma once
// The one exchange with the drive and the read of one number built on it.
// Every request the program sends goes through exchange(): the settings'
// transactions (TransactParameter, TransactCommNo), the start-up search,
// the link check and the identification reads; the transfers, the keypad
// and the monitoring add no exchange of their own.
//
// An exchange on the open port (Link.CommHandle): the settling of the line
// after a failure, the silence the last MODBUS answer asks, purge, RTS up,
// send, wait at most the time-out for the output queue, wait at most the
// time-out for the whole answer (read once), check it, RTS down. After a
// MODBUS answer the line keeps a silence before the next request
// (modbusSilenceUs at the port's settings, counted from the answer's last
// byte): the next exchange waits for what is left of it. After a failed
// exchange the answer it waited for may still come: the next request on the
// same device, line settings and protocol waits until nothing has come for
// the failed exchange's time-out (at most four of them on a line that never
// falls silent) and discards what came. An answer later than that would
// still arrive inside a later exchange and pass its checks (a MODBUS read
// answer does not name its register): for ten time-outs after a failure
// the line is watched, and an answer taken there counts only when nothing
// that may begin another answer (a byte such as its own first one: the
// slave address, "/") follows it within a quiet tail (the time-out, one
// frame's line time and the MODBUS silence); noise without it is discarded. A drive answers one request at a time, so a late
// answer always has the drive's answer to the request after it close
// behind: then the exchange fails as out of step and the watch starts
// again. So no answer is taken for another request's, however late; a
// clean line pays nothing, a failure at most the watch's length (ten
// time-outs) and one tail on the exchanges after it. It runs no events. Nothing is retried and nothing is shown to the user: the
// result says whether it failed and why, and a failure goes to the program's
// log with the communication number and the port.
//
// Usage: a request over the link settings
//     const ExchangeResult r = exchangeParameter(row, QString(), QStringLiteral("R"));
// one number with the settings' addressing and waits
//     const NumberRead n = readDriveNumber(QStringLiteral("0000"), linkExchangeOptions());
// or a request described in full
//     FrameRequest request; ...
//     const ExchangeResult r = exchange(encodeRequest(request), options);

#include <QString>
#include <QtGlobal>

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
    // Soon after a failure, a second answer followed the one taken: that
    // one may have been a late answer to an earlier request.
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
    // The caller reads the answer. Off only for a request whose answer no
    // one looks at (the drive search's second probe, which only brings a
    // drive back in step): it goes out without waiting for the line to
    // settle, and the line counts as unsettled after it, as after a failure.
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

// The milliseconds the last exchange spent after its answer watching the
// line (0 when the line was not watched): waiting, not the drive's answer
// time, which a measure of the read time leaves out.
int lastExchangeWatchMs();

// Before the open port goes to someone who sends without the exchange (the
// safety plug-in): lets the line settle after a failed exchange and waits
// for what is left of the silence after the last MODBUS answer.
void awaitLineSilence();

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

} // namespace qvl
