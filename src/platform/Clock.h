#pragma once
// The program's clock. Waits that let events run and the tick count go
// through it, so that timing rules can be tested with a fake clock (the
// test support's FakeClock).

#include <QtGlobal>
#include <functional>

namespace qvl {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
    virtual quint32 tickCount() = 0;
    // Waits `ms` milliseconds while pending events run (no busy spinning).
    virtual void wait(int ms) = 0;
    // Lets pending events run once.
    virtual void processEvents() = 0;
    // Waits at most `ms` milliseconds while pending events run, and ends
    // as soon as `done` gives true. `done` is asked whenever the events that
    // came have run, not in a spin. (This plain form asks once, after events
    // ran once, and else waits the whole time.)
    virtual void waitUntil(int ms, const std::function<bool()> &done)
    {
        processEvents();
        if (!done())
            wait(ms);
    }
    // Sleeps without running events (the short pauses inside one exchange).
    virtual void sleep(int ms) = 0;
    // Microseconds since the same start as the tick count, not wrapping: the
    // silences of the line are a few ticks long and need finer steps.
    virtual qint64 microseconds() { return static_cast<qint64>(tickCount()) * 1000; }
    // Sleeps `us` microseconds without running events.
    virtual void sleepMicroseconds(qint64 us) { sleep(static_cast<int>((qMax<qint64>(0, us) + 999) / 1000)); }
};

// The clock in use; the system clock unless a test installed another.
Clock &programClock();
// Installs a clock (not owned); nullptr goes back to the system clock.
void setClock(Clock *c);

class SystemClock final : public Clock {
public:
    quint32 tickCount() override;
    void wait(int ms) override;
    void processEvents() override;
    // A QEventLoop ended by a QTimer, or by `done` asked each time the loop
    // is about to sleep.
    void waitUntil(int ms, const std::function<bool()> &done) override;
    void sleep(int ms) override;
    qint64 microseconds() override;
    void sleepMicroseconds(qint64 us) override;
};

// Installs a clock for the lifetime of a scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock &c) { setClock(&c); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

} // namespace qvl
