#pragma once
// The main window: a menu bar and a tool bar at the top of the screen, and
// the hub through which the other windows reach the program's shared state.
// Its creation runs the whole start-up (the choice of language and drive and
// the loading of the type's data); showing it applies the language texts and
// the enabling rules of the drive type.
//
// Each command is declared once, in the table of QVL_Main.cpp that the menus,
// the tool bar and the language texts are built from. The parameter table's
// commands are handled by the table window: they stay unavailable until that
// window connects them, and the table-only ones are disabled while the table
// is closed (see setCommandAvailable and SharedActions).

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/MessageService.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWindow;

namespace qvl {

class AulTimeUnitDialog;
class TParameter;
class TQVLOptionDialog;

class TMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TMain(QWidget *parent = nullptr);
    ~TMain() override;

    // --- Start-up --------------------------------------------------------
    // The creation event: the start-up road chosen by the first argument.
    void FormCreate(const QStringList &arguments);

    enum class SelectResult { Loaded, Cancelled, Aborted };
    // Shows the start-up form and loads the chosen type; shows the form
    // again while the chosen type's data cannot be loaded. Cancelled: the
    // user cancelled the form (nothing was committed or loaded by this run).
    SelectResult StartTypeSelect();
    // The start-up's last menu work: the plug-in item, the type's PC tools
    // and the file comparison item.
    void CompleteStartupMenus();
    void ReadPathSettings();

    // --- Show time ---------------------------------------------------------
    void FormShow();
    void ApplyMainLanguage();
    void SetPrinterList();
    void SetCvMenuEnable();
    void SetQuickMenuVisible();
    void SetParaHelpFile();

    // --- Handlers ----------------------------------------------------------
    void ToolBlineClick();
    // New, Open, Save, Save As (app/FileCommands).
    void ParaMakeNewClick();
    void ParaOpenClick();
    void ParaSaveOverWriteClick();
    void ParaSaveChangeNameClick();
    // "Parameter Import", "Parameter Export", "Parameter Comparison": the
    // whole-table transfers in the transfer window, then the port closed.
    void DownLoadClick();
    void UpLoadClick();
    void PopCompClick();
    void ParaImport();
    void ParaExport();
    void ParaCompare();
    // The table's grid takes the focus when the table window is open.
    void focusTableGrid();
    // "Parameter Table": shows the table window.
    void ParameterEditorClick();
    // "Maintenance Mode": the access dialog; "About": the About box.
    void MMIMtClick();
    void VersionClick();
    void AddRemoveTypeClick();
    void MonChartClick();
    void MonInvInfoClick();
    void PrintClick();
    void PrintSetupClick();
    // "Key Pad": the on-screen keypad, modal.
    void InvRunPLKVClick();
    // "Show Parameter Help": the current row's help page.
    void PopParaHelp2Click();
    // The table window opens and closes: the table's commands and "Parameter
    // Table" follow it.
    void connectTableWindow(TParameter *table);
    void RS232C1Click();
    // "Environment Options": the options dialog, modal.
    void MMItoolsSettingClick();
    // Exit: the window's close, which every way of ending the program takes
    // (Files > Exit, the close box, a quit asked of the program). While a
    // drive operation runs the program does not end and says why; else the
    // questions of FormClose, then EndProgram.
    void ToolsEndClick();
    void MMItoolsHelpClick();
    // The form's help event: opens the help file last built; handled.
    bool FormHelp();
    void InvRunClick();
    void InvStopClick();
    void FormActivate();
    // False while monitoring samples the drive or a drive operation runs
    // (SharedActions::commandsHeld).
    bool FormCloseQuery();
    // The close: asks before unsaved edits are lost, writes the last
    // folders, closes the port. False when the close was cancelled.
    bool FormClose();
    // Why the program does not end now: a box that does not hold up the
    // running operation.
    void ShowWhyNotEnding();
    // The session ends without a question (SIGTERM, SIGHUP): the table's
    // unsaved edits and a run's unsaved samples are kept beside the program
    // ini for the next start, the last folders are written, every window
    // goes and the program ends. The boxes and dialogs on the screen go as
    // if cancelled. A drive operation running then stops at its next step
    // (a monitoring run at its next sample, whose samples so far are kept;
    // an export between two writes, leaving the record of what it wrote for
    // the next start; the Key Pad at its next poll), and the program ends
    // once it has; one still running a few seconds later is cut off, the
    // port let go first.
    void EndSession();
    // The desktop asks before it ends the session. Where it lets the program
    // ask (`mayAsk`), the questions of the close; where not, what is not
    // saved is kept as EndSession keeps it. Either way the close that follows
    // asks nothing more about the work as it stands. False when the user
    // keeps the session from ending.
    bool CommitSession(bool mayAsk);
    // Once the first activation is over: what the last session's end kept is
    // offered.
    void OfferKeptWork();
    // Every other window of the program goes (its modal dialogs with their
    // loops, the previews), and the program's event loop ends.
    void EndProgram();

