// The real link against the simulated drive on a pseudo-terminal, in both
// protocols. Outcomes only: the machine may be slow.
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include "CommTestSupport.h"
#include "SimulatedDrive.h"
#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "platform/Log.h"
#include "comm/LinkCheck.h"
#include "comm/SerialPort.h"
#include "model/Datas.h"

using namespace qvl;
using namespace qvl::test;
using drivesim::DriveConfig;
using drivesim::Fault;
using drivesim::SimulatedDrive;

namespace {

enum class Proto { Maker, Modbus };

void PrintTo(Proto p, std::ostream *os)
{
    *os << (p == Proto::Maker ? "maker" : "modbus");
}

class EndToEnd : public ::testing::TestWithParam<Proto> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(types.load(commTypeFolder(), nullptr));
        modbus = GetParam() == Proto::Modbus;
    }
    void TearDown() override
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }

    void startDrive(DriveConfig config = DriveConfig())
    {
        config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        drive = std::make_unique<SimulatedDrive>(config, types);
        QString error;
        ASSERT_TRUE(drive->start(&error)) << error.toStdString();
        fixture.writeIni("Ports", {"COM1=" + drive->portPath()});
        // A generous time-out: a busy machine may be slow to answer.
        fixture.writeIni("Comms",
                         {QStringLiteral("Prtocol=%1").arg(modbus ? 1 : 0), "Baudrate=4", "Parity=1", "Delay=1000"});
        ListCommPorts();
        LoadCommSettings();
    }
    quint32 read(const char *comNo)
    {
        return TransactParameter(rowOf(comNo), QString(), Link.CommError, "R");
    }
    quint16 address(const char *comNo)
    {
        quint16 a = 0;
        ComNoToRegister(comNo, &a);
        return a;
    }

    LinkFixture fixture;
    drivesim::TypeTable types;
    std::unique_ptr<SimulatedDrive> drive;
    bool modbus = false;
};

TEST_P(EndToEnd, LinkCheckAndEveryParameterAsShipped)
{
    startDrive();
    // With the table window open, its selected transfers follow the check too.
    SharedActions::instance().setTableOpen(true);
    ASSERT_TRUE(CheckCommunication());
    EXPECT_EQ(Link.CommPortOpen, 1);
    EXPECT_EQ(Link.CommDcb.baudRate, 19200);
    EXPECT_EQ(Link.CommDcb.parity, LineSettings::Parity::Even);
    for (QAction *a : SharedActions::instance().transferCommands())
        EXPECT_TRUE(a->isEnabled());

    for (int row = 0; row <= Model.ParaLastIndex; ++row) {
        const QString comNo = Model.Parameters->ParaDat.Cells(0, row + 1);
        const quint16 reg = address(comNo.toLatin1().constData());
        quint32 expected = drive->ram(reg);
        if (modbus && isRow32Bit(row)) {
            // One register would give only the low half: nothing is sent.
            EXPECT_EQ(TransactParameter(row, QString(), Link.CommError, "R"), 0u) << comNo.toStdString();
            EXPECT_EQ(Link.CommError, 1) << comNo.toStdString();
            continue;
        }
        if (modbus || !isRow32Bit(row))
            expected &= 0xFFFF; // a long read gives the first of its five words
        EXPECT_EQ(TransactParameter(row, QString(), Link.CommError, "R"), expected) << comNo.toStdString();
        EXPECT_EQ(Link.CommError, 0) << comNo.toStdString();
    }
    // "r300" went out as F3 00.
    bool sawTrip = false;
    for (const drivesim::LoggedRequest &r : drive->requests())
        sawTrip |= r.address == 0xF300 && r.verdict == "answered";
    EXPECT_TRUE(sawTrip);
}

TEST_P(EndToEnd, WritesAreKeptAndReadBack)
{
    startDrive();
    ASSERT_TRUE(CheckCommunication());
    EXPECT_EQ(TransactParameter(rowOf("0001"), "555", Link.CommError, "W"), 555u);
    EXPECT_EQ(Link.CommError, 0);
    EXPECT_EQ(drive->eeprom(0x0001), 555u);
    EXPECT_EQ(read("0001"), 555u);

    TransactParameter(rowOf("0002"), "-7", Link.CommError, "P");
    EXPECT_EQ(Link.CommError, 0);
    EXPECT_EQ(drive->ram(0x0002), 0xFFF9u);
    EXPECT_EQ(read("0002"), 0xFFF9u); // unsigned: the caller decides the sign
    if (!modbus) {
        EXPECT_EQ(drive->eeprom(0x0002), 0xFFFBu); // P: RAM only
    }

    TransactCommNo("FA10", "3", Link.CommError, modbus, "P");
    EXPECT_EQ(Link.CommError, 0);
    EXPECT_EQ(drive->ram(0xFA10), 3u);
    EXPECT_EQ(TransactCommNo("FA10", QString(), Link.CommError, modbus, "R"), 3u);
}

