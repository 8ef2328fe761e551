// The parameter table without its window: the refresh after a new set, the
// fill under the view modes, the view commands, the blind column and the
// type's blind list, the caption, the column widths and the cell colours.

#include <QAction>
#include <QFile>
#include <gtest/gtest.h>

#include "support/RatedBase.h"
#include "../model/TypeTestSupport.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "table/ParaTable.h"

using namespace qvl;
using qvl::test::ModelFolder;
using qvl::test::paraNo;

namespace {

// One parameter of a hand-made table.
struct P {
    // Has no default, so a hand-made row must name its comm. number. The other defaults describe
    // an unchanged, visible, writable decimal row: value equals def, and blind, quick and hex are
    // "0".
    QString comNo;
    QString value = "0";
    QString def = "0";
    QString mul = "1";
    QString tmul = "#";
    // Size of the value in bytes, as text. It decides the width in hexadecimal: the hex test gets
    // "hFF" from a two-byte row but all eight digits, "h00010000", from a four-byte row.
    QString byte = "2";
    QString high = "1000";
    QString low = "0";
    QString flag = "0";
    QString quick = "0";
    QString cv = "";
    QString blind = "0";
    QString hex = "0";
};

// Fixture that drives a ParaTable directly through its methods and members. A test normally loads
// a hand-made set, runs a fill, a refresh or a command, and then compares the grid with the marks
// in UPara. Two numberings meet here: grid rows start at 1 below the heading, while parameter
// indexes start at 0.
class Table : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A type whose type.xml the caption and the blind list read.
        m.write("dat/KX120_V101/Info.ini", QStringList{"[Setup]"});
        writeTypeXml({});
        Model.CurrentInverter.TypeForm = "KX120";
        Model.CurrentInverter.CapaForm = "-0.4";
        Model.CurrentInverter.CpuVer = "V101";
        m.write("QARVELT.ini", QStringList{"[Options]", "DF=\\dat"});
    }

    // Replaces type.xml and makes it take effect: MainData is reset before I_TypeFormSet runs for
    // the new file. Tests call it again in mid-test to switch the type's settings, so whatever a
    // test needs in MainData has to be set after this call.
    void writeTypeXml(const QStringList &extra)
    {
        m.write("dat/KX120_V101/type.xml", qvl::test::typeXml("KX120(V101)", extra));
        MainData.reset();
        I_TypeFormSet();
    }

    // Fills ParaDat and UPara as a loaded set would leave them, without touching the grid, so a
    // fill or refresh has to follow before cells are read. The default of -2 for dispLast means
    // "same as ParaLastIndex"; -1 could not serve, as it is the real last index of an empty set.
    void load(const QList<P> &params, int dispLast = -2)
    {
        TParameters *p = Model.Parameters;
        // Row 0 of both tables holds the headings, so parameter i is stored in row i + 1.
        p->ParaDat.setRow(0, ParaDatHeadings);
        p->UPara.setRow(0, UParaHeadings);
        for (int i = 0; i < params.size(); ++i) {
            const P &x = params[i];
            const int r = i + 1;
            // Name and title are built from the comm. number, so "0001" becomes "F0001" and "Title
            // 0001". The refresh test relies on this when it expects "0001,F0001" in DummyList.
            p->ParaDat.setRow(r, {x.comNo, "0", x.def, "F" + x.comNo, "Title " + x.comNo, "Hz", x.byte, "0", "0",
                                  x.high, "0", x.low, x.tmul, x.mul, "EEP", x.flag, x.quick, x.cv});
            // The limits are copied here as well, in the order high, low. Apart from hex and blind
            // the marks start at "0", even where value and def differ: the changed mark is left
            // for the fill to work out.
            p->UPara.setRow(r, {x.value, x.high, x.low, "0", "0", x.hex, x.blind, "0", "0", "0"});
        }
        // A zero-based index: five parameters give 4. After a second, shorter load this is what
        // ends the range of valid rows.
        Model.ParaLastIndex = params.size() - 1;
        Model.DispLastIndex = dispLast == -2 ? Model.ParaLastIndex : dispLast;
        // One entry more than there are parameters, so that entry i + 1 belongs to table row i + 1
        // and entry 0 to the heading.
        p->BlindSnapshot.assign(params.size() + 1, "0");
        RebuildComNoList();
    }

    // Comm. numbers of the grid's data rows.
    QStringList shownRows() const
    {
        // A grid row that no parameter fills contributes an empty string, so the length of the
        // result is also the number of data rows.
        QStringList rows;
        for (int g = 1; g < t.StringGrid1.RowCount(); ++g)
            rows.append(t.StringGrid1.Cells(GridCol::ComNo, g));
        return rows;
    }
    // Returns a reference, so tests set marks through it as well as read them. The index is
    // zero-based: up(UP::BlindIndex, 3) is the blind flag of 0004 in kFive.
    QString &up(int col, int index) { return Model.Parameters->UPara.Cells(col, index + 1); }
    // Takes a grid row, where 0 is the heading; in an unfiltered grid, row 1 shows the parameter
    // that up() reaches with index 0.
    QString cell(int col, int row) const { return t.StringGrid1.Cells(col, row); }
    QStringList texts() const { return m.folder.boxes.texts(); }

    // Declared before the table, so it is constructed first and destroyed last; the table does not
    // outlive the folder.
    ModelFolder m;
    ParaTable t;
    SharedActions &actions = SharedActions::instance();
};

