// The level-trigger run over a scripted value source on the fake clock: the
// pre-trigger buffer, the arming of the slopes, the delay, the placing of the
// buffered samples, stop while waiting; and the arithmetic of the trigger
// controls (level, delay, marker).
#include <gtest/gtest.h>

#include "monitor/MonitorFile.h"
#include "monitor/TriggerSampling.h"
#include "state/AppState.h"
#include "support/FakeClock.h"

using namespace qvl;

namespace {

// Channel 0 is the trigger channel and follows `values` (the last one
// repeats); channel 1 holds the ordinal of the read, so that a test can tell
// which sample landed where.
class ScriptedTriggerSource final : public TriggerSampleSource {
public:
    // The clock is kept by address, so it must outlive the source; the fixture declares it first
    // for that reason.
    explicit ScriptedTriggerSource(FakeClock &clock) : m_clock(&clock) {}

    // Fills both channels from the current ordinal, then raises it and moves the clock. The
    // ordinal goes up last because the script position, the failed-read check and channel 1 must
    // agree on one number, counted from 0.
    void readSample(ChannelSample *s) override
    {
        // With values {5, 15}, read 0 gives 5, read 1 gives 15 and read 7 gives 15 again. The
        // empty check comes first because last() needs a non-empty list.
        s->value[0] = values.isEmpty() ? 0.0 : values.value(reads, values.last());
        // A failed read still uses up its place in the script and its ordinal; only the fresh flag
        // drops, while the scripted value stays in the sample. A run that looked at the value
        // alone would therefore be caught.
        s->fresh[0] = !failedReads.contains(reads);
        s->value[1] = reads;
        s->fresh[1] = true;
        ++reads;
        m_clock->advance(readMs);
    }
    // A negative limit means no stop. With 3 the answer turns true once reads 0, 1 and 2 are done
    // and stays true, so a sample taken after the stop carries ordinal 3.
    bool stopRequested() override { return stopAfterReads >= 0 && reads >= stopAfterReads; }
    float triggerLevel() override { return level; }
    int triggerSlope() override { return slope; }
    void recordingStarts(int shift, bool) override { startedWith = shift; }
    void recorded(int x, const ChannelSample &) override { recordedX.append(x); }

    QList<double> values;
    QList<int> failedReads;
    int stopAfterReads = -1;
    // Fake milliseconds one read takes. At 0 the reads add nothing to the clock, so the expected
    // stamps are plain multiples of the period.
    int readMs = 0;
    float level = 10;
    int slope = SlopeUp;
    int reads = 0;
    // Stays -1 until recordingStarts is called, a value no expected shift has, so a missing call
    // shows up as a mismatch.
    int startedWith = -1;
    QList<int> recordedX;

private:
    // A pointer, not a reference, keeps the class assignable: the table tests reset the source by
    // assigning a new one.
    FakeClock *m_clock;
};

// Holds the clock and the source a run works on. The members are built in the order they are
// declared, and both scoped and source are built from clock, so clock has to stay first.
class TriggerRun : public ::testing::Test {
protected:
    // Runs once to the end on the shared source, with channel 0 as the trigger and a period of 100
    // fake ms. The source keeps its read count afterwards, so a second run in one test needs a
    // fresh source.
    TriggerRunResult run(int points, int delay, double multiplier = 1.0, qint16 offset = 0)
    {
        TriggerRunSettings s;
        s.points = points;
        s.delayPercent = delay;
        s.periodMs = 100;
        s.triggerChannel = 0;
        s.multiplier = multiplier;
        s.offset = offset;
        return LevelTriggerRun(s, source).run();
    }
    // Turns the samples into the reads they came from, by way of channel 1. This makes lost,
    // doubled or reordered samples visible even where the scripted values are all alike.
    static QList<int> ordinals(const TriggerRunResult &r)
    {
        QList<int> out;
        for (const ChannelSample &s : r.samples)
            out.append(static_cast<int>(s.value[1]));
        return out;
    }

