// The monitoring runs without a window: the normal, level-trigger and
// continuous runs read the sample drive's engine on the fake port through
// the one read helper, on the fake clock, and show and record what they
// read through a view that notes every call.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "FakePortDrive.h"
#include "model/Datas.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/MonitorFile.h"
#include "monitor/MonitorRuns.h"

using namespace qvl;
using test::FakePortDrive;

namespace {

// What a run showed and recorded.
class NotingView final : public MonitorRunView {
public:
    // A negative stopAfterSamples turns the count off. The count rises when a sample's time is
    // set, so the stop can be seen while that sample is still under way.
    bool stopRequested() override { return stop || (stopAfterSamples >= 0 && samples >= stopAfterSamples); }
    // A set, so repeated calls with one base leave one entry and a changed base shows up as a
    // second.
    void betweenSamples(int commandBase) override { bases.insert(commandBase); }
    float triggerLevel() override { return level; }
    int triggerSlope() override { return 0; }
    void showValue(int channel, const QString &text) override { values[channel] = text; }
    void showAlarm(const QString &text) override { alarm = text; }
    void showTrip(const QString &text, bool t) override
    {
        trip = text;
        // Stays true once a trip was shown, even if a later call reports none; the text is always
        // the latest.
        tripped = tripped || t;
    }
    void showErrors(int count) override { errors.append(count); }
    void answersLate(const QString &text) override { lateText.append(text); }
    void showWaiting(bool on) override { waiting.append(on); }
    void setTimeZero(int point, bool t) override
    {
        zero = point;
        triggered = t;
    }
    void showProgress(int percent, const QString &left) override
    {
        progress = percent;
        timeLeft = left;
    }
    void ensureRows(int r) override { rows = qMax(rows, r); }
    void setSampleTime(int x, qint64 stamp) override
    {
        stamps[x] = stamp;
        // The highest point stamped plus one, so stamping a point again or out of order does not
        // count it twice.
        samples = qMax(samples, x + 1);
    }
    // Column 0 is not a channel: channel i is in column i + 1 and sample x in row x + 1. Writing a
    // cell again replaces its text.
    void setSampleCell(int column, int row, const QString &text) override { cells[{column, row}] = text; }
    void addPoint(int channel, const QPointF &p) override { points[channel].append(p); }
    void showPoints() override { ++shown; }
    // Replaces the channel's whole line, while addPoint appends to it.
    void setPoints(int channel, const QList<QPointF> &p) override { points[channel] = p; }

    QString cell(int column, int row) const
    {
        const auto it = cells.find({column, row});
        // A cell never written reads as "(none)", which tells it apart from one written with an
        // empty text.
        return it == cells.end() ? QStringLiteral("(none)") : it->second;
    }
    QList<qint64> stampList() const
    {
        QList<qint64> out;
        for (int x = 0; x < samples; ++x)
            out.append(stamps.count(x) ? stamps.at(x) : -1);
        return out;
    }

    bool stop = false;
    int stopAfterSamples = -1;
    float level = 0;
    std::map<int, qint64> stamps;
    int samples = 0;
    std::map<std::pair<int, int>, QString> cells;
    QList<QPointF> points[10];
    QString values[10];
    QString alarm, trip, timeLeft;
    bool tripped = false, triggered = false;
    QList<int> errors;
    QStringList lateText;
    QList<bool> waiting;
    // The -1 values mean that the run has not set a time zero or shown any progress yet.
    int zero = -1, progress = -1, rows = 0, shown = 0;
    QSet<int> bases;
};

class MonitorRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        App.DecimalComma = false;
        // The drive has to be serving before the port is opened. The decimal sign is fixed first
        // because the tests compare number texts.
        ASSERT_TRUE(drive.serve(folder));
        ASSERT_EQ(OpenCommPort(), 0);
        // CH1 and CH3 read FD02 and FD03; CH1 drawn x 2 + 5.
        for (int i : {0, 2}) {
            channels.selected[i] = true;
            channels.items[i] = MonitorSelectFor(i == 0 ? QStringLiteral("FD02") : QStringLiteral("FD03"));
            ASSERT_GE(channels.items[i].ParaIndex, 0);
        }
        // The factor and offset apply to the chart alone; the table keeps the plain value. A value
        // of 10 is drawn at 25.
        channels.multiplier[0] = 2;
        channels.offset[0] = 5;
        folder.boxes.clear();
    }
    void TearDown() override { CloseCommPort(); }

    // The value a raw reading of channel i stands for in the table.
    double value(int i, quint32 raw) const { return raw / static_cast<double>(channels.items[i].Divisor); }

    // Declared before the drive, so it is destroyed after it; the drive is served from this
    // folder.
    test::ProgramFolder folder;
    FakePortDrive drive;
    RunChannels channels;
    NotingView view;
};

