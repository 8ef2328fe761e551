// The table's editing commands without their window: typed entry with its
// checks and rounding, undo and redo with their depth, the count of unsaved
// changes, shipment values, copy, find and the parameter help request.

#include <functional>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "support/RatedBase.h"
#include "../model/TypeTestSupport.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/SerialPort.h"
#include "platform/IniFile.h"
#include "support/FakePort.h"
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

// Runs the parameter table's edit commands without a window and checks the model, the grid cells
// and the messages after each. A test describes its rows with P, load writes them into the model's
// ParaDat and UPara and initialises the table, and keys, clicks and menu handlers then drive it as
// a user would. Results are read back from UPara (the stored number), StringGrid1 (the shown text)
// and the recorded message boxes. Model, options and App are shared beyond one fixture, so load
// must come before any entry, and a test that changes a setting SetUp does not touch has to put it
// back.
struct P {
    QString comNo;
    QString value = "0";
    QString def = "0";
    QString mul = "1";
    QString tmul = "#";
    QString high = "1000";
    QString low = "0";
    QString cv = "";
    QString byte = "2";
    QString name = "";
    QString hIndex = "0";
};

// Holds the temporary folder, the table under test and the helpers that act as the user. Helpers
// that take a row count from 1, as the grid does with its heading in row 0, while those that take
// an index count parameters from 0.
class Edit : public ::testing::Test {
protected:
    // Puts the type files on disk and the type's names into the model. ParaEnt and the undo depth
    // are set here for each test, because some tests change them and leave them changed.
    void SetUp() override
    {
        m.write("dat/KX120_V101/Info.ini", QStringList{"[Setup]"});
        setTypeXml({});
        Model.CurrentInverter.TypeForm = "KX120";
        Model.CurrentInverter.CapaForm = "-0.4";
        Model.CurrentInverter.CpuVer = "V101";
        m.write("QARVELT.ini", QStringList{"[Options]", "DF=\\dat"});
        actions.setTableOpen(true);
        QVLOption.ParaEnt.init(false);
        QVLOption.UndoMaxSet.Position = 10;
    }

    // Replaces the type file, then resets MainData before I_TypeFormSet runs for the new text. The
    // help test calls this between its cases to switch the Help entry on and off.
    void setTypeXml(const QStringList &paraNos)
    {
        m.write("dat/KX120_V101/type.xml", qvl::test::typeXml("KX120(V101)", paraNos));
        MainData.reset();
        I_TypeFormSet();
    }

    // Fills the model by hand in place of a file or a drive. Parameter i lands in row i + 1 of
    // both ParaDat and UPara, since row 0 takes the headings. The limits go into UPara as given,
    // even when one is the number of another parameter; the table's initialisation has to turn
    // that into a value.
    void load(const QList<P> &params)
    {
        TParameters *p = Model.Parameters;
        p->ParaDat.setRow(0, ParaDatHeadings);
        p->UPara.setRow(0, UParaHeadings);
        for (int i = 0; i < params.size(); ++i) {
            const P &x = params[i];
            const QString name = x.name.isEmpty() ? "Name " + x.comNo : x.name;
            p->ParaDat.setRow(i + 1, {x.comNo, "0", x.def, name, "Title " + x.comNo, "Hz", x.byte, "0", x.hIndex,
                                      x.high, "0", x.low, x.tmul, x.mul, "EEP", "0", "0", x.cv});
            p->UPara.setRow(i + 1, {x.value, x.high, x.low, "0", "0", "0", "0", "0", "0", "0"});
        }
        // The last indexes are zero-based, so two parameters give 1, whereas BlindSnapshot gets
        // one entry more than there are parameters, to line up with the heading row.
        Model.ParaLastIndex = params.size() - 1;
        Model.DispLastIndex = Model.ParaLastIndex;
        p->BlindSnapshot.assign(params.size() + 1, "0");
        // The number list is rebuilt before the table is initialised, and the row is chosen last,
        // once the grid has rows to click.
        RebuildComNoList();
        t.InitParaTable(false, true, false);
        at(1);
    }

    // Clicks a row and selects its value cell alone. The click also ends an open entry, so
    // whatever is typed next starts afresh. Selection is set separately because shipment, copy and
    // export work on the selected range and not just on the current row.
    void at(int row)
    {
        t.StringGrid1Click(row);
        t.Selection = {GridCol::Value, row, GridCol::Value, row};
    }
    // Sends one key press per character, so the table's own filter decides which of them reach the
    // typing buffer.
    void type(const QString &keys)
    {
        for (QChar c : keys)
            t.StringGrid1KeyPress(c);
    }
    // Enter goes through the key-down handler, as do Esc, Backspace and Delete, and not through
    // the key press that takes characters.
    void enter() { t.StringGrid1KeyDown(Qt::Key_Return); }
    // Types a value into a row and commits it.
    void commit(int row, const QString &keys)
    {
        at(row);
        type(keys);
        enter();
    }
    // Returns a reference, so tests can also write a field directly to set up a state. The index
    // is that of the parameter: index 0 reads UPara row 1.
    QString &up(int col, int index) { return Model.Parameters->UPara.Cells(col, index + 1); }
    QString value(int index) { return up(UP::Value, index); }
    QString cell(int col, int row) const { return t.StringGrid1.Cells(col, row); }
    QStringList texts() const { return m.folder.boxes.texts(); }

