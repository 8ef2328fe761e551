#pragma once
// The commands that more than one window shows, one action each:
// - the commands that need the drive: the main window puts each action on its
//   menu item and on its tool button (`ToolBpr` DownLoad, `ToolBpw` UpLoad,
//   `ToolBpsr` PopDownLoad2, `ToolBpsw` PopUpLoad2, `ToolBpcp` PopComp,
//   `ToolBpanel` InvRunPLKV, `ToolBInvInfo` MonInvInfo); the link check and
//   the transfer lock switch them here;
// - the parameter table's commands: the table window's pop-up menu, the main
//   window's Parameter menu and its tool buttons show the same action, so
//   their checked and enabled states are always in step. They act on the
//   table window, so they are enabled only while it is open;
// - Save, which the table makes available after the first change to a set
//   loaded from a file.
// The busy lock tells the windows whether they take input.

#include <QAction>
#include <QHash>
#include <QList>
#include <QObject>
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
    // The parameter table's commands (named after the main window's items).
    QAction *const PopUndo2, *const PopRedo2, *const PopCopy2, *const PopSlct2, *const PopSlctUnlock2,
        *const PopChgDisp2, *const PopBlind2, *const PopDisp2, *const PopCVDisp2, *const PopQuick2,
        *const PopHexDisp2, *const PopDecDisp2, *const PopDef2, *const PopParaHelp2, *const PopFind2;
    // "Save" of the Files menu.
    QAction *const ParaSaveOverWrite;

    QList<QAction *> transferCommands() const;
    QList<QAction *> driveToolCommands() const;
    // The commands that act on the table window only: enabled only while it
    // is open (Quick is not one of them: it stays where the type offers it).
    QList<QAction *> tableOnlyCommands() const;
    // Every action of this object.
    bool owns(const QAction *action) const;

    // What the enabling rules want for a command. The command is enabled
    // when they want it, it is available and, for a table-only command, the
    // table window is open.
    void setEnabled(QAction *action, bool enabled);
    bool wantsEnabled(const QAction *action) const { return m_wanted.value(action, true); }
    // The table window opens or closes.
    void setTableOpen(bool open);
    bool tableOpen() const { return m_tableOpen; }
    // The transfers.
    void setTransfersEnabled(bool enabled);
    void setDriveToolsEnabled(bool enabled);

    // A command is unavailable until the window that handles it connects it
    // (the table window its commands); it stays disabled meanwhile, whatever
    // the link check and the transfer lock say. Made available, it takes
    // their state at the next switch.
    void setAvailable(QAction *action, bool available);
    bool isAvailable(const QAction *action) const { return !m_unavailable.contains(action); }

    // Busy lock: while monitoring samples the drive, or a drive operation
    // runs its loop (below), the main window takes no input and the table's
    // pop-up menu does not open by itself.
    bool mainWindowEnabled() const { return !busy(); }
    bool tablePopupAutoPopup() const { return !busy(); }
    // Monitoring samples the drive (or no longer does).
    void setBusy(bool busy);

    // Drive operation lock: while a whole-table transfer, a selected
    // transfer or the Key Pad runs (their loops let events in), no command of
    // the main window or of the table window acts, however it is invoked (a
    // menu, a tool button, a key, an assistive tool), and the program does
    // not end: a command must not re-enter the running operation, and the
    // port must stay open under its exchange. Taken by a DriveOperation for
    // its lifetime; operations may nest.
    bool commandsHeld() const { return !m_operations.isEmpty(); }
    // What a drive operation does, for the word that says why the program
    // does not end while it runs.
    enum class DriveWork { Transfer, Comparison, KeyPad, LinkSearch };
    class DriveOperation {
    public:
        explicit DriveOperation(DriveWork work = DriveWork::Transfer);
        ~DriveOperation();
        DriveOperation(const DriveOperation &) = delete;
        DriveOperation &operator=(const DriveOperation &) = delete;
    };
    // The innermost operation running (Transfer when none runs).
    DriveWork runningWork() const { return m_operations.isEmpty() ? DriveWork::Transfer : m_operations.last(); }

    // Every command available and enabled, unchecked and visible, the table
    // closed, not busy, no operation held (tests).
    void reset();

Q_SIGNALS:
    void busyChanged(bool busy);
    void tableOpenChanged(bool open);

private:
    SharedActions();
    QAction *make(const char *name, const char *text);
    void switchCommand(QAction *action, bool enabled);
    void apply(QAction *action);
    bool busy() const { return m_busy || !m_operations.isEmpty(); }
    void setOperations(const QList<DriveWork> &operations);
    bool m_busy = false;
    QList<DriveWork> m_operations;
    bool m_tableOpen = false;
    QSet<const QAction *> m_unavailable;
    QHash<const QAction *, bool> m_wanted;
};

} // namespace qvl
