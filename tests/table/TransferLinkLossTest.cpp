// A whole-table import, export or comparison whose link goes away in the
// middle: the drive's terminal ends and its link is removed (a USB adapter
// pulled out), maybe put in place anew by a drive started again on the same
// link (plugged in again), or the drive stops answering. A link that is
// back before the link check gives it up loses only the rows in between; a
// link that stays away ends the run at once with the link message, naming
// the rows it did not reach.
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/CapacityRules.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"
#include "support/SampleDriveLink.h"
#include "table/ResultReport.h"
#include "table/Transfer.h"
#include "TransferRunSupport.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

using namespace qvl;
using drivesim::Fault;
using qvl::test::ProgramFolder;

namespace {

enum class Proto { Maker, Modbus };

// What happens to the link once the drive was asked about row kCutRow.
enum class LinkEvent {
    Pulled,            // the terminal ends, its link is removed
    PulledAndPutBack,  // ...and at the next row step a new drive is on a new link
    GoneQuiet,         // the drive stops answering (its terminal stays)
};

struct LinkCase {
    const char *name;
    int mode; // 0 import, 1 export, 2 comparison with the drive
    LinkEvent event;
};

const LinkCase kCases[] = {
    {"ImportPulled", 0, LinkEvent::Pulled},
    {"ImportPulledAndPutBack", 0, LinkEvent::PulledAndPutBack},
    {"ImportGoneQuiet", 0, LinkEvent::GoneQuiet},
    {"ExportPulled", 1, LinkEvent::Pulled},
    {"ExportPulledAndPutBack", 1, LinkEvent::PulledAndPutBack},
    {"ExportGoneQuiet", 1, LinkEvent::GoneQuiet},
    {"ComparisonPulled", 2, LinkEvent::Pulled},
    {"ComparisonPulledAndPutBack", 2, LinkEvent::PulledAndPutBack},
    {"ComparisonGoneQuiet", 2, LinkEvent::GoneQuiet},
};

// The link goes after the exchange about this row (0013): the rows after it
// are plain 16-bit rows of the user range that every mode transfers.
constexpr int kCutRow = 13;

// The sample drive on a link in a folder of its own, as COM1.
class LinkLossFixture : public ::testing::Test {
protected:
    void start(bool useModbus)
    {
        modbus = useModbus;
        ASSERT_TRUE(loadSampleDrive(folder));
        QString error;
        ASSERT_TRUE(types.load(App.TypeFolder, &error)) << error.toStdString();
        link = dir.filePath(QStringLiteral("ttyUSB0"));
        ASSERT_NO_FATAL_FAILURE(plugIn(drive));
        // A short time-out: every request the lost link is asked costs one.
        test::pointCom1At(link, modbus, 300);
        ASSERT_EQ(OpenCommPort(), 0);
        QVLOption.ReadError.init(true);
        QVLOption.ParaErrDisp.init(false);
        QVLOption.WriteNotChgPara.init(false);
        QVLOption.EEPWriteEnable.init(true);
        QVLOption.ParaResult.init(true);
        QVLOption.CompResult.init(true);
        QVLOption.CompMsgDisp.init(false);
        QVLOption.ParaSkipSave.init(false);
        QVLOption.SUMode.init(false);
        last = Model.UserParaLastIndex;
        Model.WorkLastRow = last;
        for (int i = 0; i <= Model.ParaLastIndex; ++i)
            tableBefore.append(test::upCell(UP::Value, i));
    }
    void TearDown() override
    {
        CloseCommPort();
        for (auto *d : {&drive, &again})
            if (*d)
                (*d)->stop();
    }

    // A drive on the link, holding 1000 + row in every row.
    void plugIn(std::unique_ptr<drivesim::SimulatedDrive> &d)
    {
        drivesim::DriveConfig config;
        config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        d = std::make_unique<drivesim::SimulatedDrive>(config, types);
        QString error;
        ASSERT_TRUE(d->start(&error)) << error.toStdString();
        ASSERT_TRUE(drivesim::placeLink(link, d->portPath(), &error)) << error.toStdString();
        for (int i = 0; i <= Model.ParaLastIndex; ++i)
            d->setValue(test::rowAddress(i), driveValue(i));
    }
    static quint32 driveValue(int index) { return 1000u + static_cast<quint32>(index); }