// Changed against the default: 0002 and 0004. Blind: 0003 and 0004. Only 0004 is both, which is
// what lets a test tell the combined view from either single one.
const QList<P> kFive = {{.comNo = "0001", .value = "5", .def = "5"},
                        {.comNo = "0002", .value = "7", .def = "3"},
                        {.comNo = "0003", .value = "1", .def = "1", .blind = "1"},
                        {.comNo = "0004", .value = "9", .def = "0", .blind = "1"},
                        {.comNo = "0005", .value = "2", .def = "2"}};

// --- The refresh -------------------------------------------------------------------

TEST_F(Table, RefreshTakesTheBlindViewFromTheListOrTheFileAndResetsTheRest)
{
    // The flag strings hold one digit per row of kFive, so "00110" means that 0003 and 0004 are
    // set.
    struct Case {
        const char *name;
        bool paraDisp;
        QStringList list; // the type's list file; empty: none
        int fileBlindCount;
        bool useList, keepWrite;
        bool blindView;
        int blindRows;
        QString blindFlags; // BlindIndex of the five rows
        QString writeFlags; // WriteIndex afterwards
        QString snapshot;
    };
    // In "list decides" the four lines replace the file's own flags: 0001, 0002 and 0005 give
    // "11001", and FFFF matches no row yet still counts, hence four blind rows. In "no list" the
    // file's count of 3 is used although only two rows are flagged, so the count is not taken from
    // the flags.
    const Case cases[] = {
        {"file count, list option off", false, {"0001"}, 2, true, false, true, 2, "00110", "11111", "11111"},
        {"list decides", true, {"0001", "0005", "0002", "FFFF"}, 2, true, false, true, 4, "11001", "00000", "11001"},
        {"no list, option on: the file's count", true, {}, 3, true, false, true, 3, "00110", "11111", "11111"},
        {"after an import: no blind view", true, {"0001"}, 2, false, true, false, 0, "00110", "11111", "00000"},
        {"after New: no count, marks reset", false, {}, 0, true, false, false, 0, "00110", "00000", "00000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeTypeXml({paraNo("PARA_DISP", "", "lists/KX120.dsp")});
        // The folder is shared by all rounds. Without this the list written for an earlier case
        // would still be there for the case that expects none.
        QFile::remove(m.path("dat/lists/KX120.dsp"));
        if (!c.list.isEmpty())
            m.write("dat/lists/KX120.dsp", c.list);
        // Loaded again each round, because the list case overwrites the blind flags of the set.
        load(kFive);
        // Every mark starts as "1", so that a refresh that clears it can be told from one that
        // leaves it alone; starting from "0" would hide the difference.
        for (int i = 0; i < 5; ++i) {
            up(UP::WriteIndex, i) = "1";
            up(UP::SelectIndex, i) = "1";
            Model.Parameters->BlindSnapshot[i + 1] = "1";
        }
        QVLOption.ParaDisp.init(c.paraDisp);
        Model.BlindCount = c.fileBlindCount;
        t.PopCVDisp->setChecked(true);

        // The first argument lets the type's list take part, the third keeps the write marks. The
        // import case passes false and true: no blind view appears even with a list and a file
        // count present, and the write marks stay "11111".
        t.InitParaTable(c.useList, true, c.keepWrite);

        EXPECT_EQ(Model.BlindMode, c.blindView);
        EXPECT_EQ(t.PopBlind->isChecked(), c.blindView);
        EXPECT_EQ(actions.wantsEnabled(t.PopDisp), c.blindView);
        EXPECT_FALSE(t.PopCVDisp->isChecked());
        // The row count has a meaning only while the blind view is on, so it is not compared
        // otherwise.
        if (c.blindView) {
            EXPECT_EQ(t.BlindRowCount, c.blindRows);
        }
        QString blind, write, snap;
        for (int i = 0; i < 5; ++i) {
            blind += up(UP::BlindIndex, i);
            write += up(UP::WriteIndex, i);
            snap += Model.Parameters->BlindSnapshot[i + 1];
        }
        EXPECT_EQ(blind, c.blindFlags);
        // A blind view from the file keeps every mark the reader set.
        EXPECT_EQ(write, c.writeFlags);
        // ...and the snapshot of the flags as loaded.
        EXPECT_EQ(snap, c.snapshot);
        EXPECT_EQ(t.EditCount, 0);
        EXPECT_EQ(t.DummyList.size(), 5);
    }
}

TEST_F(Table, RefreshEndsEveryViewAndUndo)
{
    load(kFive);
    // A list left in the buffer while the type names none. The refresh must not turn it into a
    // blind view: all five rows are expected at the end.
    MainData.ListBuff = QStringList{"0002"};
    // The actions are checked directly, without calling the click methods, so the refresh meets
    // views that are switched on but were never filled.
    t.PopChgDisp->setChecked(true);
    t.PopQuick->setChecked(true);
    t.PopCVDisp->setChecked(true);
    actions.setEnabled(t.PopHexDisp, false);
    actions.setEnabled(t.PopUndo, true);
    t.UndoCount = 3;
    t.EditCount = 3;
    Model.Parameters->UndoComNo = QStringList{"0001"};
    // The refresh takes this position over as UndoDepth, which is why 7 is expected below.
    QVLOption.UndoMaxSet.Position = 7;

    t.InitParaTable(true, true, false);

    for (QAction *a : {t.PopChgDisp, t.PopBlind, t.PopQuick, t.PopCVDisp})
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
    EXPECT_FALSE(TableView.PopCVDisp);
    // The current/voltage view is off, so hexadecimal works again.
    EXPECT_TRUE(actions.wantsEnabled(t.PopHexDisp));
    EXPECT_TRUE(actions.wantsEnabled(t.PopCVDisp));
    EXPECT_FALSE(actions.wantsEnabled(t.PopUndo));
    EXPECT_EQ(t.UndoCount, 0);
    EXPECT_EQ(t.EditCount, 0);
    EXPECT_EQ(t.UndoDepth, 7);
    EXPECT_TRUE(Model.Parameters->UndoComNo.isEmpty());
    EXPECT_EQ(shownRows(), QStringList({"0001", "0002", "0003", "0004", "0005"}));
    EXPECT_EQ(t.DummyList.first(), "0001,F0001");
}

// --- The fill ------------------------------------------------------------------------

TEST_F(Table, FillShowsValuesLimitsUnitsAndChangedMarks)
{
    // With mul 10 the raw numbers are shown divided by ten: 605 as 60.5, the limit -50 as -5.0 and
    // 1200 as 120.0. The value differs from the default 600, so the row is marked as changed.
    load({{.comNo = "0001", .value = "605", .def = "600", .mul = "10", .tmul = "#.#", .high = "1200", .low = "-50"},
          {.comNo = "0002", .value = "abc", .def = "0"}});
    t.InitParaTable(true, true, false);
    EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), "60.5");
    EXPECT_EQ(cell(GridCol::Shipment, 1).trimmed(), "60.0");
    EXPECT_EQ(cell(GridCol::Low, 1).trimmed(), "-5.0");
    EXPECT_EQ(cell(GridCol::High, 1).trimmed(), "120.0");
    EXPECT_EQ(cell(GridCol::Changed, 1), Msg(30));
    EXPECT_EQ(up(UP::ChangeIndex, 0), "1");
    // A value that is not a number counts as 0; the fill goes on.
    EXPECT_EQ(cell(GridCol::Value, 2).trimmed(), "0");
    // "abc" is taken as 0 and the default is 0, so the row counts as unchanged. Six blanks stand
    // for that, not an empty text.
    EXPECT_EQ(cell(GridCol::Changed, 2), "      ");
    EXPECT_EQ(cell(GridCol::ComNo, 0), Msg(22));
    EXPECT_EQ(cell(GridCol::Blind, 0), Msg(141));
}

