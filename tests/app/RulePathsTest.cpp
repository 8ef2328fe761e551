// Every road by which the time unit (0519) or the multi-rating (0311) of the
// sample type changes leaves the same table behind: the rows those settings
// govern show their values in the setting's format, with its limits, the
// caption names it, Save writes what is shown, the default Export carries
// it to the drive (the setting first, then every row it governs), and the
// roads the user can undo are undone and redone as one step, exactly. The
// roads where the window is the point are driven by keys; the others
// through the commands.

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

#include "TransferCommandsFixture.h"
#include "TransferUser.h"
#include "app/DroppedFileOpen.h"
#include "app/FileCommands.h"
#include "app/StartWithFile.h"
#include "comm/LinkCheck.h"
#include "files/ParaFile.h"
#include "model/CapacityRules.h"
#include "model/ValueHelpers.h"
#include "platform/TextFile.h"
#include "state/QVL_EnvOp.h"
#include "table/DroppedFiles.h"
#include "table/ParaTable.h"
#include "support/SampleDriveData.h"

using namespace qvl;

namespace {

enum class Road {
    Typed,          // the setting typed into the table by keys
    Undo,           // Ctrl+Z of a typed setting
    Redo,           // Ctrl+Alt+Z after that
    Delete,         // Delete on the setting's row: its shipment value
    List,           // Tools > Import Parameter List
    Open,           // Files > Open of a parameter file
    Drop,           // the same file dropped on the table
    CommandLine,    // the program started with the file
    TypeSwitch,     // Open of a file of another capacity, Yes to the switch
    StartupChoice,  // the choice of the start-up form
    SelectedImport, // F3 on the setting's row; the table takes the drive's setting
    DriveAnswer,    // Export; the check's answer "(INV) -> (QVL)"
};

const char *roadName(Road r)
{
    switch (r) {
    case Road::Typed: return "Typed";
    case Road::Undo: return "Undo";
    case Road::Redo: return "Redo";
    case Road::Delete: return "Delete";
    case Road::List: return "List";
    case Road::Open: return "Open";
    case Road::Drop: return "Drop";
    case Road::CommandLine: return "CommandLine";
    case Road::TypeSwitch: return "TypeSwitch";
    case Road::StartupChoice: return "StartupChoice";
    case Road::SelectedImport: return "SelectedImport";
    case Road::DriveAnswer: return "DriveAnswer";
    }
    return "?";
}

struct RoadCase {
    Road road;
    const char *setting; // 0519 or 0311
    int from;
    int to;
};

void PrintTo(const RoadCase &c, std::ostream *os)
{
    *os << roadName(c.road) << ' ' << c.setting << ' ' << c.from << "->" << c.to;
}

bool timeUnit(const RoadCase &c)
{
    return QLatin1String(c.setting) == QLatin1String("0519");
}

// The rows of the user range whose value the rules of a setting set.
QStringList governedRows(const RoadCase &c)
{
    if (timeUnit(c))
        return {"0009", "0010", "0500", "0501", "0510", "0511"};
    return {"0300", "0601"};
}

// What the sample's capacity files make of a governed row under a value.
struct Definition {
    QString pattern, mul, high, shipment;
};

Definition definitionOf(const RoadCase &c, int value, const QString &comNo)
{
    if (timeUnit(c))
        return value == 2 ? Definition{"#.##", "100", "60000", "1000"} : Definition{"#.#", "10", "36000", "100"};
    if (comNo == QLatin1String("0300"))
        return value == 2 ? Definition{"#.#", "10", "80", "40"} : Definition{"#.#", "10", "160", "120"};
    return {"#.#", "10", "2000", value == 2 ? "1200" : "1500"};
}

QString settingName(const RoadCase &c, int value)
{
    if (timeUnit(c))
        return value == 2 ? "0.01 s" : "0.1 s";
    return value == 2 ? "ND (normal duty, 120% 60 s)" : "HD (heavy duty, 150% 60 s)";
}

// The value a file or a list gives with the setting: 20 s, or 130.0 %.
std::pair<QString, QString> givenRow(const RoadCase &c)
{
    if (timeUnit(c))
        return {"0009", c.to == 2 ? "2000" : "200"};
    return {"0601", "1300"};
}

bool undoable(Road r)
{
    return r == Road::Typed || r == Road::Undo || r == Road::Redo || r == Road::Delete || r == Road::SelectedImport ||
           r == Road::DriveAnswer;
}

bool tellsResetRows(Road r)
{
    return r == Road::Typed || r == Road::Delete || r == Road::List || r == Road::SelectedImport ||
           r == Road::DriveAnswer;
}

bool fromTheDrive(Road r)
{
    return r == Road::SelectedImport || r == Road::DriveAnswer;
}

// A row as the table holds and shows it.
struct Shown {
    QString value, pattern, mul, high, text, highText;
    bool operator==(const Shown &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Shown &s)
{
    return os << s.value.toStdString() << ' ' << s.pattern.toStdString() << " /" << s.mul.toStdString()
              << " <=" << s.high.toStdString() << " \"" << s.text.toStdString() << "\" <= \""
              << s.highText.toStdString() << '"';
}

// The changes the dialog of the check answers by changing the drive, as
// its "(QVL) -> (INV)" button does.
class ChangeTheDrive final : public AulTimeUnitDialog {
public:
    AulTimeUnitAnswer ask(const AulTimeUnitQuestion &q) override
    {
        ++asked;
        return {1, AulTimeUnitWriteDrive(q.Kind, q.ParaComNo, q.TableValue)};
    }
    int asked = 0;
};

quint16 address(const QString &comNo)
{
    return static_cast<quint16>(comNo.toUInt(nullptr, 16));
}

// The main window, its table window with the user at its keys, and the
// simulated drive of the sample type on COM1.
class TableAtTheKeys : public test::TransferCommandsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start(false));
        main->ParameterEditorClick();
        ASSERT_TRUE(Parameter && Parameter->isVisible());
        // The user works in the table window: its keys reach its commands.
        QApplication::setActiveWindow(Parameter);
    }

    int gridRow(const QString &comNo) const { return test::GridRowOf(Parameter->Table, comNo); }
    Shown shown(const QString &comNo) const
    {
        const int i = FindParameterIndex(comNo);
        const TParameters &p = *Model.Parameters;
        const int g = gridRow(comNo);
        const StringGrid &cells = Parameter->Table.StringGrid1;
        return {p.UPara.Cells(UP::Value, i + 1),
                p.ParaDat.Cells(PD::TMul, i + 1),
                p.ParaDat.Cells(PD::Mul, i + 1),
                p.UPara.Cells(UP::HValue, i + 1),
                g > 0 ? cells.Cells(GridCol::Value, g).trimmed() : QStringLiteral("(not shown)"),
                g > 0 ? cells.Cells(GridCol::High, g).trimmed() : QStringLiteral("(not shown)")};
    }
    void select(const QString &comNo)
    {
        const int r = gridRow(comNo);
        ASSERT_GT(r, 0) << comNo.toStdString();
        // A click into the grid: the table window is the active one.
        QApplication::setActiveWindow(Parameter);
        QTableView *grid = Parameter->StringGrid1;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(r - 1, GridCol::Value));
        ASSERT_EQ(Parameter->Table.CurrentRow, r);
    }
    void typeInto(const QString &comNo, const QString &keys)
    {
        select(comNo);
        QTest::keyClicks(Parameter->StringGrid1, keys);
        QTest::keyClick(Parameter->StringGrid1, Qt::Key_Return);
    }
    void pressUndo() { QTest::keyClick(Parameter->StringGrid1, Qt::Key_Z, Qt::ControlModifier); }
    void pressRedo() { QTest::keyClick(Parameter->StringGrid1, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier); }
    QString tableValue(const QString &comNo) const
    {
        return Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex(comNo) + 1);
    }
    QString shownText(const QString &comNo) const
    {
        const int g = gridRow(comNo);
        return g > 0 ? Parameter->Table.StringGrid1.Cells(GridCol::Value, g).trimmed() : QString();
    }
};

