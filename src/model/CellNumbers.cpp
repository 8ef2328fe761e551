/*
 * Turns decimal texts into numbers under strict rules: the whole text must fit the expected form,
 * or the function returns false and leaves the output untouched, so a caller's preset stays in
 * force. leadingInt is the exception, as it takes the digits it can and returns 0 when there are
 * none. Cell numbers and typed numbers share parseDecimal and differ only in the decimal point
 * they accept.
 */
#include "model/CellNumbers.h"

#include <cmath>
#include <cstdlib>

#include "state/AppState.h"
#include "platform/IniFile.h"

namespace qvl {

bool parseCellInt(const QString &text, int *value)
{
    int v = 0;
    if (!parseIniInteger(text, &v))
        return false;
    if (value)
        *value = v;
    return true;
}

namespace {

// QChar::isDigit would also accept digits of other scripts, which the arithmetic below cannot
// convert.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Checks the shape of a decimal number and converts it with the C locale.
bool parseDecimal(const QString &text, QChar point, double *value)
{
    const QString t = trimBlanks(text);
    const qsizetype n = t.size();
    qsizetype i = 0;
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isAsciiDigit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == point) {
        ++i;
        while (i < n && isAsciiDigit(t[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, "." and "-" do not.
    if (digits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isAsciiDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    QByteArray ascii = t.toLatin1();
    if (point != u'.')
        ascii.replace(static_cast<char>(point.unicode()), '.');
    char *end = nullptr;
    const double v = std::strtod(ascii.constData(), &end);
    // A well-formed text can still overflow: "1e999" becomes infinity and is refused.
    if (!std::isfinite(v))
        return false;
    if (value)
        *value = v;
    return true;
}

} // namespace

bool parseCellNumber(const QString &text, double *value)
{
    return parseDecimal(text, u'.', value);
}

bool parseTypedNumber(const QString &text, double *value)
{
    if (parseDecimal(text, u'.', value))
        return true;
    // "1,5" is read as 1.5 only with the setting on; "1,234.5" fails both attempts because each
    // allows a single kind of point.
    return App.DecimalComma && parseDecimal(text, u',', value);
}

int leadingInt(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].unicode() <= ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 v = 0;
    while (i < n && isAsciiDigit(text[i])) {
        v = v * 10 + (text[i].unicode() - '0');
        // One past INT32_MAX is let through so that "-2147483648" comes out exactly; without the
        // sign it is clamped to 2147483647. Stopping here also keeps the 64-bit value from
        // overflowing.
        if (v > qint64(INT32_MAX) + 1)
            break;
        ++i;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        v = INT32_MAX;
    if (v < INT32_MIN)
        v = INT32_MIN;
    return static_cast<int>(v);
}

QString trimBlanks(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].unicode() <= ' ')
        ++b;
    while (e > b && text[e - 1].unicode() <= ' ')
        --e;
    if (b == 0 && e == text.size())
        return text;
    return text.mid(b, e - b);
}

bool ParseRawValue(const QString &text, qint64 *value)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == n)
        return false;
    // Beyond this the number is far out of every range; it stops growing.
    constexpr qint64 kSaturated = 1LL << 40;
    qint64 v = 0;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            return false;
        // Later characters are still checked after the value stops growing, so a long number
        // ending in a letter fails.
        if (v < kSaturated)
            v = v * 10 + (u - u'0');
    }
    if (value)
        *value = negative ? -v : v;
    return true;
}

} // namespace qvl