    ModelFolder m;
    ParaTable t;
    SharedActions &actions = SharedActions::instance();
};

// --- Typed entry ----------------------------------------------------------------------------

TEST_F(Edit, TypedEntryReadsDecimalHexAndAmpsChecksLimitsAndRounds)
{
    // The message is the number given to Msg. The hex mark is UP::HexIndex, expected to be 1 after
    // an accepted entry that began with "h", even if it was clamped: h10000 ends as 65535 and is
    // shown as hFFFF.
    struct Case {
        const char *name;
        P param;
        bool cvView, decimalComma;
        QString keys;
        QString value;     // Value afterwards
        QString shown;     // value cell afterwards (trimmed)
        int message;       // box shown, -1 none
        QString hexMark;
    };
    const P plain{.comNo = "0001", .value = "5"};
    // The stored number is the shown one times mul. 12.5 is stored as 125, while 1.25 would be
    // 12.5 and is rounded to 13, so the cell shows 1.3.
    const P tenths{.comNo = "0001", .value = "5", .mul = "10", .tmul = "#.#"};
    const P signed16{.comNo = "0001", .value = "5", .low = "-100"};
    // In the current view the text is amps and the stored number stays a percentage of the rated
    // current. With 10 A rated, 12.5 A is 125.0 %, stored as 1250; the starting 5 is 0.5 % and
    // shows as 0.05A.
    const P amps{.comNo = "0001", .value = "5", .mul = "10", .tmul = "#.#", .high = "2000", .cv = "C"};
    // Limits beyond the row's 16 bits: what the row holds ends with them.
    const P beyondSigned{.comNo = "0211", .value = "0", .mul = "100", .tmul = "#.##", .high = "40000", .low = "-40000"};
    // With no negative lower limit the row is unsigned and ends at 65535, below its own limit of
    // 70000. The signed row above ends at 32767: 350 times 100 is 35000 and is clamped, while
    // h88B8 is 35000 read as a signed 16-bit number, 35000 - 65536 = -30536, and is kept.
    const P beyondUnsigned{.comNo = "0001", .value = "5", .high = "70000"};
    const Case cases[] = {
        {"decimal", plain, false, false, "17", "17", "17", -1, "0"},
        {"hex digits", plain, false, false, "h1F", "31", "h1F", -1, "1"},
        {"hFFFF on a signed 16-bit row is -1", signed16, false, false, "hFFFF", "-1", "hFFFF", -1, "1"},
        {"tenths", tenths, false, false, "12.5", "125", "12.5", -1, "0"},
        {"more decimals than the divisor allows: rounded", tenths, false, false, "1.25", "13", "1.3", -1, "0"},
        {"above the upper limit: clamped", plain, false, false, "1001", "1000", "1000", 41, "0"},
        {"equal to the limit", plain, false, false, "1000", "1000", "1000", -1, "0"},
        {"below the lower limit", signed16, false, false, "-101", "-100", "-100", 41, "0"},
        {"amps in the current view", amps, true, false, "12.5A", "1250", "12.50A", -1, "0"},
        {"amps without the letter", amps, true, false, "12.5", "1250", "12.50A", -1, "0"},
        {"a lower-case unit letter is no number", amps, true, false, "12.5a", "5", "0.05A", 42, "0"},
        {"decimal comma: comma read", tenths, false, true, "1,5", "15", "1,5", -1, "0"},
        {"decimal comma: point refused", tenths, false, true, "1.5", "5", "0,5", 42, "0"},
        {"decimal point: comma refused", tenths, false, false, "1,5", "5", "0.5", 42, "0"},
        {"a minus anywhere: no number", plain, false, false, "1-2", "5", "5", 42, "0"},
        {"above a signed row's 16 bits", beyondSigned, false, false, "350", "32767", "327.67", 41, "0"},
        {"below a signed row's 16 bits", beyondSigned, false, false, "-350", "-32768", "-327.68", 41, "0"},
        {"a signed row's own 16 bits in hex", beyondSigned, false, false, "h88B8", "-30536", "h88B8", -1, "1"},
        {"within the size and the limits", beyondSigned, false, false, "300", "30000", "300.00", -1, "0"},
        {"above an unsigned row's 16 bits", beyondUnsigned, false, false, "70000", "65535", "65535", 41, "0"},
        {"hex beyond 16 bits", beyondUnsigned, false, false, "h10000", "65535", "hFFFF", 41, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m.folder.boxes.clear();
        // The decimal sign and the rated current are set before load, because load already fills
        // the cells whose text depends on them.
        App.DecimalComma = c.decimalComma;
        qvl::test::setRatedCurrent(10.0);
        load({c.param, {.comNo = "0002"}});
        if (c.cvView)
            t.PopCVDispClick();
        commit(1, c.keys);
        EXPECT_EQ(value(0), c.value);
        EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), c.shown);
        EXPECT_EQ(up(UP::HexIndex, 0), c.hexMark);
        if (c.message < 0)
            EXPECT_TRUE(texts().isEmpty()) << texts().join("|").toStdString();
        else
            EXPECT_EQ(texts(), QStringList{Msg(c.message)});
        // The entry is closed in each case, also when the text was refused, so no typed characters
        // can leak into the next one.
        EXPECT_FALSE(t.Typing);
        EXPECT_EQ(t.TypedLength, 0);
    }
    // SetUp does not reset this flag, so a value left on here would change how later tests read
    // and show decimals.
    App.DecimalComma = false;
}

