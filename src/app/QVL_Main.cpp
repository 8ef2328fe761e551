#include "app/QVL_Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrinterInfo>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "app/QVL_Top.h"
#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "comm/LinkLamp.h"
#include "identify/AulTimeUnit.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "identify/QVL_AUL.h"
#include "model/TypeData.h"
#include "state/MonitorState.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace qvl {

TMain *Main = nullptr;

namespace {

const QString kMain = QStringLiteral("Main");
const QString kOptions = QStringLiteral("Options");

// The texts of a command in the language file's [Main]: its menu caption and,
// when it has a tool button, the button's hint.
struct CommandText {
    const char *name;
    const char *key;
    const char *caption;
    const char *hintKey;
    const char *hint;
};

const CommandText kCommandTexts[] = {
    {"ParaMakeNew", "Menu11", "New", "ToolB2", "New"},
    {"ParaOpen", "Menu12", "Open", "ToolB3", "Open"},
    {"ParaSaveOverWrite", "Menu13", "Save", "ToolB4", "Save"},
    {"ParaSaveChangeName", "Menu14", "Save As", "ToolB5", "Save As"},
    {"PrintSetup", "Menu16", "Page Setup", "ToolB6", "Page Setup"},
    {"Print", "Menu17", "Print", "ToolB7", "Preview and Print"},
    {"RS232C1", "Menu18", "RS-232C Setup", "ToolB8", "RS-232C Setup"},
    {"ToolsEnd", "Menu19", "Exit", nullptr, nullptr},
    {"ParameterEditor", "Menu21", "Parameter Table", "ToolB9", "Parameter Table"},
    {"PopUndo2", "Menu22", "Undo", "ToolB10", "Undo"},
    {"PopRedo2", "Menu23", "Redo", "ToolB11", "Redo"},
    {"PopCopy2", "Menu24", "Copy", nullptr, nullptr},
    {"DownLoad", "Menu25", "Parameter Import", "ToolB12", "Parameter Import"},
    {"UpLoad", "Menu26", "Parameter Export", "ToolB13", "Parameter Export"},
    {"PopDownLoad2", "Menu27", "Selected Parameter Import", "ToolB14", "Selected Parameter Import"},
    {"PopUpLoad2", "Menu28", "Selected Parameter Export", "ToolB15", "Selected Parameter Export"},
    {"PopComp", "Menu2j", "Parameter Comparison", "ToolB21", "Parameter Comparison"},
    {"PopSlct2", "Menu2a", "Select", nullptr, nullptr},
    {"PopSlctUnlock2", "Menu2b", "Select Clear", nullptr, nullptr},
    {"PopChgDisp2", "Menu29", "'Changed' Only", nullptr, nullptr},
    {"PopBlind2", "Menu2c", "Blind", nullptr, nullptr},
    {"PopDisp2", "Menu2d", "All Parameters", nullptr, nullptr},
    {"PopCVDisp2", "Menu2l", "Current/Voltage", "ToolB24", "Current/Voltage"},
    {"PopQuick2", "Menu2k", "Quick", "ToolB23", "Quick"},
    {"PopHexDisp2", "Menu2e", "Hex.", nullptr, nullptr},
    {"PopDecDisp2", "Menu2f", "Dec.", nullptr, nullptr},
    {"PopDef2", "Menu2g", "Shipment", nullptr, nullptr},
    {"PopParaHelp2", "Menu2h", "Show Parameter Help", nullptr, nullptr},
    {"PopFind2", "Menu2i", "Find", "ToolB16", "Find"},
    {"InvRunPLKV", "Menu3", "Key Pad", "ToolB17", "Key Pad"},
    {"MonInvInfo", "Menu41", "Inverter Info.", "ToolB22", "Inverter Infomation"},
    {"MonChart", "Menu42", "Monitor", "ToolB18", "Monitoring"},
    {"MMItoolsSetting", "Menu51", "Environment Options", "ToolB19", "Environment Options"},
    {"AddRemoveType", "Menu53", "Add/Remove type", nullptr, nullptr},
    {"MMIMt", "Menu54", "Maintenance Mode", nullptr, nullptr},
    {"MMItoolsHelp", "Menu61", "Contents", "ToolB20", "Help"},
    {"Version", "Menu62", "About", nullptr, nullptr},
};

struct MenuText {
    const char *name;
    const char *key;
    const char *caption;
};

const MenuText kMenuTexts[] = {
    {"FileMenu", "Menu1", "Files"},     {"ParameterMenu", "Menu2", "Parameter"}, {"Monitor", "Menu4", "Monitoring"},
    {"option", "Menu5", "Tools"},       {"Help1", "Menu6", "Help"},
};

QString mainText(const char *key, const char *def)
{
    return LangText(kMain, QString::fromLatin1(key), QString::fromLatin1(def));
}

// A small picture of a few letters for a tool button the desktop's icon
// theme has no picture for.
QIcon letterIcon(const QString &letters)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xf0, 0xf0, 0xf0));
    p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 3, 3);
    QFont f = p.font();
    f.setPixelSize(letters.size() > 2 ? 8 : 10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, letters);
    return QIcon(pm);
}