TEST_F(MonitorRuns, NormalRunRecordsEachSampleOnItsDeadlineAndAFailedReadAsNotRead)
{
    drive.engine->queueReads(0xFD02, {1000, 2000, 3000});
    drive.engine->setValue(0xFD03, 40);
    // The numbers count a channel's reads from 0, so 2 is the read of the third sample.
    drive.failReads(QStringLiteral("FD03"), {2});
    // 0.3 s per division: a sample every 60 ms.
    EXPECT_EQ(RunNormalSampling(channels, 0.3f, 3, view), 3);

    EXPECT_EQ(view.stampList(), (QList<qint64>{0, 60, 120}));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const double v = value(0, 1000 * (k + 1));
        EXPECT_EQ(view.cell(1, k + 1), GeneralNumberText(v));
        ASSERT_EQ(view.points[0].size(), 3);
        // The chart's x is the sample's index from 0, one less than its table row.
        EXPECT_EQ(view.points[0][k], QPointF(k, v * 2 + 5));
        EXPECT_EQ(view.cell(2, k + 1), QStringLiteral("(none)")) << "CH2 is not selected";
    }
    // CH3's last read failed: marked in the table, drawn at its last value.
    EXPECT_EQ(view.cell(3, 2), GeneralNumberText(value(2, 40)));
    EXPECT_EQ(view.cell(3, 3), notReadText());
    ASSERT_EQ(view.points[2].size(), 3);
    EXPECT_EQ(view.points[2][2].y(), view.points[2][1].y());
    EXPECT_EQ(view.errors, QList<int>{1});
    EXPECT_EQ(view.values[2], notReadText());
    // One base for the whole run: 60 / 4 = 15, x 256 = 3840.
    EXPECT_EQ(view.bases, QSet<int>{RunningCommandBase(60)});
}

// The stop is requested once sample 2 has its time, yet that sample is still finished: its point
// is drawn and it is counted in the result.
TEST_F(MonitorRuns, NormalRunEndsAtTheSampleDuringWhichStopCame)
{
    view.stopAfterSamples = 2;
    EXPECT_EQ(RunNormalSampling(channels, 0.3f, 10, view), 2);
    EXPECT_EQ(view.points[0].size(), 2);
}

TEST_F(MonitorRuns, TriggerRunPutsTimeZeroAtTheTriggerSampleWithTheBufferInFront)
{
    // CH1 plots x 2 + 5: 10 raw units below, 40 above a level of 50.
    const quint32 low = static_cast<quint32>(channels.items[0].Divisor * 10);
    const quint32 high = static_cast<quint32>(channels.items[0].Divisor * 40);
    drive.engine->queueReads(0xFD02, {low, low, low, high});
    view.level = 50;
    TriggerRunSettings s;
    s.points = 4;
    // Half of the 4 points goes in front of the trigger, which puts time zero at point 2.
    s.delayPercent = 50;
    s.periodMs = 60;
    s.triggerChannel = 0;
    s.multiplier = 2;
    s.offset = 5;
    const TriggerRunResult r = RunTriggerSampling(channels, s, view);
    ASSERT_TRUE(r.triggered);
    // Two samples kept before the trigger sample, which is point 2, time 0.
    EXPECT_EQ(r.triggerShift, 3);
    EXPECT_EQ(view.zero, 2);
    EXPECT_TRUE(view.triggered);
    // The list is compared whole: the waiting display goes on once and is then switched off twice.
    EXPECT_EQ(view.waiting, (QList<bool>{true, false, false}));
    EXPECT_EQ(view.stamps.at(2), 0);
    // A sample in front of time zero has a positive stamp, so the sign does not tell which side of
    // the trigger it is on.
    EXPECT_GT(view.stamps.at(1), 0);
    ASSERT_EQ(view.points[0].size(), 5) << "the trigger sample and what followed, P + 1 in all";
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(view.points[0][x].x(), x);
    EXPECT_EQ(view.points[0][1].y(), value(0, low) * 2 + 5);
    EXPECT_EQ(view.points[0][2].y(), value(0, high) * 2 + 5);
    EXPECT_EQ(view.cell(1, 3), GeneralNumberText(value(0, high)));
    // Five samples below the heading row need six rows.
    EXPECT_GE(view.rows, 6);
}

