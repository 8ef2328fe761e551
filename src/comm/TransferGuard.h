#pragma once
// The transfer guard: the value written to the drive parameter FB91 (with
// "P") that decides which parameters the drive takes. The access value lets
// it take every parameter, the release value only the user range. The
// whole-table transfers write one of the two before they start; the
// maintenance login and the drive information write the access value, and so
// does a write of the rows a setting governs beyond the user range.

namespace qvl {

constexpr int kTransferGuardAccess = 1;
constexpr int kTransferGuardRelease = 0;

// Writes the guard value to FB91 with the width of its row. True when the
// drive took it, or when the type has no FB91 (nothing to guard). False
// when the write failed: the caller stops with message 3.
bool WriteTransferGuard(int value);

} // namespace qvl
