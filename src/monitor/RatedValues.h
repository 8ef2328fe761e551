#pragma once
// The drive's rated current and voltage, which scale the current/voltage
// view of the parameter table and the monitor's values.

namespace qvl {

// Recomputes Monitor.VoltageBase and Monitor.CurrentBase: from the table
// (FE71, else the voltage class of the capacity form; FE70, else FB58), or,
// with the option "Get Current/Voltage Base using On-Line" and a working
// link, from the drive. Leaves the port as the reads leave it.
void UpdateCurrentVoltageBase();

} // namespace qvl
