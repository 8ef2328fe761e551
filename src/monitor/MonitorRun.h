#pragma once
// The arithmetic of a monitoring run, apart from the window: the grid of
// sample deadlines, the timing check after a run, the drive's run and stop
// command codes, and the sample table's value of one channel read.

#include <QString>
#include <QtGlobal>

#include "monitor/MonitorValues.h"

namespace qvl {

// The sample period of a normal run in ms: five samples per division.
float SamplePeriodMs(float secondsPerDiv);

// The deadlines of a run's samples on the program's tick count: sample k is
// due at start + k x period. The grid never moves: a late sample makes the
// next ones late but leaves their deadlines where they were, and a period
// that is not a whole number of ms does not drift, since every deadline is
// taken from the start and not from the one before. Comparisons survive the
// wrap of the 32-bit tick count.
class SampleDeadlines {
public:
    SampleDeadlines(quint32 start, float periodMs);

    quint32 start() const { return m_start; }
    // Deadline of sample k (k = 0 is the start).
    quint32 deadline(int k) const;
    // Milliseconds from `now` to the deadline of sample k; 0 or below when
    // it has come.
    qint64 remaining(int k, quint32 now) const;
    // The time stamp of a sample taken at `now`: ms since the start.
    quint32 elapsed(quint32 now) const { return now - m_start; }

private:
    quint32 m_start;
    double m_period;
};

// The timing check after a normal or level-trigger run: true when the last
// sample's time stamp is more than 100 ms behind its planned time
// secondsPerDiv x (pointsTaken - 1) x 200 ms.
bool SamplesFellBehind(float secondsPerDiv, int pointsTaken, qint64 lastStamp);

// Drive command codes, written as decimal text to FA11 between writes of 1
// and 0 to FA10. A running loop takes the base from its sample period; outside
// a run it comes from the measured read time.
int RunningCommandBase(float periodMs);
int IdleCommandBase(int readTime);
inline int RunCommandCode(int base) { return base + 1; }
inline int StopCommandCode(int base) { return base + 2; }

// The sample table's value of a read (after the divisor, before the unit
// conversion): for a bit item `bitLevel` when its bit is set, else 0; for a
// word item the read's integer divided by the item's divisor. The read is
// taken as a 64-bit integer, so an unsigned 32-bit value above 2^31 - 1 is a
// value like any other. False when the text or the bit number is no integer.
bool SampleTableValue(const QString &readText, const MonitorSelect &item, int bitLevel, double *value);

} // namespace qvl
