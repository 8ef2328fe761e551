/*
 * Provides the single notice object, created at the first instance() call.
 */
#include "state/ShownSetNotice.h"

namespace qvl {

ShownSetNotice &ShownSetNotice::instance()
{
    static ShownSetNotice notice;
    return notice;
}

} // namespace qvl
