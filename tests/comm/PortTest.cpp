// The port directory, the port list and opening the configured port.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CommTestSupport.h"
#include "comm/CommState.h"
#include "support/FakePort.h"
#include "comm/Link.h"
#include "comm/LinkLamp.h"
#include "comm/PortDirectory.h"

using namespace qvl;
using namespace qvl::test;

namespace {

TEST(PortDirectory, IniNamesWinAndTheOtherNamesTakeTheSystemDevicesInOrder)
{
    const QStringList names = {"COM1", "COM2", "COM3", "COM4", "COM5"};
    // "com3" is in lower case to show that names match whatever their case. COM3 and COM5 take
    // their mapped devices; ttyUSB0 is then used up, so COM1 gets ttyUSB1, COM2 gets ttyS0 and
    // COM4 is left empty.
    const QList<QPair<QString, QString>> mapped = {{"com3", "/dev/ttyUSB0"}, {"COM5", "/dev/pts/7"}};
    const QStringList system = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"};
    EXPECT_EQ(mapPortNames(names, mapped, system),
              QStringList({"/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyUSB0", "", "/dev/pts/7"}));
    // The result keeps one entry for each name even with nothing to hand out: five null strings,
    // which compare equal to empty ones.
    EXPECT_EQ(mapPortNames(names, {}, {}), QStringList(5));
}

TEST(PortDirectory, SystemDevicesAreUsbFirstInNumberOrderAndOnlyWithHardware)
{
    QTemporaryDir root;
    const QString sys = root.path() + "/sys";
    const QString dev = root.path() + "/dev";
    // One entry of the fake /sys tree: device tells whether it has a "device" folder, type is the
    // text of its "type" file, and nullptr means no such file.
    struct Tty {
        const char *name;
        bool device;
        const char *type;
    } ttys[] = {
        {"ttyS0", true, "4"},   {"ttyS1", true, "0"},    {"ttyS10", true, "4"}, {"ttyS2", true, "4"},
        {"ttyUSB10", true, nullptr}, {"ttyUSB2", true, nullptr}, {"ttyACM0", true, nullptr}, {"tty0", false, nullptr},
    };
    for (const Tty &t : ttys) {
        const QString folder = sys + u'/' + t.name;
        QDir().mkpath(folder);
        if (t.device)
            QDir().mkpath(folder + "/device");
        if (t.type) {
            QFile f(folder + "/type");
            f.open(QIODevice::WriteOnly);
            f.write(t.type);
        }
        // Each entry gets a node under dev, the rejected ones too, so ttyS1 and tty0 cannot be
        // missing from the result merely for want of a node.
        QDir().mkpath(dev);
        QFile node(dev + u'/' + t.name);
        node.open(QIODevice::WriteOnly);
    }
    // ttyS1 drops out for its type "0" and tty0 for having no device folder. Numbers are compared
    // as numbers: ttyUSB2 comes before ttyUSB10 and ttyS2 before ttyS10, where plain text order
    // would put the 10 first.
    EXPECT_EQ(systemSerialDevices(sys, dev),
              QStringList({dev + "/ttyACM0", dev + "/ttyUSB2", dev + "/ttyUSB10", dev + "/ttyS0", dev + "/ttyS2",
                           dev + "/ttyS10"}));
}

// Fake devices: every device named in `present` opens as a fake port.
class Ports : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPortOpener([this](const QString &device, QString *why) -> std::shared_ptr<SerialPort> {
            // Refused devices are recorded as well, since the attempt is noted before the check.
            opened.append(device);
            if (!present.contains(device)) {
                if (why)
                    *why = "Device or resource busy";
                return nullptr;
            }
            last = std::make_shared<FakePort>(fixture.folder.fakeClock, device);
            // Runs before the port is handed over, so a failure set here already meets the first
            // set-up call.
            configure(*last);
            return last;
        });
        // COM2 is mapped to dev-b, which is not in present: a port that is configured but cannot
        // be opened.
        fixture.writeIni("Ports", {"COM1=dev-a", "COM2=dev-b", "COM5=dev-c"});
    }

    LinkFixture fixture;
    QStringList present = {"dev-a", "dev-c"};
    QStringList opened;
    std::shared_ptr<FakePort> last;
    std::function<void(FakePort &)> configure = [](FakePort &) {};
};

