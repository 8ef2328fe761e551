#include "app/InverterInfoCommands.h"
#include "app/PrintCommands.h"
#include "app/QVL_Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrinterInfo>
#include <QSessionManager>
#include <QShowEvent>
#include <QTimer>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "app/QVL_EnvOpDialog.h"
#include "app/QVL_Top.h"
#include "app/ToolIcons.h"
#include "app/StartWithFileMain.h"
#include "app/SafetyPlugin.h"
#include "app/QVL_Ver.h"
#include "app/QVL_SU.h"
#include "app/FileCommands.h"
#include "app/FileCompare.h"
#include "app/MonitorCommands.h"
#include "app/PcToolMenu.h"
#include "app/ProgramEntry.h"
#include "app/QVL_TypeMaint.h"
#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/Exchange.h"
#include "comm/LinkCheck.h"
#include "comm/LinkLamp.h"
#include "comm/QVL_COM.h"
#include "comm/QVL_LKV.h"
#include "identify/AulTimeUnit.h"
#include "identify/DriveIdentity.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "identify/QVL_AUL.h"
#include "model/TypeData.h"
#include "state/MonitorState.h"
#include "table/QVL_ParaTable.h"
#include "table/QVL_Rep.h"
#include "table/Transfer.h"
#include "table/Working.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ProcessSignals.h"
#include "platform/HelpWindow.h"
#include "platform/WindowActivation.h"

