// The monitor file (".mon"): a recording read back and its settings checked
// against the window's bounds, and what reads whole is written and read
// again, each sample not read still marked so.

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
    if (!read.ok())
        return 0;
    MonitorFileLimits limits;
    limits.ItemCount = 60;
    (void)monitorFileMisfit(read, limits);
    const MonitorFileRead again = readMonitorFileLines(monitorFileLines(read.data));
    if (again.ok() != read.ok() || again.data.Rows.size() != read.data.Rows.size())
        __builtin_trap();
    for (qsizetype r = 0; r < read.data.Rows.size(); ++r)
        for (int i = 0; i < 10; ++i)
            if (again.data.Rows[r].Unread[i] != read.data.Rows[r].Unread[i])
                __builtin_trap(); // a mark lost or made up on the way
    return 0;
}