QIcon toolIcon(const char *theme, const char *letters)
{
    return QIcon::fromTheme(QString::fromLatin1(theme), letterIcon(QString::fromLatin1(letters)));
}

// The link lamp: error, idle, busy.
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
    setObjectName(QStringLiteral("Main"));
    AulDialog = std::make_unique<QtAulTimeUnitDialog>(this);
    setWindowTitle(App.ProductTitle);
    // System menu and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    buildMenus();
    buildToolBar();

    // Nothing below the tool bar: the other windows place themselves there.
    auto *client = new QWidget(this);
    client->setFixedHeight(0);
    setCentralWidget(client);

    PrinterNames = [] { return QPrinterInfo::availablePrinterNames(); };
    OpenHelpViewer = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    // Commands whose handlers come with later parts of the program.
    for (QAction *a : {ParaMakeNew, ParaOpen, ParaSaveOverWrite, ParaSaveChangeName, PrintSetup, Print, RS232C1,
                       ParameterEditor, PopUndo2, PopRedo2, PopCopy2, DownLoad, UpLoad, PopDownLoad2, PopUpLoad2,
                       PopComp, PopSlct2, PopSlctUnlock2, PopChgDisp2, PopBlind2, PopDisp2, PopCVDisp2, PopQuick2,
                       PopHexDisp2, PopDecDisp2, PopDef2, PopParaHelp2, PopFind2, InvRunPLKV, MonInvInfo, MonChart,
                       MMItoolsSetting, AddRemoveType, MMIMt, Version})
        setCommandAvailable(a, false);
    setCommandEnabled(PopDisp2, false);

    connect(&LinkLamp::instance(), &LinkLamp::imageChanged, this, [this](int image) { setLampImage(image); },
            Qt::DirectConnection);
    setLampImage(LinkLamp::instance().image());
    // While monitoring samples the drive the main window takes no input.
    connect(&SharedActions::instance(), &SharedActions::busyChanged, this, [this](bool busy) { setEnabled(!busy); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TMain::focusWindowChanged);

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

QAction *TMain::command(const char *name, const QString &text)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    m_commands.insert(a->objectName(), a);
    return a;
}