TEST_F(Table, HexRowsShowEveryNumberInHexWithAllDigitsOfA32BitValue)
{
    // Hexadecimal shows the raw number and ignores mul: 1000 is "h3E8", although decimal would
    // show 100. The low limit -1 appears as its 16-bit pattern "hFFFF". In the four-byte row 70000
    // is 11170 in hexadecimal, padded to "h00011170".
    load({{.comNo = "0001", .value = "1000", .def = "255", .mul = "10", .high = "4000", .low = "-1", .hex = "1"},
          {.comNo = "0002", .value = "70000", .def = "65536", .byte = "4", .high = "100000", .hex = "1"}});
    // Limits come from the row as loaded.
    up(UP::LValue, 0) = "-1";
    t.FillParaTable();
    const QStringList row1 = {cell(GridCol::Value, 1), cell(GridCol::Shipment, 1), cell(GridCol::Low, 1),
                              cell(GridCol::High, 1)};
    EXPECT_EQ(row1, QStringList({"h3E8", "hFF", "hFFFF", "hFA0"}));
    const QStringList row2 = {cell(GridCol::Value, 2), cell(GridCol::Shipment, 2), cell(GridCol::Low, 2),
                              cell(GridCol::High, 2)};
    EXPECT_EQ(row2, QStringList({"h00011170", "h00010000", "h00000000", "h000186A0"}));
}

