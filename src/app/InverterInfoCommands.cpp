/*
 * Gathers the drive information into a result window and shows it modally, once the communication
 * check has passed. The window is filled before it opens, and the port is closed only after the
 * user has dismissed it.
 */
#include "app/InverterInfoCommands.h"

#include <QWidget>
#include <memory>

#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "monitor/InverterInfo.h"
#include "monitor/InverterInfoReports.h"
#include "monitor/QVL_Mon.h"
#include "model/TypeXmlFile.h"
#include "platform/MessageService.h"
#include "table/QVL_Rep.h"

namespace qvl {

void MonInvInfoClick(QWidget &main)
{
    if (!CheckCommunication()) {
        showMessage(Msg(3), boxCaption(), MsgIcon::Warning, MsgButtons::Ok, Placement::mainWindow());
        return;
    }
    Model.WorkMode = 4;
    auto result = std::make_unique<TResultForm1>(&main);
    result->DockUnder = &main;
    ResultForm1 = result.get();
    if (Monitoring) {
        ReadInverterInfo(*Monitoring);
    } else {
        // Without the monitoring window there are no trip names to look up.
        InverterInfoLists lists;
        // Empty lists are passed, so the report is still written.
        WriteInverterInfo(result->Report, lists, QStringList(), QStringList(), Placement::mainWindow());
    }
    result->exec();
    // Cleared before the window is destroyed, so that the global pointer is never left dangling.
    ResultForm1 = nullptr;
    result.reset();
    if (Link.CommPortOpen)
        CloseCommPort();
}

} // namespace qvl
