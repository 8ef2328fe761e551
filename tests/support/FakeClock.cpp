/*
 * Moves the fake time in one jump per call and lets the test's callback act around it: `wait`
 * jumps and then runs the callback, `waitUntil` runs it first.
 */
#include "support/FakeClock.h"

namespace qvl {

void FakeClock::wait(int ms)
{
    advance(ms);
    processEvents();
}

void FakeClock::waitUntil(int ms, const std::function<bool()> &done)
{
    const quint32 end = m_now + static_cast<quint32>(qMax(0, ms));
    processEvents();
    if (done())
        return;
    // Events may have moved the clock already.
    if (static_cast<qint32>(end - m_now) > 0)
        advance(static_cast<int>(end - m_now));
}

void FakeClock::advanceMicroseconds(qint64 us)
{
    if (us <= 0)
        return;
    m_us += us;
    // 1500 µs on top of 700 µs makes 2200: two ticks, 200 µs kept.
    m_now += static_cast<quint32>(m_us / 1000);
    m_us %= 1000;
}

void FakeClock::processEvents()
{
    ++processEventsCalls;
    if (onProcessEvents)
        onProcessEvents();
}

} // namespace qvl
