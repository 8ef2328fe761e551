/*
 * Turns typed text into a verdict, an up-down position, a field text, a focus flag and a message
 * number. Both field checks test for empty text, then the form through parseUserNumber, then the
 * range, and the first failure decides. No state is kept here, so the caller has to apply the
 * returned OptionFieldCheck.
 */
#include "state/OptionFields.h"

#include <QRegularExpression>
#include <cmath>

namespace qvl {

namespace {

constexpr int kInvalidInputMessage = 67;
constexpr int kOutOfRangeMessage = 41;

OptionFieldCheck invalid(OptionFieldCheck::Verdict v, int position)
{
    OptionFieldCheck r;
    r.verdict = v;
    r.position = position;
    r.focusBack = true;
    r.message = kInvalidInputMessage;
    return r;
}

// The bound becomes the new position and its text replaces the typed one, so the field and its
// up-down agree again.
OptionFieldCheck outOfRange(OptionFieldCheck::Verdict v, int bound, const QString &text, bool focusBack)
{
    OptionFieldCheck r;
    r.verdict = v;
    r.position = bound;
    r.fieldText = text;
    r.focusBack = focusBack;
    r.message = kOutOfRangeMessage;
    return r;
}

// Truncation toward zero, held inside the int range.
int truncated(double x)
{
    const double t = std::trunc(x);
    // The limits are tested before the cast because converting a double outside the int range is
    // undefined behaviour.
    if (t >= 2147483647.0)
        return 2147483647;
    if (t <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(t);
}

} // namespace

bool parseUserNumber(const QString &text, bool decimalComma, double *value)
{
    const QString t = text.trimmed();
    // Digits may be missing on one side of the separator only: "5." and ".5" pass, while ".",
    // "1e3" and "1,000.5" do not.
    static const QRegularExpression point(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    static const QRegularExpression comma(QStringLiteral("^[+-]?(\\d+(,\\d*)?|,\\d+)$"));
    if (t.isEmpty() || !(decimalComma ? comma : point).match(t).hasMatch())
        return false;
    QString c = t;
    if (decimalComma)
        c.replace(u',', u'.');
    if (c.endsWith(u'.'))
        c.chop(1);
    bool ok = false;
    const double v = c.toDouble(&ok); // QString::toDouble uses the C locale
    // A digit string too long for a double ends here. On every failure *value stays untouched.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

OptionFieldCheck checkIntegerField(const QString &text, int position, int minimum, int maximum, bool decimalComma)
{
    if (text.trimmed().isEmpty())
        return invalid(OptionFieldCheck::Verdict::Empty, position);
    double x = 0;
    if (!parseUserNumber(text, decimalComma, &x))
        return invalid(OptionFieldCheck::Verdict::NotANumber, position);
    // The range is tested before truncation: with a minimum of 0, -0.5 is refused and not cut to
    // 0.
    if (x < minimum)
        return outOfRange(OptionFieldCheck::Verdict::BelowMinimum, minimum, QString::number(minimum), true);
    if (x > maximum)
        return outOfRange(OptionFieldCheck::Verdict::AboveMaximum, maximum, QString::number(maximum), true);
    OptionFieldCheck r;
    r.position = truncated(x);
    return r;
}

OptionFieldCheck checkFactorField(const QString &text, int position, bool decimalComma)
{
    if (text.trimmed().isEmpty())
        return invalid(OptionFieldCheck::Verdict::Empty, position);
    double x = 0;
    if (!parseUserNumber(text, decimalComma, &x))
        return invalid(OptionFieldCheck::Verdict::NotANumber, position);
    const double hundredfold = x * 100;
    const double n = std::round(hundredfold);
    // The range applies to the rounded value: 0.006 gives 1 and passes, 0.004 gives 0 and is
    // refused, 200.004 gives 20000 and passes.
    if (n < 1)
        return outOfRange(OptionFieldCheck::Verdict::BelowMinimum, 1, factorText(1, decimalComma), true);
    if (n > 20000)
        return outOfRange(OptionFieldCheck::Verdict::AboveMaximum, 20000, factorText(20000, decimalComma), false);
    // Rounded, not truncated: 0.29 is 28.999... a hundredfold and means 29.
    OptionFieldCheck r;
    r.position = static_cast<int>(n);
    return r;
}

QString factorText(int position, bool decimalComma)
{
    QString t = QString::number(position / 100.0, 'f', 2);
    if (decimalComma)
        t.replace(u'.', u',');
    return t;
}

} // namespace qvl
