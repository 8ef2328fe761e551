// The parameter writer unit's configuration file (".cfg" with "Created By"):
// checksum, items, identity and the load into the sample drive's parameter set.

#include "FuzzSupport.h"

#include "files/ParaOpen.h"
#include "files/WriterUnitFile.h"

using namespace qvl;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::resetParameterSet();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QStringList lines = fuzz::linesOf(data, size);
    WriterCfgChecksumMatches(bytes);
    WriterCfgItems items;
    const OpenPlan plan = PlanWriterUnitOpen(lines, bytes, &items);
    if (plan.proceed)
        LoadWriterCfgValues(items, plan.capacity);
    // The items alone, as a reader that skips the identity check sees them.
    const WriterCfgItems direct = ReadWriterCfgItems(lines);
    if (direct.ok() && !direct.CFG_CNum.isEmpty())
        GetCfgVal(direct, direct.CFG_CNum.first());
    return 0;
}