// Switching the display must not alter the stored number. -100 times 10 is -1000, which in 16 bits
// is 65536 - 1000 = 64536 or hFC18, and the lower limit of -2500 is hF63C in the same way.
TEST_F(Edit, ANegativeSigned16BitValueGoesThroughHexAndDecAndBack)
{
    // Mul 10, limits -250.0 .. 250.0.
    load({{.comNo = "0343", .value = "0", .mul = "10", .tmul = "#.#", .high = "2500", .low = "-2500"},
          {.comNo = "0344"}});
    commit(1, "-100");
    EXPECT_EQ(value(0), "-1000");
    at(1);
    t.PopHexDispClick();
    EXPECT_EQ(cell(GridCol::Value, 1), "hFC18");
    EXPECT_EQ(cell(GridCol::Low, 1), "hF63C");
    t.PopDecDispClick();
    EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), "-100.0");
    EXPECT_EQ(cell(GridCol::Low, 1).trimmed(), "-250.0");
    // Enter on the row stores what it shows.
    enter();
    EXPECT_EQ(value(0), "-1000");
    EXPECT_TRUE(texts().isEmpty()) << texts().join("|").toStdString();

    // The same hex text typed is the same value; h8000 is the row's lowest
    // 16-bit number, clamped to the limit.
    commit(1, "hFC18");
    EXPECT_EQ(value(0), "-1000");
    // h8000 reads as -32768, which is below -2500, so the limit is stored and message 41 appears.
    // It is the only box of the whole test, as the earlier steps were all within range.
    commit(1, "h8000");
    EXPECT_EQ(value(0), "-2500");
    EXPECT_EQ(texts(), QStringList{Msg(41)});
}

// A limit the row's 16 bits cannot hold is shown as the nearest number they can. 40000 becomes
// 32767, or 327.67, and -40000 becomes -32768, or -327.68; the hex view gives h7FFF and h8000 for
// the same two ends.
TEST_F(Edit, TheLimitColumnsHexAndDecShowWhatARowBeyondItsLimitsSizeHolds)
{
    // 0211 at 0008 = 400.00 Hz: limits of -400.00 .. 400.00 in a signed 16-bit row.
    load({{.comNo = "0211", .value = "30000", .mul = "100", .tmul = "#.##", .high = "40000", .low = "-40000"},
          {.comNo = "0212"}});
    EXPECT_EQ(cell(GridCol::High, 1).trimmed(), "327.67");
    EXPECT_EQ(cell(GridCol::Low, 1).trimmed(), "-327.68");
    commit(1, "350");
    EXPECT_EQ(value(0), "32767");
    EXPECT_EQ(texts(), QStringList{Msg(41)});
    m.folder.boxes.clear();

    at(1);
    t.PopHexDispClick();
    EXPECT_EQ(cell(GridCol::Value, 1), "h7FFF");
    EXPECT_EQ(cell(GridCol::High, 1), "h7FFF");
    EXPECT_EQ(cell(GridCol::Low, 1), "h8000");
    t.PopDecDispClick();
    EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), "327.67");
    EXPECT_EQ(cell(GridCol::High, 1).trimmed(), "327.67");
    EXPECT_EQ(cell(GridCol::Low, 1).trimmed(), "-327.68");
    // Enter on the untouched clamped value is not a new violation: the number stays and no second
    // message appears.
    enter();
    EXPECT_EQ(value(0), "32767");
    EXPECT_TRUE(texts().isEmpty()) << texts().join("|").toStdString();
}

