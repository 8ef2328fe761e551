#pragma once
// A fake for the program's clock (platform/Clock.h), installed with setClock
// or ScopedClock.

#include <QtGlobal>
#include <functional>

#include "platform/Clock.h"

namespace qvl {

// A clock that moves only when told: waits and sleeps advance it at once. It
// counts microseconds; the tick count is its whole milliseconds.
// `onProcessEvents` runs wherever the real clock would let events run, so a
// test can act as the user in the middle of a loop.
class FakeClock final : public Clock {
public:
    quint32 tickCount() override { return m_now; }
    void wait(int ms) override;
    // Events run once (`onProcessEvents`); unless `done` is true then, the
    // clock moves on to the end of the wait.
    void waitUntil(int ms, const std::function<bool()> &done) override;
    void processEvents() override;
    void sleep(int ms) override { advance(ms); }
    qint64 microseconds() override { return static_cast<qint64>(m_now) * 1000 + m_us; }
    void sleepMicroseconds(qint64 us) override { advanceMicroseconds(us); }

    void advance(int ms) { m_now += static_cast<quint32>(ms); }
    void advanceMicroseconds(qint64 us);
    // Sets the tick count; the microseconds start the millisecond afresh.
    void setNow(quint32 now)
    {
        m_now = now;
        m_us = 0;
    }

    std::function<void()> onProcessEvents;
    int processEventsCalls = 0;

private:
    quint32 m_now = 1000;
    qint64 m_us = 0; // within the current millisecond
};

} // namespace qvl