    // --- Menus and tool bar -------------------------------------------------
    QMenu *FileMenu;
    QAction *ParaMakeNew, *ParaOpen, *ParaSaveOverWrite, *ParaSaveChangeName, *PrintSetup, *Print, *RS232C1,
        *ToolsEnd;
    QMenu *ParameterMenu;
    QAction *ParameterEditor, *PopUndo2, *PopRedo2, *PopCopy2, *DownLoad, *UpLoad, *PopDownLoad2, *PopUpLoad2,
        *PopComp, *PopSlct2, *PopSlctUnlock2, *PopChgDisp2, *PopBlind2, *PopDisp2, *PopCVDisp2, *PopQuick2,
        *PopHexDisp2, *PopDecDisp2, *PopDef2, *PopParaHelp2, *PopFind2;
    QAction *InvRunPLKV;
    QMenu *Monitor;
    QAction *MonInvInfo, *MonChart;
    QMenu *option;
    QAction *MMItoolsSetting, *AddRemoveType, *MMIMt;
    QMenu *Help1;
    QAction *MMItoolsHelp, *Version;
    // Never shown; it exists for the shortcuts F9 and Shift+F9.
    QMenu *Inveter;
    QAction *InvRun, *InvStop;

    QToolBar *ToolBar2;
    QToolButton *ToolBline; // the link check, showing the link lamp
    QAction *ToolButton7;   // the separator before Quick

    // The file dialogs' filters and titles (set by ApplyMainLanguage).
    FileDialogRequest OpenDialog1; // parameter files
    FileDialogRequest SaveDialog1; // parameter files and the table export
    FileDialogRequest OpenDialog2; // type data files

    // --- Hidden state -------------------------------------------------------
    QStringList cbPrinter;     // printer names, each cut before its first "."
    bool StartUp = false;      // the start-up is complete
    bool AssOp = false;        // the drive identity came from a file
    bool CommentsChk = false;  // a file comment is staged for the page setup
    QString CommentsBuff;
    QStringList UserList;      // keys of the type's Info.ini [User]
    // Items of the Tools menu before the PC-tool entries.
    int ToolsFixedCount = 0;
    // "Parameter File Comparison", made once the start-up has chosen a drive.
    QAction *PopFileComp = nullptr;

    // A command's availability: a command without a handler of its own here
    // (one the table window handles) is disabled until that window makes it
    // available, whatever the enabling rules say; then it follows the rules.
    void setCommandAvailable(QAction *action, bool available);
    bool isCommandAvailable(const QAction *action) const;
    // The main window's enabling rules set a command through here.
    void setCommandEnabled(QAction *action, bool enabled);
    // Connects a command of this window's menus to its handler through the
    // one gate every invocation passes: nothing acts while a drive operation
    // runs, and only `anyWindow` keys act while monitoring samples the drive.
    void connectCommand(QAction *action, std::function<void()> handler, bool anyWindow = false);
    // A command through that gate; one asked for while an exchange drains
    // the line waits for it.
    void runCommand(const std::function<void()> &handler, bool anyWindow);
    // How soon a command put off by an exchange on the line looks again.
    static constexpr int kCommandAfterDrainMs = 50;