namespace qvl {

TMain *Main = nullptr;

namespace {

const QString kMain = QStringLiteral("Main");
// How long the end of the session waits for a running drive operation, and
// how often it looks whether the operation has stopped.
constexpr int kSessionEndGraceMs = 5000;
constexpr int kSessionEndPollMs = 20;
const QString kOptions = QStringLiteral("Options");

// The commands of the main window, each declared once: where it goes, its
// texts in the language file's [Main] with the built-in English ones, its
// key, its handler and its tool button. The menus, the tool bar and the
// language texts are all built from here.

// A text of the language file's [Main]; a null key: a fixed text.
struct MainText {
    const char *key;
    const char *english;
};

// Where a command goes: a menu, the menu bar itself (an item of its own that
// follows the command), the never-shown menu of the window's keys, or only
// the tool bar.
enum class Place { ToolBarOnly, FileMenu, ParameterMenu, MenuBar, Monitor, Tools, Help, Keys };

struct MenuSpec {
    Place place;
    QMenu *TMain::*member; // null: the menu bar itself
    const char *name;
    MainText title;
    bool shown; // false: never shown; its commands act through the window's keys
};

// In the order of the menu bar.
const MenuSpec kMenus[] = {
    {Place::FileMenu, &TMain::FileMenu, "FileMenu", {"Menu1", "Files"}, true},
    {Place::ParameterMenu, &TMain::ParameterMenu, "ParameterMenu", {"Menu2", "Parameter"}, true},
    {Place::MenuBar, nullptr, nullptr, {nullptr, nullptr}, true},
    {Place::Monitor, &TMain::Monitor, "Monitor", {"Menu4", "Monitoring"}, true},
    {Place::Tools, &TMain::option, "option", {"Menu5", "Tools"}, true},
    {Place::Help, &TMain::Help1, "Help1", {"Menu6", "Help"}, true},
    // The drive run and stop keys act on the monitoring window, from any
    // window of the program.
    {Place::Keys, &TMain::Inveter, "Inveter", {nullptr, "Inverter"}, false},
};

// A command's tool button. Slots order the tool bar; their tens are the
// groups that a separator parts.
struct ToolSpec {
    const char *button; // null: no tool button; its picture: toolButtonIcon
    int slot;
    MainText hint;
};

enum CommandFlag : unsigned {
    NoFlags = 0,
    SeparatorBefore = 1, // on its menu
    StartsDisabled = 2,  // until the enabling rules enable it
    AnyWindow = 4,       // its key works in every window of the program
    // It acts whatever runs; its handler says why it does nothing while the
    // drive is busy (Exit).
    WhileBusy = 8,
};

struct CommandSpec {
    const char *name;                      // objectName
    QAction *TMain::*member;               // null: the window keeps no member for it
    QAction *const SharedActions::*shared; // null: the window's own command
    // Null: the table window handles the command and makes it available
    // when it connects it (see setCommandAvailable).
    void (TMain::*handler)();
    Place place;
    unsigned flags;
    QKeyCombination shortcut; // Qt::Key_unknown: none
    MainText caption;
    ToolSpec tool;
};

constexpr ToolSpec kNoTool{nullptr, 0, {nullptr, nullptr}};

// In menu order; the tool bar follows the slots.
const CommandSpec kCommands[] = {
    {"ToolBlineAction", nullptr, nullptr, &TMain::ToolBlineClick, Place::ToolBarOnly, NoFlags, {},
     {nullptr, "Communication Check"}, {"ToolBline", 0, {"ToolB1", "Communication Check"}}},

    {"ParaMakeNew", &TMain::ParaMakeNew, nullptr, &TMain::ParaMakeNewClick, Place::FileMenu, NoFlags, Qt::CTRL | Qt::Key_N,
     {"Menu11", "New"}, {"ToolBnew", 10, {"ToolB2", "New"}}},
    {"ParaOpen", &TMain::ParaOpen, nullptr, &TMain::ParaOpenClick, Place::FileMenu, NoFlags, Qt::CTRL | Qt::Key_O,
     {"Menu12", "Open"}, {"ToolBopen", 11, {"ToolB3", "Open"}}},
    {"ParaSaveOverWrite", &TMain::ParaSaveOverWrite, &SharedActions::ParaSaveOverWrite, &TMain::ParaSaveOverWriteClick, Place::FileMenu, NoFlags, {},
     {"Menu13", "Save"}, {"ToolBsav", 12, {"ToolB4", "Save"}}},
    {"ParaSaveChangeName", &TMain::ParaSaveChangeName, nullptr, &TMain::ParaSaveChangeNameClick, Place::FileMenu, NoFlags, {},
     {"Menu14", "Save As"}, {"ToolBsavas", 13, {"ToolB5", "Save As"}}},
    {"PrintSetup", &TMain::PrintSetup, nullptr, &TMain::PrintSetupClick, Place::FileMenu, SeparatorBefore, {},
     {"Menu16", "Page Setup"}, {"ToolBprinter", 14, {"ToolB6", "Page Setup"}}},
    {"Print", &TMain::Print, nullptr, &TMain::PrintClick, Place::FileMenu, NoFlags, {},
     {"Menu17", "Print"}, {"ToolBprint", 15, {"ToolB7", "Preview and Print"}}},
    {"RS232C1", &TMain::RS232C1, nullptr, &TMain::RS232C1Click, Place::FileMenu, SeparatorBefore, {},
     {"Menu18", "RS-232C Setup"}, {"ToolBrs", 16, {"ToolB8", "RS-232C Setup"}}},
    {"ToolsEnd", &TMain::ToolsEnd, nullptr, &TMain::ToolsEndClick, Place::FileMenu, SeparatorBefore | WhileBusy, {},
     {"Menu19", "Exit"}, kNoTool},

    {"ParameterEditor", &TMain::ParameterEditor, nullptr, &TMain::ParameterEditorClick, Place::ParameterMenu, NoFlags, {},
     {"Menu21", "Parameter Table"},
     {"ToolBTable", 20, {"ToolB9", "Parameter Table"}}},
    {"PopUndo2", &TMain::PopUndo2, &SharedActions::PopUndo2, nullptr, Place::ParameterMenu, SeparatorBefore, Qt::CTRL | Qt::Key_Z,
     {"Menu22", "Undo"}, {"ToolBundo", 21, {"ToolB10", "Undo"}}},
    {"PopRedo2", &TMain::PopRedo2, &SharedActions::PopRedo2, nullptr, Place::ParameterMenu, NoFlags, Qt::CTRL | Qt::ALT | Qt::Key_Z,
     {"Menu23", "Redo"}, {"ToolBredo", 22, {"ToolB11", "Redo"}}},
    {"PopCopy2", &TMain::PopCopy2, &SharedActions::PopCopy2, nullptr, Place::ParameterMenu, SeparatorBefore, Qt::CTRL | Qt::Key_C,
     {"Menu24", "Copy"}, kNoTool},
    {"DownLoad", &TMain::DownLoad, &SharedActions::DownLoad, &TMain::DownLoadClick, Place::ParameterMenu, SeparatorBefore, {},
     {"Menu25", "Parameter Import"}, {"ToolBpr", 23, {"ToolB12", "Parameter Import"}}},
    {"UpLoad", &TMain::UpLoad, &SharedActions::UpLoad, &TMain::UpLoadClick, Place::ParameterMenu, NoFlags, {},
     {"Menu26", "Parameter Export"}, {"ToolBpw", 24, {"ToolB13", "Parameter Export"}}},
    {"PopDownLoad2", &TMain::PopDownLoad2, &SharedActions::PopDownLoad2, nullptr, Place::ParameterMenu,
     SeparatorBefore, Qt::Key_F3, {"Menu27", "Selected Parameter Import"},
     {"ToolBpsr", 25, {"ToolB14", "Selected Parameter Import"}}},
    {"PopUpLoad2", &TMain::PopUpLoad2, &SharedActions::PopUpLoad2, nullptr, Place::ParameterMenu, NoFlags,
     Qt::Key_F2, {"Menu28", "Selected Parameter Export"},
     {"ToolBpsw", 26, {"ToolB15", "Selected Parameter Export"}}},
    {"PopComp", &TMain::PopComp, &SharedActions::PopComp, &TMain::PopCompClick, Place::ParameterMenu, SeparatorBefore, {},
     {"Menu2j", "Parameter Comparison"},
     {"ToolBpcp", 27, {"ToolB21", "Parameter Comparison"}}},
    {"PopSlct2", &TMain::PopSlct2, &SharedActions::PopSlct2, nullptr, Place::ParameterMenu, SeparatorBefore, Qt::CTRL | Qt::Key_S,
     {"Menu2a", "Select"}, kNoTool},
    {"PopSlctUnlock2", &TMain::PopSlctUnlock2, &SharedActions::PopSlctUnlock2, nullptr, Place::ParameterMenu, NoFlags,
     Qt::CTRL | Qt::ALT | Qt::Key_S, {"Menu2b", "Select Clear"}, kNoTool},
    {"PopChgDisp2", &TMain::PopChgDisp2, &SharedActions::PopChgDisp2, nullptr, Place::ParameterMenu, SeparatorBefore, {},
     {"Menu29", "'Changed' Only"}, kNoTool},
    {"PopBlind2", &TMain::PopBlind2, &SharedActions::PopBlind2, nullptr, Place::ParameterMenu, NoFlags, {},
     {"Menu2c", "Blind"}, kNoTool},
    {"PopDisp2", &TMain::PopDisp2, &SharedActions::PopDisp2, nullptr, Place::ParameterMenu, StartsDisabled, {},
     {"Menu2d", "All Parameters"}, kNoTool},
    {"PopCVDisp2", &TMain::PopCVDisp2, &SharedActions::PopCVDisp2, nullptr, Place::ParameterMenu, SeparatorBefore, {},
     {"Menu2l", "Current/Voltage"}, {"ToolBCV", 29, {"ToolB24", "Current/Voltage"}}},
    {"PopQuick2", &TMain::PopQuick2, &SharedActions::PopQuick2, nullptr, Place::ParameterMenu, NoFlags, {},
     {"Menu2k", "Quick"}, {"ToolBQuick", 30, {"ToolB23", "Quick"}}},
    {"PopHexDisp2", &TMain::PopHexDisp2, &SharedActions::PopHexDisp2, nullptr, Place::ParameterMenu, SeparatorBefore, {},
     {"Menu2e", "Hex."}, kNoTool},
    {"PopDecDisp2", &TMain::PopDecDisp2, &SharedActions::PopDecDisp2, nullptr, Place::ParameterMenu, NoFlags, {},
     {"Menu2f", "Dec."}, kNoTool},
    {"PopDef2", &TMain::PopDef2, &SharedActions::PopDef2, nullptr, Place::ParameterMenu, SeparatorBefore, {},
     {"Menu2g", "Shipment"}, kNoTool},
    {"PopParaHelp2", &TMain::PopParaHelp2, &SharedActions::PopParaHelp2, &TMain::PopParaHelp2Click, Place::ParameterMenu, SeparatorBefore, Qt::Key_F10,
     {"Menu2h", "Show Parameter Help"}, kNoTool},
    {"PopFind2", &TMain::PopFind2, &SharedActions::PopFind2, nullptr, Place::ParameterMenu, SeparatorBefore, Qt::CTRL | Qt::Key_F,
     {"Menu2i", "Find"}, {"ToolBfind", 28, {"ToolB16", "Find"}}},

    {"InvRunPLKV", &TMain::InvRunPLKV, &SharedActions::InvRunPLKV, &TMain::InvRunPLKVClick, Place::MenuBar, NoFlags, {},
     {"Menu3", "Key Pad"}, {"ToolBpanel", 40, {"ToolB17", "Key Pad"}}},

    {"MonInvInfo", &TMain::MonInvInfo, &SharedActions::MonInvInfo, &TMain::MonInvInfoClick, Place::Monitor, NoFlags, {},
     {"Menu41", "Inverter Info."},
     {"ToolBInvInfo", 50, {"ToolB22", "Inverter Infomation"}}},
    {"MonChart", &TMain::MonChart, nullptr, &TMain::MonChartClick, Place::Monitor, NoFlags, {},
     {"Menu42", "Monitor"}, {"ToolBmon", 51, {"ToolB18", "Monitoring"}}},

    {"MMItoolsSetting", &TMain::MMItoolsSetting, nullptr, &TMain::MMItoolsSettingClick, Place::Tools, NoFlags, {},
     {"Menu51", "Environment Options"},
     {"ToolBop", 60, {"ToolB19", "Environment Options"}}},
    {"AddRemoveType", &TMain::AddRemoveType, nullptr, &TMain::AddRemoveTypeClick, Place::Tools, NoFlags, {},
     {"Menu53", "Add/Remove type"}, kNoTool},
    {"MMIMt", &TMain::MMIMt, nullptr, &TMain::MMIMtClick, Place::Tools, NoFlags, {},
     {"Menu54", "Maintenance Mode"}, kNoTool},

    {"MMItoolsHelp", &TMain::MMItoolsHelp, nullptr, &TMain::MMItoolsHelpClick, Place::Help, NoFlags, Qt::Key_F1,
     {"Menu61", "Contents"}, {"ToolBhelp", 70, {"ToolB20", "Help"}}},
    {"Version", &TMain::Version, nullptr, &TMain::VersionClick, Place::Help, NoFlags, {},
     {"Menu62", "About"}, kNoTool},

    {"InvRun", &TMain::InvRun, nullptr, &TMain::InvRunClick, Place::Keys, AnyWindow, Qt::SHIFT | Qt::Key_F9,
     {nullptr, "Inverter Run"}, kNoTool},
    {"InvStop", &TMain::InvStop, nullptr, &TMain::InvStopClick, Place::Keys, AnyWindow, Qt::Key_F9,
     {nullptr, "Inverter Stop"}, kNoTool},
};

// The separator before Quick shows and hides with it.
const char *const kQuickSeparator = "ToolButton7";

QString mainText(const char *key, const char *def)
{
    return LangText(kMain, QString::fromLatin1(key), QString::fromLatin1(def));
}

QString mainText(const MainText &t)
{
    return mainText(t.key, t.english);
}

// The link lamp's picture: error, idle, busy.
QIcon lampIcon(int image)
{
    QColor c;
    switch (image) {
    case LinkLamp::Error: c = QColor(0xd0, 0x20, 0x20); break;
    case LinkLamp::Busy: c = QColor(0xf0, 0xb0, 0x00); break;
    default: c = QColor(0x20, 0xa0, 0x30); break;
    }
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.setBrush(c);
    p.drawEllipse(QRectF(4.5, 4.5, 15, 15));
    return QIcon(pm);
}

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(findPathNoCase(path)).isFile();
}

QString boxCaption()
{
    return Model.MsgBoxCaption.isEmpty() ? Msg(0) : Model.MsgBoxCaption;
}

} // namespace