TEST_F(Table, CurrentVoltageViewShowsAmpsVoltsAndTheUnitStep)
{
    // Value divided by mul acts as a percentage of the rating: 50 / 1 is 50 % of 4.0 A, "2.00A",
    // and 1000 / 10 is 100 % of 200.0 V, "200.0V". The unit is the power of ten not above one
    // step, so 0.04 gives "0.01A" and 0.2 gives "0.1V". The third row has no cv mark and keeps
    // "Hz".
    load({{.comNo = "0001", .value = "50", .mul = "1", .cv = "C"},
          {.comNo = "0002", .value = "1000", .mul = "10", .cv = "V"},
          {.comNo = "0003", .value = "5", .mul = "1"}});
    qvl::test::setRatedCurrent(4.0);   // 0.04 A a step: "0.01A"
    qvl::test::setRatedVoltage(200.0); // 0.2 V a step: "0.1V"
    t.PopCVDispClick();
    EXPECT_TRUE(TableView.PopCVDisp);
    // Both views rewrite the number cells, so hexadecimal stays unavailable until the second click
    // ends this one.
    EXPECT_FALSE(actions.wantsEnabled(t.PopHexDisp));
    EXPECT_EQ(cell(GridCol::Value, 1), "2.00A");
    EXPECT_EQ(cell(GridCol::Unit, 1), "0.01A");
    EXPECT_EQ(cell(GridCol::Value, 2), "200.0V");
    EXPECT_EQ(cell(GridCol::Unit, 2), "0.1V");
    EXPECT_EQ(cell(GridCol::Unit, 3), "Hz");
    t.PopCVDispClick();
    EXPECT_EQ(cell(GridCol::Unit, 1), "Hz");
    EXPECT_TRUE(actions.wantsEnabled(t.PopHexDisp));
}

TEST_F(Table, HiddenRowsAndTheFullAccessLevel)
{
    // Flag bits 2-4: the access level a parameter needs.
    load({{.comNo = "0001"}, {.comNo = "0002", .flag = "4"}, {.comNo = "0003"}});
    t.FillParaTable();
    EXPECT_EQ(shownRows(), QStringList({"0001", "0003"}));
    // Level -1 hides nothing and keeps the view's row count, with rows that
    // no parameter fills left empty.
    Access.UserLevel = -1;
    load({{.comNo = "0001", .blind = "1"}, {.comNo = "0002"}});
    // More than the one blind row there is, so the two surplus rows have to come out empty.
    t.BlindRowCount = 3;
    t.PopBlind->setChecked(true);
    t.FillParaTable();
    EXPECT_EQ(shownRows(), QStringList({"0001", "", ""}));
}

// --- The views ----------------------------------------------------------------------