    FakeClock clock;
    ScopedClock scoped{clock};
    ScriptedTriggerSource source{clock};
};

// One scripted run and what it must give. The values, failed reads, stop and slope go into the
// source; points and delay go into the settings.
struct RunCase {
    const char *name;
    int points;
    int delay;
    int slope;
    QList<double> values;
    QList<int> failedReads;
    int stopAfterReads;
    bool triggered;
    // Number of samples placed before recording goes on. In a triggered run it counts the trigger
    // sample too, which then sits at X = shift - 1; in a stopped wait it counts the buffered
    // samples alone.
    int shift;
    // Can be one less than the number of samples: 5 points with delay 0 give X = 0 to 5, six
    // samples, but 5 points taken. When the delay share fills the run, or a stop cuts it short,
    // the two are equal.
    int pointsTaken;
    // The read that became sample X, for X = 0, 1, ...
    QList<int> ordinals;
};

TEST_F(TriggerRun, RunsByTheTable)
{
    const RunCase cases[] = {
        {"delay 0: the trigger sample is X = 0, then P samples", 5, 0, SlopeUp, {5, 15}, {}, -1, true, 1, 5,
         {1, 2, 3, 4, 5, 6}},
        {"delay 100 with a full buffer: the P latest buffered samples, the trigger sample last, none recorded", 4,
         100, SlopeUp, {5, 5, 5, 5, 5, 5, 15}, {}, -1, true, 4, 4, {3, 4, 5, 6}},
        {"delay 100 before the buffer is full", 4, 100, SlopeUp, {5, 15}, {}, -1, true, 2, 4, {0, 1, 2, 3, 4}},
        {"delay 50: two samples before the trigger sample", 4, 50, SlopeUp, {5, 5, 5, 5, 15}, {}, -1, true, 3, 4,
         {2, 3, 4, 5, 6}},
        {"Up from above needs a sample below first", 4, 50, SlopeUp, {15, 15, 5, 15}, {}, -1, true, 3, 4,
         {1, 2, 3, 4, 5}},
        {"Down from above fires at the first sample below", 3, 0, SlopeDown, {15, 15, 5}, {}, -1, true, 1, 3,
         {2, 3, 4, 5}},
        {"Down from below needs a sample above first", 3, 0, SlopeDown, {5, 5, 15, 5}, {}, -1, true, 1, 3,
         {3, 4, 5, 6}},
        {"Both fires at the first armed crossing", 3, 0, SlopeBoth, {15, 15, 5}, {}, -1, true, 1, 3, {2, 3, 4, 5}},
        {"a value equal to the level after four decimals neither arms nor fires", 2, 0, SlopeUp,
         {5, 10.00004, 10.00004, 10.0001}, {}, -1, true, 1, 2, {3, 4, 5}},
        {"a failed read of the trigger channel decides nothing", 2, 0, SlopeUp, {5, 15, 15}, {1}, -1, true, 1, 2,
         {2, 3, 4}},
        {"stop while waiting: one more sample, no trigger", 10, 50, SlopeUp, {5}, {}, 3, false, 3, 4, {0, 1, 2, 3}},
        {"stop while waiting with a full buffer: the P latest samples", 2, 100, SlopeUp, {5}, {}, 5, false, 2, 2,
         {3, 4}},
        {"stop while recording at X = i", 10, 0, SlopeUp, {5, 15}, {}, 4, true, 1, 3, {1, 2, 3}},
    };
    // The delay share sets how much of the buffer survives. For 4 points at 50 %, two samples are
    // kept: with the trigger at read 4 these are reads 2 and 3, the shift is 3, and reads 5 and 6
    // are recorded at X = 3 and 4.
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new source clears the read count, the recorded positions and the start mark of the
        // case before. The clock is not reset and runs on, which does no harm because the stamps
        // checked here are relative.
        source = ScriptedTriggerSource(clock);
        source.values = c.values;
        source.failedReads = c.failedReads;
        source.stopAfterReads = c.stopAfterReads;
        source.slope = c.slope;
        const TriggerRunResult r = run(c.points, c.delay);
        EXPECT_EQ(r.triggered, c.triggered);
        EXPECT_EQ(r.triggerShift, c.shift);
        // The source must hear of the start in untriggered runs as well, and with the same shift
        // the result reports.
        EXPECT_EQ(source.startedWith, c.shift);
        EXPECT_EQ(r.pointsTaken, c.pointsTaken);
        EXPECT_EQ(ordinals(r), c.ordinals);
        // Stamps and samples are parallel lists; the index below relies on that.
        EXPECT_EQ(r.stamps.size(), r.samples.size());
        if (c.triggered) {
            EXPECT_EQ(r.stamps[c.shift - 1], 0) << "the trigger sample is time 0";
        }
    }
}