class RulePaths : public TableAtTheKeys, public ::testing::WithParamInterface<RoadCase> {
protected:
    const RoadCase &c() const { return GetParam(); }
    QString setting() const { return QLatin1String(c().setting); }
    QStringList rows() const { return QStringList{setting()} + governedRows(c()); }

    QHash<QString, Shown> snapshot() const
    {
        QHash<QString, Shown> s;
        for (const QString &r : rows())
            s.insert(r, shown(r));
        return s;
    }
    void expectState(const QHash<QString, Shown> &expected, const char *what) const
    {
        for (const QString &r : rows())
            EXPECT_EQ(shown(r), expected.value(r)) << what << ": " << r.toStdString();
    }

    // The table at the case's first value with values typed into two of the
    // rows its setting governs; the drive holds what the table shows.
    void startFrom(int value)
    {
        if (value != 1)
            typeInto(setting(), QString::number(value));
        ASSERT_EQ(tableValue(setting()), QString::number(value));
        if (timeUnit(c())) {
            typeInto("0009", "20");
            typeInto("0500", "30");
        } else {
            typeInto("0601", "130");
            typeInto("0300", "3");
        }
        for (const QString &r : rows())
            drive->setValue(address(r), tableValue(r).toUInt());
    }

    // What the roads that do not undo leave: the setting's definitions, the
    // row the source gave with its value, the rest at the new shipment values.
    QHash<QString, Shown> expectedAfter(bool given) const
    {
        QHash<QString, Shown> s;
        for (const QString &r : governedRows(c())) {
            const Definition d = definitionOf(c(), c().to, r);
            QString value = d.shipment;
            if (given && r == givenRow(c()).first)
                value = givenRow(c()).second;
            const double mul = d.mul.toDouble();
            s.insert(r, {value, d.pattern, d.mul, d.high,
                         FormatPatternValue(d.pattern, value.toDouble() / mul).trimmed(),
                         FormatPatternValue(d.pattern, d.high.toDouble() / mul).trimmed()});
        }
        s.insert(setting(), shown(setting()));
        s[setting()].value = QString::number(c().to);
        s[setting()].text = QString::number(c().to);
        return s;
    }

    // A "###" file of the sample type with the setting's value and the given row.
    QString writeFile(const char *name, const QString &capacity)
    {
        const auto [row, value] = givenRow(c());
        const QString path = folder.file(name);
        writeTextLines(path, {"###", "KX120", capacity, "V101", "English", "No Comments.", "0", "0",
                              row + "," + value + ",0,1", setting() + "," + QString::number(c().to) + ",0,1"});
        return path;
    }

