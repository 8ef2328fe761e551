#pragma once
// What the user is told of the drive's answers: why an exchange failed, in
// the words of the reports and boxes; the value of a parameter row as the
// drive answered it; and the check of a write, whose echo must be the value
// sent. The whole-table and selected transfers and the keypad's frequency
// entry name a write the drive did not confirm the same way.

#include <QString>
#include <QtGlobal>

#include "comm/Exchange.h"

namespace qvl {

// What went wrong in a failed exchange: no answer, a bad answer, refused by
// the drive, not sent, or the port failed.
QString ExchangeFailureText(const ExchangeResult &result);
QString ExchangeFailureText(ExchangeFailure failure);
// What became of the answer to `request` (ExchangeResult::request) that did
// not come within its time-out, when it came later: "answered 450 ms late
// (time-out 200 ms)". Empty when it was not heard (yet).
QString LateAnswerText(quint64 request);
// Whether the request of a failed exchange may have reached the drive (it
// was sent and only the answer was lost or spoilt): a write then could not
// be confirmed, which is not the same as not made.
bool RequestMayHaveArrived(const ExchangeResult &result);

// The decimal text of a drive value as row `index` holds it: 16 bits ("Byte"
// other than 4) cut to their low half, 32 bits whole; signed when the row's
// lower limit (UPara LValue) is below 0, else unsigned.
QString DriveValueText(int index, qint64 value);
// A raw value of row `index` as the table shows it (divided by its Mul).
QString ShownRowValue(int index, double raw);
// "the drive answered <shown>": a value the drive gave that is not the
// one wanted or known.
QString DriveAnsweredText(const QString &shown);
// A write of the raw value `sent` to row `index` that the drive answered
// with the raw value `echo` (both decimal text): "sent 5, the drive answered
// 6", both as the table shows them.
QString EchoDiffersText(int index, const QString &sent, const QString &echo);

// The check of a write of the raw value `sent` to row `index` that ended
// with `result`: empty when the drive answered with the value sent, else
// what went wrong (ExchangeFailureText, or EchoDiffersText naming the value
// the drive answered).
QString WriteAnswerProblem(int index, const ExchangeResult &result, double sent);
// Why a write failed, as the lists name it: what went wrong, and for a
// request that may have reached the drive (only its answer was lost or
// spoilt) that it could not be confirmed and the drive may have taken it.
QString WriteFailureText(const ExchangeResult &write);
// The reason of a failed exchange of request `request` (ExchangeResult::
// request) with "no answer" (or the "bad answer" of a part of it) put as how
// late the whole answer came, when it came after all (LateAnswerText).
QString ReasonWithLateAnswer(const QString &reason, quint64 request);

// The data text a write of the whole `value` to row `index` sends: the
// exchange takes a signed 32-bit number, so an unsigned 32-bit value of
// 2^31 and more goes as its signed twin (the same 32 bits).
QString WireValueText(int index, qint64 value);
// Why the table's `value` of row `index` must not be written to the drive:
// it is no whole number, does not fit the row's size or lies outside its
// limits (the row's one check, CheckRowValue); empty when it may be.
QString WriteRefusal(int index, const QString &value);
// Why a row was not transferred when the link cannot carry its request
// whole: in the result window's line of the row and in the boxes.
QString NotCarriedText();
// The stand-in for the function of a row the user does not see at this
// access level: "Maintenance Parameter".
QString MaintenanceRowName();
// A row that was not transferred, as the result window and the boxes list
// it: its display name, ": ", its function and, when given, the reason in
// brackets. Outside maintenance mode a maintenance-only or untitled row
// shows the "Maintenance Parameter" stand-in for its function.
QString FailedRowLine(int index, const QString &reason = QString());

} // namespace qvl
