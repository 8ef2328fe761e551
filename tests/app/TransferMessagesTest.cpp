// What the selected transfers and the comparison with the drive tell the user
// when some answers of the drive go wrong, in both protocols, with the rows
// chosen by the mouse and the commands given by their keys as a user works
// the table window: every row that was not transferred is named with what
// went wrong, one box for each kind of refusal, and the headings of the
// result window say what happened.

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "TransferCommandsFixture.h"
#include "TransferUser.h"
#include "comm/Frames.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "table/ParaTable.h"
#include "table/Transfer.h"

using namespace qvl;
using drivesim::Fault;

namespace {

enum class Proto { Maker, Modbus };

class TransferMessages : public test::TransferCommandsFixture, public ::testing::WithParamInterface<Proto> {
protected:
    void SetUp() override
    {
        modbus = GetParam() == Proto::Modbus;
        ASSERT_NO_FATAL_FAILURE(start(modbus));
        QVLOption.EEPWriteEnable.init(true);
        window = Parameter;
        ASSERT_NE(window, nullptr);
        window->resize(1000, 500);
        main->ParameterEditorClick();
        QApplication::setActiveWindow(window);
        grid = window->StringGrid1;
        folder.boxes.clear();
    }

    static quint16 address(const QString &comNo)
    {
        quint16 a = 0;
        drivesim::addressOf(comNo, &a);
        return a;
    }
    static QString pd(int column, const QString &comNo)
    {
        return Model.Parameters->ParaDat.Cells(column, FindParameterIndex(comNo) + 1);
    }
    static QString &up(int column, const QString &comNo)
    {
        return Model.Parameters->UPara.Cells(column, FindParameterIndex(comNo) + 1);
    }
    // The row as a box or the result window names it.
    static QString named(const QString &comNo, const QString &reason = QString())
    {
        return pd(PD::FTitle, comNo) + ": " + pd(PD::FName, comNo) +
               (reason.isEmpty() ? QString() : "  (" + reason + ")");
    }
    int gridRow(const QString &comNo) const { return test::GridRowOf(window->Table, comNo); }
    QPoint valueCell(const QString &comNo) const
    {
        const QModelIndex index = grid->model()->index(gridRow(comNo) - 1, GridCol::Value);
        grid->scrollTo(index);
        return grid->visualRect(index).center();
    }
    // The value cells from `first` down to `last` chosen with the mouse:
    // a click on the first, a click with Shift on the last.
    void choose(const QString &first, const QString &last)
    {
        ASSERT_GT(gridRow(first), 0) << first.toStdString();
        ASSERT_GT(gridRow(last), 0) << last.toStdString();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, valueCell(first));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, valueCell(last));
        ASSERT_EQ(window->Table.Selection.top, gridRow(first));
        ASSERT_EQ(window->Table.Selection.bottom, gridRow(last));
    }
    // The drive holds what the table holds.
    void driveFromTable()
    {
        for (int i = 0; i <= Model.ParaLastIndex; ++i)
            drive->setValue(address(Model.Parameters->ParaDat.Cells(PD::ComNo, i + 1)),
                            static_cast<quint32>(DataTextToInt32(Model.Parameters->UPara.Cells(UP::Value, i + 1))));
    }
    // The rows 0001 to 0005 of the table hold `table` and of the drive
    // `held`; the faults of their reads or writes are armed, the rows chosen
    // and `key` pressed. Gives how the box should name the rows that fail.
    QStringList transferFirstRows(const QString &table, quint32 held, bool writes, Qt::Key key)
    {
        for (const QString &comNo : kRows) {
            up(UP::Value, comNo) = table;
            drive->setValue(address(comNo), held);
        }
        window->Table.FillParaTable();
        const QStringList failed = armFaults(writes);
        choose(kRows.first(), kRows.last());
        QTest::keyClick(grid, key);
        return failed;
    }
    // The faults of the rows 0002, 0004 and (MODBUS-RTU) 0005, and how the
    // box names those rows.
    QStringList armFaults(bool writes)
    {
        drive->clearFaults();
        const auto arm = [&](const Fault &f, const char *comNo) {
            const Fault on = f.on(address(QLatin1String(comNo)));
            drive->addFault(writes ? on.writes() : on.reads());
        };
        arm(Fault::silence(-1), "0002");
        arm(Fault::badCheck(-1), "0004");
        QStringList lines{named("0002", "no answer"), named("0004", "bad answer")};
        if (modbus) {
            arm(Fault::exception(2, -1), "0005");
            lines.append(named("0005", "refused by the drive"));
        }
        return lines;
    }
    QStringList boxes() const { return folder.boxes.texts(); }
    QStringList failing() const { return modbus ? QStringList{"0002", "0004", "0005"} : QStringList{"0002", "0004"}; }

    const QStringList kRows{"0001", "0002", "0003", "0004", "0005"};

    bool modbus = false;
    TParameter *window = nullptr;
    QTableView *grid = nullptr;
};

