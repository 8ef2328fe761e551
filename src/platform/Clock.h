#pragma once
// The program's clock. Waits that let events run and the tick count go
// through it, so that timing rules can be tested with a fake clock.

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
    // Sleeps without running events (the short pauses inside one exchange).
    virtual void sleep(int ms) = 0;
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
    void sleep(int ms) override;
};

// A clock that moves only when told: waits and sleeps advance it at once.
// `onProcessEvents` runs wherever the real clock would let events run, so a
// test can act as the user in the middle of a loop.
class FakeClock final : public Clock {
public:
    quint32 tickCount() override { return m_now; }
    void wait(int ms) override;
    void processEvents() override;
    void sleep(int ms) override { advance(ms); }

    void advance(int ms) { m_now += static_cast<quint32>(ms); }
    void setNow(quint32 now) { m_now = now; }

    std::function<void()> onProcessEvents;
    int processEventsCalls = 0;

private:
    quint32 m_now = 1000;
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
