#pragma once
// The command line of qarvelt-drivesim.

#include <QList>
#include <QString>
#include <QStringList>

#include "DriveEngine.h"
#include "DriveMonitor.h"
#include "DriveProfile.h"

namespace drivesim {

struct Options {
    QString typeFolder;
    DriveConfig drive;
    IdentityProfile identity;
    // --past-trips, --serial: what the drive tells of itself.
    InformationProfile information;
    // How writes of the multi-rating and time-unit numbers take effect.
    WriteEffect settingEffect;
    QString linkPath;
    QString logFile;
    // The program ini in which the port name is mapped to the drive's
    // terminal (its link when there is one), and that name.
    QString programIni;
    QString portName = QStringLiteral("COM1");
    // --fail-read / --fail-write: requests that get no answer; --fault: the
    // answers a bad line or a slow drive gives.
    QList<Fault> faults;
    // --panel: the ten panel bytes answered instead of the live panel.
    QByteArray panelScript;
    // --fd01: the value of the status number FD01.
    int fd01 = -1;
    // --live, --alarm, --trip-at, --ramp-rate: the live monitor values.
    QList<LiveItem> live;
    QList<AlarmChange> alarms;
    QList<TripEvent> trips;
    int rampRate = DriveMonitor::kDefaultRampRate; // 0.01 Hz per second
    bool help = false;
};

// One --fault option, KIND[:ARG][@WHERE], as the faults it adds
// (one for each number it names). False with the reason.
bool parseFaultSpec(const QString &spec, QList<Fault> *faults, QString *error);

// Parses the arguments after the program name. False with the reason.
bool parseCommandLine(const QStringList &arguments, Options *options, QString *error);
QString usage();

} // namespace drivesim
