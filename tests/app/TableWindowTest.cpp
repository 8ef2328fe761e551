// The parameter table window with the main window: opening and closing it
// switches the table's commands and the main window's copies, both menus
// show one state, the blind column answers the mouse, the columns follow the
// shipment option, and the blind-list question can keep the window open.

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

#include "app/QVL_Main.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "platform/IniFile.h"
#include "support/ProgramFolder.h"
#include "table/QVL_ParaTable.h"

using namespace qvl;

namespace {

// The fixture loads the KX120 sample into the program's global state, then builds a main window
// and a table window wired to each other. A test opens the table with ParameterEditorClick, acts
// through actions, buttons, mouse and key events, and reads the outcome from the grid, from the
// commands on both windows and from the stored parameters. Stored values and grid texts are
// separate, so tests check one or both. The order in SetUp matters: the paths and the inverter
// must be set before the load calls, and the table is initialised after it is connected.
class TableWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The KX120 sample as the start-up loads it, the last drive offered
        // (no link check at each activation).
        IniFile(App.ProgramIniPath).writeString("Options", "CheckInv", "1");
        // The tests compare English parameter names and the name of the English help file.
        setLanguage("English");
        // The load calls below take no arguments, so these globals decide what they read. Type and
        // capacity data both come from the one sample folder.
        App.TypeFolder = folder.file("dat/KX120_V101");
        App.CapFolder = App.TypeFolder;
        App.TypeInfoIniPath = App.TypeFolder + "/Info.ini";
        Model.CurrentInverter.TypeForm = "KX120";
        Model.CurrentInverter.CpuVer = "V101";
        Model.CurrentInverter.CapaForm = "-0.4";
        NewParameters()->FormCreate();
        LoadInvTable();
        LoadCapFile();
        // A failed load ends SetUp here, and googletest then skips the test body, so no test goes
        // on to use a null main or table.
        ASSERT_TRUE(InitUParaTable());
        Model.DispLastIndex = Model.UserParaLastIndex;

        main = std::make_unique<TMain>();
        // The main window is the parent and deletes the table window with itself, so the fixture
        // holds a plain pointer and must not delete it.
        table = new TParameter(main.get());
        main->connectTableWindow(table);
        table->InitParaTable(true, true, false);
    }

    // The main window's Parameter-menu item that shows a command.
    QAction *menuItem(QAction *command) const
    {
        // The menu holds its own action for a command, tied to it only by the object name plus
        // "MenuItem". Comparing the two objects shows whether a state really travels between them.
        for (QAction *a : main->ParameterMenu->actions())
            if (a->objectName() == command->objectName() + "MenuItem")
                return a;
        // Null tells the caller that the menu has no item for the command.
        return nullptr;
    }
    // Looks the button up by its object name; findChild gives null when the tool bar has none of
    // that name.
    QToolButton *toolButton(const char *name) const
    {
        return main->ToolBar2->findChild<QToolButton *>(QString::fromLatin1(name));
    }
    // Takes a parameter index counted from 0 and adds 1 for the stored table's row, so index 1 is
    // row 2, parameter 0001. The result is a reference: tests write values through it as well as
    // read them, and such a write goes past the grid's editing and undo.
    QString &up(int col, int index) { return Model.Parameters->UPara.Cells(col, index + 1); }

    // Members are destroyed in reverse order, so the windows declared below go before the folder
    // whose files they work on.
    test::ProgramFolder folder;
    std::unique_ptr<TMain> main;
    TParameter *table = nullptr;
    SharedActions &actions = SharedActions::instance();
};

TEST_F(TableWindow, OpeningAndClosingSwitchesTheTablesCommandsOnBothWindows)
{
    // While the table is closed the menu's item is hidden, but the tool button stays in place and
    // is only disabled.
    QAction *chg = menuItem(main->PopChgDisp2);
    ASSERT_NE(chg, nullptr);
    EXPECT_FALSE(chg->isVisible());
    EXPECT_FALSE(main->PopChgDisp2->isEnabled());
    EXPECT_FALSE(toolButton("ToolBCV")->isEnabled());

    main->ParameterEditorClick();
    ASSERT_TRUE(table->isVisible());
    // This command runs opposite to the others: enabled while the table is closed, disabled while
    // it is open.
    EXPECT_FALSE(main->ParameterEditor->isEnabled());
    EXPECT_TRUE(chg->isVisible());
    EXPECT_TRUE(chg->isEnabled());
    EXPECT_TRUE(main->PopSlct2->isEnabled());
    // Nothing to undo yet.
    EXPECT_FALSE(main->PopUndo2->isEnabled());
    EXPECT_FALSE(toolButton("ToolBundo")->isEnabled());

    // Closing does not delete the window, so the pointer can still be asked for its visibility
    // afterwards.
    table->close();
    EXPECT_FALSE(table->isVisible());
    EXPECT_TRUE(main->ParameterEditor->isEnabled());
    EXPECT_FALSE(chg->isVisible());
    EXPECT_FALSE(main->PopSlct2->isEnabled());
    EXPECT_FALSE(actions.tableOpen());
}

