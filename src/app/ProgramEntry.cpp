#include "app/ProgramEntry.h"
#include "app/ProgramOptionEffects.h"

#include <QApplication>
#include <QEventLoop>
#include <exception>

#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "app/DroppedFileOpen.h"
#include "app/PrintCommands.h"
#include "app/MonitorCommands.h"
#include "app/QVL_Main.h"
#include "app/ToolIcons.h"
#include "app/SingleInstance.h"
#include "app/StartWithFile.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "comm/QVL_Progress.h"
#include "comm/QVL_SearchDrv.h"
#include "identify/AulTimeUnit.h"
#include "identify/DriveIdentity.h"
#include "identify/QVL_AUL.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/ProcessSignals.h"
#include "platform/QtMessageService.h"
#include "table/QVL_ParaTable.h"
#include "table/Working.h"

namespace qvl {

namespace {

// While the exchange drains the line the windows paint, the timers run and
// assistive queries are answered; the user's input waits for the exchange.
class ProgramDrainEvents final : public DrainEvents {
public:
    void letEventsRun() override { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
};

} // namespace

DrainEvents &programDrainEvents()
{
    static ProgramDrainEvents events;
    return events;
}

std::unique_ptr<TMain> CreateProgramWindows(const QStringList &arguments)
{
    // The main window; its creation runs the whole start-up.
    auto main = std::make_unique<TMain>();
    // The drive checks ask the user through the main window's dialog.
    setAulTimeUnitDialog(main->AulDialog.get());
    main->FormCreate(arguments);

    // The communication settings: the ports and [Comms].
    if (!App.StartupAbort) {
        ListCommPorts();
        LoadCommSettings();
    }
    // The environment options.
    setOptionEffects(&programOptionEffects());
    if (!App.StartupAbort)
        QVLOption.LoadOptions();
    // The parameter table window, under the main window, hidden.
    if (!App.StartupAbort) {
        auto *table = new TParameter(main.get());
        main->connectTableWindow(table);
        // Files dropped on the table open as the Open command opens them.
        InstallDroppedFileOpen(*main, *table);
        // The monitoring window, hidden until "Monitor".
        CreateMonitoringWindow(*main);
        // Page setup and the print window, hidden until asked for.
        CreatePrintWindows(*main);
        // The transfer window, for the program's life.
        new TWorkBar(main.get());
        // What the drive checks ask of the windows.
        TMain *m = main.get();
        DriveCheckUi.ShowOptionsDialog = [m] { m->MMItoolsSettingClick(); };
    }
    // The start-up's progress window, the multi-rating dialog and the
    // search prompt (the ones the program uses are made where needed).
    if (!App.StartupAbort) {
        new TProgress(main.get());
        new TAULTimeUnit(main.get());
        SearchDrv = new TSearchDrv(main.get());
    }
    return main;
}

namespace {
bool g_programLoopRuns = false;
} // namespace

int RunProgramLoop()
{
    g_programLoopRuns = true;
    const int code = QApplication::exec();
    g_programLoopRuns = false;
    return code;
}

void EndProgramLoop()
{
    setProgramEnding(true);
    if (g_programLoopRuns)
        QCoreApplication::exit(0);
}

void EndOnRequest()
{
    if (Main && Main->StartUp) {
        Main->EndSession();
        return;
    }
    // The start-up's own windows and their loops go; the start-up stops.
    App.StartupAbort = true;
    setProgramEnding(true);
    QCoreApplication::exit(0);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->hide();
}

int RunProgram(QApplication &app, int argc, const char *const *argv)
{
    // Every window of the program, its boxes and the About box show its own icon.
    QApplication::setWindowIcon(programIcon());
    // Boxes on a screen nobody sees (the offscreen platform) go to the log
    // and take their default answer.
    static QtMessageService qtBoxes;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setMessageService(&qtBoxes);
    setDrainEvents(&programDrainEvents());

    // The session's or the terminal's end comes in order through the loop.
    const EndRequestSignals endSignals([](int) { EndOnRequest(); });

    SingleInstance instance;
    switch (instance.acquire()) {
    case SingleInstance::Result::HeldElsewhere:
        showMessage(QStringLiteral("Already running."), App.ProductTitle, MsgIcon::Error, MsgButtons::Ok,
                    Placement());
        return 1;
    case SingleInstance::Result::Unavailable:
        logWarning(QStringLiteral("No lock against a second instance: %1").arg(instance.error()));
        break;
    case SingleInstance::Result::Acquired:
        break;
    }

    QCoreApplication::setApplicationName(App.ProductTitle);
    setProgramFolder(QCoreApplication::applicationDirPath());
    useWritableProgramIni();

    try {
        // The start-up's own windows come and go before the main window shows.
        app.setQuitOnLastWindowClosed(false);
        const std::unique_ptr<TMain> main = CreateProgramWindows(ProgramArguments(argc, argv));
        if (App.StartupAbort)
            return 0;
        app.setQuitOnLastWindowClosed(true);
        main->show();
        RunProgramLoop();
    } catch (const std::exception &e) {
        showMessage(QString::fromLocal8Bit(e.what()), App.ProductTitle, MsgIcon::Error, MsgButtons::Ok, Placement());
    }
    return 0;
}

} // namespace qvl
