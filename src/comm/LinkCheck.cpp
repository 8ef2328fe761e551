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

// The link check's probe on the open port: "0000" read. One answer lost on
// a working line (noise, a drive busy for a moment) does not make the link
// count as down: the probe is asked once more, after the line has settled as
// after every failed exchange.
bool probeAnswered()
{
    for (int probe = 0; probe < kLinkProbes; ++probe)
        if (readDriveNumber(QStringLiteral("0000"), linkExchangeOptions()).ok)
            return true;
    return false;
}

bool CheckCommunication()
{
    if (Monitor.MonitorRunning)
        return false;

    if (OpenCommPort() != 0) {
        disableAll();
        return false;
    }

    if (!probeAnswered()) {
        CloseCommPort();
        disableAll();
        return false;
    }

    SharedActions &actions = SharedActions::instance();
    actions.setTransfersEnabled(!RSset.SpDrv1);
    actions.setDriveToolsEnabled(true);
    return true;
}

bool LinkLossWatch::lost(const ExchangeResult &result)
{
    switch (result.failure) {
    case ExchangeFailure::TimeOut:
    case ExchangeFailure::SendTimeOut:
    case ExchangeFailure::PortError:
        ++m_unanswered;
        break;
    case ExchangeFailure::Refused:
        // Nothing went out: the link was not asked.
        break;
    case ExchangeFailure::None:
    case ExchangeFailure::ShortAnswer:
    case ExchangeFailure::BadCheck:
    case ExchangeFailure::WrongEcho:
    case ExchangeFailure::OutOfStep:
    case ExchangeFailure::Exception:
        m_unanswered = 0;
        break;
    }
    if (m_unanswered < kLinkProbes)
        return false;
    // The parameters may be what the drive does not answer: the link
    // check's probe decides.
    m_unanswered = 0;
    return !probeAnswered();
}

void UpdateBusyLock()
{
    SharedActions::instance().setBusy(Monitor.MonitorRunning);
}

} // namespace qvl