TEST_F(TableWindow, ViewsShowTheirStateOnThePopUpTheMenuAndTheToolButton)
{
    main->ParameterEditorClick();
    // A changed value, so that 'Changed' Only has a row to show.
    up(UP::Value, 1) = QString::number(Model.Parameters->UPara.Cells(UP::Value, 2).toInt() + 1);
    // Index 1 and row 2 are the same cell, so the line above raised one value by 1. Refilling
    // carries the stored change into the grid.
    table->Table.FillParaTable();
    // Taken before the filter goes on, to prove later that switching it off brings back the full
    // list.
    const int allRows = table->StringGrid1->model()->rowCount();
    QAction *chg = menuItem(main->PopChgDisp2);
    chg->trigger();
    EXPECT_TRUE(main->PopChgDisp2->isChecked());
    EXPECT_TRUE(chg->isChecked());
    // The pop-up holds the command itself rather than a copy, which is why triggering PopChgDisp2
    // below stands for a choice in the pop-up.
    EXPECT_TRUE(table->PopupMenu1->actions().contains(main->PopChgDisp2));
    EXPECT_EQ(table->StringGrid1->model()->rowCount(), 1);
    // Quick is locked while 'Changed' Only is on.
    EXPECT_FALSE(main->PopQuick2->isEnabled());

    // The pop-up's item turns it off again: one action, one state.
    main->PopChgDisp2->trigger();
    EXPECT_FALSE(chg->isChecked());
    EXPECT_EQ(table->StringGrid1->model()->rowCount(), allRows);

    // Current/Voltage: the tool button is down while the view is on.
    if (!MainData.ListBuff.isEmpty()) {
        toolButton("ToolBCV")->click();
        EXPECT_TRUE(toolButton("ToolBCV")->isChecked());
        EXPECT_TRUE(menuItem(main->PopCVDisp2)->isChecked());
        // Each view locks another command while it is on: PopHexDisp2 here, PopQuick2 under the
        // view above.
        EXPECT_FALSE(main->PopHexDisp2->isEnabled());
    }
}

TEST_F(TableWindow, DraggingDownTheBlindColumnSetsEveryRowPassed)
{
    // The window must be tall enough for the rows dragged over, since the mouse positions come
    // from where the rows are drawn.
    table->resize(1000, 400);
    main->ParameterEditorClick();
    // Lets pending layout events run before any cell position is taken.
    QTest::qWait(1);
    QTableView *grid = table->StringGrid1;
    QWidget *vp = grid->viewport();
    auto centre = [grid](int row) { return grid->visualRect(grid->model()->index(row, GridCol::Blind)).center(); };

    QTest::mousePress(vp, Qt::LeftButton, {}, centre(0));
    for (int r = 1; r <= 5; ++r) {
        // In a move event the button is NoButton and the held one stands in the buttons argument;
        // without LeftButton there, this would be a plain hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, centre(r), vp->mapToGlobal(centre(r)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, {}, centre(5));
    QString flags;
    for (int i = 0; i <= 6; ++i)
        flags += up(UP::BlindIndex, i);
    // Rows 0 to 5 were passed and are set; row 6 was never entered and stays 0, so the drag does
    // not run past its last row.
    EXPECT_EQ(flags, "1111110");

    // A right press changes nothing.
    QTest::mousePress(vp, Qt::RightButton, {}, centre(0));
    QTest::mouseRelease(vp, Qt::RightButton, {}, centre(0));
    EXPECT_EQ(up(UP::BlindIndex, 0), "1");
}

TEST_F(TableWindow, TheShipmentColumnFollowsTheOptionAndTheColumnsFillTheWidth)
{
    main->ParameterEditorClick();
    QTableView *grid = table->StringGrid1;
    EXPECT_TRUE(grid->isColumnHidden(GridCol::Shipment));
    QVLOption.ParaShipment.init(true);
    // The ratios are worked out again from the option first, then FormResize turns them into
    // widths; the other order would apply the old ratios.
    table->Table.SetColumnRatios();
    table->FormResize();
    EXPECT_FALSE(grid->isColumnHidden(GridCol::Shipment));
    int sum = 0;
    // A hidden column reports width 0, so the sum covers just what is on screen.
    for (int c = 0; c < GridCol::Count; ++c)
        sum += grid->columnWidth(c);
    const int width = grid->viewport()->width();
    EXPECT_LE(sum, width);
    // The columns may leave about 2 % free, plus one pixel each for rounding down: a viewport of
    // 1000 must be filled to at least 980 less the number of columns.
    EXPECT_GE(sum, width * 98 / 100 - GridCol::Count);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 16);
}

