#pragma once
// A program folder of its own whose COM1 is the simulated drive of the KX120
// sample on a pseudo-terminal (19200 bps, even parity), the type's table in
// the parameter model and the port open: what the benchmarks of the link
// run against.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "state/AppState.h"

namespace qvl::bench {

inline const QString kSampleTypeFolder = QStringLiteral(QVL_SOURCE_DIR "/data/dat/KX120_V101");

class DriveOnCom1 {
public:
    // `prepare` sees the drive before it starts.
    DriveOnCom1(const drivesim::DriveConfig &config, bool modbus,
                const std::function<void(drivesim::SimulatedDrive &)> &prepare = {})
    {
        if (!types.load(kSampleTypeFolder, &error))
            return;
        drive = std::make_unique<drivesim::SimulatedDrive>(config, types);
        if (prepare)
            prepare(*drive);
        if (!drive->start(&error))
            return;

        setProgramFolder(dir.path());
        IniFile ini(App.ProgramIniPath);
        ini.writeString("Ports", "COM1", drive->portPath());
        ini.writeInteger("Comms", "Prtocol", modbus ? 1 : 0);
        ini.writeInteger("Comms", "Baudrate", 4);
        ini.writeInteger("Comms", "Parity", 1);
        setSystemSerialDeviceLister([] { return QStringList(); });

        TParameters *p = NewParameters();
        int row = 0;
        for (const drivesim::TypeEntry &e : types.entries) {
            p->ParaDat.Cells(PD::ComNo, row + 1) = e.comNo;
            p->ParaDat.Cells(PD::Byte, row + 1) = QString::number(e.bytes);
            ++row;
        }
        Model.ParaLastIndex = row - 1;
        RebuildComNoList();

        Link.reset();
        RSset.reset();
        ListCommPorts();
        LoadCommSettings();
        if (OpenCommPort() != 0)
            error = QStringLiteral("the port does not open");
    }
    ~DriveOnCom1()
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }
    DriveOnCom1(const DriveOnCom1 &) = delete;
    DriveOnCom1 &operator=(const DriveOnCom1 &) = delete;

    bool ok() const { return error.isEmpty(); }

    static drivesim::DriveConfig driveConfig(bool modbus, bool lineTime)
    {
        drivesim::DriveConfig config;
        config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        config.lineTime = lineTime;
        return config;
    }

    QTemporaryDir dir;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    QString error;
};

} // namespace qvl::bench
