// The file commands of the main window on the KX120 sample: a round trip
// through Save, New and Open; the identity questions and the type switch of
// an opened file; opens and switches that fail or are cancelled leave the
// set, the type and the current file as they were; the parameter-list merge;
// Save of a ".DAT" file and of a folder that cannot be written; the names
// and writers of Save As and the table export.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "app/FileCommands.h"
#include "app/QVL_Main.h"
#include "app/QVL_Top.h"
#include "files/FileState.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "print/ParameterReport.h"
#include "print/QVL_Print.h"
#include "print/QVL_PrintMon.h"
#include "platform/IniFile.h"
#include "platform/QtMessageService.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "support/InterruptedSave.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"
#include "table/QVL_ParaTable.h"

using namespace qvl;

namespace {

const QString kCpuNo = "FE08";

class FileCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        IniFile ini(App.ProgramIniPath);
        ini.writeString("Options", "CheckInv", "1");
        // The start-up form offers the sample type as the last selection.
        for (auto [key, value] : {std::pair{"InvTypeNo", "0"}, {"InvFormNo", "0"}, {"InvCpuNo", "0"},
                                  {"InvType", "KX120"}, {"InvForm", "-0.4"}, {"InvCpu", "V101"}})
            ini.writeString("Default", key, value);
        ASSERT_TRUE(test::loadSampleDrive(folder));
        Monitor.MonitorFolder = folder.file("monitor");

        table = test::makeFileWindows(main);
    }

    QString &value(const QString &comNo)
    {
        return Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex(comNo) + 1);
    }
    // Sets a value as an edit of the table does.
    void edit(const QString &comNo, int v)
    {
        value(comNo) = QString::number(v);
        UpdateChangedFlag(comNo, v);
        table->Table.EditCount++;
    }
    QStringList values() const
    {
        QStringList s;
        for (int r = 1; r <= Model.ParaLastIndex + 1; ++r)
            s << Model.Parameters->UPara.Cells(UP::Value, r);
        return s;
    }
    // A "###" file of the sample type with the given header lines 1 to 3 and data lines.
    QString writeFile(const QString &name, const QStringList &header, const QStringList &data,
                      const QString &blindCount = "0")
    {
        QStringList lines{"###"};
        lines << header << "English" << "From a file" << "0" << blindCount << data;
        EXPECT_TRUE(writeTextLines(folder.file(name), lines));
        return folder.file(name);
    }
    void open(const QString &path, QList<int> answers = {})
    {
        boxes().clear();
        boxes().fileAnswers = {path};
        boxes().answers = answers;
        ParaOpenClick(*main);
    }
    ScriptedMessageService &boxes() { return folder.boxes; }
    // What an open that did not happen leaves unchanged.
    struct State {
        QStringList values;
        QString type, capa, cpu, file, folder, caption, comment, typeFolder, saveFolder, monitorFolder;
        int editCount;
        bool operator==(const State &) const = default;
    };
    State state() const
    {
        const inverter &inv = Model.CurrentInverter;
        return {values(),         inv.TypeForm,       inv.CapaForm,        inv.CpuVer,
                App.CurrentFileName, App.LoadFolder,  main->windowTitle(), main->CommentsBuff,
                App.TypeFolder,   App.SaveFolder,      Monitor.MonitorFolder, table->Table.EditCount};
    }

    test::ProgramFolder folder;
    std::unique_ptr<TMain> main;
    TParameter *table = nullptr;
};

