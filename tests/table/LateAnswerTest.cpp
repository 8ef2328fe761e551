// A drive whose answers come after the time-out, by half a time-out up to
// fifteen of them, in both protocols: on one answer, two in a row, every
// third or fortieth answer, every answer, a request held on its way for every
// number, or late answers that do not hold back the ones after them. A
// whole-table import, a comparison with the drive, a selected import (F3)
// and a monitoring run of five channels and the trip code run against it,
// on the fake clock, so that the machine's load decides nothing.
//
// Whatever comes late, every row and every sample holds exactly the drive's
// value or is marked as failed; a failed row names why as it was: answered
// so many milliseconds late (as the drive did), or not answered. The
// comparison lists no difference that is not there and hides none that is,
// and the trip code never reads as a trip the drive does not have. A run
// stops only where most answers come late, with the box that names the
// drive's answer time; a drive that answers every request late gets it
// after a few rows.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "identify/AulTimeUnit.h"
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
#include "state/SharedActions.h"
#include "support/FakeLineDrive.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"
#include "support/SampleDriveLink.h"
#include "table/ParaTable.h"
#include "table/ResultReport.h"
#include "table/Transfer.h"
#include "TransferRunSupport.h"

using namespace qvl;
using drivesim::Fault;

namespace {

using test::QuietView;

constexpr int kTimeoutMs = 200;
constexpr int kLastRow = 99;
// The row (or the first of two) whose answer comes late, and a row whose
// table value differs from the drive's.
constexpr int kTarget = 9;
constexpr int kDiffering = 12;
constexpr int kSamples = 20;
// The rows F3 reads.
constexpr int kFirstSelected = kTarget - 2;
constexpr int kLastSelected = kTarget + 9;

enum class Pattern {
    OneAnswer,
    TwoInARow, // the second later still, as 450 then 700 ms
    EveryThird,
    EveryFortieth,
    EveryAnswer,
    HeldEveryNumber,    // every request reaches the drive late
    LateNotHoldingBack, // every third answer delayed on its way; the next may come first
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

// Keeps the table's multi-rating and time unit (no question pops up).
class KeepTable final : public AulTimeUnitDialog {
public:
    AulTimeUnitAnswer ask(const AulTimeUnitQuestion &) override { return {2, 0}; }
};

const QRegularExpression kAnsweredLate(QStringLiteral("^answered (\\d+) ms late \\(time-out %1 ms\\)$").arg(kTimeoutMs));
const QRegularExpression kAboutMs(QStringLiteral("The drive answers in about (\\d+) ms, later than the time-out of %1 ms")
                                      .arg(kTimeoutMs));

class LateAnswers : public ::testing::TestWithParam<Params> {
protected:
    void SetUp() override
    {
        modbus = std::get<1>(GetParam()) == Proto::Modbus;
        delayMs = std::get<0>(GetParam()) * kTimeoutMs / 10;
        ASSERT_TRUE(test::loadSampleDrive(folder));
        QString error;
        ASSERT_TRUE(types.load(App.TypeFolder, &error)) << error.toStdString();
        drivesim::DriveConfig config;
        config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        drive = std::make_unique<test::FakeLineDrive>(folder.fakeClock, config, types);
        drive->serveEveryPort();
        test::pointCom1At(QStringLiteral("fake-1"), modbus, kTimeoutMs);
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
            drive->engine.setValue(address(i), own(i));
        for (const Channel &c : kChannels)
            drive->engine.setValue(c.address, c.value);
        drive->engine.setValue(0xFC90, 0); // no trip
    }
    void TearDown() override
    {
        setAulTimeUnitDialog(nullptr);
        CloseCommPort();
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
    Pattern pattern() const { return std::get<2>(GetParam()); }
    bool late() const { return delayMs > kTimeoutMs; }
    // Every request is answered late: each run ends in the box.
    bool everyRequestLate() const
    {
        return late() && (pattern() == Pattern::EveryAnswer || pattern() == Pattern::HeldEveryNumber);
    }
    // A few answers late among many prompt ones: no run stops.
    bool sparse() const
    {
        return pattern() == Pattern::OneAnswer || pattern() == Pattern::TwoInARow ||
               pattern() == Pattern::EveryFortieth || (modbus && pattern() == Pattern::EveryThird) ||
               pattern() == Pattern::LateNotHoldingBack;
    }
    // The pattern's faults afresh, on a line at rest; `first` and `second`
    // are the numbers the one-answer and two-in-a-row patterns fall on.
    void applyPattern(quint16 first, quint16 second)
    {
        restLine();
        drive->clearRequests();
        switch (pattern()) {
        case Pattern::OneAnswer:
            drive->engine.addFault(Fault::late(delayMs).on(first));
            break;
        case Pattern::TwoInARow:
            drive->engine.addFault(Fault::late(delayMs).on(first));
            drive->engine.addFault(Fault::late(delayMs * 14 / 9).on(second));
            break;
        case Pattern::EveryThird:
            drive->engine.addFault(Fault::late(delayMs).everyNth(3));
            break;
        case Pattern::EveryFortieth:
            drive->engine.addFault(Fault::late(delayMs).everyNth(40));
            break;
        case Pattern::EveryAnswer:
            drive->engine.addFault(Fault::late(delayMs).everyNth(1));
            break;
        case Pattern::HeldEveryNumber:
            drive->engine.addFault(Fault::held(delayMs).everyNth(1));
            break;
        case Pattern::LateNotHoldingBack:
            drive->engine.addFault(Fault::delayed(delayMs).everyNth(3));
            break;
        }
        folder.boxes.shown.clear(); // the answers stay: Ignore
    }
    // No faults, and what the last run left on the line has come by now.
    void restLine()
    {
        folder.fakeClock.advance(20 * delayMs + 20 * kTimeoutMs);
        drive->engine.clearFaults();
    }
    QString requestLog() const
    {
        QStringList lines;
        for (const test::FakeLineDrive::Request &r : drive->requests)
            lines.append(QStringLiteral("%1 ms: %2, answered after %3 ms")
                             .arg(r.sentUs / 1000)
                             .arg(r.log.toLine())
                             .arg(r.answerMs()));
        return lines.join(u'\n');
    }
    // The drive's read of one register of row `index` in this run; none
    // when it was not asked.
    const test::FakeLineDrive::Request *readOf(int index, bool write = false) const
    {
        const test::FakeLineDrive::Request *found = nullptr;
        for (const test::FakeLineDrive::Request &r : drive->requests)
            if (r.log.address == address(index) && (r.log.command == 'R') != write)
                found = &r;
        return found;
    }
    // The reason a failed row is listed with is what happened to its read:
    // answered as late as the drive answered it, or not answered within the
    // ten time-outs after its time-out that the program waits.
    void expectTrueReason(int index, const QString &reason, bool write = false) const
    {
        SCOPED_TRACE(QStringLiteral("row %1: %2").arg(index).arg(reason).toStdString());
        const test::FakeLineDrive::Request *r = readOf(index, write);
        if (!r) {
            EXPECT_TRUE(reason.startsWith(QLatin1String("not sent"))) << requestLog().toStdString();
            return;
        }
        ASSERT_GT(r->answerMs(), kTimeoutMs) << "answered in time, yet failed\n" << requestLog().toStdString();
        const QRegularExpressionMatch m = kAnsweredLate.match(reason);
        if (!m.hasMatch()) {
            EXPECT_TRUE(r->answerMs() > 11 * kTimeoutMs && reason == QLatin1String("no answer"))
                << "answered after " << r->answerMs() << " ms\n" << requestLog().toStdString();
            return;
        }
        EXPECT_NEAR(m.captured(1).toInt(), r->answerMs(), 2) << requestLog().toStdString();
    }
    // The comparison names a row by its title and function.
    static QString compareLine(int index)
    {
        const QString title = pd(PD::FTitle, index);
        return (title.isEmpty() ? pd(PD::ComNo, index) : title) + QStringLiteral(": ") + pd(PD::FName, index);
    }
    // `line` lists a row by `prefix` with a reason in brackets: the reason.
    static QString reasonIn(const QString &line, const QString &prefix)
    {
        const QString lead = prefix + QStringLiteral("  (");
        if (!line.startsWith(lead) || !line.endsWith(u')'))
            return QString();
        return line.mid(lead.size(), line.size() - lead.size() - 1);
    }
    // A run that stopped on late answers did so where most answers came
    // late: at least five of the last eight requests before the box, or
    // the last three, were answered after the time-out; the box names the
    // drive's answer time within a tenth.
    void expectStopOnlyWhereLatenessIsTheRule(bool stopped, const char *run)
    {
        SCOPED_TRACE(run);
        if (everyRequestLate()) {
            EXPECT_TRUE(stopped) << folder.boxes.texts().join(u'\n').toStdString() << "\n"
                                 << requestLog().toStdString();
        }
        if (sparse()) {
            EXPECT_FALSE(stopped) << requestLog().toStdString();
        }
        if (!stopped)
            return;
        const QList<test::FakeLineDrive::Request> &rs = drive->requests;
        const auto lateAt = [&rs](qsizetype k) { return rs[k].answerMs() < 0 || rs[k].answerMs() > kTimeoutMs; };
        int lateOfLast8 = 0;
        for (qsizetype k = qMax<qsizetype>(0, rs.size() - 8); k < rs.size(); ++k)
            lateOfLast8 += lateAt(k) ? 1 : 0;
        const bool last3 = rs.size() >= 3 && lateAt(rs.size() - 1) && lateAt(rs.size() - 2) && lateAt(rs.size() - 3);
        EXPECT_TRUE(last3 || lateOfLast8 >= 5) << requestLog().toStdString();
        const QString boxes = folder.boxes.texts().join(u'\n');
        const QRegularExpressionMatch m = kAboutMs.match(boxes);
        ASSERT_TRUE(m.hasMatch()) << boxes.toStdString();
        EXPECT_NEAR(m.captured(1).toDouble(), delayMs, delayMs / 10.0) << boxes.toStdString();
    }
    void runTransfer(int mode)
    {
        Model.WorkLastRow = kLastRow;
        Model.WorkMode = mode;
        Model.ShowWorkResult = true;
        Model.WorkStarted = false;
        report.clear();
        run.FormShow();
        run.StBtnClick();
    }
    // Rows reached before a stop: at once for a drive that answers every
    // request late (the requests sent while the first late answers come).
    void expectStoppedAtOnce(int reached)
    {
        if (everyRequestLate()) {
            EXPECT_LE(reached, 4 + 2 * delayMs / kTimeoutMs) << requestLog().toStdString();
        }
    }

    bool modbus = false;
    int delayMs = 0;
    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<test::FakeLineDrive> drive;
    QuietView view;
    ResultReport report;
    TransferRun run{view, &report};
};

TEST_P(LateAnswers, EveryRowAndSampleIsTheDrivesValueOrMarkedFailed)
{
    // --- Import: each row the drive's value, or marked, kept and named why -----
    QStringList before;
    for (int i = 0; i <= kLastRow; ++i)
        before.append(up(UP::Value, i));
    clearMarks();
    applyPattern(address(kTarget), address(kTarget + 1));
    runTransfer(0);
    ASSERT_FALSE(run.outcome().aborted);
    const bool importStopped = run.outcome().answersLate;
    EXPECT_FALSE(run.outcome().linkLost) << report.text().toStdString();
    int failed = 0;
    for (int i = 0; i <= kLastRow; ++i) {
        if (!carried(i))
            continue; // not asked: one MODBUS register does not carry it
        const QString expected = markedFailed(i) ? before[i] : DriveValueText(i, own(i));
        EXPECT_EQ(up(UP::Value, i).toStdString(), expected.toStdString())
            << "row " << i << (markedFailed(i) ? " (failed)\n" : "\n") << requestLog().toStdString();
        if (!markedFailed(i) || !readOf(i) || IsParaHidden(i))
            continue;
        ++failed;
        if (address(i) == 0)
            continue; // the number the link check's probe reads too
        QString reason;
        for (const QString &line : std::as_const(report.ResultDisp))
            if (reason.isEmpty())
                reason = reasonIn(line, FailedRowLine(i));
        expectTrueReason(i, reason);
    }
    // An answer within the time-out is taken as it comes.
    if (!late()) {
        EXPECT_EQ(run.outcome().failures, 0) << report.text().toStdString();
    }
    // The late row is named with how late it came.
    if (late() && pattern() == Pattern::OneAnswer) {
        EXPECT_TRUE(markedFailed(kTarget));
    }
    if (late() && pattern() == Pattern::EveryFortieth) {
        EXPECT_GE(failed, 2) << report.text().toStdString();
    }
    expectStopOnlyWhereLatenessIsTheRule(importStopped, "import");
    if (importStopped)
        expectStoppedAtOnce(kLastRow + 1 - run.outcome().notReached - run.outcome().notCarried);

    // --- Comparison: the table holds the drive's values but for one row --------
    for (int i = 0; i <= kLastRow; ++i)
        up(UP::Value, i) = DriveValueText(i, own(i));
    up(UP::Value, kDiffering) = QStringLiteral("999");
    clearMarks();
    applyPattern(address(kTarget), address(kTarget + 1));
    runTransfer(2);
    ASSERT_FALSE(run.outcome().aborted);
    EXPECT_FALSE(run.outcome().linkLost) << report.text().toStdString();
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
        const QStringList lines = report.ResultDisp.filter(
            QRegularExpression(QStringLiteral("^\\s*%1: .* ,").arg(QRegularExpression::escape(name))));
        ASSERT_EQ(lines.size(), 1) << report.text().toStdString();
        EXPECT_TRUE(lines[0].contains(ShownRowValue(kDiffering, own(kDiffering)))) << lines[0].toStdString();
    }
    for (int i = 0; i <= kLastRow; ++i) {
        if (!markedFailed(i) || !readOf(i) || IsParaHidden(i) || !carried(i) || address(i) == 0)
            continue;
        QString reason;
        for (const QString &line : std::as_const(report.ResultDisp))
            if (reason.isEmpty())
                reason = reasonIn(line, compareLine(i));
        expectTrueReason(i, reason);
    }
    if (!late()) {
        EXPECT_EQ(run.outcome().failures, 0) << report.text().toStdString();
    }
    expectStopOnlyWhereLatenessIsTheRule(run.outcome().answersLate, "comparison");

