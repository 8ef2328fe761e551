// The selected import and export (F3, F2) of the table against the simulated
// drive of the KX120 sample on a pseudo-terminal: the marked rows the view
// shows, one box for the failed reads or writes, values by their width and
// sign, the table's own value written within its limits, RAM parameters
// written with "P", the value being typed written and committed, and
// nothing while monitoring owns the link.

#include <QAction>
#include <gtest/gtest.h>
#include <memory>

#include "DriveProfile.h"
#include "SimulatedDrive.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "identify/AulTimeUnit.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "support/ProgramFolder.h"
#include "table/ParaTable.h"
#include "SelectedTransferFixture.h"

using namespace qvl;

namespace {

class SelectedTransferEdit : public test::SelectedTransferFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startSampleDrive(false, 500));
        drive->clearRequests();
    }

    int index(const QString &comNo) const { return FindParameterIndex(comNo); }
    int rowOf(const QString &comNo) const
    {
        for (int g = 1; g < t->StringGrid1.RowCount(); ++g)
            if (t->StringGrid1.Cells(GridCol::ComNo, g) == comNo)
                return g;
        return 0;
    }
    // The current cell and the selection on the value of `comNo`.
    void at(const QString &comNo)
    {
        const int g = rowOf(comNo);
        ASSERT_GT(g, 0) << comNo.toStdString();
        t->StringGrid1Click(g);
        t->Selection = {GridCol::Value, g, GridCol::Value, g};
    }
    int readsOf(const QString &comNo) const
    {
        int n = 0;
        for (const drivesim::LoggedRequest &r : drive->requests())
            n += r.command == 'R' && r.address == address(comNo);
        return n;
    }
    void expectNoOneSelectMark()
    {
        for (int i = 0; i <= Model.ParaLastIndex; ++i)
            ASSERT_EQ(Model.Parameters->UPara.Cells(UP::OneSelectIndex, i + 1), "0") << i;
    }
    QStringList texts() const { return folder.boxes.texts(); }
};

TEST_F(SelectedTransferEdit, ImportReadsTheMarkedRowsAndReportsFailedReadsOnce)
{
    // Ten marked parameters, three of which the drive does not answer.
    QStringList marked;
    for (int g = 1; marked.size() < 10; ++g) {
        const QString comNo = t->StringGrid1.Cells(GridCol::ComNo, g);
        if (pd(PD::Byte, comNo) != "4")
            marked.append(comNo);
    }
    const QStringList silent{marked[2], marked[5], marked[9]};
    for (const QString &comNo : marked) {
        up(UP::SelectIndex, comNo) = "1";
        up(UP::Value, comNo) = "0";
        drive->setValue(address(comNo), 1);
    }
    for (const QString &comNo : silent) {
        drive->failRead(address(comNo));
        up(UP::WriteIndex, comNo) = "1";
    }
    // Flag bit 1 of a good read goes, the group bits above it stay (shown
    // at the level that hides nothing).
    pd(PD::Flag, marked[0]) = "65538";
    Access.UserLevel = -1;
    t->FillParaTable();
    at(marked[0]);
    t->PopDownLoadClick();

    // One box naming the rows not read, and why.
    QStringList named{Msg(149)};
    for (const QString &comNo : silent)
        named.append(pd(PD::FTitle, comNo) + ": " + pd(PD::FName, comNo) + "  (no answer)");
    EXPECT_EQ(texts(), QStringList{named.join(u'\n')});
    for (const QString &comNo : marked) {
        SCOPED_TRACE(comNo.toStdString());
        const bool failed = silent.contains(comNo);
        EXPECT_EQ(up(UP::Value, comNo), failed ? "0" : "1");
        EXPECT_EQ(up(UP::CommErrIndex, comNo), failed ? "1" : "0");
        if (failed) {
            EXPECT_EQ(pd(PD::Flag, comNo).toInt() & 2, 2);
            // Still not on the drive.
            EXPECT_EQ(up(UP::WriteIndex, comNo), "1");
        }
    }
    EXPECT_EQ(pd(PD::Flag, marked[0]), "65536");
    EXPECT_EQ(t->StringGrid1.Cells(GridCol::Value, rowOf(marked[1])).trimmed(), "1");
    EXPECT_EQ(Link.CommPortOpen, 0);
    expectNoOneSelectMark();
}

