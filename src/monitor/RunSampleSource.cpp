#include "monitor/RunSampleSource.h"

#include "platform/Clock.h"

namespace qvl {

namespace {

// Longest stretch of a wait between two looks at the stop request and the
// drive commands; the wait itself is the clock's event-running wait.
constexpr int kWakeSliceMs = 10;

} // namespace

bool WaitForSample(const SampleDeadlines &grid, int k, RunSampleSource &source)
{
    Clock &clock = programClock();
    while (!source.stopRequested()) {
        source.betweenSamples();
        const quint32 now = clock.tickCount();
        source.waiting(now);
        const qint64 left = grid.remaining(k, now);
        if (left <= 0)
            break;
        clock.wait(static_cast<int>(qMin<qint64>(left, kWakeSliceMs)));
    }
    clock.processEvents();
    source.betweenSamples();
    return source.stopRequested();
}

double FailedReadValue(bool zeroOnError, bool hasPrevious, double previous)
{
    return zeroOnError || !hasPrevious ? 0.0 : previous;
}

} // namespace qvl
