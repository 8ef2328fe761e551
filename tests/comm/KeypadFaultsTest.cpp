// The keypad against every fault of the simulated drive, in both protocols:
// a panel image that comes whole and checked is shown, anything else shows
// the link failure with the lamps kept, and the next good answer brings the
// panel back; a typed frequency counts as taken only when the drive
// confirmed it; a key the line lost leaves the display showing what the
// drive really does.
#include <gtest/gtest.h>

#include <QThread>
#include <functional>
#include <string_view>

#include "CommTestSupport.h"
#include "DrivePanel.h"
#include "SimulatedDrive.h"
#include "comm/CommState.h"
#include "comm/Keypad.h"
#include "comm/Link.h"
#include "comm/SerialPort.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/FakeLineDrive.h"
#include "support/SpoilingPort.h"

using namespace qvl;
using namespace qvl::test;
using drivesim::DriveConfig;
using drivesim::Fault;
using drivesim::SimulatedDrive;

namespace {

struct FaultCase {
    const char *name;
    // The fault, for a request of that time-out.
    std::function<Fault(int timeoutMs)> make;
    bool maker;  // the answer is taken (maker's protocol)
    bool modbus; // the answer is taken (MODBUS-RTU)
    int settleMs = 0; // the drive may still send this long after the request
    bool acts = true; // the drive carries out the request
    // What a write that was not taken is said to have met: no answer or a
    // bad one (then it could not be confirmed), or the drive's refusal.
    const char *how = "bad answer";
};

// The time-out of these tests is 1000 ms (twice that for the maker's image).
// A late answer comes after the time-out of its request; each case waits it
// out before the next one starts.
const FaultCase kFaults[] = {
    {"Silence", [](int) { return Fault::silence(-1); }, false, false, 0, false, "no answer"},
    {"LateWithinTheTimeOut", [](int) { return Fault::late(60); }, true, true},
    {"LateBeyondTheTimeOut", [](int t) { return Fault::late(t * 13 / 10); }, false, false, 2600, true, "no answer"},
    {"AnswerInPieces", [](int) { return Fault::pieces(3, 60); }, true, true},
    {"GarbageBeforeTheAnswer", [](int) { return Fault::garbage(QByteArray("\xA5\x5A", 2), -1); }, false, false},
    {"BadSumOrCrc", [](int) { return Fault::badCheck(-1); }, false, false},
    {"WrongFunction", [](int) { return Fault::wrongFunction(4, -1); }, false, false},
    // A MODBUS exception; the maker's NAK.
    {"ExceptionAnswer", [](int) { return Fault::exception(2, -1); }, false, false, 0, false},
    {"WrongEcho", [](int) { return Fault::wrongAddress(-1); }, false, false},
    {"DriveDisappears", [](int) { return Fault::disappear(); }, false, false, 0, false, "no answer"},
};

std::string caseName(bool modbus, const FaultCase &c)
{
    return std::string(modbus ? "MODBUS " : "maker ") + c.name;
}

class KeypadFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loadKeypadType(fixture.folder.path(), types, &typeDir));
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
            SCOPED_TRACE(caseName(modbus, c));
            KeypadSession session;
            ASSERT_TRUE(session.KeyPadTransfer());
            session.updateDisplay();
            ASSERT_EQ(session.display(), QStringLiteral("1+50"));

            drive->addFault(c.make(modbus ? 1000 : 2000).on(0xFC10).reads());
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

