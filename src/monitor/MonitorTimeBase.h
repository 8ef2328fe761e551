#pragma once
// How fast the monitoring window may sample: the time one read of a monitor
// item takes over the link, timed on the item of CH2 whenever the window is
// activated, and the lower limit of the time base that the channels read per
// sample allow at that pace.

#include "monitor/MonitorValues.h"

namespace qvl {

struct ReadTimeMeasure {
    enum Source {
        // The mean of the reads that succeeded.
        Measured,
        // The link is up but no read of the item succeeded: the line time of
        // the baud rate stands in, and the window says so.
        NoReadSucceeded,
        // No link, or no item to time: the line time of the baud rate.
        LineTime,
    };
    Source source = LineTime;
    // Milliseconds per read.
    int readTime = 0;
    // Reads made, and those that failed and were left out.
    int reads = 0;
    int failed = 0;
};

// The read time of `item`: with the link up, `times` reads (at least one)
// that succeed, each timed alone; a failed read tells nothing of the pace
// (its time is the time-out) and is left out and repeated, up to 2 x times
// + 1 reads in all. Without the link, without an item to time (no parameter),
// or when no read succeeded: the line time of the baud rate at `speedIndex`
// of the settings' speed list.
ReadTimeMeasure MeasureItemReadTime(bool linkUp, const MonitorSelect &item, int times, int speedIndex);

// The time base's up-down after the channel choice asks for the lower limit
// `minTimePerDiv` (ms per division; 0 when there is no measure yet).
struct TimeBaseLimit {
    // The lower limit changes (and the position is set).
    bool changed = false;
    // The new lower limit: the asked one, at most the up-down's maximum.
    int minimum = 0;
    // The position afterwards: raised to the asked limit when it lies below
    // it, else kept.
    int position = 0;
};
TimeBaseLimit LimitTimeBase(int minTimePerDiv, int minimum, int maximum, int position);

} // namespace qvl