    // What the main window asks of the monitoring window; its keys act only
    // while it is showing. Empty until that window exists.
    struct MonitoringWindow {
        std::function<bool()> Showing;
        std::function<void()> DriveRun;
        std::function<void()> DriveStop;
        // Its run stops at the next sample.
        std::function<void()> StopRun;
        // The last run's samples are in no file yet.
        std::function<bool()> RecordingUnsaved;
        // Writes them as a monitor file; false with *error.
        std::function<bool(const QString &path, QString *error)> KeepRecording;
        // Shows the window with the samples of a monitor file, as samples
        // in no file of the user's yet; false when they were not opened.
        std::function<bool(const QString &path)> OpenKeptRecording;
    } MonitorWindow;

    // The options dialog, made when first opened and kept for the run.
    TQVLOptionDialog *OptionDialog = nullptr;

    // The multi-rating and time-unit question of the drive check, shown over
    // this window (the program entry installs it).
    std::unique_ptr<AulTimeUnitDialog> AulDialog;

    // The end of a process whose drive operation did not stop within the
    // session end's grace, the port closed already (replaceable for tests).
    std::function<void()> CutOffAtSessionEnd;

    // The printers of the system (replaceable for tests).
    std::function<QStringList()> PrinterNames;
    // Opens a help file with the desktop's viewer (replaceable for tests).
    // Shows a page of a compiled help file in the program's help window;
    // false with the reason when the file cannot be shown (replaceable for
    // tests).
    std::function<bool(const QString &path, const QString &page, const QString &anchor, QString *error)>
        OpenHelpViewer;

    // Where this window's message boxes go.
    static Placement boxPlacement() { return Placement::mainWindow(); }
    // Cuts a printer name before its first ".".
    static QString printerListName(const QString &name);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's commands, menus and tool bar, from its table of commands.
    void buildCommands();
    void buildMenus();
    QAction *followerOf(QAction *command, bool whileTableOpen);
    // The common road of the three whole-table transfers (0 import, 1
    // export, 2 comparison with the drive).
    void runWholeTable(int mode);
    void buildToolBar();
    void setLampImage(int image);
    void focusWindowChanged(QWindow *focus);
    // After the first show, once the start-up is over: the first
    // activation's work, whether or not the desktop gives the window focus.
    void firstActivationAfterShow();
    // Shows the table window, placed under this window the first time;
    // `activate`: raised and given the focus.
    void showTableWindow(bool activate);
    void fitHeightToToolBar();

    // The close's questions: unsaved edits, unsaved samples, changed blind
    // marks. False when the user cancelled.
    bool askCloseQuestions();
    // What the user let go, or what was kept, at the session's end: the
    // close that follows asks nothing while the work is as it was then.
    bool workAsAgreed() const;
    void agreeToWork();
    // The table's edits and the run's samples kept for the next start.
    void keepUnsavedWork();
    void keepUnsavedTable();
    void keepUnsavedRecording();
    // The session's end once no drive operation runs: what is not saved is
    // kept, the port let go, every window goes and the program ends.
    void finishSessionEnd();
    // The modal windows on the screen (boxes, dialogs, their file dialogs)
    // go as if cancelled, the last opened first.
    void closeModalWindows();
    // SavePath, LoadPath and MonPath to the program ini; a failure is shown
    // in a box (waited for when `wait`).
    void writeLastFolders(bool wait);

    struct AgreedWork {
        int edits = -1; // -1: nothing agreed
        bool samples = false;
    } m_agreed;
    bool m_sessionEnding = false;
    bool m_shown = false;
    bool m_tablePlaced = false;
    // The table window was placed before this window's frame was known: it
    // is placed again when this window first shows on the screen.
    bool m_placeTableWhenExposed = false;
    QSet<const QAction *> m_unavailable;
    // What the enabling rules last asked for each command (enabled if absent).
    QHash<const QAction *, bool> m_wanted;
    // The commands in the order of the table they are built from.
    QList<QAction *> m_commands;
    QPointer<QWindow> m_lastFocus;
    // The link lamp's pictures (error, idle, busy), made when first shown.
    QIcon m_lampIcons[3];
};

// The main window, for the program's life.
extern TMain *Main;

} // namespace qvl
