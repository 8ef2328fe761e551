/*
 * Turns raw monitor words into the texts the window shows, and typed texts into the whole-number
 * positions its steppers hold. A read runs through ReadMonitorItemText, which lets
 * FormatMonitorRead choose size and sign; the text it gives can then go on to ToBitString16 or
 * TripCodeText. The field checks report their outcome in a FieldCheck and leave the widgets to the
 * caller. Apart from the read, which sets Link.CommError, the functions keep no state, and those
 * that write a decimal mark look at App.DecimalComma at the time of the call.
 */
#include "monitor/MonitorValues.h"

#include <cmath>

#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/CellNumbers.h"
#include "state/AppState.h"

namespace qvl {

namespace {

QString withDecimalMark(QString text)
{
    // QString::number writes a dot whatever the locale, and a fixed-form number holds at most one,
    // so replacing the first is enough.
    if (App.DecimalComma) {
        const qsizetype dot = text.indexOf(u'.');
        if (dot >= 0)
            text[dot] = u',';
    }
    return text;
}

} // namespace

QString FormatMonitorRead(quint32 raw, int byteSize, int lowLimit)
{
    // With lowLimit -1 the raw value 0xFFFFFFFF reads "-1", with lowLimit 0 it reads "4294967295".
    if (byteSize == 4)
        return lowLimit < 0 ? QString::number(static_cast<qint32>(raw)) : QString::number(raw);
    // The upper half is cut off before the sign is applied: 0x0001FFFE gives "-2" as a signed item
    // and "65534" as an unsigned one.
    const quint16 low = static_cast<quint16>(raw & 0xFFFFu);
    return lowLimit < 0 ? QString::number(static_cast<qint16>(low)) : QString::number(low);
}

bool ReadMonitorItemText(const MonitorSelect &item, QString *text)
{
    if (item.ParaIndex < 0) {
        // An item the table does not hold has nothing to address.
        Link.CommError = 1;
        *text = QStringLiteral("0");
        return false;
    }
    // The text is filled in after a failed exchange too, so a caller has to look at the return
    // value before it uses the text.
    const quint32 raw = TransactParameter(item.ParaIndex, QString(), Link.CommError, QStringLiteral("R"));
    *text = FormatMonitorRead(raw, item.ByteSize, item.LowLimit);
    return Link.CommError == 0;
}

QString ToBitString16(const QString &text)
{
    // A text that is no number leaves n at 0 and so gives sixteen zeros.
    qint64 n = 0;
    int v = 0;
    if (parseCellInt(text, &v))
        n = v;
    QString bits;
    // Digits come out lowest first and are put in front: 5 yields 1, 0, 1 and ends as
    // "0000000000000101".
    while (n != 0) {
        bits.prepend(QString::number(n % 2));
        n /= 2;
    }
    while (bits.size() < 16)
        bits.prepend(u'0');
    return bits;
}

QString AlarmWordText(int word, const QStringList &bitNames)
{
    QString text;
    if (word <= 0)
        return text;
    // A word of 5 with the names A, B, C gives "A,C,": bits 0 and 2 are set.
    for (int b = 0; b < 16; ++b) {
        if (word & (1 << b))
            text += bitNames.value(b) + u',';
    }
    return text;
}

QString TripCodeText(const QString &codeText, const QStringList &codes, const QStringList &names,
                     const QString &unknownMessage)
{
    int code = 0;
    if (!parseCellInt(codeText, &code) || code <= 0)
        return QString();
    QString text;
    // The list is searched by text and not by number, so an entry matches only when it is spelled
    // exactly like codeText.
    const qsizetype at = codes.indexOf(codeText);
    if (at >= 0)
        text = names.value(at);
    // A code that is listed with an empty name is reported like an unlisted one, for example
    // "message=7".
    if (text.isEmpty())
        text = unknownMessage + u'=' + codeText;
    return text;
}

double ConvertMonitorValue(double x, bool freeUnit, double freeFactor, bool unitChange, const QString &unit,
                           double currentBase, double voltageBase)
{
    // The free unit wins over the unit change; the two factors are not combined.
    if (freeUnit)
        return x * freeFactor;
    if (!unitChange)
        return x;
    // A reading of 50 per cent with a current base of 12 gives 6.
    if (unit == QLatin1String("(A)"))
        return x * currentBase * 0.01;
    if (unit == QLatin1String("(V)"))
        return x * voltageBase * 0.01;
    return x;
}

bool ParseDecimal(const QString &text, float *value)
{
    double v = 0;
    // The finite test is made on the float because 1e300 is a valid double that only leaves the
    // range when narrowed. On failure *value keeps what it had.
    if (!parseTypedNumber(text, &v) || !std::isfinite(static_cast<float>(v)))
        return false;
    *value = static_cast<float>(v);
    return true;
}

float ParseDecimal(const QString &text)
{
    float v = 0;
    return ParseDecimal(text, &v) ? v : 0.0f;
}

QString FormatMonitorValue(const QString &mul, double x)
{
    int decimals = 0;
    if (mul == QLatin1String("10"))
        decimals = 1;
    else if (mul == QLatin1String("100"))
        decimals = 2;
    else if (mul == QLatin1String("1000"))
        decimals = 3;
    return withDecimalMark(QString::number(x, 'f', decimals));
}

int ReadTimeFromBaudText(const QString &speedText)
{
    QString digits = speedText;
    // The comma is a thousands separator here: "9,600" becomes 9600 and gives 254000 / 9600 = 26
    // in whole numbers.
    digits.remove(u',');
    int baud = 0;
    if (!parseCellInt(digits, &baud) || baud <= 0)
        return 0;
    return 254000 / baud;
}

int MinReadPeriodFor(int readTime, int margin)
{
    // A read time of 26 with a margin of 10 gives 36 / 20 + 1 = 2 steps, so 40; a sum of exactly
    // 40 gives 60.
    return ((readTime + margin) / 20 + 1) * 20;
}

int MarkerTopFor(float hi, float lo, float level, int plotTop, int plotBottom, int markerHalfHeight)
{
    // An empty range would make half 0 and the division below impossible.
    if (hi == lo)
        return plotTop - markerHalfHeight;
    // For a range of 0 to 100, a plot from 10 to 210, level 75 and half height 7: half is 50, h
    // 100, centre 110, d -50, and the top is 53.
    const float half = (hi - lo) * 0.5f;
    const int h = (plotBottom - plotTop) / 2;
    const int centre = plotTop + h;
    const float d = (hi - half - level) * static_cast<float>(h) / half;
    return static_cast<int>(static_cast<float>(centre) + d - static_cast<float>(markerHalfHeight));
}

QString TwoDecimals(double v)
{
    return withDecimalMark(QString::number(v, 'f', 2));
}

FieldCheck CheckMultiplierText(const QString &text, int minPos, int maxPos)
{
    FieldCheck r;
    double v = 0;
    if (!parseTypedNumber(text, &v)) {
        r.status = FieldCheck::NotNumber;
        return r;
    }
    // Rounded to the nearest step: 0.29 is 29 steps, not 28.
    const double steps = std::round(v * 100.0);
    // The comparison stays in double, so a huge number is refused before the conversion to int
    // could overflow.
    if (steps < minPos || steps > maxPos) {
        r.status = FieldCheck::OutOfRange;
        r.position = steps < minPos ? minPos : maxPos;
    } else {
        r.position = static_cast<int>(steps);
    }
    // The text is made from the position, so the field shows what is kept: 0.294 becomes 0.29.
    r.text = TwoDecimals(r.position * 0.01);
    return r;
}

FieldCheck CheckOffsetText(const QString &text, int minPos, int maxPos)
{
    FieldCheck r;
    double v = 0;
    if (!parseTypedNumber(text, &v)) {
        r.status = FieldCheck::NotNumber;
        return r;
    }
    // The range is tested on the typed value, before its fraction is dropped: 500.4 is out of
    // range.
    if (v < minPos || v > maxPos) {
        r.status = FieldCheck::OutOfRange;
        r.position = v < minPos ? minPos : maxPos;
    } else {
        // The offset is kept as its whole part, and the field shows it.
        r.position = static_cast<int>(std::trunc(v));
    }
    r.text = QString::number(r.position);
    return r;
}

ChannelCounts CountChannels(const bool (&selected)[10], bool alarmWord, bool tripCode, int recordPoints,
                            int minReadPeriod)
{
    ChannelCounts c;
    for (bool s : selected) {
        if (s)
            ++c.SampledCount;
    }
    // Taken before the alarm word and the trip code join in, since those use up reading time but
    // are no chart channels. Three channels plus the alarm word give 3 selected, 4 sampled and 9
    // usable; with 1000 record points that is 250 points for each, and a read period of 40 gives a
    // minimum of 800 ms.
    c.SelectedCount = c.SampledCount;
    if (alarmWord) {
        --c.UsableChannels;
        ++c.SampledCount;
    }
    if (tripCode) {
        --c.UsableChannels;
        ++c.SampledCount;
    }
    // Returning here also keeps the division below from meeting a zero.
    if (c.SampledCount < 1)
        return c;
    c.PointsPerChannel = recordPoints / c.SampledCount;
    c.GrowthStep = recordPoints + 10 * c.SampledCount;
    c.MinTimePerDiv = minReadPeriod * c.SampledCount * 5;
    return c;
}

int TimeBaseAfterMinimum(int position, int minimum)
{
    return position < minimum ? minimum : position;
}

QString GeneralNumberText(double value)
{
    QString text = QString::number(value, 'g', 15);
    if (App.DecimalComma)
        text.replace(u'.', u',');
    return text;
}

} // namespace qvl