// The shown text can be coarser than the stored number, so Enter may only read the cell back if
// something was typed. Otherwise merely walking down the table would change values: 334 shows as
// 1.00A and would come back as 333.
TEST_F(Edit, EnterWithoutTypingKeepsTheStoredValue)
{
    // 33.4 % of a rated 3 A shows 1.00A, which read back is 33.3 %; 12.34
    // shown with one decimal is 12.3.
    qvl::test::setRatedCurrent(3.0);
    QVLOption.ParaEnt.init(true);
    load({{.comNo = "0251", .value = "334", .mul = "10", .tmul = "#.#", .high = "1000", .cv = "C"},
          {.comNo = "0252", .value = "1234", .mul = "100", .tmul = "#.#", .high = "10000"},
          {.comNo = "0253", .value = "335", .mul = "10", .tmul = "#.#", .high = "1000", .cv = "C"}});
    for (bool cvView : {true, false}) {
        SCOPED_TRACE(cvView);
        // PopCVDispClick toggles the view, so it is called only when the view is not yet the
        // wanted one.
        if (cvView != t.PopCVDisp->isChecked())
            t.PopCVDispClick();
        at(1);
        ASSERT_EQ(cell(GridCol::Value, 1).trimmed(), cvView ? "1.00A" : "33.4");
        // Down the table with "Move to Cell on Enter Key".
        for (int row = 1; row <= 3; ++row)
            enter();
        // All three rows were passed by Enter, the last one without a row to move on to. The
        // second would have turned from 1234 into 1230 had its one-decimal text been read.
        EXPECT_EQ(value(0), "334");
        EXPECT_EQ(value(1), "1234");
        EXPECT_EQ(value(2), "335");
        EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), cvView ? "1.00A" : "33.4");
        EXPECT_TRUE(texts().isEmpty()) << texts().join("|").toStdString();
        // "h" alone gives the old text back (message 40): Enter on it then
        // changes no text either.
        at(1);
        type("h");
        enter();
        EXPECT_EQ(texts(), QStringList{Msg(40)});
        m.folder.boxes.clear();
        enter();
        EXPECT_EQ(value(0), "334");
    }
    // A typed text is read: amps become the percentage they are.
    t.PopCVDispClick();
    // The same text as shown, but typed this time, is converted: 1.00 A of 3 A is 33.33 %, stored
    // as 333.
    commit(1, "1.00");
    EXPECT_EQ(value(0), "333");
}

// The upper limit is given twelve digits and the long entry is left with Esc, so this part looks
// at the buffer alone. The thirteenth character is dropped and the first twelve stay.
TEST_F(Edit, TypingBufferTakesTwelveCharactersAndAnHOnlyFirst)
{
    load({{.comNo = "0001", .value = "5", .high = "999999999999"}, {.comNo = "0002"}});
    type("1234567890123");
    EXPECT_EQ(t.TypedText, "123456789012");
    EXPECT_EQ(cell(GridCol::Value, 1), "123456789012");
    EXPECT_EQ(t.TypedLength, 12);
    t.StringGrid1KeyDown(Qt::Key_Escape);
    EXPECT_FALSE(t.Typing);
    EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), "5");

    // "h" only first; other letters ignored.
    type("1hxz2");
    EXPECT_EQ(t.TypedText, "12");
    t.StringGrid1KeyDown(Qt::Key_Escape);

    // "h" and Enter: message 40, the old text back, and a new entry at once.
    type("h");
    enter();
    EXPECT_EQ(texts(), QStringList{Msg(40)});
    EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), "5");
    EXPECT_EQ(value(0), "5");
    // Shows that the failed entry left nothing behind: a leftover "h" would make the next "h" a
    // second one. h1F is 16 + 15 = 31.
    type("h1F");
    enter();
    EXPECT_EQ(value(0), "31");

    // Backspace down to nothing, then Enter: message 40 again.
    m.folder.boxes.clear();
    type("7");
    // An entry emptied by Backspace is still open, so Enter treats it as an entry without a number
    // and not as Enter without typing. The box appears and the stored 31 stays.
    t.StringGrid1KeyDown(Qt::Key_Backspace);
    EXPECT_EQ(cell(GridCol::Value, 1), "");
    enter();
    EXPECT_EQ(texts(), QStringList{Msg(40)});
    EXPECT_EQ(value(0), "31");
}

// With ParaEnt on, Enter commits first and then moves to the next row. A click on another row does
// the opposite with an open entry: it drops the typed 9, and the cell shows the stored 4 again.
TEST_F(Edit, EnterMovesOnByOptionAndAClickEndsTheEntry)
{
    QVLOption.ParaEnt.init(true);
    load({{.comNo = "0001"}, {.comNo = "0002"}});
    commit(1, "3");
    EXPECT_EQ(t.CurrentRow, 2);
    type("4");
    enter();
    // The last row: the entry is committed there and stays.
    EXPECT_EQ(t.CurrentRow, 2);
    EXPECT_EQ(value(1), "4");

    type("9");
    t.StringGrid1Click(1);
    EXPECT_FALSE(t.Typing);
    EXPECT_EQ(cell(GridCol::Value, 2).trimmed(), "4");
    EXPECT_EQ(t.CurrentRow, 1);
}

