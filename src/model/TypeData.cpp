/*
 * Defines the shared main-window lists and registers their reset for tests.
 */
#include "model/TypeData.h"

#include "platform/ResetForTests.h"

namespace qvl {

TMainData MainData;
static const ResetForTests mainDataReset([] { MainData.reset(); });

} // namespace qvl
