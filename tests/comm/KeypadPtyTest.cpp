// The keypad against the simulated drive's panel on a pseudo-terminal: the
// key sequences of the polling loop, the panel image, the frequency direct
// input and the close warning. The loop's passes run on the fake clock (the
// exchanges on real time), and the test acts as the user where the loop
// lets events run.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "CommTestSupport.h"
#include "DrivePanel.h"
#include "SimulatedDrive.h"
#include "comm/CommState.h"
#include "comm/Keypad.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "platform/Clock.h"
#include "support/FakeClock.h"

using namespace qvl;
using namespace qvl::test;
using drivesim::DriveConfig;
using drivesim::SimulatedDrive;

namespace {

class KeypadPty : public ::testing::Test {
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

    // The drive on COM1: its terminal, or a link to it at `link`.
    void startDrive(DriveConfig config = DriveConfig(), const QString &link = QString())
    {
        drive = std::make_unique<SimulatedDrive>(config, types);
        panel = drivesim::installPanel(*drive);
        QString error;
        ASSERT_TRUE(drive->start(&error)) << error.toStdString();
        if (!link.isEmpty()) {
            ASSERT_TRUE(drivesim::placeLink(link, drive->portPath(), &error)) << error.toStdString();
        }
        fixture.writeIni("Ports", {"COM1=" + (link.isEmpty() ? drive->portPath() : link)});
        fixture.writeIni("Comms", {"Prtocol=0", "Baudrate=4", "Parity=1", "Delay=1000"});
        ListCommPorts();
        LoadCommSettings();
    }

    // Runs the loop; `user` acts in the message processing of pass n (from 1).
    // Every pass takes 100 ms of the fake clock.
    void runLoop(const std::function<void(int pass)> &user)
    {
        int pass = 0;
        fixture.folder.fakeClock.onProcessEvents = [&] {
            ++pass;
            user(pass);
            fixture.folder.fakeClock.advance(100);
            if (pass > 50)
                session.LKVExitClick(); // a runaway loop ends the test
        };
        session.RunKeyPadLoop();
        fixture.folder.fakeClock.onProcessEvents = nullptr;
    }

    // The key writes the drive took, "P FA10=1" lines.
    QStringList keyWrites() const
    {
        QStringList keys;
        for (const QString &w : drive->writeLog())
            if (w.contains("FA10") || w.contains("FA11"))
                keys << w;
        return keys;
    }

    void setErr9(const char *value)
    {
        const QString path = typeDir + "/type.xml";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray xml = f.readAll();
        f.close();
        xml.replace("Property=\"Err9\" Value=\"0\"", QByteArray("Property=\"Err9\" Value=\"") + value + "\"");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    }

