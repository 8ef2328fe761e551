/*
 * Holds one QAction per shared command and works out its enabled state from three inputs: the
 * state last asked for, whether the command is available, and, for the table's commands, whether
 * the table window is open. For the object's own actions a setter records its input first and then
 * recomputes through apply(), so a command switched on while it cannot act comes alive later
 * without being asked again. The busy state is derived the same way, from a monitoring flag and a
 * stack of running drive operations, and its signal goes out only when the combined answer flips.
 */
#include "state/SharedActions.h"

#include "platform/ResetForTests.h"

namespace qvl {

SharedActions &SharedActions::instance()
{
    static SharedActions actions;
    return actions;
}
static const ResetForTests sharedActionsReset([] { SharedActions::instance().reset(); }, ResetPhase::Link);

// The parent is more than ownership here: owns() recognises an action by it, and reset() finds the
// actions as direct children.
QAction *SharedActions::make(const char *name, const char *text)
{
    auto *a = new QAction(QString::fromLatin1(text), this);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// make() runs before m_wanted, m_unavailable and the other state members exist, so it may use only
// the QObject base. apply() reads those members and has to wait for the constructor body.
SharedActions::SharedActions()
    : DownLoad(make("DownLoad", "Parameter Import")),
      UpLoad(make("UpLoad", "Parameter Export")),
      PopDownLoad2(make("PopDownLoad2", "Selected Parameter Import")),
      PopUpLoad2(make("PopUpLoad2", "Selected Parameter Export")),
      PopComp(make("PopComp", "Parameter Comparison")),
      InvRunPLKV(make("InvRunPLKV", "Key Pad")),
      MonInvInfo(make("MonInvInfo", "Inverter Info.")),
      PopUndo2(make("PopUndo2", "Undo")),
      PopRedo2(make("PopRedo2", "Redo")),
      PopCopy2(make("PopCopy2", "Copy")),
      PopSlct2(make("PopSlct2", "Select")),
      PopSlctUnlock2(make("PopSlctUnlock2", "Select Clear")),
      PopChgDisp2(make("PopChgDisp2", "'Changed' Only")),
      PopBlind2(make("PopBlind2", "Blind")),
      PopDisp2(make("PopDisp2", "All Parameters")),
      PopCVDisp2(make("PopCVDisp2", "Current/Voltage")),
      PopQuick2(make("PopQuick2", "Quick")),
      PopHexDisp2(make("PopHexDisp2", "Hex.")),
      PopDecDisp2(make("PopDecDisp2", "Dec.")),
      PopDef2(make("PopDef2", "Shipment")),
      PopParaHelp2(make("PopParaHelp2", "Show Parameter Help")),
      PopFind2(make("PopFind2", "Find")),
      ParaSaveOverWrite(make("ParaSaveOverWrite", "Save"))
{
    // The view commands show their state as a check mark (and a pressed
    // tool button); their handlers set it, not the click.
    for (QAction *a : {PopChgDisp2, PopBlind2, PopCVDisp2, PopQuick2})
        a->setCheckable(true);
    // The table starts closed, so its commands start disabled; the other actions keep QAction's
    // enabled default, which agrees with wantsEnabled() answering true for an unrecorded action.
    for (QAction *a : tableOnlyCommands())
        apply(a);
}

QList<QAction *> SharedActions::transferCommands() const
{
    return {DownLoad, UpLoad, PopDownLoad2, PopUpLoad2, PopComp};
}

QList<QAction *> SharedActions::driveToolCommands() const
{
    return {InvRunPLKV, MonInvInfo};
}

QList<QAction *> SharedActions::tableOnlyCommands() const
{
    return {PopUndo2,   PopRedo2,    PopCopy2,    PopDownLoad2, PopUpLoad2, PopChgDisp2,  PopCVDisp2, PopSlct2,
            PopSlctUnlock2, PopBlind2, PopDisp2, PopHexDisp2, PopDecDisp2, PopDef2, PopParaHelp2, PopFind2};
}

bool SharedActions::owns(const QAction *action) const
{
    return action && action->parent() == this;
}

void SharedActions::apply(QAction *action)
{
    bool on = wantsEnabled(action) && isAvailable(action);
    if (!m_tableOpen && tableOnlyCommands().contains(action))
        on = false;
    action->setEnabled(on);
}

void SharedActions::setEnabled(QAction *action, bool enabled)
{
    // The wish is kept even when apply() leaves the action off: Undo asked for while the table is
    // closed becomes enabled once setTableOpen(true) runs.
    m_wanted.insert(action, enabled);
    apply(action);
}

void SharedActions::switchCommand(QAction *action, bool enabled)
{
    if (owns(action))
        setEnabled(action, enabled);
    else
        action->setEnabled(enabled && isAvailable(action));
}

void SharedActions::setTableOpen(bool open)
{
    if (m_tableOpen == open)
        return;
    m_tableOpen = open;
    // The actions are switched before the signal, so a receiver already sees their new enabled
    // states.
    for (QAction *a : tableOnlyCommands())
        apply(a);
    Q_EMIT tableOpenChanged(open);
}

void SharedActions::setTransfersEnabled(bool enabled)
{
    for (QAction *a : transferCommands())
        switchCommand(a, enabled);
}

void SharedActions::setDriveToolsEnabled(bool enabled)
{
    for (QAction *a : driveToolCommands())
        switchCommand(a, enabled);
}

void SharedActions::setAvailable(QAction *action, bool available)
{
    if (available)
        m_unavailable.remove(action);
    else
        m_unavailable.insert(action);
    // An own action is recomputed from its recorded wish at once. For another object's action no
    // wish is looked up, so it is only switched off here.
    if (owns(action))
        apply(action);
    else if (!available)
        action->setEnabled(false);
}

void SharedActions::setBusy(bool busy)
{
    // Comparing the combined state keeps the signal quiet when monitoring stops while a drive
    // operation still runs.
    const bool before = this->busy();
    m_busy = busy;
    if (this->busy() != before)
        Q_EMIT busyChanged(this->busy());
}

void SharedActions::setOperations(const QList<DriveWork> &operations)
{
    const bool before = busy();
    m_operations = operations;
    if (busy() != before)
        Q_EMIT busyChanged(busy());
}

SharedActions::DriveOperation::DriveOperation(DriveWork work)
{
    SharedActions &s = instance();
    s.setOperations(s.m_operations + QList<DriveWork>{work});
}

SharedActions::DriveOperation::~DriveOperation()
{
    SharedActions &s = instance();
    QList<DriveWork> operations = s.m_operations;
    // The last entry is taken to be this object's, so locks must end in the reverse order of their
    // start, as scoped objects do. The list may be empty if reset() ran meanwhile.
    if (!operations.isEmpty())
        operations.removeLast();
    s.setOperations(operations);
}

void SharedActions::reset()
{
    m_unavailable.clear();
    m_wanted.clear();
    m_tableOpen = false;
    // The wishes, the unavailable set and the table flag are cleared above because apply() reads
    // them. tableOpenChanged is not sent.
    for (QAction *a : findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
        a->setChecked(false);
        a->setVisible(true);
        apply(a);
    }
    setOperations({});
    setBusy(false);
}

} // namespace qvl
