#include "monitor/MonitorState.h"

namespace qvl {

MonitorShared Monitor;

} // namespace qvl