TEST_F(FileCommands, SavedValuesComeBackAfterNewAndOpen)
{
    edit("0009", 123);
    edit("0010", 456);
    main->CommentsBuff = "Line 4";
    const QStringList saved = values();

    boxes().fileAnswers = {folder.file("sets/first")};
    QDir().mkpath(folder.file("sets"));
    ParaSaveChangeNameClick(*main);
    ASSERT_TRUE(QFile::exists(folder.file("sets/first.qvl"))) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(App.CurrentFileName, "first.qvl");
    EXPECT_EQ(App.LoadFolder, folder.file("sets"));
    EXPECT_EQ(main->windowTitle(), "QARVELT KX120-0.4 (CPU Ver.V101) " + Msg(1) + "first.qvl");
    EXPECT_TRUE(main->ParaSaveOverWrite->isEnabled());
    EXPECT_EQ(table->Table.EditCount, 0);

    test::FormDriver driver({[](Ttype &f) { f.OkBtn->click(); }});
    ParaMakeNewClick(*main);
    EXPECT_EQ(driver.formsShown(), 1);
    EXPECT_NE(values(), saved);
    EXPECT_EQ(main->windowTitle(), "QARVELT KX120-0.4 (CPU Ver.V101)");
    EXPECT_FALSE(main->ParaSaveOverWrite->isEnabled());
    EXPECT_TRUE(main->CommentsBuff.isEmpty());
    // New keeps the current file's name: Save As still presets from it.
    EXPECT_EQ(App.CurrentFileName, "first.qvl");

    open(folder.file("sets/first.qvl"));
    EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(values(), saved);
    EXPECT_EQ(main->CommentsBuff, "Line 4");
    EXPECT_TRUE(App.FileLoaded);
    EXPECT_FALSE(main->ParaSaveOverWrite->isEnabled());
    EXPECT_EQ(main->windowTitle(),
              "QARVELT KX120-0.4 (CPU Ver.V101) " + Msg(1) + "first.qvl (KX120-0.4)");
}

TEST_F(FileCommands, UnsavedEditsAreAskedAboutAndCancelKeepsThem)
{
    edit("0009", 7);
    // The print previews are showing: Cancel leaves them so.
    TPrintWindowA preview;
    TPrintWindowM monitorPreview;
    PrintWindowA = &preview;
    PrintWindowM = &monitorPreview;
    preview.show();
    monitorPreview.show();
    const State before = state();
    boxes().answers = {IdCancel};
    ParaOpenClick(*main);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_TRUE(monitorPreview.isVisible());
    boxes().answers = {IdCancel};
    ParaMakeNewClick(*main);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_TRUE(monitorPreview.isVisible());
    EXPECT_EQ(boxes().texts(), (QStringList{Msg(119), Msg(119)}));
    EXPECT_TRUE(boxes().fileRequests.isEmpty());
    EXPECT_EQ(state(), before);

    // OK lets the edits go, and the previews close.
    boxes().clear();
    boxes().answers = {IdOk};
    ParaOpenClick(*main);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_FALSE(monitorPreview.isVisible());
    EXPECT_EQ(boxes().fileRequests.size(), 1);
    PrintWindowA = nullptr;
    PrintWindowM = nullptr;
}

// Files > Exit chosen with the keys: the Files menu opened, Up until Exit is
// the active item, Enter.
void exitByKeys(TMain &main)
{
    QMenu *files = main.FileMenu;
    main.menuBar()->setActiveAction(files->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([files] { return files->isVisible(); }, 10000)) << "the Files menu does not open";
    for (int k = 0; k < 20 && files->activeAction() != main.ToolsEnd; ++k)
        QTest::keyClick(files, Qt::Key_Up);
    ASSERT_EQ(files->activeAction(), main.ToolsEnd);
    QTest::keyClick(files, Qt::Key_Return);
}

// Closing the program with unsaved edits asks what New and Open ask, as a
// user meets it: a value typed into the table, then the window's close box,
// Files > Exit chosen with the keys and a quit asked of the program (the
// session ending); the real box answered with Escape (Cancel: the program
// stays open with its edit and its windows as they were), and at last with
// Enter (OK: the program closes).
TEST_F(FileCommands, ClosingWithUnsavedEditsAsksAndCancelKeepsTheProgramOpen)
{
    main->show();
    // The first activation's refresh of the table comes before the typing.
    ASSERT_TRUE(QTest::qWaitFor([] { return App.MainActivationStage == 2; }, 10000));
    main->ParameterEditorClick();
    QTableView *grid = table->StringGrid1;
    grid->setCurrentIndex(grid->model()->index(1, GridCol::Value));
    QTest::keyClicks(grid, "3");
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(table->Table.EditCount, 1);
    const State before = state();

    QtMessageService real;
    setMessageService(&real);
    QStringList asked;
    QList<Qt::Key> keys = {Qt::Key_Escape, Qt::Key_Escape, Qt::Key_Escape, Qt::Key_Return};
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || keys.isEmpty())
            return;
        asked.append(box->text());
        QTest::keyClick(box, keys.takeFirst());
    });
    user.start(10);

    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(table->isVisible());
    exitByKeys(*main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(table->isVisible());
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(state(), before);

    exitByKeys(*main);
    EXPECT_FALSE(main->isVisible());
    user.stop();
    setMessageService(&folder.boxes);
    EXPECT_EQ(asked, QStringList(4, Msg(119)));
}

