#pragma once
// The command line of qarvelt-drivesim.

#include <QString>
#include <QStringList>

#include "DriveEngine.h"
#include "DriveProfile.h"

namespace drivesim {

struct Options {
    QString typeFolder;
    DriveConfig drive;
    IdentityProfile identity;
    // How writes of the multi-rating and time-unit numbers take effect.
    WriteEffect settingEffect;
    QString linkPath;
    QString logFile;
    bool help = false;
};

// Parses the arguments after the program name. False with the reason.
bool parseCommandLine(const QStringList &arguments, Options *options, QString *error);
QString usage();

} // namespace drivesim
