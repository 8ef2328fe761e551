// The start-up sequence and the main window: the loaded type in the caption,
// the loop of the type selection, an aborted start, the folders of the ini,
// the show-time rules, the dialogs' filters, the keys of the hidden menu, the
// link lamp, help, activation and the close.

#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "state/AppState.h"
#include "app/ProgramEntry.h"
#include "state/QVL_EnvOp.h"
#include "app/QVL_Main.h"
#include "app/QVL_Top.h"
#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkLamp.h"
#include "comm/QVL_COM.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "state/MonitorState.h"
#include "platform/IniFile.h"
#include "support/FileReplacements.h"
#include "support/ProgramFolder.h"

using namespace qvl;
using qvl::test::choose;

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace,
// where QString lives, and not in the unnamed one below. With it a failed comparison prints the
// text itself.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Gives each test a program folder and helpers that set up parts of a start-up by hand. Tests of
// the whole sequence call CreateProgramWindows; the others build a TMain directly after preparing
// just the files and globals that the rule under test reads.
class MainWindow : public ::testing::Test {
protected:
    // Makes a new reader at each call, so a check after a program step does not use an object
    // opened before that step.
    IniFile ini() const { return IniFile(App.ProgramIniPath); }
    // The language texts and messages, as after a start-up.
    void loadLanguage()
    {
        setLanguage("English");
        NewParameters()->FormCreate();
    }
    // The type's identity and paths as the start-up form leaves them.
    void selectType(const QString &typeForm, const QString &cpuVer, const QString &folderName)
    {
        // Sets the names and paths only and loads no table. That is enough for rules that read
        // Info.ini, type.xml or the help files; Model.Parameters stays as it was.
        Model.CurrentInverter.TypeForm = typeForm;
        Model.CurrentInverter.CpuVer = cpuVer;
        App.TypeFolder = folder.file("dat/" + folderName);
        App.TypeInfoIniPath = App.TypeFolder + "/Info.ini";
    }
    QColor lampColour(const TMain &main) const
    {
        // The lamp is read from one pixel, the centre of its picture at 24 by 24. Tests compare
        // such colours with each other and name no fixed colour.
        return main.ToolBline->icon().pixmap(24, 24).toImage().pixelColor(12, 12);
    }

    test::ProgramFolder folder;
};

TEST_F(MainWindow, AFirstStartLoadsTheChosenTypeAndNamesItInTheCaption)
{
    // An ini that names the languages and nothing else.
    folder.write("QARVELT.ini", "[Language]\r\nEnglish=1\r\n");
    // The driver holds one step for each form expected. It has to exist before
    // CreateProgramWindows, because the type form comes up and is answered inside that call.
    test::FormDriver driver({[](Ttype &f) {
        choose(f, f.I_CapaForm, "-0.75");
        f.OkBtn->click();
    }});
    const std::unique_ptr<TMain> main = CreateProgramWindows({"qarvelt"});
    EXPECT_EQ(driver.formsShown(), 1);
    ASSERT_FALSE(App.StartupAbort);
    EXPECT_EQ(main->windowTitle(), "QARVELT KX120-0.75 (CPU Ver.V101)");
    EXPECT_FALSE(main->ParaSaveOverWrite->isEnabled());
    EXPECT_EQ(Model.ParaLastIndex, 307);
    EXPECT_EQ(Model.DispLastIndex, 253);
    EXPECT_EQ(main->ToolsFixedCount, 3);
    EXPECT_EQ(Model.Parameters->UPara.Cells(0, 1), "0");  // the working values are in place
    // The first start searched for the drive and found no port; the options,
    // which do not offer the last drive on a fresh install, checked the link.
    EXPECT_EQ(folder.boxes.texts(), test::kNoPortSearchBoxes + QStringList{test::kNoPortSearchBoxes[0]});
    EXPECT_EQ(App.SaveFolder, folder.path());
    EXPECT_EQ(App.LoadFolder, folder.path());
    EXPECT_EQ(Monitor.MonitorFolder, folder.path());
    // The ini written above has no [Default] section, so this value can only have been stored
    // during the start-up.
    EXPECT_EQ(ini().readString("Default", "InvForm"), "-0.75");
    // The options were loaded after the main window, with their defaults.
    EXPECT_TRUE(QVLOption.ParaResult.Checked());
    EXPECT_FALSE(QVLOption.ParaShipment.Checked());
    // The last working row is the 253 also checked for DispLastIndex, not the 307 of
    // ParaLastIndex.
    EXPECT_EQ(Model.WorkLastRow, 253);
}