TEST_F(TableWindow, ACellWhoseTextIsCutShowsTheWholeTextAsItsToolTip)
{
    main->ParameterEditorClick();
    QTableView *grid = table->StringGrid1;
    table->resize(700, 400);
    // The resize has to settle before widths are set by hand below, because a later refit of the
    // columns would overwrite them.
    QTest::qWait(20);
    // Hovering a cell: the tool tip event the view gets.
    const auto toolTipAt = [grid](int row, int col) {
        QToolTip::hideText();
        // Qt hides a tool tip with a delay. Without this wait the tip of the previous cell could
        // be taken for this one's.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        // Callers count grid rows from 1, below the heading, while the model counts from 0.
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, col));
        const QPoint at = cell.center();
        QHelpEvent event(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        // An empty result means no tip appeared, which is what the cells whose text fits expect.
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // 0016's function name is wider than its column; 0002's and the title fit.
    grid->setColumnWidth(GridCol::Name, 120);
    ASSERT_EQ(table->Table.StringGrid1.Cells(GridCol::ComNo, 17), "0016");
    EXPECT_EQ(toolTipAt(17, GridCol::Name), "Manual torque boost, motor 1");
    ASSERT_EQ(table->Table.StringGrid1.Cells(GridCol::Name, 3), "Command mode selection");
    grid->setColumnWidth(GridCol::Name, 220);
    EXPECT_EQ(toolTipAt(3, GridCol::Name), "");
    EXPECT_EQ(toolTipAt(17, GridCol::Title), "");
    // A title column narrower than its text tells it as well.
    grid->setColumnWidth(GridCol::Title, 12);
    EXPECT_EQ(toolTipAt(17, GridCol::Title), "F016");
    QToolTip::hideText();
}

TEST_F(TableWindow, CancelAtTheBlindListQuestionKeepsTheWindowOpen)
{
    // The type names a list; a flag changed since it was loaded.
    const QString xml = App.TypeFolder + "/type.xml";
    QFile f(xml);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // The new element goes in just before the closing tag, so the rest of the sample's type file
    // stays as it was.
    bytes.replace("</Type>", "<ParaNo Property=\"PARA_DISP\" Value=\"\">KX120.dsp</ParaNo>\n</Type>");
    folder.write("dat/KX120_V101/type.xml", bytes);
    // The type data loaded in SetUp predates the edited file, so it is cleared and then read
    // again.
    MainData.reset();
    I_TypeFormSet();
    QVLOption.ParaDisp.init(true);
    main->ParameterEditorClick();
    up(UP::BlindIndex, 0) = "1";

    // The answer must be in place beforehand, because the question is asked and answered inside
    // close().
    folder.boxes.answers = {IdCancel};
    table->close();
    EXPECT_TRUE(table->isVisible());
    EXPECT_FALSE(main->ParameterEditor->isEnabled());
    // The main window does not close either while the user cancels.
    folder.boxes.answers = {IdCancel};
    EXPECT_FALSE(main->FormClose());

    folder.boxes.answers = {IdNo};
    table->close();
    EXPECT_FALSE(table->isVisible());
    // Three attempts to close, two cancelled and one answered No, must each have asked exactly
    // once.
    EXPECT_EQ(folder.boxes.shown.size(), 3) << folder.boxes.texts().join("|").toStdString();
}

TEST_F(TableWindow, F1OpensTheProgramHelp)
{
    QStringList opened;
    // Records the path in place of starting a viewer; returning true reports that the help was
    // opened.
    main->OpenHelpViewer = [&opened](const QString &path, const QString &, const QString &, QString *) {
        opened.append(path);
        return true;
    };
    main->ParameterEditorClick();
    // The key goes to the table window, yet the main window's hook receives the request.
    QTest::keyClick(table, Qt::Key_F1);
    EXPECT_EQ(opened, QStringList{folder.file("QARVELT(Eng).chm")});
    // Without the shipped help file the main window's message names it.
    ASSERT_TRUE(QFile::remove(folder.file("QARVELT(Eng).chm")));
    QTest::keyClick(table, Qt::Key_F1);
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_TRUE(folder.boxes.shown[0].request.text.contains("QARVELT(Eng).chm"));
}