TEST_F(KeypadFaults, ATypedFrequencyIsTakenOnlyWhenTheDriveConfirmedIt)
{
    for (const bool modbus : {false, true}) {
        startDrive(modbus);
        for (const FaultCase &c : kFaults) {
            SCOPED_TRACE(caseName(modbus, c));
            panel->setFrequency(1000);
            fixture.folder.boxes.clear();
            drive->addFault(c.make(1000).on(0xFA01).writes());
            KeypadSession session;
            session.toggleDirectInput();
            for (QChar ch : QStringLiteral("25"))
                session.directChar(ch);
            session.directKey(DirectKey::Enter);
            drive->clearFaults();
            QThread::msleep(static_cast<unsigned long>(c.settleMs));

            const bool taken = modbus ? c.modbus : c.maker;
            if (taken) {
                EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
                EXPECT_FALSE(session.directInputActive());
                EXPECT_EQ(panel->frequency(), 2500);
            } else {
                // Reported by what happened to the write, and the typed
                // value kept for another Enter. Only the drive's own refusal
                // says it was not taken; a lost or spoilt answer leaves the
                // write unconfirmed.
                const bool refused = modbus && std::string_view(c.name) == "ExceptionAnswer";
                EXPECT_EQ(fixture.folder.boxes.texts(),
                          QStringList{Msg(refused ? 167 : 166) + "\n25.00: " +
                                      (refused ? "refused by the drive" : c.how)});
                EXPECT_TRUE(session.directInputActive());
                EXPECT_EQ(session.directLabel(), QStringLiteral("25"));
                EXPECT_EQ(panel->frequency(), c.acts ? 2500 : 1000);
            }
        }
    }
}

// A drive that answers every request after the time-out: the Key Pad says
// so in the box the runs show, and closes after a few passes.
TEST_F(KeypadFaults, ADriveThatAnswersEveryRequestLateClosesTheKeyPadWithTheBox)
{
    for (const bool modbus : {false, true}) {
        SCOPED_TRACE(modbus ? "MODBUS" : "maker");
        startDrive(modbus);
        fixture.writeIni("Comms", {"Delay=50"});
        LoadCommSettings();
        fixture.folder.boxes.clear();
        KeypadSession session;
        int passes = 0;
        fixture.folder.fakeClock.onProcessEvents = [&] {
            // Late by two and a half times the image's time-out (twice the
            // setting's in the maker's protocol).
            if (++passes == 1)
                drive->addFault(Fault::late(modbus ? 125 : 250).everyNth(1));
            if (passes == 100)
                session.LKVExitClick(); // never waits without end
        };
        session.RunKeyPadLoop();
        fixture.folder.fakeClock.onProcessEvents = nullptr;
        drive->clearFaults();
        EXPECT_LE(passes, 10);
        EXPECT_FALSE(session.loopRunning());
        EXPECT_EQ(fixture.folder.boxes.texts().filter("later than the time-out of").size(), 1)
            << fixture.folder.boxes.texts().join(" | ").toStdString();
        QThread::msleep(300);
    }
}

TEST_F(KeypadFaults, ATypedFrequencyTheDriveTookOtherwiseIsNamed)
{
    // 12.34 Hz typed; the line turns it into 14.89 Hz with a fitting sum.
    setPortOpener([](const QString &device, QString *why) -> std::shared_ptr<SerialPort> {
        std::shared_ptr<SerialPort> port = TermiosPort::open(device, why);
        return port ? std::make_shared<SpoilingPort>(port, 0xFA01, 1489) : nullptr;
    });
    startDrive(false);
    panel->setFrequency(1000);
    KeypadSession session;
    session.toggleDirectInput();
    for (QChar ch : QStringLiteral("12.34"))
        session.directChar(ch);
    session.directKey(DirectKey::Enter);
    setPortOpener({});

    EXPECT_EQ(panel->frequency(), 1489);
    EXPECT_EQ(fixture.folder.boxes.texts(), QStringList{Msg(167) + "\nsent 12.34, the drive answered 14.89"});
    // Not blinked as accepted: the typed value stays for another Enter.
    EXPECT_TRUE(session.directInputActive());
    EXPECT_EQ(session.directLabel(), QStringLiteral("1+34"));
}

