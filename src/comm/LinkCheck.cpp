#include "comm/LinkCheck.h"

#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "state/MonitorState.h"

namespace qvl {

namespace {
void disableAll()
{
    SharedActions &actions = SharedActions::instance();
    actions.setTransfersEnabled(false);
    actions.setDriveToolsEnabled(false);
}
} // namespace

bool CheckCommunication()
{
    if (Monitor.MonitorRunning)
        return false;

    if (OpenCommPort() != 0) {
        disableAll();
        return false;
    }

    if (!readDriveNumber(QStringLiteral("0000"), linkExchangeOptions()).ok) {
        CloseCommPort();
        disableAll();
        return false;
    }

    SharedActions &actions = SharedActions::instance();
    actions.setTransfersEnabled(!RSset.SpDrv1);
    actions.setDriveToolsEnabled(true);
    return true;
}

void UpdateBusyLock()
{
    SharedActions::instance().setBusy(Monitor.MonitorRunning);
}

} // namespace qvl