TMain::TMain(QWidget *parent) : QMainWindow(parent)
{
    Main = this;
    // A program that starts is not ending.
    setProgramEnding(false);
    CutOffAtSessionEnd = [] { std::_Exit(0); };
    setObjectName(QStringLiteral("Main"));
    AulDialog = std::make_unique<QtAulTimeUnitDialog>(this);
    setWindowTitle(App.ProductTitle);
    // System menu and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    buildCommands();
    buildMenus();
    buildToolBar();

    // Nothing below the tool bar: the other windows place themselves there.
    auto *client = new QWidget(this);
    client->setFixedHeight(0);
    setCentralWidget(client);

    PrinterNames = [] { return QPrinterInfo::availablePrinterNames(); };
    OpenHelpViewer = [](const QString &path, const QString &page, const QString &anchor, QString *error) {
        return showHelpFile(path, page, anchor, error);
    };

    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        if (!kCommands[i].handler)
            setCommandAvailable(m_commands[i], false);
        if (kCommands[i].flags & StartsDisabled)
            setCommandEnabled(m_commands[i], false);
    }

    connect(&LinkLamp::instance(), &LinkLamp::imageChanged, this, [this](int image) { setLampImage(image); },
            Qt::DirectConnection);
    setLampImage(LinkLamp::instance().image());
    // While monitoring samples the drive the main window takes no input:
    // its menu, tool bars and client area, not the whole window, which would
    // take the windows it owns (the monitoring window among them) with it.
    connect(&SharedActions::instance(), &SharedActions::busyChanged, this, [this](bool busy) {
        menuBar()->setEnabled(!busy);
        for (QToolBar *bar : findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
            bar->setEnabled(!busy);
        if (centralWidget())
            centralWidget()->setEnabled(!busy);
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TMain::focusWindowChanged);
    // A request to end the program from outside (the session ending, a quit
    // asked of the application) goes through this window's close first.
    qApp->installEventFilter(this);
#if QT_CONFIG(sessionmanager)
    // The desktop's session ends: the close's questions where it lets the
    // program ask.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!StartUp)
            return;
        const bool mayAsk = manager.allowsInteraction();
        if (!CommitSession(mayAsk))
            manager.cancel();
        if (mayAsk)
            manager.release();
    });
#endif

    move(0, 0);
    fitHeightToToolBar();
}

TMain::~TMain()
{
    if (aulTimeUnitDialog() == AulDialog.get())
        setAulTimeUnitDialog(nullptr);
    if (Main == this)
        Main = nullptr;
}

void TMain::buildCommands()
{
    SharedActions &shared = SharedActions::instance();
    for (const CommandSpec &c : kCommands) {
        QAction *a = c.shared ? shared.*c.shared : nullptr;
        if (!a) {
            a = new QAction(QString::fromLatin1(c.caption.english), this);
            a->setObjectName(QString::fromLatin1(c.name));
        }
        if (c.member)
            this->*c.member = a;
        if (c.shortcut.key() != Qt::Key_unknown)
            a->setShortcut(QKeySequence(c.shortcut));
        if (c.flags & AnyWindow)
            a->setShortcutContext(Qt::ApplicationShortcut);
        if (c.handler) {
            const auto handler = c.handler;
            if (c.flags & WhileBusy)
                connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
            else
                connectCommand(a, [this, handler] { (this->*handler)(); }, c.flags & AnyWindow);
        }
        m_commands.append(a);
    }
}

void TMain::connectCommand(QAction *action, std::function<void()> handler, bool anyWindow)
{
    // Every way of invoking a command (menu, tool button, key, an assistive
    // tool) comes here. While a drive operation runs no command acts; while
    // monitoring samples the drive only the keys that serve every window
    // (the drive's run and stop) act.
    connect(action, &QAction::triggered, this,
            [this, handler = std::move(handler), anyWindow] { runCommand(handler, anyWindow); });
}

