#include "model/TypeData.h"

namespace qvl {

TMainData MainData;

} // namespace qvl