TEST_F(MainWindow, TheFoldersOfTheFileDialogsComeFromTheIniOrAreTheProgramFolder)
{
    struct Case {
        QByteArray ini;
        QString save, load, monitor;
    };
    // The first ini has neither [File] nor [Monitor], so all three folders fall back to the
    // program folder. The second gives each its own path, which would show up a mix-up between
    // them.
    const Case cases[] = {
        {"[Language]\r\nEnglish=1\r\n", folder.path(), folder.path(), folder.path()},
        {"[Language]\r\nEnglish=1\r\n[File]\r\nSavePath=/data/save\r\nLoadPath=/data/load\r\n"
         "[Monitor]\r\nMonPath=/data/mon\r\n",
         "/data/save", "/data/load", "/data/mon"},
    };
    for (const Case &c : cases) {
        folder.write("QARVELT.ini", c.ini);
        // The names are filled first, so the checks for empty below pass only if building the
        // window and reading the paths has cleared them.
        App.SaveFileName = App.CurrentFileName = Monitor.MonitorFileName = "x.qvl";
        TMain main;
        main.ReadPathSettings();
        EXPECT_EQ(App.SaveFolder, c.save);
        EXPECT_EQ(App.LoadFolder, c.load);
        EXPECT_EQ(Monitor.MonitorFolder, c.monitor);
        EXPECT_TRUE(App.SaveFileName.isEmpty());
        EXPECT_TRUE(App.CurrentFileName.isEmpty());
        EXPECT_TRUE(Monitor.MonitorFileName.isEmpty());
    }
}

TEST_F(MainWindow, AnAbortedStartUpShowsOnlyItsBoxAndNoMainWindow)
{
    // Without the data folder there is no type to offer. The driver gets no step, as no form is
    // expected before the start ends.
    QDir(folder.file("dat")).removeRecursively();
    test::FormDriver driver({});
    const std::unique_ptr<TMain> main = CreateProgramWindows({"qarvelt"});
    EXPECT_TRUE(App.StartupAbort);
    EXPECT_EQ(folder.boxes.texts(), QStringList{"Not found Inverter data file.\nQARVELT is closed."});
    // An aborted start leaves no choice of a type in the ini.
    EXPECT_FALSE(ini().sectionExists("Default"));
    EXPECT_EQ(main->windowTitle(), "QARVELT");
    // The window object is returned even after an abort, so a caller may still show it. The events
    // are run before the check, so that work queued by the show is done and the window must be
    // hidden by then.
    main->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(main->isVisible());
}

// Puts a type that can be chosen but not loaded beside the good ones, so that a start-up runs into
// a failed load and shows the form again. SetUp can already use the folder, which is a member
// built together with the fixture.
class TypeSelectionLoop : public MainWindow {
protected:
    // A type whose table holds a shipment reference that is no number: its
    // working values cannot be made.
    void SetUp() override
    {
        const QString root = folder.file("dat");
        // The bad type is a copy of the KX120 V101 under a new name. Only the copy's table is then
        // edited, its first entry going from "0000,0,0" to "0000,x,0", so the KX120 itself still
        // loads.
        test::copyType(root, "KX120_V101", "KX120", "KX140_V101", "KX140");
        test::editFile(root + "/KX140_V101/KX140(Eng).inv", "0000,0,0,Operation", "0000,x,0,Operation");
    }
};

TEST_F(TypeSelectionLoop, AFailingTypeBringsTheFormBackWithCancelAndAnotherTypeLoads)
{
    QList<bool> cancelOffered;
    // The steps run in the order in which the forms appear. Each notes whether Cancel is offered
    // before it chooses, which must give false on the first form and true on the one after the
    // failure. isVisibleTo asks whether the button would show along with its form, so the answer
    // does not depend on the form being on screen already.
    test::FormDriver driver({[&](Ttype &f) {
                                 cancelOffered.append(f.CancelBtn->isVisibleTo(&f));
                                 choose(f, f.I_TypeForm, "KX140");
                                 f.OkBtn->click();
                             },
                             [&](Ttype &f) {
                                 cancelOffered.append(f.CancelBtn->isVisibleTo(&f) && f.CancelBtn->isEnabled());
                                 choose(f, f.I_TypeForm, "KX90(A)");
                                 f.OkBtn->click();
                             }});
    const std::unique_ptr<TMain> main = CreateProgramWindows({"qarvelt"});
    EXPECT_EQ(driver.formsShown(), 2);
    EXPECT_EQ(cancelOffered, (QList<bool>{false, true}));
    EXPECT_FALSE(App.StartupAbort);
    // Each form searched for the drive first (no port on a test machine); then
    // the options' link check at load.
    EXPECT_EQ(folder.boxes.texts(), test::kNoPortSearchBoxes + QStringList{"Data is incorrect."} +
                                        test::kNoPortSearchBoxes + QStringList{test::kNoPortSearchBoxes[0]});
    EXPECT_EQ(folder.boxes.shown[2].request.icon, MsgIcon::Error);
    EXPECT_EQ(main->windowTitle(), "QARVELT KX90(A)-20P4 (CPU Ver.V200)");
    // The type that failed is a copy of the KX120, whose index is 307. The 100 therefore belongs
    // to the type chosen on the second form and is nothing left over from the first attempt.
    EXPECT_EQ(Model.ParaLastIndex, 100);
}