    // --- F3: the selected rows read one by one ------------------------------------
    for (int i = 0; i <= kLastRow; ++i)
        up(UP::Value, i) = before[i];
    clearMarks();
    KeepTable keep;
    setAulTimeUnitDialog(&keep);
    SharedActions::instance().setTableOpen(true);
    ParaTable table;
    table.InitParaTable(true, true, false);
    for (int i = kFirstSelected; i <= kLastSelected; ++i)
        up(UP::SelectIndex, i) = QStringLiteral("1");
    table.FillParaTable();
    restLine();
    ASSERT_TRUE(CheckCommunication()) << "the link check at rest";
    applyPattern(address(kTarget), address(kTarget + 1));
    table.PopDownLoadClick();
    const QStringList boxes = folder.boxes.texts();
    const bool selectedStopped = kAboutMs.match(boxes.join(u'\n')).hasMatch();
    // The checks before the loop read the drive too; when a late answer
    // makes them fail, no row is read, and the box names the drive's time.
    bool anyRead = false;
    for (int i = kFirstSelected; i <= kLastSelected; ++i)
        anyRead = anyRead || readOf(i);
    for (int i = kFirstSelected; i <= kLastSelected; ++i) {
        const bool failedRow = up(UP::CommErrIndex, i) != QLatin1String("0");
        const QString expected = failedRow || !readOf(i) ? before[i] : DriveValueText(i, own(i));
        EXPECT_EQ(up(UP::Value, i).toStdString(), expected.toStdString()) << "F3 row " << i << "\n"
                                                                          << requestLog().toStdString();
        if (!failedRow || !readOf(i))
            continue;
        QString reason;
        for (const QString &box : boxes)
            for (const QString &line : box.split(u'\n'))
                if (reason.isEmpty())
                    reason = reasonIn(line, FailedRowLine(i));
        expectTrueReason(i, reason);
    }
    if (!late()) {
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    }
    if (anyRead) {
        expectStopOnlyWhereLatenessIsTheRule(selectedStopped, "F3");
    } else {
        ASSERT_TRUE(late());
        const QRegularExpressionMatch m = kAboutMs.match(boxes.join(u'\n'));
        ASSERT_TRUE(m.hasMatch()) << boxes.join(u'\n').toStdString();
        EXPECT_NEAR(m.captured(1).toDouble(), delayMs, delayMs / 10.0) << boxes.join(u'\n').toStdString();
    }
    ASSERT_EQ(OpenCommPort(), 0);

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
            EXPECT_EQ(cell.toStdString(), GeneralNumberText(v).toStdString())
                << kChannels[i].code << " sample " << x << "\n" << requestLog().toStdString();
        }
    }
    if (!late()) {
        EXPECT_EQ(unread, 0);
    }
    if (everyRequestLate()) {
        EXPECT_FALSE(monitor.lateText.isEmpty());
        EXPECT_LE(taken, 2 + delayMs / kTimeoutMs);
    }
    if (sparse()) {
        EXPECT_TRUE(monitor.lateText.isEmpty()) << monitor.lateText.toStdString() << "\n" << requestLog().toStdString();
        EXPECT_EQ(taken, kSamples);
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
    case Pattern::EveryFortieth:
        return "EveryFortieth";
    case Pattern::EveryAnswer:
        return "EveryAnswer";
    case Pattern::HeldEveryNumber:
        return "HeldEveryNumber";
    case Pattern::LateNotHoldingBack:
        return "LateNotHoldingBack";
    }
    return "?";
}