    void runCase(const LinkCase &c)
    {
        bool cut = false;
        view.onStep = [&] {
            if (cut) {
                if (c.event == LinkEvent::PulledAndPutBack && !again)
                    plugIn(again);
                return;
            }
            bool asked = false;
            for (const drivesim::LoggedRequest &r : drive->requests())
                asked = asked || r.address == test::rowAddress(kCutRow);
            if (!asked)
                return;
            cut = true;
            if (c.event == LinkEvent::GoneQuiet) {
                drive->addFault(Fault::disappear());
            } else {
                drive->stop();
                QFile::remove(link);
            }
        };
        Model.WorkMode = c.mode;
        Model.ShowWorkResult = true;
        Model.WorkStarted = false;
        run.FormShow();
        run.StBtnClick();
    }

    // The line of row `index` in the result and the boxes.
    static QString rowLine(int index) { return FailedRowLine(index); }
    static bool governedBySetting(int index)
    {
        for (const QString &setting : CapacityRuleTriggers())
            if (RuleGovernedRows(setting).contains(index))
                return true;
        return false;
    }
    // The rows a run of the mode takes part in from `from` on, as it names them.
    // An export writes the settings whose rules govern other rows first, each
    // with the rows it governs.
    QStringList rowsFrom(int mode, int from) const
    {
        const QStringList settings = CapacityRuleTriggers();
        QList<int> governed;
        for (const QString &setting : settings)
            governed += RuleGovernedRows(setting);
        QStringList rows;
        for (int i = from; i <= last; ++i) {
            if (IsParaHidden(i) || test::pdCell(PD::ComNo, i).startsWith(u'F'))
                continue;
            if (mode == 1 && ((test::pdCell(PD::Flag, i).toInt() & 1) ||
                              settings.contains(test::pdCell(PD::ComNo, i)) || governed.contains(i)))
                continue;
            rows.append(test::pdCell(PD::FTitle, i) + ": " + test::pdCell(PD::FName, i));
        }
        return rows;
    }

    ProgramFolder folder;
    drivesim::TypeTable types;
    QTemporaryDir dir;
    QString link;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::unique_ptr<drivesim::SimulatedDrive> again;
    bool modbus = false;
    int last = 0;
    test::QuietView view;
    ResultReport report;
    TransferRun run{view, &report};
    QStringList tableBefore;
};

class TransferLinkLoss : public LinkLossFixture, public ::testing::WithParamInterface<std::tuple<Proto, LinkCase>> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(std::get<0>(GetParam()) == Proto::Modbus)); }
};