TEST_F(Ports, ListingKeepsThePortsThatOpenAndTheChoice)
{
    ListCommPorts();
    EXPECT_EQ(RSset.PC_ComboPort_COM, QStringList({"COM1", "COM5"}));
    EXPECT_EQ(RSset.PortCount, 2);
    EXPECT_EQ(RSset.ComboBox1.Items, RSset.PC_ComboPort_COM);
    EXPECT_TRUE(RSset.ComboBox1.Enabled);
    EXPECT_EQ(RSset.ComboBox1.Text(), "COM1");
    // Listing finds usable ports by opening them, and must let go of them again.
    EXPECT_TRUE(last->closed);

    // Index 1 is COM5. The next listing has to keep that choice and not return to the first item.
    RSset.ComboBox1.ItemIndex = 1;
    ListCommPorts();
    EXPECT_EQ(RSset.ComboBox1.Text(), "COM5");

    // A port gone: the list shrinks, the lost choice falls back to the first.
    present = {"dev-a"};
    ListCommPorts();
    EXPECT_EQ(RSset.ComboBox1.Items, QStringList({"COM1"}));
    EXPECT_EQ(RSset.ComboBox1.Text(), "COM1");

    // No port: the list is disabled and keeps its items.
    present.clear();
    ListCommPorts();
    EXPECT_EQ(RSset.PortCount, 0);
    EXPECT_TRUE(RSset.PC_ComboPort_COM.isEmpty());
    EXPECT_FALSE(RSset.ComboBox1.Enabled);
    EXPECT_EQ(RSset.ComboBox1.Items, QStringList({"COM1"}));
}

TEST_F(Ports, ListingClosesTheOpenPort)
{
    ListCommPorts();
    ASSERT_EQ(OpenCommPort(), 0);
    // A copy of the pointer, because the listing opens ports again and replaces last.
    auto open = last;
    ListCommPorts();
    EXPECT_TRUE(open->closed);
    EXPECT_EQ(Link.CommPortOpen, 0);
}

TEST_F(Ports, OpenSetsTheChosenLineSettings)
{
    ListCommPorts();
    // These are list indexes, not line values: speed 3 gives 9600 baud, parity 2 odd, size 0 seven
    // data bits and stop 2 two stop bits.
    RSset.CommSpeed = 3;
    RSset.CommParity = 2;
    RSset.CommSize = 0;
    RSset.CommStop = 2;
    ASSERT_EQ(OpenCommPort(), 0);
    const LineSettings expected{9600, 7, LineSettings::StopBits::Two, LineSettings::Parity::Odd};
    EXPECT_EQ(last->lineSettings, expected);
    EXPECT_EQ(Link.CommDcb, expected);
    EXPECT_EQ(Link.CommPortOpen, 1);
    EXPECT_EQ(Link.CommHandle, last);
    EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
}

TEST_F(Ports, NoPortListedIsReportedOnceWhilePortChkStaysClear)
{
    present.clear();
    ListCommPorts();
    EXPECT_EQ(OpenCommPort(), 1);
    // The first failure shows the box; the second finds PortChk still clear and only returns 1.
    EXPECT_EQ(OpenCommPort(), 1);
    ASSERT_EQ(fixture.folder.boxes.shown.size(), 1);
    EXPECT_EQ(fixture.folder.boxes.texts().first(), "Usable serial port is not found.");
    EXPECT_EQ(fixture.folder.boxes.shown.first().request.caption, "Confirmation");
    EXPECT_EQ(fixture.folder.boxes.shown.first().request.placement.kind(), Placement::Kind::Screen640);
    EXPECT_FALSE(RSset.PortChk);
    EXPECT_EQ(LinkLamp::instance().image(), LinkLamp::Error);

    // A port listed again checks PortChk; a later missing port is reported again.
    present = {"dev-a"};
    ListCommPorts();
    EXPECT_EQ(OpenCommPort(), 0);
    EXPECT_TRUE(RSset.PortChk);
    // The successful open has set PortChk, so losing the selection now brings a second box.
    RSset.ComboBox1.ItemIndex = -1;
    EXPECT_EQ(OpenCommPort(), 1);
    EXPECT_EQ(fixture.folder.boxes.shown.size(), 2);
}