void TMain::buildMenus()
{
    SharedActions &shared = SharedActions::instance();
    QMenuBar *bar = menuBar();
    for (QAction *a : shared.transferCommands() + shared.driveToolCommands())
        m_commands.insert(a->objectName(), a);

    FileMenu = new QMenu(QStringLiteral("Files"), this);
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    ParaMakeNew = command("ParaMakeNew", QStringLiteral("New"));
    ParaMakeNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    ParaOpen = command("ParaOpen", QStringLiteral("Open"));
    ParaOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ParaSaveOverWrite = command("ParaSaveOverWrite", QStringLiteral("Save"));
    ParaSaveChangeName = command("ParaSaveChangeName", QStringLiteral("Save As"));
    PrintSetup = command("PrintSetup", QStringLiteral("Page Setup"));
    Print = command("Print", QStringLiteral("Print"));
    RS232C1 = command("RS232C1", QStringLiteral("RS-232C Setup"));
    ToolsEnd = command("ToolsEnd", QStringLiteral("Exit"));
    FileMenu->addActions({ParaMakeNew, ParaOpen, ParaSaveOverWrite, ParaSaveChangeName});
    FileMenu->addSeparator();
    FileMenu->addActions({PrintSetup, Print});
    FileMenu->addSeparator();
    FileMenu->addAction(RS232C1);
    FileMenu->addSeparator();
    FileMenu->addAction(ToolsEnd);
    bar->addMenu(FileMenu);

    ParameterMenu = new QMenu(QStringLiteral("Parameter"), this);
    ParameterMenu->setObjectName(QStringLiteral("ParameterMenu"));
    ParameterEditor = command("ParameterEditor", QStringLiteral("Parameter Table"));
    PopUndo2 = command("PopUndo2", QStringLiteral("Undo"));
    PopUndo2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    PopRedo2 = command("PopRedo2", QStringLiteral("Redo"));
    PopRedo2->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
    PopCopy2 = command("PopCopy2", QStringLiteral("Copy"));
    PopCopy2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    DownLoad = shared.DownLoad;
    UpLoad = shared.UpLoad;
    PopDownLoad2 = shared.PopDownLoad2;
    PopDownLoad2->setShortcut(QKeySequence(Qt::Key_F3));
    PopUpLoad2 = shared.PopUpLoad2;
    PopUpLoad2->setShortcut(QKeySequence(Qt::Key_F2));
    PopComp = shared.PopComp;
    PopSlct2 = command("PopSlct2", QStringLiteral("Select"));
    PopSlct2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    PopSlctUnlock2 = command("PopSlctUnlock2", QStringLiteral("Select Clear"));
    PopSlctUnlock2->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    PopChgDisp2 = command("PopChgDisp2", QStringLiteral("'Changed' Only"));
    PopBlind2 = command("PopBlind2", QStringLiteral("Blind"));
    PopDisp2 = command("PopDisp2", QStringLiteral("All Parameters"));
    PopCVDisp2 = command("PopCVDisp2", QStringLiteral("Current/Voltage"));
    PopQuick2 = command("PopQuick2", QStringLiteral("Quick"));
    PopHexDisp2 = command("PopHexDisp2", QStringLiteral("Hex."));
    PopDecDisp2 = command("PopDecDisp2", QStringLiteral("Dec."));
    PopDef2 = command("PopDef2", QStringLiteral("Shipment"));
    PopParaHelp2 = command("PopParaHelp2", QStringLiteral("Show Parameter Help"));
    PopParaHelp2->setShortcut(QKeySequence(Qt::Key_F10));
    PopFind2 = command("PopFind2", QStringLiteral("Find"));
    PopFind2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    QMenu *m = ParameterMenu;
    m->addAction(ParameterEditor);
    m->addSeparator();
    m->addActions({PopUndo2, PopRedo2});
    m->addSeparator();
    m->addAction(PopCopy2);
    m->addSeparator();
    m->addActions({DownLoad, UpLoad});
    m->addSeparator();
    m->addActions({PopDownLoad2, PopUpLoad2});
    m->addSeparator();
    m->addAction(PopComp);
    m->addSeparator();
    m->addActions({PopSlct2, PopSlctUnlock2});
    m->addSeparator();
    m->addActions({PopChgDisp2, PopBlind2, PopDisp2});
    m->addSeparator();
    m->addActions({PopCVDisp2, PopQuick2});
    m->addSeparator();
    m->addActions({PopHexDisp2, PopDecDisp2});
    m->addSeparator();
    m->addAction(PopDef2);
    m->addSeparator();
    m->addAction(PopParaHelp2);
    m->addSeparator();
    m->addAction(PopFind2);
    bar->addMenu(ParameterMenu);

    // "Key Pad" is a command of the menu bar itself. A menu bar shows an
    // action's picture in place of its text, so the bar gets an item of its
    // own that follows the shared command (which the tool button shows).
    InvRunPLKV = shared.InvRunPLKV;
    auto *keyPadItem = new QAction(InvRunPLKV->text(), this);
    keyPadItem->setObjectName(QStringLiteral("InvRunPLKVMenuItem"));
    auto follow = [this, keyPadItem] {
        keyPadItem->setText(InvRunPLKV->text());
        keyPadItem->setEnabled(InvRunPLKV->isEnabled());
        keyPadItem->setVisible(InvRunPLKV->isVisible());
    };
    connect(InvRunPLKV, &QAction::changed, keyPadItem, follow);
    connect(keyPadItem, &QAction::triggered, InvRunPLKV, &QAction::trigger);
    follow();
    bar->addAction(keyPadItem);

    Monitor = new QMenu(QStringLiteral("Monitoring"), this);
    Monitor->setObjectName(QStringLiteral("Monitor"));
    MonInvInfo = shared.MonInvInfo;
    MonChart = command("MonChart", QStringLiteral("Monitor"));
    Monitor->addActions({MonInvInfo, MonChart});
    bar->addMenu(Monitor);

    option = new QMenu(QStringLiteral("Tools"), this);
    option->setObjectName(QStringLiteral("option"));
    MMItoolsSetting = command("MMItoolsSetting", QStringLiteral("Environment Options"));
    AddRemoveType = command("AddRemoveType", QStringLiteral("Add/Remove type"));
    MMIMt = command("MMIMt", QStringLiteral("Maintenance Mode"));
    option->addActions({MMItoolsSetting, AddRemoveType, MMIMt});
    bar->addMenu(option);

    Help1 = new QMenu(QStringLiteral("Help"), this);
    Help1->setObjectName(QStringLiteral("Help1"));
    MMItoolsHelp = command("MMItoolsHelp", QStringLiteral("Contents"));
    MMItoolsHelp->setShortcut(QKeySequence(Qt::Key_F1));
    Version = command("Version", QStringLiteral("About"));
    Help1->addActions({MMItoolsHelp, Version});
    bar->addMenu(Help1);

    // The drive run and stop keys: a menu that is never shown. They act on
    // the monitoring window, so they work from any window of the program.
    Inveter = new QMenu(QStringLiteral("Inverter"), this);
    Inveter->setObjectName(QStringLiteral("Inveter"));
    InvRun = command("InvRun", QStringLiteral("Inverter Run"));
    InvRun->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F9));
    InvRun->setShortcutContext(Qt::ApplicationShortcut);
    InvStop = command("InvStop", QStringLiteral("Inverter Stop"));
    InvStop->setShortcut(QKeySequence(Qt::Key_F9));
    InvStop->setShortcutContext(Qt::ApplicationShortcut);
    Inveter->addActions({InvRun, InvStop});
    addAction(InvRun);
    addAction(InvStop);

    connect(ToolsEnd, &QAction::triggered, this, &TMain::ToolsEndClick);
    connect(MMItoolsHelp, &QAction::triggered, this, &TMain::MMItoolsHelpClick);
    connect(InvRun, &QAction::triggered, this, &TMain::InvRunClick);
    connect(InvStop, &QAction::triggered, this, &TMain::InvStopClick);
}

