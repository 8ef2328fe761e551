#pragma once
// The monitoring window as the main window uses it: made once at start-up,
// shown by the "Monitor" command, its catalogue and settings read again
// whenever the parameter set changes (New, Open, a dropped file).

#include <QString>

namespace qvl {

class TMain;

// Makes the monitoring window (global `Monitoring`) under the main window,
// installs what it asks of the main window (the Monitor command and menu,
// the help, the docking place, whether it shows) and runs its creation:
// texts, the type's monitor catalogue and the stored settings. Does nothing
// after a failed start-up beyond making the window.
void CreateMonitoringWindow(TMain &main);

// The "Monitor" command (MonChart, tool button ToolBmon): shows the window
// modeless and brings it to the front.
void MonChartClick(TMain &main);

// After New, Open or a dropped parameter file is in the model: the type's
// monitor catalogue and the stored settings again.
void ReloadMonitorCatalogue();

// The close of the program: a finished run whose samples are in no file is
// asked about (OK lets them go). True when there is none or the user agreed.
bool MayDiscardRecording(TMain &main);
// Such samples kept when the session ends without a question: a monitor
// file beside the program ini. False with the reason when it could not be
// written; *kept says whether there was one to keep.
QString KeptRecordingPath();
bool KeepUnsavedRecording(TMain &main, bool *kept, QString *error);
// At the start: samples kept at the end of the last session are offered;
// Yes opens them in the monitoring window, not saved under any name yet.
void OfferKeptRecording(TMain &main);

} // namespace qvl
