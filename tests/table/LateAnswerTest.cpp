// A whole-table import against a drive whose answers come late, by half a
// time-out up to ten of them, on one row or on every third request, or whose
// request about one row reaches it that late, in both protocols: whatever the delay, every row holds exactly the drive's value
// or is marked failed; no answer is ever taken for another row's. A MODBUS
// read answer does not name its register, so only the exchange's watch of
// the line after a failure can tell a late answer from the drive's own.
#include <gtest/gtest.h>

#include <tuple>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"
#include "support/SampleDriveLink.h"
#include "table/ResultReport.h"
#include "table/Transfer.h"
#include "TransferRunSupport.h"

using namespace qvl;
using drivesim::Fault;

namespace {

using test::QuietView;

// A short time-out keeps the table quick: ten of them are half a second.
constexpr int kTimeoutMs = 50;
constexpr int kLastRow = 24;
constexpr int kTarget = 4;

// The answer to one row late, every third request's answer late, or the
// request about one row reaching the drive late.
enum class Target { OneRow, EveryThirdRequest, OneRowHeld };
enum class Proto { Maker, Modbus };
// The delay in tenths of the time-out.
using Params = std::tuple<int, Proto, Target>;

class LateAnswers : public ::testing::TestWithParam<Params> {
protected:
    void SetUp() override
    {
        modbus = std::get<1>(GetParam()) == Proto::Modbus;
        ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive, modbus, kTimeoutMs));
        ASSERT_EQ(OpenCommPort(), 0);
        QVLOption.ReadError.init(true); // a failed row keeps the table's value
        QVLOption.ParaErrDisp.init(true);
        QVLOption.ParaResult.init(false);
        QVLOption.ParaSkipSave.init(false);
        QVLOption.SUMode.init(false);
        folder.boxes.responder = [](const MessageRequest &) { return int(IdIgnore); };
    }
    void TearDown() override
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }

    static QString &up(int column, int index) { return test::upCell(column, index); }
    static QString pd(int column, int index) { return test::pdCell(column, index); }
    static quint16 address(int index) { return test::rowAddress(index); }
    static bool markedFailed(int index)
    {
        return (pd(PD::Flag, index).toInt() & 2) != 0 || up(UP::CommErrIndex, index) != QLatin1String("0");
    }
    QString requestLog() const
    {
        QStringList lines;
        for (const drivesim::LoggedRequest &r : drive->requests())
            lines.append(r.toLine());
        return lines.join(u'\n');
    }

    bool modbus = false;
    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    QuietView view;
    ResultReport report;
    TransferRun run{view, &report};
};

TEST_P(LateAnswers, EveryRowHoldsTheDrivesValueOrIsMarkedFailed)
{
    const int delayMs = std::get<0>(GetParam()) * kTimeoutMs / 10;
    // Each row's drive value differs from every other row's and from the table's.
    QStringList before;
    for (int i = 0; i <= kLastRow; ++i) {
        drive->setValue(address(i), 300u + static_cast<quint32>(i));
        before.append(up(UP::Value, i));
        up(UP::CommErrIndex, i) = QStringLiteral("0");
    }
    switch (std::get<2>(GetParam())) {
    case Target::OneRow:
        drive->addFault(Fault::late(delayMs).on(address(kTarget)));
        break;
    case Target::EveryThirdRequest:
        drive->addFault(Fault::late(delayMs).everyNth(3));
        break;
    case Target::OneRowHeld:
        drive->addFault(Fault::held(delayMs).on(address(kTarget)));
        break;
    }

    Model.WorkLastRow = kLastRow;
    Model.WorkMode = 0;
    Model.ShowWorkResult = true;
    Model.WorkStarted = false;
    run.FormShow();
    run.StBtnClick();
    ASSERT_FALSE(run.outcome().aborted);

    int read = 0;
    for (int i = 0; i <= kLastRow; ++i) {
        if (!RowRequestCarriedWhole(i, QString(), QStringLiteral("R"), linkProtocol()))
            continue; // not asked: one MODBUS register does not carry it
        const QString own = DriveValueText(i, 300u + static_cast<quint32>(i));
        if (markedFailed(i)) {
            EXPECT_EQ(up(UP::Value, i), before[i]) << "failed row " << i << "\n" << requestLog().toStdString();
            continue;
        }
        ++read;
        EXPECT_EQ(up(UP::Value, i), own) << "row " << i << "\n" << requestLog().toStdString();
    }
    // An answer within the time-out is taken as it comes.
    if (delayMs < kTimeoutMs) {
        EXPECT_EQ(run.outcome().failures, 0) << report.text().toStdString();
    }
    EXPECT_GT(read, 0);
}

INSTANTIATE_TEST_SUITE_P(DelaysProtocolsTargets, LateAnswers,
                         ::testing::Combine(::testing::Values(5, 15, 25, 50, 100),
                                            ::testing::Values(Proto::Maker, Proto::Modbus),
                                            ::testing::Values(Target::OneRow, Target::EveryThirdRequest,
                                                              Target::OneRowHeld)),
                         [](const ::testing::TestParamInfo<Params> &info) {
                             const Target t = std::get<2>(info.param);
                             return "Delay" + std::to_string(std::get<0>(info.param)) + "Tenths" +
                                    (std::get<1>(info.param) == Proto::Maker ? "Maker" : "Modbus") +
                                    (t == Target::OneRow              ? "OneRow"
                                     : t == Target::EveryThirdRequest ? "EveryThird"
                                                                      : "OneRowHeld");
                         });

} // namespace
