/*
 * Turns the text lines of a monitor recording into MonitorFileData and back, and checks a
 * recording against the limits of a monitor. Reading picks one of two layouts by the first line;
 * both cut the lines into columns, then take four settings lines for the channels and then the
 * sample rows. The first problem stops the reading and leaves its text in the damage string, which
 * the reading functions hand upwards. Writing produces the newer layout, so its line order has to
 * stay in step with the line indices used for reading. Whether values are in range is a separate
 * question, answered after reading by monitorFileMisfit.
 */
#include "monitor/MonitorFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "model/CellNumbers.h"
#include "monitor/MonitorValues.h"
#include "platform/TextFile.h"

namespace qvl {

namespace {

const QString kMark = QStringLiteral("###");

// The comma separates fields in the file, so a number typed with a decimal comma would come back
// as two fields. A range of "1,5" and "10" is therefore written as "1.5,10".
QString dotted(QString text)
{
    return text.replace(u',', u'.');
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The fields of a line split at every ",", each trimmed.
QStringList fieldsOf(const QString &line)
{
    // Empty fields are kept, so "1,,2" gives three fields and a later channel does not slip into
    // an earlier one's place.
    QStringList f = line.split(u',');
    for (QString &s : f)
        s = trimBlanks(s);
    return f;
}

// Reads one integer of the file or names what was wrong.
bool intOf(const QString &text, const QString &where, int *value, QString *damage)
{
    if (parseCellInt(text, value))
        return true;
    *damage = QStringLiteral("%1: \"%2\" is not a whole number").arg(where, text);
    return false;
}

QString lineName(int zeroBased)
{
    return QStringLiteral("line %1").arg(zeroBased + 1);
}

// Reads a flag of the file, "0" or "1", or names what was wrong.
bool flagOf(const QString &text, const QString &where, bool *on, QString *damage)
{
    // The flag behind `on` changes only on success; a number such as 2 is refused rather than
    // taken as true.
    int v = 0;
    if (!intOf(text, where, &v, damage))
        return false;
    if (v != 0 && v != 1) {
        *damage = QStringLiteral("%1: \"%2\" is neither 0 nor 1").arg(where, text);
        return false;
    }
    *on = v == 1;
    return true;
}

// A line of the identity (type, capacity, CPU version) holds text: a file
// of another kind (a picture, a program) shows here.
bool textLine(const QStringList &lines, qsizetype n, QString *damage)
{
    // A line past the end counts as empty text and passes here.
    const QString line = n < lines.size() ? lines[n] : QString();
    // Tabs belong to the control characters too, so a tab is refused as well. The replacement
    // character is what text decoding leaves where bytes could not be decoded.
    for (QChar ch : line)
        if (ch.category() == QChar::Other_Control || ch == QChar::ReplacementCharacter) {
            *damage = QStringLiteral("%1 holds characters that are no text").arg(lineName(static_cast<int>(n)));
            return false;
        }
    return true;
}

// The time column and the channel lists: entry k of a list comes from line
// `first` + k. Reading stops at the first empty line.
struct Columns {
    QStringList time;
    QStringList channel[10];
    // The line index of each entry, parallel to `time`, so that messages can name the line an
    // entry came from.
    QList<int> lineOf;
    qsizetype first = 0; // the line of entry 0
};

// Cuts the lines from `first` up to but not including `end` into columns. Every accepted line adds
// one entry to the time column and to each channel in use, so these lists stay equally long;
// readRows relies on that when it indexes a channel by the time column's position.
bool splitColumns(const QStringList &lines, qsizetype first, qsizetype end, int channels, Columns *c,
                  QString *damage)
{
    // Set before the loop because channelSettings needs it to name the missing line even when no
    // line was read at all.
    c->first = first;
    for (qsizetype n = first; n < end && n < lines.size(); ++n) {
        // A line of blanks alone is not empty in this sense; it goes on and fails the field count
        // below.
        if (lines[n].isEmpty())
            break;
        const QStringList f = fieldsOf(lines[n]);
        // Ten channels need 11 fields, the time column included. Surplus fields at the end are
        // ignored.
        if (f.size() < channels + 1) {
            *damage = QStringLiteral("%1 holds %2 fields, not %3").arg(lineName(static_cast<int>(n))).arg(f.size()).arg(channels + 1);
            return false;
        }
        c->time.append(f[0]);
        for (int i = 0; i < channels; ++i)
            c->channel[i].append(f[i + 1]);
        c->lineOf.append(static_cast<int>(n));
    }
    return true;
}

// The item, multiplier, offset and selection of channel i from entries 0
// to 3 of its list (the multiplier's entry is read by the caller when it
// follows another rule).
bool channelSettings(const Columns &c, int i, bool readMultiplier, int multiplierFactor, MonitorFileData *d,
                     QString *damage)
{
    const QStringList &e = c.channel[i];
    if (e.size() < 4) {
        *damage = QStringLiteral("%1: a settings line of the channels is missing")
                      .arg(lineName(static_cast<int>(c.first + e.size())));
        return false;
    }
    const auto where = [&c, i](int k) {
        return QStringLiteral("%1, channel %2").arg(lineName(c.lineOf[k])).arg(i + 1);
    };
    int v = 0;
    // An empty item field stands for item 0 and is no damage.
    if (e[0].isEmpty())
        d->Item[i] = 0;
    else if (!intOf(e[0], where(0), &v, damage))
        return false;
    else
        d->Item[i] = v;
    // Multipliers are held in hundredths, so an empty field becomes 100, which is times 1. Files
    // with coarser steps pass a factor of 10: 25 becomes 250. The product is formed in 64 bits and
    // clamped to the int range, so a huge number cannot wrap round into a plausible one.
    if (readMultiplier) {
        if (e[1].isEmpty())
            d->MultiPosition[i] = 100;
        else if (!intOf(e[1], where(1), &v, damage))
            return false;
        else
            d->MultiPosition[i] = static_cast<int>(
                qBound(qint64(INT_MIN), static_cast<qint64>(v) * multiplierFactor, qint64(INT_MAX)));
    }
    // The offset stays text here; monitorFileMisfit tests later whether it is a whole number
    // within the limits.
    d->Offset[i] = e[2].isEmpty() ? QStringLiteral("0") : e[2];
    return flagOf(e[3], where(3), &d->Selected[i], damage);
}

// The sample rows from entry 4 on: the time column ends them at its first
// empty (or missing) entry.
bool readRows(const Columns &c, int channels, MonitorFileData *d, QString *damage)
{
    // Entries 0 to 3 are the settings lines, so the first sample row is entry 4.
    for (qsizetype k = 4; k < c.time.size(); ++k) {
        const QString &t = c.time[k];
        if (t.isEmpty())
            break;
        const QString where = lineName(c.lineOf[k]);
        // Tested before the row is read: exactly kMonitorFileMaxRows rows are accepted, and the
        // next one is damage.
        if (d->Rows.size() >= kMonitorFileMaxRows) {
            *damage = QStringLiteral("%1: more than %2 sample rows").arg(where).arg(kMonitorFileMaxRows);
            return false;
        }
        MonitorRow row;
        if (!intOf(t, where, &row.Time, damage))
            return false;
        for (int i = 0; i < channels; ++i) {
            // An unselected channel stays not present, and whatever its field holds is not
            // checked.
            if (!d->Selected[i])
                continue;
            const QString &text = c.channel[i][k];
            row.Present[i] = true;
            // A missed reading is still present, but marked unread, which keeps it apart from a
            // measured 0.
            if (isNotRead(text)) {
                row.Unread[i] = true;
                continue;
            }
            float check = 0;
            double v = 0;
            // The text must pass both parsers; the float is thrown away and the double is kept for
            // its precision.
            if (!ParseDecimal(text, &check) || !parseTypedNumber(text, &v)) {
                *damage = QStringLiteral("%1: \"%2\" of channel %3 is not a number").arg(where, text).arg(i + 1);
                return false;
            }
            row.Values[i] = v;
        }
        d->Rows.append(row);
    }
    return true;
}

// Gives empty text past the end, so a short file runs into the ordinary checks instead of an index
// out of range.
QString lineAt(const QStringList &lines, qsizetype n)
{
    return n < lines.size() ? lines[n] : QString();
}

bool readNewLayout(const QStringList &lines, MonitorFileData *d, int *channelLine, QString *damage)
{
    int v = 0;
    for (qsizetype n = 1; n <= 3; ++n)
        if (!textLine(lines, n, damage))
            return false;
    // The order of these pointers is the order of the flags in the file, indices 4 to 6.
    bool *flags[3] = {&d->AlarmChk, &d->TripChk, &d->TripDatas};
    for (int k = 0; k < 3; ++k)
        if (!flagOf(lineAt(lines, 4 + k), lineName(4 + k), flags[k], damage))
            return false;
    const QString range = lineAt(lines, 7);
    const qsizetype comma = range.indexOf(u',');
    // Two numbers such as "-10,50" are the lower and upper end. A single number is the upper end
    // with 0 below it; EarlyRange then also makes the multipliers count in tenths, which the
    // factor 10 further down corrects.
    if (comma >= 0) {
        d->XValMin = range.left(comma);
        d->XValMax = range.mid(comma + 1);
    } else {
        d->XValMin = QStringLiteral("0");
        d->XValMax = range;
        d->EarlyRange = true;
    }
    d->TimeVal = lineAt(lines, 8);
    if (!intOf(lineAt(lines, 9), lineName(9), &d->TrigCh, damage) ||
        !intOf(lineAt(lines, 10), lineName(10), &d->TrigSlope, damage))
        return false;
    d->TrigLevel = lineAt(lines, 11);
    d->TrigDelay = lineAt(lines, 12);
    if (!flagOf(lineAt(lines, 13), lineName(13), &d->Trigger, damage))
        return false;
    // The count is kept as text; it is parsed into `v` merely to refuse a non-number or a negative
    // count.
    d->ErrorCount = lineAt(lines, 14);
    if (!intOf(d->ErrorCount, lineName(14), &v, damage))
        return false;
    if (v < 0) {
        *damage = QStringLiteral("%1: the error count %2 is below 0").arg(lineName(14), d->ErrorCount);
        return false;
    }

    // The memo line is optional and moves the channel table down by one. The item line is thus
    // index 15 without a memo and 16 with one, and channelLine holds it counted from 1, as 16 or
    // 17. The 5 skipped characters are "Memo" and its comma.
    qsizetype first = 15;
    const QString memo = lineAt(lines, 15);
    d->HasMemo = memo.left(4) == QLatin1String("Memo");
    if (d->HasMemo) {
        d->Memo = unescapeMemo(memo.mid(5));
        first = 16;
    }
    *channelLine = static_cast<int>(first) + 1;
    Columns c;
    if (!splitColumns(lines, first, lines.size(), 10, &c, damage))
        return false;
    for (int i = 0; i < 10; ++i)
        if (!channelSettings(c, i, true, d->EarlyRange ? 10 : 1, d, damage))
            return false;
    return readRows(c, 10, d, damage);
}

// Reads the layout without a mark: two identity lines, then five channels. It has no lines for
// trigger, flags or memo, so those members keep their initial values.
bool readOlderLayout(const QStringList &lines, MonitorFileData *d, int *channelLine, QString *damage)
{
    d->OlderLayout = true;
    d->ChannelCount = 5;
    *channelLine = 3;
    for (qsizetype n = 0; n <= 1; ++n)
        if (!textLine(lines, n, damage))
            return false;
    // The older files hold at most 495 rows: lines 3 to 501.
    Columns c;
    // The end is exclusive: indices 2 to 500 are 499 lines, four of them settings, which leaves
    // the 495 rows. Lines beyond are not looked at.
    if (!splitColumns(lines, 2, 501, 5, &c, damage))
        return false;
    // Channel 1's multiplier field holds the upper end of the value range instead, so it is
    // skipped here and its multiplier set to 100 below.
    for (int i = 0; i < 5; ++i)
        if (!channelSettings(c, i, i > 0, 10, d, damage))
            return false;
    d->MultiPosition[0] = 100;
    d->XValMin = QStringLiteral("0");
    // Entry 1 is sure to exist, because channelSettings has already refused a list of fewer than
    // four entries.
    d->XValMax = c.channel[0][1];
    // The time base position sits in the time column of the fourth settings line, index 5.
    if (!intOf(c.time.value(3), lineName(5), &d->TimeBasePosition, damage))
        return false;
    return readRows(c, 5, d, damage);
}

} // namespace

// The layout is chosen after rounding: 9999999.7 becomes 10000000 at 7 digits and is written as
// "1.000000E+07", while 0.12345678 gives "0.123457".
QString monitorValueText(double v, QChar decimalMark)
{
    // 7 significant digits first, then the layout by the rounded value.
    double r = QString::number(v, 'g', 7).toDouble();
    if (r == 0)
        r = 0; // no "-0.000000"
    QString t = std::fabs(r) >= 1e7 ? QString::asprintf("%.6E", r) : QString::number(r, 'f', 6);
    if (decimalMark != u'.')
        t.replace(u'.', decimalMark);
    return t;
}

// Written for unread values and recognised again by isNotRead, so both sides must go on using this
// one text.
QString notReadText()
{
    return QStringLiteral("Err.");
}

// The comparison is exact, case included; an empty field counts as not read too.
bool isNotRead(const QString &text)
{
    return text.isEmpty() || text == notReadText();
}

// Holds the curve at the previous height across a missed reading, or at 0 when there is no earlier
// point.
double notReadPointY(bool hasPrevious, double previousY)
{
    return hasPrevious ? previousY : 0.0;
}

// Text that does not parse counts as 0, so the caller cannot tell it from a real 0.
double sampleCellValue(const QString &cellText)
{
    double v = 0;
    return parseTypedNumber(cellText, &v) ? v : 0.0;
}

// Packs the memo into one line. Backslashes are doubled within each line before the joining, so a
// single backslash followed by n can mean nothing but a line break. A typed backslash and n come
// out as two backslashes and n.
QString escapeMemo(const QStringList &lines)
{
    QStringList escaped;
    escaped.reserve(lines.size());
    for (QString line : lines)
        escaped.append(line.replace(u'\\', QStringLiteral("\\\\")));
    return escaped.join(QStringLiteral("\\n"));
}

namespace {

// A memo line as the user wrote it, blanks and tabs kept; control
// characters at its ends (a line end or damage) go.
QString memoLine(const QString &line)
{
    // The tab is a control character as well, but counts as something the user wrote.
    const auto stray = [](QChar ch) { return ch.category() == QChar::Other_Control && ch != u'\t'; };
    qsizetype from = 0, to = line.size();
    while (from < to && stray(line[from]))
        ++from;
    while (to > from && stray(line[to - 1]))
        --to;
    return line.mid(from, to - from);
}

} // namespace

// Undoes escapeMemo by walking from left to right and consuming pairs. Replacing in two passes
// would go wrong: two backslashes and n must give a backslash and the letter n, not a line break.
QStringList unescapeMemo(const QString &text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A backslash at the very end, or before another character, is kept as it stands.
        if (ch == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'\\') {
                line += u'\\';
                ++i;
                continue;
            }
            if (next == u'n') {
                lines.append(memoLine(line));
                line.clear();
                ++i;
                continue;
            }
        }
        line += ch;
    }
    // Empty text gives no lines at all, so a memo of one empty line comes back as an empty list.
    if (!text.isEmpty())
        lines.append(memoLine(line));
    return lines;
}