    LinkFixture fixture;
    QString typeDir;
    drivesim::TypeTable types;
    std::unique_ptr<SimulatedDrive> drive;
    std::shared_ptr<drivesim::DrivePanel> panel;
    KeypadSession session;
};

TEST_F(KeypadPty, RunWhileTheLoopRunsIsSentInThatPassWithItsTime)
{
    startDrive();
    runLoop([&](int pass) {
        if (pass == 2)
            session.pressKey(KeypadKey::Run);
        if (pass == 3)
            session.LKVExitClick();
    });
    // The press clears the key code at once; its pass is 100 ms after the
    // first: T = 25.
    EXPECT_EQ(keyWrites(), (QStringList{"P FA11=0", "P FA10=1", "P FA11=6401", "P FA10=0"}));
    EXPECT_TRUE(panel->running());
    EXPECT_FALSE(session.loopRunning());
    // The link check at the end opened the port again; the closed window
    // leaves it closed.
    EXPECT_EQ(Link.CommPortOpen, 0);
    EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
}

TEST_F(KeypadPty, UpHeldForThreePassesThenReleased)
{
    startDrive();
    runLoop([&](int pass) {
        if (pass == 1)
            session.pressKey(KeypadKey::Up);
        if (pass == 4)
            session.releaseKey(KeypadKey::Up);
        if (pass == 5)
            session.LKVExitClick();
    });
    // Pass 1 started with the loop (T = 0); passes 2 and 3 took 100 ms each.
    EXPECT_EQ(keyWrites(), (QStringList{"P FA11=0", "P FA10=1", "P FA11=4", "P FA11=6404", "P FA11=6404",
                                        "P FA11=260", "P FA10=0"}));
    EXPECT_EQ(panel->frequency(), 3);
}

TEST_F(KeypadPty, RunBeforeTheLoopStartsIsSentAtOnceAndAgainInTheFirstPass)
{
    startDrive();
    // The link check of the main window's command left the port open.
    ASSERT_TRUE(CheckCommunication());
    session.pressKey(KeypadKey::Run);
    EXPECT_TRUE(session.lamps() & LampRun);
    runLoop([&](int pass) {
        if (pass == 1)
            session.LKVExitClick();
    });
    EXPECT_EQ(keyWrites(), (QStringList{"P FA11=0", "P FA10=1", "P FA11=1", "P FA10=0", // at once
                                        "P FA10=1", "P FA11=1", "P FA10=0"}));           // first pass, T = 0
}

TEST_F(KeypadPty, ModbusPanelImage)
{
    DriveConfig config;
    config.protocol = drivesim::Protocol::Modbus;
    startDrive(config);
    fixture.writeIni("Comms", {"Prtocol=1"});
    LoadCommSettings();
    panel->setScript(QByteArray::fromHex("5B063F3F000000000001"));
    ASSERT_TRUE(CheckCommunication());
    ASSERT_TRUE(session.KeyPadTransfer());
    session.updateDisplay();
    EXPECT_EQ(session.display(), QStringLiteral("1200"));
    EXPECT_EQ(session.lamps(), LampRun);
    EXPECT_EQ(drive->requests().last().protocol, drivesim::Protocol::Modbus);
}

TEST_F(KeypadPty, KeysOfOnePassGoInKeyOrderWithTheSameBase)
{
    startDrive();
    runLoop([&](int pass) {
        if (pass == 2) {
            session.pressKey(KeypadKey::Up);
            session.pressKey(KeypadKey::Stop);
            session.pressKey(KeypadKey::Mon);
            session.pressKey(KeypadKey::Mon); // pressed twice before the pass: one value
            session.releaseKey(KeypadKey::Up);
        }
        if (pass == 3)
            session.LKVExitClick();
    });
    EXPECT_EQ(keyWrites(),
              (QStringList{"P FA11=0", "P FA10=1", "P FA11=0", "P FA11=0", "P FA11=0",
                           "P FA10=1", "P FA11=6402", "P FA10=0", // STOP
                           "P FA11=260", "P FA10=0",              // UP released before the pass
                           "P FA10=1", "P FA11=6416", "P FA10=0"})); // MON once
    EXPECT_EQ(panel->item(), drivesim::DrivePanel::OutputFrequency);
}

// The panel is read at most once every kPanelPollMs of the program's clock:
// between two reads the loop waits with events running. A key pressed in
// that wait goes out at once, not when the next read is due.
TEST_F(KeypadPty, ThePanelIsReadAtThePollPaceAndAKeyGoesOutAtOnce)
{
    startDrive();
    FakeClock &clock = fixture.folder.fakeClock;
    const auto panelReads = [&] {
        int n = 0;
        for (const drivesim::LoggedRequest &r : drive->requests())
            n += r.address == 0xFC10;
        return n;
    };
    quint32 start = 0;
    quint32 pressedAt = 0;
    quint32 nextPassAt = 0;
    int pass = 0;
    clock.onProcessEvents = [&] {
        ++pass;
        if (pass == 1)
            start = clock.tickCount();
        if (pass == 10) {
            pressedAt = clock.tickCount();
            session.pressKey(KeypadKey::Run);
        }
        if (pass == 11)
            nextPassAt = clock.tickCount();
        // One second of the program's clock, and not a pass more.
        if (clock.tickCount() - start >= 1000 || pass > 200)
            session.LKVExitClick();
    };
    session.RunKeyPadLoop();
    clock.onProcessEvents = nullptr;

    // Over the second: one read every kPanelPollMs (and the one the key's
    // pass added), not as many as the line carries.
    EXPECT_LE(panelReads(), 1000 / kPanelPollMs + 3);
    EXPECT_GE(panelReads(), 1000 / kPanelPollMs - 3);
    EXPECT_LT(pass, 60);
    // The key went out in the wait it was pressed in: the next pass came
    // with no time gone, after the key and one more read.
    EXPECT_EQ(nextPassAt, pressedAt);
    const QStringList keys = keyWrites();
    ASSERT_GE(keys.size(), 4);
    EXPECT_EQ(keys.mid(0, 4), (QStringList{"P FA11=0", "P FA10=1", QStringLiteral("P FA11=%1").arg(
                                                                           passTimeUnits(0, kPanelPollMs) * 256 + 1),
                                           "P FA10=0"}));
}

// On real time the loop keeps to the same pace: over a bounded run against
// the simulated drive, the panel is read no more often than the pace lets.
TEST_F(KeypadPty, OnRealTimeThePanelIsReadNoFasterThanThePace)
{
    startDrive();
    SystemClock realTime;
    setClock(&realTime);
    QTimer::singleShot(1000, [this] { session.LKVExitClick(); });
    session.RunKeyPadLoop();
    setClock(&fixture.folder.fakeClock);
    int reads = 0;
    for (const drivesim::LoggedRequest &r : drive->requests())
        reads += r.address == 0xFC10;
    // About 1000 / kPanelPollMs reads in the second (a busy machine makes
    // fewer); unpaced the line carries a hundred times as many.
    EXPECT_LE(reads, 1000 / kPanelPollMs + 6);
    EXPECT_GE(reads, 1);
}

// The adapter is pulled out while the keypad window is open and plugged in
// again (the drive ends with its link, a new one starts on the same link):
// the display shows the link failure while it is away and the panel again
// once it is back, without closing the window.
TEST_F(KeypadPty, ALinkLostWhileTheLoopRunsIsTakenUpAgain)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyUSB0"));
    startDrive(DriveConfig(), link);
    panel->setScript(QByteArray::fromHex("DB063F6D00EC00064001"));
    QStringList shown;
    runLoop([&](int pass) {
        shown << QString::number(pass) + u':' + session.display();
        if (pass == 2) {
            drive->stop();
            QFile::remove(link);
        }
        if (pass == 5) {
            // Plugged in again: the port stays as the window opened it.
            drive = std::make_unique<SimulatedDrive>(DriveConfig(), types);
            panel = drivesim::installPanel(*drive);
            panel->setScript(QByteArray::fromHex("DB063F6D00EC00064001"));
            QString error;
            if (!drive->start(&error) || !drivesim::placeLink(link, drive->portPath(), &error))
                ADD_FAILURE() << error.toStdString();
        }
        if (pass == 9)
            session.LKVExitClick();
    });
    const QString all = shown.join(u' ');
    ASSERT_GE(shown.size(), 9) << all.toStdString();
    EXPECT_TRUE(shown[0] == QStringLiteral("1:1+50") || shown[0] == QStringLiteral("1:S 1 ")) << all.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("4:coMe")) || shown.contains(QStringLiteral("5:coMe")))
        << all.toStdString();
    EXPECT_TRUE(shown[8] == QStringLiteral("9:1+50") || shown[8] == QStringLiteral("9:S 1 ")) << all.toStdString();
}

