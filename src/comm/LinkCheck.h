#pragma once
// The link check that every command needing the drive runs first, and the
// busy lock that keeps the user off the main window while monitoring samples
// the drive.

namespace qvl {

// Opens the configured port and reads "0000" to prove that a drive answers
// (asked up to kLinkProbes times); enables or disables the commands that
// need the drive. True with the port left open for the caller. False when
// monitoring runs (nothing touched), when the port cannot be opened or when
// no probe was answered (port closed).
inline constexpr int kLinkProbes = 2;
bool CheckCommunication();

// Follows Monitor.MonitorRunning: while it is set the main window takes no
// input and the table's pop-up menu does not open by itself.
void UpdateBusyLock();

} // namespace qvl