void TMain::buildToolBar()
{
    ToolBar2 = new QToolBar(QStringLiteral("ToolBar2"), this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    ToolBar2->setFloatable(false);
    ToolBar2->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, ToolBar2);

    auto tool = [this](QAction *a, const char *buttonName, const char *theme, const char *letters) {
        if (a->icon().isNull())
            a->setIcon(toolIcon(theme, letters));
        ToolBar2->addAction(a);
        if (QWidget *w = ToolBar2->widgetForAction(a))
            w->setObjectName(QString::fromLatin1(buttonName));
    };

    auto *line = new QAction(QStringLiteral("Communication Check"), this);
    line->setObjectName(QStringLiteral("ToolBlineAction"));
    ToolBar2->addAction(line);
    ToolBline = qobject_cast<QToolButton *>(ToolBar2->widgetForAction(line));
    ToolBline->setObjectName(QStringLiteral("ToolBline"));
    connect(line, &QAction::triggered, this, &TMain::ToolBlineClick);

    ToolBar2->addSeparator();
    tool(ParaMakeNew, "ToolBnew", "document-new", "New");
    tool(ParaOpen, "ToolBopen", "document-open", "Opn");
    tool(ParaSaveOverWrite, "ToolBsav", "document-save", "Sav");
    tool(ParaSaveChangeName, "ToolBsavas", "document-save-as", "SA");
    tool(PrintSetup, "ToolBprinter", "document-page-setup", "PS");
    tool(Print, "ToolBprint", "document-print-preview", "Prt");
    tool(RS232C1, "ToolBrs", "preferences-system-network", "RS");
    ToolBar2->addSeparator();
    tool(ParameterEditor, "ToolBTable", "x-office-spreadsheet", "Tbl");
    tool(PopUndo2, "ToolBundo", "edit-undo", "Un");
    tool(PopRedo2, "ToolBredo", "edit-redo", "Re");
    tool(DownLoad, "ToolBpr", "go-down", "Imp");
    tool(UpLoad, "ToolBpw", "go-up", "Exp");
    tool(PopDownLoad2, "ToolBpsr", "go-bottom", "sI");
    tool(PopUpLoad2, "ToolBpsw", "go-top", "sE");
    tool(PopComp, "ToolBpcp", "view-restore", "Cmp");
    tool(PopFind2, "ToolBfind", "edit-find", "Fnd");
    tool(PopCVDisp2, "ToolBCV", "", "C/V");
    ToolButton7 = ToolBar2->addSeparator();
    ToolButton7->setObjectName(QStringLiteral("ToolButton7"));
    tool(PopQuick2, "ToolBQuick", "", "Q");
    ToolBar2->addSeparator();
    tool(InvRunPLKV, "ToolBpanel", "input-keyboard", "Pad");
    ToolBar2->addSeparator();
    tool(MonInvInfo, "ToolBInvInfo", "dialog-information", "Inf");
    tool(MonChart, "ToolBmon", "utilities-system-monitor", "Mon");
    ToolBar2->addSeparator();
    tool(MMItoolsSetting, "ToolBop", "preferences-system", "Opt");
    ToolBar2->addSeparator();
    tool(MMItoolsHelp, "ToolBhelp", "help-contents", "?");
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
    if (QAction *a = ToolBline->defaultAction())
        a->setIcon(lampIcon(image));
    ToolBline->repaint();
}