TEST_F(KeypadFaults, AKeyTheLineLostLeavesTheDisplayShowingTheDrive)
{
    for (const bool modbus : {false, true}) {
        startDrive(modbus);
        panel->clearScript(); // the drive's own image: RUN lamp while it runs
        for (const FaultCase &c : kFaults) {
            SCOPED_TRACE(caseName(modbus, c));
            panel->setRunning(false);
            fixture.folder.boxes.clear();
            KeypadSession session;
            bool checked = false;
            int pass = 0;
            fixture.folder.fakeClock.onProcessEvents = [&] {
                ++pass;
                if (pass == 1) {
                    // RUN pressed; the line then fails the pass's key code.
                    session.pressKey(KeypadKey::Run);
                    drive->addFault(c.make(1000).on(0xFA11).writes());
                } else if (pass == 2) {
                    // The image read after the key: the lamp is the drive's.
                    EXPECT_EQ(panel->running(), c.acts);
                    EXPECT_EQ((session.lamps() & LampRun) != 0, panel->running());
                    checked = true;
                    drive->clearFaults();
                    QThread::msleep(static_cast<unsigned long>(c.settleMs));
                    panel->setRunning(false);
                } else {
                    session.LKVExitClick();
                }
                fixture.folder.fakeClock.advance(100);
                if (pass > 20)
                    session.LKVExitClick(); // a runaway loop ends the test
            };
            session.RunKeyPadLoop();
            fixture.folder.fakeClock.onProcessEvents = nullptr;
            EXPECT_TRUE(checked);
            EXPECT_LE(pass, 4);
            EXPECT_FALSE(session.loopRunning());
            // A lost key is shown by the drive's lamp, not by a box.
            EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
        }
    }
}

// On the fake line and clock: a drive whose every 40th answer comes 300 ms
// late (time-out 200 ms, the maker's image waited for twice that) keeps the
// Key Pad open: those passes show "coMe" once, no box says the drive answers
// late. A drive that answers every request 300 ms late still closes it with
// the box after a few passes.
TEST(KeypadLateAnswers, AFewLateAnswersKeepTheKeyPadOpenEveryAnswerLateClosesIt)
{
    for (const bool modbus : {false, true}) {
        for (const bool everyAnswer : {false, true}) {
            SCOPED_TRACE(std::string(modbus ? "MODBUS" : "maker") + (everyAnswer ? ", every answer" : ", every 40th"));
            LinkFixture fixture;
            QString typeDir;
            drivesim::TypeTable types;
            ASSERT_TRUE(loadKeypadType(fixture.folder.path(), types, &typeDir));
            DriveConfig config;
            config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
            test::FakeLineDrive drive(fixture.folder.fakeClock, config, types);
            const std::shared_ptr<drivesim::DrivePanel> panel = drivesim::installPanel(drive.engine);
            panel->setScript(QByteArray::fromHex("DB063F6D00EC00064001"));
            drive.serveEveryPort();
            fixture.writeIni("Ports", {"COM1=fake-1"});
            fixture.writeIni("Comms", {modbus ? "Prtocol=1" : "Prtocol=0", "Baudrate=4", "Parity=1", "Delay=200"});
            ListCommPorts();
            LoadCommSettings();
            const int lateMs = modbus ? 300 : 600;
            drive.engine.addFault(Fault::late(lateMs).everyNth(everyAnswer ? 1 : 40));
            KeypadSession session;
            int passes = 0;
            fixture.folder.fakeClock.onProcessEvents = [&] {
                if (++passes == 200)
                    session.LKVExitClick(); // never waits without end
            };
            session.RunKeyPadLoop();
            fixture.folder.fakeClock.onProcessEvents = nullptr;
            const QStringList late = fixture.folder.boxes.texts().filter("later than the time-out of");
            if (everyAnswer) {
                EXPECT_LE(passes, 10);
                ASSERT_EQ(late.size(), 1) << fixture.folder.boxes.texts().join(" | ").toStdString();
                // The drive's answer time, within a tenth.
                const int about = late[0].section(QStringLiteral("about "), 1).section(u' ', 0, 0).toInt();
                EXPECT_NEAR(about, lateMs, lateMs / 10) << late[0].toStdString();
            } else {
                EXPECT_GE(passes, 200);
                EXPECT_TRUE(late.isEmpty()) << late.join(" | ").toStdString();
            }
            CloseCommPort();
        }
    }
}

} // namespace