// --- Editing in the window ------------------------------------------------------------

TEST_F(TableWindow, KeysTypedIntoTheGridCommitAndTheUndoCommandsFollowOnBothWindows)
{
    table->resize(1000, 400);
    main->ParameterEditorClick();
    QTableView *grid = table->StringGrid1;
    // 0001 (grid row 2) takes 0 to 6.
    ASSERT_EQ(table->Table.StringGrid1.Cells(GridCol::ComNo, 2), "0001");
    const QString before = up(UP::Value, 1);
    grid->setCurrentIndex(grid->model()->index(1, GridCol::Value));
    // Model row 1 is grid row 2: selecting in the view must move the table's own CurrentRow, which
    // counts the heading.
    ASSERT_EQ(table->Table.CurrentRow, 2);
    QTest::keyClicks(grid, "3");
    EXPECT_EQ(table->Table.StringGrid1.Cells(GridCol::Value, 2), "3");
    // The typed character is the entry's, not a jump to a row beginning with it.
    EXPECT_EQ(grid->currentIndex().row(), 1);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(up(UP::Value, 1), "3");
    EXPECT_FALSE(table->Table.Typing);

    QAction *undoItem = menuItem(main->PopUndo2);
    QAction *redoItem = menuItem(main->PopRedo2);
    ASSERT_TRUE(undoItem && redoItem);
    EXPECT_TRUE(main->PopUndo2->isEnabled());
    EXPECT_TRUE(undoItem->isEnabled());
    EXPECT_TRUE(toolButton("ToolBundo")->isEnabled());
    EXPECT_FALSE(redoItem->isEnabled());
    EXPECT_FALSE(toolButton("ToolBredo")->isEnabled());

    undoItem->trigger();
    EXPECT_EQ(up(UP::Value, 1), before);
    // There was a single entry, so one undo empties the undo side and fills the redo side.
    EXPECT_FALSE(toolButton("ToolBundo")->isEnabled());
    EXPECT_TRUE(toolButton("ToolBredo")->isEnabled());
    EXPECT_TRUE(redoItem->isEnabled());
    toolButton("ToolBredo")->click();
    EXPECT_EQ(up(UP::Value, 1), "3");

    // Esc gives the old text back; Delete restores the shipment value.
    QTest::keyClicks(grid, "5");
    QTest::keyClick(grid, Qt::Key_Escape);
    // The 5 was dropped before Return, so neither the grid nor the stored value keeps it.
    EXPECT_EQ(table->Table.StringGrid1.Cells(GridCol::Value, 2).trimmed(), "3");
    EXPECT_EQ(up(UP::Value, 1), "3");
    QTest::keyClick(grid, Qt::Key_Delete);
    // Delete takes effect at once, with no Return to commit it.
    EXPECT_EQ(up(UP::Value, 1), GetShipmentValue("0001"));
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();

    // Closing the window disables both commands on the main window.
    table->close();
    // The redone entry is still in the history, so it is the closing that disables undo here, not
    // a lack of steps.
    EXPECT_FALSE(undoItem->isEnabled());
    EXPECT_FALSE(toolButton("ToolBundo")->isEnabled());
}

