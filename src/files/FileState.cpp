/*
 * Defines the one shared FileState object and registers its reset for tests.
 */
#include "files/FileState.h"

#include "platform/ResetForTests.h"

namespace qvl {

ParaFileState FileState;
static const ResetForTests fileStateReset([] { FileState.reset(); });

} // namespace qvl