TEST_F(Ports, PortInUseIsReportedUntilPortErrorShownIsCleared)
{
    ListCommPorts();
    present.clear(); // listed, but another program took it since
    EXPECT_EQ(OpenCommPort(), 1);
    // The first failure sets PortErrorShown, which keeps this one quiet. Unlike the missing port
    // above, an open that succeeds is not needed to get the message back: clearing the flag is
    // enough.
    EXPECT_EQ(OpenCommPort(), 1);
    EXPECT_EQ(fixture.folder.boxes.shown.size(), 1);
    EXPECT_EQ(Link.PortErrorShown, 1);
    Link.PortErrorShown = 0; // "Communication Check", New, the settings command
    EXPECT_EQ(OpenCommPort(), 1);
    EXPECT_EQ(fixture.folder.boxes.shown.size(), 2);
    EXPECT_EQ(Link.CommPortOpen, 0);
}

TEST_F(Ports, SetUpFailuresAreReportedEveryTimeAndLeaveNoPortOpen)
{
    struct Case {
        const char *name;
        FakePort::Call call;
    } cases[] = {{"queue sizes", FakePort::Call::SetQueueSizes}, {"line settings", FakePort::Call::SetLineSettings}};
    ListCommPorts();
    for (const Case &c : cases) {
        // The case is captured by value because configure is a member and outlives the loop
        // variable it is made from.
        configure = [c](FakePort &p) { p.failCall(c.call); };
        fixture.folder.boxes.clear();
        // Two attempts for each case give two boxes: no flag holds back the second message here.
        // The device itself opens each time, so the failed set-up has to close it and drop the
        // handle.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(OpenCommPort(), 1) << c.name;
            EXPECT_EQ(Link.CommPortOpen, 0) << c.name;
            EXPECT_FALSE(Link.CommHandle) << c.name;
            EXPECT_TRUE(last->closed) << c.name;
        }
        EXPECT_EQ(fixture.folder.boxes.shown.size(), 2) << c.name;
        EXPECT_EQ(LinkLamp::instance().image(), LinkLamp::Error);
    }
}

TEST_F(Ports, OpenAtAnIndexUsesEightDataBitsAndOneStopBitSilently)
{
    ListCommPorts();
    // Seven data bits and two stop bits are chosen on purpose: the port must still come up with
    // eight and one, which shows that these settings are not used.
    RSset.CommSize = 0;
    RSset.CommStop = 2;
    // The arguments are the place in the port list, the baud rate index and the parity index. The
    // list holds COM1 and COM5, so place 1 is COM5 on dev-c.
    ASSERT_EQ(OpenCommPortAt(1, 7, 0), 0);
    EXPECT_EQ(last->device(), "dev-c");
    const LineSettings expected{115200, 8, LineSettings::StopBits::One, LineSettings::Parity::None};
    EXPECT_EQ(last->lineSettings, expected);

    auto previous = last;
    EXPECT_EQ(OpenCommPortAt(5, 3, 1), 1); // no such port: the open one is closed all the same
    EXPECT_TRUE(previous->closed);
    EXPECT_EQ(OpenCommPortAt(0, 9, 1), 1); // no such baud rate
    EXPECT_EQ(Link.CommPortOpen, 0);
    configure = [](FakePort &p) { p.failCall(FakePort::Call::SetLineSettings); };
    EXPECT_EQ(OpenCommPortAt(0, 3, 1), 1);
    EXPECT_EQ(Link.CommPortOpen, 0);
    // Three failed opens, yet no box and no change of the lamp: the caller learns of them from the
    // result alone.
    EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
    EXPECT_EQ(LinkLamp::instance().image(), LinkLamp::Idle);
}

TEST_F(Ports, CommPortNameFollowsTheDirectory)
{
    EXPECT_EQ(CommPortName("COM1"), "dev-a");
    EXPECT_EQ(CommPortName("COM5"), "dev-c");
    EXPECT_EQ(CommPortName("COM10"), "");
    // COM1, COM2 and COM5 have devices from the ini file, so COM3 is the first free name and takes
    // the single system device. Nothing is left for COM16.
    setSystemSerialDeviceLister([] { return QStringList({"/dev/ttyUSB0"}); });
    EXPECT_EQ(CommPortName("COM3"), "/dev/ttyUSB0");
    EXPECT_EQ(CommPortName("COM16"), "");
}

} // namespace
