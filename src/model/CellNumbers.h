#pragma once
// Numbers in the texts of the type data and the parameter tables. The cells
// and files hold decimal texts written the same way on every machine, so they
// are read strictly and without regard to the locale; only what the user
// types honours the decimal comma.

#include <QString>
#include <QtGlobal>

namespace qvl {

// A whole number as the table cells hold it: optional sign and decimal
// digits (or "$"/"0x" hexadecimal), surrounding blanks allowed, 32-bit range.
bool parseCellInt(const QString &text, int *value);
// A decimal number of a cell: optional sign, digits with an optional "."
// fraction and an optional exponent; surrounding blanks allowed. No "inf" or
// "nan", no thousands separators.
bool parseCellNumber(const QString &text, double *value);
// A number the user typed: as parseCellNumber, and with the decimal comma
// setting on, "," serves as the decimal point as well.
bool parseTypedNumber(const QString &text, double *value);
// The leading whole number of a text: optional sign and the digits that
// follow it; 0 when there are none.
int leadingInt(const QString &text);

// A raw value as the files and the table's value cells hold it: an
// optional sign and decimal digits. A very long number gives a value far
// outside 32 bits.
bool ParseRawValue(const QString &text, qint64 *value);

// Leading and trailing blanks and control characters removed.
QString trimBlanks(const QString &text);

} // namespace qvl