TEST_P(TransferLinkLoss, APlugPulledEndsTheRunOrLosesOnlyTheRowsWhileItWasOut)
{
    const LinkCase &c = std::get<1>(GetParam());
    // The comparison finds the drive's values in the table.
    if (c.mode == 2)
        for (int i = 0; i <= Model.ParaLastIndex; ++i)
            test::upCell(UP::Value, i) = DriveValueText(i, driveValue(i));
    folder.boxes.clear();
    report.clear();
    runCase(c);
    const QString shown = report.text() + "\nboxes: " + folder.boxes.texts().join(" | ");

    if (c.event == LinkEvent::PulledAndPutBack) {
        // The drive that is back took the rest of the run.
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->requests().isEmpty()) << shown.toStdString();
        EXPECT_TRUE(folder.boxes.shown.isEmpty()) << shown.toStdString();
        // One row went while the link was out; it is listed with why. (The
        // rows MODBUS-RTU cannot carry whole count among the failures.)
        EXPECT_EQ(run.outcome().failures - run.outcome().notCarried, 1) << shown.toStdString();
        EXPECT_TRUE(report.ResultDisp.contains(rowLine(kCutRow + 1) + "  (the port failed)")) << shown.toStdString();
        for (int i = kCutRow + 2; i <= last; ++i) {
            if (c.mode == 0 && LinkCarriesWhole(i, QStringLiteral("R"))) {
                EXPECT_EQ(test::upCell(UP::Value, i), DriveValueText(i, driveValue(i))) << i;
            } else if (c.mode == 1 && !(test::pdCell(PD::Flag, i).toInt() & 1) &&
                       !CapacityRuleTriggers().contains(test::pdCell(PD::ComNo, i)) && !governedBySetting(i)) {
                // (The settings went first, with the rows they govern, to
                // the drive before the cut.)
                EXPECT_EQ(DriveValueText(i, again->ram(test::rowAddress(i))), tableBefore[i]) << i;
            }
        }
        return;
    }

    // The link counts as lost after the link check's count of requests
    // without an answer: those rows failed, the rest were not reached.
    const int notReachedFrom = kCutRow + 1 + kLinkProbes;
    ASSERT_EQ(folder.boxes.shown.size(), 1) << shown.toStdString();
    const QString box = folder.boxes.shown[0].request.text;
    EXPECT_TRUE(box.startsWith(Msg(3))) << box.toStdString();
    const QStringList notReached = rowsFrom(c.mode, notReachedFrom);
    ASSERT_FALSE(notReached.isEmpty());
    EXPECT_TRUE(box.contains(notReached.first())) << box.toStdString();
    EXPECT_FALSE(box.contains(rowLine(kCutRow + 1))) << box.toStdString();
    // The result lists the failed rows with why, and every row not reached.
    for (int i = kCutRow + 1; i < notReachedFrom; ++i)
        EXPECT_TRUE(report.text().contains(test::pdCell(PD::FName, i))) << i << shown.toStdString();
    const qsizetype heading = report.ResultDisp.indexOf("* Parameters not reached (the link was lost)");
    ASSERT_GE(heading, 0) << shown.toStdString();
    EXPECT_EQ(report.ResultDisp.mid(heading + 1, notReached.size()), notReached) << shown.toStdString();
    EXPECT_EQ(run.outcome().failures - run.outcome().notCarried, kLinkProbes) << shown.toStdString();
    EXPECT_TRUE(run.outcome().linkLost);
    if (c.event == LinkEvent::GoneQuiet) {
        // The drive saw the rows that failed and the link check's probes, nothing after.
        const QList<drivesim::LoggedRequest> seen = drive->requests();
        int after = 0;
        for (const drivesim::LoggedRequest &r : seen)
            after += r.address == test::rowAddress(notReachedFrom) ? 1 : 0;
        EXPECT_EQ(after, 0) << shown.toStdString();
    }
    if (c.mode == 0) {
        // The rows not reached keep their values and count as not read.
        for (int i = notReachedFrom; i <= last; ++i) {
            EXPECT_EQ(test::upCell(UP::Value, i), tableBefore[i]) << i;
            EXPECT_EQ(test::upCell(UP::CommErrIndex, i), "1") << i;
        }
    }
    EXPECT_EQ(view.completions, 0);
    EXPECT_EQ(view.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, TransferLinkLoss,
                         ::testing::Combine(::testing::Values(Proto::Maker, Proto::Modbus), ::testing::ValuesIn(kCases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) == Proto::Maker ? "Maker" : "Modbus") +
                                    std::get<1>(info.param).name;
                         });

// With the question about each failed row on, a user who answers Retry
// every time (or Ignore) meets one question: the next request without an
// answer lets the link check decide, and the link message ends the run.
class TransferLinkLossQuestion : public LinkLossFixture,
                                 public ::testing::WithParamInterface<std::tuple<Proto, int>> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(std::get<0>(GetParam()) == Proto::Modbus)); }
};

TEST_P(TransferLinkLossQuestion, OneQuestionThenTheLinkMessage)
{
    const int answer = std::get<1>(GetParam());
    QVLOption.ParaErrDisp.init(true);
    folder.boxes.responder = [answer](const MessageRequest &r) {
        return r.buttons == MsgButtons::AbortRetryIgnore ? answer : int(IdOk);
    };
    runCase({"ImportPulled", 0, LinkEvent::Pulled});
    const QStringList texts = folder.boxes.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    EXPECT_EQ(folder.boxes.shown[0].request.buttons, MsgButtons::AbortRetryIgnore);
    EXPECT_TRUE(texts[0].contains(test::pdCell(PD::FTitle, kCutRow + 1))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith(Msg(3))) << texts[1].toStdString();
    EXPECT_TRUE(run.outcome().linkLost);
    EXPECT_FALSE(run.outcome().aborted);
    // Retry asks the same row again; Ignore goes on to the next one.
    const int firstNotReached = kCutRow + (answer == IdRetry ? 2 : 3);
    const QStringList notReached = rowsFrom(0, firstNotReached);
    const qsizetype heading = report.ResultDisp.indexOf("* Parameters not reached (the link was lost)");
    ASSERT_GE(heading, 0) << report.text().toStdString();
    EXPECT_EQ(report.ResultDisp.mid(heading + 1, notReached.size()), notReached) << report.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, TransferLinkLossQuestion,
                         ::testing::Combine(::testing::Values(Proto::Maker, Proto::Modbus),
                                            ::testing::Values(int(IdRetry), int(IdIgnore))),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) == Proto::Maker ? "Maker" : "Modbus") +
                                    (std::get<1>(info.param) == IdRetry ? "Retry" : "Ignore");
                         });

} // namespace
