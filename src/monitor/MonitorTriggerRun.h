#pragma once
// The monitoring window's level-trigger run, its continuous run with the CSV
// recording, and the trigger controls: free functions over the window that
// its Start handler, its layout switch and its controls' events call. The
// sampling loops themselves live in monitor/TriggerSampling.h and
// monitor/ContinuousRecording.h; here they read the channels through the
// window's read helper, show the values and fill the chart and the sample
// table.

namespace qvl {

class TMonitoring;

// --- Level-trigger run ------------------------------------------------------

// Whether Start may begin a level-trigger run: the trigger source channel
// must be one of the selected channels, or it would never be read. Shows the
// refusal (error icon) and returns false otherwise.
bool TriggerStartAllowed(TMonitoring &m);

// The sampling loop of a level-trigger run, called by the Start handler in
// place of the normal loop when the trigger is on (and continuous monitoring
// is off), after the run frame took the settings and locked the window. It
// leaves Triggered, TriggerShift, PointsTaken, SampleTimes, the series and
// the sample table, clears Monitor.MonitorRunning and updates the busy lock.
// After a fired trigger TriggerShift is the trigger sample, time 0.
void RunTriggerMonitoring(TMonitoring &m);

// --- Continuous run ------------------------------------------------------------

// The timing figures from the options and the points per channel: recording
// time, sample period, decimation, size estimate, the time labels and the
// seconds per division (the result, also shown in ContTimeVal).
int UpdateContinuousTiming(TMonitoring &m);

// The Display tab for continuous monitoring (SetNormalLayout undoes it).
void SetContinuousLayout(TMonitoring &m);

// The start box and the choice of the recording file, with its header
// written; called by the Start handler before it clears the last run, so
// that a cancelled choice leaves it as it was. False when cancelled or when
// the file could not be created (reported).
bool PrepareContinuousRecording(TMonitoring &m);

// The sampling loop of a continuous run, called by the Start handler in
// place of the other loops when continuous monitoring is on. A file that can
// no longer be written ends the run and is reported. Clears
// Monitor.MonitorRunning and updates the busy lock on every way out.
void RunContinuousMonitoring(TMonitoring &m);

// --- Trigger controls ------------------------------------------------------------

// Connects the trigger controls' events to the handlers below: the Trigger
// check box, the channel labels, the source and slope displays, the level
// up-down and the level marker's mouse.
void InstallTriggerControls(TMonitoring &m);

void TriggerClick(TMonitoring &m);
// A click on channel `channel`'s trigger label.
void AryTrgCHClick(TMonitoring &m, int channel);
void TrgCHDispDblClick(TMonitoring &m);
void Image6DblClick(TMonitoring &m);
void TrigSlopeChange(TMonitoring &m);
// The level up-down stepped to `position` (thousandths): the level field
// takes it and is checked.
void TrigLvlStep(TMonitoring &m, int position);
void Edit3DummyChange(TMonitoring &m);
void TrigLvlClick(TMonitoring &m);
// The marker's mouse, `y` within the marker.
void TrigMakMouseDown(TMonitoring &m, int y);
void TrigMakMouseMove(TMonitoring &m, int y);
void TrigMakMouseUp(TMonitoring &m, int y);

} // namespace qvl
