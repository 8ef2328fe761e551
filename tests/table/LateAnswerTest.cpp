// A drive whose answers come after the time-out, by half a time-out up to
// ten of them, in both protocols, on one answer, two in a row, every third
// or seventh answer, every answer, a request held on its way for every
// number, or late answers that do not hold back the ones after them: a
// whole-table import, a comparison with the drive and a monitoring run of
// five channels and the trip code read against it. Whatever comes late,
// every row and every sample holds exactly the drive's value or is marked
// as failed, the comparison lists no difference that is not there and hides
// none that is, and the trip code never reads as a trip the drive does not
// have. A drive that answers every request late stops each run with the box
// that names its answer time after a few rows, taking nothing as read.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <map>
#include <tuple>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/MonitorFile.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorRuns.h"
#include "monitor/MonitorValues.h"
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
// The row (or the first of two) whose answer comes late, and a row whose
// table value differs from the drive's.
constexpr int kTarget = 4;
constexpr int kDiffering = 7;
constexpr int kSamples = 12;

enum class Pattern {
    OneAnswer,
    TwoInARow, // the second later still, as 450 then 700 ms
    EveryThird,
    EverySeventh,
    EveryAnswer,
    HeldEveryNumber,     // every request reaches the drive late
    LateNotHoldingBack,  // every third answer delayed on its way; the next may come first
};
enum class Proto { Maker, Modbus };
// The delay in tenths of the time-out.
using Params = std::tuple<int, Proto, Pattern>;

struct Channel {
    const char *code;
    quint16 address;
    quint16 value; // distinct for each channel
};
const Channel kChannels[] = {
    {"FD01", 0xFD01, 111}, {"FD03", 0xFD03, 333}, {"FD05", 0xFD05, 555},
    {"FD07", 0xFD07, 777}, {"FD09", 0xFD09, 999},
};

// What a monitoring run recorded.
class RecordingView final : public MonitorRunView {
public:
    bool stopRequested() override { return false; }
    void betweenSamples(int) override {}
    void showValue(int, const QString &) override {}
    void showAlarm(const QString &) override {}
    void showTrip(const QString &text, bool t) override
    {
        if (t)
            trips.append(text);
    }
    void showErrors(int) override {}
    void answersLate(const QString &text) override { lateText = text; }
    void ensureRows(int) override {}
    void setSampleTime(int x, qint64) override { samples = qMax(samples, x + 1); }
    void setSampleCell(int column, int row, const QString &text) override { cells[{column, row}] = text; }
    void addPoint(int, const QPointF &) override {}
    void showPoints() override {}
    void setPoints(int, const QList<QPointF> &) override {}

    std::map<std::pair<int, int>, QString> cells;
    QStringList trips;
    QString lateText;
    int samples = 0;
};