TEST_F(TypeSelectionLoop, CancelAfterAFailedLoadEndsTheStartUp)
{
    test::FormDriver driver({[](Ttype &f) {
                                 choose(f, f.I_TypeForm, "KX140");
                                 f.OkBtn->click();
                             },
                             [](Ttype &f) { f.CancelBtn->click(); }});
    const std::unique_ptr<TMain> main = CreateProgramWindows({"qarvelt"});
    EXPECT_EQ(driver.formsShown(), 2);
    EXPECT_TRUE(App.StartupAbort);
    // A completed start ends its list with one more box from the options' link check. Here the
    // closing message comes last, so after Cancel no such check is made.
    EXPECT_EQ(folder.boxes.texts(), test::kNoPortSearchBoxes + QStringList{"Data is incorrect."} +
                                        test::kNoPortSearchBoxes + QStringList{"QARVELT is closed."});
    EXPECT_EQ(main->windowTitle(), "QARVELT");
}

TEST_F(TypeSelectionLoop, CancelWhileTheMainWindowShowsLoadsNothing)
{
    std::unique_ptr<TMain> main;
    {
        // The inner block ends this driver once the start-up is done, so the form of the later
        // selection goes to the second driver, which counts its own forms.
        test::FormDriver start({[](Ttype &f) { f.OkBtn->click(); }});
        main = CreateProgramWindows({"qarvelt"});
    }
    // Stage 2 is the value the first activation leaves behind. Setting it by hand keeps the show
    // below from being handled as that first activation.
    App.MainActivationStage = 2;
    main->show();
    // The pointer is kept, not a copy of the values: a load that put a new parameter object in
    // place would be noticed even if its contents were equal.
    const TParameters *loaded = Model.Parameters;
    const QString caption = main->windowTitle();

    test::FormDriver again({[](Ttype &f) {
        choose(f, f.I_TypeForm, "KX140");
        f.CancelBtn->click();
    }});
    EXPECT_EQ(main->StartTypeSelect(), TMain::SelectResult::Cancelled);
    EXPECT_EQ(again.formsShown(), 1);
    EXPECT_EQ(Model.Parameters, loaded);
    EXPECT_EQ(main->windowTitle(), caption);
    // KX140 was picked on the form before Cancel, yet the current type must still be the loaded
    // one. Unlike Cancel during the start-up, this one must not set StartupAbort either.
    EXPECT_EQ(Model.CurrentInverter.TypeForm, "KX120");
    EXPECT_FALSE(App.StartupAbort);
}