QStringList monitorFileLines(const MonitorFileData &d)
{
    QStringList out;
    // This order is what readNewLayout expects by index: mark 0, identity 1 to 3, flags 4 to 6,
    // range 7, time base 8, trigger 9 to 13, error count 14, memo 15.
    out << kMark << d.TypeForm << d.CapaForm << d.CpuVer << flag(d.AlarmChk) << flag(d.TripChk) << flag(d.TripDatas)
        << dotted(d.XValMin) + u',' + dotted(d.XValMax) << dotted(d.TimeVal) << QString::number(d.TrigCh)
        << QString::number(d.TrigSlope) << dotted(d.TrigLevel) << d.TrigDelay << flag(d.Trigger) << d.ErrorCount;
    out << QStringLiteral("Memo,") + escapeMemo(d.Memo);
    // The labels fill the time column of the settings lines; readNewLayout does not evaluate them.
    QString data[4] = {QStringLiteral("Data1"), QStringLiteral("Data2"), QStringLiteral("Data3"),
                       QStringLiteral("Data4")};
    // Ten channels are written whatever ChannelCount says, since the newer layout requires 11
    // fields a line.
    for (int i = 0; i < 10; ++i) {
        data[0] += u',' + QString::number(d.Item[i]);
        data[1] += u',' + QString::number(d.MultiPosition[i]);
        data[2] += u',' + d.Offset[i];
        data[3] += u',' + flag(d.Selected[i]);
    }
    out << data[0] << data[1] << data[2] << data[3];
    // Presence is tested before the unread mark. An absent channel gets a zero to keep the columns
    // aligned, and reading skips it again if the channel is not selected.
    for (const MonitorRow &row : d.Rows) {
        QString line = QString::number(row.Time);
        for (int i = 0; i < 10; ++i)
            line += u',' + (!row.Present[i] ? QStringLiteral("0.000000")
                            : row.Unread[i] ? notReadText()
                                            : monitorValueText(row.Values[i]));
        out << line;
    }
    return out;
}