// --- Command availability ---------------------------------------------------

void TMain::setCommandAvailable(QAction *action, bool available)
{
    SharedActions &shared = SharedActions::instance();
    const bool isShared = shared.transferCommands().contains(action) || shared.driveToolCommands().contains(action);
    if (isShared)
        shared.setAvailable(action, available);
    if (available) {
        m_unavailable.remove(action);
        if (!isShared)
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
    m_wanted.insert(action, enabled);
    action->setEnabled(enabled && isCommandAvailable(action));
}

// --- Start-up ---------------------------------------------------------------

void TMain::FormCreate(const QStringList &arguments)
{
    move(0, 0);
    fitHeightToToolBar();
    const QString file = arguments.size() > 1 ? arguments[1] : QString();
    if (!file.isEmpty())
        logWarning(QStringLiteral("Opening a parameter file at start-up is not part of this program yet; "
                                  "%1 is not opened.")
                       .arg(file));
    StartTypeSelect();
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
    ToolsFixedCount = static_cast<int>(option->actions().size());
    return SelectResult::Loaded;
}

// --- Show time ----------------------------------------------------------------

void TMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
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
    MainData.DrvChkAct = true;
    StartUp = true;
    AssOp = false;

    const IniFile ini(App.ProgramIniPath);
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

    for (const MenuText &t : kMenuTexts)
        if (auto *menu = findChild<QMenu *>(QString::fromLatin1(t.name)))
            menu->setTitle(mainText(t.key, t.caption));
    for (const CommandText &t : kCommandTexts) {
        QAction *a = m_commands.value(QString::fromLatin1(t.name));
        if (!a)
            continue;
        a->setText(mainText(t.key, t.caption));
        a->setToolTip(t.hintKey ? mainText(t.hintKey, t.hint) : a->text());
    }
    if (QAction *line = ToolBline->defaultAction())
        line->setToolTip(mainText("ToolB1", "Communication Check"));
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
    CheckCommunication();
    // When the check fails, the communication settings dialog belongs here
    // (shown modally, then PortErrorShown cleared and the check run again);
    // it comes with that dialog.
    if (Link.CommPortOpen)
        CloseCommPort();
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
    if (!OpenHelpViewer || !OpenHelpViewer(QUrl::fromLocalFile(path)))
        showMessage(Msg(5) + u'\n' + path, boxCaption(), MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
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
    // another program, a message box or a file dialog is no activation.
    QWidget *from = nullptr;
    if (previous)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowHandle() == previous)
                from = w;
    if (!from || qobject_cast<QMessageBox *>(from) || qobject_cast<QFileDialog *>(from))
        return;
    FormActivate();
}