TEST_F(MainWindow, TheFileDialogFiltersFollowTheWriterUnitAndKeypadFilesOfTheType)
{
    const QString open1 = "Parameter Datas (*.qvl)|*.qvl|TOLBREX Config Data (*.cfg)|*.cfg|"
                          "MIRVANT Parameter Data (*.cfg)|*.cfg";
    const QString save1 = "Parameter Datas (*.qvl)|*.qvl|Parameter Table Datas (*.csv)|*.csv";
    const QString file1 = "TOLBREX Config Data (*.cfg)|*.cfg";
    const QString file2 = "MIRVANT Parameter Data (*.cfg)|*.cfg";
    const QString file0 = "All Files (*.*)|*.*";
    struct Case {
        const char *mld;
        const char *mirvant;
        QString open, save;
    };
    // MLD_flt decides on file1 and MIRVANT_CFG on file2, each on its own, and an empty MIRVANT_CFG
    // counts as off. With "1" and "0" the open filter is open1, file1, file0 and the save filter
    // save1, file1. The open filter ends with file0 in each case, while the save filter never has
    // it.
    const Case cases[] = {
        {"1", "1", open1 + "|" + file1 + "|" + file2 + "|" + file0, save1 + "|" + file1 + "|" + file2},
        {"1", "0", open1 + "|" + file1 + "|" + file0, save1 + "|" + file1},
        {"0", "1", open1 + "|" + file2 + "|" + file0, save1 + "|" + file2},
        {"0", "", open1 + "|" + file0, save1},
    };
    loadLanguage();
    selectType("KX120", "V101", "KX120_V101");
    const QString info = App.TypeInfoIniPath;
    const QString xml = App.TypeFolder + "/type.xml";
    // Each case edits a copy of the original bytes, never the file left by the case before. After
    // the second case has written a MIRVANT_CFG of 0, a search for the value 1 would find nothing
    // in that file, and the third case, which needs 1, would run with 0.
    const QByteArray infoBytes = test::readBytes(info);
    const QByteArray xmlBytes = test::readBytes(xml);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "MLD_flt " << c.mld << " MIRVANT_CFG " << c.mirvant);
        test::writeBytes(info, QByteArray(infoBytes).replace("MLD_flt=1", QByteArray("MLD_flt=") + c.mld));
        test::writeBytes(xml, QByteArray(xmlBytes).replace("\"MIRVANT_CFG\" Value=\"1\"",
                                                           QByteArray("\"MIRVANT_CFG\" Value=\"") + c.mirvant + "\""));
        // Built anew in each case, after both files are written, so no filter is carried over from
        // the case before.
        TMain main;
        main.ApplyMainLanguage();
        EXPECT_EQ(main.OpenDialog1.filter, c.open);
        EXPECT_EQ(main.SaveDialog1.filter, c.save);
        EXPECT_EQ(main.OpenDialog2.filter, "Inv Type Datas (*.inv)|*.inv|Inv Capa Datas (*.cap)|*.cap");
        EXPECT_EQ(main.OpenDialog1.title, "Open");
        EXPECT_EQ(main.OpenDialog2.title, "Open");
    }
}

TEST_F(MainWindow, MenuCaptionsAndHintsComeFromTheLanguageFileWithEnglishDefaults)
{
    QByteArray lang = test::readBytes(folder.file("lng/English.ini"));
    lang.replace("Menu1=Files\r\n", "Menu1=Dateien\r\n");
    lang.replace("Menu11=New\r\n", "Menu11=Neu\r\n");
    lang.replace("ToolB2=New\r\n", "ToolB2=Neue Datei\r\n");
    lang.replace("File0=All Files (*.*)|*.*\r\n", "File0=Alle Dateien (*.*)|*.*\r\n");
    // This key is removed, not changed: the caption "Open" checked below must then come from the
    // built-in English default.
    lang.replace("Menu12=Open\r\n", "");
    lang.replace("ToolB1=Communication Check\r\n", "ToolB1=Verbindung\r\n");
    folder.write("lng/English.ini", lang);
    loadLanguage();
    TMain main;
    main.ApplyMainLanguage();
    EXPECT_EQ(main.FileMenu->title(), "Dateien");
    EXPECT_EQ(main.ParaMakeNew->text(), "Neu");
    EXPECT_EQ(main.findChild<QToolButton *>("ToolBnew")->toolTip(), "Neue Datei");
    EXPECT_EQ(main.ParaOpen->text(), "Open");
    EXPECT_EQ(main.ToolBline->toolTip(), "Verbindung");
    // Only the end is compared, because the entries before it depend on a type and this test
    // selects none.
    EXPECT_TRUE(main.OpenDialog1.filter.endsWith("|Alle Dateien (*.*)|*.*"));
    // Shared commands carry the window's texts; the Inverter keys keep their own.
    EXPECT_EQ(main.DownLoad->text(), "Parameter Import");
    EXPECT_EQ(main.MonInvInfo->toolTip(), "Inverter Infomation");
    EXPECT_EQ(main.InvStop->text(), "Inverter Stop");
}