TEST_F(TableWindow, EnterWithoutTypingInTheCurrentVoltageViewKeepsEveryValue)
{
    table->resize(1000, 400);
    main->ParameterEditorClick();
    // Return is to move down a row in this test. The option is global, so the end of the test sets
    // it back.
    QVLOption.ParaEnt.init(true);
    // 0251 at 33.4 % of the sample's rated 3.0 A (FE70) shows 1.00A, which
    // read back is 33.3 %.
    up(UP::Value, FindParameterIndex("0251")) = "334";
    toolButton("ToolBCV")->click();
    ASSERT_TRUE(main->PopCVDisp2->isChecked());
    QTableView *grid = table->StringGrid1;
    const StringGrid &cells = table->Table.StringGrid1;
    int row = 1;
    // The row is searched for, not computed from the parameter index, so the test does not depend
    // on how this view arranges its rows.
    while (row < cells.RowCount() && cells.Cells(GridCol::ComNo, row) != "0251")
        ++row;
    ASSERT_LT(row, cells.RowCount());
    const QModelIndex shown = grid->model()->index(row - 1, GridCol::Value);
    // 33.4 % of 3.0 A is 1.002 A, shown with two decimals. The stored 334 can't be recovered from
    // that text, so committing an untouched cell would lose it.
    EXPECT_EQ(shown.data().toString().trimmed(), "1.00A");

    // Every parameter is kept for comparison, not just the rows walked over, so a write to a wrong
    // row shows up too.
    QStringList before;
    for (int i = 0; i <= Model.ParaLastIndex; ++i)
        before << up(UP::Value, i);
    grid->setCurrentIndex(shown);
    ASSERT_EQ(table->Table.CurrentRow, row);
    // Enter walks down the table and rewrites nothing.
    for (int n = 0; n < 5; ++n)
        QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(table->Table.CurrentRow, row + 5);
    for (int i = 0; i <= Model.ParaLastIndex; ++i)
        EXPECT_EQ(up(UP::Value, i), before[i]) << Model.Parameters->ParaDat.Cells(PD::ComNo, i + 1).toStdString();
    EXPECT_EQ(shown.data().toString().trimmed(), "1.00A");

    // Amps typed are read as the percentage they are.
    grid->setCurrentIndex(shown);
    QTest::keyClicks(grid, "1.00");
    QTest::keyClick(grid, Qt::Key_Return);
    // 1.00 A of 3.0 A is 33.33 %, stored in tenths as 333. This time the change is right, because
    // the user did type.
    EXPECT_EQ(up(UP::Value, FindParameterIndex("0251")), "333");
    // 33.3 % of 3.0 A is 0.999 A, which rounds to the same text as 334 did.
    EXPECT_EQ(shown.data().toString().trimmed(), "1.00A");
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    QVLOption.ParaEnt.init(false);
}

TEST_F(TableWindow, DoubleClickOpensTheRowsHelpExceptOnTheBlindColumn)
{
    table->resize(1000, 400);
    main->ParameterEditorClick();
    folder.write("dat/KX120_V101/KX120.chm", QByteArray("help"));
    App.ParaHelpFilePath = App.TypeFolder + "/KX120.chm";
    QStringList opened;
    // Takes the place of the help viewer and joins page and anchor as "page#anchor", or gives the
    // page alone when there is no anchor.
    table->Table.ShowHelp = [&opened](const QString &, const QString &page, const QString &anchor) {
        opened.append(page + (anchor.isEmpty() ? QString() : "#" + anchor));
    };
    QTableView *grid = table->StringGrid1;
    auto centre = [grid](int row, int col) { return grid->visualRect(grid->model()->index(row, col)).center(); };
    auto doubleClick = [grid](const QPoint &at) {
        // A plain click comes first, as with a real mouse, so the row is already chosen when the
        // double click arrives.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    };

    doubleClick(centre(2, GridCol::Blind));
    EXPECT_TRUE(opened.isEmpty());
    doubleClick(centre(2, GridCol::Name));
    ASSERT_EQ(opened.size(), 1) << folder.boxes.texts().join("|").toStdString() << " row "
                                << table->Table.CurrentRow;
    // Model row 2 is grid row 3. Help may be one page per parameter or a shared page with anchors,
    // so for a title like F016 either "f016.htm" at the end or "#F016" passes.
    EXPECT_TRUE(opened[0].endsWith(table->Table.StringGrid1.Cells(GridCol::Title, 3).toLower() + ".htm") ||
                opened[0].contains("#" + table->Table.StringGrid1.Cells(GridCol::Title, 3)))
        << opened[0].toStdString();
}

TEST_F(TableWindow, FindFromTheMainWindowSelectsTheRowOfTheHit)
{
    table->resize(1000, 400);
    main->ParameterEditorClick();
    main->PopFind2->trigger();
    ASSERT_NE(table->FindDialog1, nullptr);
    EXPECT_TRUE(table->FindDialog1->isVisible());
    // Find searches the function names: "Acceleration time 1" is 0009's.
    table->FindText->setText("Acceleration");
    table->FindDialog1Find();
    const QModelIndex current = table->StringGrid1->currentIndex();
    EXPECT_EQ(table->Table.StringGrid1.Cells(GridCol::ComNo, current.row() + 1), "0009");
    // The hit is in the name column, but the selection lands on the value, where typing can start.
    EXPECT_EQ(current.column(), GridCol::Value);
    // The view's selection and the table's CurrentRow must agree, or the next key would edit
    // another row.
    EXPECT_EQ(table->Table.CurrentRow, current.row() + 1);
    table->FindDialog1->reject();
}

} // namespace
