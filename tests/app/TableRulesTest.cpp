// The table follows the capacity rules of the sample type when a user types
// the time unit (0519) or the multi-rating (0311) into the table window, and
// when undo, redo or Shipment change them back: the dependent rows take the
// format, divisor, limits and shipment value of the new setting, Save and
// Export carry the raw values of that setting, and an Export right after the
// time-unit dialog changed the drive finds its port open.

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

#include "TransferCommandsFixture.h"
#include "TransferUser.h"
#include "files/ParaFile.h"
#include "identify/QVL_AUL.h"
#include "platform/TextFile.h"
#include "state/QVL_EnvOp.h"
#include "table/ParaTable.h"

using namespace qvl;

namespace {

// The definition and value of a row as the table holds them: display
// pattern, divisor, upper limit, raw value and the text the grid shows.
struct Row {
    QString pattern, mul, high, value, shown;
    bool operator==(const Row &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << r.pattern.toStdString() << " /" << r.mul.toStdString() << " <=" << r.high.toStdString() << " "
              << r.value.toStdString() << " \"" << r.shown.toStdString() << '"';
}

// 0.1 s: "#.#", divisor 10, at most 3600.0 s; 0.01 s: "#.##", 100, 600.00 s.
Row tenths(const char *value, const char *shown)
{
    return {"#.#", "10", "36000", value, shown};
}
Row hundredths(const char *value, const char *shown)
{
    return {"#.##", "100", "60000", value, shown};
}

class TableRules : public test::TransferCommandsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start(false));
        main->ParameterEditorClick();
        ASSERT_TRUE(Parameter && Parameter->isVisible());
    }

    Row row(const char *comNo) const
    {
        const int i = FindParameterIndex(QLatin1String(comNo));
        const TParameters &p = *Model.Parameters;
        const int g = gridRow(comNo);
        return {p.ParaDat.Cells(PD::TMul, i + 1), p.ParaDat.Cells(PD::Mul, i + 1), p.UPara.Cells(UP::HValue, i + 1),
                p.UPara.Cells(UP::Value, i + 1),
                g > 0 ? Parameter->Table.StringGrid1.Cells(GridCol::Value, g).trimmed() : QString()};
    }
    int gridRow(const char *comNo) const { return test::GridRowOf(Parameter->Table, QLatin1String(comNo)); }
    // Selects the value cell of a row as a click does.
    void select(const char *comNo)
    {
        const int r = gridRow(comNo);
        ASSERT_GT(r, 0) << comNo;
        QTableView *grid = Parameter->StringGrid1;
        grid->setCurrentIndex(grid->model()->index(r - 1, GridCol::Value));
        ASSERT_EQ(Parameter->Table.CurrentRow, r);
    }
    // Types into the grid and commits with Enter.
    void typeInto(const char *comNo, const char *keys)
    {
        select(comNo);
        QTest::keyClicks(Parameter->StringGrid1, QLatin1String(keys));
        QTest::keyClick(Parameter->StringGrid1, Qt::Key_Return);
    }
    QString boxes() const { return folder.boxes.texts().join("|"); }
};