TEST_F(FileCommands, AFileWhoseIdentificationFailsIsComparedByItsHeaderLines)
{
    // "-xxxxP" with identification values that match no catalogue type: the
    // header lines are compared, and "-xxxxP" is another capacity.
    const QString path = writeFile("unknown.qvl", {"KX120", "-xxxxP", "V101"},
                                   {"FB07,999", "FE08,999", "0008,7000", "0009,77", "0311,1"});
    const State before = state();
    open(path, {IdCancel});
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().shown[0].request.text.startsWith(Msg(142) + "\n* KX120-xxxxP (V101) \n\n"));
    EXPECT_EQ(state(), before);

    // "No": loaded into the current type without the capacity parameters
    // (0009 is one of them).
    const QString capacityValue = value("0009");
    open(path, {IdNo, IdOk});
    EXPECT_EQ(value("0008"), "7000") << boxes().texts().join('|').toStdString();
    EXPECT_EQ(value("0009"), capacityValue);
    EXPECT_EQ(App.CurrentFileName, "unknown.qvl");
    EXPECT_EQ(Model.CurrentInverter.CapaForm, "-0.4");
}

// The caption names the opened file and what the table took from it: the
// file's capacity only where its capacity parameters were loaded.
TEST_F(FileCommands, TheCaptionNamesTheFilesCapacityOnlyWhereItsValuesWereTaken)
{
    const QString head = "QARVELT KX120-0.4 (CPU Ver.V101) " + Msg(1);
    const auto older = [this](const QString &name, const QStringList &lines) {
        EXPECT_TRUE(writeTextLines(folder.file(name), lines));
        return folder.file(name);
    };
    const struct {
        const char *name;
        QString path;
        QList<int> answers;
        QString caption;
    } cases[] = {
        {"the table's own capacity", writeFile("same.qvl", {"KX120", "-0.4", "V101"}, {"0008,7000"}), {},
         head + "same.qvl (KX120-0.4)"},
        {"an unknown capacity, opened without its parameters",
         writeFile("unknown.qvl", {"KX120", "-99", "V101"}, {"FB07,999", "FE08,999", "0008,7000"}), {IdNo, IdOk},
         head + "unknown.qvl (KX120)"},
        {"another capacity, opened without its parameters",
         older("capa.dat", {"##", "KX120", "-0.75", "c", "0", "0", "0009,300"}), {IdNo}, head + "capa.dat (KX120)"},
        {"another capacity, opened with its parameters",
         older("capa2.dat", {"##", "KX120", "-0.75", "c", "0", "0", "0009,300"}), {IdYes},
         head + "capa2.dat (KX120-0.75)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.path, c.answers);
        EXPECT_EQ(App.CurrentFileName, QFileInfo(c.path).fileName()) << boxes().texts().join('|').toStdString();
        EXPECT_EQ(main->windowTitle().toStdString(), c.caption.toStdString());
        EXPECT_EQ(Model.CurrentInverter.CapaForm, "-0.4");
    }
}

TEST_F(FileCommands, OlderLayoutsOpenIntoTheCurrentTypeOnly)
{
    const State before = state();
    auto older = [this](const QString &name, const QStringList &lines) {
        EXPECT_TRUE(writeTextLines(folder.file(name), lines));
        return folder.file(name);
    };
    // Another type: refused, nothing changes.
    open(older("other.dat", {"##", "KX90(A)", "-20P4", "c", "0", "0", "0008,7000"}));
    EXPECT_EQ(boxes().texts(), QStringList{Msg(9) + "\nKX90(A)-20P4 " + Msg(86)});
    EXPECT_EQ(state(), before);

    // Another capacity: Yes loads every parameter, the capacity ones too.
    open(older("capa.dat", {"##", "KX120", "-0.75", "c", "0", "0", "0009,300"}), {IdYes});
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().shown[0].request.placement.isDefault());
    EXPECT_EQ(value("0009"), "300");
    EXPECT_EQ(Model.CurrentInverter.CapaForm, "-0.4");
    EXPECT_EQ(main->CommentsBuff, "c");

    // "#" compares the type only; its blind count stays the program's.
    Model.BlindCount = 0;
    open(older("one.dat", {"#", "KX120", "-0.75", "No Comments.", "0009,400"}));
    EXPECT_TRUE(boxes().shown.isEmpty());
    EXPECT_EQ(value("0009"), "400");
    EXPECT_TRUE(main->CommentsBuff.isEmpty());
    EXPECT_EQ(App.CurrentFileName, "one.dat");
}

