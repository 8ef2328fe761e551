#include "monitor/MonitorFile.h"

#include <climits>
#include <cmath>

#include "model/CellNumbers.h"
#include "monitor/MonitorValues.h"
#include "platform/TextFile.h"

namespace qvl {

namespace {

const QString kMark = QStringLiteral("###");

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

// The time column and the channel lists: entry k of a list comes from line
// `first` + k. Reading stops at the first empty line.
struct Columns {
    QStringList time;
    QStringList channel[10];
    QList<int> lineOf;
};

bool splitColumns(const QStringList &lines, qsizetype first, qsizetype end, int channels, Columns *c,
                  QString *damage)
{
    for (qsizetype n = first; n < end && n < lines.size(); ++n) {
        if (lines[n].isEmpty())
            break;
        const QStringList f = fieldsOf(lines[n]);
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
    const QString where = QStringLiteral("channel %1").arg(i + 1);
    if (e.size() < 4) {
        *damage = QStringLiteral("%1: the settings lines are missing").arg(where);
        return false;
    }
    int v = 0;
    if (e[0].isEmpty())
        d->Item[i] = 0;
    else if (!intOf(e[0], where, &v, damage))
        return false;
    else
        d->Item[i] = v;
    if (readMultiplier) {
        if (e[1].isEmpty())
            d->MultiPosition[i] = 100;
        else if (!intOf(e[1], where, &v, damage))
            return false;
        else
            d->MultiPosition[i] = static_cast<int>(
                qBound(qint64(INT_MIN), static_cast<qint64>(v) * multiplierFactor, qint64(INT_MAX)));
    }
    d->Offset[i] = e[2].isEmpty() ? QStringLiteral("0") : e[2];
    if (!intOf(e[3], where, &v, damage))
        return false;
    d->Selected[i] = v != 0;
    return true;
}

// The sample rows from entry 4 on: the time column ends them at its first
// empty (or missing) entry.
bool readRows(const Columns &c, int channels, MonitorFileData *d, QString *damage)
{
    for (qsizetype k = 4; k < c.time.size(); ++k) {
        const QString &t = c.time[k];
        if (t.isEmpty())
            break;
        if (d->Rows.size() >= kMonitorFileMaxRows) {
            *damage = QStringLiteral("more than %1 sample rows").arg(kMonitorFileMaxRows);
            return false;
        }
        const QString where = lineName(c.lineOf[k]);
        MonitorRow row;
        if (!intOf(t, where, &row.Time, damage))
            return false;
        for (int i = 0; i < channels; ++i) {
            if (!d->Selected[i])
                continue;
            const QString &text = c.channel[i][k];
            row.Present[i] = true;
            if (isNotRead(text)) {
                row.Unread[i] = true;
                continue;
            }
            float check = 0;
            double v = 0;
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

QString lineAt(const QStringList &lines, qsizetype n)
{
    return n < lines.size() ? lines[n] : QString();
}

bool readNewLayout(const QStringList &lines, MonitorFileData *d, QString *damage)
{
    int v = 0;
    bool *flags[3] = {&d->AlarmChk, &d->TripChk, &d->TripDatas};
    for (int k = 0; k < 3; ++k) {
        if (!intOf(lineAt(lines, 4 + k), lineName(4 + k), &v, damage))
            return false;
        *flags[k] = v != 0;
    }
    const QString range = lineAt(lines, 7);
    const qsizetype comma = range.indexOf(u',');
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
    if (!intOf(lineAt(lines, 13), lineName(13), &v, damage))
        return false;
    d->Trigger = v != 0;
    d->ErrorCount = lineAt(lines, 14);
    if (!intOf(d->ErrorCount, lineName(14), &v, damage))
        return false;

    qsizetype first = 15;
    const QString memo = lineAt(lines, 15);
    d->HasMemo = memo.left(4) == QLatin1String("Memo");
    if (d->HasMemo) {
        d->Memo = unescapeMemo(memo.mid(5));
        first = 16;
    }
    Columns c;
    if (!splitColumns(lines, first, lines.size(), 10, &c, damage))
        return false;
    for (int i = 0; i < 10; ++i)
        if (!channelSettings(c, i, true, d->EarlyRange ? 10 : 1, d, damage))
            return false;
    return readRows(c, 10, d, damage);
}

bool readOlderLayout(const QStringList &lines, MonitorFileData *d, QString *damage)
{
    d->OlderLayout = true;
    d->ChannelCount = 5;
    // The older files hold at most 495 rows: lines 3 to 501.
    Columns c;
    if (!splitColumns(lines, 2, 501, 5, &c, damage))
        return false;
    for (int i = 0; i < 5; ++i)
        if (!channelSettings(c, i, i > 0, 10, d, damage))
            return false;
    d->MultiPosition[0] = 100;
    d->XValMin = QStringLiteral("0");
    d->XValMax = c.channel[0][1];
    if (!intOf(c.time.value(3), lineName(5), &d->TimeBasePosition, damage))
        return false;
    return readRows(c, 5, d, damage);
}

} // namespace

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

QString notReadText()
{
    return QStringLiteral("Err.");
}

bool isNotRead(const QString &text)
{
    return text.isEmpty() || text == notReadText();
}

double notReadPointY(bool hasPrevious, double previousY)
{
    return hasPrevious ? previousY : 0.0;
}

double sampleCellValue(const QString &cellText)
{
    double v = 0;
    return parseTypedNumber(cellText, &v) ? v : 0.0;
}

QString escapeMemo(const QStringList &lines)
{
    QStringList escaped;
    escaped.reserve(lines.size());
    for (QString line : lines)
        escaped.append(line.replace(u'\\', QStringLiteral("\\\\")));
    return escaped.join(QStringLiteral("\\n"));
}

QStringList unescapeMemo(const QString &text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'\\') {
                line += u'\\';
                ++i;
                continue;
            }
            if (next == u'n') {
                lines.append(trimBlanks(line));
                line.clear();
                ++i;
                continue;
            }
        }
        line += ch;
    }
    if (!text.isEmpty())
        lines.append(trimBlanks(line));
    return lines;
}

QStringList monitorFileLines(const MonitorFileData &d)
{
    QStringList out;
    out << kMark << d.TypeForm << d.CapaForm << d.CpuVer << flag(d.AlarmChk) << flag(d.TripChk) << flag(d.TripDatas)
        << dotted(d.XValMin) + u',' + dotted(d.XValMax) << dotted(d.TimeVal) << QString::number(d.TrigCh)
        << QString::number(d.TrigSlope) << dotted(d.TrigLevel) << d.TrigDelay << flag(d.Trigger) << d.ErrorCount;
    out << QStringLiteral("Memo,") + escapeMemo(d.Memo);
    QString data[4] = {QStringLiteral("Data1"), QStringLiteral("Data2"), QStringLiteral("Data3"),
                       QStringLiteral("Data4")};
    for (int i = 0; i < 10; ++i) {
        data[0] += u',' + QString::number(d.Item[i]);
        data[1] += u',' + QString::number(d.MultiPosition[i]);
        data[2] += u',' + d.Offset[i];
        data[3] += u',' + flag(d.Selected[i]);
    }
    out << data[0] << data[1] << data[2] << data[3];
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
    const bool newLayout = lineAt(fileLines, 0) == kMark;
    // The sample rows follow the four settings lines of the channels.
    const qsizetype firstRow =
        newLayout ? (lineAt(fileLines, 15).left(4) == QLatin1String("Memo") ? 16 : 15) + 4 : 2 + 4;
    QStringList lines = fileLines;
    if (lastLineCut && lines.size() > firstRow && !lines.constLast().isEmpty()) {
        r.cutLine = static_cast<int>(lines.size());
        lines.removeLast();
    }
    if (newLayout) {
        d.TypeForm = lineAt(lines, 1);
        d.CapaForm = lineAt(lines, 2);
        d.CpuVer = lineAt(lines, 3);
        readNewLayout(lines, &d, &r.damage);
    } else {
        d.OlderLayout = true;
        d.TypeForm = lineAt(lines, 0);
        d.CapaForm = lineAt(lines, 1);
        readOlderLayout(lines, &d, &r.damage);
    }
    if (!r.ok())
        d.Rows.clear();
    return r;
}

int monitorTriggerRow(const QList<MonitorRow> &rows, bool noneBefore)
{
    int found = -1;
    for (qsizetype r = 1; r < rows.size(); ++r)
        if (rows[r].Time == 0 && rows[r - 1].Time > 0)
            found = static_cast<int>(r);
    if (found < 0 && noneBefore && !rows.isEmpty() && rows[0].Time == 0)
        found = 0;
    return found;
}

} // namespace qvl
