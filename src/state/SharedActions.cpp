#include "state/SharedActions.h"

#include "platform/ResetForTests.h"

namespace qvl {

SharedActions &SharedActions::instance()
{
    static SharedActions actions;
    return actions;
}
static const ResetForTests sharedActionsReset([] { SharedActions::instance().reset(); }, ResetPhase::Link);

QAction *SharedActions::make(const char *name, const char *text)
{
    auto *a = new QAction(QString::fromLatin1(text), this);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

SharedActions::SharedActions()
    : DownLoad(make("DownLoad", "Parameter Import")),
      UpLoad(make("UpLoad", "Parameter Export")),
      PopDownLoad2(make("PopDownLoad2", "Selected Parameter Import")),
      PopUpLoad2(make("PopUpLoad2", "Selected Parameter Export")),
      PopComp(make("PopComp", "Parameter Comparison")),
      InvRunPLKV(make("InvRunPLKV", "Key Pad")),
      MonInvInfo(make("MonInvInfo", "Inverter Info."))
{
}

void SharedActions::setTableActions(QAction *popDownLoad, QAction *popUpLoad)
{
    PopDownLoad = popDownLoad;
    PopUpLoad = popUpLoad;
}

QList<QAction *> SharedActions::transferCommands() const
{
    return {DownLoad, UpLoad, PopDownLoad2, PopUpLoad2, PopComp};
}

QList<QAction *> SharedActions::driveToolCommands() const
{
    return {InvRunPLKV, MonInvInfo};
}

void SharedActions::switchCommand(QAction *action, bool enabled)
{
    action->setEnabled(enabled && isAvailable(action));
}

void SharedActions::setTransfersEnabled(bool enabled)
{
    for (QAction *a : transferCommands())
        switchCommand(a, enabled);
    if (PopDownLoad)
        switchCommand(PopDownLoad, enabled);
    if (PopUpLoad)
        switchCommand(PopUpLoad, enabled);
}

void SharedActions::setDriveToolsEnabled(bool enabled)
{
    for (QAction *a : driveToolCommands())
        switchCommand(a, enabled);
}

void SharedActions::setAvailable(QAction *action, bool available)
{
    if (available) {
        m_unavailable.remove(action);
    } else {
        m_unavailable.insert(action);
        action->setEnabled(false);
    }
}

void SharedActions::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void SharedActions::reset()
{
    PopDownLoad = nullptr;
    PopUpLoad = nullptr;
    m_unavailable.clear();
    setTransfersEnabled(true);
    setDriveToolsEnabled(true);
    setBusy(false);
}

} // namespace qvl