TEST_F(MainWindow, F9AndShiftF9ReachTheDriveKeysOfTheMonitoringWindow)
{
    TMain main;
    int runs = 0, stops = 0;
    bool monitorShowing = true;
    // The three hooks stand in for the monitoring window, so neither that window nor a drive is
    // needed. Showing captures the flag by reference, which lets the test "close" the window later
    // by changing the variable.
    main.MonitorWindow.Showing = [&] { return monitorShowing; };
    main.MonitorWindow.DriveRun = [&] { ++runs; };
    main.MonitorWindow.DriveStop = [&] { ++stops; };
    App.MainActivationStage = 2;
    QVLOption.MonInvDrive.setChecked(true);
    main.show();
    QApplication::setActiveWindow(&main);
    // Qt delivers a window's shortcuts only while that window is active, so a key sent earlier
    // would be lost and the counts would stay at 0.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.FormActivate();

    QTest::keyClick(&main, Qt::Key_F9);
    EXPECT_EQ(stops, 1);
    QTest::keyClick(&main, Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(runs, 1);

    // The monitoring window closed: nothing happens.
    monitorShowing = false;
    QTest::keyClick(&main, Qt::Key_F9);
    QTest::keyClick(&main, Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(runs, 1);

    // The option off: the keys are disabled at the next activation.
    monitorShowing = true;
    // The window counts as showing again, so the switched-off option is the only reason left for
    // the stop count to stay at 1. FormActivate has to be called for the change to reach the
    // commands.
    QVLOption.MonInvDrive.setChecked(false);
    main.FormActivate();
    EXPECT_FALSE(main.InvStop->isEnabled());
    QTest::keyClick(&main, Qt::Key_F9);
    EXPECT_EQ(stops, 1);
}

TEST_F(MainWindow, TableOnlyCommandsStayDisabledWhileTheTableIsClosedWhateverTheLinkCheckSays)
{
    TMain main;
    SharedActions &shared = SharedActions::instance();
    // Everything else is switched on first, so the closed table is the only thing that can hold
    // the two commands back.
    shared.setTransfersEnabled(true);
    shared.setDriveToolsEnabled(true);
    // Connected by the table window, they still wait for the table to open.
    for (QAction *a : {main.PopDownLoad2, main.PopUpLoad2}) {
        shared.setAvailable(a, true);
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    }
    // Being available and having the table open are separate conditions, and both must hold.
    // Opening the table enables the commands without a second setAvailable, and closing it
    // disables them although they are still available.
    shared.setTableOpen(true);
    for (QAction *a : {main.PopDownLoad2, main.PopUpLoad2})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    shared.setTableOpen(false);
    for (QAction *a : {main.PopDownLoad2, main.PopUpLoad2})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // These commands do not belong to the table, so closing it must leave them alone.
    for (QAction *a : {main.ToolsEnd, main.MMItoolsHelp, main.RS232C1, main.MMItoolsSetting, main.DownLoad,
                       main.ParaMakeNew, main.ParaOpen, main.InvRunPLKV})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(main.ToolBline->isEnabled());

    // A drive tool follows the link check.
    shared.setDriveToolsEnabled(true);
    EXPECT_TRUE(main.MonInvInfo->isEnabled());
    shared.setDriveToolsEnabled(false);
    EXPECT_FALSE(main.MonInvInfo->isEnabled());
}

TEST_F(MainWindow, ShowTimeRulesFollowTheTypesInfoIniTypeXmlAndOptions)
{
    loadLanguage();
    TMain main;
    // Given in advance, so that a command found disabled later was switched off by the rule under
    // test and not for want of this call.
    for (QAction *a : {main.PopCVDisp2, main.PopParaHelp2, main.Print, main.PrintSetup, main.PopQuick2})
        main.setCommandAvailable(a, true);
    // The table's commands act while the table window is open.
    SharedActions::instance().setTableOpen(true);

    // Quick view: Info.ini [Setup] Quick.
    struct QuickCase {
        const char *folderName, *type, *cpu;
        bool shown;
    };
    // The type with a quick view comes last on purpose, as the QuickCount checked after the loop
    // is then that of the KX90(A).
    for (const QuickCase &c : {QuickCase{"KX120_V101", "KX120", "V101", false},
                               QuickCase{"KX90A_V200", "KX90(A)", "V200", true}}) {
        selectType(c.type, c.cpu, c.folderName);
        main.SetQuickMenuVisible();
        EXPECT_EQ(main.ToolButton7->isVisible(), c.shown) << c.type;
        EXPECT_EQ(main.PopQuick2->isVisible(), c.shown) << c.type;
    }
    EXPECT_EQ(Model.QuickCount, 13);

    // Current/Voltage: the type's [Disp CV] keys.
    MainData.ListBuff = QStringList{"0014"};
    // The list is filled directly here. One entry is enough to enable the command, and an empty
    // list disables it.
    main.SetCvMenuEnable();
    EXPECT_TRUE(main.PopCVDisp2->isEnabled());
    MainData.ListBuff.clear();
    main.SetCvMenuEnable();
    EXPECT_FALSE(main.PopCVDisp2->isEnabled());

    // Printers: only with the printer check; each name cut before its first ".".
    QStringList printers = {"Office.Printer", "Lab"};
    // The hook replaces the machine's own printers and captures the list by reference, so clearing
    // it below acts as if the printers had been removed.
    main.PrinterNames = [&] { return printers; };
    main.SetPrinterList();
    // Two printers are on offer, but the option is still off, so none is listed.
    EXPECT_TRUE(main.cbPrinter.isEmpty());
    QVLOption.PrinterChk.setChecked(true);
    main.SetPrinterList();
    EXPECT_EQ(main.cbPrinter, (QStringList{"Office", "Lab"}));
    EXPECT_TRUE(main.Print->isEnabled());
    printers.clear();
    main.SetPrinterList();
    EXPECT_FALSE(main.Print->isEnabled());
    EXPECT_FALSE(main.PrintSetup->isEnabled());
}

TEST_F(MainWindow, TheParameterHelpIsTheLanguagesFileElseTheEnglishOne)
{
    loadLanguage();
    TMain main;
    main.setCommandAvailable(main.PopParaHelp2, true);
    SharedActions::instance().setTableOpen(true);
    struct Case {
        const char *name;
        const char *code;
        bool winHelp;
        QStringList files; // under the type folder
        const char *expected;
        bool enabled;
    };
    // When no file is found the path still names the file of the chosen language, but the command
    // is disabled. WinHelp looks for ".hlp" only, so the French ".chm" is passed over and the
    // English ".hlp" taken. In the last row the path carries the name as it is spelled on disk.
    const Case cases[] = {
        {"own language", "Fra", false, {"KX120(Fra).chm", "KX120(Eng).chm"}, "KX120(Fra).chm", true},
        {"English fallback", "Fra", false, {"KX120(Eng).chm"}, "KX120(Eng).chm", true},
        {"none", "Fra", false, {}, "KX120(Fra).chm", false},
        {"WinHelp", "Fra", true, {"KX120(Fra).chm", "KX120(Eng).hlp"}, "KX120(Eng).hlp", true},
        {"name case ignored", "Eng", false, {"kx120(ENG).CHM"}, "kx120(ENG).CHM", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        App.LanguageCode = c.code;
        Model.CurrentInverter.TypeForm = "KX120";
        Model.CurrentInverter.CpuVer = "V101";
        // Each case has a folder of its own, help0 to help4, so a file written for one case cannot
        // be found by the next.
        const QString sub = QString("help%1").arg(n++);
        App.TypeFolder = folder.file(sub);
        for (const QString &f : c.files)
            folder.write(sub + "/" + f, "help");
        QVLOption.WinHelpSlct.setChecked(c.winHelp);
        main.SetParaHelpFile();
        EXPECT_EQ(App.ParaHelpFilePath, App.TypeFolder + "/" + c.expected);
        EXPECT_EQ(main.PopParaHelp2->isEnabled(), c.enabled);
    }
    // A type that names its help folder under the program folder.
    selectType("KX120", "V100", "KX120_V100");
    App.LanguageCode = "Eng";
    QVLOption.WinHelpSlct.setChecked(false);
    // The help is put into the V101 folder while the V100 type is selected. It can only be found
    // by following the folder that the V100 type names.
    folder.write("dat/KX120_V101/KX120(Eng).chm", "help");
    main.SetParaHelpFile();
    EXPECT_EQ(App.ParaHelpFilePath, folder.file("dat/KX120_V101/KX120(Eng).chm"));
    EXPECT_TRUE(main.PopParaHelp2->isEnabled());
}

TEST_F(MainWindow, TheFirstToolButtonShowsTheLinkLampAndChecksTheLink)
{
    loadLanguage();
    // The port leads to a device that does not exist, so opening it fails on any machine, whatever
    // ports it has.
    folder.write("QARVELT.ini", "[Language]\r\nEnglish=1\r\n[Ports]\r\nCOM1=/nonexistent/tty\r\n");
    TMain main;
    LinkLamp &lamp = LinkLamp::instance();
    const QColor idle = lampColour(main);
    lamp.transactionStarted();
    const QColor busy = lampColour(main);
    lamp.failed();
    const QColor error = lampColour(main);
    // The three colours must differ in pairs, otherwise the comparison with the error colour after
    // the click would prove nothing.
    EXPECT_NE(idle, busy);
    EXPECT_NE(busy, error);
    EXPECT_NE(idle, error);
    // Clears the failure set by hand above, so that the error found at the end must come from the
    // click on the button.
    lamp.setImage(LinkLamp::Idle);
    EXPECT_EQ(lampColour(main), idle);

    // No port answers: the settings dialog comes up (Cancel closes it on a
    // machine without a port), then the lamp shows the failure and no port
    // stays open.
    ListCommPorts();
    LoadCommSettings();
    int dialogs = 0;
    QTimer closer;
    // The click below does not return while the settings dialog is up, so Cancel has to be pressed
    // from a timer that runs in the dialog's event loop. RSsetForm may not exist yet when the
    // timer first fires, hence the null check. The count also shows that the dialog does not come
    // back after Cancel.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (RSsetForm && RSsetForm->isVisible()) {
            ++dialogs;
            RSsetForm->CancelBtn->click();
        }
    });
    closer.start(0);
    main.ToolBline->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(RSsetForm->isVisible());
    EXPECT_EQ(lamp.image(), LinkLamp::Error);
    EXPECT_EQ(lampColour(main), error);
    EXPECT_EQ(Link.CommPortOpen, 0);
}

