#pragma once
// The drive's run and stop commands from the monitoring window: a command
// word written to FA11 between writes of 1 and 0 to FA10, each one exchange.
// During a run the command waits for the end of the current sample and goes
// out with the run's command base.

#include <QString>

namespace qvl {

// The table rows (parameter indexes) of FA10 and FA11; -1 when absent.
struct DriveCommandRows {
    int fa10 = -1;
    int fa11 = -1;
};

// One write of a command word; false when it failed.
bool WriteDriveWord(int index, const QString &data);
// FA10 := 1, FA11 := code, FA10 := 0; false when a write failed.
bool SendDriveCommand(const DriveCommandRows &rows, int code);
// The commands that the run and stop commands left for the running loop,
// with `base`; each flag is cleared as its command goes out. False when a
// write failed.
bool SendPendingDriveCommands(const DriveCommandRows &rows, int base, bool &pendingRun, bool &pendingStop);

} // namespace qvl
