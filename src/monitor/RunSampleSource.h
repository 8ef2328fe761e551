#pragma once
// What a sampling loop asks of the window that runs it: one sample of the
// selected channels, the stop request, and the work that belongs between two
// samples (the drive commands asked for meanwhile). The level-trigger and
// continuous loops run over it, so that they can be driven by a scripted
// source and the fake clock.

#include <QtGlobal>

#include "monitor/MonitorRun.h"

namespace qvl {

// One sample of the ten channels: the value after the item's divisor and
// before the unit conversion.
struct ChannelSample {
    double value[10] = {};
    // False for a channel whose read failed (its value then stands in for
    // it) or that the sample skipped; true for a fresh value.
    bool fresh[10] = {};
    // A selected channel that this sample could not read (the link failed,
    // or a reply before it was no number): its value stands in on the chart
    // only; the recording writes it as not read.
    bool unread[10] = {};
};

class RunSampleSource {
public:
    virtual ~RunSampleSource() = default;
    // Reads every selected channel once, shows the values and the alarm word
    // and trip code, and counts the errors where the run counts them.
    // `sample` holds the previous sample on entry: a channel that is not
    // read keeps its value.
    virtual void readSample(ChannelSample *sample) = 0;
    // The stop request (Stop, or a trip that ends the run).
    virtual bool stopRequested() = 0;
    // Runs on every turn of a wait: drive commands asked for meanwhile.
    virtual void betweenSamples() {}
    // Runs on every turn of a wait with the tick count of that turn.
    virtual void waiting(quint32 now) { Q_UNUSED(now); }
};

// The wait for the deadline of sample `k` of `grid`: events run in short
// slices, `betweenSamples` on every turn, and a stop request ends the wait
// at once; then events run once more. A deadline that has passed has no
// wait. True when a stop was requested.
bool WaitForSample(const SampleDeadlines &grid, int k, RunSampleSource &source);

// The value that a failed read stands for: 0 with the zero-on-error option
// or before the channel's first value in the run, else its previous value.
double FailedReadValue(bool zeroOnError, bool hasPrevious, double previous);

} // namespace qvl
