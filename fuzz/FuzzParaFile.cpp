// Parameter files as the Open command reads them: the "###", "##" and "#"
// layouts (".qvl", ".dat", ".dlk"), the parameter-table export and a
// parameter list, recognised by their content, planned, then loaded into the
// sample drive's parameter set.

#include "FuzzSupport.h"

#include "files/ParaFile.h"
#include "files/ParaOpen.h"

using namespace qvl;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::resetParameterSet();
    const QStringList lines = fuzz::linesOf(data, size);
    const OpenedKind kind = RecogniseParaFile(QStringLiteral("input.qvl"), lines);
    if (kind == OpenedKind::WriterUnit || kind == OpenedKind::Keypad)
        return 0;
    ReadParaFileHeader(lines);
    OpenPlan plan = PlanTextFileOpen(kind, lines);
    if (!plan.proceed)
        return 0;
    // The load goes into the drive that is loaded: a switch of drive type
    // reads other type data, which the type data targets cover.
    plan.switchType = false;
    LoadPlannedValues(plan, lines);
    return 0;
}