// Answers that come out of order are told apart only while they may come:
// ten time-outs after the time-out (and the margin of the wait); one later
// still cannot be told from the next one's, so that pattern stops there.
std::vector<Params> allCases()
{
    std::vector<Params> cases;
    for (const int delay : {5, 15, 50, 105, 110, 115, 120, 150})
        for (const Proto proto : {Proto::Maker, Proto::Modbus})
            for (const Pattern p : {Pattern::OneAnswer, Pattern::TwoInARow, Pattern::EveryThird,
                                    Pattern::EveryFortieth, Pattern::EveryAnswer, Pattern::HeldEveryNumber,
                                    Pattern::LateNotHoldingBack})
                if (p != Pattern::LateNotHoldingBack || delay <= 110)
                    cases.emplace_back(delay, proto, p);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DelaysProtocolsPatterns, LateAnswers, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Params> &info) {
                             return "Delay" + std::to_string(std::get<0>(info.param)) + "Tenths" +
                                    (std::get<1>(info.param) == Proto::Maker ? "Maker" : "Modbus") +
                                    patternName(std::get<2>(info.param));
                         });

// An export to a drive that answers one write, or every request, late: each
// row it lists as not confirmed says how late the drive answered its write
// (or that none came in the time waited), the last one before a stop too;
// the drive holds the table's value for every row it answered.
class LateExportAnswers : public LateAnswers {};

