#pragma once
// The monitoring window's drive-information and trip reports on its hidden
// lists (InvInfItem, InvInfComNo, fc90BuffNo, fc90Buff, AryMonNo) and the
// result window in use (ResultForm1), which the caller has made. The rules
// of both reports are in monitor/InverterInfo.h.

namespace qvl {

class TMonitoring;

// The drive-information report into ResultForm1's report; nothing without
// a result window. The window's two [InverterInfo] lists are refilled.
// False when the language file lists nothing (message 8 was shown).
bool ReadInverterInfo(TMonitoring &monitoring);

// The trip report's second part: the heading, then every monitor item of
// the drive type with its present value. Needs a ReadInverterInfo before.
void ReadAllMonitorValues(TMonitoring &monitoring);

// At the end of a monitoring run, with the link still open: nothing unless
// the run watched for a trip with "Display Data at Trip" (TripDatas) and
// read one (Tripped). Then the drive-information lines and the monitor
// values go into ResultForm1 (a result window of its own, deleted again,
// when the run made none), which is shown modally when "Display Data at
// Trip" is checked and enabled.
void ShowTripReport(TMonitoring &monitoring);

} // namespace qvl