TEST_F(SelectedTransferEdit, ImportSkipsAMarkedRowTheViewHidesAndTakesValuesByWidthAndSign)
{
    // 0451 unsigned and 0452 signed 32-bit; 0001 is marked but hidden by
    // the 'Changed' Only view.
    for (const char *comNo : {"0451", "0452", "0001"}) {
        up(UP::SelectIndex, comNo) = "1";
        drive->setValue(address(comNo), 0xFFFFFFFFu);
    }
    up(UP::Value, "0451") = "7";
    up(UP::Value, "0452") = "7";
    t->FillParaTable();
    t->PopChgDispClick();
    ASSERT_EQ(rowOf("0001"), 0);
    at("0451");
    t->PopDownLoadClick();

    EXPECT_TRUE(texts().isEmpty()) << texts().join("|").toStdString();
    EXPECT_EQ(up(UP::Value, "0451"), "4294967295");
    EXPECT_EQ(up(UP::Value, "0452"), "-1");
    EXPECT_EQ(readsOf("0001"), 0);
    expectNoOneSelectMark();
}

TEST_F(SelectedTransferEdit, ExportWritesTheTablesValueWithinItsLimitsAndReportsFailedWritesOnce)
{
    // 0451 holds more decimals than it shows; 0007 lives in RAM; 0001 lies
    // above its upper limit (6); 0002 may not be written; 0003 and 0004
    // get no answer.
    pd(PD::Mul, "0451") = "100";
    pd(PD::TMul, "0451") = "#.#";
    up(UP::Value, "0451") = "123456";
    up(UP::Value, "0007") = "1";
    up(UP::Value, "0001") = "7";
    pd(PD::Flag, "0002") = "1";
    up(UP::Value, "0003") = "1";
    up(UP::Value, "0004") = "1";
    drive->failWrite(address("0003"));
    drive->failWrite(address("0004"));
    t->FillParaTable();
    for (const char *comNo : {"0451", "0007", "0001", "0002", "0003", "0004"})
        up(UP::SelectIndex, comNo) = "1";
    at("0451");
    t->PopUpLoadClick();

    const QStringList writes = drive->writeLog();
    EXPECT_TRUE(writes.contains("W 0451=123456")) << writes.join("|").toStdString();
    EXPECT_TRUE(writes.contains("P 0007=1")) << writes.join("|").toStdString();
    for (const QString &w : writes)
        EXPECT_FALSE(w.contains(" 0001=") || w.contains(" 0002=")) << w.toStdString();
    // Each box names its rows as the grid does; the value outside the
    // limits and the writes that failed with the reason. The link works:
    // nothing says it cannot be established.
    EXPECT_EQ(texts(),
              QStringList({Msg(46) + "\nF002: Command mode selection",
                           Msg(41) + "\nF001: Frequency setting mode selection 1  (not written: 7 is outside the "
                                     "limits 0 to 6)",
                           "Some parameters could not be confirmed as written.\n"
                           "F003: Forward/reverse run selection (panel)  (no answer)\n"
                           "F004: Panel display selection  (no answer)"}));
    EXPECT_EQ(up(UP::Value, "0451"), "123456");
    EXPECT_EQ(up(UP::WriteIndex, "0451"), "0");
    EXPECT_EQ(up(UP::Value, "0001"), "7");
    for (const char *comNo : {"0003", "0004"}) {
        EXPECT_EQ(up(UP::CommErrIndex, comNo), "1");
        EXPECT_EQ(up(UP::WriteIndex, comNo), "1");
        EXPECT_EQ(up(UP::Value, comNo), "1");
    }
    EXPECT_EQ(t->Clamped, true);
    expectNoOneSelectMark();
}

