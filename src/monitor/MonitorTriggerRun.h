#pragma once
// The monitoring window's continuous layout as the options dialog switches
// to it when it closes; the window's own modes are its members
// (monitor/QVL_Mon.h).

#include "monitor/QVL_Mon.h"

namespace qvl {

inline void SetContinuousLayout(TMonitoring &m)
{
    m.SetContinuousLayout();
}

} // namespace qvl
