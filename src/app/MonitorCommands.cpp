#include "app/MonitorCommands.h"

#include <QMenu>

#include "app/QVL_Main.h"
#include "monitor/QVL_Mon.h"

namespace qvl {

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
    window->FormCreate();
}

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