TEST_F(TriggerRun, StampsCountFromTheWaitThenFromTheTriggerSample)
{
    // The trigger is read 3. Half of 4 points keeps two buffered samples, reads 1 and 2, stamped
    // 100 and 200 from the wait; read 0 is dropped. Reads 4 and 5 then count from the trigger.
    source.values = {5, 5, 5, 15};
    const TriggerRunResult r = run(4, 50);
    ASSERT_TRUE(r.triggered);
    ASSERT_EQ(r.triggerShift, 3);
    // Buffered: ms since the wait began; the trigger sample 0; recorded: ms
    // since the trigger sample, the last one closed one period on.
    EXPECT_EQ(r.stamps, (QList<qint64>{100, 200, 0, 100, 200}));
    // Only samples taken after the trigger are reported as recorded. The buffered ones and the
    // trigger sample fill X = 0 to 2 without such a call.
    EXPECT_EQ(source.recordedX, (QList<int>{3, 4}));
}

TEST_F(TriggerRun, StopWhileWaitingRecordsOneSampleAboutAPeriodLong)
{
    source.values = {5};
    // Reads 0 and 1 are buffered at 0 and 100 ms, then the stop is seen and one more sample, read
    // 2, closes the run. Its stamp of 100 counts from the start of the recording, not of the wait.
    source.stopAfterReads = 2;
    const TriggerRunResult r = run(100, 10);
    EXPECT_FALSE(r.triggered);
    ASSERT_EQ(r.triggerShift, 2);
    // Fatal on a mismatch, because the stamps are indexed up to 2 below.
    ASSERT_EQ(r.samples.size(), 3);
    EXPECT_EQ(r.pointsTaken, 3);
    EXPECT_EQ(r.stamps[0], 0);
    EXPECT_EQ(r.stamps[1], 100);
    EXPECT_EQ(r.stamps[2], 100) << "the closing stamp of the one recorded sample";
}

// The rows a monitor file of the run holds (the window writes rows 0 to
// PointsTaken - 1, channel 1 carrying the read ordinals), written and read
// back; the row the reader takes as time 0: the trigger row, -1 for none.
int reopenedTimeZero(const TriggerRunResult &r, bool noneBefore, QList<int> *ordinals)
{
    // Only what is set here reaches the file. The read ordinal travels as the value of the file's
    // first channel, so the rows read back can be matched to reads.
    MonitorFileData d;
    d.Trigger = true;
    d.Selected[0] = true;
    for (int x = 0; x < r.pointsTaken; ++x) {
        MonitorRow row;
        row.Time = static_cast<int>(r.stamps[x]);
        row.Values[0] = r.samples[x].value[1];
        row.Present[0] = true;
        d.Rows.append(row);
    }
    const MonitorFileRead back = readMonitorFileLines(monitorFileLines(d));
    EXPECT_TRUE(back.ok()) << back.damage.toStdString();
    for (const MonitorRow &row : back.data.Rows)
        ordinals->append(static_cast<int>(row.Values[0]));
    // Stamp 0 alone does not mark the trigger. If the wait's first sample is still buffered, it
    // has stamp 0 as well: a trigger at read 1 gives 0, 0, 100 and so on. The flag tells the
    // reader whether rows can precede the trigger.
    return monitorTriggerRow(back.data.Rows, noneBefore);
}