bool writeMonitorFile(const QString &path, const MonitorFileData &data, QString *error)
{
    return writeTextLines(path, monitorFileLines(data), TextEncoding::Auto, error);
}

MonitorFileRead readMonitorFileLines(const QStringList &fileLines, bool lastLineCut)
{
    MonitorFileRead r;
    MonitorFileData &d = r.data;
    // This also holds for a list without any lines.
    if (std::all_of(fileLines.begin(), fileLines.end(), [](const QString &l) { return l.trimmed().isEmpty(); })) {
        r.damage = QStringLiteral("the file is empty");
        d.OlderLayout = true;
        return r;
    }
    const bool newLayout = lineAt(fileLines, 0) == kMark;
    // The sample rows follow the four settings lines of the channels.
    const qsizetype firstRow =
        newLayout ? (lineAt(fileLines, 15).left(4) == QLatin1String("Memo") ? 16 : 15) + 4 : 2 + 4;
    QStringList lines = fileLines;
    // A cut line is dropped only when it is a sample row, because a shortened number such as "12"
    // from "123" would still read as valid. With a memo the rows start at index 20, so of 21 lines
    // the last is dropped and cutLine is 21. A cut settings line stays and is judged like any
    // other.
    if (lastLineCut && lines.size() > firstRow && !lines.constLast().isEmpty()) {
        r.cutLine = static_cast<int>(lines.size());
        lines.removeLast();
    }
    // The identity is filled in before the checks, so it is there for the caller even when the
    // rest is damaged. The readers' results can be ignored because the damage text carries the
    // outcome.
    if (newLayout) {
        d.TypeForm = lineAt(lines, 1);
        d.CapaForm = lineAt(lines, 2);
        d.CpuVer = lineAt(lines, 3);
        readNewLayout(lines, &d, &r.channelLine, &r.damage);
    } else {
        d.OlderLayout = true;
        d.TypeForm = lineAt(lines, 0);
        d.CapaForm = lineAt(lines, 1);
        readOlderLayout(lines, &d, &r.channelLine, &r.damage);
    }
    // Rows read before the damage are discarded, so no partial recording is passed on.
    if (!r.ok())
        d.Rows.clear();
    return r;
}