// Runs each kind of refresh against each key that could end an entry, nine combinations in all. If
// the open entry outlived the refresh, the key would put the old text back into the cell or commit
// a value the new set does not have.
TEST_F(Edit, ARefreshOfTheSetEndsAnOpenEntry)
{
    struct Refresh {
        const char *name;
        std::function<void(ParaTable &)> run;
    };
    // A transfer's refresh, a new set (Open, New, type switch, file start,
    // maintenance) and the fill after the drive's time unit changed.
    const Refresh refreshes[] = {
        {"after a transfer", [](ParaTable &t) { t.InitParaTable(false, true, true); }},
        {"a new set", [](ParaTable &t) { t.InitParaTable(true, true, false); }},
        {"a fill", [](ParaTable &t) { t.FillParaTable(); }},
    };
    struct Key {
        const char *name;
        int key;
    };
    const Key keys[] = {{"Esc", Qt::Key_Escape}, {"Down", Qt::Key_Down}, {"Enter", Qt::Key_Return}};
    for (const Refresh &r : refreshes) {
        for (const Key &k : keys) {
            SCOPED_TRACE(std::string(r.name) + ", " + k.name);
            m.folder.boxes.clear();
            load({{.comNo = "0000", .mul = "100", .tmul = "#.##", .high = "10000"}, {.comNo = "0001"}});
            commit(1, "12.34");
            ASSERT_EQ(value(0), "1234");
            type("7");
            ASSERT_TRUE(t.Typing);
            // The set now holds 0 (what an import read from the drive).
            up(UP::Value, 0) = "0";
            r.run(t);
            EXPECT_FALSE(t.Typing);
            EXPECT_EQ(t.TypedLength, 0);
            EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), "0.00");
            t.StringGrid1KeyDown(k.key);
            EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), "0.00");
            EXPECT_EQ(value(0), "0");
            EXPECT_TRUE(texts().isEmpty()) << texts().join("|").toStdString();
            // The next key starts a new entry.
            at(1);
            type("5");
            EXPECT_EQ(cell(GridCol::Value, 1), "5");
            t.StringGrid1KeyDown(Qt::Key_Escape);
            EXPECT_EQ(cell(GridCol::Value, 1).trimmed(), "0.00");
        }
    }
}

// --- Unsaved changes and Save -------------------------------------------------------------

TEST_F(Edit, EditsOfAFileSetEnableSaveAndStayCountedWhateverTheUndoStackHolds)
{
    struct Case {
        const char *name;
        int depth;
    };
    for (const Case &c : {Case{"no undo", 0}, Case{"depth 2", 2}}) {
        SCOPED_TRACE(c.name);
        QVLOption.UndoMaxSet.Position = c.depth;
        load({{.comNo = "0001", .value = "5", .def = "5"}, {.comNo = "0002"}});
        App.FileLoaded = true;
        actions.setEnabled(actions.ParaSaveOverWrite, false);
        // Back to the value it had: an edit all the same.
        commit(1, "5");
        EXPECT_TRUE(actions.ParaSaveOverWrite->isEnabled());
        commit(1, "6");
        EXPECT_EQ(t.PopUndo->isEnabled(), c.depth > 0);
        // With depth 0 this loop does not run at all. The assertion on the number of rounds stops
        // it from running forever if Undo never became disabled.
        for (int undone = 0; t.PopUndo->isEnabled(); ++undone) {
            ASSERT_LT(undone, 2) << "Undo is still enabled after both edits were undone";
            t.PopUndoClick();
        }
        EXPECT_GT(t.EditCount, 0);
        // A new depth empties the stacks, not the count.
        t.ClearUndoRedo();
        EXPECT_GT(t.EditCount, 0);
        // A transfer's refresh keeps the count; a new set does not.
        t.InitParaTable(false, true, true);
        EXPECT_GT(t.EditCount, 0);
        t.InitParaTable(true, true, false);
        EXPECT_EQ(t.EditCount, 0);
    }
    // SetUp does not reset FileLoaded, so it is cleared here for the tests that follow.
    App.FileLoaded = false;
}

// --- Undo and redo ------------------------------------------------------------------------

