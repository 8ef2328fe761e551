// The arithmetic of a monitoring run without a window or a link: the
// deadline grid on the fake clock, the timing check, the drive command codes
// and the table value of one read.
#include <gtest/gtest.h>

#include "monitor/MonitorRun.h"
#include "support/FakeClock.h"

using namespace qvl;

namespace {

// Deadlines count from the start tick, start + n x period, not from the end of the previous
// sample. 0.5 s per division gives 100 ms a sample, five to a division.
TEST(SampleDeadlines, LateSampleDoesNotMoveLaterDeadlines)
{
    FakeClock clock;
    clock.setNow(5000);
    const SampleDeadlines grid(clock.tickCount(), SamplePeriodMs(0.5f));
    EXPECT_EQ(grid.deadline(0), 5000u);
    EXPECT_EQ(grid.deadline(1), 5100u);
    // Sample 1 takes 250 ms instead of 100: it ends after deadline 3.
    clock.advance(100);
    EXPECT_EQ(grid.remaining(1, clock.tickCount()), 0);
    // The clock now stands at 5350: deadline 2 (5200) is 150 ms past, so its remaining time is
    // negative, while deadline 4 (5400) is still 50 ms off.
    clock.advance(250);
    EXPECT_LT(grid.remaining(2, clock.tickCount()), 0);
    EXPECT_EQ(grid.remaining(4, clock.tickCount()), 50);
    EXPECT_EQ(grid.deadline(10), 6000u);
    EXPECT_EQ(grid.elapsed(clock.tickCount()), 350u);
}

// The product n x period is rounded, not the period itself. Rounding 50.5 to 51 first would put
// sample 1000 at 51000 instead of 50500.
TEST(SampleDeadlines, FractionalPeriodDoesNotDrift)
{
    // 0.35 s/div is 69.99999 ms in single precision.
    const SampleDeadlines grid(0, SamplePeriodMs(0.35f));
    EXPECT_EQ(grid.deadline(1), 70u);
    EXPECT_EQ(grid.deadline(3000), 210000u);
    const SampleDeadlines odd(0, SamplePeriodMs(0.25f) + 0.5f); // 50.5 ms
    EXPECT_EQ(odd.deadline(2), 101u);
    EXPECT_EQ(odd.deadline(1000), 50500u);
}

// The start lies 256 ticks before the 32-bit count wraps, so deadline 1 is the number 3244, far
// below the start. The remaining time therefore has to be the wrapped difference taken as signed:
// 3400 before the deadline, -100 after it.
TEST(SampleDeadlines, TickCountWraps)
{
    const quint32 start = 0xFFFFFF00u;
    const SampleDeadlines grid(start, 3500.0f);
    EXPECT_EQ(grid.deadline(1), start + 3500u);
    EXPECT_EQ(grid.remaining(1, start + 100u), 3400);
    EXPECT_EQ(grid.remaining(1, start + 3600u), -100);
    EXPECT_EQ(grid.elapsed(start + 3600u), 3600u);
}

// The last sample is planned at (points - 1) x period: 99 x 100 = 9900 and 2 x 3500 = 7000.
// Exactly 100 ms behind still passes, and so does a last stamp that is early.
TEST(TimingCheck, WarnsOnlyBeyond100Milliseconds)
{
    const struct {
        float secondsPerDiv;
        int points;
        qint64 lastStamp;
        bool late;
    } cases[] = {
        {0.5f, 100, 9900 + 100, false},
        {0.5f, 100, 9900 + 101, true},
        {17.5f, 3, 7000 + 101, true},
        {17.5f, 3, 7000 - 500, false},
        // One point: planned 0.
        {1.0f, 1, 100, false},
        {1.0f, 1, 101, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SamplesFellBehind(c.secondsPerDiv, c.points, c.lastStamp), c.late)
            << c.secondsPerDiv << " " << c.points << " " << c.lastStamp;
}

TEST(DriveCommands, Codes)
{
    // 17.5 s/div: 3500 ms, base 875 x 256.
    const int running = RunningCommandBase(SamplePeriodMs(17.5f));
    EXPECT_EQ(running, 224000);
    // The base is a multiple of 256, so its low byte is free for the order: 1 for run, 2 for stop.
    EXPECT_EQ(RunCommandCode(running), 224001);
    EXPECT_EQ(RunCommandCode(running) & 0xFFFF, 27393) << "what a 16-bit write carries";
    EXPECT_EQ(StopCommandCode(running), 224002);
    // Outside a run, from a read time of 26 ms.
    EXPECT_EQ(RunCommandCode(IdleCommandBase(26)), 1537);
    EXPECT_EQ(StopCommandCode(IdleCommandBase(26)), 1538);
    // The quarter of the time is cut to a whole number before the x 256: 26 ms gives 6 and 1536, 3
    // ms gives 0.
    EXPECT_EQ(IdleCommandBase(3), 0);
}

// A word is divided by the item's divisor. A bit item yields the third argument, here 15, when its
// bit is set and 0 when clear: 8 has bit 3 set, 7 does not. Where the text or bit number is bad,
// just the false result is checked, not the value.
TEST(SampleTableValue, WordsBitsAndBadTexts)
{
    MonitorSelect word;
    word.Divisor = 10.0f;
    MonitorSelect bit3;
    bit3.BitNo = QStringLiteral("3");
    MonitorSelect badBit;
    badBit.BitNo = QStringLiteral("x");
    const struct {
        const char *name;
        const MonitorSelect *item;
        const char *read;
        bool ok;
        double value;
    } cases[] = {
        {"word", &word, "1234", true, 123.4},
        {"negative word", &word, "-50", true, -5.0},
        {"unsigned 32-bit above 2^31-1", &word, "4294967295", true, 429496729.5},
        {"bit set", &bit3, "8", true, 15.0},
        {"bit clear", &bit3, "7", true, 0.0},
        {"not a number", &word, "abc", false, 0.0},
        {"empty read", &word, "", false, 0.0},
        {"bad bit number", &badBit, "8", false, 0.0},
    };
    for (const auto &c : cases) {
        double v = 0;
        EXPECT_EQ(SampleTableValue(QString::fromLatin1(c.read), *c.item, 15, &v), c.ok) << c.name;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.name;
        }
    }
}

} // namespace
