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

    // One answer lost on a working line (noise, a drive busy for a moment)
    // does not make the link count as down: the probe is asked once more,
    // after the line has settled as after every failed exchange.
    bool answered = false;
    for (int probe = 0; probe < kLinkProbes && !answered; ++probe)
        answered = readDriveNumber(QStringLiteral("0000"), linkExchangeOptions()).ok;
    if (!answered) {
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
