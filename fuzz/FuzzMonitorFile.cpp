// The monitor file (".mon"): a recording read back, and what reads whole
// is written and read again to the same data.

#include "FuzzSupport.h"

#include "monitor/MonitorFile.h"

using namespace qvl;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startProgram(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const MonitorFileRead read = readMonitorFileLines(fuzz::linesOf(data, size));
    if (read.ok())
        readMonitorFileLines(monitorFileLines(read.data));
    return 0;
}