TEST_P(EndToEnd, ThirtyTwoBitParameters)
{
    startDrive();
    ASSERT_TRUE(CheckCommunication());
    if (modbus) {
        EXPECT_EQ(TransactParameter(rowOf("0102"), "40000", Link.CommError, "W"), 40000u);
        EXPECT_EQ(drive->ram(0x0102), 40000u);
        // Beyond 16 bits the write is refused and nothing reaches the drive.
        drive->clearRequests();
        TransactParameter(rowOf("0102"), "123456", Link.CommError, "W");
        EXPECT_EQ(Link.CommError, 1);
        EXPECT_EQ(drive->ram(0x0102), 40000u);
        EXPECT_TRUE(drive->requests().isEmpty());
    } else {
        EXPECT_EQ(TransactParameter(rowOf("0102"), "123456", Link.CommError, "W"), 123456u);
        EXPECT_EQ(drive->eeprom(0x0102), 123456u);
        EXPECT_EQ(read("0102"), 123456u);
    }
}

TEST_P(EndToEnd, StationModes)
{
    DriveConfig config;
    config.station = 3;
    startDrive(config);
    RSset.setAppendNo(true);
    RSset.IdNmb = "3";
    EXPECT_TRUE(CheckCommunication());
    EXPECT_EQ(read("0001"), 1234u);

    RSset.IdNmb = "4";
    EXPECT_FALSE(CheckCommunication());

    // No station: MODBUS slave 251 is answered; the maker's drive expects a station byte.
    RSset.setAppendNo(false);
    EXPECT_EQ(CheckCommunication(), modbus);

    // Broadcast: the maker's FF reaches a numbered drive; MODBUS slave 0 only when the drive answers it.
    RSset.setDouhou(true);
    EXPECT_EQ(CheckCommunication(), !modbus);
    CloseCommPort();
    drive->stop();
    config.broadcast = true;
    startDrive(config);
    RSset.setDouhou(true);
    EXPECT_TRUE(CheckCommunication());
}

TEST_P(EndToEnd, OtherLineSettingsOrAPulledCableGetNoAnswer)
{
    DriveConfig config;
    config.baud = 9600;
    config.parity = drivesim::Parity::None;
    startDrive(config);
    EXPECT_FALSE(CheckCommunication());
    EXPECT_EQ(Link.CommPortOpen, 0);
    ASSERT_TRUE(drive->waitForRequests(1, 5000));
    EXPECT_EQ(drive->requests().first().verdict, "line settings differ");

    fixture.writeIni("Comms", {"Baudrate=3", "Parity=0"});
    LoadCommSettings();
    EXPECT_TRUE(CheckCommunication());
    fixture.writeIni("Comms", {"Parity=2"});
    LoadCommSettings();
    EXPECT_FALSE(CheckCommunication());

    fixture.writeIni("Comms", {"Parity=0"});
    LoadCommSettings();
    drive->setConnected(false);
    EXPECT_FALSE(CheckCommunication());
    EXPECT_EQ(Link.CommPortOpen, 0);
    for (QAction *a : SharedActions::instance().driveToolCommands())
        EXPECT_FALSE(a->isEnabled());
    drive->setConnected(true);
    EXPECT_TRUE(CheckCommunication());
}

TEST_P(EndToEnd, FaultsOnTheLine)
{
    startDrive();
    ASSERT_TRUE(CheckCommunication());
    struct Case {
        const char *name;
        Fault fault;
        bool good;
        bool makerOnly;
        bool modbusOnly;
    } cases[] = {
        {"late within the time-out", Fault::late(40), true, false, false},
        {"answer in pieces", Fault::pieces(3, 30), true, false, false},
        {"more than the buffer holds", Fault::extra(QByteArray(40, '\x11')), true, false, false},
        {"leading garbage", Fault::garbage(QByteArray(1, '\0')), false, false, false},
        {"bad sum or CRC", Fault::badCheck(), false, false, false},
        {"wrong address", Fault::wrongAddress(), false, false, false},
        {"wrong function code or command letter", Fault::wrongFunction(4), false, false, false},
        {"exception answer or NAK", Fault::exception(2), false, false, false},
        {"lower-case command letter", Fault::lowerCase(), true, true, false},
        {"station byte added", Fault::extraStation(1), false, true, false},
        {"silence", Fault::silence(), false, false, false},
    };
    for (const Case &c : cases) {
        if ((c.makerOnly && modbus) || (c.modbusOnly && !modbus))
            continue;
        drive->addFault(c.fault);
        const quint32 value = read("0001");
        EXPECT_EQ(Link.CommError, c.good ? 0 : 1) << c.name;
        EXPECT_EQ(value, c.good ? 1234u : 0u) << c.name;
        // The next exchange is not disturbed.
        EXPECT_EQ(read("0003"), 1234u) << c.name;
        EXPECT_EQ(Link.CommError, 0) << c.name;
    }
}