    void run(Road road)
    {
        const RoadCase &k = c();
        switch (road) {
        case Road::Typed:
            typeInto(setting(), QString::number(k.to));
            break;
        case Road::Undo:
            pressUndo();
            break;
        case Road::Redo:
            pressRedo();
            break;
        case Road::Delete:
            select(setting());
            QTest::keyClick(Parameter->StringGrid1, Qt::Key_Delete);
            break;
        case Road::List: {
            // The governed row comes before the setting that gives its unit.
            const auto [row, value] = givenRow(k);
            const QString path = folder.file("list.pcl");
            writeTextLines(path, {"KX120", "English", row + "," + value, setting() + "," + QString::number(k.to)});
            PclFileMerge(*main, path);
            break;
        }
        case Road::Open:
            folder.boxes.fileAnswers = {writeFile("road.qvl", "-0.4")};
            ParaOpenClick(*main);
            break;
        case Road::Drop: {
            const QString path = writeFile("dropped.qvl", "-0.4");
            DropParaFiles({path}, Parameter->Table.EditCount,
                          [this](const QString &p) { OpenDroppedParaFile(*main, p); });
            break;
        }
        case Road::CommandLine: {
            const FileStartResult r = StartWithFile(writeFile("started.qvl", "-0.4"));
            ASSERT_EQ(r.outcome, FileStartResult::Outcome::Opened);
            Parameter->InitParaTable(true, true, false);
            break;
        }
        case Road::TypeSwitch: {
            // OK to leave the typed values, Yes to the drive of the file.
            folder.boxes.answers = {IdOk, IdYes};
            folder.boxes.fileAnswers = {writeFile("other.qvl", "-0.75")};
            ParaOpenClick(*main);
            ASSERT_EQ(Model.CurrentInverter.CapaForm, "-0.75");
            // The drive is of that capacity as well.
            drivesim::IdentityProfile profile;
            profile.capacity = QStringLiteral("-0.75");
            QString error;
            ASSERT_TRUE(drivesim::applyIdentity(*drive, table, profile, &error)) << error.toStdString();
            break;
        }
        case Road::StartupChoice: {
            ASSERT_TRUE(test::loadSampleDrive(folder));
            test::loadSampleType(folder);
            inverter &inv = Model.CurrentInverter;
            inv.AulNo = timeUnit(k) ? "1" : QString::number(k.to);
            inv.TimeUnitNo = timeUnit(k) ? QString::number(k.to) : "1";
            drive->setValue(address(setting()), static_cast<quint32>(k.to));
            SettleStartupSettings(CheckCommunication());
            if (Link.CommPortOpen)
                CloseCommPort();
            Parameter->InitParaTable(true, true, false);
            break;
        }
        case Road::SelectedImport:
            select(setting());
            QTest::keyClick(Parameter->StringGrid1, Qt::Key_F3);
            break;
        case Road::DriveAnswer:
            main->UpLoadClick();
            break;
        }
    }

    void reverse(bool back)
    {
        // The Undo road is reversed by Redo, every other one by Undo.
        if ((c().road == Road::Undo) == back)
            pressRedo();
        else
            pressUndo();
    }

    // The default Export: the check changes the drive's setting where it
    // differs; whatever is written to a governed row is the table's value,
    // and once the setting is written every governed row follows it.
    void expectExportCarries()
    {
        ChangeTheDrive changeDrive;
        setAulTimeUnitDialog(&changeDrive);
        drive->clearRequests();
        folder.boxes.clear();
        test::UserAtTheWindows user;
        main->UpLoadClick();
        setAulTimeUnitDialog(&keep);
        const QStringList writes = drive->writeLog();
        const QString to = QString::number(c().to);
        qsizetype settingAt = -1;
        for (qsizetype w = writes.size() - 1; w >= 0; --w)
            if (writes[w].mid(2) == setting() + "=" + to)
                settingAt = w;
        EXPECT_EQ(drive->ram(address(setting())), static_cast<quint32>(c().to)) << writes.join('|').toStdString();
        for (const QString &r : governedRows(c())) {
            const QString wanted = r + "=" + tableValue(r);
            qsizetype at = -1;
            for (qsizetype w = 0; w < writes.size(); ++w) {
                if (writes[w].mid(2).startsWith(r + "=")) {
                    EXPECT_EQ(writes[w].mid(2), wanted) << writes.join('|').toStdString();
                }
                if (writes[w].mid(2) == wanted)
                    at = w;
            }
            if (settingAt >= 0) {
                EXPECT_GT(at, settingAt) << r.toStdString() << " follows the setting: "
                                         << writes.join('|').toStdString();
                EXPECT_EQ(drive->ram(address(r)), tableValue(r).toUInt()) << r.toStdString();
            }
        }
        EXPECT_TRUE(user.results.isEmpty()) << user.results.join('|').toStdString();
    }
};

TEST_P(RulePaths, EveryRoadLeavesTheTableShownSavedAndSentAlike)
{
    const RoadCase &k = c();
    QHash<QString, Shown> expected;
    switch (k.road) {
    case Road::Undo:
        ASSERT_NO_FATAL_FAILURE(startFrom(k.to));
        expected = snapshot();
        typeInto(setting(), QString::number(k.from));
        break;
    case Road::Redo:
        ASSERT_NO_FATAL_FAILURE(startFrom(k.from));
        typeInto(setting(), QString::number(k.to));
        expected = snapshot();
        pressUndo();
        break;
    default:
        ASSERT_NO_FATAL_FAILURE(startFrom(k.from));
        expected = expectedAfter(k.road == Road::List || k.road == Road::Open || k.road == Road::Drop ||
                                 k.road == Road::CommandLine || k.road == Road::TypeSwitch);
        break;
    }
    if (fromTheDrive(k.road))
        drive->setValue(address(setting()), static_cast<quint32>(k.to));
    const QHash<QString, Shown> before = snapshot();
    folder.boxes.clear();

    ASSERT_NO_FATAL_FAILURE(run(k.road));

    expectState(expected, "after the road");
    EXPECT_TRUE(Parameter->windowTitle().contains(settingName(k, k.to))) << Parameter->windowTitle().toStdString();

    // The rows the rules set back to shipment values are named in one box.
    const QString boxes = folder.boxes.texts().join('|');
    if (tellsResetRows(k.road)) {
        QStringList reset = governedRows(k);
        if (k.road == Road::List)
            reset.removeOne(givenRow(k).first);
        const QString told = setting() + " changed to " + settingName(k, k.to) + ": " + reset.join(", ") +
                             " set to their shipment values";
        EXPECT_TRUE(boxes.contains(told)) << "wanted: " << told.toStdString() << "\nshown: " << boxes.toStdString();
    } else {
        EXPECT_FALSE(boxes.contains("set to their shipment values")) << boxes.toStdString();
    }

    if (undoable(k.road)) {
        const QHash<QString, Shown> after = snapshot();
        reverse(true);
        expectState(before, "reversed");
        reverse(false);
        expectState(after, "again");
    }

    // Save writes what the table shows.
    const QString saved = folder.file("saved.qvl");
    ASSERT_TRUE(SaveParaFile(saved, QString(), false).ok);
    QStringList lines;
    ASSERT_TRUE(readTextLines(saved, &lines));
    for (const QString &r : rows())
        EXPECT_TRUE(lines.contains(r + "," + tableValue(r) + ",0,1") || lines.contains(r + "," + tableValue(r) + ",1,1"))
            << r.toStdString() << " = " << tableValue(r).toStdString();

    ASSERT_NO_FATAL_FAILURE(expectExportCarries());
}

