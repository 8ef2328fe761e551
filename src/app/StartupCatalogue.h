#pragma once
// The start-up form's type and area numbers, read on its own catalogue lists
// and type data root with the model's type.xml loader. The main window's
// I_TypeNoSet goes on past a type whose type.xml fails; the form stops there
// and ends the start-up.

#include <QString>

#include "model/TypeData.h"
#include "platform/MessageService.h"

namespace qvl {

// Fills lists.I_TypeNo and lists.I_AreaNo, one entry for each I_TypeForm
// entry, from the first "Type" and "Area" entries of the type's first "Type"
// element ("99" where it has none); each type is looked up by its first
// CPU version (which leaves its CPU lists in `lists`). -1 at the first type
// whose type.xml is missing (silently) or cannot be read, parsed or lacks a
// value: read errors and a missing value are captioned `caption`, parse
// errors carry the message box caption; all with the error icon at
// `placement`. 1 when every type was read.
int StartupTypeNoSet(CatalogueLists &lists, const QString &dataRootName, const QString &caption,
                     const Placement &placement);

} // namespace qvl