TEST_F(MonitorRuns, ContinuousRunAppendsEverySampleAndShowsItsProgress)
{
    drive.engine->setValue(0xFD02, 1234);
    QTemporaryDir dir;
    RecordingFile file;
    ASSERT_TRUE(file.create(dir.filePath(QStringLiteral("run.csv")), {QStringLiteral("head")}, nullptr));
    // One minute at 10 s a sample, every sample a point.
    const ContinuousTiming t = ComputeContinuousTiming(1, 10, 1000);
    const ContinuousRunResult r = RunContinuousRecording(channels, t, false, file, view);
    EXPECT_FALSE(r.writeFailed);
    // Samples at 0, 10, ... 60 s on the dot, and the first past the full time.
    EXPECT_EQ(r.samples, 8);
    QFile f(file.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The heading, eight samples, and the empty piece after the last line break. Splitting at the
    // line feed leaves the carriage return on each line. Sample n is lines[n], so lines[8] is the
    // one at 70 s.
    ASSERT_EQ(lines.size(), 1 + 8 + 1);
    EXPECT_TRUE(lines[8].startsWith("70000,"));
    EXPECT_TRUE(lines[2].startsWith("10000,") && lines[2].endsWith("\r")) << lines[2].toStdString();
    // The file holds the table value with six decimals, without the chart's x 2 + 5.
    EXPECT_EQ(lines[2].split(',').value(1), QByteArray::number(value(0, 1234), 'f', 6));
    EXPECT_EQ(lines[2].split(',').value(2), "0.000000") << "a channel not recorded";
    // The averages on the chart: the first sample stands for itself.
    ASSERT_EQ(view.points[0].size(), 8);
    EXPECT_EQ(view.points[0][0].y(), value(0, 1234) * 2 + 5);
    // A recording that ran its full time ends at 100 %, nothing left.
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(view.progress, 100);
    EXPECT_EQ(view.timeLeft, QStringLiteral("0:00:00"));
}

TEST_F(MonitorRuns, AContinuousRunStoppedEarlyShowsTheProgressItMade)
{
    QTemporaryDir dir;
    RecordingFile file;
    ASSERT_TRUE(file.create(dir.filePath(QStringLiteral("run.csv")), {QStringLiteral("head")}, nullptr));
    const ContinuousTiming t = ComputeContinuousTiming(1, 10, 1000);
    // The hook runs while the run processes events, so the stop comes in the middle of the
    // recording. It is taken off right after the run, before the checks.
    folder.fakeClock.onProcessEvents = [&] {
        if (view.progress >= 50)
            view.stop = true;
    };
    const ContinuousRunResult r = RunContinuousRecording(channels, t, false, file, view);
    folder.fakeClock.onProcessEvents = nullptr;
    EXPECT_FALSE(r.complete);
    EXPECT_GE(view.progress, 50);
    EXPECT_LT(view.progress, 100);
}

TEST_F(MonitorRuns, AlarmWordAndTripCodeAfterTheChannels)
{
    channels.alarmWord = channels.tripCode = true;
    // The alarm word and the trip code use items 10 and 11, behind the ten channels.
    channels.items[10] = MonitorSelectFor(QStringLiteral("FC91"));
    channels.items[11] = MonitorSelectFor(QStringLiteral("FC90"));
    channels.alarmBitNames = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    channels.tripCodes = {QStringLiteral("16")};
    channels.tripNames = {QStringLiteral("OH")};
    // 5 is binary 101: bits 0 and 2 pick the names A and C. The second alarm read, number 1, is
    // the one that fails.
    drive.engine->queueReads(0xFC91, {5, 5});
    // No trip at first, then code 16, whose place in tripCodes gives the name at the same place in
    // tripNames.
    drive.engine->queueReads(0xFC90, {0, 16});
    drive.failReads(QStringLiteral("FC91"), {1});
    EXPECT_EQ(RunNormalSampling(channels, 0.3f, 2, view), 2);
    EXPECT_EQ(view.alarm, QStringLiteral("A,C,")) << "a failed read keeps the display";
    EXPECT_EQ(view.trip, QStringLiteral("OH"));
    EXPECT_TRUE(view.tripped);
    EXPECT_EQ(view.errors, QList<int>{1}) << "the sample with the failed alarm read counts once";
}

} // namespace