TEST_F(Table, ChangedOnlyAndBlindCombineAndRefuseAnEmptyView)
{
    load(kFive);
    t.InitParaTable(true, true, false);
    // Changed: 0002, 0004. Blind: 0003, 0004.
    t.PopChgDispClick();
    EXPECT_EQ(shownRows(), QStringList({"0002", "0004"}));
    EXPECT_FALSE(actions.wantsEnabled(t.PopQuick));
    EXPECT_FALSE(actions.wantsEnabled(t.PopFind));
    t.PopBlindClick();
    EXPECT_EQ(shownRows(), QStringList({"0004"}));
    // The two counts differ on purpose: BlindRowCount is the number of rows the combined view
    // shows, here only 0004, while BlindCount is the number of blind parameters in the set, 0003
    // and 0004.
    EXPECT_EQ(t.BlindRowCount, 1);
    EXPECT_EQ(Model.BlindCount, 2);
    // Blind off: 'Changed' Only stays, All Parameters stays available.
    t.PopBlindClick();
    EXPECT_EQ(shownRows(), QStringList({"0002", "0004"}));
    EXPECT_TRUE(actions.wantsEnabled(t.PopDisp));
    t.PopDispClick();
    EXPECT_FALSE(t.PopChgDisp->isChecked());
    EXPECT_EQ(shownRows().size(), 5);
    EXPECT_TRUE(texts().isEmpty());

    // One command that has to refuse. The member pointers let a single loop call each command and
    // then look at the action that belongs to it.
    struct Refusal {
        const char *name;
        QString changeFlags, blindFlags;
        void (ParaTable::*command)();
        QAction *ParaTable::*view;
        int message;
    };
    // A blind view is refused at both ends: with no blind row there is nothing to show, and with
    // "11111" nothing would be left out. Each case has its own message.
    const Refusal refusals[] = {
        {"nothing changed", "00000", "00000", &ParaTable::PopChgDispClick, &ParaTable::PopChgDisp, 43},
        {"nothing blind", "00000", "00000", &ParaTable::PopBlindClick, &ParaTable::PopBlind, 44},
        {"everything blind", "00000", "11111", &ParaTable::PopBlindClick, &ParaTable::PopBlind, 47},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        m.folder.boxes.clear();
        // Written anew each round, directly into the marks. The commands judge by these marks:
        // with "00000" nothing counts as changed, although the values of 0002 and 0004 still
        // differ from their defaults.
        for (int i = 0; i < 5; ++i) {
            up(UP::ChangeIndex, i) = r.changeFlags.mid(i, 1);
            up(UP::BlindIndex, i) = r.blindFlags.mid(i, 1);
        }
        (t.*r.command)();
        EXPECT_EQ(texts(), QStringList{Msg(r.message)});
        EXPECT_FALSE((t.*r.view)->isChecked());
        EXPECT_EQ(shownRows().size(), 5);
    }
}

TEST_F(Table, QuickShowsTheTypesQuickRowsAndLocksTheFilters)
{
    load({{.comNo = "0001", .quick = "1"}, {.comNo = "0002"}, {.comNo = "0003", .quick = "1"}});
    // Set by hand, because load() stores the quick flags without counting them.
    Model.QuickCount = 2;
    t.PopQuickClick();
    EXPECT_EQ(shownRows(), QStringList({"0001", "0003"}));
    for (QAction *a : {t.PopChgDisp, t.PopSlct, t.PopSlctUnlock, t.PopBlind, t.PopFind})
        EXPECT_FALSE(actions.wantsEnabled(a)) << a->objectName().toStdString();
    t.PopQuickClick();
    EXPECT_EQ(shownRows().size(), 3);
    EXPECT_TRUE(actions.wantsEnabled(t.PopBlind));
}

TEST_F(Table, SelectTogglesTheMarkOfRowsWhoseSelectionReachesTheValueColumn)
{
    load(kFive);
    t.FillParaTable();
    up(UP::SelectIndex, 1) = "1";
    // Order of the fields: left column, top row, right column, bottom row. Rows 2 and 3 are
    // covered but the value column is not, so the command changes no mark. Grid rows 2 and 3 are
    // the indexes 1 and 2 used with up().
    t.Selection = {GridCol::Shipment, 2, GridCol::Unit, 3};
    t.PopSlctClick();
    EXPECT_EQ(up(UP::SelectIndex, 1), "1");
    EXPECT_EQ(up(UP::SelectIndex, 2), "0");
    // Now the value column is included and each row is toggled by itself: 0002 goes from "1" to
    // "0" and 0003 from "0" to "1".
    t.Selection = {GridCol::ComNo, 2, GridCol::Value, 3};
    t.PopSlctClick();
    EXPECT_EQ(up(UP::SelectIndex, 1), "0");
    EXPECT_EQ(up(UP::SelectIndex, 2), "1");
    t.PopSlctUnlockClick();
    EXPECT_EQ(up(UP::SelectIndex, 2), "0");
}