// The lamp changes at every read. While a monitoring run locks the tool bar
// its picture is drawn greyed, and the greyed copy is kept for that
// picture: the lamp shows the same picture each time it comes back to a
// state, not a new one that would leave a new copy at every read.
TEST_F(MainWindow, TheLinkLampKeepsOnePictureForEachState)
{
    loadLanguage();
    folder.write("QARVELT.ini", "[Language]\r\nEnglish=1\r\n");
    TMain main;
    LinkLamp &lamp = LinkLamp::instance();
    lamp.transactionStarted();
    // Copies of one QIcon share their cache key, while an icon built anew gets another. Equal keys
    // therefore mean that the same picture was used again, which a comparison of colours could not
    // tell.
    const qint64 busy = main.ToolBline->icon().cacheKey();
    lamp.setImage(LinkLamp::Idle);
    const qint64 idle = main.ToolBline->icon().cacheKey();
    EXPECT_NE(busy, idle);
    // Several rounds, as a picture made anew at each change would already differ from the first
    // key in the first round, and one replaced later would show in the next.
    for (int read = 0; read < 3; ++read) {
        lamp.transactionStarted();
        EXPECT_EQ(main.ToolBline->icon().cacheKey(), busy) << read;
        lamp.setImage(LinkLamp::Idle);
        EXPECT_EQ(main.ToolBline->icon().cacheKey(), idle) << read;
    }
}