class LateAnswers : public ::testing::TestWithParam<Params> {
protected:
    void SetUp() override
    {
        modbus = std::get<1>(GetParam()) == Proto::Modbus;
        delayMs = std::get<0>(GetParam()) * kTimeoutMs / 10;
        ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive, modbus, kTimeoutMs));
        ASSERT_EQ(OpenCommPort(), 0);
        QVLOption.ReadError.init(true); // a failed row keeps the table's value
        QVLOption.ParaErrDisp.init(true);
        QVLOption.CompMsgDisp.init(true);
        QVLOption.ParaResult.init(false);
        QVLOption.ParaSkipSave.init(false);
        QVLOption.SUMode.init(false);
        // Each failed row and each difference is asked about: Ignore.
        folder.boxes.responder = [](const MessageRequest &) { return int(IdIgnore); };
        // Each row's drive value differs from every other row's.
        for (int i = 0; i <= kLastRow; ++i)
            drive->setValue(address(i), own(i));
        for (const Channel &c : kChannels)
            drive->setValue(c.address, c.value);
        drive->setValue(0xFC90, 0); // no trip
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
    static quint32 own(int index) { return 300u + static_cast<quint32>(index); }
    static bool carried(int index) { return RowRequestCarriedWhole(index, QString(), QStringLiteral("R"), linkProtocol()); }
    static bool markedFailed(int index)
    {
        return (pd(PD::Flag, index).toInt() & 2) != 0 || up(UP::CommErrIndex, index) != QLatin1String("0");
    }
    static void clearMarks()
    {
        for (int i = 0; i <= kLastRow; ++i) {
            SetTransferFailedMark(i, false);
            up(UP::CommErrIndex, i) = QStringLiteral("0");
        }
    }
    bool late() const { return delayMs > kTimeoutMs; }
    // Every request is answered late: each run ends in the box.
    bool everyRequestLate() const
    {
        const Pattern p = std::get<2>(GetParam());
        return late() && (p == Pattern::EveryAnswer || p == Pattern::HeldEveryNumber);
    }
    // The pattern's faults afresh; `first` and `second` are the numbers the
    // one-answer and two-in-a-row patterns fall on.
    void applyPattern(quint16 first, quint16 second)
    {
        drive->clearFaults();
        drive->clearRequests();
        switch (std::get<2>(GetParam())) {
        case Pattern::OneAnswer:
            drive->addFault(Fault::late(delayMs).on(first));
            break;
        case Pattern::TwoInARow:
            drive->addFault(Fault::late(delayMs).on(first));
            drive->addFault(Fault::late(delayMs * 14 / 9).on(second));
            break;
        case Pattern::EveryThird:
            drive->addFault(Fault::late(delayMs).everyNth(3));
            break;
        case Pattern::EverySeventh:
            drive->addFault(Fault::late(delayMs).everyNth(7));
            break;
        case Pattern::EveryAnswer:
            drive->addFault(Fault::late(delayMs).everyNth(1));
            break;
        case Pattern::HeldEveryNumber:
            drive->addFault(Fault::held(delayMs).everyNth(1));
            break;
        case Pattern::LateNotHoldingBack:
            drive->addFault(Fault::delayed(delayMs).everyNth(3));
            break;
        }
    }
    QString requestLog() const
    {
        QStringList lines;
        for (const drivesim::LoggedRequest &r : drive->requests())
            lines.append(r.toLine());
        return lines.join(u'\n');
    }
    // The runs that stop on late answers say so in one box.
    void expectTheBoxWhenEveryRequestIsLate(bool stopped, int reached, const char *run)
    {
        SCOPED_TRACE(run);
        if (!everyRequestLate())
            return;
        EXPECT_TRUE(stopped);
        EXPECT_LE(reached, 8) << requestLog().toStdString();
        const QString boxes = folder.boxes.texts().join(u'\n');
        EXPECT_TRUE(boxes.contains(QStringLiteral("later than the time-out of %1 ms").arg(kTimeoutMs)))
            << boxes.toStdString();
    }
    void runTransfer(int mode)
    {
        Model.WorkLastRow = kLastRow;
        Model.WorkMode = mode;
        Model.ShowWorkResult = true;
        Model.WorkStarted = false;
        report.clear();
        folder.boxes.shown.clear(); // the answers stay: Ignore
        run.FormShow();
        run.StBtnClick();
    }

    bool modbus = false;
    int delayMs = 0;
    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    QuietView view;
    ResultReport report;
    TransferRun run{view, &report};
};

