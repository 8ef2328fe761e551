// The link check and the busy lock, against a fake drive.
#include <gtest/gtest.h>

#include "CommTestSupport.h"
#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "support/FakePort.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "state/MonitorState.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// A fake drive that answers the probe "0000" in both protocols while connected.
class LinkCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPortOpener([this](const QString &device, QString *) -> std::shared_ptr<SerialPort> {
            ++opens;
            port = std::make_shared<FakePort>(fixture.folder.fakeClock, device);
            port->onWrite = [this](const QByteArray &request) {
                ++probes;
                if (connected && probes > lostProbes)
                    answer(request);
            };
            return port;
        });
        fixture.writeIni("Ports", {"COM1=fake-1"});
        ListCommPorts();
        opens = 0;
        actions.setTableOpen(true);
    }

    // The drive's answer to the probe, in the request's protocol.
    void answer(const QByteArray &request)
    {
        if (request.startsWith('/'))
            port->feed(QByteArray::fromHex("2F5200000001") + char(0x82), answerAfterMs);
        else if (request.size() == 8 && request.at(1) == 3) {
            QByteArray a = QByteArray::fromHex("FB03020001");
            const quint16 crc = ModbusCrc16(reinterpret_cast<const quint8 *>(a.constData()), 5);
            a.append(char(crc & 0xFF)).append(char(crc >> 8));
            port->feed(a, answerAfterMs);
        }
    }

    bool allEnabled(bool enabled) const
    {
        for (QAction *a : actions.transferCommands() + actions.driveToolCommands())
            if (a->isEnabled() != enabled)
                return false;
        return true;
    }

    LinkFixture fixture;
    SharedActions &actions = SharedActions::instance();
    std::shared_ptr<FakePort> port;
    bool connected = true;
    // The first probes that get no answer, and the probes asked.
    int lostProbes = 0;
    // The drive's answer time.
    int answerAfterMs = 2;
    int probes = 0;
    int opens = 0;
};

TEST_F(LinkCheck, DriveAnsweringEnablesEverythingAndLeavesThePortOpen)
{
    actions.setTransfersEnabled(false);
    actions.setDriveToolsEnabled(false);
    EXPECT_TRUE(CheckCommunication());
    EXPECT_TRUE(allEnabled(true));
    EXPECT_EQ(Link.CommPortOpen, 1);
    EXPECT_FALSE(port->closed);
    EXPECT_EQ(hexText(port->writes.first()), "2F 52 00 00 81");
}

TEST_F(LinkCheck, ProbeSpeaksModbusWhenTheProtocolIsNotTheMakers)
{
    RSset.ProtocolGr1 = 1;
    EXPECT_TRUE(CheckCommunication());
    EXPECT_EQ(hexText(port->writes.first()), "FB 03 00 00 00 01 90 50");
}

TEST_F(LinkCheck, TransferLockKeepsTheTransfersOff)
{
    RSset.SpDrv1 = true;
    EXPECT_TRUE(CheckCommunication());
    for (QAction *a : actions.transferCommands())
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction *a : actions.driveToolCommands())
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(actions.PopDownLoad2->isEnabled());
    EXPECT_FALSE(actions.PopUpLoad2->isEnabled());
}

TEST_F(LinkCheck, PulledCableClosesThePortAndDisablesEverythingSilently)
{
    connected = false;
    EXPECT_FALSE(CheckCommunication());
    EXPECT_EQ(Link.CommError, 1);
    EXPECT_EQ(Link.CommPortOpen, 0);
    EXPECT_TRUE(port->closed);
    EXPECT_TRUE(allEnabled(false));
    EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
    // The probe waited out the time-out, and was asked once more.
    EXPECT_GT(port->timeOf("rts off") - port->timeOf("write"), 200u);
    EXPECT_EQ(port->writes.size(), kLinkProbes);
}

TEST_F(LinkCheck, OneLostAnswerIsNotALostLink)
{
    for (const int protocol : {0, 1}) {
        SCOPED_TRACE(protocol == 0 ? "maker's protocol" : "MODBUS-RTU");
        RSset.ProtocolGr1 = protocol;
        // The drive misses the first probe only (noise on the line, or a
        // drive busy for a moment), then answers.
        probes = 0;
        lostProbes = 1;
        EXPECT_TRUE(CheckCommunication());
        EXPECT_EQ(probes, 2);
        EXPECT_EQ(Link.CommPortOpen, 1);
        EXPECT_TRUE(allEnabled(true));
        EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
        CloseCommPort();
    }
}

// A drive that answers later than the time-out is there: its late answer
// to the probe is waited for until the line has been silent for twenty
// time-outs since the first probe. A pulled cable is told after that long;
// a drive plugged in again after it is found by the next check, whatever
// the last one left unanswered.
TEST_F(LinkCheck, ADriveThatAnswersLateIsThereAndAPulledCableIsToldAfterTheSpan)
{
    for (const int protocol : {0, 1}) {
        SCOPED_TRACE(protocol == 0 ? "maker's protocol" : "MODBUS-RTU");
        RSset.ProtocolGr1 = protocol;
        for (const bool there : {true, false, true}) {
            connected = there;
            answerAfterMs = 1500;
            // Nothing of the last case comes in this one.
            FakeClock &clock = fixture.folder.fakeClock;
            clock.setNow(clock.tickCount() + 3000);
            const quint32 start = clock.tickCount();
            EXPECT_EQ(CheckCommunication(), there);
            EXPECT_EQ(Link.CommPortOpen, there ? 1 : 0);
            EXPECT_EQ(Link.CommError, there ? 0 : 1);
            // In MODBUS-RTU the line's silence after the answer (2 ms at 19200).
            EXPECT_EQ(clock.tickCount() - start, there ? (protocol ? 1502u : 1500u) : 4000u);
            EXPECT_TRUE(allEnabled(there));
            CloseCommPort();
        }
    }
}

