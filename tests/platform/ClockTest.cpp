#include <QTimer>
#include <gtest/gtest.h>

#include <ctime>
#include <sys/prctl.h>

#include "platform/Clock.h"

using namespace qvl;

namespace {

qint64 monotonicUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

} // namespace

// The line's silences are short sleeps timed finely: each lasts at least
// what was asked, and the thread's timer slack (which the sleep narrows
// while it lasts) is what it was before, for every other timer of the thread.
TEST(SystemClock, AShortSleepLastsWhatWasAskedAndLeavesTheTimerSlack)
{
    SystemClock clock;
    const int before = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    ASSERT_GT(before, 1000);
    for (const qint64 us : {1LL, 400LL, 1750LL, 4011LL, 1000000LL + 250LL}) {
        const qint64 start = monotonicUs();
        clock.sleepMicroseconds(us);
        EXPECT_GE(monotonicUs() - start, us) << us;
        EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL), before) << us;
    }
}

namespace {

// A wait that lets events run and ends early once what it waits for has
// come: it asks only when the events that came have run, so a wait with
// nothing coming asks a few times, not in a spin; and an event that brings
// it ends the wait long before its time.
TEST(SystemClock, AWaitUntilAsksAfterEventsOnlyAndEndsWhenItsConditionComes)
{
    SystemClock clock;
    int asked = 0;
    clock.waitUntil(100, [&] {
        ++asked;
        return false;
    });
    EXPECT_GE(asked, 1);
    EXPECT_LE(asked, 10);

    bool come = false;
    QTimer::singleShot(0, [&] { come = true; });
    const qint64 start = monotonicUs();
    clock.waitUntil(20000, [&] { return come; });
    EXPECT_TRUE(come);
    EXPECT_LT(monotonicUs() - start, 10000000);
}

} // namespace