namespace {

// Ten significant digits show any int in thousandths without loss: 1500 gives "1.5".
QString milli(int v)
{
    return QString::number(v / 1000.0, 'g', 10);
}

// A decimal of the file in thousandths (rounded), when it is a number.
bool milliOf(const QString &text, double *value)
{
    // Rounding removes the float's error, so 0.1 becomes exactly 100 and can be compared with
    // whole-number limits.
    float v = 0;
    if (!ParseDecimal(text, &v))
        return false;
    *value = std::round(static_cast<double>(v) * 1000.0);
    return true;
}

} // namespace

// Returns the first misfit as a message with its line, or empty text when everything fits. Checks
// run from the value range through time base and trigger to the channels.
QString monitorFileMisfit(const MonitorFileRead &read, const MonitorFileLimits &l)
{
    const MonitorFileData &d = read.data;
    const auto at = [](int line, const QString &what) { return QStringLiteral("line %1: %2").arg(line).arg(what); };
    const auto outside = [](const QString &what, const QString &text, const QString &low, const QString &high,
                            const QString &of = QString()) {
        return QStringLiteral("%1 \"%2\"%3 is outside %4 to %5").arg(what, text, of, low, high);
    };
    // The item line counted from 1; multiplier, offset and selection follow at +1, +2 and +3.
    const int ch = read.channelLine;

    // The value range: line 8 (the older layout: channel 1's entry of its
    // multiplier line).
    const int rangeLine = d.OlderLayout ? ch + 1 : 8;
    double lo = 0, hi = 0;
    if (!milliOf(d.XValMin, &lo) || !milliOf(d.XValMax, &hi))
        return at(rangeLine, QStringLiteral("the value range \"%1, %2\" is no pair of numbers").arg(d.XValMin, d.XValMax));
    for (const auto &[end, text] : {std::pair{lo, d.XValMin}, std::pair{hi, d.XValMax}})
        if (std::fabs(end) > l.RangeMilli)
            return at(rangeLine, outside(QStringLiteral("the value range's end"), text, milli(-l.RangeMilli),
                                         milli(l.RangeMilli)));
    // Equal ends are refused too, as the range would have no height.
    if (lo >= hi)
        return at(rangeLine, QStringLiteral("the value range's lower end %1 is not below its upper end %2")
                                 .arg(d.XValMin, d.XValMax));

    if (d.OlderLayout) {
        if (d.TimeBasePosition < l.TimeBaseMinMs || d.TimeBasePosition > l.TimeBaseMaxMs)
            return at(ch + 3, outside(QStringLiteral("the time base position"), QString::number(d.TimeBasePosition),
                                      QString::number(l.TimeBaseMinMs), QString::number(l.TimeBaseMaxMs)));
    } else {
        double ms = 0;
        // An empty time base is accepted and skips the check.
        if (!d.TimeVal.isEmpty()) {
            if (!milliOf(d.TimeVal, &ms))
                return at(9, QStringLiteral("the time base \"%1\" is not a number").arg(d.TimeVal));
            // The file gives seconds and milliOf makes milliseconds of them, so the limit in
            // seconds is scaled alike; the larger of the two limits applies.
            const double most = std::max(l.TimeBaseMaxSeconds * 1000.0, static_cast<double>(l.TimeBaseMaxMs));
            if (ms < l.TimeBaseMinMs || ms > most)
                return at(9, outside(QStringLiteral("the time base"), d.TimeVal, milli(l.TimeBaseMinMs),
                                     QString::number(most / 1000.0, 'g', 10)));
        }
        if (d.TrigCh < 0 || d.TrigCh >= l.TriggerChannels)
            return at(10, outside(QStringLiteral("the trigger channel"), QString::number(d.TrigCh),
                                  QStringLiteral("0"), QString::number(l.TriggerChannels - 1)));
        if (d.TrigSlope < 0 || d.TrigSlope >= l.TriggerSlopes)
            return at(11, outside(QStringLiteral("the trigger slope"), QString::number(d.TrigSlope),
                                  QStringLiteral("0"), QString::number(l.TriggerSlopes - 1)));
        double level = 0;
        if (!milliOf(d.TrigLevel, &level))
            return at(12, QStringLiteral("the trigger level \"%1\" is not a number").arg(d.TrigLevel));
        if (std::fabs(level) > l.LevelMilli)
            return at(12, outside(QStringLiteral("the trigger level"), d.TrigLevel, milli(-l.LevelMilli),
                                  milli(l.LevelMilli)));
        // Unlike the level, the delay is compared as it stands, not in thousandths.
        double delay = 0;
        if (!parseTypedNumber(d.TrigDelay, &delay))
            return at(13, QStringLiteral("the trigger delay \"%1\" is not a number").arg(d.TrigDelay));
        if (delay < 0 || delay > l.DelayMax)
            return at(13, outside(QStringLiteral("the trigger delay"), d.TrigDelay, QStringLiteral("0"),
                                  QString::number(l.DelayMax)));
    }

    for (int i = 0; i < d.ChannelCount; ++i) {
        const QString channel = QStringLiteral(" of channel %1").arg(i + 1);
        const int item = d.Item[i];
        // Item -1 passes only for an unselected channel. With an ItemCount of 0 a range would read
        // "0 to -1", hence the separate message.
        if (!(item == -1 && !d.Selected[i]) && (item < 0 || item >= l.ItemCount))
            return at(ch, l.ItemCount > 0 ? outside(QStringLiteral("the item"), QString::number(item),
                                                    QStringLiteral("0"), QString::number(l.ItemCount - 1), channel)
                                          : QStringLiteral("the monitor offers no items"));
        // The older layout's channel 1 has its range end there.
        const bool multiplier = !(d.OlderLayout && i == 0);
        if (multiplier && (d.MultiPosition[i] < l.MultiplierMin || d.MultiPosition[i] > l.MultiplierMax))
            return at(ch + 1, outside(QStringLiteral("the multiplier x 100"), QString::number(d.MultiPosition[i]),
                                      QString::number(l.MultiplierMin), QString::number(l.MultiplierMax), channel));
        int offset = 0;
        if (!parseCellInt(d.Offset[i], &offset))
            return at(ch + 2, QStringLiteral("the offset \"%1\"%2 is not a whole number").arg(d.Offset[i], channel));
        if (offset < l.OffsetMin || offset > l.OffsetMax)
            return at(ch + 2, outside(QStringLiteral("the offset"), d.Offset[i], QString::number(l.OffsetMin),
                                      QString::number(l.OffsetMax), channel));
    }
    return QString();
}

// Finds the row where the time reaches 0 after a positive time; with several, the last wins. Times
// 20, 10, 0, 10 give row 2. The result is -1 when there is none.
int monitorTriggerRow(const QList<MonitorRow> &rows, bool noneBefore)
{
    int found = -1;
    for (qsizetype r = 1; r < rows.size(); ++r)
        if (rows[r].Time == 0 && rows[r - 1].Time > 0)
            found = static_cast<int>(r);
    // Without rows before the trigger there is no positive time to come from, so a first row at 0
    // is accepted: 0, 10, 20 gives row 0 with `noneBefore` and -1 without.
    if (found < 0 && noneBefore && !rows.isEmpty() && rows[0].Time == 0)
        found = 0;
    return found;
}

} // namespace qvl