void TMain::runCommand(const std::function<void()> &handler, bool anyWindow)
{
    const SharedActions &s = SharedActions::instance();
    if (s.commandsHeld() || !(anyWindow || s.mainWindowEnabled()))
        return;
    // Asked for while an exchange drains the line for a late answer (an
    // assistive tool's press runs among what a drain lets run): the command
    // waits for the exchange, and acts once the line is free.
    if (exchangeOnTheLine()) {
        QTimer::singleShot(kCommandAfterDrainMs, this, [this, handler, anyWindow] { runCommand(handler, anyWindow); });
        return;
    }
    handler();
}

void TMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    for (const MenuSpec &m : kMenus) {
        QMenu *menu = nullptr;
        if (m.member) {
            menu = new QMenu(QString::fromLatin1(m.title.english), this);
            menu->setObjectName(QString::fromLatin1(m.name));
            this->*m.member = menu;
        }
        for (qsizetype i = 0; i < m_commands.size(); ++i) {
            const CommandSpec &c = kCommands[i];
            if (c.place != m.place)
                continue;
            QAction *a = m_commands[i];
            if (!menu) {
                menuBar()->addAction(followerOf(a, false));
                continue;
            }
            if (c.flags & SeparatorBefore)
                menu->addSeparator();
            if (SharedActions::instance().tableOnlyCommands().contains(a)) {
                // The table's commands show on this menu while the table
                // window is open; their keys work in this window too.
                menu->addAction(followerOf(a, true));
                addAction(a);
                continue;
            }
            menu->addAction(a);
            if (!m.shown)
                addAction(a);
        }
        if (menu && m.shown)
            bar->addMenu(menu);
    }
}

QAction *TMain::followerOf(QAction *command, bool whileTableOpen)
{
    // A menu item of its own that follows the command: a menu bar shows an
    // action's picture in place of its text, and the table's commands show
    // on the Parameter menu only while the table window is open (hiding the
    // command itself would hide its tool button and lose its key).
    auto *item = new QAction(command->text(), this);
    item->setObjectName(command->objectName() + QStringLiteral("MenuItem"));
    auto follow = [command, item, whileTableOpen] {
        QString text = command->text();
        if (!command->shortcut().isEmpty())
            text += u'\t' + command->shortcut().toString(QKeySequence::NativeText);
        item->setText(text);
        item->setEnabled(command->isEnabled());
        item->setCheckable(command->isCheckable());
        item->setChecked(command->isChecked());
        item->setVisible(command->isVisible() && (!whileTableOpen || SharedActions::instance().tableOpen()));
    };
    connect(command, &QAction::changed, item, follow);
    if (whileTableOpen)
        connect(&SharedActions::instance(), &SharedActions::tableOpenChanged, item, follow);
    connect(item, &QAction::triggered, command, [command] { command->trigger(); });
    follow();
    return item;
}

void TMain::buildToolBar()
{
    ToolBar2 = new QToolBar(QStringLiteral("ToolBar2"), this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    ToolBar2->setFloatable(false);
    ToolBar2->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, ToolBar2);

    QList<qsizetype> tools;
    for (qsizetype i = 0; i < m_commands.size(); ++i)
        if (kCommands[i].tool.button)
            tools.append(i);
    std::stable_sort(tools.begin(), tools.end(),
                     [](qsizetype a, qsizetype b) { return kCommands[a].tool.slot < kCommands[b].tool.slot; });

    int group = -1;
    for (qsizetype i : tools) {
        const ToolSpec &t = kCommands[i].tool;
        QAction *a = m_commands[i];
        if (group >= 0 && t.slot / 10 != group) {
            QAction *separator = ToolBar2->addSeparator();
            if (a == PopQuick2) {
                ToolButton7 = separator;
                ToolButton7->setObjectName(QString::fromLatin1(kQuickSeparator));
            }
        }
        group = t.slot / 10;
        if (a->icon().isNull())
            a->setIcon(toolButtonIcon(QString::fromLatin1(t.button)));
        // A menu shows a view's check mark, not its button.
        if (a->isCheckable())
            a->setIconVisibleInMenu(false);
        ToolBar2->addAction(a);
        if (QWidget *w = ToolBar2->widgetForAction(a))
            w->setObjectName(QString::fromLatin1(t.button));
    }
    ToolBline = ToolBar2->findChild<QToolButton *>(QStringLiteral("ToolBline"));
}

void TMain::fitHeightToToolBar()
{
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setMinimumWidth(639);
    if (QLayout *l = layout())
        l->activate();
    const QSize hint = sizeHint();
    resize(qMax(639, hint.width()), hint.height());
    setFixedHeight(hint.height());
}

void TMain::setLampImage(int image)
{
    // Each picture is made once: the lamp changes at every read, and a new
    // picture each time left a new greyed copy in the pixmap cache while the
    // tool bar was disabled (during every monitoring run).
    const int k = image >= 0 && image < 3 ? image : LinkLamp::Idle;
    if (m_lampIcons[k].isNull())
        m_lampIcons[k] = lampIcon(k);
    if (QAction *a = ToolBline->defaultAction())
        a->setIcon(m_lampIcons[k]);
    ToolBline->repaint();
}

// --- Command availability ---------------------------------------------------

void TMain::setCommandAvailable(QAction *action, bool available)
{
    SharedActions &shared = SharedActions::instance();
    if (shared.owns(action)) {
        shared.setAvailable(action, available);
        return;
    }
    if (available) {
        m_unavailable.remove(action);
        action->setEnabled(m_wanted.value(action, true));
    } else {
        m_unavailable.insert(action);
        action->setEnabled(false);
    }
}

bool TMain::isCommandAvailable(const QAction *action) const
{
    return !m_unavailable.contains(action) && SharedActions::instance().isAvailable(action);
}

void TMain::setCommandEnabled(QAction *action, bool enabled)
{
    SharedActions &shared = SharedActions::instance();
    if (shared.owns(action)) {
        shared.setEnabled(action, enabled);
        return;
    }
    m_wanted.insert(action, enabled);
    action->setEnabled(enabled && isCommandAvailable(action));
}

// --- Start-up ---------------------------------------------------------------

void TMain::FormCreate(const QStringList &arguments)
{
    move(0, 0);
    fitHeightToToolBar();
    const QString file = arguments.size() > 1 ? arguments[1] : QString();
    if (file.isEmpty()) {
        StartTypeSelect();
        return;
    }
    // Started with a parameter file: its type and values without the
    // start-up form (unless the file asks for it).
    StartWithFileArgument(*this, file);
    if (!App.StartupAbort)
        CompleteStartupMenus();
}

