#include "state/MonitorState.h"

namespace qvl {

MonitorShared Monitor;

} // namespace qvl