QList<RoadCase> roadCases()
{
    QList<RoadCase> cases;
    const Road roads[] = {Road::Typed,      Road::Undo,          Road::Redo,           Road::Delete,
                          Road::List,       Road::Open,          Road::Drop,           Road::CommandLine,
                          Road::TypeSwitch, Road::StartupChoice, Road::SelectedImport, Road::DriveAnswer};
    for (Road r : roads)
        for (const char *setting : {"0519", "0311"})
            for (const auto &[from, to] : {std::pair{1, 2}, std::pair{2, 1}}) {
                // Shipment is 1; the start-up choice starts from a new table (at 1).
                if ((r == Road::Delete && to != 1) || (r == Road::StartupChoice && from != 1))
                    continue;
                cases.append({r, setting, from, to});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Roads, RulePaths, ::testing::ValuesIn(roadCases()),
                         [](const ::testing::TestParamInfo<RoadCase> &info) {
                             return std::string(roadName(info.param.road)) + "_" + info.param.setting + "_" +
                                    std::to_string(info.param.from) + "to" + std::to_string(info.param.to);
                         });

// A multi-rating the capacity does not offer, substituted while a file is
// opened, is the one whose rules apply: a 1.5 kW table at ND opens a file at
// LD (not offered at 1.5 kW) without its capacity values and is HD with HD's
// own settings, 8.00 A at 100 %.
TEST_F(TableAtTheKeys, AMultiRatingSubstitutedOnOpenBringsItsOwnSettings)
{
    ASSERT_TRUE(test::loadShippedType(folder.path(), "KX120_V101", "KX120", "V101", "-1.5"));
    Model.DispLastIndex = Model.UserParaLastIndex;
    Parameter->InitParaTable(true, true, false);
    typeInto("0311", "2");
    ASSERT_EQ(tableValue("FE70"), "92");
    const QString path = folder.file("light.qvl");
    writeTextLines(path, {"###", "KX120", "-0.4", "V101", "English", "No Comments.", "0", "0", "0311,3,0,1",
                          "FE70,39,0,1", "0300,25,0,1", "0601,1100,0,1", "0017,1000,0,1"});
    // OK to leave the typed value; No to the file's capacity.
    folder.boxes.answers = {IdOk, IdNo};
    folder.boxes.fileAnswers = {path};
    ParaOpenClick(*main);
    EXPECT_EQ(tableValue("0311"), "1");
    EXPECT_TRUE(Parameter->windowTitle().contains("HD (heavy duty, 150% 60 s)"))
        << Parameter->windowTitle().toStdString();
    EXPECT_EQ(tableValue("FE70"), "80");
    EXPECT_EQ(tableValue("0300"), "120");
    EXPECT_EQ(Model.Parameters->UPara.Cells(UP::HValue, FindParameterIndex("0300") + 1), "160");
    EXPECT_EQ(tableValue("0601"), "1500");
    Parameter->Table.PopCVDisp->trigger();
    EXPECT_EQ(shownText("0017"), "8.00A");
    const QString saved = folder.file("saved.qvl");
    ASSERT_TRUE(SaveParaFile(saved, QString(), false).ok);
    QStringList lines;
    ASSERT_TRUE(readTextLines(saved, &lines));
    EXPECT_TRUE(lines.contains("0311,1,0,1") && lines.contains("FE70,80,0,1")) << lines.join('|').toStdString();
}

// Typed 0519 = 2, then the default Export (changed parameters only): the
// check changes the drive's time unit and writes the rows it governs with
// it, the maintenance row A006 among them, and says so; the export writes
// the changed setting, again with its rows, and says so; a Parameter
// Comparison then finds nothing that differs.
TEST_F(TableAtTheKeys, AfterATypedTimeUnitTheDefaultExportLeavesNoDifference)
{
    ASSERT_TRUE(QVLOption.WriteNotChgPara.Checked());
    drive->setValue(0x0009, 250); // 25.0 s on the drive, 10.0 s in the table
    typeInto("0009", "10");
    typeInto("0519", "2");
    ChangeTheDrive changeDrive;
    setAulTimeUnitDialog(&changeDrive);
    folder.boxes.clear();
    {
        test::UserAtTheWindows user;
        main->UpLoadClick();
        EXPECT_EQ(user.runs, 1);
    }
    EXPECT_EQ(changeDrive.asked, 1);
    const QString written =
        "0519 (0.01 s) written: 0009, 0010, 0500, 0501, 0510, 0511, A006 written with it, as the table shows them";
    EXPECT_EQ(folder.boxes.texts(), QStringList{written});
    EXPECT_EQ(WorkBar->Label2->text(), written);
    for (const char *comNo : {"0009", "0010", "0500", "0501", "0510", "0511", "A006"})
        EXPECT_EQ(drive->ram(address(comNo)), 1000u) << comNo;
    {
        test::UserAtTheWindows user;
        main->PopCompClick();
        EXPECT_EQ(user.runs, 1);
        EXPECT_TRUE(user.results.isEmpty()) << user.results.join('|').toStdString();
    }
    EXPECT_EQ(WorkBar->Run.outcome().differences, 0);
    EXPECT_EQ(changeDrive.asked, 1);
}

// The selected export (F2) of the time unit, marked or typed: the setting
// first, then every row it governs, each as the table shows it; one box
// says so.
TEST_F(TableAtTheKeys, TheSelectedExportOfASettingWritesTheRowsItGoverns)
{
    const struct {
        const char *name;
        bool typed;
    } cases[] = {{"marked", false}, {"typed, F2 for Enter", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        typeInto("0519", "1");
        drive->setValue(0x0519, 1);
        for (const char *comNo : {"0009", "0010", "0500", "0501", "0510", "0511"})
            drive->setValue(address(comNo), 7);
        if (!c.typed)
            typeInto("0519", "2");
        drive->clearRequests();
        folder.boxes.clear();
        select("0519");
        if (c.typed)
            QTest::keyClicks(Parameter->StringGrid1, "2");

        // The check finds the drive at 0.1 s: it changes the drive.
        ChangeTheDrive changeDrive;
        setAulTimeUnitDialog(&changeDrive);
        QTest::keyClick(Parameter->StringGrid1, Qt::Key_F2);
        setAulTimeUnitDialog(&keep);
        const QStringList writes = drive->writeLog();
        const qsizetype setting = writes.indexOf("W 0519=2");
        ASSERT_GE(setting, 0) << writes.join('|').toStdString();
        for (const char *comNo : {"0009", "0010", "0500", "0501", "0510", "0511", "A006"}) {
            EXPECT_GT(writes.indexOf(QString("W ") + comNo + "=1000"), setting) << writes.join('|').toStdString();
            EXPECT_EQ(drive->ram(address(comNo)), 1000u) << comNo;
        }
        // The maintenance row beyond the user range with the guard's access value.
        const qsizetype a006 = writes.indexOf("W A006=1000");
        EXPECT_EQ(writes.mid(a006 - 1, 3), QStringList({"P FB91=1", "W A006=1000", "P FB91=0"}))
            << writes.join('|').toStdString();
        EXPECT_TRUE(folder.boxes.texts().contains("0519 (0.01 s) written: 0009, 0010, 0500, 0501, 0510, 0511, A006 "
                                                  "written with it, as the table shows them"))
            << folder.boxes.texts().join('|').toStdString();
    }
}

// A file, a list or the command line that gives a setting with a value the
// new setting refuses: the row takes what the new setting gives it (its
// shipment value) with that setting's limits and format, every row lies
// within its shown limits, the value not taken is named, and Save writes
// what the table shows.
struct RefusedCase {
    Road road;
    const char *setting;
    int tableSetting; // the table's setting before the file
    int fileSetting;
    const char *row;
    const char *fileValue;
    const char *held;  // what the row holds afterwards
    const char *shown; // as the grid shows it
    const char *high;  // the upper limit the grid shows
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << roadName(c.road) << ' ' << c.setting << ' ' << c.tableSetting << "->" << c.fileSetting << ' ' << c.row
        << '=' << c.fileValue;
}

class RefusedUnderTheNewSetting : public TableAtTheKeys, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedUnderTheNewSetting, TheRowFollowsTheNewSettingWithinItsLimits)
{
    const RefusedCase &c = GetParam();
    const QString setting = QLatin1String(c.setting);
    const QString row = QLatin1String(c.row);
    if (c.tableSetting != 1)
        typeInto(setting, QString::number(c.tableSetting));
    // A value of the table's own setting in the row.
    typeInto(row, setting == "0519" ? "5" : "3");
    const QString settingLine = setting + "," + QString::number(c.fileSetting);
    const QString rowLine = row + "," + c.fileValue;
    folder.boxes.clear();
    QStringList named;
    switch (c.road) {
    case Road::List: {
        const QString path = folder.file("list.pcl");
        writeTextLines(path, {"KX120", "English", rowLine, settingLine});
        PclFileMerge(*main, path);
        named = folder.boxes.texts();
        break;
    }
    case Road::Open: {
        const QString path = folder.file("file.qvl");
        writeTextLines(path, {"###", "KX120", "-0.4", "V101", "English", "No Comments.", "0", "0", rowLine + ",0,1",
                              settingLine + ",0,1"});
        folder.boxes.fileAnswers = {path};
        ParaOpenClick(*main);
        named = folder.boxes.texts();
        break;
    }
    case Road::CommandLine: {
        const QString path = folder.file("started.qvl");
        writeTextLines(path, {"###", "KX120", "-0.4", "V101", "English", "No Comments.", "0", "0", rowLine + ",0,1",
                              settingLine + ",0,1"});
        const FileStartResult r = StartWithFile(path);
        ASSERT_EQ(r.outcome, FileStartResult::Outcome::Opened);
        Parameter->InitParaTable(true, true, false);
        named = r.refusedValues;
        break;
    }
    default:
        FAIL() << "no such road here";
    }
    EXPECT_EQ(tableValue(setting), QString::number(c.fileSetting));
    EXPECT_TRUE(named.join('|').contains(row + " = " + c.fileValue)) << named.join('|').toStdString();
    const Shown s = shown(row);
    EXPECT_EQ(s.value, c.held) << s;
    EXPECT_EQ(s.text, c.shown) << s;
    EXPECT_EQ(s.highText, c.high) << s;
    EXPECT_TRUE(RowsOutsideLimits().isEmpty()) << RowsOutsideLimits().join('|').toStdString();

    // Save writes what is shown; Save and the table show agree after the
    // checks they run.
    const QString saved = folder.file("saved.qvl");
    ASSERT_TRUE(SaveParaFile(saved, QString(), false).ok);
    QStringList lines;
    ASSERT_TRUE(readTextLines(saved, &lines));
    EXPECT_TRUE(lines.contains(row + "," + c.held + ",0,1") || lines.contains(row + "," + c.held + ",1,1"))
        << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(settingLine + ",0,1") || lines.contains(settingLine + ",1,1"))
        << lines.join('|').toStdString();
    EXPECT_EQ(shown(row), s);
}