void TMain::CompleteStartupMenus()
{
    // The safety plug-in's item, then the PC tools of the type after the
    // fixed Tools items, and the file comparison after "Parameter Comparison".
    SafetyDllLoad(*this);
    ToolsFixedCount = static_cast<int>(option->actions().size());
    PclPctAdd(*this, *option);
    if (!PopFileComp)
        PopFileComp = FileCompMenuAdd(*this);
}

void TMain::ReadPathSettings()
{
    const IniFile ini(App.ProgramIniPath);
    App.SaveFolder = toInternalPath(ini.readString(QStringLiteral("File"), QStringLiteral("SavePath"), App.AppDir));
    App.LoadFolder = toInternalPath(ini.readString(QStringLiteral("File"), QStringLiteral("LoadPath"), App.AppDir));
    qvl::Monitor.MonitorFolder =
        toInternalPath(ini.readString(QStringLiteral("Monitor"), QStringLiteral("MonPath"), App.AppDir));
    App.SaveFileName.clear();
    App.CurrentFileName.clear();
    qvl::Monitor.MonitorFileName.clear();
}

TMain::SelectResult TMain::StartTypeSelect()
{
    // The form comes back as long as the chosen type's data cannot be
    // loaded; from then on it offers Cancel, so that there is a way out.
    bool retry = false;
    Model.BlindMode = false;
    Model.BlindCount = 0;
    for (;;) {
        ReadPathSettings();
        int result = Ttype::ResultNone;
        {
            Ttype form;
            type = &form;
            form.Retry = retry;
            if (App.StartupAbort)
                return SelectResult::Aborted;
            form.exec();
            result = form.Result;
        }
        if (App.StartupAbort)
            return SelectResult::Aborted;
        if (result == Ttype::ResultCancel) {
            if (isVisible())
                return SelectResult::Cancelled;
            // At start-up there is no type to go back to: the program ends.
            showMessage(Msg(85), boxCaption(), MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
            App.StartupAbort = true;
            return SelectResult::Aborted;
        }

        TParameters *p = NewParameters();
        p->FormCreate();
        if (App.StartupAbort)
            return SelectResult::Aborted;
        LoadInvTable();
        if (App.StartupAbort)
            return SelectResult::Aborted;
        LoadCapFile();
        if (App.StartupAbort)
            return SelectResult::Aborted;
        if (InitUParaTable())
            break;
        retry = true;
    }

    const inverter &inv = Model.CurrentInverter;
    setWindowTitle(App.ProductTitle + u' ' + inv.TypeForm + inv.CapaForm + QStringLiteral(" (CPU Ver.") + inv.CpuVer +
                   u')');
    Model.DispLastIndex = Model.UserParaLastIndex;
    setCommandEnabled(ParaSaveOverWrite, false);
    CompleteStartupMenus();
    return SelectResult::Loaded;
}

// --- Show time ----------------------------------------------------------------

void TMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        if (QWindow *w = windowHandle())
            w->installEventFilter(this);
        FormShow();
        // A desktop that does not give a new window the focus (or none at
        // all) must not leave the table empty until the user clicks here.
        QMetaObject::invokeMethod(this, &TMain::firstActivationAfterShow, Qt::QueuedConnection);
    }
}

bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    // A quit while this window is open asks what closing it asks; refused,
    // the program goes on with every window as it was (the quit would close
    // the other windows first, in no set order).
    if (event->type() == QEvent::Quit && watched == qApp && isVisible() && !close())
        return true;
    if (m_placeTableWhenExposed && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        m_placeTableWhenExposed = false;
        if (Parameter && Parameter->isVisible())
            Parameter->placeUnder(this);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMain::firstActivationAfterShow()
{
    if (App.StartupAbort || !isVisible() || App.MainActivationStage != 0)
        return;
    FormActivate();
}

void TMain::FormShow()
{
    if (App.StartupAbort) {
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    ApplyMainLanguage();
    SetPrinterList();
    SetCvMenuEnable();
    SetQuickMenuVisible();
    SetParaHelpFile();
    MMIMt->setVisible(true);
    // The table is there from the start, under this window, which keeps
    // the focus.
    showTableWindow(false);
    MainData.DrvChkAct = true;
    StartUp = true;
    AssOp = false;

    IniFile ini(App.ProgramIniPath);
    QVLOption.Userid = ini.readString(kOptions, QStringLiteral("Userid"));
    QVLOption.Password = ReadMemberPassword(ini);
    QVLOption.URL = ini.readString(kOptions, QStringLiteral("URL"));
}

void TMain::ApplyMainLanguage()
{
    const inverter &inv = Model.CurrentInverter;
    const bool writerUnitFiles =
        IniFile(App.TypeInfoIniPath).readBool(QStringLiteral("Setup"), QStringLiteral("MLD_flt"), false);
    QString keypadFiles;
    GetXmlPara(QStringLiteral("MIRVANT_CFG"), inv.TypeForm, inv.CpuVer, &keypadFiles);
    if (keypadFiles.isEmpty())
        keypadFiles = QStringLiteral("0");

    OpenDialog1.filter = mainText("OpenFile1", "Parameter Datas (*.qvl)|*.qvl|TOLBREX Config Data (*.cfg)|*.cfg|"
                                               "MIRVANT Parameter Data (*.cfg)|*.cfg");
    SaveDialog1.filter = mainText("SaveFile1", "Parameter Datas (*.qvl)|*.qvl|Parameter Table Datas (*.csv)|*.csv");
    if (writerUnitFiles) {
        const QString f = mainText("File1", "TOLBREX Config Data (*.cfg)|*.cfg");
        OpenDialog1.filter += u'|' + f;
        SaveDialog1.filter += u'|' + f;
    }
    if (keypadFiles == QLatin1String("1")) {
        const QString f = mainText("File2", "MIRVANT Parameter Data (*.cfg)|*.cfg");
        OpenDialog1.filter += u'|' + f;
        SaveDialog1.filter += u'|' + f;
    }
    OpenDialog1.filter += u'|' + mainText("File0", "All Files (*.*)|*.*");
    OpenDialog2.filter = mainText("OpenFile2", "Inv Type Datas (*.inv)|*.inv|Inv Capa Datas (*.cap)|*.cap");
    OpenDialog1.title = mainText("ToolB3", "Open");
    OpenDialog2.title = OpenDialog1.title;

    for (const MenuSpec &m : kMenus)
        if (m.member && m.title.key)
            (this->*m.member)->setTitle(mainText(m.title));
    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        const CommandSpec &c = kCommands[i];
        QAction *a = m_commands[i];
        if (c.caption.key)
            a->setText(mainText(c.caption));
        if (c.tool.hint.key)
            a->setToolTip(mainText(c.tool.hint));
        else if (c.caption.key)
            a->setToolTip(a->text());
    }
}

QString TMain::printerListName(const QString &name)
{
    const qsizetype dot = name.indexOf(u'.');
    return dot >= 0 ? name.left(dot) : name;
}

void TMain::SetPrinterList()
{
    if (!QVLOption.PrinterChk.Checked())
        return;
    cbPrinter.clear();
    for (const QString &name : PrinterNames())
        cbPrinter.append(printerListName(name));
    const bool any = !cbPrinter.isEmpty();
    setCommandEnabled(PrintSetup, any);
    setCommandEnabled(Print, any);
}

void TMain::SetCvMenuEnable()
{
    setCommandEnabled(PopCVDisp2, !MainData.ListBuff.isEmpty());
}

void TMain::SetQuickMenuVisible()
{
    Model.QuickCount = IniFile(App.TypeInfoIniPath).readInteger(QStringLiteral("Setup"), QStringLiteral("Quick"), 0);
    const bool quick = Model.QuickCount > 0;
    ToolButton7->setVisible(quick);
    PopQuick2->setVisible(quick);
}

void TMain::SetParaHelpFile()
{
    const inverter &inv = Model.CurrentInverter;
    const QString ext = QVLOption.WinHelpSlct.Checked() ? QStringLiteral("hlp") : QStringLiteral("chm");
    QString folder;
    QString named;
    if (GetXmlPara(QStringLiteral("ParameterHelp"), inv.TypeForm, inv.CpuVer, nullptr, &named) == 1)
        folder = confinedPath(App.AppDir, named);
    if (folder.isEmpty())
        folder = App.TypeFolder;
    const QString primary = joinPath(folder, inv.TypeForm + u'(' + App.LanguageCode + QStringLiteral(").") + ext);
    const QString fallback = joinPath(folder, inv.TypeForm + QStringLiteral("(Eng).") + ext);
    App.ParaHelpFilePath = primary;
    bool found = true;
    if (isFile(primary))
        App.ParaHelpFilePath = findPathNoCase(primary);
    else if (isFile(fallback))
        App.ParaHelpFilePath = findPathNoCase(fallback);
    else
        found = false;
    setCommandEnabled(PopParaHelp2, found);
}

// --- Handlers -------------------------------------------------------------------

void TMain::ToolBlineClick()
{
    if (!CheckCommunication()) {
        showRSset(this);
        QCoreApplication::processEvents();
        Link.PortErrorShown = 0;
        CheckCommunication();
    }
    if (Link.CommPortOpen)
        CloseCommPort();
}

void TMain::ParameterEditorClick()
{
    if (!Parameter || !ParameterEditor->isEnabled())
        return;
    showTableWindow(true);
}

void TMain::showTableWindow(bool activate)
{
    if (!Parameter)
        return;
    // Under this window, the first time it shows.
    if (!m_tablePlaced) {
        m_tablePlaced = true;
        Parameter->placeUnder(this);
        m_placeTableWhenExposed = !windowHandle() || !windowHandle()->isExposed();
    }
    Parameter->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    Parameter->show();
    Parameter->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (activate) {
        Parameter->raise();
        Parameter->activateWindow();
    }
}

void TMain::connectTableWindow(TParameter *table)
{
    connect(table, &TParameter::shown, this, [this] { setCommandEnabled(ParameterEditor, false); });
    connect(table, &TParameter::closed, this, [this] { setCommandEnabled(ParameterEditor, true); });
    connect(table, &TParameter::helpRequested, this, &TMain::MMItoolsHelpClick);
    table->Table.ShowHelp = [this](const QString &file, const QString &page, const QString &anchor) {
        QString error;
        if (!OpenHelpViewer || !OpenHelpViewer(file, page, anchor, &error))
            showMessage(Msg(5) + u'\n' + file + (error.isEmpty() ? QString() : u'\n' + error), boxCaption(),
                        MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
    };
}

void TMain::PopParaHelp2Click()
{
    if (Parameter && PopParaHelp2->isEnabled())
        Parameter->Table.PopParaHelpClick();
}

// --- File commands ----------------------------------------------------------------

void TMain::ParaMakeNewClick()
{
    qvl::ParaMakeNewClick(*this);
}

void TMain::ParaOpenClick()
{
    qvl::ParaOpenClick(*this);
}

void TMain::ParaSaveOverWriteClick()
{
    qvl::ParaSaveOverWriteClick(*this);
}

void TMain::ParaSaveChangeNameClick()
{
    qvl::ParaSaveChangeNameClick(*this);
}

// --- Whole-table transfers ------------------------------------------------------

void TMain::DownLoadClick()
{
    if (!DownLoad->isEnabled())
        return;
    ParaImport();
    if (Link.CommPortOpen)
        CloseCommPort();
}

void TMain::UpLoadClick()
{
    if (!UpLoad->isEnabled())
        return;
    ParaExport();
    if (Link.CommPortOpen)
        CloseCommPort();
}

void TMain::PopCompClick()
{
    if (!PopComp->isEnabled())
        return;
    ParaCompare();
    if (Link.CommPortOpen)
        CloseCommPort();
}

void TMain::ParaImport()
{
    runWholeTable(0);
}

void TMain::ParaExport()
{
    runWholeTable(1);
}

void TMain::ParaCompare()
{
    runWholeTable(2);
}

void TMain::runWholeTable(int mode)
{
    const bool compare = mode == 2;
    const SharedActions::DriveOperation operation(compare ? SharedActions::DriveWork::Comparison
                                                          : SharedActions::DriveWork::Transfer);
    // A drive that answers after the time-out is named, not taken for a lost link.
    const LinkLossWatch link;
    const bool linkUp = CheckCommunication();
    if (RSset.SpDrv1)
        return;
    const int settings = AulTimeUnitCheck(linkUp);
    if (settings != AulCheckAgreed) {
        // A drive read that failed there is a link that failed; a table that
        // took the drive's settings is not what the command was given for.
        if (settings == AulCheckNotChecked)
            showMessage(LinkFailureText(link), boxCaption(), MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
        else if (settings == AulCheckTableTaken)
            showMessage(TableTookDriveSettingsText(), boxCaption(), MsgIcon::Information, MsgButtons::Ok,
                        boxPlacement());
        focusTableGrid();
        return;
    }
    // The guard that lets the drive take the transfer; without it nothing
    // is transferred.
    const bool allRows = mode == 0 || QVLOption.SUMode.Checked();
    if (!linkUp || !WriteTransferGuard(allRows ? kTransferGuardAccess : kTransferGuardRelease)) {
        showMessage(LinkFailureText(link), boxCaption(), MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
        focusTableGrid();
        return;
    }
    Model.ShowWorkResult = true;
    auto *result = new TResultForm1(this);
    result->DockUnder = this;
    ResultForm1 = result;
    Model.WorkLastRow = allRows ? Model.ParaLastIndex : Model.UserParaLastIndex;
    Model.WorkMode = mode;
    if (!compare)
        MainData.ComCancel = false;

    bool go = true;
    if (!compare || QVLOption.TypCapChk.Checked())
        DriveTypeCheck();
    if (!compare && (!MainData.TypeCheck || !MainData.FormCheck) &&
        (QVLOption.TypCapChk.Checked() || MainData.ComCancel))
        go = false;

    if (go && WorkBar) {
        WorkBar->CentreOver = this;
        WorkBar->Label2->hide();
        WorkBar->exec();
        QCoreApplication::processEvents();
        if (Model.WorkStarted) {
            const bool wanted =
                compare ? (QVLOption.CompResult.Checked() || QVLOption.ParaResult.Checked()) : QVLOption.ParaResult.Checked();
            if (Model.ShowWorkResult && wanted)
                result->exec();
            if (!compare && Parameter)
                Parameter->InitParaTable(false, true, true);
        }
    }
    ResultForm1 = nullptr;
    delete result;
    Model.WorkStarted = false;
    focusTableGrid();
}

void TMain::focusTableGrid()
{
    if (Parameter && !ParameterEditor->isEnabled() && Parameter->StringGrid1->focusPolicy() != Qt::NoFocus)
        Parameter->StringGrid1->setFocus();
}

void TMain::InvRunPLKVClick()
{
    if (!InvRunPLKV->isEnabled())
        return;
    {
        const SharedActions::DriveOperation operation(SharedActions::DriveWork::KeyPad);
        ShowKeyPad(this);
    }
    // The Key Pad's end: a window's close left the port to it.
    if (Link.CommPortOpen)
        CloseCommPort();
}

void TMain::MMIMtClick()
{
    qvl::MMIMtClick(*this);
}

void TMain::VersionClick()
{
    ShowAboutBox(this);
}

void TMain::AddRemoveTypeClick()
{
    qvl::AddRemoveTypeClick(*this);
}

void TMain::MonChartClick()
{
    qvl::MonChartClick(*this);
}

void TMain::MonInvInfoClick()
{
    qvl::MonInvInfoClick(*this);
}

void TMain::PrintClick()
{
    qvl::PrintClick(*this);
}

void TMain::PrintSetupClick()
{
    qvl::PrintSetupClick(*this);
}

void TMain::RS232C1Click()
{
    showRSset(this);
    QCoreApplication::processEvents();
    Link.PortErrorShown = 0;
}

void TMain::MMItoolsSettingClick()
{
    // One dialog for the run: it opens again on the tab last used.
    if (!OptionDialog)
        OptionDialog = new TQVLOptionDialog(this);
    else
        OptionDialog->FormShow();
    const int undoDepth = QVLOption.UndoMaxSet.Position;
    OptionDialog->exec();
    // A new undo depth starts the history afresh.
    if (Parameter && QVLOption.UndoMaxSet.Position != undoDepth)
        Parameter->Table.ClearUndoRedo();
    // The table follows the shipment column and the colours at once.
    if (Parameter) {
        Parameter->Table.SetColumnRatios();
        Parameter->FormResize();
        Parameter->StringGrid1->viewport()->update();
    }
}

void TMain::ToolsEndClick()
{
    close();
}

void TMain::MMItoolsHelpClick()
{
    App.HelpFilePath = joinPath(App.AppDir, App.ProductTitle + u'(' + App.LanguageCode + QStringLiteral(").chm"));
    FormHelp();
}

bool TMain::FormHelp()
{
    const QString path = findPathNoCase(App.HelpFilePath);
    if (App.HelpFilePath.isEmpty() || !QFileInfo(path).isFile()) {
        showMessage(Msg(118) + u'\n' + App.HelpFilePath, boxCaption(), MsgIcon::Warning, MsgButtons::Ok,
                    boxPlacement());
        return true;
    }
    QString error;
    if (!OpenHelpViewer || !OpenHelpViewer(path, QString(), QString(), &error))
        showMessage(Msg(5) + u'\n' + path + (error.isEmpty() ? QString() : u'\n' + error), boxCaption(),
                    MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
    return true;
}

void TMain::InvRunClick()
{
    if (MonitorWindow.Showing && MonitorWindow.Showing() && MonitorWindow.DriveRun)
        MonitorWindow.DriveRun();
}

void TMain::InvStopClick()
{
    if (MonitorWindow.Showing && MonitorWindow.Showing() && MonitorWindow.DriveStop)
        MonitorWindow.DriveStop();
}

void TMain::focusWindowChanged(QWindow *focus)
{
    QWindow *previous = m_lastFocus;
    m_lastFocus = focus;
    if (!focus || focus != windowHandle() || !m_shown || App.StartupAbort)
        return;
    if (App.MainActivationStage == 0) {
        FormActivate();
        return;
    }
    // Another window of the program gave the focus back; a switch from
    // another program, a message box or a file dialog, or a focus change
    // under a modal dialog, is no activation.
    if (isActivationFromProgramWindow(previous) && !aModalDialogIsOpen())
        FormActivate();
}

void TMain::FormActivate()
{
    // As the table window's: the running check owns the link.
    if (AulTimeUnitCheckRunning())
        return;
    const bool offerLastInverter = ReadOfferLastInverter(IniFile(App.ProgramIniPath));
    const bool portWasOpen = Link.CommPortOpen;
    bool linkUp = false;
    if (!offerLastInverter)
        linkUp = CheckCommunication();

    const bool runStop = QVLOption.MonInvDrive.Checked() && QVLOption.MonInvDrive.Enabled;
    InvRun->setEnabled(runStop);
    InvStop->setEnabled(runStop);

    if (App.MainActivationStage != 0) {
        // The check of a later activation leaves no port open behind it
        // (a port that was open already stays as it was).
        if (Link.CommPortOpen && !portWasOpen)
            CloseCommPort();
        return;
    }
    App.MainActivationStage = 1;
    // The maintenance user kept from the last run.
    LoadCurrentUser(*this);
    // Table and drive agree on the multi-rating and the time unit (a type
    // taken from a file has them from the file). Without the link nothing is
    // compared; a read that fails leaves the settings unchecked, which this
    // first activation does not report.
    if (!App.OpenedWithFile)
        SettleStartupSettings(linkUp);
    if (Link.CommPortOpen)
        CloseCommPort();
    // The maintenance user comes with maintenance mode.
    if (Parameter)
        Parameter->InitParaTable(true, true, false);
    App.MainActivationStage = 2;
    QMetaObject::invokeMethod(this, &TMain::OfferKeptWork, Qt::QueuedConnection);
}

bool TMain::FormCloseQuery()
{
    return !qvl::Monitor.MonitorRunning && !SharedActions::instance().commandsHeld();
}

bool TMain::askCloseQuestions()
{
    // Unsaved edits of the table: the question of New and Open; Cancel keeps
    // the program open. The same for the samples of the last run.
    if (!mayDiscardEdits() || !MayDiscardRecording(*this))
        return false;
    // Changed blind marks may go to the type's list first; Cancel keeps the
    // program open.
    return !(QVLOption.ParaDisp.Checked() && Parameter && Parameter->isVisible() &&
             Parameter->Table.ConfirmSaveBlindPreset() == 0);
}

namespace {

int currentEdits()
{
    return Parameter ? qMax(0, Parameter->Table.EditCount) : 0;
}

} // namespace

bool TMain::workAsAgreed() const
{
    const bool samples = MonitorWindow.RecordingUnsaved && MonitorWindow.RecordingUnsaved();
    return m_agreed.edits >= 0 && m_agreed.edits == currentEdits() && m_agreed.samples == samples;
}

void TMain::agreeToWork()
{
    m_agreed.edits = currentEdits();
    m_agreed.samples = MonitorWindow.RecordingUnsaved && MonitorWindow.RecordingUnsaved();
}

void TMain::keepUnsavedWork()
{
    keepUnsavedTable();
    keepUnsavedRecording();
}

void TMain::keepUnsavedTable()
{
    bool kept = false;
    QString error;
    // Nobody may be there to answer: the boxes are not waited for.
    if (!KeepUnsavedTable(*this, &kept, &error))
        showNotice(NotSavedText(KeptTablePath(), error), boxCaption(), MsgIcon::Warning, boxPlacement());
}

void TMain::keepUnsavedRecording()
{
    bool kept = false;
    QString error;
    if (!KeepUnsavedRecording(*this, &kept, &error))
        showNotice(NotSavedText(KeptRecordingPath(), error), boxCaption(), MsgIcon::Warning, boxPlacement());
}

void TMain::writeLastFolders(bool wait)
{
    IniFile ini(App.ProgramIniPath);
    ini.deferWrites();
    ini.writeString(QStringLiteral("File"), QStringLiteral("SavePath"), App.SaveFolder);
    ini.writeString(QStringLiteral("File"), QStringLiteral("LoadPath"), App.LoadFolder);
    ini.writeString(QStringLiteral("Monitor"), QStringLiteral("MonPath"), qvl::Monitor.MonitorFolder);
    if (ini.commit())
        return;
    if (wait)
        ShowNotSaved(ini.fileName(), ini.lastError(), boxPlacement());
    else
        showNotice(NotSavedText(ini.fileName(), ini.lastError()), boxCaption(), MsgIcon::Warning, boxPlacement());
}

bool TMain::FormClose()
{
    if (!workAsAgreed() && !askCloseQuestions())
        return false;
    writeLastFolders(true);
    ReleaseCommPort();
    closeHelpWindow();
    SafetyDllFree();
    return true;
}

bool TMain::CommitSession(bool mayAsk)
{
    if (mayAsk) {
        if (!askCloseQuestions())
            return false;
    } else {
        keepUnsavedWork();
    }
    agreeToWork();
    return true;
}

void TMain::EndSession()
{
    if (m_sessionEnding)
        return;
    m_sessionEnding = true;
    // From here nobody answers: no box waits, and a running drive operation
    // stops at its next step.
    setProgramEnding(true);
    // The table's edits first, while nothing else has moved.
    if (!workAsAgreed())
        keepUnsavedTable();
    writeLastFolders(false);
    closeHelpWindow();
    if (qvl::Monitor.MonitorRunning && MonitorWindow.StopRun)
        MonitorWindow.StopRun();
    // The boxes and dialogs on the screen go as if cancelled, so that what
    // waits under them goes on to its end.
    closeModalWindows();
    if (!DriveOperationRunning()) {
        finishSessionEnd();
        return;
    }
    // The running operation stops at its next step; what it leaves (the
    // samples of a stopped run) is kept once it has.
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this, watch] {
        closeModalWindows();
        if (DriveOperationRunning())
            return;
        watch->stop();
        watch->deleteLater();
        finishSessionEnd();
    });
    watch->start(kSessionEndPollMs);
    // The session's end does not wait for an operation without end.
    QTimer::singleShot(kSessionEndGraceMs, this, [this] {
        if (!DriveOperationRunning())
            return;
        logWarning(QStringLiteral("A drive operation still runs at the end of the session: it is cut off."));
        CloseCommPort();
        if (CutOffAtSessionEnd)
            CutOffAtSessionEnd();
    });
}

void TMain::finishSessionEnd()
{
    // What the stopped operation left: the samples of its run.
    if (!workAsAgreed())
        keepUnsavedWork();
    ReleaseCommPort();
    SafetyDllFree();
    hide();
    EndProgram();
}

void TMain::OfferKeptWork()
{
    if (App.StartupAbort || !isVisible())
        return;
    OfferKeptTable(*this);
    OfferKeptRecording(*this);
    OfferCutExportRecord(*this);
}

void TMain::ShowWhyNotEnding()
{
    const char *key = "ExitWhileTransfer";
    const char *english = "A transfer with the drive is running. Let it end or cancel it, then exit.";
    if (qvl::Monitor.MonitorRunning) {
        key = "ExitWhileMonitoring";
        english = "A monitoring run is reading the drive. Stop it in the monitoring window, then exit.";
    } else {
        switch (SharedActions::instance().runningWork()) {
        case SharedActions::DriveWork::Transfer:
            break;
        case SharedActions::DriveWork::Comparison:
            key = "ExitWhileComparison";
            english = "A comparison is running. Let it end or cancel it, then exit.";
            break;
        case SharedActions::DriveWork::KeyPad:
            key = "ExitWhileKeyPad";
            english = "The Key Pad is operating the drive. Close it, then exit.";
            break;
        case SharedActions::DriveWork::LinkSearch:
            key = "ExitWhileLinkSearch";
            english = "The link settings are being checked with the connected drive. Wait for the check to end, "
                      "then exit.";
            break;
        }
    }
    // The running operation is not held up by the box.
    showNotice(mainText(key, english), boxCaption(), MsgIcon::Warning, boxPlacement());
}

void TMain::closeModalWindows()
{
    // From the last opened (hiding a dialog ends its loop).
    for (int k = 0; k < 64; ++k) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == this)
            break;
        modal->hide();
    }
}

void TMain::EndProgram()
{
    // Nobody answers from here; a check of a window that goes asks nothing.
    setProgramEnding(true);
    // Every other window of the program goes as if cancelled, the modal
    // ones first: a preview, its file dialog, the monitoring window.
    closeModalWindows();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->hide();
    // The program's loop ends, and every loop that still runs inside it.
    EndProgramLoop();
}

void TMain::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery()) {
        ShowWhyNotEnding();
        e->ignore();
        return;
    }
    if (!FormClose()) {
        e->ignore();
        return;
    }
    e->accept();
    EndProgram();
}

} // namespace qvl
