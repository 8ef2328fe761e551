// The keypad's panel image against every fault of the simulated drive, in
// both protocols: an image that comes whole and checked is shown, anything
// else shows the link failure with the lamps kept, and the next good answer
// brings the panel back.
#include <gtest/gtest.h>

#include <QThread>
#include <functional>

#include "CommTestSupport.h"
#include "DrivePanel.h"
#include "SimulatedDrive.h"
#include "comm/CommState.h"
#include "comm/Keypad.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "state/AppState.h"

using namespace qvl;
using namespace qvl::test;
using drivesim::DriveConfig;
using drivesim::Fault;
using drivesim::SimulatedDrive;

namespace {

struct FaultCase {
    const char *name;
    std::function<Fault()> make;
    bool maker;  // the image is shown (maker's protocol)
    bool modbus; // the image is shown (MODBUS-RTU)
    int settleMs = 0; // the drive may still send this long after the read
};

// The time-out of these tests is 1000 ms (twice that for the maker's image).
const FaultCase kFaults[] = {
    {"Silence", [] { return Fault::silence(-1); }, false, false},
    {"LateWithinTheTimeOut", [] { return Fault::late(60); }, true, true},
    {"LateBeyondTheTimeOut", [] { return Fault::late(4500); }, false, false, 4500},
    {"AnswerInPieces", [] { return Fault::pieces(3, 60); }, true, true},
    {"GarbageBeforeTheAnswer", [] { return Fault::garbage(QByteArray("\xA5\x5A", 2), -1); }, false, false},
    {"BadSumOrCrc", [] { return Fault::badCheck(-1); }, false, false},
    // The maker's answer is taken by its number and sum, not its command letter.
    {"WrongFunction", [] { return Fault::wrongFunction(4, -1); }, true, false},
    {"ExceptionAnswer", [] { return Fault::exception(2, -1); }, false, false},
    {"WrongEcho", [] { return Fault::wrongAddress(-1); }, false, false},
    {"DriveDisappears", [] { return Fault::disappear(); }, false, false},
};

class KeypadFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        typeDir = fixture.folder.path() + "/dat/KX120_V100";
        ASSERT_TRUE(types.load(typeDir, nullptr));
        loadParameterRows(typeDir + "/KX120(Eng).inv");
        Model.CurrentInverter.TypeForm = "KX120";
        Model.CurrentInverter.CpuVer = "V100";
        App.TypeFolder = typeDir;
        App.TypeInfoIniPath = typeDir + "/Info.ini";
    }
    void TearDown() override
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }
    void startDrive(bool modbus)
    {
        CloseCommPort();
        if (drive)
            drive->stop();
        DriveConfig config;
        config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        drive = std::make_unique<SimulatedDrive>(config, types);
        panel = drivesim::installPanel(*drive);
        QString error;
        ASSERT_TRUE(drive->start(&error)) << error.toStdString();
        fixture.writeIni("Ports", {"COM1=" + drive->portPath()});
        fixture.writeIni("Comms", {modbus ? "Prtocol=1" : "Prtocol=0", "Baudrate=4", "Parity=1", "Delay=1000"});
        ListCommPorts();
        LoadCommSettings();
        // "12.50" with the RUN lamp in phase A, "S  1" with PC in phase B.
        panel->setScript(QByteArray::fromHex("DB063F6D00EC00064001"));
        ASSERT_TRUE(CheckCommunication());
    }

    LinkFixture fixture;
    QString typeDir;
    drivesim::TypeTable types;
    std::unique_ptr<SimulatedDrive> drive;
    std::shared_ptr<drivesim::DrivePanel> panel;
};

TEST_F(KeypadFaults, AnImageIsShownOnlyWhenItCameWholeAndChecked)
{
    for (const bool modbus : {false, true}) {
        startDrive(modbus);
        for (const FaultCase &c : kFaults) {
            if (c.name == std::string("ExceptionAnswer") && !modbus)
                continue; // the maker's protocol has none
            SCOPED_TRACE(std::string(modbus ? "MODBUS " : "maker ") + c.name);
            KeypadSession session;
            ASSERT_TRUE(session.KeyPadTransfer());
            session.updateDisplay();
            ASSERT_EQ(session.display(), QStringLiteral("1+50"));

            drive->addFault(c.make().on(0xFC10).reads());
            const bool shown = modbus ? c.modbus : c.maker;
            EXPECT_EQ(session.KeyPadTransfer(), shown);
            session.updateDisplay();
            // Phase A of the image, or the link failure with the lamps kept.
            EXPECT_EQ(session.display(), shown ? QStringLiteral("1+50") : QStringLiteral("coMe"));
            EXPECT_EQ(session.lamps(), LampRun);
            drive->clearFaults();
            QThread::msleep(static_cast<unsigned long>(c.settleMs));

            // The drive answers again: so does the panel.
            EXPECT_TRUE(session.KeyPadTransfer());
        }
    }
}

} // namespace
