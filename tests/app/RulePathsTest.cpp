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

    int gridRow(const QString &comNo) const
    {
        const StringGrid &cells = Parameter->Table.StringGrid1;
        for (int r = 1; r < cells.RowCount(); ++r)
            if (cells.Cells(GridCol::ComNo, r) == comNo)
                return r;
        return 0;
    }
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
// check changes the drive's time unit, the export writes the rows it
// governs with it and says so, and a Parameter Comparison then finds
// nothing that differs.
TEST_F(TableAtTheKeys, AfterATypedTimeUnitTheDefaultExportLeavesNoDifference)
{
    ASSERT_TRUE(QVLOption.WriteNotChgPara.Checked());
    drive->setValue(0x0009, 250); // 25.0 s on the drive, 10.0 s in the table
    typeInto("0009", "10");
    typeInto("0519", "2");
    ChangeTheDrive changeDrive;
    setAulTimeUnitDialog(&changeDrive);
    {
        test::UserAtTheWindows user;
        main->UpLoadClick();
        EXPECT_EQ(user.runs, 1);
    }
    EXPECT_EQ(changeDrive.asked, 1);
    EXPECT_EQ(WorkBar->Label2->text(),
              "0519 (0.01 s) written: 0009, 0010, 0500, 0501, 0510, 0511 written with it, as the table shows them");
    for (const char *comNo : {"0009", "0010", "0500", "0501", "0510", "0511"})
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
        for (const char *comNo : {"0009", "0010", "0500", "0501", "0510", "0511"}) {
            EXPECT_GT(writes.indexOf(QString("W ") + comNo + "=1000"), setting) << writes.join('|').toStdString();
            EXPECT_EQ(drive->ram(address(comNo)), 1000u) << comNo;
        }
        EXPECT_TRUE(folder.boxes.texts().contains(
            "0519 (0.01 s) written: 0009, 0010, 0500, 0501, 0510, 0511 written with it, as the table shows them"))
            << folder.boxes.texts().join('|').toStdString();
    }
}

} // namespace