TEST_F(Edit, UndoKeepsItsDepthAndRedoFollowsTheStack)
{
    QVLOption.UndoMaxSet.Position = 10;
    load({{.comNo = "0001", .value = "0"}, {.comNo = "0002", .value = "0"}});
    for (int k = 1; k <= 11; ++k)
        commit(1, QString::number(k));
    EXPECT_EQ(t.UndoCount, 10);
    for (int k = 0; k < 10; ++k)
        t.PopUndoClick();
    // The oldest entry went: the value after the first commit.
    EXPECT_EQ(value(0), "1");
    EXPECT_FALSE(t.PopUndo->isEnabled());
    EXPECT_TRUE(t.PopRedo->isEnabled());
    EXPECT_EQ(t.RedoCount, 10);
    t.PopUndoClick(); // nothing left
    EXPECT_EQ(value(0), "1");

    // 5 -> 7 -> 9 on one row, and an edit of another row in between.
    load({{.comNo = "0001", .value = "5"}, {.comNo = "0002", .value = "1"}});
    // The stack is shared by all rows and undone in the order of the edits, not row by row: 9 back
    // to 7 in the first row, 2 back to 1 in the second, then 7 back to 5 in the first. Each undo
    // also moves the current row to the one it changed.
    commit(1, "7");
    commit(2, "2");
    commit(1, "9");
    t.PopUndoClick();
    EXPECT_EQ(value(0), "7");
    EXPECT_EQ(t.CurrentRow, 1);
    t.PopUndoClick();
    EXPECT_EQ(value(1), "1");
    EXPECT_EQ(cell(GridCol::Value, 2).trimmed(), "1");
    EXPECT_EQ(t.CurrentRow, 2);
    t.PopUndoClick();
    EXPECT_EQ(value(0), "5");
    t.PopRedoClick();
    t.PopRedoClick();
    EXPECT_EQ(value(0), "7");
    EXPECT_EQ(value(1), "2");
    // A commit after an undo empties the redo stack.
    commit(2, "3");
    EXPECT_FALSE(t.PopRedo->isEnabled());
    EXPECT_EQ(t.RedoCount, 0);
    t.PopRedoClick();
    EXPECT_EQ(value(0), "7");

    // Undo of a clamped commit restores the value before it.
    commit(1, "5000");
    EXPECT_EQ(value(0), "1000");
    t.PopUndoClick();
    EXPECT_EQ(value(0), "7");
}

// --- Shipment -----------------------------------------------------------------------------

TEST_F(Edit, ShipmentRestoresMarkedRowsWithUndoCountAndLimits)
{
    // 0002's upper limit is the value of 0001.
    load({{.comNo = "0001", .value = "50", .def = "20"},
          {.comNo = "0002", .value = "5", .def = "5", .high = "0001", .hIndex = "1"},
          {.comNo = "0003", .value = "9", .def = "1"},
          {.comNo = "0004", .value = "4", .def = "3"}});
    // The limit was loaded as the number 0001 and must by now be that parameter's value. It has to
    // follow when the value changes, so after the command it is 20.
    EXPECT_EQ(up(UP::HValue, 1), "50");
    up(UP::SelectIndex, 3) = "1";
    // The write mark is cleared first so that a mark set by the command would show. Row 2 already
    // holds its shipment value of 5 and must not get one.
    up(UP::WriteIndex, 1) = "0";
    at(1);
    t.Selection = {GridCol::Value, 1, GridCol::Value, 2};
    t.PopDefClick();

    EXPECT_EQ(value(0), "20");
    EXPECT_EQ(value(1), "5");
    EXPECT_EQ(value(2), "9"); // neither selected nor marked
    EXPECT_EQ(value(3), "3"); // marked by Select
    // Equal already: no write mark, no undo entry.
    EXPECT_EQ(up(UP::WriteIndex, 1), "0");
    EXPECT_EQ(up(UP::WriteIndex, 0), "1");
    // Rows 1 and 4 changed, so there are two undo entries, one per row, and it takes two undos to
    // get both values back.
    EXPECT_EQ(t.UndoCount, 2);
    EXPECT_EQ(t.EditCount, 2);
    EXPECT_EQ(up(UP::HValue, 1), "20");
    EXPECT_EQ(cell(GridCol::High, 2).trimmed(), "20");
    EXPECT_EQ(cell(GridCol::Changed, 1), "      ");
    // The user's own mark outlives the command, while OneSelectIndex must be back to 0 in each
    // row.
    EXPECT_EQ(up(UP::SelectIndex, 3), "1");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(up(UP::OneSelectIndex, i), "0");
    t.PopUndoClick();
    t.PopUndoClick();
    EXPECT_EQ(value(0), "50");
    EXPECT_EQ(value(3), "4");

    // Delete in the grid is the same command.
    at(3);
    t.StringGrid1KeyDown(Qt::Key_Delete);
    EXPECT_EQ(value(2), "1");
}

// --- Copy ---------------------------------------------------------------------------------