TEST_F(Table, HexAndDecConvertTheMarkedRowsAndBack)
{
    load({{.comNo = "0001", .value = "1000", .def = "500", .mul = "10", .tmul = "#.#", .high = "2000"},
          {.comNo = "0002", .value = "7"}});
    QVLOption.ParaShipment.init(true);
    t.FillParaTable();
    // Only row 1 is selected, so 0002 must keep its decimal "7".
    t.Selection = {GridCol::Value, 1, GridCol::Value, 1};
    t.CurrentRow = 1;
    t.PopHexDispClick();
    EXPECT_EQ(cell(GridCol::Value, 1), "h3E8");
    EXPECT_EQ(cell(GridCol::Shipment, 1), "h1F4");
    EXPECT_EQ(cell(GridCol::High, 1), "h7D0");
    EXPECT_EQ(up(UP::HexIndex, 0), "1");
    // The command leaves no selection mark behind once the row is converted; only HexIndex stays
    // set.
    EXPECT_EQ(up(UP::OneSelectIndex, 0), "0");
    EXPECT_EQ(cell(GridCol::Value, 2).trimmed(), "7");
    t.PopDecDispClick();
    EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), "100.0");
    EXPECT_EQ(cell(GridCol::High, 1).trimmed(), "200.0");
    EXPECT_EQ(up(UP::HexIndex, 0), "0");

    // A value cell that is not a number (a value being typed): message 42,
    // the cell gets its text back.
    t.Typing = true;
    // The text the cell returns to when the typed "12x" is refused; the row also stays decimal.
    t.PriorText = "100.0";
    t.StringGrid1.Cells(GridCol::Value, 1) = "12x";
    t.PopHexDispClick();
    EXPECT_EQ(texts(), QStringList{Msg(42)});
    EXPECT_EQ(cell(GridCol::Value, 1), "100.0");
    EXPECT_EQ(up(UP::HexIndex, 0), "0");
}

// --- The blind column ---------------------------------------------------------------

TEST_F(Table, ADragOnTheBlindColumnPaintsThePressedStateOnEveryRowPassed)
{
    // Row 3 alone starts unchecked. It must stay cleared, which shows that a drag copies the state
    // of the press and does not toggle each row.
    QList<P> rows;
    for (int i = 1; i <= 8; ++i)
        rows.append({.comNo = QStringLiteral("000%1").arg(i), .blind = i == 3 ? "0" : "1"});
    load(rows);
    t.FillParaTable();
    App.FileLoaded = true;
    // Switched off first, so that finding it on later can only come from the drag.
    actions.setEnabled(actions.ParaSaveOverWrite, false);

    // A press on a checked cell clears it; six rows passed, one skipped by a
    // quick move, are all cleared, whatever they were.
    EXPECT_TRUE(t.blindPress(GridCol::Blind, 1));
    // The press set the state to "0" at row 1. Each move fills from the last row to the new one:
    // going from 2 to 4 also clears 3, and going to 6 also clears 5. After the release the move to
    // 8 does nothing, so rows 7 and 8 keep "1".
    t.blindDrag(GridCol::Blind, 2);
    t.blindDrag(GridCol::Blind, 4);
    t.blindDrag(GridCol::Blind, 6);
    t.blindRelease();
    t.blindDrag(GridCol::Blind, 8);
    QString flags;
    for (int i = 0; i < 8; ++i)
        flags += up(UP::BlindIndex, i);
    EXPECT_EQ(flags, "00000011");
    EXPECT_EQ(cell(GridCol::Blind, 4), "0");
    // The first change of a set from a file makes Save available.
    EXPECT_TRUE(actions.wantsEnabled(actions.ParaSaveOverWrite));
    // Nothing else counts the change.
    EXPECT_EQ(Model.BlindCount, 0);

    // The heading row, another column: nothing.
    EXPECT_FALSE(t.blindPress(GridCol::Blind, 0));
    EXPECT_FALSE(t.blindPress(GridCol::Unit, 2));
    EXPECT_FALSE(t.DragActive);
    // A row that shows no parameter changes no parameter.
    t.StringGrid1.setRowCount(12);
    // The grid has twelve rows but the set only eight parameters, so row 10 lies past the last one
    // and the press is refused.
    EXPECT_FALSE(t.blindPress(GridCol::Blind, 10));
}

