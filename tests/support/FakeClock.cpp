#include "support/FakeClock.h"

namespace qvl {

void FakeClock::wait(int ms)
{
    advance(ms);
    processEvents();
}

void FakeClock::advanceMicroseconds(qint64 us)
{
    if (us <= 0)
        return;
    m_us += us;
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
