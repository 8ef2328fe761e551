#include "support/FakeClock.h"

namespace qvl {

void FakeClock::wait(int ms)
{
    advance(ms);
    processEvents();
}

void FakeClock::processEvents()
{
    ++processEventsCalls;
    if (onProcessEvents)
        onProcessEvents();
}

} // namespace qvl
