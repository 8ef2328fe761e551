#pragma once
// Identification of the connected drive: which catalogue type, CPU version
// and capacity it is, read over the open link (a parameter file's values
// are judged the same way); and the two checks of the main window built on
// it: the check before a transfer (the connected drive against the selected
// type, asking the user on a mismatch) and its quiet form used by the
// multi-rating and time-unit check. The matching itself, on values however
// come by, is model/IdentityMatch.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

#include "model/IdentityMatch.h"
#include "model/TypeData.h"
#include "platform/MessageService.h"

namespace qvl {

// The main window's identification on its catalogue lists (MainData).
// Source 0 reads each identification number from the drive once (over the
// open link); source 1 takes the values from ParaNoList / ParaValueList.
// Result 1 found (type and CPU index set; the capacity index set when the
// capacity is found), 0 not found (the type index is set when some pair's
// type and area matched), -1 a type.xml missing or an error (shown, except
// for a missing file). The indexes are written only where something was
// found; callers preset them to -1.
int TypeXmlCheck(int *typeIdx, int *capaIdx, int *cpuIdx, int source);

// The start-up form's identification on its own lists and type data root,
// reading through its own transaction. The indexes are set to 0 first; the
// capacity index is the first match, and a warning ("Message137") is shown
// when not exactly one capacity matches. Errors are captioned
// "Ttype::TypeXmlCheck"; capacity list errors as `capaStyle` says. Boxes
// are placed by the form's rule (centred over its frame).
int StartupTypeXmlCheck(CatalogueLists &lists, const QString &dataRootName, const CapaListStyle &capaStyle,
                        const IdDriveReader &read, int *typeIdx, int *capaIdx, int *cpuIdx,
                        const Placement &placement = Placement::centredOver(QRect(25, 25, 358, 327)));

// Before a transfer: identifies the connected drive (the link is open) and
// compares it with CurrentInverter. Sets MainData.TypeCheck and FormCheck
// when type and area, and capacity, match; clears CPUCheck. With the option
// TypCapChk on, a mismatch is shown: a warning alone when only the CPU
// version differs (CHECK_CPU_VER "1") or when comparing (WorkMode 2), else a
// question whose OK opens the options and runs the link check again and
// whose Cancel checks ComCancel. Identity reads that failed are named in
// the box as the link failing.
void DriveTypeCheck();

// 1 when the connected drive's type form, or (with CHECK_CPU_VER "1") its
// CPU version label, differs from CurrentInverter, after a warning; else 0.
// TypeNotChecked, without a box, when it looked different because a read of
// its identity failed: the link failed, the type is unknown.
constexpr int TypeNotChecked = 2;
int TypeChangeCheck();

// What the drive checks ask of windows. The windows install these; without
// them the step is left out.
struct DriveCheckWindows {
    // Shows the environment options dialog modally.
    std::function<void()> ShowOptionsDialog;
};
extern DriveCheckWindows DriveCheckUi;

} // namespace qvl
