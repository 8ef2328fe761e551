// PC_TOOL.xml: the PC tools of the sample drive's type, their names,
// programs and folders.

#include "FuzzSupport.h"

#include "files/PcTools.h"

using namespace qvl;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::writeInput(QStringLiteral("PC_TOOL.xml"), data, size);
    PcToolListRead();
    return 0;
}
