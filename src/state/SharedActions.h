#pragma once
// The commands that need the drive, shared by the windows that show them:
// the main window puts each action on its menu item and on its tool button
// (`ToolBpr` DownLoad, `ToolBpw` UpLoad, `ToolBpsr` PopDownLoad2, `ToolBpsw`
// PopUpLoad2, `ToolBpcp` PopComp, `ToolBpanel` InvRunPLKV, `ToolBInvInfo`
// MonInvInfo); the parameter table window registers its own two items while
// it exists. The link check and the transfer lock switch them here, and the
// busy lock tells the windows whether they take input.

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

namespace qvl {

class SharedActions final : public QObject {
    Q_OBJECT

public:
    static SharedActions &instance();

    // Transfers.
    QAction *const DownLoad;     // "Parameter Import"
    QAction *const UpLoad;       // "Parameter Export"
    QAction *const PopDownLoad2; // "Selected Parameter Import"
    QAction *const PopUpLoad2;   // "Selected Parameter Export"
    QAction *const PopComp;      // "Parameter Comparison"
    // Drive tools.
    QAction *const InvRunPLKV;   // "Key Pad"
    QAction *const MonInvInfo;   // "Inverter Info."

    // The parameter table window's "Selected Parameter Import" and
    // "Selected Parameter Export"; null while that window does not exist.
    QPointer<QAction> PopDownLoad;
    QPointer<QAction> PopUpLoad;
    void setTableActions(QAction *popDownLoad, QAction *popUpLoad);

    QList<QAction *> transferCommands() const;
    QList<QAction *> driveToolCommands() const;
    // The transfers (and the table window's two items when it exists).
    void setTransfersEnabled(bool enabled);
    void setDriveToolsEnabled(bool enabled);

    // A command whose handler is not part of the program yet stays disabled,
    // whatever the link check and the transfer lock say. Made available
    // again, it takes their state at the next switch.
    void setAvailable(QAction *action, bool available);
    bool isAvailable(const QAction *action) const { return !m_unavailable.contains(action); }

    // Busy lock: while monitoring samples the drive the main window takes
    // no input and the table's pop-up menu does not open by itself.
    bool mainWindowEnabled() const { return !m_busy; }
    bool tablePopupAutoPopup() const { return !m_busy; }
    void setBusy(bool busy);

    // Every command available and enabled, not busy, no table items (tests).
    void reset();

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    SharedActions();
    QAction *make(const char *name, const char *text);
    void switchCommand(QAction *action, bool enabled);
    bool m_busy = false;
    QSet<const QAction *> m_unavailable;
};

} // namespace qvl