TEST_F(FileCommands, AFileOfAnotherCpuVersionSwitchesTheTypeWhenTheUserAgrees)
{
    const QString path = writeFile("v100.qvl", {"KX120", "-0.75", "V100"}, {"0009,55"});
    open(path, {IdOk});
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().shown[0].request.text.startsWith(Msg(144) + "\n* KX120-0.75 (V100) \n\n"));
    EXPECT_EQ(Model.CurrentInverter.CpuVer, "V100");
    EXPECT_EQ(Model.CurrentInverter.CapaForm, "-0.75");
    EXPECT_TRUE(App.TypeFolder.endsWith("KX120_V100"));
    EXPECT_TRUE(main->AssOp);
    EXPECT_EQ(value("0009"), "55");
    EXPECT_EQ(App.CurrentFileName, "v100.qvl");
    EXPECT_EQ(main->windowTitle(),
              "QARVELT KX120-0.75 (CPU Ver.V100) " + Msg(1) + "v100.qvl (KX120-0.75)");
}

TEST_F(FileCommands, AnOpenThatFailsOrIsCancelledLeavesTheSetTheTypeAndTheFileAsTheyWere)
{
    App.CurrentFileName = "before.qvl";
    main->CommentsBuff = "kept";
    edit("0009", 9);
    table->Table.EditCount = 0;
    const State before = state();

    struct Case {
        const char *name;
        QStringList header, data;
        QString blindCount;
        QList<int> answers;
    };
    const Case cases[] = {
        // A blind count that is no number: refused before the comment changes.
        {"badheader", {"KX120", "-0.4", "V101"}, {"0009,1"}, "x", {}},
        // Cancel at a number the type does not have, after other lines loaded.
        {"unknown", {"KX120", "-0.4", "V101"}, {"0009,1", "ZZ99,1", "0010,2"}, "0", {IdCancel}},
        // The same after a switch of drive type: the type comes back too.
        {"switched", {"KX120", "-0.75", "V100"}, {"0009,1", "ZZ99,1"}, "0", {IdOk, IdCancel}},
        // Cancel at a value that is no number.
        {"value", {"KX120", "-0.4", "V101"}, {"0009,1", "0010,abc"}, "0", {IdCancel}},
        // A type that has no data folder: OK, then the switch is refused.
        {"notype", {"KX999", "-0.4", "V101"}, {"0009,1"}, "0", {IdOk}},
    };
    for (const Case &c : cases) {
        open(writeFile(QString(c.name) + ".qvl", c.header, c.data, c.blindCount), c.answers);
        EXPECT_FALSE(boxes().shown.isEmpty()) << c.name;
        EXPECT_EQ(state(), before) << c.name;
        EXPECT_FALSE(App.StartupAbort);
    }

    // A save now writes the set over the file that was current before.
    main->setCommandEnabled(main->ParaSaveOverWrite, true);
    ParaSaveOverWriteClick(*main);
    EXPECT_TRUE(QFile::exists(folder.file("before.qvl")));
}

