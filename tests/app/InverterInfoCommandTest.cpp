// The "Inverter Info." command and the trip report at a run's end against the
// simulated drive: the result window shows the drive's information and is
// gone afterwards, the port is closed, a link that is down gives message 3;
// the trip report only after a trip with "Display Data at Trip".
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "DriveMonitor.h"
#include "DrivePanel.h"
#include "DriveProfile.h"
#include "SimulatedDrive.h"
#include "app/InverterInfoCommands.h"
#include "app/MonitorCommands.h"
#include "app/QVL_Main.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "monitor/InverterInfoReports.h"
#include "monitor/QVL_Mon.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"
#include "table/QVL_Rep.h"

using namespace qvl;

namespace {

// Reads each result window that shows and closes it, as a user would.
class ResultReader : public QObject {
public:
    // The tests read the collected texts straight after the command returns, so the window has to
    // be read and closed while the command is still running. A timer does that from within the
    // event loop that serves the window; the reader must therefore exist before the command is
    // called.
    ResultReader()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The timer also fires when there is no window, or one not yet shown, so both are
            // checked before anything is read.
            if (ResultForm1 && ResultForm1->isVisible()) {
                texts.append(ResultForm1->ResultDisp->toPlainText());
                // The work mode is sampled while the window shows, because a check after the
                // command would miss a value set just for its duration.
                modes.append(Model.WorkMode);
                // Closing comes last, after text and mode are stored, and keeps the next tick from
                // recording the same window twice.
                ResultForm1->close();
            }
        });
        m_timer.start(5);
    }
    QStringList texts;
    QList<int> modes;

private:
    QTimer m_timer;
};

class InverterInfoCommand : public ::testing::Test {
protected:
    // The steps depend on each other: the type table is loaded before the drive is built from it,
    // the drive is started before its port path is used, and COM1 is pointed at that path before
    // the ports are listed and the settings loaded. The monitoring window comes last.
    void SetUp() override
    {
        IniFile(App.ProgramIniPath).writeString("Options", "CheckInv", "1");
        ASSERT_TRUE(test::loadSampleDrive(folder));
        QString error;
        ASSERT_TRUE(table.load(App.TypeFolder, &error)) << error.toStdString();
        drive = std::make_unique<drivesim::SimulatedDrive>(drivesim::DriveConfig(), table);
        drivesim::IdentityProfile identity;
        // This text comes back unchanged in the expected "Capacity:-0.4" line.
        identity.capacity = "-0.4";
        ASSERT_TRUE(drivesim::applyIdentity(*drive, table, identity, &error)) << error.toStdString();
        drivesim::applyInformation(*drive, table, drivesim::InformationProfile());
        // The live values, as the drive program serves them.
        monitor = drivesim::installMonitor(*drive, table, drivesim::installPanel(*drive));
        ASSERT_TRUE(drive->start(&error)) << error.toStdString();
        test::pointCom1At(drive->portPath());
        ListCommPorts();
        LoadCommSettings();
        main = std::make_unique<TMain>();
        CreateMonitoringWindow(*main);
        ASSERT_NE(Monitoring, nullptr);
        ASSERT_TRUE(Monitoring->MonItemsAvailable);
        // Message boxes and requests left from building the windows are dropped, so a test sees
        // only what its own command causes.
        folder.boxes.clear();
        drive->clearRequests();
    }
    // The main window goes first, then the port, and the drive at the other end stops last.
    // Closing the port here also serves the test that leaves it open.
    void TearDown() override
    {
        main.reset();
        CloseCommPort();
        drive->stop();
    }

    // Declared first, so it is built before the other members and destroyed after them; SetUp can
    // already use the program's ini path.
    test::ProgramFolder folder;
    drivesim::TypeTable table;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::shared_ptr<drivesim::DriveMonitor> monitor;
    std::unique_ptr<TMain> main;
};

TEST_F(InverterInfoCommand, ShowsTheDrivesInformationInAResultWindowOfItsOwn)
{
    ResultReader user;
    MonInvInfoClick(*main);

    // A missing window ends the test here, with any message boxes printed as the likely
    // explanation.
    ASSERT_EQ(user.texts.size(), 1) << folder.boxes.texts().join("|").toStdString();
    EXPECT_EQ(user.modes, QList<int>({4}));
    EXPECT_EQ(user.texts.first(),
              QStringList({"Inverter Information", "Type form:KX120", "Capacity:-0.4", "CPU version:101",
                           "Sub-CPU version:102", "", "Past trip 0:OH Overheat", "Past trip 1:OL1 Inverter overload",
                           "Past trip 2:OC1 Overcurrent during acceleration", "Past trip 3:No trip", "",
                           "Serial number:00AB 1234 0C0F 2026", "Cumulative operation time (h):3700"})
                  .join(u'\n'));
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    // The whole write log is compared, so any further write to the drive would fail the test.
    EXPECT_EQ(drive->writeLog(), QStringList({"P FB91=1"}));
    EXPECT_EQ(ResultForm1, nullptr);
    EXPECT_EQ(Link.CommPortOpen, 0);
    // The monitoring window keeps the layout it read.
    EXPECT_EQ(Monitoring->InvInfComNo.value(2), "FB07");
}