TEST_P(LateExportAnswers, EveryRowNotConfirmedSaysHowLateItsAnswerCame)
{
    QVLOption.WriteNotChgPara.init(false);
    QVLOption.EEPWriteEnable.init(true);
    clearMarks();
    applyPattern(address(kTarget), address(kTarget + 1));
    runTransfer(1);
    ASSERT_FALSE(run.outcome().aborted);
    EXPECT_FALSE(run.outcome().linkLost) << report.text().toStdString();
    const QString lead = QStringLiteral("could not be confirmed (");
    const QString tail = QStringLiteral("); the drive may have taken it");
    int named = 0;
    for (int i = 0; i <= kLastRow; ++i) {
        if (!markedFailed(i) || !readOf(i, true) || IsParaHidden(i))
            continue;
        QString reason;
        for (const QString &line : std::as_const(report.ResultDisp))
            if (reason.isEmpty())
                reason = reasonIn(line, FailedRowLine(i));
        ASSERT_TRUE(reason.startsWith(lead) && reason.endsWith(tail)) << reason.toStdString();
        expectTrueReason(i, reason.mid(lead.size(), reason.size() - lead.size() - tail.size()), true);
        ++named;
    }
    EXPECT_GT(named, 0) << report.text().toStdString();
    expectStopOnlyWhereLatenessIsTheRule(run.outcome().answersLate, "export");
}