QList<RefusedCase> refusedCases()
{
    // HD allows 16.0 kHz, ND 8.0; 0.1 s allows 3600.0 s, 0.01 s 600.00 s.
    const RefusedCase kinds[] = {
        {Road::Open, "0311", 1, 2, "0300", "120", "40", "4.0", "8.0"},
        {Road::Open, "0311", 2, 1, "0300", "170", "120", "12.0", "16.0"},
        {Road::Open, "0519", 2, 1, "0009", "50000", "100", "10.0", "3600.0"},
        {Road::Open, "0519", 1, 2, "0009", "70000", "1000", "10.00", "600.00"},
    };
    QList<RefusedCase> cases;
    for (Road road : {Road::Open, Road::List, Road::CommandLine})
        for (RefusedCase k : kinds) {
            // The command line starts from a new table, at the shipment settings.
            if (road == Road::CommandLine && k.tableSetting != 1)
                continue;
            k.road = road;
            cases.append(k);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Roads, RefusedUnderTheNewSetting, ::testing::ValuesIn(refusedCases()),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) {
                             return std::string(roadName(info.param.road)) + "_" + info.param.setting + "_" +
                                    std::to_string(info.param.tableSetting) + "to" +
                                    std::to_string(info.param.fileSetting);
                         });

// A command whose check gives the table the drive's setting ("(INV) ->
// (QVL)") does not run: one line says so, and nothing is written.
TEST_F(TableAtTheKeys, ACommandStoppedByTakingTheDrivesSettingSaysSo)
{
    const struct {
        const char *name;
        std::function<void()> run;
    } commands[] = {
        {"Export", [this] { main->UpLoadClick(); }},
        {"Import", [this] { main->DownLoadClick(); }},
        {"Comparison", [this] { main->PopCompClick(); }},
        {"F3", [this] {
             select("0009");
             QTest::keyClick(Parameter->StringGrid1, Qt::Key_F3);
         }},
        {"F2 on a typed value", [this] {
             select("0009");
             QTest::keyClicks(Parameter->StringGrid1, "12");
             QTest::keyClick(Parameter->StringGrid1, Qt::Key_F2);
         }},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        typeInto("0519", "1");
        drive->setValue(0x0519, 2);
        drive->clearRequests();
        folder.boxes.clear();
        test::UserAtTheWindows user;
        c.run();
        EXPECT_EQ(user.runs, 0);
        EXPECT_EQ(tableValue("0519"), "2");
        EXPECT_TRUE(drive->writeLog().isEmpty()) << drive->writeLog().join('|').toStdString();
        const QStringList boxes = folder.boxes.texts();
        EXPECT_EQ(boxes.count("The parameter table took the drive's settings; the command was not carried out."), 1)
            << boxes.join('|').toStdString();
    }
}