TEST_F(KeypadPty, DisplayFollowsThePanelAndShowsTheLinkFailure)
{
    startDrive();
    // "12.50" with the RUN lamp in phase A, "S  1" with PC in phase B.
    panel->setScript(QByteArray::fromHex("DB063F6D00EC00064001"));
    ASSERT_TRUE(CheckCommunication());
    ASSERT_TRUE(session.KeyPadTransfer());
    session.updateDisplay();
    EXPECT_EQ(session.display(), QStringLiteral("1+50"));
    EXPECT_EQ(session.lamps(), LampRun);

    // A failed read: "coMe" in phase A, blank in phase B, lamps kept.
    drive->failRead(0xFC10);
    EXPECT_FALSE(session.KeyPadTransfer());
    session.updateDisplay();
    EXPECT_EQ(session.display(), QStringLiteral("coMe"));
    session.flipPhase();
    session.updateDisplay();
    EXPECT_EQ(session.display(), QStringLiteral("    "));
    EXPECT_EQ(session.lamps(), LampRun);

    // The next good answer shows phase B's image.
    ASSERT_TRUE(session.KeyPadTransfer());
    session.updateDisplay();
    EXPECT_EQ(session.display(), QStringLiteral("S 1 "));
    EXPECT_EQ(session.lamps(), LampPc);
}

TEST_F(KeypadPty, StationByteMakesTheAnswerSixteenBytes)
{
    DriveConfig config;
    config.station = 7;
    startDrive(config);
    RSset.setAppendNo(true);
    RSset.IdNmb = "7";
    panel->setScript(QByteArray::fromHex("5B063F3F000000000001"));
    ASSERT_TRUE(CheckCommunication());
    ASSERT_TRUE(session.KeyPadTransfer());
    session.updateDisplay();
    EXPECT_EQ(session.display(), QStringLiteral("1200"));
    EXPECT_EQ(drive->requests().last().station, 7);
}

TEST_F(KeypadPty, DirectInputWritesTheTypedFrequencyInSteps)
{
    startDrive();
    ASSERT_TRUE(CheckCommunication());
    // To RAM only unless EEPROM writes are allowed.
    for (const bool eeprom : {false, true}) {
        QVLOption.EEPWriteEnable.init(eeprom);
        session.toggleDirectInput();
        EXPECT_EQ(session.directLabel(), QStringLiteral("fc  "));
        QStringList labels;
        for (QChar c : QStringLiteral("12.500"))
            session.directChar(c), labels << session.directLabel();
        EXPECT_EQ(labels, (QStringList{"1", "12", "1+", "1+5", "1+50", "1+50"}));
        session.directKey(DirectKey::Enter);
        // FA01 has the multiplier 100.
        EXPECT_EQ(drive->writeLog().last(), eeprom ? "W FA01=1250" : "P FA01=1250");
        EXPECT_EQ(panel->frequency(), 1250);
        EXPECT_FALSE(session.directInputActive());
        EXPECT_TRUE(session.directLabel().isEmpty());
    }
    EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
}