TEST_P(LateAnswers, EveryRowAndSampleIsTheDrivesValueOrMarkedFailed)
{
    // --- Import: each row the drive's value, or marked and kept ---------------
    QStringList before;
    for (int i = 0; i <= kLastRow; ++i)
        before.append(up(UP::Value, i));
    clearMarks();
    applyPattern(address(kTarget), address(kTarget + 1));
    runTransfer(0);
    ASSERT_FALSE(run.outcome().aborted);
    for (int i = 0; i <= kLastRow; ++i) {
        if (!carried(i))
            continue; // not asked: one MODBUS register does not carry it
        const QString expected = markedFailed(i) ? before[i] : DriveValueText(i, own(i));
        EXPECT_EQ(up(UP::Value, i).toStdString(), expected.toStdString()) << "row " << i << (markedFailed(i) ? " (failed)\n" : "\n")
                                              << requestLog().toStdString();
    }
    // An answer within the time-out is taken as it comes.
    if (!late()) {
        EXPECT_EQ(run.outcome().failures, 0) << report.text().toStdString();
    }
    // The row whose answer came late says how late, not that none came; in
    // MODBUS-RTU the next read waits for that answer, so it is always heard.
    if (late() && modbus && std::get<2>(GetParam()) == Pattern::OneAnswer) {
        ASSERT_TRUE(markedFailed(kTarget));
        const QStringList lines = report.ResultDisp.filter(
            QRegularExpression(QStringLiteral("\\(answered \\d+ ms late \\(time-out %1 ms\\)\\)$").arg(kTimeoutMs)));
        ASSERT_EQ(lines.size(), 1) << report.text().toStdString();
        EXPECT_TRUE(lines[0].startsWith(FailedRowLine(kTarget).section(u' ', 0, 0))) << lines[0].toStdString();
    }
    expectTheBoxWhenEveryRequestIsLate(run.outcome().answersLate,
                                       kLastRow + 1 - run.outcome().notReached - run.outcome().notCarried, "import");

    // --- Comparison: the table holds the drive's values but for one row --------
    for (int i = 0; i <= kLastRow; ++i)
        up(UP::Value, i) = DriveValueText(i, own(i));
    up(UP::Value, kDiffering) = QStringLiteral("999");
    clearMarks();
    applyPattern(address(kTarget), address(kTarget + 1));
    runTransfer(2);
    ASSERT_FALSE(run.outcome().aborted);
    // The differing row was compared unless it failed or a stopped run did
    // not reach it (then it is listed after the heading of those rows).
    const QString name = pd(PD::FTitle, kDiffering).isEmpty() ? pd(PD::ComNo, kDiffering) : pd(PD::FTitle, kDiffering);
    bool notReached = false;
    for (qsizetype at = report.ResultDisp.indexOf(QRegularExpression(QStringLiteral("\\* Parameters not reached.*")));
         at >= 0 && ++at < report.ResultDisp.size();)
        notReached = notReached || report.ResultDisp[at].startsWith(name + QStringLiteral(": "));
    const bool differingCompared = !markedFailed(kDiffering) && !notReached;
    EXPECT_EQ(run.outcome().differences, differingCompared ? 1 : 0) << report.text().toStdString() << "\n"
                                                                     << requestLog().toStdString();
    if (differingCompared) {
        // The difference's line: "name: drive , table  (function)".
        const QStringList lines = report.ResultDisp.filter(QRegularExpression(
            QStringLiteral("^\\s*%1: .* ,").arg(QRegularExpression::escape(name))));
        ASSERT_EQ(lines.size(), 1) << report.text().toStdString();
        EXPECT_TRUE(lines[0].contains(ShownRowValue(kDiffering, own(kDiffering)))) << lines[0].toStdString();
    }
    if (!late()) {
        EXPECT_EQ(run.outcome().failures, 0) << report.text().toStdString();
    }
    if (late() && modbus && std::get<2>(GetParam()) == Pattern::OneAnswer) {
        const QStringList lines = report.ResultDisp.filter(
            QRegularExpression(QStringLiteral("answered \\d+ ms late \\(time-out %1 ms\\)").arg(kTimeoutMs)));
        EXPECT_EQ(lines.size(), 1) << report.text().toStdString();
    }
    expectTheBoxWhenEveryRequestIsLate(run.outcome().answersLate,
                                       kLastRow + 1 - run.outcome().notReached - run.outcome().notCarried,
                                       "comparison");

    // --- A monitoring run: five channels and the trip code ---------------------
    RunChannels channels;
    for (int i = 0; i < 5; ++i) {
        channels.selected[i] = true;
        channels.items[i] = MonitorSelectFor(QLatin1String(kChannels[i].code));
        ASSERT_GE(channels.items[i].ParaIndex, 0) << kChannels[i].code;
    }
    channels.tripCode = true;
    channels.items[11] = MonitorSelectFor(QStringLiteral("FC90"));
    ASSERT_GE(channels.items[11].ParaIndex, 0);
    channels.tripCodes = {QStringLiteral("0"), QStringLiteral("1")};
    channels.tripNames = {QStringLiteral("no trip"), QStringLiteral("over-current")};
    channels.unknownTrip = QStringLiteral("unknown");
    folder.boxes.shown.clear(); // the answers stay: Ignore
    applyPattern(kChannels[2].address, kChannels[3].address);
    RecordingView monitor;
    const int taken = RunNormalSampling(channels, 0.1f, kSamples, monitor);
    EXPECT_TRUE(monitor.trips.isEmpty()) << monitor.trips.join(u'\n').toStdString();
    int unread = 0;
    for (int x = 0; x < taken; ++x) {
        for (int i = 0; i < 5; ++i) {
            const QString cell = monitor.cells[{i + 1, x + 1}];
            if (cell == notReadText()) {
                ++unread;
                continue;
            }
            double v = 0;
            ASSERT_TRUE(SampleTableValue(QString::number(kChannels[i].value), channels.items[i], 0, &v));
            EXPECT_EQ(cell.toStdString(), GeneralNumberText(v).toStdString()) << kChannels[i].code << " sample " << x << "\n"
                                                  << requestLog().toStdString();
        }
    }
    if (!late()) {
        EXPECT_EQ(unread, 0);
    }
    if (everyRequestLate()) {
        EXPECT_FALSE(monitor.lateText.isEmpty());
        EXPECT_LE(taken, 4);
    }
}