// --- A setting reaches the drive with the rows it governs -------------------

// Every road by which a setting is written to the drive, each with the
// outcomes that may meet it. Afterwards the drive's rows mean in seconds and
// amps what the table shows, or a box or the result window names each that
// does not; a setting that could not be written is named with the reason,
// and nothing it governs was written.
enum class Writer {
    ExportCheck,        // Export: the check's "(QVL) -> (INV)" first
    ImportCheck,        // Import: the same
    CompareCheck,       // Comparison: the same
    SelectedImportCheck,// F3: the same
    ActivationCheck,    // the table window's activation: the same
    ChangedOnlyExport,  // the default Export writes the changed setting itself
    WholeExport,        // the Export of every row writes it
    SelectedExport,     // F2 on the setting's row writes it
    TypedExport,        // F2 while the setting is typed writes it
};

enum class Outcome {
    Completes,      // the command runs to its end
    Cancelled,      // the command is cancelled after the setting was written
    SettingFails,   // the setting's write gets no answer
    RowFails,       // the write of one row it governs gets no answer
};

const char *writerName(Writer w)
{
    switch (w) {
    case Writer::ExportCheck: return "ExportCheck";
    case Writer::ImportCheck: return "ImportCheck";
    case Writer::CompareCheck: return "CompareCheck";
    case Writer::SelectedImportCheck: return "SelectedImportCheck";
    case Writer::ActivationCheck: return "ActivationCheck";
    case Writer::ChangedOnlyExport: return "ChangedOnlyExport";
    case Writer::WholeExport: return "WholeExport";
    case Writer::SelectedExport: return "SelectedExport";
    case Writer::TypedExport: return "TypedExport";
    }
    return "?";
}