TEST_F(InverterInfoCommand, ADrivesTripIsItsLatestPastTrip)
{
    // The new trip takes place 0 and pushes the others down by one: OH moves from 0 to 1 and OC1
    // from 2 to 3, while the former "No trip" entry drops off the end.
    monitor->addTrip({0, 24, 0x0001});
    ResultReader user;
    MonInvInfoClick(*main);
    ASSERT_EQ(user.texts.size(), 1);
    const QStringList lines = user.texts.first().split(u'\n');
    EXPECT_TRUE(lines.contains("Past trip 0:ERR5 Communication error")) << user.texts.first().toStdString();
    EXPECT_TRUE(lines.contains("Past trip 1:OH Overheat"));
    EXPECT_TRUE(lines.contains("Past trip 3:OC1 Overcurrent during acceleration"));
}

TEST_F(InverterInfoCommand, ALinkThatIsDownGivesMessage3AndNoWindow)
{
    // The link is cut only after SetUp, which needs a drive that answers to build the monitoring
    // window.
    drive->setConnected(false);
    ResultReader user;
    MonInvInfoClick(*main);

    EXPECT_TRUE(user.texts.isEmpty());
    ASSERT_FALSE(folder.boxes.shown.isEmpty());
    EXPECT_EQ(folder.boxes.shown.last().request.text, Msg(3));
    EXPECT_TRUE(drive->writeLog().isEmpty());
    EXPECT_EQ(ResultForm1, nullptr);
    EXPECT_EQ(Link.CommPortOpen, 0);
}

// The three input flags separate reading from showing: a report is read when the run had trip data
// on and tripped, and it is shown only if the option is also checked at that moment.
TEST_F(InverterInfoCommand, TripReportOnlyAfterATripWithDisplayDataAtTrip)
{
    struct Case {
        const char *name;
        bool tripDatas, tripped, displayChecked;
        bool reported, shown;
    } cases[] = {
        {"tripped, data at trip on", true, true, true, true, true},
        {"no trip", true, false, true, false, false},
        {"data at trip off for the run", false, true, true, false, false},
        {"the option unchecked since: read, not shown", true, true, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OpenCommPort(), 0);
        // Cleared after the port is opened, so the request list holds only the report's own
        // traffic.
        drive->clearRequests();
        Model.WorkMode = 5;
        QVLOption.MonTripDataDisp.Enabled = true;
        QVLOption.MonTripDataDisp.setChecked(c.displayChecked);
        Monitoring->TripDatas = c.tripDatas;
        Monitoring->Tripped = c.tripped;
        // The run's own result window, as a run makes it at its start.
        TResultForm1 runWindow(main.get());
        ResultForm1 = &runWindow;
        ResultReader user;
        ShowTripReport(*Monitoring);

        // The report's lines are checked apart from the visible window, since the fourth case
        // fills them without showing anything.
        EXPECT_EQ(!runWindow.Report.ResultDisp.isEmpty(), c.reported);
        EXPECT_EQ(user.texts.size(), c.shown ? 1 : 0);
        if (c.reported) {
            const QStringList &lines = runWindow.Report.ResultDisp;
            // Stops the test before the fixed indexes below could run past a short report.
            ASSERT_GT(lines.size(), 14);
            EXPECT_EQ(lines.first(), "Inverter Data at Trip");
            EXPECT_EQ(lines[1], "Type form:KX120");
            // The last blank line divides the drive's information from the monitor values. With 20
            // lines and that blank at index 13, 20 - 13 - 1 = 6 item lines would follow.
            const qsizetype blank = lines.lastIndexOf(QString());
            ASSERT_GT(blank, 0);
            // One line per monitor item of the type, with its caption.
            ASSERT_EQ(lines.size() - blank - 1, Monitoring->MonItemCount);
            EXPECT_EQ(lines[blank + 1], Monitoring->AryMonName[0]->itemText(0) + " : 0.00");
            EXPECT_EQ(drive->writeLog(), QStringList({"P FB91=1"}));
        } else {
            // Without a report nothing may even be read from the drive, so requests are checked
            // and not just writes.
            EXPECT_TRUE(drive->requests().isEmpty());
        }
        // runWindow is a local of this round, so the global pointer is cleared before the window
        // is destroyed and would dangle.
        ResultForm1 = nullptr;
        CloseCommPort();
    }
}

TEST_F(InverterInfoCommand, TripReportMakesItsOwnWindowWhenTheRunMadeNone)
{
    ASSERT_EQ(OpenCommPort(), 0);
    Model.WorkMode = 5;
    QVLOption.MonTripDataDisp.Enabled = true;
    QVLOption.MonTripDataDisp.setChecked(true);
    Monitoring->TripDatas = true;
    Monitoring->Tripped = true;
    ResultReader user;
    // ResultForm1 is not set beforehand here, so the report has to supply the window that the
    // reader picks up, and clear the pointer afterwards.
    ShowTripReport(*Monitoring);
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts.first().startsWith("Inverter Data at Trip\nType form:KX120\n"));
    EXPECT_EQ(ResultForm1, nullptr);
    // The run closes the port, not the report.
    EXPECT_EQ(Link.CommPortOpen, 1);
}

} // namespace
