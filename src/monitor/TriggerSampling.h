#pragma once
// The level-trigger run apart from the window: it samples into a pre-trigger
// buffer until the trigger channel crosses the level, then records the rest
// of the run and puts the buffered samples in front of the recorded ones, so
// that a chosen share of the run lies before the trigger. Also the trigger
// controls' arithmetic: the level field, the delay field and the marker.

#include <QList>
#include <QString>
#include <QtGlobal>

#include "monitor/RunSampleSource.h"

namespace qvl {

// --- The trigger test -------------------------------------------------------

// A number as a count of 1/10000, rounded to the nearest, ties to even.
qint64 FixedPoint4(double x);
// The product of two such counts, rounded the same way.
qint64 FixedProduct4(qint64 a, qint64 b);

// The slope index of the slope list: 0 "Up", 1 "Down", 2 "Both".
enum TriggerSlopeIndex { SlopeUp = 0, SlopeDown = 1, SlopeBoth = 2 };

// Arming and firing on the trigger channel's values, compared with four
// decimals after the channel's multiplier and offset (no unit conversion).
// The first value off the level disarms the edge it already satisfies; every
// later value on one side arms the edge that leaves that side. A value equal
// to the level changes nothing.
class TriggerDetector {
public:
    TriggerDetector(double multiplier, qint16 offset);
    // True when this value fires the trigger at `level` with `slope`.
    bool test(double value, float level, int slope);

private:
    qint64 m_multiplier;
    qint64 m_offset;
    bool m_upArmed = true;
    bool m_downArmed = true;
    bool m_seen = false;
};

// --- The run ----------------------------------------------------------------

// The samples kept before the trigger sample: `delayPercent` of `points`,
// exactly, rounded down (10 % of 3000 is 300).
int PreTriggerCount(int delayPercent, int points);

struct TriggerRunSettings {
    // P: the recording ends at sample X = P.
    int points = 0;
    // The delay: the share of the run kept before the trigger, in per cent.
    int delayPercent = 0;
    float periodMs = 0;
    int triggerChannel = 0;
    // The trigger channel's multiplier and offset.
    double multiplier = 1.0;
    qint16 offset = 0;
};

// What the level-trigger run asks of the window besides a sample.
class TriggerSampleSource : public RunSampleSource {
public:
    // The level and slope now: the user may move the level during the run.
    virtual float triggerLevel() = 0;
    virtual int triggerSlope() = 0;
    // The wait ended (trigger or stop) with `triggerShift` samples buffered,
    // the trigger sample last among them when `triggered`; recording begins.
    virtual void recordingStarts(int triggerShift, bool triggered)
    {
        Q_UNUSED(triggerShift);
        Q_UNUSED(triggered);
    }
    // Sample X was recorded (shown as it comes; the buffered samples come
    // with the result).
    virtual void recorded(int x, const ChannelSample &sample)
    {
        Q_UNUSED(x);
        Q_UNUSED(sample);
    }
};

struct TriggerRunResult {
    bool triggered = false;
    // Samples before the first recorded one; after a trigger the trigger
    // sample is X = triggerShift - 1 with time 0. A buffer that held P + 1
    // samples (the delay at 100 %) leaves no room to record: the run keeps
    // its P latest, so that the trigger sample lies among the P it takes.
    int triggerShift = 0;
    // P after a complete run (which holds P + 1 samples, X = 0..P), else
    // one past the last sample.
    int pointsTaken = 0;
    // Sample X at index X: its time stamp in ms (the buffered samples since
    // the wait began, at least 1 before a trigger sample so that 0 marks it
    // alone; the trigger sample 0; the recorded samples since the trigger
    // sample) and its values.
    QList<qint64> stamps;
    QList<ChannelSample> samples;
};

class LevelTriggerRun {
public:
    LevelTriggerRun(const TriggerRunSettings &settings, TriggerSampleSource &source);
    TriggerRunResult run();

private:
    TriggerRunSettings m_settings;
    TriggerSampleSource &m_source;
};

// --- The trigger controls' arithmetic -----------------------------------------

// A level field's text checked: the level in thousandths must lie within
// -500000 .. 500000.
struct TriggerLevelCheck {
    enum Status { Ok, NotNumber, OutOfRange };
    Status status = Ok;
    // The level as typed (single precision), for Ok.
    float level = 0;
    // The up-down position: the level x 1000, truncated (Ok).
    int position = 0;
    // The field's text afterwards: the level or the nearer bound with two
    // decimals (Ok, OutOfRange).
    QString text;
};
TriggerLevelCheck CheckTriggerLevelText(const QString &text);

// The level up-down's position written into the level field: position /
// 1000 with two decimals.
QString TriggerLevelStepText(int position);

// The delay field's text checked: 0 .. 100, kept as its whole part.
struct TriggerDelayCheck {
    enum Status { Ok, NotNumber, OutOfRange };
    Status status = Ok;
    int position = 0;
    // For OutOfRange: "0" or "100".
    QString text;
};
TriggerDelayCheck CheckTriggerDelayText(const QString &text);

// The value axis from `lo` (plot bottom) to `hi` (plot top) over the plot
// rows plotTop .. plotBottom; the marker's vertical centre marks the level.
struct MarkerGeometry {
    float hi = 100;
    float lo = 0;
    int plotTop = 0;
    int plotBottom = 0;
    int halfHeight = 7;
};
// The marker's top for a level.
int MarkerTopForLevel(const MarkerGeometry &g, float level);
// The level a marker at `top` marks: the centre value plus a whole number.
float LevelForMarkerTop(const MarkerGeometry &g, int top);
// The marker kept within the plot rows.
int LimitMarkerTop(const MarkerGeometry &g, int top);

} // namespace qvl
