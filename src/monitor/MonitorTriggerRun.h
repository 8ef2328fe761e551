#pragma once
// The monitoring window's level-trigger and continuous modes: the trigger
// controls, the continuous layout with its timing figures, and the start box
// and file choice of a continuous recording. Free functions over the window
// that its Start handler, its layout switch and its controls' events call;
// the runs themselves are monitor/MonitorRuns.h.

namespace qvl {

class TMonitoring;

// --- Level-trigger run ------------------------------------------------------

// Whether Start may begin a level-trigger run: the trigger source channel
// must be one of the selected channels, or it would never be read. Shows the
// refusal (error icon) and returns false otherwise.
bool TriggerStartAllowed(TMonitoring &m);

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