// The port stays open between checks (one command after another): each
// check on a drive that answers late finds it there, whatever the checks
// before it left awaited on the line and however long ago, also after a
// probe whose answer was lost altogether (noise).
TEST_F(LinkCheck, ALateDriveIsThereAtEveryCheckWhileThePortStaysOpen)
{
    struct Case {
        const char *name;
        int lostProbe; // the probe (from 1) that gets no answer; 0 none
    };
    const Case cases[] = {{"every probe answered", 0}, {"the second probe of a later check lost", 4}};
    for (const Case &c : cases) {
        for (const int protocol : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (protocol == 0 ? ", maker's protocol" : ", MODBUS-RTU"));
            RSset.ProtocolGr1 = protocol;
            answerAfterMs = 500;
            int asked = 0;
            port.reset();
            FakeClock &clock = fixture.folder.fakeClock;
            for (const int pauseMs : {0, 0, 3000, 100, 10000}) {
                SCOPED_TRACE(pauseMs);
                clock.setNow(clock.tickCount() + pauseMs);
                if (port)
                    port->onWrite = [this, &asked, &c](const QByteArray &request) {
                        if (++asked != c.lostProbe)
                            answer(request);
                    };
                EXPECT_TRUE(CheckCommunication());
                EXPECT_EQ(Link.CommPortOpen, 1);
            }
            CloseCommPort();
            clock.setNow(clock.tickCount() + 3000);
        }
    }
}

TEST_F(LinkCheck, PortThatCannotBeOpenedDisablesEverything)
{
    RSset.ComboBox1.ItemIndex = -1;
    EXPECT_FALSE(CheckCommunication());
    EXPECT_TRUE(allEnabled(false));
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(fixture.folder.boxes.texts(), QStringList({"Usable serial port is not found."}));
}

TEST_F(LinkCheck, RefusedWhileMonitoringRunsWithoutTouchingAnything)
{
    actions.setTransfersEnabled(false);
    Monitor.MonitorRunning = true;
    EXPECT_FALSE(CheckCommunication());
    EXPECT_EQ(opens, 0);
    for (QAction *a : actions.transferCommands())
        EXPECT_FALSE(a->isEnabled());
    for (QAction *a : actions.driveToolCommands())
        EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
}

TEST_F(LinkCheck, TheSelectedTransfersFollowTheLinkOnlyWhileTheTableIsOpen)
{
    // Closed, the table's transfers stay off whatever the link says...
    actions.setTableOpen(false);
    EXPECT_TRUE(CheckCommunication());
    EXPECT_TRUE(actions.DownLoad->isEnabled());
    EXPECT_FALSE(actions.PopDownLoad2->isEnabled());
    EXPECT_FALSE(actions.PopUpLoad2->isEnabled());
    // ...and opening it gives them the link's last word.
    actions.setTableOpen(true);
    EXPECT_TRUE(actions.PopDownLoad2->isEnabled());
    actions.setTableOpen(false);
    connected = false;
    EXPECT_FALSE(CheckCommunication());
    actions.setTableOpen(true);
    EXPECT_FALSE(actions.PopDownLoad2->isEnabled());
    EXPECT_FALSE(actions.PopUpLoad2->isEnabled());
}

TEST_F(LinkCheck, BusyLockFollowsMonitorRunning)
{
    QList<bool> changes;
    const QMetaObject::Connection watch =
        QObject::connect(&actions, &SharedActions::busyChanged, [&changes](bool busy) { changes.append(busy); });
    Monitor.MonitorRunning = true;
    UpdateBusyLock();
    EXPECT_FALSE(actions.mainWindowEnabled());
    EXPECT_FALSE(actions.tablePopupAutoPopup());
    Monitor.MonitorRunning = false;
    UpdateBusyLock();
    EXPECT_TRUE(actions.mainWindowEnabled());
    EXPECT_TRUE(actions.tablePopupAutoPopup());
    EXPECT_EQ(changes, QList<bool>({true, false}));
    QObject::disconnect(watch);
}

TEST(SharedActionsRegistry, NamesAndGroups)
{
    SharedActions &a = SharedActions::instance();
    QStringList names;
    for (QAction *x : a.transferCommands())
        names.append(x->objectName());
    EXPECT_EQ(names, QStringList({"DownLoad", "UpLoad", "PopDownLoad2", "PopUpLoad2", "PopComp"}));
    EXPECT_EQ(a.InvRunPLKV->text(), "Key Pad");
    EXPECT_EQ(a.MonInvInfo->objectName(), "MonInvInfo");
}

} // namespace