TEST_F(Edit, CopyTakesHeadingsTitlesAndTheShownColumns)
{
    load({{.comNo = "0001", .value = "5", .def = "2"}, {.comNo = "0002", .value = "7", .def = "3"}});
    const QString h0 = cell(0, 0), h3 = cell(3, 0), h4 = cell(4, 0), h5 = cell(5, 0), h6 = cell(6, 0);
    struct Case {
        const char *name;
        GridRect selection;
        bool shipment;
        QString text;
    };
    // The expected texts are built from the cells as shown, padding included, since the copy does
    // not trim them.
    const QString v1 = cell(3, 1), s1 = cell(4, 1), l1 = cell(5, 1), u1 = cell(6, 1);
    const QString v2 = cell(3, 2), s2 = cell(4, 2), l2 = cell(5, 2), u2 = cell(6, 2);
    const Case cases[] = {
        {"one value cell", {3, 1, 3, 1}, false, h0 + "\t" + h3 + "\r\nTitle 0001\t" + v1 + "\r\n"},
        {"columns 3 to 6 without the shipment column", {3, 1, 6, 2}, false,
         h0 + "\t" + h3 + "\t" + h5 + "\t" + h6 + "\r\nTitle 0001\t" + v1 + "\t" + l1 + "\t" + u1 +
             "\r\nTitle 0002\t" + v2 + "\t" + l2 + "\t" + u2 + "\r\n"},
        {"columns 3 to 6 with it", {3, 1, 6, 2}, true,
         h0 + "\t" + h3 + "\t" + h4 + "\t" + h5 + "\t" + h6 + "\r\nTitle 0001\t" + v1 + "\t" + s1 + "\t" + l1 +
             "\t" + u1 + "\r\nTitle 0002\t" + v2 + "\t" + s2 + "\t" + l2 + "\t" + u2 + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Column 4 is copied only while this option shows it, although the selection from 3 to 6
        // spans it in both cases.
        QVLOption.ParaShipment.init(c.shipment);
        t.Selection = c.selection;
        t.PopCopyClick();
        EXPECT_EQ(t.CopyBuffer, c.text);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
    }
    // SetUp does not set this option, so it is switched off again here.
    QVLOption.ParaShipment.init(false);
}

// --- Find ----------------------------------------------------------------------------------

TEST_F(Edit, FindGoesForwardToTheEndAndStartsAgainWhenOpened)
{
    load({{.comNo = "0001", .name = "Base"}, {.comNo = "F100", .name = "Max"}, {.comNo = "0003", .name = "Min"},
          {.comNo = "F101", .name = "Top"}});
    at(3);
    EXPECT_EQ(t.ShowFindDialog(), cell(GridCol::Value, 3).trimmed());
    EXPECT_TRUE(t.FindDialog1Find("f10", false, false));
    EXPECT_EQ(t.CurrentRow, 2);
    EXPECT_TRUE(t.FindDialog1Find("f10", false, false));
    EXPECT_EQ(t.CurrentRow, 4);
    EXPECT_FALSE(t.FindDialog1Find("f10", false, false));
    EXPECT_EQ(texts(), QStringList{Msg(45)});
    EXPECT_EQ(t.CurrentRow, 4);
    // Match case and whole word.
    t.ShowFindDialog();
    // The dialog is opened again before each of these searches so that a miss is due to the option
    // and not to the position. "f10" differs in case from F100, and "F10" is only a part of it.
    EXPECT_FALSE(t.FindDialog1Find("f10", true, false));
    t.ShowFindDialog();
    EXPECT_FALSE(t.FindDialog1Find("F10", false, true));
    t.ShowFindDialog();
    EXPECT_TRUE(t.FindDialog1Find("min", false, true));
    EXPECT_EQ(t.CurrentRow, 3);

    // The list names a row that the view no longer shows: passed over.
    up(UP::Value, 1) = "1";
    up(UP::Value, 3) = "1";
    t.FillParaTable();
    t.PopChgDispClick();
    ASSERT_EQ(t.StringGrid1.RowCount(), 3);
    t.ShowFindDialog();
    EXPECT_TRUE(t.FindDialog1Find("f10", false, false));
    EXPECT_EQ(cell(GridCol::ComNo, t.CurrentRow), "F100");
    EXPECT_TRUE(t.FindDialog1Find("f10", false, false));
    EXPECT_EQ(cell(GridCol::ComNo, t.CurrentRow), "F101");
}

// --- Parameter help ------------------------------------------------------------------------

TEST_F(Edit, HelpAddressesThePageOfTheRowOrTellsTheFileIsMissing)
{
    load({{.comNo = "0001"}, {.comNo = "0002"}});
    QStringList opened;
    t.ShowHelp = [&opened](const QString &file, const QString &page, const QString &anchor) {
        opened.append(file + "::" + page + (anchor.isEmpty() ? QString() : "#" + anchor));
    };
    m.write("dat/KX120_V101/KX120.chm", QByteArray("help"));
    App.ParaHelpFilePath = m.path("dat/KX120_V101/KX120.chm");
    App.TypeFolder = m.path("dat/KX120_V101");

    struct Case {
        const char *name;
        QStringList xml;
        bool doubleClick;
        int column;
        QString opened;
    };
    const QString file = App.ParaHelpFilePath;
    const Case cases[] = {
        {"Help 1: the type's page, the title as anchor", {paraNo("Help", "", "1")}, false, -1,
         file + "::html/KX120.html#Title 0002"},
        {"no Help: a page of the lower-case title", {}, false, -1, file + "::html/title 0002.htm"},
        {"double click on a value", {}, true, GridCol::Value, file + "::html/title 0002.htm"},
        {"double click on the blind column", {}, true, GridCol::Blind, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The type file decides the page and is exchanged for each case before the row is chosen
        // and the command is run.
        setTypeXml(c.xml);
        opened.clear();
        at(2);
        t.PopParaHelpClick(c.doubleClick, c.column);
        // An empty list yields an empty string here, which is how the blind column's case checks
        // that nothing was opened.
        EXPECT_EQ(opened.value(0), c.opened);
        EXPECT_TRUE(texts().isEmpty());
    }

    // The file missing: message 118, nothing opened.
    App.ParaHelpFilePath = m.path("dat/KX120_V101/missing.chm");
    opened.clear();
    t.PopParaHelpClick();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(texts(), QStringList{Msg(118)});
}

// --- The echo of a selected export ----------------------------------------------------------

TEST_F(Edit, ExportComparesTheEchoAndReportsAWriteTheDriveDidNotTake)
{
    // A drive on the fake port in the maker's protocol: reads answer 0,
    // writes echo what was written, or another value for 0001.
    std::shared_ptr<FakePort> port;
    QStringList written;
    // The opener and the port's handler capture the test's local variables by reference, so both
    // may be used only while this test runs.
    setPortOpener([&](const QString &device, QString *) -> std::shared_ptr<SerialPort> {
        port = std::make_shared<FakePort>(m.folder.fakeClock, device);
        port->onWrite = [&](const QByteArray &request) {
            // An "L" in the second byte moves the command one place on and makes the value four
            // bytes long instead of two. The parameter number is the two bytes after the command.
            const int at = request.at(1) == 'L' ? 2 : 1;
            const char cmd = request.at(at);
            const QString number = QString::fromLatin1(request.mid(at + 1, 2).toHex().toUpper());
            // The answer repeats the request up to the number, then carries the value, high byte
            // first, and a checksum. A read leaves the value at 0; for a write it is the number
            // sent, unless it is for 0001.
            QByteArray answer = request.left(at + 3);
            quint32 v = 0;
            if (cmd != 'R') {
                for (int i = at + 3; i < request.size() - 1; ++i)
                    v = (v << 8) | static_cast<quint8>(request.at(i));
                written.append(QString(QLatin1Char(cmd)) + u' ' + number + u'=' + QString::number(v));
                if (number == "0001")
                    v = 6;
            }
            for (int b = at == 2 ? 3 : 1; b >= 0; --b)
                answer.append(static_cast<char>((v >> (8 * b)) & 0xFF));
            answer.append(static_cast<char>(
                SumChecksum(reinterpret_cast<const quint8 *>(answer.constData()), static_cast<int>(answer.size()) - 1)));
            port->feed(answer, 2);
        };
        return port;
    });
    IniFile ini(App.ProgramIniPath);
    // The port name has to be in the ini file before the two calls that follow, which set up the
    // port list and the communication settings for the export.
    ini.writeString("Ports", "COM1", "fake-1");
    ini.writeString("Comms", "Commport", "COM1");
    ListCommPorts();
    LoadCommSettings();

    load({{.comNo = "0001", .value = "5"}, {.comNo = "0002", .value = "7"}});
    Model.Parameters->ParaDat.Cells(PD::Flag, 1) = "65536";
    at(1);
    t.Selection = {GridCol::Value, 1, GridCol::Value, 2};
    t.PopUpLoadClick();
    // The opener is removed as soon as the export is done, before the variables it refers to go
    // out of scope.
    setPortOpener({});

    EXPECT_EQ(written, QStringList({"W 0001=5", "W 0002=7"}));
    // The link works: the box names the row, the value sent and what the
    // drive answered.
    EXPECT_EQ(texts(),
              QStringList{"Some parameters could not be confirmed as written.\nTitle 0001: Name 0001  (sent 5, the drive answered 6)"});
    // The table keeps what it had; the row is marked as not on the drive.
    EXPECT_EQ(value(0), "5");
    EXPECT_EQ(up(UP::WriteIndex, 0), "1");
    EXPECT_EQ(up(UP::CommErrIndex, 0), "1");
    // The flag keeps what it had and gains 2: 65536 + 2 = 65538. It started from a value other
    // than zero to show that the old bits survive.
    EXPECT_EQ(Model.Parameters->ParaDat.Cells(PD::Flag, 1), "65538");
    EXPECT_EQ(up(UP::WriteIndex, 1), "0");
    EXPECT_EQ(up(UP::CommErrIndex, 1), "0");
    // The export closes the port again, also when a row could not be confirmed.
    EXPECT_EQ(Link.CommPortOpen, 0);
}

} // namespace