TEST_F(FileCommands, ASwitchToATypeWhoseDataCannotBeLoadedKeepsTheProgramOnItsType)
{
    QFile::remove(folder.file("dat/KX120_V100/KX120(Eng).inv"));
    edit("0009", 9);
    table->Table.EditCount = 0;
    const State before = state();
    const int rows = Model.ParaLastIndex;
    // The program is running: a loader's failure does not say it closes.
    App.MainActivationStage = 2;
    // OK switches; the loader then asks for the table file, which is cancelled.
    open(writeFile("v100.qvl", {"KX120", "-0.75", "V100"}, {"0009,55"}), {IdOk});
    EXPECT_FALSE(App.StartupAbort);
    EXPECT_FALSE(boxes().texts().contains(Msg(85))) << boxes().texts().join("|").toStdString();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(Model.ParaLastIndex, rows);
    EXPECT_EQ(boxes().shown.last().request.text.count("KX120-0.75 (CPU Ver.V100)"), 1);
}

TEST_F(FileCommands, NewWithATypeThatCannotBeLoadedOrCancelledKeepsTheCurrentSet)
{
    edit("0009", 9);
    table->Table.EditCount = 0;
    App.CurrentFileName = "kept.qvl";
    const State before = state();

    {
        test::FormDriver cancel({[](Ttype &f) { f.CancelBtnClick(); }});
        ParaMakeNewClick(*main);
        EXPECT_EQ(cancel.formsShown(), 1);
        EXPECT_EQ(state(), before);
    }

    QFile::remove(folder.file("dat/KX90A_V200/KX90(A)(Eng).inv"));
    test::FormDriver other({[](Ttype &f) {
        test::choose(f, f.I_TypeForm, "KX90(A)");
        f.OkBtn->click();
    }});
    ParaMakeNewClick(*main);
    EXPECT_EQ(other.formsShown(), 1);
    EXPECT_FALSE(App.StartupAbort);
    EXPECT_EQ(state(), before);
}

TEST_F(FileCommands, AMergedListCountsAsAnEditAndAnotherFamilysListChangesNothing)
{
    const QStringList before = values();
    writeTextLines(folder.file("other.pcl"), {"KX-90", "English", "0009,5"});
    PclFileMerge(*main, folder.file("other.pcl"));
    EXPECT_EQ(values(), before);
    EXPECT_EQ(table->Table.EditCount, 0);
    EXPECT_EQ(boxes().texts(), QStringList{Msg(9) + "\nKX90 " + Msg(86)});

    writeTextLines(folder.file("mine.pcl"), {"KX-120", "English", "0009,5", "0010,6"});
    PclFileMerge(*main, folder.file("mine.pcl"));
    EXPECT_EQ(value("0009"), "5");
    EXPECT_EQ(value("0010"), "6");
    EXPECT_GT(table->Table.EditCount, 0);
    // New now asks before the merged values are lost.
    boxes().clear();
    boxes().answers = {IdCancel};
    ParaMakeNewClick(*main);
    EXPECT_EQ(boxes().texts(), QStringList{Msg(119)});
}