TEST_F(TableRules, TypedTimeUnitUndoRedoAndShipmentApplyTheRulesOfTheNewValue)
{
    ASSERT_EQ(value("0519"), "1");
    QAction *undo = Parameter->Table.PopUndo;
    QAction *redo = Parameter->Table.PopRedo;
    struct Step {
        const char *what;
        std::function<void()> act;
        Row acc1; // 0009 after the step
        const char *timeUnit;
    };
    const Step steps[] = {
        // The rules of 0.01 s: 0009 takes its new shipment value 10.00 s.
        {"0519 = 2 typed", [&] { typeInto("0519", "2"); }, hundredths("1000", "10.00"), "2"},
        {"0009 = 20 typed", [&] { typeInto("0009", "20"); }, hundredths("2000", "20.00"), "2"},
        {"undo of 0009", [&] { undo->trigger(); }, hundredths("1000", "10.00"), "2"},
        {"undo of 0519", [&] { undo->trigger(); }, tenths("100", "10.0"), "1"},
        {"redo of 0519", [&] { redo->trigger(); }, hundredths("1000", "10.00"), "2"},
        {"Shipment (Delete) on 0519",
         [&] {
             select("0519");
             QTest::keyClick(Parameter->StringGrid1, Qt::Key_Delete);
         },
         tenths("100", "10.0"), "1"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(value("0519"), s.timeUnit);
        EXPECT_EQ(row("0009"), s.acc1);
        // A row without a shipment rule keeps its value, in the new format.
        EXPECT_EQ(row("0010").pattern, s.acc1.pattern);
        EXPECT_EQ(row("0010").mul, s.acc1.mul);
        // The caption names the table's time unit.
        EXPECT_TRUE(Parameter->windowTitle().contains(QString(s.timeUnit) == "2" ? "0.01 s" : "0.1 s"))
            << Parameter->windowTitle().toStdString();
    }
    // The typed setting and Shipment name the rows they set back; undo and
    // redo put back what the rows held.
    EXPECT_EQ(folder.boxes.texts(),
              QStringList({"0519 changed to 0.01 s: 0009, 0010, 0500, 0501, 0510, 0511 set to their shipment values",
                           "0519 changed to 0.1 s: 0009, 0010, 0500, 0501, 0510, 0511 set to their shipment values"}));
}

TEST_F(TableRules, TypedMultiRatingSetsTheLimitsATypedValueIsHeldTo)
{
    // LD: carrier frequency at most 4.0 kHz, shipment 2.5 kHz; rated 3.9 A.
    typeInto("0311", "3");
    EXPECT_EQ(row("0300").high, "40");
    EXPECT_EQ(row("0300").value, "25");
    EXPECT_EQ(value("FE70"), "39");
    folder.boxes.clear();
    typeInto("0300", "16");
    EXPECT_EQ(value("0300"), "40");
    ASSERT_EQ(folder.boxes.shown.size(), 1) << boxes().toStdString();
    EXPECT_TRUE(folder.boxes.shown[0].request.text.startsWith(Msg(41)));
}

// A value the new limits no longer hold is named at once, and it is not
// written to the drive.
TEST_F(TableRules, AValueOutsideTheLimitsTheRulesSetIsNamedAndNotExported)
{
    // 0010 at 0.01 s: 500.00 s (raw 50000); at 0.1 s the most is 36000. Its
    // shipment value is its own here, so that the rules change its format
    // and limits but not its value (on the sample it follows 0009's).
    const int dec1 = FindParameterIndex("0010");
    Model.Parameters->ParaDat.Cells(PD::DIndex, dec1 + 1) = "0";
    Model.Parameters->ParaDat.Cells(PD::Default, dec1 + 1) = "100";
    typeInto("0519", "2");
    typeInto("0010", "500");
    ASSERT_EQ(value("0010"), "50000");
    folder.boxes.clear();
    typeInto("0519", "1");
    EXPECT_EQ(value("0010"), "50000");
    ASSERT_EQ(folder.boxes.shown.size(), 1) << boxes().toStdString();
    const QString named = folder.boxes.shown[0].request.text;
    EXPECT_TRUE(named.contains("0010 = 5000.0")) << named.toStdString();

    QVLOption.WriteNotChgPara.init(false);
    test::UserAtTheWindows user;
    main->UpLoadClick();
    EXPECT_EQ(user.runs, 1);
    for (const QString &w : drive->writeLog())
        EXPECT_FALSE(w.contains("0010=")) << w.toStdString();
}

// Typed 0519 = 2 and 0009 = 20: the file holds 2000, and the Export, whose
// check changes the drive's time unit through the real dialog first, writes
// 2000 on a port that is open. The windows' activations check the drive, as
// the default options have it.
TEST_F(TableRules, SaveAndTheExportAfterTheDialogCarryTheTypedValues)
{
    IniFile(App.ProgramIniPath).writeString("Options", "CheckInv", "0");
    MainData.DrvChkAct = true;
    QVLOption.WriteNotChgPara.init(false);
    QtAulTimeUnitDialog dialog(main.get());
    setAulTimeUnitDialog(&dialog);
    // The user answers the dialog with "F519 (QVL) -> F519 (INV) ?".
    int answered = 0;
    QTimer user1;
    QObject::connect(&user1, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TAULTimeUnit *>(w); d && d->isVisible() && d->QVLtoINV->isEnabled()) {
                ++answered;
                d->QVLtoINV->click();
                return;
            }
    });
    user1.start(20);

    typeInto("0519", "2");
    typeInto("0009", "20");
    ASSERT_EQ(value("0009"), "2000");
    const QString path = folder.file("typed.qvl");
    ASSERT_TRUE(SaveParaFile(path, QString(), false).ok);
    QStringList lines;
    ASSERT_TRUE(readTextLines(path, &lines));
    EXPECT_TRUE(lines.contains("0009,2000,0,1")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("0519,2,0,1")) << lines.join('|').toStdString();

    drive->clearRequests();
    folder.boxes.clear();
    test::UserAtTheWindows user;
    main->UpLoadClick();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(user.runs, 1);
    EXPECT_EQ(drive->eeprom(0x0009), 2000u);
    EXPECT_TRUE(drive->writeLog().contains("W 0009=2000")) << drive->writeLog().join('|').toStdString();
    // Every row went out: no result window with failed rows; one box, of
    // the rows the check wrote with the time unit.
    EXPECT_TRUE(user.results.isEmpty()) << user.results.join('|').toStdString();
    EXPECT_EQ(folder.boxes.texts(),
              QStringList{"0519 (0.01 s) written: 0009, 0010, 0500, 0501, 0510, 0511, A006 written with it, as the "
                          "table shows them"});
    setAulTimeUnitDialog(&keep);
}

} // namespace
