/*
 * Ties the monitoring window to the main window through callbacks in both directions and looks
 * after samples that are in no file yet. CreateMonitoringWindow has to run first; the other
 * functions test the callbacks or the global window before using them. An unsaved run is either
 * given up after a question, or written to a fixed file that the next start offers to open.
 */
#include "app/MonitorCommands.h"

#include <QMenu>

#include "app/FileCommands.h"
#include "app/QVL_Main.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "monitor/MonitorFileCommands.h"
#include "monitor/QVL_Mon.h"

namespace qvl {

// The main window is passed as the parent. The callbacks hold plain pointers to both windows, so
// they may be called only while both exist.
void CreateMonitoringWindow(TMain &main)
{
    auto *window = new TMonitoring(&main);
    TMain *m = &main;
    window->Hooks.SetMonitorCommandsEnabled = [m](bool enabled) { m->setCommandEnabled(m->MonChart, enabled); };
    window->Hooks.SetMonitorMenuEnabled = [m](bool enabled) {
        // The top menu: its items stay as their own rules leave them.
        m->Monitor->menuAction()->setEnabled(enabled);
    };
    window->Hooks.ShowHelp = [m] { m->MMItoolsHelpClick(); };
    window->Hooks.MainFrame = [m] { return m->frameGeometry(); };
    main.MonitorWindow.Showing = [window] { return window->isVisible(); };
    main.MonitorWindow.DriveRun = [] { MonitoringInverterRun(); };
    main.MonitorWindow.DriveStop = [] { MonitoringInverterStop(); };
    main.MonitorWindow.StopRun = [window] { window->MonStopClick(); };
    main.MonitorWindow.RecordingUnsaved = [window] { return window->RecordingUnsaved; };
    main.MonitorWindow.KeepRecording = [window](const QString &path, QString *error) {
        return WriteRecording(*window, path, error);
    };
    main.MonitorWindow.OpenKeptRecording = [m, window](const QString &path) {
        // The window is brought up before the file is read into it.
        MonChartClick(*m);
        // The monitor folder stays the user's.
        const QString folder = Monitor.MonitorFolder;
        // The folder is put back whether or not the file opened.
        const bool opened = OpenMonitorFile(*window, path);
        Monitor.MonitorFolder = folder;
        // The samples count as unsaved again and have no file name, so MayDiscardRecording will
        // ask about them at the close.
        if (opened) {
            Monitor.MonitorFileName.clear();
            window->RecordingUnsaved = true;
            window->setWindowTitle(window->CaptionBase);
        }
        return opened;
    };
    // Creation comes last because it may already use the callbacks installed above.
    window->FormCreate();
}

namespace {

const QString kMonitor = QStringLiteral("Monitor");

QString monitorText(const char *key, const char *english)
{
    return LangText(kMonitor, QString::fromLatin1(key), QString::fromLatin1(english));
}

// The first test matters: calling an empty std::function throws.
bool recordingUnsaved(const TMain &main)
{
    return main.MonitorWindow.RecordingUnsaved && main.MonitorWindow.RecordingUnsaved();
}

} // namespace

// Any answer other than OK, such as closing the box, keeps the recording and should stop the
// close.
bool MayDiscardRecording(TMain &main)
{
    if (!recordingUnsaved(main))
        return true;
    return showMessage(monitorText("RecordingNotSaved",
                                   "The samples of the last monitoring run are not saved. Discard them?"),
                       Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::OkCancel, TMain::boxPlacement()) == IdOk;
}

// With the title "X" the file is "X-unsaved.mon". Writer and reader both take the path from here,
// so they cannot drift apart.
QString KeptRecordingPath()
{
    return joinPath(folderOf(App.ProgramIniPath), App.ProductTitle + QStringLiteral("-unsaved.mon"));
}

// True with *kept false means there was nothing to keep; false means the write failed. Both
// pointers must be valid, since *error is also read for the log.
bool KeepUnsavedRecording(TMain &main, bool *kept, QString *error)
{
    *kept = false;
    if (!recordingUnsaved(main) || !main.MonitorWindow.KeepRecording)
        return true;
    const QString path = KeptRecordingPath();
    if (!main.MonitorWindow.KeepRecording(path, error)) {
        logWarning(QStringLiteral("The unsaved monitoring run could not be kept in %1: %2").arg(path, *error));
        return false;
    }
    *kept = true;
    logInfo(QStringLiteral("The unsaved monitoring run is kept in %1.").arg(path));
    return true;
}

void OfferKeptRecording(TMain &main)
{
    const QString what = monitorText("KeptRecording", "When the program was last ended by the end of the session, "
                                                      "the samples of the last monitoring run were not saved. They "
                                                      "were kept in this file:");
    const QString question =
        monitorText("KeptRecordingOpen", "Open them in the monitoring window now? (No deletes the file.)");
    // The callback reports whether the file was opened; a missing OpenKeptRecording counts as not
    // opened.
    OfferKeptFile(KeptRecordingPath(), what, question, [&main](const QString &path) {
        return main.MonitorWindow.OpenKeptRecording && main.MonitorWindow.OpenKeptRecording(path);
    });
}

// Does nothing while no monitor items are available. For a window that is already visible, show()
// changes nothing, and the next two calls bring it to the front.
void MonChartClick(TMain &)
{
    if (!Monitoring || !Monitoring->MonItemsAvailable)
        return;
    Monitoring->show();
    Monitoring->raise();
    Monitoring->activateWindow();
}

void ReloadMonitorCatalogue()
{
    if (!Monitoring)
        return;
    Monitoring->LoadMonitorItemList();
    Monitoring->LoadMonitorSettings();
}

} // namespace qvl