// A file edited by hand: an empty line between the data lines, a line
// longer than a reader takes, a number given twice. Every value the file
// holds is read or named, through Open and through the list merge, so that
// a Save never writes shipment values over values the user has not seen.
TEST_F(FileCommands, AnEmptyLineALongLineOrARepeatedNumberIsReadOrNamed)
{
    const QString longLine = "0010," + QString(248, ' ') + "6000";
    const QString shipment10 = GetShipmentValue("0010");
    struct Case {
        const char *name;
        QStringList data;
        QStringList expected;  // "ComNo=value" after the load
        QStringList named;     // what the box names (empty: no box)
    };
    const Case cases[] = {
        {"an empty line",
         {"0001,2,0,1", "", "0009,200,0,1", "0010,300,0,1"},
         {"0001=2", "0009=200", "0010=300"},
         {}},
        {"empty lines at the end",
         {"0009,200,0,1", "", ""},
         {"0009=200"},
         {}},
        {"a long line",
         {"0009,200,0,1", longLine},
         {"0009=200", "0010=" + shipment10},
         {"line 10: longer than 256 characters, not read: 0010, 6000"}},
        {"a number given twice",
         {"0009,200,0,1", "0010,300,0,1", "0009,250,0,1"},
         {"0009=250", "0010=300"},
         {"0009: given in lines 9, 11; line 11 is taken"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *how : {"qvl", "pcl open", "pcl merge"}) {
            SCOPED_TRACE(how);
            table->Table.EditCount = 0;
            test::FormDriver driver({[](Ttype &f) { f.OkBtn->click(); }});
            ParaMakeNewClick(*main);
            const bool list = QString(how).startsWith("pcl");
            // A list has two header lines: its line numbers are six less.
            QStringList named = c.named;
            for (QString &n : named)
                if (list) {
                    n.replace("line 10:", "line 4:");
                    n.replace("lines 9, 11; line 11", "lines 3, 5; line 5");
                }
            QString path;
            if (list) {
                path = folder.file("hand.pcl");
                ASSERT_TRUE(writeTextLines(path, QStringList{"KX-120", "English"} << c.data));
            } else {
                path = writeFile("hand.qvl", {"KX120", "-0.4", "V101"}, c.data);
            }
            boxes().clear();
            if (QString(how) == "pcl merge")
                PclFileMerge(*main, path);
            else
                open(path);
            for (const QString &e : c.expected)
                EXPECT_EQ(value(e.section('=', 0, 0)), e.section('=', 1)) << e.toStdString();
            if (named.isEmpty()) {
                EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
            } else {
                ASSERT_EQ(boxes().shown.size(), 1) << boxes().texts().join('|').toStdString();
                const QString text = boxes().texts().first();
                EXPECT_TRUE(text.contains(LangText("Main", "LinesNotTaken", "-"))) << text.toStdString();
                for (const QString &n : named)
                    EXPECT_TRUE(text.contains(n)) << text.toStdString() << "\n" << n.toStdString();
            }
        }
    }
}

// The Current/Voltage view takes the rated current of the table as it is:
// before the table window was ever activated, and after an Open that brought
// the values of another capacity. The report writes what the view shows.
TEST_F(FileCommands, TheCurrentVoltageViewUsesTheRatedCurrentOfThePresentTable)
{
    ParaTable &t = table->Table;
    ASSERT_EQ(Monitor.CurrentBase, 0.0); // no activation has set it
    const int i = FindParameterIndex("0017"); // 100.0 % of the rated current
    ASSERT_GE(i, 0);
    auto shown = [&t] {
        for (int r = 1; r < t.StringGrid1.RowCount(); ++r)
            if (t.StringGrid1.Cells(GridCol::ComNo, r) == "0017")
                return t.StringGrid1.Cells(GridCol::Value, r).trimmed();
        return QString();
    };
    struct Case {
        const char *name;
        QStringList fileData; // an Open of a 1.5 kW file first (empty: none)
        QString amps;         // 0017 at 100 %
        QString typed;        // amps typed into 0017
        QString stored;       // the percentage stored
    };
    const Case cases[] = {
        {"0.4 kW before any activation", {}, "3.00A", "2A", "667"},
        {"after an Open of 1.5 kW values", {"FE70,80,0,1", "FB58,80,0,1"}, "8.00A", "2A", "250"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fileData.isEmpty()) {
            // Yes to the capacity question: the capacity's values are loaded.
            open(writeFile("big.qvl", {"KX120", "-1.5", "V101"}, c.fileData), {IdYes});
            ASSERT_EQ(value("FE70"), "80") << boxes().texts().join('|').toStdString();
        }
        value("0017") = "1000";
        if (!t.PopCVDisp->isChecked())
            t.PopCVDispClick();
        ASSERT_TRUE(t.PopCVDisp->isChecked());
        EXPECT_EQ(shown(), c.amps);
        const ReportView view = currentReportView();
        ASSERT_TRUE(view.cv);
        EXPECT_EQ(ReportCell(RepCol::Value, i, view, false).trimmed(), c.amps);

        for (int r = 1; r < t.StringGrid1.RowCount(); ++r)
            if (t.StringGrid1.Cells(GridCol::ComNo, r) == "0017")
                t.StringGrid1Click(r);
        for (QChar k : c.typed)
            t.StringGrid1KeyPress(k);
        t.StringGrid1KeyDown(Qt::Key_Return);
        EXPECT_EQ(value("0017"), c.stored);
        t.Typing = false;
        t.EditCount = 0;
    }
}

TEST_F(FileCommands, SaveRewritesADatFileInTheParameterLayoutWithoutMakingItCurrent)
{
    QDir().mkpath(folder.file("old"));
    writeTextLines(folder.file("old/set.DAT"), {"##", "KX120", "-0.4", "c", "0", "0", "0009,1"});
    App.LoadFolder = folder.file("old");
    App.CurrentFileName = "set.DAT";
    const QString caption = main->windowTitle();
    main->setCommandEnabled(main->ParaSaveOverWrite, true);
    edit("0009", 31);
    ParaSaveOverWriteClick(*main);
    QStringList lines;
    ASSERT_TRUE(readTextLines(folder.file("old/set.DAT"), &lines));
    EXPECT_EQ(lines.value(0), "###");
    EXPECT_TRUE(lines.contains("0009,31,0,1"));
    EXPECT_EQ(main->windowTitle(), caption);
    EXPECT_TRUE(main->ParaSaveOverWrite->isEnabled());
    EXPECT_EQ(table->Table.EditCount, 0);
}

TEST_F(FileCommands, ASaveThatCannotBeWrittenKeepsTheUnsavedState)
{
    // A folder below a plain file cannot exist, whoever runs the test.
    writeTextLines(folder.file("plain"), {"x"});
    App.LoadFolder = folder.file("plain/sub");
    App.CurrentFileName = "set.qvl";
    main->setCommandEnabled(main->ParaSaveOverWrite, true);
    edit("0009", 31);
    const State before = state();
    ParaSaveOverWriteClick(*main);
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().shown[0].request.text.startsWith(Msg(16)));
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(main->ParaSaveOverWrite->isEnabled());

    // Save As into it as well; the old file elsewhere stays as it was.
    writeTextLines(folder.file("keep.qvl"), {"old"});
    boxes().clear();
    boxes().fileAnswers = {folder.file("plain/sub/keep.qvl")};
    ParaSaveChangeNameClick(*main);
    EXPECT_EQ(state(), before);
    QStringList lines;
    ASSERT_TRUE(readTextLines(folder.file("keep.qvl"), &lines));
    EXPECT_EQ(lines, QStringList{"old"});
}