TEST_F(Table, TheBlindListQuestionAtCloseWritesOnlyOnYes)
{
    writeTypeXml({paraNo("PARA_DISP", "", "lists/KX120.dsp")});
    // With the list option on, this replaces the file's flags: only 0003 is blind after the
    // refresh, and the snapshot matches.
    m.write("dat/lists/KX120.dsp", QStringList{"0003"});
    QVLOption.ParaDisp.init(true);
    load(kFive);
    t.InitParaTable(true, true, false);
    // A result of 1 lets the window close, 0 keeps it open.
    EXPECT_EQ(t.ConfirmSaveBlindPreset(), 1);
    EXPECT_TRUE(texts().isEmpty()) << "unchanged flags ask nothing";

    up(UP::BlindIndex, 4) = "1";
    struct Case {
        int answer;
        int result;
        const char *file;
    };
    // The order matters. Cancel and No leave flags and file different, so the question comes again
    // in the next round; Yes writes the list and ends the difference, so it has to be last. The
    // file gets the blind rows in table order, one per line ending in CR LF.
    const Case cases[] = {{IdCancel, 0, "0003\r\n"}, {IdNo, 1, "0003\r\n"}, {IdYes, 1, "0003\r\n0005\r\n"}};
    for (const Case &c : cases) {
        m.folder.boxes.clear();
        m.folder.boxes.answers = {c.answer};
        EXPECT_EQ(t.ConfirmSaveBlindPreset(), c.result);
        ASSERT_EQ(m.folder.boxes.shown.size(), 1);
        EXPECT_EQ(m.folder.boxes.shown[0].request.text,
                  Msg(145) + "\n\n" + Msg(146) + "\n" + Msg(147) + "\n" + Msg(148));
        EXPECT_EQ(m.folder.boxes.shown[0].request.buttons, MsgButtons::YesNoCancel);
        // Opened without text mode, so the line ends are compared as they were written.
        QFile f(m.path("dat/lists/KX120.dsp"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray(c.file));
    }
    // What was written is not asked about again.
    m.folder.boxes.clear();
    EXPECT_EQ(t.ConfirmSaveBlindPreset(), 1);
    EXPECT_TRUE(texts().isEmpty());
}

TEST_F(Table, TheBlindListStaysInsideTheDataFolderAndAFailedWriteKeepsTheWindowOpen)
{
    load(kFive);
    writeTypeXml({paraNo("PARA_DISP", "", "../../outside.dsp")});
    // A path that leads out of the data folder gives an empty result instead of a path.
    EXPECT_TRUE(t.blindListPath().isEmpty());

    // A list that cannot be written: the user is told and may try again.
    writeTypeXml({paraNo("PARA_DISP", "", "missing/folder/KX120.dsp")});
    // A plain file takes the folder's name, so the list can be neither opened nor given a folder
    // there, and the write is bound to fail.
    QFile::remove(m.path("dat/missing"));
    m.write("dat/missing", QByteArray("a file where the folder should be"));
    up(UP::BlindIndex, 0) = "1";
    m.folder.boxes.answers = {IdYes};
    EXPECT_EQ(t.ConfirmSaveBlindPreset(), 0);
    // The question comes first, the failure message second. The check stops the test before the
    // second entry is read if there is none.
    ASSERT_EQ(m.folder.boxes.shown.size(), 2);
    EXPECT_TRUE(m.folder.boxes.shown[1].request.text.startsWith(Msg(16)));
}

TEST_F(Table, AListLineNotInTheTableCountsButMarksNothingAndAnEmptyLineEndsIt)
{
    writeTypeXml({paraNo("PARA_DISP", "", "KX120.dsp")});
    m.write("dat/KX120.dsp", QStringList{"0002", "", "0004"});
    load(kFive);
    QVLOption.ParaDisp.init(true);
    t.InitParaTable(true, true, false);
    EXPECT_TRUE(Model.BlindMode);
    // All three lines count, the empty one included, but marking stops at the empty line. So only
    // 0002 is marked, and 0004 loses even the blind flag it had from the set.
    EXPECT_EQ(Model.BlindCount, 3);
    EXPECT_EQ(shownRows(), QStringList{"0002"});
    EXPECT_EQ(up(UP::BlindIndex, 1), "1");
    EXPECT_EQ(up(UP::BlindIndex, 3), "0");
}

// --- Caption, widths, colours ------------------------------------------------------------

TEST_F(Table, CaptionNamesTheDriveAndItsMultiRatingAndTimeUnit)
{
    load({{.comNo = "F300", .value = "1"}, {.comNo = "F519", .value = "2"}});
    struct Case {
        const char *name;
        QStringList xml;
        const char *tail;
    };
    // A text is chosen by the value its entry holds, not by the number in the entry's name: F519
    // is 2, so TimeUnit_Val3 with "2" supplies "0.01 s". Without a match the caption says
    // Inhibited, after "AUL" for the rating and after the parameter's number, such as F519, for
    // the time unit.
    const Case cases[] = {
        {"neither", {}, ""},
        {"time unit only", {paraNo("TimeUnit", "", "F519"), paraNo("TimeUnit_Val1", "1", "0.1 s"),
                            paraNo("TimeUnit_Val3", "2", "0.01 s")},
         " 0.01 s"},
        {"both", {paraNo("AUL", "", "F300"), paraNo("AUL_Val2", "1", "HD"), paraNo("TimeUnit", "", "F519")},
         " HD, F519=Inhibited"},
        {"AUL not in the table", {paraNo("AUL", "", "F999")}, " AUL=Inhibited"},
        {"a value that is no number matches nothing", {paraNo("AUL", "", "F300"), paraNo("AUL_Val1", "x", "HD")},
         " AUL=Inhibited"},
    };
    for (const Case &c : cases) {
        writeTypeXml(c.xml);
        EXPECT_EQ(t.captionText(), Msg(20) + " KX120-0.4 (V101)" + c.tail) << c.name;
    }
}

TEST_F(Table, ColumnWidthsAreFractionsOfTheClientWidth)
{
    QVLOption.ParaShipment.init(false);
    // The ratios depend on ParaShipment, so they must be computed again after each change of the
    // option and before the widths are asked for.
    t.SetColumnRatios();
    // With the option off one column gets -1 in place of a share, and most others are wider for
    // it. The widths add up to less than the 1000 given.
    EXPECT_EQ(t.columnWidths(1000), (ColumnWidths{79, 90, 330, 79, -1, 79, 79, 79, 90, 79}));
    QVLOption.ParaShipment.init(true);
    t.SetColumnRatios();
    EXPECT_EQ(t.columnWidths(1000), (ColumnWidths{70, 79, 340, 70, 70, 70, 70, 70, 79, 70}));
}

TEST_F(Table, CellColoursTellMarksFailuresAndTheSelection)
{
    load({{.comNo = "0001", .flag = "3"}, {.comNo = "0002"}});
    t.FillParaTable();
    // The lowest byte is red, so 0x0000FF has to come out as QColor(255, 0, 0). The green below
    // reads the same in either byte order.
    QVLOption.PSCellC = 0x0000FF; // red, as the ini keeps it
    QVLOption.PSlctTextC = 0x00FF00;

    // Not writable and failed: silver text; the value cell has its colour.
    CellStyle s = t.cellStyle(GridCol::Value, 1, false);
    EXPECT_EQ(s.text, QColor(192, 192, 192));
    EXPECT_EQ(s.background, QColor(255, 0, 0));
    // Marked by Select: blue with white text; selected: dark blue with the
    // selected-text colour.
    up(UP::SelectIndex, 0) = "1";
    s = t.cellStyle(GridCol::Value, 1, false);
    // The mark outranks the silver text and the red background, although the row's flag is still
    // 3; the selection in turn outranks the mark.
    EXPECT_EQ(s.background, QColor(0, 0, 255));
    EXPECT_EQ(s.text, QColor(255, 255, 255));
    s = t.cellStyle(GridCol::Value, 1, true);
    EXPECT_EQ(s.background, QColor(0, 0, 160));
    EXPECT_EQ(s.text, QColor(0, 255, 0));
    // Edited: bold value; the blind column is a check box.
    up(UP::WriteIndex, 1) = "1";
    up(UP::BlindIndex, 1) = "1";
    // The write mark makes only the value bold; the name in the same row stays normal.
    EXPECT_TRUE(t.cellStyle(GridCol::Value, 2, false).bold);
    EXPECT_FALSE(t.cellStyle(GridCol::Name, 2, false).bold);
    s = t.cellStyle(GridCol::Blind, 2, false);
    EXPECT_TRUE(s.checkBox);
    EXPECT_TRUE(s.checked);
    EXPECT_EQ(t.cellStyle(GridCol::Name, 2, false).align, Qt::AlignLeft | Qt::AlignVCenter);
    // The heading row keeps the grid's own drawing.
    EXPECT_FALSE(t.cellStyle(GridCol::Value, 0, false).own);
}

} // namespace
