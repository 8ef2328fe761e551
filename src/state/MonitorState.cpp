/*
 * Defines the shared monitoring values and hands their reset to ResetForTests.
 */
#include "state/MonitorState.h"

#include "platform/ResetForTests.h"

namespace qvl {

MonitorShared Monitor;
static const ResetForTests monitorReset([] { Monitor.reset(); });

} // namespace qvl