TEST_F(TriggerRun, AReopenedFilePutsTimeZeroAtTheTriggerSampleForEveryBufferFill)
{
    // The first sample of a wait never fires (it disarms the edge it
    // satisfies): the earliest trigger is the wait's second sample.
    const struct {
        const char *name;
        int points;
        int delay;
        QList<double> values;
        // The read that fired, and the samples before it in the run.
        int triggerRead;
        // Equals X of the trigger sample, since the kept samples fill the rows from 0 on.
        int before;
    } cases[] = {
        {"none buffered: delay 0", 5, 0, {5, 15}, 1, 0},
        {"one buffered: the trigger at the wait's second sample", 5, 50, {5, 15}, 1, 1},
        {"several buffered, the wait's first among them", 5, 100, {5, 5, 5, 15}, 3, 3},
        {"several buffered, the oldest ones gone", 4, 50, {5, 5, 5, 5, 15}, 4, 2},
        {"a full buffer of the delay's share", 10, 20, {5, 5, 5, 5, 5, 15}, 5, 2},
        {"delay 100 %, the buffer full from the wait's first sample", 4, 100, {5, 5, 5, 5, 15}, 4, 3},
        {"delay 100 %, the buffer full after a longer wait", 4, 100, {5, 5, 5, 5, 5, 5, 15}, 6, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        source = ScriptedTriggerSource(clock);
        source.values = c.values;
        const TriggerRunResult r = run(c.points, c.delay);
        ASSERT_TRUE(r.triggered);
        const int x = r.triggerShift - 1;
        EXPECT_EQ(x, c.before);
        // At a delay of 100 % with a full buffer the trigger is the last row: 4 points give x = 3
        // and 4 points taken. Keeping one more buffered sample would push it out of the file.
        ASSERT_LT(x, r.pointsTaken) << "the trigger sample is among the rows a file holds";
        EXPECT_EQ(ordinals(r).value(x), c.triggerRead);
        QList<int> rows;
        // The flag comes from the settings, not from the run: it is true only when the delay share
        // rounds down to no samples at all.
        EXPECT_EQ(reopenedTimeZero(r, PreTriggerCount(c.delay, c.points) == 0, &rows), x);
        EXPECT_EQ(rows.value(x), c.triggerRead);
        // A closing sample at X = pointsTaken is not written to the file, so it is cut from the
        // expected list.
        EXPECT_EQ(rows, ordinals(r).mid(0, r.pointsTaken));
    }
}

TEST_F(TriggerRun, LevelMovedDuringTheWaitCountsAtTheNextComparison)
{
    source.values = {5, 5, 5, 5};
    int waits = 0;
    // The 25th call has to fall between the comparisons of reads 1 and 2. Just before read 1 the
    // trigger would come one read early, and after read 2 one read late.
    clock.onProcessEvents = [&] {
        if (++waits == 25)
            source.level = 4;
    };
    const TriggerRunResult r = run(2, 0);
    EXPECT_TRUE(r.triggered);
    // Samples 0 and 1 lay below 10; with the level at 4 sample 2 lies above.
    EXPECT_EQ(ordinals(r).first(), 2);
}

TEST(PreTriggerCount, IsTheExactShareRoundedDown)
{
    // The share is cut, not rounded to nearest: 7 % of 1251 is 87.57 and gives 87. Delays outside
    // 0 to 100 are limited, so 150 % of 10 stays 10 and -5 % gives 0.
    const struct {
        int delay, points, count;
    } cases[] = {{10, 3000, 300}, {50, 3000, 1500}, {0, 3000, 0}, {100, 3000, 3000}, {33, 100, 33},
                 {7, 1251, 87},   {100, 0, 0},      {150, 10, 10}, {-5, 10, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(PreTriggerCount(c.delay, c.points), c.count) << c.delay << "% of " << c.points;
}

TEST(TriggerDetector, ComparesWithFourDecimalsAfterMultiplierAndOffset)
{
    // The offset is added after the multiplication: 2 x 7.6 - 5 is 10.2 and fires, while 2 x (7.6
    // - 5) would be 5.2 and would not. At 7.5 the result is exactly 10, and equality does not
    // fire.
    const struct {
        double multiplier;
        qint16 offset;
        double value;
        float level;
        bool fires;
    } cases[] = {
        {1.0, 0, 10.00004, 10.0f, false}, // equal after rounding
        {1.0, 0, 10.0001, 10.0f, true},
        {1.33, 0, 10.0, 13.3f, false}, // 1.3300 x 10 is exactly 13.3
        {1.33, 0, 10.0001, 13.3f, true},
        {2.0, -5, 7.5, 10.0f, false},
        {2.0, -5, 7.6, 10.0f, true},
        {100.0, 0, 4294967295.0, 10.0f, true}, // a 32-bit unsigned reading does not overflow
    };
    for (const auto &c : cases) {
        // A new detector for each row, because arming is state that a shared one would carry into
        // the next row.
        TriggerDetector d(c.multiplier, c.offset);
        // A sample below the level first arms "Up".
        ASSERT_FALSE(d.test(-1000.0, c.level, SlopeUp));
        EXPECT_EQ(d.test(c.value, c.level, SlopeUp), c.fires) << c.multiplier << " x " << c.value;
    }
}

TEST(TriggerDetector, FixedPointRoundsTiesToEven)
{
    // The inputs 0.03125 and 0.09375 are exact in binary, so times 10000 they give true ties at
    // 312.5 and 937.5. A decimal such as 0.00005 would not test the tie rule.
    EXPECT_EQ(FixedPoint4(1.33), 13300);
    EXPECT_EQ(FixedPoint4(0.03125), 312) << "312.5: the tie goes to the even count";
    EXPECT_EQ(FixedPoint4(0.09375), 938) << "937.5";
    EXPECT_EQ(FixedPoint4(-2.5), -25000);
    // The second factor is in ten-thousandths and the product is in units of the first, so 5000
    // means one half. Negative ties also go to the even neighbour: -7.5 gives -8 and -2.5 gives
    // -2.
    EXPECT_EQ(FixedProduct4(5, 10000), 5);
    EXPECT_EQ(FixedProduct4(5, 5000), 2);  // 2.5 -> 2
    EXPECT_EQ(FixedProduct4(15, 5000), 8); // 7.5 -> 8
    EXPECT_EQ(FixedProduct4(-15, 5000), -8);
    EXPECT_EQ(FixedProduct4(-5, 5000), -2);
}

TEST(TriggerControls, LevelFieldByTheTable)
{
    // The decimal sign is global state that the parsing and the texts depend on, so it is set
    // before the first check and put back at the end.
    App.DecimalComma = false;
    const struct {
        const char *typed;
        TriggerLevelCheck::Status status;
        const char *text;
        // In thousandths of the level: 12.345 is 12345. The zeros in the refused rows are fillers
        // and are not compared. 500.0004 is past the limit by less than one such step and is still
        // accepted.
        int position;
    } cases[] = {
        {"12.345", TriggerLevelCheck::Ok, "12.35", 12345},
        {"12.5", TriggerLevelCheck::Ok, "12.50", 12500},
        {"-0.4", TriggerLevelCheck::Ok, "-0.40", -400},
        {"500", TriggerLevelCheck::Ok, "500.00", 500000},
        {"500.0004", TriggerLevelCheck::Ok, "500.00", 500000},
        {"600", TriggerLevelCheck::OutOfRange, "500.00", 0},
        {"-500.01", TriggerLevelCheck::OutOfRange, "-500.00", 0},
        {"abc", TriggerLevelCheck::NotNumber, "", 0},
        {"", TriggerLevelCheck::NotNumber, "", 0},
    };
    for (const auto &c : cases) {
        const TriggerLevelCheck r = CheckTriggerLevelText(QString::fromLatin1(c.typed));
        EXPECT_EQ(r.status, c.status) << c.typed;
        EXPECT_EQ(r.text, QString::fromLatin1(c.text)) << c.typed;
        if (c.status == TriggerLevelCheck::Ok) {
            EXPECT_EQ(r.position, c.position) << c.typed;
        }
    }
    // Text and level part ways here: the field shows two decimals, the level keeps the third.
    EXPECT_EQ(CheckTriggerLevelText(QStringLiteral("12.345")).level, 12.345f) << "kept as typed, not as shown";
    EXPECT_EQ(TriggerLevelStepText(17500), QStringLiteral("17.50"));
    // Both the accepted text and the replacement limit must use the comma.
    App.DecimalComma = true;
    EXPECT_EQ(CheckTriggerLevelText(QStringLiteral("12,345")).text, QStringLiteral("12,35"));
    EXPECT_EQ(CheckTriggerLevelText(QStringLiteral("600")).text, QStringLiteral("500,00"));
    App.DecimalComma = false;
}

TEST(TriggerControls, DelayFieldByTheTable)
{
    // A fraction is cut, so 37.5 gives 37. Out of range gives the nearer limit as position and as
    // text; in the other cases the text is empty. Unlike the level table, the position is compared
    // in each row.
    const struct {
        const char *typed;
        TriggerDelayCheck::Status status;
        int position;
        const char *text;
    } cases[] = {
        {"37.5", TriggerDelayCheck::Ok, 37, ""},   {"0", TriggerDelayCheck::Ok, 0, ""},
        {"100", TriggerDelayCheck::Ok, 100, ""},   {"-1", TriggerDelayCheck::OutOfRange, 0, "0"},
        {"101", TriggerDelayCheck::OutOfRange, 100, "100"}, {"x", TriggerDelayCheck::NotNumber, 0, ""},
    };
    for (const auto &c : cases) {
        const TriggerDelayCheck r = CheckTriggerDelayText(QString::fromLatin1(c.typed));
        EXPECT_EQ(r.status, c.status) << c.typed;
        EXPECT_EQ(r.position, c.position) << c.typed;
        EXPECT_EQ(r.text, QString::fromLatin1(c.text)) << c.typed;
    }
}

TEST(TriggerControls, MarkerAndLevel)
{
    // The value axis 0 .. 100 over plot rows 15 .. 262: centre row 138.
    MarkerGeometry g;
    g.hi = 100;
    g.lo = 0;
    g.plotTop = 15;
    g.plotBottom = 262;
    g.halfHeight = 7;
    // The marker points with its middle, so its top lies halfHeight above the row it stands for:
    // row 15 means a top of 8.
    EXPECT_EQ(LevelForMarkerTop(g, g.plotTop - g.halfHeight), 100.0f) << "top of the plot";
    EXPECT_EQ(LevelForMarkerTop(g, 138 - 7), 50.0f) << "centre";
    // Ten rows below the centre are about 4.0 on this axis, taken as a whole 4, hence 46.
    EXPECT_EQ(LevelForMarkerTop(g, 138 - 7 + 10), 46.0f) << "the centre value minus a whole number";
    EXPECT_EQ(MarkerTopForLevel(g, 50.0f), 131);
    EXPECT_EQ(MarkerTopForLevel(g, 100.0f), 8);
    // The middle of the marker may reach both edges of the plot, so the top is held between 8 and
    // 255.
    EXPECT_EQ(LimitMarkerTop(g, 400), 262 - 7) << "below the plot: back on the bottom limit";
    EXPECT_EQ(LimitMarkerTop(g, -30), 15 - 7);
    EXPECT_EQ(LimitMarkerTop(g, 100), 100);
    // An empty plot gives the centre value, not a division by zero.
    g.plotBottom = g.plotTop;
    EXPECT_EQ(LevelForMarkerTop(g, 40), 50.0f);
}

} // namespace