TEST_F(MainWindow, ContentsOpensTheProgramHelpOfTheLanguageOrSaysItIsMissing)
{
    // Without the shipped program help.
    ASSERT_TRUE(QFile::remove(folder.file("QARVELT(Eng).chm")));
    loadLanguage();
    TMain main;
    QStringList opened;
    // Takes the place of the real viewer: it notes the path and reports success, so no help
    // program is started.
    main.OpenHelpViewer = [&](const QString &path, const QString &, const QString &, QString *) {
        opened.append(path);
        return true;
    };
    main.MMItoolsHelp->trigger();
    EXPECT_TRUE(opened.isEmpty());
    // Has to stop the test on failure, since the next line takes the first box from the list.
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    const MessageRequest &r = folder.boxes.shown[0].request;
    EXPECT_EQ(r.text, "Help file is not found.\n" + folder.file("QARVELT(Eng).chm"));
    EXPECT_EQ(r.icon, MsgIcon::Warning);
    EXPECT_EQ(r.placement.kind(), Placement::Kind::MainWindow);
    // The position is worked out for a box of 300 by 120 without showing one; its top left corner
    // comes to 170, 219.
    EXPECT_EQ(r.placement.place(QSize(300, 120)), QPoint(170, 219));

    // Emptied so that the check below sees only what the second call brings up. The file is then
    // written with other upper and lower case, and the viewer must get the name as it is on disk.
    folder.boxes.clear();
    folder.write("qarvelt(eng).CHM", "help");
    main.MMItoolsHelpClick();
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
    EXPECT_EQ(opened, QStringList{folder.file("qarvelt(eng).CHM")});
}

TEST_F(MainWindow, ShowingTheWindowFillsTheMemberLoginAndMarksTheStartUpComplete)
{
    loadLanguage();
    folder.write("QARVELT.ini", "[Language]\r\nEnglish=1\r\n[Options]\r\nUserid=me\r\nURL=https://example.org/m\r\n");
    // The password goes in through the program's own function and not as plain text in the ini
    // above, so that showing the window can read it back. The temporary IniFile lives until the
    // end of this statement.
    ASSERT_TRUE(WriteMemberPassword(*std::make_unique<IniFile>(App.ProgramIniPath), "pw"));
    TMain main;
    // Set to true first, so that the false found below shows that it was reset in between.
    main.AssOp = true;
    App.MainActivationStage = 2;
    main.show();
    EXPECT_EQ(QVLOption.Userid, "me");
    EXPECT_EQ(QVLOption.Password, "pw");
    EXPECT_EQ(QVLOption.URL, "https://example.org/m");
    EXPECT_TRUE(MainData.DrvChkAct);
    EXPECT_TRUE(main.StartUp);
    EXPECT_FALSE(main.AssOp);
    EXPECT_TRUE(main.MMIMt->isVisible());
    EXPECT_EQ(main.pos(), QPoint(0, 0));
    EXPECT_GE(main.width(), 639);
    // Equal limits mean that the height is fixed; for the width only the lower bound of 639 is
    // checked.
    EXPECT_EQ(main.minimumHeight(), main.maximumHeight());
}

