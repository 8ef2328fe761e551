#pragma once
// A fake for the program's clock (platform/Clock.h), installed with setClock
// or ScopedClock.

#include <QtGlobal>
#include <functional>

#include "platform/Clock.h"

namespace qvl {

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

} // namespace qvl