TEST_F(SelectedTransferEdit, RowsRefusedForOneReasonAreNamedInOneBox)
{
    // 0997 and 0998 may never be written; 0005 and 0006 hold no number;
    // 0004 is written. Each refusal is one box naming its rows.
    for (const char *comNo : {"0004", "0005", "0006", "0997", "0998"})
        up(UP::SelectIndex, comNo) = "1";
    up(UP::Value, "0004") = "1";
    up(UP::Value, "0005") = "x";
    up(UP::Value, "0006") = "";
    t->FillParaTable();
    ASSERT_GT(rowOf("0997"), 0);
    ASSERT_GT(rowOf("0998"), 0);
    at("0004");
    t->PopUpLoadClick();

    EXPECT_EQ(texts(), QStringList({Msg(46) + "\nF997: Parameter writing counter\nF998: Parameter table revision",
                                    Msg(42) + "\nF005: " + pd(PD::FName, "0005") + "\nF006: " +
                                        pd(PD::FName, "0006")}));
    EXPECT_EQ(drive->writeLog(), QStringList{"W 0004=1"});
    expectNoOneSelectMark();
}

TEST_F(SelectedTransferEdit, F2WritesTheTypedValueAndCommitsItOrRefusesItOutsideTheLimits)
{
    // 0002 takes 0 to 2.
    up(UP::Value, "0002") = "0";
    t->FillParaTable();
    at("0002");
    t->StringGrid1KeyPress(u'9');
    t->PopUpLoadClick();
    EXPECT_EQ(texts(), QStringList{Msg(41) + "\nnot written: 9 is outside the limits 0 to 2"});
    EXPECT_TRUE(drive->writeLog().isEmpty());
    EXPECT_EQ(t->StringGrid1.Cells(GridCol::Value, rowOf("0002")), "9");
    EXPECT_TRUE(t->Typing);

    // Esc, and a value within the limits.
    folder.boxes.clear();
    t->StringGrid1KeyDown(Qt::Key_Escape);
    t->StringGrid1KeyPress(u'1');
    t->PopUpLoadClick();
    EXPECT_TRUE(texts().isEmpty()) << texts().join("|").toStdString();
    EXPECT_EQ(drive->writeLog(), QStringList{"W 0002=1"});
    EXPECT_EQ(up(UP::Value, "0002"), "1");
    EXPECT_EQ(up(UP::WriteIndex, "0002"), "0");
    EXPECT_FALSE(t->Typing);
    EXPECT_EQ(t->UndoCount, 1);
    EXPECT_GT(t->EditCount, 0);
    t->PopUndoClick();
    EXPECT_EQ(up(UP::Value, "0002"), "0");

    // A write the drive does not answer: the row is named with the reason.
    folder.boxes.clear();
    drive->failWrite(address("0002"));
    at("0002");
    t->StringGrid1KeyPress(u'2');
    t->PopUpLoadClick();
    EXPECT_EQ(texts(), QStringList{"Some parameters could not be confirmed as written.\nF002: Command mode selection  (no answer)"});
    EXPECT_EQ(up(UP::Value, "0002"), "2");
    EXPECT_EQ(up(UP::WriteIndex, "0002"), "1");
}

TEST_F(SelectedTransferEdit, NothingHappensWhileMonitoringOwnsTheLink)
{
    Monitor.MonitorRunning = true;
    up(UP::SelectIndex, "0001") = "1";
    at("0001");
    t->PopDownLoadClick();
    t->StringGrid1KeyPress(u'1');
    t->PopUpLoadClick();
    t->StringGrid1KeyDown(Qt::Key_Escape);
    t->PopUpLoadClick();
    EXPECT_TRUE(drive->requests().isEmpty());
    EXPECT_TRUE(texts().isEmpty()) << texts().join("|").toStdString();
    Monitor.MonitorRunning = false;
}

} // namespace