TEST_F(MainWindow, ActivationChecksTheLinkWhenTheLastDriveIsNotOfferedAndTheFirstOneClosesThePort)
{
    loadLanguage();
    struct Case {
        const char *checkInv;
        bool linkChecked;
    };
    for (const Case &c : {Case{"0", true}, Case{"1", false}}) {
        SCOPED_TRACE(c.checkInv);
        folder.write("QARVELT.ini", QByteArray("[Language]\r\nEnglish=1\r\n[Ports]\r\nCOM1=/nonexistent/tty\r\n"
                                               "[Options]\r\nCheckInv=") +
                                        c.checkInv + "\r\n");
        // Both are shared by the whole program and have to be reset in each round. The first round
        // leaves the stage at 2 and the lamp at Error, so without this the second would not count
        // as a first activation and would seem to have checked the link.
        App.MainActivationStage = 0;
        LinkLamp::instance().setImage(LinkLamp::Idle);
        TMain main;
        main.FormActivate();
        EXPECT_EQ(App.MainActivationStage, 2);
        // The port cannot be opened, so a link check always ends with the lamp at Error. That
        // makes the lamp the sign of whether a check took place: yes with CheckInv=0, no with
        // CheckInv=1.
        EXPECT_EQ(LinkLamp::instance().image() == LinkLamp::Error, c.linkChecked);
        EXPECT_EQ(Link.CommPortOpen, 0);
    }
}

TEST_F(MainWindow, TheCloseWritesTheFoldersAndIsRefusedWhileMonitoring)
{
    loadLanguage();
    folder.write("QARVELT.ini", "[Language]\r\nEnglish=1\r\n");
    TMain main;
    App.MainActivationStage = 2;
    main.show();
    App.SaveFolder = "/work/save";
    App.LoadFolder = "/work/load";
    Monitor.MonitorFolder = "/work/mon";

    // A refused close must not have side effects either: the window stays and no [File] section is
    // written, although the folders have already changed.
    Monitor.MonitorRunning = true;
    main.ToolsEnd->trigger();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(ini().sectionExists("File"));

    Monitor.MonitorRunning = false;
    // Made only after the refused close, so the count covers the accepted one alone. Three values
    // in two sections must reach the ini in a single replacement.
    test::FileReplacements replacements(App.ProgramIniPath);
    main.ToolsEnd->trigger();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(replacements.count(), 1); // the folders in one replacement of the ini
    EXPECT_EQ(ini().readString("File", "SavePath"), "/work/save");
    EXPECT_EQ(ini().readString("File", "LoadPath"), "/work/load");
    EXPECT_EQ(ini().readString("Monitor", "MonPath"), "/work/mon");
}

// While monitoring samples the drive the main window takes no input, but the
// windows it owns (the monitoring window) stay live, and its commands other
// than the drive's run and stop keys do nothing.
TEST_F(MainWindow, TheBusyLockLeavesTheWindowsItOwnsLive)
{
    TMain main;
    // Has the main window as its parent but is a window in its own right, as the monitoring window
    // is. The lock must therefore not be passed on to it.
    QWidget owned(&main, Qt::Window);
    int stops = 0;
    main.MonitorWindow.Showing = [] { return true; };
    main.MonitorWindow.DriveStop = [&stops] { ++stops; };

    SharedActions::instance().setBusy(true);
    EXPECT_TRUE(owned.isEnabled());
    EXPECT_FALSE(main.menuBar()->isEnabled());
    // The stop command must get through to DriveStop although the menu bar is locked, so that a
    // running drive can be stopped at any time while it is sampled.
    main.InvStop->trigger();
    EXPECT_EQ(stops, 1);

    // Lifting the lock must bring the menu bar back. It also leaves the shared instance unlocked
    // at the end of the test.
    SharedActions::instance().setBusy(false);
    EXPECT_TRUE(main.menuBar()->isEnabled());
}

} // namespace
