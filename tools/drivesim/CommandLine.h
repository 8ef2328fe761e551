#pragma once
// The command line of qarvelt-drivesim.

#include <QString>
#include <QStringList>

#include "DriveEngine.h"

namespace drivesim {

struct Options {
    QString typeFolder;
    DriveConfig drive;
    QString linkPath;
    QString logFile;
    bool help = false;
};

// Parses the arguments after the program name. False with the reason.
bool parseCommandLine(const QStringList &arguments, Options *options, QString *error);
QString usage();

} // namespace drivesim
