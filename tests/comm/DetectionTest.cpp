// The settings dialog's drive detection against the simulated drive on a
// pseudo-terminal: the rows at which a drive is found, as the drive's request
// log shows them, and the dialog from detection to a working link. Outcomes
// only: the machine may be slow.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "CommTestSupport.h"
#include "SimulatedDrive.h"
#include "comm/CommSetup.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkLamp.h"
#include "comm/QVL_COM.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "state/AppState.h"

using namespace qvl;
using namespace qvl::test;
using drivesim::DriveConfig;
using drivesim::SimulatedDrive;

namespace {

class DriveDetection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(types.load(commTypeFolder(), nullptr)); }
    void TearDown() override
    {
        delete RSsetForm.data();
        CloseCommPort();
        for (auto &d : drives)
            d->stop();
    }
    // Starts a drive on the next port name (COM1, COM2, ...).
    SimulatedDrive *startDrive(const DriveConfig &config)
    {
        drives.push_back(std::make_unique<SimulatedDrive>(config, types));
        QString error;
        EXPECT_TRUE(drives.back()->start(&error)) << error.toStdString();
        fixture.writeIni("Ports", {QStringLiteral("COM%1=").arg(drives.size()) + drives.back()->portPath()});
        return drives.back().get();
    }
    // Lists the ports and loads [Comms] with that time-out.
    void loadSettings(int delayMs, const QStringList &more = {})
    {
        fixture.writeIni("Comms", QStringList{QStringLiteral("Delay=%1").arg(delayMs)} + more);
        ListCommPorts();
        LoadCommSettings();
    }
    static QString raw(const drivesim::LoggedRequest &r) { return hexText(r.raw); }

    LinkFixture fixture;
    drivesim::TypeTable types;
    std::vector<std::unique_ptr<SimulatedDrive>> drives;
};

