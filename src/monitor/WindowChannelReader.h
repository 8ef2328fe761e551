#pragma once
// How every run of the monitoring window reads the selected channels of one
// sample and records it in the sample table: the normal run, the
// level-trigger run and the continuous run share it, so that a failed read
// and a reply that is no number come out the same in each.

#include <QString>

#include "monitor/RunSampleSource.h"

namespace qvl {

class TMonitoring;

// Reads the selected channels of one sample through the window: a failed
// read shows "Err." and stands for 0 (zero-on-error option, or no value yet
// in this run) or the channel's previous value on the chart, marked as not
// read; a reply that is no number is reported once a run and leaves that
// channel and the later ones as they were, not read.
class WindowChannelReader {
public:
    // `unselectedAsZero`: a channel that is not selected reads 0.
    WindowChannelReader(TMonitoring &m, bool unselectedAsZero);

    // `countErrors`: a sample with a failed read counts in the error label.
    void read(ChannelSample *s, bool countErrors);

    // True when the last read of channel i failed on the link and its
    // stand-in is 0: the normal run draws that point at 0 itself, not at the
    // channel's 0 line.
    bool standsAtZero(int i) const { return m_standsAtZero[i]; }

private:
    TMonitoring &m_m;
    bool m_unselectedAsZero;
    bool m_zeroOnError;
    bool m_conversionReported = false;
    bool m_hasValue[10] = {};
    bool m_standsAtZero[10] = {};
};

// The point of channel i for a table value: unit conversion, multiplier and
// offset.
double plottedY(const TMonitoring &m, int i, double v);

// The sample table's cell of channel i: its value, or the error text for a
// sample that was not read.
QString sampleCellText(const ChannelSample &s, int i);

} // namespace qvl
