#pragma once
// The rated current and voltage as the drive gave them: the values the
// option "Get Current/Voltage Base using On-Line" reads, standing for the
// table as it is when they are set (see PresentRatedBase).

#include "model/ValueHelpers.h"
#include "state/MonitorState.h"

namespace qvl::test {

inline void setRatedCurrent(double amps)
{
    Monitor.CurrentBase = amps;
    Monitor.BaseReadFor = RatedBaseKey();
}

inline void setRatedVoltage(double volts)
{
    Monitor.VoltageBase = volts;
    Monitor.BaseReadFor = RatedBaseKey();
}

} // namespace qvl::test
