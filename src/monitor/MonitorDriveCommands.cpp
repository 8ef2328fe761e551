/*
 * Sends run and stop as three-write sequences and reports success from the link's shared error
 * state after each write.
 */
#include "monitor/MonitorDriveCommands.h"

#include "comm/CommState.h"
#include "comm/Link.h"
#include "monitor/MonitorRun.h"

namespace qvl {

bool WriteDriveWord(int index, const QString &data)
{
    TransactParameter(index, data, Link.CommError, QStringLiteral("P"));
    return Link.CommError == 0;
}

bool SendDriveCommand(const DriveCommandRows &rows, int code)
{
    bool ok = WriteDriveWord(rows.fa10, QStringLiteral("1"));
    // The write stands left of the && so that it still goes out after a failure; FA10 is thus set
    // back to 0 in any case.
    ok = WriteDriveWord(rows.fa11, QString::number(code)) && ok;
    ok = WriteDriveWord(rows.fa10, QStringLiteral("0")) && ok;
    return ok;
}

bool SendPendingDriveCommands(const DriveCommandRows &rows, int base, bool &pendingRun, bool &pendingStop)
{
    bool ok = true;
    if (pendingRun) {
        // Cleared before sending, so a failed command is not repeated at the next call. When both
        // are pending, run goes out before stop.
        pendingRun = false;
        ok = SendDriveCommand(rows, RunCommandCode(base)) && ok;
    }
    if (pendingStop) {
        pendingStop = false;
        ok = SendDriveCommand(rows, StopCommandCode(base)) && ok;
    }
    return ok;
}

} // namespace qvl