void TMain::FormActivate()
{
    const bool offerLastInverter =
        IniFile(App.ProgramIniPath).readBool(kOptions, QStringLiteral("CheckInv"), true);
    bool linkUp = false;
    if (!offerLastInverter)
        linkUp = CheckCommunication();

    const bool runStop = QVLOption.MonInvDrive.Checked() && QVLOption.MonInvDrive.Enabled;
    InvRun->setEnabled(runStop);
    InvStop->setEnabled(runStop);

    if (App.MainActivationStage != 0)
        return;
    App.MainActivationStage = 1;
    // Table and drive agree on the multi-rating and the time unit (a type
    // taken from a file has them from the file). Without the link nothing is
    // compared; a read that fails leaves the settings unchecked, which this
    // first activation does not report.
    if (!App.OpenedWithFile) {
        AulTimeUnitSet();
        AulTimeUnitCheck(linkUp);
        CapFileRuleSet(QString());
    }
    // The maintenance user and the table's first fill belong here; they come
    // with those parts of the program.
    if (Link.CommPortOpen)
        CloseCommPort();
    App.MainActivationStage = 2;
}

bool TMain::FormCloseQuery()
{
    return !qvl::Monitor.MonitorRunning;
}

bool TMain::FormClose()
{
    IniFile ini(App.ProgramIniPath);
    const bool written = ini.writeString(QStringLiteral("File"), QStringLiteral("SavePath"), App.SaveFolder) &&
                         ini.writeString(QStringLiteral("File"), QStringLiteral("LoadPath"), App.LoadFolder) &&
                         ini.writeString(QStringLiteral("Monitor"), QStringLiteral("MonPath"),
                                         qvl::Monitor.MonitorFolder);
    if (!written)
        showMessage(Msg(16) + u'\n' + ini.fileName() + u'\n' + ini.lastError(), boxCaption(), MsgIcon::Warning,
                    MsgButtons::Ok, boxPlacement());
    if (Link.CommPortOpen)
        CloseCommPort();
    // Help files open in the desktop's own viewer, which stays as it is.
    return true;
}

void TMain::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery() || !FormClose()) {
        e->ignore();
        return;
    }
    e->accept();
}

} // namespace qvl