// Save killed between its writing and its rename: the old file stays as it
// was, and the Save repeated leaves no stray file beside it.
TEST_F(FileCommands, SaveAfterAKilledSaveLeavesNoStrayFile)
{
    QDir().mkpath(folder.file("sets"));
    App.LoadFolder = folder.file("sets");
    App.CurrentFileName = "victim.qvl";
    const QString victim = folder.file("sets/victim.qvl");
    main->setCommandEnabled(main->ParaSaveOverWrite, true);
    const auto files = [&] { return QDir(App.LoadFolder).entryList(QDir::Files | QDir::Hidden | QDir::System); };
    edit("0009", 31);
    main->ParaSaveOverWrite->trigger();
    ASSERT_EQ(files(), QStringList{"victim.qvl"}) << boxes().texts().join('|').toStdString();
    const QByteArray saved = test::readBytes(victim);

    edit("0009", 32);
    QString why;
    ASSERT_TRUE(test::killSaveBeforeItsRename(victim, [&] { main->ParaSaveOverWrite->trigger(); }, &why))
        << why.toStdString();
    EXPECT_EQ(test::readBytes(victim), saved);
    EXPECT_EQ(files().size(), 2) << files().join(' ').toStdString(); // the temporary

    main->ParaSaveOverWrite->trigger();
    EXPECT_EQ(files(), QStringList{"victim.qvl"});
    QStringList lines;
    ASSERT_TRUE(readTextLines(victim, &lines));
    EXPECT_TRUE(lines.contains("0009,32,0,1")) << lines.join('|').toStdString();
}

