#pragma once
// Small helpers that the table's editing commands and its selected
// transfers share: cells of the parameter model, the reading of a value the
// user typed and the marks of a transfer. Internal to src/table.

#include <QString>

#include "platform/MessageService.h"

namespace qvl::edit {

extern const QString kOne;
extern const QString kZero;
// The changed column without its mark.
extern const QString kNoMark;

QString &up(int col, int index);
QString &pd(int col, int index);
// The row's divisor between the raw and the shown value; never 0.
double mulOf(int index);
bool is32Bit(int index);
// Message `message` of the language file (a line of `more` below it) in a
// box of the table window.
int box(int message, MsgIcon icon = MsgIcon::Warning, const QString &more = QString());
// The same with a text of its own in place of the message.
int box(const QString &text, MsgIcon icon = MsgIcon::Warning, const QString &more = QString());
// A raw value as the Value column holds it.
QString numberText(double value);
// A decimal number as the user types it: the decimal point of the settings
// only ("," with the decimal comma, else "."); blanks around it allowed.
bool readTypedNumber(const QString &text, double *value);

enum class Entry { Ok, Empty, NotNumber };
// The raw value of a value cell's text for parameter `index`: "h" and hex
// digits, amps or volts in the current/voltage view, else the shown number
// times the divisor, rounded to a whole number. *hexEntry tells the first.
Entry readEntry(const QString &text, int index, bool cvView, double *raw, bool *hexEntry);
// The data text of a write of `raw`.
QString wireText(int index, double raw);
// CommErrIndex and Flag bit 1 after a transfer (bit 1 only, never for a
// parameter that may not be written).
void markTransfer(int index, bool failed);
// Flag bit 0: the parameter may not be written.
bool neverWritten(int index);

} // namespace qvl::edit