struct RefusedCase {
    const char *name;
    const char *typed;
    int message;
};

class KeypadDirectRefused : public KeypadPty, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(KeypadDirectRefused, ReportsAndKeepsTheInputOn)
{
    const RefusedCase &c = GetParam();
    startDrive();
    ASSERT_TRUE(CheckCommunication());
    session.toggleDirectInput();
    for (QChar ch : QString::fromLatin1(c.typed))
        session.directChar(ch);
    session.directKey(DirectKey::Enter);
    EXPECT_EQ(fixture.folder.boxes.texts(), QStringList{Msg(c.message)});
    EXPECT_TRUE(session.directInputActive());
    EXPECT_EQ(session.directLabel(), QString::fromLatin1(c.typed).replace("1.", "!"));
    EXPECT_FALSE(drive->writeLog().join(' ').contains("FA01"));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeypadDirectRefused,
                         ::testing::Values(
                             // 1.234 x 100 is no whole number of steps.
                             RefusedCase{"fraction_of_a_step", "1.234", 41},
                             // Above the maximum frequency (F008, 80.00 Hz).
                             RefusedCase{"over_the_limit", "90", 41}),
                         [](const auto &info) { return std::string(info.param.name); });

// The drive's answer to the write did not come: reported as not confirmed,
// not blinked as accepted.
TEST_F(KeypadPty, WriteFailureIsReported)
{
    startDrive();
    ASSERT_TRUE(CheckCommunication());
    drive->failWrite(0xFA01);
    session.toggleDirectInput();
    for (QChar ch : QStringLiteral("25"))
        session.directChar(ch);
    session.directKey(DirectKey::Enter);
    EXPECT_EQ(fixture.folder.boxes.texts(), QStringList{Msg(166) + "\n25.00: no answer"});
    EXPECT_TRUE(session.directInputActive());
    EXPECT_EQ(session.directLabel(), QStringLiteral("25"));
}

struct WarningCase {
    const char *name;
    const char *err9;
    quint32 fd01;
    bool alarm;
    bool warns;
};

class KeypadCloseWarning : public KeypadPty, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(KeypadCloseWarning, WarnsOnlyWhenTheDriveWouldTrip)
{
    const WarningCase &c = GetParam();
    setErr9(c.err9);
    QVLOption.DisconAlarm.init(c.alarm);
    startDrive();
    drive->setValue(0xFD01, c.fd01);
    fixture.folder.boxes.answers = {IdCancel, IdOk};
    bool stillRunningAfterCancel = false;
    runLoop([&](int pass) {
        if (pass == 1)
            session.LKVExitClick();
        if (pass == 2) {
            stillRunningAfterCancel = session.loopRunning();
            session.LKVExitClick();
        }
    });
    EXPECT_FALSE(session.loopRunning());
    if (c.warns) {
        EXPECT_TRUE(stillRunningAfterCancel);
        EXPECT_EQ(fixture.folder.boxes.texts(), (QStringList{Msg(137), Msg(137)}));
    } else {
        EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeypadCloseWarning,
                         ::testing::Values(WarningCase{"warns", "1", 0x400, true, true},
                                           WarningCase{"no_alarm_option", "1", 0x400, false, false},
                                           WarningCase{"bit_clear", "1", 0x3FF, true, false},
                                           WarningCase{"err9_off", "0", 0x400, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeypadPty, CloseRequestWhileTheWarningIsShownIsIgnored)
{
    setErr9("1");
    QVLOption.DisconAlarm.init(true);
    startDrive();
    drive->setValue(0xFD01, 0x400);
    // The warning is answered later, as a box shown beside the loop would be.
    class LateView : public KeypadView {
    public:
        void refresh() override {}
        void setBlinkRunning(bool) override {}
        void closeWindow() override { ++closed; }
        bool showCloseWarning() override { return ++shown, true; }
        int shown = 0, closed = 0;
    } view;
    session.setView(&view);
    runLoop([&](int pass) {
        if (pass == 1)
            session.LKVExitClick();
        if (pass == 2 || pass == 3)
            session.LKVExitClick(); // ignored: the warning is up
        if (pass == 4)
            session.closeWarningAnswered(IdOk);
    });
    EXPECT_EQ(view.shown, 1);
    EXPECT_EQ(view.closed, 1);
    EXPECT_FALSE(session.loopRunning());
}

} // namespace