const char *outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Completes: return "Completes";
    case Outcome::Cancelled: return "Cancelled";
    case Outcome::SettingFails: return "SettingFails";
    case Outcome::RowFails: return "RowFails";
    }
    return "?";
}

struct WriteCase {
    Writer writer;
    const char *setting;
    int from;
    int to;
    Outcome outcome;
};

void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << writerName(c.writer) << ' ' << c.setting << ' ' << c.from << "->" << c.to << ' ' << outcomeName(c.outcome);
}

bool throughTheCheck(Writer w)
{
    return w == Writer::ExportCheck || w == Writer::ImportCheck || w == Writer::CompareCheck ||
           w == Writer::SelectedImportCheck || w == Writer::ActivationCheck;
}

// The user of the command's windows: Start, or Cancel before it (a
// whole-table command after the check) or during the run (an export
// writing the setting itself, a selected transfer) with OK to the question;
// OK at the end; the result window read and closed. Polled at every turn
// of the event loop, so that a run is cancelled at its first step.
class CommandUser : public QObject {
public:
    CommandUser(bool cancelBeforeStart, bool cancelDuringRun)
        : m_beforeStart(cancelBeforeStart), m_duringRun(cancelDuringRun)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(0);
    }
    QStringList results;
    int cancels = 0;

private:
    void poll()
    {
        if (WorkBar && WorkBar->isVisible()) {
            if (WorkBar->Button2->isVisible()) {
                WorkBar->Button2->click();
            } else if (WorkBar->Run.Running) {
                if (m_duringRun && cancels == 0 && WorkBar->Button1->isEnabled()) {
                    ++cancels;
                    WorkBar->Button1->click();
                }
            } else if (WorkBar->StBtn->isVisible() && WorkBar->StBtn->isEnabled()) {
                if (m_beforeStart) {
                    ++cancels;
                    WorkBar->Button1->click();
                } else if (!m_starting) {
                    // The run goes on inside the click: started from a
                    // turn of its own, so that this poll sees it run.
                    m_starting = true;
                    QTimer::singleShot(0, this, [this] {
                        m_starting = false;
                        if (WorkBar && WorkBar->StBtn->isVisible() && WorkBar->StBtn->isEnabled())
                            WorkBar->StBtn->click();
                    });
                }
            }
            return;
        }
        if (ResultForm1 && ResultForm1->isVisible()) {
            results.append(ResultForm1->ResultDisp->toPlainText());
            ResultForm1->close();
        }
    }
    bool m_beforeStart;
    bool m_duringRun;
    bool m_starting = false;
    QTimer m_timer;
};

class SettingWrites : public TableAtTheKeys, public ::testing::WithParamInterface<WriteCase> {
protected:
    const WriteCase &c() const { return GetParam(); }
    QString setting() const { return QLatin1String(c().setting); }
    bool timeUnit() const { return setting() == QLatin1String("0519"); }
    // The rows the setting governs that are written: the user's and the
    // maintenance rows.
    QStringList governed() const
    {
        if (timeUnit())
            return {"0009", "0010", "0500", "0501", "0510", "0511", "A006"};
        return {"0300", "0601", "A005"};
    }
    QString failingRow() const { return timeUnit() ? "0010" : "0601"; }

    // What a row's raw value means under a value of the setting: seconds,
    // kilohertz, or amps of the rated current of the multi-rating (3.0 A at
    // HD, 3.5 A at ND on -0.4).
    double meaning(const QString &comNo, double raw, int settingValue) const
    {
        if (timeUnit())
            return raw / (settingValue == 2 ? 100.0 : 10.0);
        if (comNo == QLatin1String("0300"))
            return raw / 10.0;
        return raw / 10.0 * (settingValue == 2 ? 3.5 : 3.0) / 100.0;
    }
    double tableMeaning(const QString &comNo) const
    {
        return meaning(comNo, tableValue(comNo).toDouble(), tableValue(setting()).toInt());
    }
    double driveMeaning(const QString &comNo) const
    {
        return meaning(comNo, drive->ram(address(comNo)), static_cast<int>(drive->ram(address(setting()))));
    }

    // The table at the case's first value with a value typed into a row the
    // setting governs, the drive holding the same; then where the road
    // needs it the setting typed to its new value (and the drive switched
    // to it already, where the export is to write it itself).
    void prepare()
    {
        if (c().from != 1)
            typeInto(setting(), QString::number(c().from));
        typeInto(timeUnit() ? "0009" : "0601", timeUnit() ? "20" : "130");
        for (const QString &r : QStringList{setting()} + governed())
            drive->setValue(address(r), tableValue(r).toUInt());
        if (c().writer == Writer::TypedExport)
            return;
        typeInto(setting(), QString::number(c().to));
        ASSERT_EQ(tableValue(setting()), QString::number(c().to));
        if (!throughTheCheck(c().writer))
            drive->setValue(address(setting()), static_cast<quint32>(c().to));
    }

    void run()
    {
        switch (c().writer) {
        case Writer::ExportCheck:
        case Writer::ChangedOnlyExport:
        case Writer::WholeExport:
            main->UpLoadClick();
            break;
        case Writer::ImportCheck:
            main->DownLoadClick();
            break;
        case Writer::CompareCheck:
            main->PopCompClick();
            break;
        case Writer::SelectedImportCheck:
            select("0001");
            QTest::keyClick(Parameter->StringGrid1, Qt::Key_F3);
            break;
        case Writer::ActivationCheck:
            IniFile(App.ProgramIniPath).writeString("Options", "CheckInv", "0");
            App.MainActivationStage = 2;
            MainData.DrvChkAct = true;
            Parameter->FormActivate();
            break;
        case Writer::SelectedExport:
            select(setting());
            QTest::keyClick(Parameter->StringGrid1, Qt::Key_F2);
            break;
        case Writer::TypedExport:
            select(setting());
            QTest::keyClicks(Parameter->StringGrid1, QString::number(c().to));
            QTest::keyClick(Parameter->StringGrid1, Qt::Key_F2);
            break;
        }
    }
};

