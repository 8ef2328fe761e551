// qarvelt-drivesim: a simulated drive on a pseudo-terminal.
#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdio>

#include "CommandLine.h"
#include "DriveMonitor.h"
#include "DrivePanel.h"
#include "SimulatedDrive.h"
#include "platform/IniFile.h"

// Everything about the drive is set up before start(), since requests can arrive from then on. The
// link, the ini entry and the printed path follow in that order, and the teardown runs after a
// stop signal. The exit code is 2 for a bad command line, a rejected live item included, and 1 for
// any other failure.
int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    drivesim::Options options;
    QString error;
    if (!drivesim::parseCommandLine(args, &options, &error)) {
        std::fprintf(stderr, "qarvelt-drivesim: %s\n\n%s", qPrintable(error), qPrintable(drivesim::usage()));
        return 2;
    }
    if (options.help) {
        std::fputs(qPrintable(drivesim::usage()), stdout);
        return 0;
    }

    drivesim::TypeTable table;
    if (!table.load(options.typeFolder, &error)) {
        std::fprintf(stderr, "qarvelt-drivesim: %s\n", qPrintable(error));
        return 1;
    }

    // Stop on SIGINT or SIGTERM, taken synchronously below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // This must come before the drive starts its threads, which inherit the mask. A thread with
    // these signals unblocked could take one with its default action and end the process before
    // the link and the ini entry are removed. A signal that arrives during the setup stays pending
    // until sigwait().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    drivesim::SimulatedDrive drive(options.drive, table);
    if (!drivesim::applyIdentity(drive, table, options.identity, &error)) {
        std::fprintf(stderr, "qarvelt-drivesim: %s\n", qPrintable(error));
        return 1;
    }
    drivesim::applyInformation(drive, table, options.information);
    for (quint16 number : drivesim::settingNumbers(table))
        drive.setWriteEffect(number, options.settingEffect);
    for (const drivesim::Fault &fault : options.faults)
        drive.addFault(fault);
    const std::shared_ptr<drivesim::DrivePanel> panel = drivesim::installPanel(drive);
    if (!options.panelScript.isEmpty())
        panel->setScript(options.panelScript);
    // A negative fd01 means that none was given. The monitor is handed the same number further
    // down, once it exists.
    if (options.fd01 >= 0)
        drive.setValue(0xFD01, static_cast<quint32>(options.fd01));
    // The live monitor values: the clock starts now.
    const std::shared_ptr<drivesim::DriveMonitor> monitor = drivesim::installMonitor(drive, table, panel);
    if (options.fd01 >= 0)
        monitor->setStatusBits(static_cast<quint32>(options.fd01));
    monitor->setRampRate(options.rampRate);
    for (const drivesim::LiveItem &item : options.live) {
        if (!monitor->setLive(item.comNo, item.shape, &error)) {
            std::fprintf(stderr, "qarvelt-drivesim: --live: %s\n", qPrintable(error));
            return 2;
        }
    }
    for (const drivesim::AlarmChange &change : options.alarms)
        monitor->addAlarmChange(change);
    for (const drivesim::TripEvent &trip : options.trips)
        monitor->addTrip(trip);
    // Set before start(), so that the file misses none of the first requests.
    if (!options.logFile.isEmpty() && !drive.setLogFile(options.logFile, &error)) {
        std::fprintf(stderr, "qarvelt-drivesim: %s\n", qPrintable(error));
        return 1;
    }
    if (!drive.start(&error)) {
        std::fprintf(stderr, "qarvelt-drivesim: %s\n", qPrintable(error));
        return 1;
    }
    // The path is known only now, as start() opens the terminal. From here on a failure also has
    // to stop the drive and undo what was already put in place.
    const QString path = drive.portPath();
    if (!options.linkPath.isEmpty() && !drivesim::placeLink(options.linkPath, path, &error)) {
        std::fprintf(stderr, "qarvelt-drivesim: %s\n", qPrintable(error));
        drive.stop();
        return 1;
    }
    // The program reaches the drive under a port name of its ini, written
    // by the program's own ini rules (the rest of the file stays as it is).
    const QString mapped = options.linkPath.isEmpty() ? path : options.linkPath;
    if (!options.programIni.isEmpty()) {
        qvl::IniFile ini(options.programIni);
        if (!ini.writeString(QStringLiteral("Ports"), options.portName, mapped)) {
            std::fprintf(stderr, "qarvelt-drivesim: %s: %s\n", qPrintable(options.programIni),
                         qPrintable(ini.lastError()));
            drive.stop();
            // Removing a symbolic link takes away the link itself, not the terminal it points to.
            if (!options.linkPath.isEmpty())
                QFile::remove(options.linkPath);
            return 1;
        }
    }
    // Everything is in place once the terminal is printed.
    std::printf("%s\n", qPrintable(path));
    // Output to a pipe is buffered in full, so without the flush a script waiting for the path
    // would see nothing until the process ends.
    std::fflush(stdout);
    const drivesim::DriveConfig &c = options.drive;
    // The summary goes to stderr, which leaves the path as the only line on stdout. A negative
    // station is left out of it.
    std::fprintf(stderr, "qarvelt-drivesim: %s (%d parameters), %s, %d bps, %s parity%s%s\n",
                 qPrintable(table.typeName.isEmpty() ? table.tablePath : table.typeName),
                 static_cast<int>(table.entries.size()),
                 c.protocol == drivesim::Protocol::Maker ? "maker's protocol" : "MODBUS-RTU", c.baud,
                 c.parity == drivesim::Parity::None ? "no" : c.parity == drivesim::Parity::Even ? "even" : "odd",
                 c.station >= 0 ? qPrintable(QStringLiteral(", station %1").arg(c.station)) : "",
                 c.broadcast ? ", broadcast" : "");

    int received = 0;
    // The main thread sleeps here while the drive answers on its own thread. Which signal came
    // does not matter, as all three lead to the same shutdown.
    sigwait(&stopSignals, &received);

    drive.stop();
    if (!options.programIni.isEmpty()) {
        qvl::IniFile ini(options.programIni);
        // The entry is deleted only if it still holds what this run wrote. If the port name has
        // been pointed elsewhere in the meantime, the newer value stays.
        if (ini.readString(QStringLiteral("Ports"), options.portName) == mapped)
            ini.deleteKey(QStringLiteral("Ports"), options.portName);
    }
    if (!options.linkPath.isEmpty())
        QFile::remove(options.linkPath);
    return 0;
}
