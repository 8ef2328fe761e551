#pragma once
// The small rules of the monitoring window that turn one monitor item into a
// value and size a run from the channel choice: the text of a raw read, the
// binary text of a bit item's word, the alarm and trip texts, the unit
// conversion, typed numbers, the item's decimals, the read period, the trigger
// marker's place, and the checks of the multiplier and offset fields.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qvl {

// What one monitor read fetches (the window keeps 13: CH1..CH10, the alarm
// word, the trip code and a spare).
struct MonitorSelect {
    // Parameter index of the item (its ParaDat row is index + 1); -1 when the
    // table lacks it: such an item is not read.
    int ParaIndex = -1;
    // 4: a 32-bit value; anything else a 16-bit one.
    int ByteSize = 0;
    // Below 0: the value is signed.
    int LowLimit = 0;
    // The raw value is divided by it.
    float Divisor = 1.0f;
    // "0".."15" for a bit item, empty for a word item.
    QString BitNo;
    QString Spare;
};

// The text of a raw read by the item's size and sign: 32-bit signed or
// unsigned for ByteSize 4, else the low 16 bits signed or unsigned.
QString FormatMonitorRead(quint32 raw, int byteSize, int lowLimit);

// One read of an item over the link (the one exchange). False when the item
// has no parameter or the read failed; Link.CommError holds the status.
bool ReadMonitorItemText(const MonitorSelect &item, QString *text);

// The binary digits of the number in `text`, padded with "0" to 16
// characters. Bit b is the character at 1-based position 16 - b. A negative
// number gives "-1" for each of its remainders, as the drive's tools show it.
QString ToBitString16(const QString &text);

// The names of the set bits 0..15 of `word`, each followed by ",": a bit
// beyond the list gives "," alone. Empty for a word of 0 or below.
QString AlarmWordText(int word, const QStringList &bitNames);

// The name of a trip code: the name listed for the code's text, else
// `unknownMessage` "=" code. Empty for a code of 0 or below.
QString TripCodeText(const QString &codeText, const QStringList &codes, const QStringList &names,
                     const QString &unknownMessage);

// A value of channel i in the unit it shows: the free-unit factor for every
// channel when that option is on; else with the unit change on, "(A)" and
// "(V)" scale a per-cent value by the rated current or voltage.
double ConvertMonitorValue(double x, bool freeUnit, double freeFactor, bool unitChange, const QString &unit,
                           double currentBase, double voltageBase);

// A number typed with "." or "," (the decimal-comma setting), rounded to
// single precision. False when the text is not a number.
bool ParseDecimal(const QString &text, float *value);
// As above; 0 when the text is not a number (callers check their fields first).
float ParseDecimal(const QString &text);

// The value with the decimals of the item's "Mul" text: 1 for "10", 2 for
// "100", 3 for "1000", none otherwise; "," as the decimal mark with the
// decimal-comma setting.
QString FormatMonitorValue(const QString &mul, double x);

// The read time assumed without a link: 254000 / baud rate, the rate read
// from the settings' text ("   9,600"); 0 when it is not a number.
int ReadTimeFromBaudText(const QString &speedText);
// The next multiple of 20 ms strictly above readTime + margin.
int MinReadPeriodFor(int readTime, int margin);

// The top of the trigger marker for `level` on a value axis from `lo` at the
// plot's bottom to `hi` at its top; the plot's top minus the half height when
// the range is empty.
int MarkerTopFor(float hi, float lo, float level, int plotTop, int plotBottom, int markerHalfHeight);

// The result of a multiplier or offset field check.
struct FieldCheck {
    enum Status { Ok, NotNumber, OutOfRange };
    Status status = Ok;
    // The up-down position to take (unchanged for NotNumber).
    int position = 0;
    // The field's text afterwards (unchanged for NotNumber).
    QString text;
};
// Multiplier: 0.01 .. 100.00, position = multiplier x 100 rounded to the
// nearest step, the field showing the multiplier kept with two decimals.
FieldCheck CheckMultiplierText(const QString &text, int minPos = 1, int maxPos = 10000);
// Offset: -500 .. 500, kept as its whole part and shown as kept.
FieldCheck CheckOffsetText(const QString &text, int minPos = -500, int maxPos = 500);
// A number written with two decimals in the user's format.
QString TwoDecimals(double v);

// What the channel choice gives a run.
struct ChannelCounts {
    int SelectedCount = 0;
    int SampledCount = 0;
    int UsableChannels = 10;
    // Only when SampledCount > 0; else the caller keeps its value.
    int PointsPerChannel = 0;
    int GrowthStep = 0;
    // Smallest time per division in ms (0: no link measure yet).
    int MinTimePerDiv = 0;
};
// selected[i]: the select box of channel i is checked and visible.
ChannelCounts CountChannels(const bool (&selected)[10], bool alarmWord, bool tripCode, int recordPoints,
                            int minReadPeriod);

// The time base after its lower limit becomes `minimum`: a position below the
// new limit is raised to it, any other position stays.
int TimeBaseAfterMinimum(int position, int minimum);

// A number in the general decimal form: the shortest text with up to 15
// significant digits, with the decimal-comma setting's mark.
QString GeneralNumberText(double value);

} // namespace qvl