INSTANTIATE_TEST_SUITE_P(OneOrEveryAnswer, LateExportAnswers,
                         ::testing::Values(Params{25, Proto::Maker, Pattern::OneAnswer},
                                           Params{25, Proto::Modbus, Pattern::OneAnswer},
                                           Params{25, Proto::Maker, Pattern::EveryAnswer},
                                           Params{25, Proto::Modbus, Pattern::EveryAnswer},
                                           Params{150, Proto::Maker, Pattern::EveryAnswer}),
                         [](const ::testing::TestParamInfo<Params> &info) {
                             return "Delay" + std::to_string(std::get<0>(info.param)) + "Tenths" +
                                    (std::get<1>(info.param) == Proto::Maker ? "Maker" : "Modbus") +
                                    patternName(std::get<2>(info.param));
                         });

// A drive that never answers some numbers, two in a row now and then (the
// link check's probe then asks whether it answers at all): the run goes on
// to its end naming those rows as not answered; the probe's own answer is
// never taken for a late answer to them, and no box says the drive answers
// late.
class SilentRowPairs : public LateAnswers {};

TEST_P(SilentRowPairs, RowsWithoutAnyAnswerAreNotTakenForLateOnes)
{
    applyPattern(0, 0);
    drive->engine.clearFaults();
    for (const int row : {3, 4, 9, 10, 15, 16})
        drive->engine.addFault(Fault::silence(-1).on(address(row)));
    clearMarks();
    runTransfer(0);
    EXPECT_FALSE(run.outcome().answersLate) << report.text().toStdString();
    EXPECT_FALSE(run.outcome().linkLost) << report.text().toStdString();
    EXPECT_EQ(run.outcome().notReached, 0);
    for (const int row : {3, 4, 9, 10, 15, 16}) {
        EXPECT_TRUE(markedFailed(row)) << row;
        EXPECT_TRUE(report.ResultDisp.contains(FailedRowLine(row, QStringLiteral("no answer"))))
            << row << "\n" << report.text().toStdString();
    }
    EXPECT_TRUE(report.ResultDisp.filter(QStringLiteral("ms late")).isEmpty()) << report.text().toStdString();
    EXPECT_FALSE(folder.boxes.texts().join(u'\n').contains(QStringLiteral("later than the time-out")))
        << folder.boxes.texts().join(u'\n').toStdString();
    for (int i = 0; i <= 20; ++i)
        if (carried(i) && !markedFailed(i)) {
            EXPECT_EQ(up(UP::Value, i), DriveValueText(i, own(i))) << i;
        }
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, SilentRowPairs,
                         ::testing::Values(Params{0, Proto::Maker, Pattern::OneAnswer},
                                           Params{0, Proto::Modbus, Pattern::OneAnswer}),
                         [](const ::testing::TestParamInfo<Params> &info) {
                             return std::get<1>(info.param) == Proto::Maker ? "Maker" : "Modbus";
                         });

