// The parameter list (".pcl") merged into the sample drive's parameter set.

#include "FuzzSupport.h"

#include "files/PclFile.h"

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
    PclTypeBase(lines);
    PclMergeLines(lines);
    return 0;
}
