#pragma once
// The three runs of the monitoring window over the view it installs: the
// normal run, the level-trigger run and the continuous run with its CSV
// recording. Each reads the selected channels through the sample reader,
// paces its samples on the program's clock, records what it read in the
// view's sample table and chart, and lets the drive commands asked for
// meanwhile go out between samples. The window takes the channels and the
// settings at Start and does the work before and after a run.

#include "monitor/ContinuousRecording.h"
#include "monitor/MonitorRunView.h"
#include "monitor/MonitorSampleReader.h"
#include "monitor/TriggerSampling.h"

namespace qvl {

// The normal run: `points` samples, five a division of `secondsPerDiv`, on a
// fixed grid of deadlines; a stop request ends it after the current sample.
// Returns the samples taken.
int RunNormalSampling(const RunChannels &channels, float secondsPerDiv, int points, MonitorRunView &view);

// The level-trigger run: samples into the pre-trigger buffer until the
// trigger fires (or a stop request), then records the rest; the view gets
// time 0 at the trigger sample, every sample in its table and its chart (the
// buffered ones in front). The result says how it ended.
TriggerRunResult RunTriggerSampling(const RunChannels &channels, const TriggerRunSettings &settings,
                                    MonitorRunView &view);

// The continuous run: every sample appended to `file`, the two-sample
// averages thinned onto the chart, the progress shown while it waits.
ContinuousRunResult RunContinuousRecording(const RunChannels &channels, const ContinuousTiming &timing,
                                           bool decimalComma, RecordingFile &file, MonitorRunView &view);

} // namespace qvl