// The link check on a drive that answers every request late, the port
// opened afresh for it as a window's activation does: the drive is there.
class LateLinkCheck : public LateAnswers {};

TEST_P(LateLinkCheck, ADriveThatAnswersEveryRequestLateIsThere)
{
    applyPattern(0, 0);
    drive->engine.addFault(Fault::late(500).everyNth(1));
    for (int check = 0; check < 3; ++check) {
        SCOPED_TRACE(check);
        EXPECT_TRUE(CheckCommunication());
        CloseCommPort();
    }
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, LateLinkCheck,
                         ::testing::Values(Params{0, Proto::Maker, Pattern::OneAnswer},
                                           Params{0, Proto::Modbus, Pattern::OneAnswer}),
                         [](const ::testing::TestParamInfo<Params> &info) {
                             return std::get<1>(info.param) == Proto::Maker ? "Maker" : "Modbus";
                         });

// End to end, on a pseudo-terminal with the simulated drive: three answers
// of an import, forty rows apart, come long after a generous time-out. The
// import reads every row: those three fail and are named with how late they
// came, every other row holds the drive's value, and no box stops the run.
class LateAnswersOnALine : public ::testing::TestWithParam<Proto> {
protected:
    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    QuietView view;
    ResultReport report;
    TransferRun run{view, &report};
};

