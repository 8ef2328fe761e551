#pragma once
// The checks of the options dialog's numeric fields, without the window: what
// a typed text gives for its up-down, which box the user sees and what the
// field shows afterwards.

#include <QString>

namespace qvl {

struct OptionFieldCheck {
    enum class Verdict { Accepted, Empty, NotANumber, BelowMinimum, AboveMaximum };
    Verdict verdict = Verdict::Accepted;
    // The up-down's position afterwards (unchanged for Empty and NotANumber).
    int position = 0;
    // The field's text afterwards: the bound's text when the number was out
    // of range, else empty (the field keeps what was typed).
    QString fieldText;
    // The field gets the focus back.
    bool focusBack = false;
    // The language file's message the user is shown (67 or 41); -1: none.
    int message = -1;

    bool failed() const { return verdict != Verdict::Accepted; }
};

// A decimal number as the user types it: digits with one optional decimal
// separator (a comma when decimalComma, else a point) and an optional sign.
bool parseUserNumber(const QString &text, bool decimalComma, double *value);

// A field bound to an up-down of minimum..maximum: a number inside is taken
// truncated toward zero; outside, the field is put back to the bound.
OptionFieldCheck checkIntegerField(const QString &text, int position, int minimum, int maximum,
                                   bool decimalComma);

// The free-unit factor: typed as the factor, kept as factor x 100 in
// 1..20000 and shown with two decimals.
OptionFieldCheck checkFactorField(const QString &text, int position, bool decimalComma);

// A factor x 100 as the field shows it: "1.00", "0.28" (a comma when decimalComma).
QString factorText(int position, bool decimalComma);

} // namespace qvl