TEST_F(FileCommands, SaveAsTakesTheExtensionThatIsThereElseOneByTheFilter)
{
    struct Case {
        const char *current; // the current file's name: it presets the filter
        const char *chosen;
        const char *written; // empty: nothing written
        bool parameterFile;
        bool becomesCurrent;
    };
    const Case cases[] = {
        {"a.csv", "x.txt", "x.txt.csv", false, false},
        {"a.qvl", "y", "y.qvl", true, true},
        {"a.csv", "z.QVL", "z.QVL", true, true},
        {"a.qvl", "t.csv", "t.csv", false, false},
        {"a.qvl", "c.cfg", "", false, false},
    };
    for (const Case &c : cases) {
        table->Table.EditCount = 2;
        App.CurrentFileName = c.current;
        App.LoadFolder = folder.path();
        const QString caption = main->windowTitle();
        boxes().clear();
        boxes().fileAnswers = {folder.file(c.chosen)};
        ParaSaveChangeNameClick(*main);
        const QString written = QString(c.written);
        if (written.isEmpty()) {
            EXPECT_EQ(boxes().shown.size(), 1) << c.chosen;
            EXPECT_FALSE(QFile::exists(folder.file(c.chosen)));
            EXPECT_EQ(table->Table.EditCount, 2);
            continue;
        }
        QStringList lines;
        ASSERT_TRUE(readTextLines(folder.file(written), &lines)) << c.chosen;
        EXPECT_EQ(lines.value(0) == "###", c.parameterFile) << c.chosen;
        EXPECT_EQ(App.CurrentFileName, c.becomesCurrent ? written : QString(c.current)) << c.chosen;
        // The table export is no save of the set: its edits stay unsaved.
        EXPECT_EQ(table->Table.EditCount, c.parameterFile ? 0 : 2) << c.chosen;
        if (!c.becomesCurrent) {
            EXPECT_EQ(main->windowTitle(), caption);
        }
    }

    // A name that got its extension after the dialog is asked about when
    // that file exists; No writes nothing.
    writeTextLines(folder.file("x.txt.csv"), {"mine"});
    App.CurrentFileName = "a.csv";
    boxes().clear();
    boxes().fileAnswers = {folder.file("x.txt")};
    boxes().answers = {IdNo};
    ParaSaveChangeNameClick(*main);
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(boxes().shown[0].request.buttons, MsgButtons::YesNo);
    QStringList lines;
    ASSERT_TRUE(readTextLines(folder.file("x.txt.csv"), &lines));
    EXPECT_EQ(lines, QStringList{"mine"});
}

TEST_F(FileCommands, TheTableExportUnderADecimalCommaPartsCellsWithSemicolons)
{
    App.DecimalComma = true;
    table->InitParaTable(true, true, false);
    StringGrid &grid = table->Table.StringGrid1;
    grid.Cells(GridCol::Title, 1) = "Acc; time";
    App.CurrentFileName = "a.csv";
    boxes().fileAnswers = {folder.file("table.csv")};
    ParaSaveChangeNameClick(*main);
    QStringList lines;
    ASSERT_TRUE(readTextLines(folder.file("table.csv"), &lines));
    ASSERT_EQ(lines.size(), grid.RowCount());
    EXPECT_EQ(lines[0].count(';'), 7);
    EXPECT_TRUE(lines[1].startsWith("\"Acc; time\";" + grid.Cells(GridCol::ComNo, 1) + ';'));
    EXPECT_EQ(lines[1].count(';'), 8); // seven separators and the one inside the quoted title
    EXPECT_TRUE(QFile(folder.file("table.csv")).open(QIODevice::ReadOnly));
}

} // namespace