TEST_P(TransferMessages, SelectedExportNamesEachRowNotWrittenAndWhyWhileTheLinkWorks)
{
    const QStringList failed = transferFirstRows("1", 0, true, Qt::Key_F2);
    EXPECT_EQ(boxes(), QStringList{"Some parameters could not be confirmed as written.\n" + failed.join(u'\n')})
        << boxes().join(" | ").toStdString();
    // The rows the drive answered hold the table's value.
    for (const QString &comNo : kRows) {
        if (!failing().contains(comNo)) {
            EXPECT_EQ(drive->ram(address(comNo)), 1u) << comNo.toStdString();
        }
    }

    // Two rows that may never be written, on a clean link: one box names both.
    // The transfer window showed the loop and has gone: the table window is
    // active again, as the desktop makes it.
    QApplication::setActiveWindow(window);
    drive->clearFaults();
    folder.boxes.clear();
    choose("0997", "0998");
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_EQ(boxes(), QStringList{Msg(46) + "\n" + named("0997") + "\n" + named("0998")})
        << boxes().join(" | ").toStdString();
}

TEST_P(TransferMessages, SelectedImportNamesEachRowNotReadAndKeepsItsFailedMark)
{
    const QStringList failed = transferFirstRows("0", 1, false, Qt::Key_F3);
    EXPECT_EQ(boxes(), QStringList{Msg(149) + "\n" + failed.join(u'\n')}) << boxes().join(" | ").toStdString();
    const QColor silver(192, 192, 192);
    for (const QString &comNo : kRows) {
        SCOPED_TRACE(comNo.toStdString());
        const bool bad = failing().contains(comNo);
        // What the grid draws: the drive's value, or the table's in silver.
        EXPECT_EQ(window->Table.StringGrid1.Cells(GridCol::Value, gridRow(comNo)).trimmed(), bad ? "0" : "1");
        EXPECT_EQ(window->Table.cellStyle(GridCol::Value, gridRow(comNo), false).text == silver, bad);
        EXPECT_EQ(up(UP::CommErrIndex, comNo), bad ? "1" : "0");
    }
}

TEST_P(TransferMessages, ComparisonListsRowsNotComparedApartFromTheRowsTheLinkFailed)
{
    QVLOption.CompResult.init(true);
    QVLOption.ParaResult.init(true);
    QVLOption.CompMsgDisp.init(false);
    QVLOption.ParaErrDisp.init(false);
    QVLOption.SUMode.init(false);
    QVLOption.ParaSkipSave.init(false);
    driveFromTable();
    drive->addFault(Fault::silence(-1).on(address("0004")).reads());
    test::UserAtTheWindows user;
    main->PopComp->trigger();
    ASSERT_EQ(user.runs, 1);
    ASSERT_EQ(user.results.size(), 1);
    const QStringList report = user.results[0].split(u'\n');

    // The row whose answer was lost, under the communication errors.
    const qsizetype errors = report.indexOf("* Communication Error Parameters");
    ASSERT_GE(errors, 0) << user.results[0].toStdString();
    EXPECT_EQ(report.value(errors + 1).toStdString(), named("0004", "no answer").toStdString());
    // MODBUS-RTU does not carry the 32-bit rows: they are listed apart,
    // with the reason, and only there.
    const qsizetype apart = report.indexOf("* Parameters not transferred");
    EXPECT_EQ(apart >= 0, modbus) << user.results[0].toStdString();
    if (modbus) {
        EXPECT_GT(apart, errors);
        for (const char *comNo : {"0451", "0452"}) {
            const qsizetype at = report.indexOf(named(QLatin1String(comNo), NotCarriedText()));
            EXPECT_GT(at, apart) << comNo << "\n" << user.results[0].toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, TransferMessages, ::testing::Values(Proto::Maker, Proto::Modbus),
                         [](const auto &info) { return info.param == Proto::Modbus ? "Modbus" : "Maker"; });

} // namespace