TEST_P(LateAnswersOnALine, AFewLateAnswersFailTheirRowsAndTheImportGoesOn)
{
    constexpr int kLineTimeoutMs = 700;
    constexpr int kLateMs = 2500;
    constexpr int kRows = 100;
    const bool modbus = GetParam() == Proto::Modbus;
    ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive, modbus, kLineTimeoutMs));
    ASSERT_EQ(OpenCommPort(), 0);
    QVLOption.ReadError.init(true);
    QVLOption.ParaErrDisp.init(false);
    QVLOption.ParaResult.init(false);
    QVLOption.SUMode.init(false);
    for (int i = 0; i < kRows; ++i)
        drive->setValue(test::rowAddress(i), 300u + static_cast<quint32>(i));
    const int lateRows[] = {5, 45, 85};
    for (const int row : lateRows)
        drive->addFault(Fault::late(kLateMs).on(test::rowAddress(row)).reads());
    QStringList before;
    for (int i = 0; i < kRows; ++i)
        before.append(test::upCell(UP::Value, i));
    Model.WorkLastRow = kRows - 1;
    Model.WorkMode = 0;
    Model.ShowWorkResult = true;
    run.FormShow();
    run.StBtnClick();
    CloseCommPort();
    drive->stop();

    EXPECT_FALSE(run.outcome().answersLate) << report.text().toStdString();
    EXPECT_FALSE(run.outcome().linkLost) << report.text().toStdString();
    EXPECT_EQ(run.outcome().notReached, 0);
    for (int i = 0; i < kRows; ++i) {
        if (!RowRequestCarriedWhole(i, QString(), QStringLiteral("R"), linkProtocol()))
            continue;
        const bool failed = test::upCell(UP::CommErrIndex, i) != QLatin1String("0");
        EXPECT_EQ(test::upCell(UP::Value, i).toStdString(),
                  (failed ? before[i] : DriveValueText(i, 300 + i)).toStdString())
            << "row " << i;
    }
    // A busy machine may make another answer late too, named as such: the
    // three late ones are named with how late they came, at least.
    for (const int row : lateRows) {
        EXPECT_NE(test::upCell(UP::CommErrIndex, row), QLatin1String("0")) << row;
        const QString lead = FailedRowLine(row) + QStringLiteral("  (answered ");
        const QStringList lines = report.ResultDisp.filter(lead);
        ASSERT_EQ(lines.size(), 1) << report.text().toStdString();
        const int ms = lines[0].mid(lead.size()).section(u' ', 0, 0).toInt();
        EXPECT_GE(ms, kLateMs) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("ms late (time-out %1 ms))").arg(kLineTimeoutMs)))
            << lines[0].toStdString();
    }
    EXPECT_TRUE(folder.boxes.texts().isEmpty()) << folder.boxes.texts().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, LateAnswersOnALine, ::testing::Values(Proto::Maker, Proto::Modbus),
                         [](const auto &info) { return info.param == Proto::Maker ? "Maker" : "Modbus"; });

} // namespace
