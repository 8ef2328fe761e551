#pragma once
// The monitor file ".mon": a recording with the channel, display and trigger
// settings it was taken with, as one plain value. The writer turns the value
// into the file's lines (always "." as the decimal mark) and writes them
// atomically; the reader checks the whole file before it hands anything
// back, so that a damaged file changes nothing. The reader also takes the
// older five-channel layout.

#include <QList>
#include <QString>
#include <QStringList>

namespace qvl {

// One sample row: its time stamp in ms and the values of channels 1 to 10
// (after the item's divisor, before unit conversion, multiplier and offset).
// A channel that is not `Present` in the row is written as 0; one that is
// present but `Unread` (its read failed in that sample) has no value and is
// written as not read, whatever `Values` holds.
struct MonitorRow {
    int Time = 0;
    double Values[10] = {};
    bool Present[10] = {};
    bool Unread[10] = {};
};

// A sample that was not read, as the monitor file and the sample table hold
// it: the error text the value box shows. The CSV exports leave its field
// empty.
QString notReadText();
// A table cell or file field that holds no value: the error text or nothing.
bool isNotRead(const QString &text);
// Where the chart draws a sample that was not read: at the channel's point
// before it, or at 0 for the channel's first sample.
double notReadPointY(bool hasPrevious, double previousY);

// The most sample rows a file may hold; a file with more is damaged.
inline constexpr int kMonitorFileMaxRows = 10000;

struct MonitorFileData {
    // Read only: the file has the older five-channel layout.
    bool OlderLayout = false;
    // Read only: the range line had no ",", so the multipliers are stored
    // x 10 (they are returned already multiplied).
    bool EarlyRange = false;

    QString TypeForm, CapaForm, CpuVer;
    // The alarm word, the trip code and the trip report are watched.
    bool AlarmChk = false, TripChk = false, TripDatas = false;
    // Value axis ends and time per division, as written ("." as the mark).
    QString XValMin = QStringLiteral("0"), XValMax = QStringLiteral("100.00");
    QString TimeVal = QStringLiteral("17.5");
    int TrigCh = 0, TrigSlope = 0;
    QString TrigLevel = QStringLiteral("0.00"), TrigDelay = QStringLiteral("0");
    bool Trigger = false;
    QString ErrorCount = QStringLiteral("0");
    // Read: the file held a memo line; without one the memo stays as it was.
    bool HasMemo = true;
    QStringList Memo;

    // Channels carried by the file: 10, or 5 in the older layout (channels
    // 6 to 10 keep their settings and get no values).
    int ChannelCount = 10;
    // Item index of each channel's item box, -1 when none is chosen.
    int Item[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Multiplier x 100: the position of the channel's multiplier up-down.
    int MultiPosition[10] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    // Offset text of each channel (a signed whole number when written).
    QString Offset[10] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                          QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                          QStringLiteral("0"), QStringLiteral("0")};
    bool Selected[10] = {};
    // Older layout only: the position of the time-base up-down.
    int TimeBasePosition = 0;

    // Read: the selected channels are present in every row.
    QList<MonitorRow> Rows;
};

// A sample value as the file writes it: rounded to 7 significant digits,
// fixed point with 6 decimals, "1.000000E+07" style from 10,000,000 in
// magnitude on; `decimalMark` separates the fraction.
QString monitorValueText(double v, QChar decimalMark = u'.');

// A cell of the sample table as a number: the typed-number rules ("." and,
// with the decimal comma setting, ","); a text that is no number, such as
// "Err.", counts 0.
double sampleCellValue(const QString &cellText);

// The free memo as one line: "\" doubled, lines joined by "\n".
QString escapeMemo(const QStringList &lines);
// The inverse, in one left-to-right pass; each line keeps its blanks and
// tabs, control characters at its ends are dropped.
QStringList unescapeMemo(const QString &text);

// The lines of the file.
QStringList monitorFileLines(const MonitorFileData &data);
// Writes the file through a temporary file; false with *error when it could
// not be written (the old file then stays).
bool writeMonitorFile(const QString &path, const MonitorFileData &data, QString *error = nullptr);

struct MonitorFileRead {
    // The identity lines are filled as far as the file holds them.
    MonitorFileData data;
    // Why the file is damaged, naming the line; empty when it was read whole.
    QString damage;
    // The sample row left out because the file ended in the middle of it
    // (its line number, from 1); 0 when none was.
    int cutLine = 0;
    // The line (from 1) of the channels' first settings line: Data1, or the
    // item line of the older layout.
    int channelLine = 0;
    bool ok() const { return damage.isEmpty(); }
};

// Reads the lines of a monitor file. Sample values of the selected channels
// are read with the typed-number rules ("." and, with the decimal comma
// setting, ","), integers strictly; "Err." or an empty field is a sample
// that was not read. Every line of a whole file ends with a line break:
// `lastLineCut` says that the file's last line has none, so that a write
// stopped in its middle (a full disk) may have cut a field short; a sample
// row so cut is left out (cutLine), whatever it seems to hold.
MonitorFileRead readMonitorFileLines(const QStringList &lines, bool lastLineCut = false);

// What the monitoring window can show: the bounds of its controls. A file
// whose settings leave them is damaged; none is moved to a bound or to a
// first item.
struct MonitorFileLimits {
    int ItemCount = 0;                            // the items of each channel's item box
    int MultiplierMin = 1, MultiplierMax = 10000; // the multiplier x 100
    int OffsetMin = -500, OffsetMax = 500;
    // The time per division: of a run (250 ms to 30 s, the older layout's
    // time-base position), and of a recording, which a continuous run
    // takes at up to TimeBaseMaxSeconds.
    int TimeBaseMinMs = 250, TimeBaseMaxMs = 30000;
    double TimeBaseMaxSeconds = 30;
    int RangeMilli = 500000;                      // the value axis ends x 1000, either way
    int TriggerChannels = 10, TriggerSlopes = 3;
    int LevelMilli = 500000; // the trigger level x 1000, either way
    int DelayMax = 100;      // the trigger delay in per cent, from 0
};

// Why the settings of a file read whole do not fit the window: the line and
// the setting; empty when every one fits. An item of -1 (none chosen) fits
// a channel that is not selected; an empty time base (no recording) fits.
QString monitorFileMisfit(const MonitorFileRead &read, const MonitorFileLimits &limits);

// The row at which a fired level trigger left the time at 0 after a larger
// one (the last such row); -1 when there is none. A run that kept no
// samples before its trigger (`noneBefore`: the delay's share of its points
// is 0) has it at row 0, time 0.
int monitorTriggerRow(const QList<MonitorRow> &rows, bool noneBefore);

} // namespace qvl
