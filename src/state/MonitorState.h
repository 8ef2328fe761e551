#pragma once
// Values of the monitoring subsystem that other parts of the program read.

#include <QString>

namespace qvl {

struct MonitorShared {
    // 1 while a monitoring run samples the drive: the link is busy.
    bool MonitorRunning = false;
    // Rated current and voltage of the drive for the current/voltage view.
    double CurrentBase = 0.0;
    double VoltageBase = 0.0;
    // What the two were read from the drive beside (RatedBaseKey); empty
    // when they are the table's own.
    QString BaseReadFor;
    // The monitoring window's last link check.
    bool LinkOk = false;
    QString MonitorFolder;
    QString MonitorFileName;
    void reset() { *this = MonitorShared(); }
};
extern MonitorShared Monitor;

} // namespace qvl