std::string patternName(Pattern p)
{
    switch (p) {
    case Pattern::OneAnswer:
        return "OneAnswer";
    case Pattern::TwoInARow:
        return "TwoInARow";
    case Pattern::EveryThird:
        return "EveryThird";
    case Pattern::EverySeventh:
        return "EverySeventh";
    case Pattern::EveryAnswer:
        return "EveryAnswer";
    case Pattern::HeldEveryNumber:
        return "HeldEveryNumber";
    case Pattern::LateNotHoldingBack:
        return "LateNotHoldingBack";
    }
    return "?";
}

INSTANTIATE_TEST_SUITE_P(DelaysProtocolsPatterns, LateAnswers,
                         ::testing::Combine(::testing::Values(5, 15, 25, 50, 100),
                                            ::testing::Values(Proto::Maker, Proto::Modbus),
                                            ::testing::Values(Pattern::OneAnswer, Pattern::TwoInARow,
                                                              Pattern::EveryThird, Pattern::EverySeventh,
                                                              Pattern::EveryAnswer, Pattern::HeldEveryNumber,
                                                              Pattern::LateNotHoldingBack)),
                         [](const ::testing::TestParamInfo<Params> &info) {
                             return "Delay" + std::to_string(std::get<0>(info.param)) + "Tenths" +
                                    (std::get<1>(info.param) == Proto::Maker ? "Maker" : "Modbus") +
                                    patternName(std::get<2>(info.param));
                         });

} // namespace

namespace {

// A drive that never answers some numbers, two in a row now and then (the
// link check's probe then asks whether it answers at all): the run goes on
// to its end naming those rows as not answered; the probe's own answer is
// never taken for a late answer to them, and no box says the drive answers
// late.
class SilentRowPairs : public LateAnswers {};

TEST_P(SilentRowPairs, RowsWithoutAnyAnswerAreNotTakenForLateOnes)
{
    drive->clearFaults();
    for (const int row : {3, 4, 9, 10, 15, 16})
        drive->addFault(Fault::silence(-1).on(address(row)));
    clearMarks();
    runTransfer(0);
    EXPECT_FALSE(run.outcome().answersLate) << report.text().toStdString();
    EXPECT_FALSE(run.outcome().linkLost) << report.text().toStdString();
    EXPECT_EQ(run.outcome().notReached, 0);
    for (const int row : {3, 4, 9, 10, 15, 16})
        EXPECT_TRUE(markedFailed(row)) << row;
    EXPECT_TRUE(report.ResultDisp.filter(QStringLiteral("ms late")).isEmpty()) << report.text().toStdString();
    EXPECT_FALSE(folder.boxes.texts().join(u'\n').contains(QStringLiteral("later than the time-out")))
        << folder.boxes.texts().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, SilentRowPairs,
                         ::testing::Values(Params{0, Proto::Maker, Pattern::OneAnswer},
                                           Params{0, Proto::Modbus, Pattern::OneAnswer}),
                         [](const ::testing::TestParamInfo<Params> &info) {
                             return std::get<1>(info.param) == Proto::Maker ? "Maker" : "Modbus";
                         });

// The link check on a drive that answers every request late, the port
// opened afresh for it as a window's activation does: the drive is there.
class LateLinkCheck : public ::testing::TestWithParam<Proto> {
protected:
    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
};

TEST_P(LateLinkCheck, ADriveThatAnswersEveryRequestLateIsThere)
{
    const bool modbus = GetParam() == Proto::Modbus;
    ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive, modbus, 200));
    drive->addFault(Fault::late(500).everyNth(1));
    for (int check = 0; check < 3; ++check) {
        SCOPED_TRACE(check);
        EXPECT_TRUE(CheckCommunication());
        CloseCommPort();
    }
    drive->stop();
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, LateLinkCheck, ::testing::Values(Proto::Maker, Proto::Modbus),
                         [](const auto &info) { return info.param == Proto::Maker ? "Maker" : "Modbus"; });

} // namespace
