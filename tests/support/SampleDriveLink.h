#pragma once
// The sample drive's program folder with the simulated drive serving it on
// COM1 of the program ini, for the tests that talk to it over a real link.
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "DriveProfile.h"
#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"

namespace qvl::test {

// Starts the simulated drive of the sample type in `folder` (its type data
// loaded into `types`), answering as its capacity -0.4, in the maker's
// protocol or MODBUS-RTU, at its own line settings.
inline ::testing::AssertionResult startSampleTypeDrive(const ProgramFolder &folder, drivesim::TypeTable &types,
                                                       std::unique_ptr<drivesim::SimulatedDrive> &drive,
                                                       bool modbus)
{
    QString error;
    if (!types.load(folder.file(QStringLiteral("dat/KX120_V101")), &error))
        return ::testing::AssertionFailure() << error.toStdString();
    drivesim::DriveConfig config;
    config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
    drive = std::make_unique<drivesim::SimulatedDrive>(config, types);
    drivesim::IdentityProfile profile;
    profile.capacity = QStringLiteral("-0.4");
    if (!drivesim::applyIdentity(*drive, types, profile, &error) || !drive->start(&error))
        return ::testing::AssertionFailure() << error.toStdString();
    return ::testing::AssertionSuccess();
}

// Loads the sample drive into `folder`, starts the simulated drive of its
// type and points COM1 at it: the maker's protocol (or MODBUS-RTU), 19200
// bps, even parity, and a time-out generous for a busy machine (each failed
// read waits this long).
inline ::testing::AssertionResult serveSampleDriveOnCom1(ProgramFolder &folder, drivesim::TypeTable &types,
                                                         std::unique_ptr<drivesim::SimulatedDrive> &drive,
                                                         bool modbus = false, int timeoutMs = 700)
{
    if (!loadSampleDrive(folder))
        return ::testing::AssertionFailure() << "the sample drive did not load";
    QString error;
    if (!types.load(App.TypeFolder, &error))
        return ::testing::AssertionFailure() << error.toStdString();
    drivesim::DriveConfig config;
    config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
    drive = std::make_unique<drivesim::SimulatedDrive>(config, types);
    if (!drive->start(&error))
        return ::testing::AssertionFailure() << error.toStdString();
    pointCom1At(drive->portPath(), modbus, timeoutMs);
    return ::testing::AssertionSuccess();
}

} // namespace qvl::test