// Whatever goes wrong with one answer fails its own row and no other: the
// rows read after it hold exactly the drive's values, also when the faulty
// answer comes after its time-out (a MODBUS read answer does not name its
// register, so only the wait for a quiet line keeps it from the next row).
TEST_P(EndToEnd, AFaultFailsItsOwnRowAndTheNextRowsHoldTheDrivesValues)
{
    startDrive(); // time-out 1000 ms
    ASSERT_TRUE(CheckCommunication());
    const char *const rows[] = {"0001", "0002", "0003", "FE00", "FE01"};
    const char *const faulty = "0002";
    // Values of their own, so that a value taken for another row shows.
    for (quint32 i = 0; i < std::size(rows); ++i)
        drive->setValue(address(rows[i]), 101 + i);
    struct Case {
        const char *name;
        Fault fault;
        bool fails; // the faulty row fails
    } cases[] = {
        {"late beyond the time-out", Fault::late(1400), true},
        {"the answer's last piece beyond the time-out", Fault::pieces(3, 1400), true},
        {"cut short", Fault::cut(4), true},
        {"garbage before the answer", Fault::garbage(QByteArray("\xFF\x00\x5A", 3)), true},
        {"bad sum or CRC", Fault::badCheck(), true},
        {"wrong command letter or function code", Fault::wrongFunction(4), true},
        {"NAK or exception", Fault::exception(2), true},
        {"about another number, or from another slave", Fault::wrongAddress(), true},
        {"silence", Fault::silence(), true},
        {"late within the time-out", Fault::late(300), false},
        {"extra bytes after the answer", Fault::extra(QByteArray("\xAA\xBB", 2)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drive->addFault(c.fault.on(address(faulty)));
        for (quint32 i = 0; i < std::size(rows); ++i) {
            const quint32 value = read(rows[i]);
            const bool own = QLatin1String(rows[i]) == QLatin1String(faulty);
            if (own && c.fails) {
                EXPECT_EQ(Link.CommError, 1) << rows[i] << " read " << value;
                continue;
            }
            EXPECT_EQ(Link.CommError, 0) << rows[i];
            EXPECT_EQ(value, 101 + i) << rows[i];
        }
        drive->clearFaults();
    }
}

TEST_P(EndToEnd, StaleAnswerIsNotTakenForTheNextParameter)
{
    startDrive();
    ASSERT_TRUE(CheckCommunication());
    // The answer about 0001 comes after its time-out, while 0002 is awaited:
    // it is stepped over, and 0002 takes its own answer that follows. A
    // MODBUS read answer names no register: the write echo does.
    const char *command = modbus ? "P" : "R";
    drive->addFault(Fault::late(1000));
    drive->addFault(Fault::late(3000));
    Link.CommTimeout = 100;
    TransactParameter(rowOf("0001"), "1", Link.CommError, command);
    EXPECT_EQ(Link.CommError, 1);
    Link.CommTimeout = 5000;
    clearLog();
    EXPECT_EQ(TransactParameter(rowOf("0002"), "2", Link.CommError, command), modbus ? 2u : 0xFFFBu);
    EXPECT_EQ(Link.CommError, 0);
    ASSERT_EQ(loggedLines().filter("answered").size(), 1);
    EXPECT_TRUE(loggedLines().filter("answered")[0].contains("Exchange about 0001")) << loggedLines().join('\n').toStdString();
}

TEST_P(EndToEnd, PortIsHeldExclusivelyAndReleased)
{
    startDrive();
    ASSERT_TRUE(CheckCommunication());
    int exclusive = 0;
    ASSERT_EQ(::ioctl(drive->slaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    QString why;
    EXPECT_FALSE(TermiosPort::open(drive->portPath(), &why));
    EXPECT_FALSE(why.isEmpty());

    CloseCommPort();
    ASSERT_EQ(::ioctl(drive->slaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_TRUE(TermiosPort::open(drive->portPath(), &why));
}

TEST_P(EndToEnd, ProbeWithoutStartCharacterGetsNoAnswer)
{
    startDrive();
    ASSERT_TRUE(CheckCommunication());
    drive->clearRequests();
    // The next ask of the same number waits out the span of the first: short.
    Link.CommTimeout = 100;
    RSset.NoStartChar = 1;
    TransactCommNo("0000", QString(), Link.CommError, modbus, "R");
    // MODBUS builds the usual request; the maker's drive sees no "/".
    EXPECT_EQ(Link.CommError, modbus ? 0 : 1);
    ASSERT_TRUE(drive->waitForRequests(1, 5000));
    EXPECT_EQ(drive->requests().first().verdict, modbus ? "answered" : "no start");
    EXPECT_EQ(TransactCommNo("0000", QString(), Link.CommError, modbus, "R"), 0u);
    EXPECT_EQ(Link.CommError, 0);
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, EndToEnd, ::testing::Values(Proto::Maker, Proto::Modbus),
                         [](const auto &info) { return info.param == Proto::Maker ? "Maker" : "Modbus"; });

} // namespace