TEST_P(SettingWrites, TheDriveEndsMeaningWhatTheTableShowsOrIsToldWhereNot)
{
    const WriteCase &k = c();
    QVLOption.WriteNotChgPara.init(k.writer != Writer::WholeExport);
    ASSERT_NO_FATAL_FAILURE(prepare());
    if (k.outcome == Outcome::SettingFails || k.outcome == Outcome::RowFails) {
        // Shorter: the silenced write gets no answer.
        Link.CommTimeout = 300;
        drive->failWrite(address(k.outcome == Outcome::SettingFails ? setting() : failingRow()));
    }
    ChangeTheDrive changeDrive;
    setAulTimeUnitDialog(&changeDrive);
    drive->clearRequests();
    folder.boxes.clear();
    const bool cancel = k.outcome == Outcome::Cancelled;
    QStringList results;
    {
        // A whole-table command after the check is cancelled before its
        // start; a run that writes the setting itself, or a selected
        // transfer, at its first step.
        const bool selected = k.writer == Writer::SelectedImportCheck;
        CommandUser user(cancel && throughTheCheck(k.writer) && !selected,
                         cancel && (!throughTheCheck(k.writer) || selected));
        ASSERT_NO_FATAL_FAILURE(run());
        results = user.results;
        EXPECT_EQ(user.cancels, cancel ? 1 : 0);
    }
    setAulTimeUnitDialog(&keep);
    EXPECT_EQ(changeDrive.asked, throughTheCheck(k.writer) ? 1 : 0);

    const QString told = (folder.boxes.texts() + results).join('\n');
    const QStringList writes = drive->writeLog();
    const auto trace = [&] { return "told: " + told.toStdString() + "\nwrites: " + writes.join('|').toStdString(); };
    if (k.outcome == Outcome::SettingFails) {
        // Named (by its number and value, or as a row by its title) with
        // the reason; nothing it governs went out.
        const QString title = Model.Parameters->ParaDat.Cells(PD::FTitle, FindParameterIndex(setting()) + 1);
        EXPECT_TRUE((told.contains(setting() + " (") || told.contains(title + ": ")) && told.contains("no answer"))
            << trace();
        for (const QString &w : writes)
            for (const QString &r : governed())
                EXPECT_FALSE(w.mid(2).startsWith(r + "=")) << trace();
        return;
    }
    const auto wrote = [&](const QString &comNo) {
        return std::any_of(writes.cbegin(), writes.cend(),
                           [&](const QString &w) { return w.mid(2).startsWith(comNo + "="); });
    };
    if (!wrote(setting())) {
        // Cancelled before the setting's turn (the export of every row
        // writes the other setting first): nothing it governs went out.
        EXPECT_TRUE(cancel && k.writer == Writer::WholeExport) << trace();
        for (const QString &r : governed())
            EXPECT_FALSE(wrote(r)) << r.toStdString() << '\n' << trace();
        return;
    }
    EXPECT_EQ(drive->ram(address(setting())), static_cast<quint32>(k.to)) << trace();
    for (const QString &r : governed()) {
        if (qAbs(driveMeaning(r) - tableMeaning(r)) < 1e-9)
            continue;
        // Only a row whose write failed may differ, and it is named.
        EXPECT_EQ(k.outcome, Outcome::RowFails) << r.toStdString() << ": the drive means " << driveMeaning(r)
                                                << ", the table " << tableMeaning(r) << '\n'
                                                << trace();
        // Named by its title, as the lists name a row.
        const QString title = Model.Parameters->ParaDat.Cells(PD::FTitle, FindParameterIndex(r) + 1);
        EXPECT_TRUE(told.contains(title + ": ") && told.contains("no answer")) << r.toStdString() << '\n' << trace();
    }
}

QList<WriteCase> writeCases()
{
    QList<WriteCase> cases;
    const Writer writers[] = {Writer::ExportCheck,     Writer::ImportCheck,       Writer::CompareCheck,
                              Writer::SelectedImportCheck, Writer::ActivationCheck, Writer::ChangedOnlyExport,
                              Writer::WholeExport,     Writer::SelectedExport,    Writer::TypedExport};
    const Outcome outcomes[] = {Outcome::Completes, Outcome::Cancelled, Outcome::SettingFails, Outcome::RowFails};
    for (Writer w : writers)
        for (const char *setting : {"0519", "0311"})
            for (const auto &[from, to] : {std::pair{1, 2}, std::pair{2, 1}})
                for (Outcome o : outcomes) {
                    // Nothing to cancel after the activation's check or the typed F2.
                    if (o == Outcome::Cancelled && (w == Writer::ActivationCheck || w == Writer::TypedExport))
                        continue;
                    // The changed-only export writes a setting that differs from its shipment value (1).
                    if (w == Writer::ChangedOnlyExport && to == 1)
                        continue;
                    cases.append({w, setting, from, to, o});
                }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Writers, SettingWrites, ::testing::ValuesIn(writeCases()),
                         [](const ::testing::TestParamInfo<WriteCase> &info) {
                             return std::string(writerName(info.param.writer)) + "_" + info.param.setting + "_" +
                                    std::to_string(info.param.from) + "to" + std::to_string(info.param.to) + "_" +
                                    outcomeName(info.param.outcome);
                         });

} // namespace