TEST_F(DriveDetection, MakerDriveAt19200EvenIsFoundAtRowTwoAfterFourProbes)
{
    SimulatedDrive *drive = startDrive(DriveConfig{.protocol = drivesim::Protocol::Maker, .baud = 19200});
    loadSettings(1000);
    DetectDrive();
    EXPECT_EQ(RSset.FoundPort, 0);
    EXPECT_EQ(RSset.FoundProtocol, 0);
    EXPECT_EQ(RSset.FoundSpeed, 4);
    EXPECT_EQ(RSset.FoundParity, 1);
    EXPECT_EQ(Link.CommPortOpen, 1); // left open at the found settings
    EXPECT_EQ(Link.CommDcb.baudRate, 19200);

    const QList<drivesim::LoggedRequest> log = drive->requests();
    ASSERT_EQ(log.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(log[i].verdict, "answered") << i << log[i].verdict.toStdString();
    // Row 0: the read of "0000", then the same without its start byte.
    EXPECT_EQ(raw(log[0]), "2F 52 00 00 81");
    EXPECT_EQ(raw(log[1]), "52 00 00 52");
    // Row 1: MODBUS-RTU to slave 251, the one-shot request the same.
    EXPECT_EQ(raw(log[2]), "FB 03 00 00 00 01 90 50");
    EXPECT_EQ(raw(log[3]), "FB 03 00 00 00 01 90 50");
    EXPECT_EQ(log[4].verdict, "answered");
}

TEST_F(DriveDetection, ADriveAt4800IsNeverFound)
{
    SimulatedDrive *drive = startDrive(DriveConfig{.baud = 4800});
    // Nothing answers: a short time-out keeps the test short.
    loadSettings(30);
    RSset.FoundPort = 7;
    EXPECT_FALSE(DetectDriveSettings());
    EXPECT_EQ(RSset.FoundProtocol, 99);
    EXPECT_EQ(RSset.FoundSpeed, 99);
    EXPECT_EQ(RSset.FoundParity, 99);
    EXPECT_EQ(RSset.FoundPort, 7);
    // Two probes a row: 15 rows of the maker's read and its one-shot (5 and
    // 4 bytes), 15 of MODBUS-RTU (8 and 8). The drive logs what it could not
    // take as one piece per silence, and a busy machine may join two probes
    // into one piece: count the bytes. The last probes went unanswered: the
    // drive may log them a moment later.
    const auto bytesLogged = [drive] {
        qsizetype n = 0;
        for (const drivesim::LoggedRequest &r : drive->requests())
            n += r.raw.size();
        return n;
    };
    const qsizetype probeBytes = 15 * (5 + 4) + 15 * (8 + 8);
    for (QDeadlineTimer until(10000); bytesLogged() < probeBytes && !until.hasExpired();)
        QThread::msleep(20);
    EXPECT_EQ(bytesLogged(), probeBytes);
    ASSERT_EQ(fixture.folder.boxes.shown.size(), 1);
    EXPECT_EQ(fixture.folder.boxes.shown[0].request.text, Msg(3));
    // The settings stay as they were.
    EXPECT_EQ(RSset.CommSpeed, 4);
}

TEST_F(DriveDetection, MODBUSProbesAddressSlave251OrTheSetNumber)
{
    SimulatedDrive *drive = startDrive(
        DriveConfig{.protocol = drivesim::Protocol::Modbus, .baud = 9600, .parity = drivesim::Parity::Even, .station = 5});
    loadSettings(1000);
    DetectDrive();
    EXPECT_EQ(RSset.FoundProtocol, 1);
    EXPECT_EQ(RSset.FoundSpeed, 3);
    EXPECT_EQ(RSset.FoundParity, 1);
    EXPECT_EQ(drive->requests().last().station, 251);

    drive->clearRequests();
    loadSettings(1000, {"AppendNo=1", "ID=5"});
    DetectDrive();
    EXPECT_EQ(RSset.FoundProtocol, 1);
    EXPECT_EQ(drive->requests().last().station, 5);
    EXPECT_EQ(drive->requests().last().verdict, "answered");
}

TEST_F(DriveDetection, TheSelectedPortIsTriedFirst)
{
    SimulatedDrive *first = startDrive(DriveConfig{.baud = 4800});
    startDrive(DriveConfig{.baud = 9600});
    loadSettings(1000, {"Commport=COM2"});
    ASSERT_EQ(RSset.PortCount, 2);
    ASSERT_EQ(RSset.ComboBox1.Text(), "COM2");
    DetectDrive();
    EXPECT_EQ(RSset.FoundPort, 1);
    EXPECT_EQ(RSset.FoundSpeed, 3);
    EXPECT_TRUE(first->requests().isEmpty());
}

// The dialog: "Check the value with connected drive" finds a MODBUS-RTU drive
// at 9600 bps without parity (row 21), OK's link check reaches it, and the
// settings are kept for the program's next exchanges.
TEST_F(DriveDetection, TheDialogFindsTheDriveAndOkLinksToIt)
{
    SimulatedDrive *drive =
        startDrive(DriveConfig{.protocol = drivesim::Protocol::Modbus, .baud = 9600, .parity = drivesim::Parity::None});
    fixture.writeIni("Comms", {"Delay=400"});
    TRSset dialog;
    dialog.show();
    EXPECT_EQ(dialog.ComboBox1->count(), 1);
    EXPECT_TRUE(dialog.ComboBox1->itemText(0).contains(drive->portPath()));

    dialog.Button3->click();
    EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
    EXPECT_TRUE(dialog.ProtocolItem1->isChecked());
    EXPECT_EQ(dialog.CommSpeed->currentIndex(), 3);
    EXPECT_EQ(dialog.CommParity->currentIndex(), 0);
    // What changed shows in blue.
    EXPECT_EQ(dialog.CommSpeed->palette().color(QPalette::Text), QColor(Qt::blue));
    int answered = 0;
    for (const drivesim::LoggedRequest &r : drive->requests())
        answered += r.verdict == "answered";
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(drive->requests().size(), 43);

    LinkLamp::instance().failed();
    dialog.OkBtn->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_NE(LinkLamp::instance().image(), LinkLamp::Error);
    EXPECT_EQ(Link.CommPortOpen, 0);
    const IniFile ini(App.ProgramIniPath);
    EXPECT_EQ(ini.readInteger("Comms", "Prtocol", -1), 1);
    EXPECT_EQ(ini.readInteger("Comms", "Baudrate", -1), 3);
    EXPECT_EQ(ini.readInteger("Comms", "Parity", -1), 0);
    EXPECT_EQ(ini.readString("Comms", "Commport"), "COM1");

    // The program talks to the drive with what the dialog keeps.
    ASSERT_EQ(OpenCommPort(), 0);
    EXPECT_EQ(TransactCommNo("0001", QString(), Link.CommError, RSset.ProtocolGr1, "R"), drive->ram(0x0001));
    EXPECT_EQ(Link.CommError, 0);
}

} // namespace
