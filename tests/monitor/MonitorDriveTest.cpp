// The monitoring window's reads against the simulated KX120 drive on a
// pseudo-terminal: the alarm word and the trip code shown by their names, a
// read that gets no answer keeping the display, and the read time measured
// over a working link.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QTableWidget>
#include <QValueAxis>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "support/SampleDriveLink.h"
#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/MonitorExport.h"
#include "monitor/MonitorFile.h"
#include "monitor/MonitorFileCommands.h"
#include "monitor/QVL_Mon.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "state/MonitorState.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"

using namespace qvl;

namespace {

// Drives the monitoring window against a simulated drive and compares what the drive was told to
// answer with the labels, table, chart and files. MonitorDrive opens the port and calls single
// reads directly; MonitorRun closes it again, because a run opens and closes the port itself.
// MonStartClick returns only when the run is over, so a test acts in the middle of a run through
// folder.fakeClock.onProcessEvents and tells the moment by the number of points in m_runPoints[0].
// Link, Monitor and QVLOption are shared by the whole program, so tests set the options they
// depend on.
class MonitorDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The drive has to be serving before the window is created and the port opened. A failed
        // ASSERT in SetUp also keeps the test body from running.
        ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive));
        ASSERT_FALSE(App.StartupAbort);

        window = std::make_unique<TMonitoring>();
        window->FormCreate();
        ASSERT_TRUE(window->MonItemsAvailable);
        // Slots 10 and 11 lie behind the ten channels 0 to 9 and hold the alarm word and the trip
        // code. They are filled by hand because this fixture does not call SetupAlarmTripItems.
        window->MonSelect[10] = MonitorSelectFor(QStringLiteral("FC91"));
        window->MonSelect[11] = MonitorSelectFor(QStringLiteral("FC90"));
        ASSERT_GE(window->MonSelect[10].ParaIndex, 0);
        ASSERT_GE(window->MonSelect[11].ParaIndex, 0);
        // ShowAlarmWord and ShowTripCode are called here outside a run, so the port must already
        // be open. Tests that start a run or measure the read time close it first.
        ASSERT_EQ(OpenCommPort(), 0);
        // Drops messages from the set-up, so that a test sees only the boxes it caused itself.
        folder.boxes.clear();
    }
    void TearDown() override
    {
        // The window goes before the port it reads through. The drive is a member and is destroyed
        // only after TearDown, so it is still there while the port closes.
        window.reset();
        CloseCommPort();
    }

    test::ProgramFolder folder;
    // Declared before the drive, which is built from it, and therefore destroyed after it.
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::unique_ptr<TMonitoring> window;
};

TEST_F(MonitorDrive, AlarmWordAndTripCodeByName)
{
    // 5 has bits 0 and 2 set, so the names at indexes 0 and 2 appear, each with a comma behind it.
    // The second reply, 0, has to empty the label again.
    drive->queueReads(0xFC91, {5, 0});
    window->ShowAlarmWord();
    EXPECT_EQ(Link.CommError, 0);
    EXPECT_EQ(window->Label_Alarm->text(), window->fc91Buff.value(0) + u',' + window->fc91Buff.value(2) + u',');
    window->ShowAlarmWord();
    EXPECT_EQ(window->Label_Alarm->text(), QString());

    // One reply for each of the three calls below. 12345 & 0xFF is 57, a number the trip list
    // lacks, so the label shows the number itself; the final 0 means no trip.
    drive->queueReads(0xFC90, {16, 12345 & 0xFF, 0});
    window->ShowTripCode();
    EXPECT_EQ(window->Label_Trip->text(), window->fc90Buff.value(window->fc90BuffNo.indexOf(QStringLiteral("16"))));
    EXPECT_TRUE(window->Tripped);
    window->ShowTripCode();
    EXPECT_EQ(window->Label_Trip->text(), Msg(127) + QStringLiteral("=57"));
    window->ShowTripCode();
    EXPECT_EQ(window->Label_Trip->text(), QString());
    EXPECT_TRUE(window->Tripped) << "only a new run or a reload clears it";
    // A trip code without a name is still a good read and must not be counted as an error.
    EXPECT_TRUE(window->Label_ErrNo->isHidden());
}

TEST_F(MonitorDrive, ReadWithoutAnswerKeepsTheDisplay)
{
    drive->queueReads(0xFC91, {1});
    window->ShowAlarmWord();
    const QString shown = window->Label_Alarm->text();
    ASSERT_FALSE(shown.isEmpty());
    drive->failRead(0xFC91);
    window->ShowAlarmWord();
    EXPECT_EQ(Link.CommError, 1);
    // The old text stays, because an empty label would look as if the alarm had ended when in fact
    // nothing was read.
    EXPECT_EQ(window->Label_Alarm->text(), shown);
    EXPECT_FALSE(window->Label_ErrNo->isHidden());
    EXPECT_EQ(window->Label_ErrNo->text(), QStringLiteral("1"));
}

TEST_F(MonitorDrive, ReadTimeMeasuredOverTheLink)
{
    // MeasureReadTime starts with its own link check, so it is given a closed port.
    CloseCommPort();
    // Position is the number of timed reads; together with the probe it makes the four requests
    // counted at the end.
    QVLOption.ComChkTimes.Position = 3;
    QVLOption.ComSpMarg.Position = 30;
    drive->clearRequests();
    window->MeasureReadTime();
    EXPECT_TRUE(window->LinkOk);
    // The measured time varies from machine to machine, so only the lower bound and the step of 20
    // are checked, not an exact value.
    EXPECT_GE(window->MinReadPeriod, 40);
    EXPECT_EQ(window->MinReadPeriod % 20, 0);
    // The link check's probe and three reads of CH2's item.
    EXPECT_EQ(drive->requests().size(), 4);
}

// A run against the drive: CH1 and CH2 read, `points` samples planned at
// `timeBase` seconds per division.
class MonitorRun : public MonitorDrive {
protected:
    void SetUp() override
    {
        MonitorDrive::SetUp();
        // A run has to open the port itself; left open from the base fixture, it would hide a run
        // that does not.
        CloseCommPort();
        for (int i = 0; i < 10; ++i)
            window->AryCheckBox[i]->setChecked(i < 2);
        // setChecked does not emit clicked(), so the handler that takes over the channel choice is
        // called by hand.
        window->AryCheckBoxClick();
        ASSERT_GE(window->SampledCount, 1);
    }
    // A division is five samples, so "0.3" means a sample every 60 ms and "17.5" one every 3.5 s.
    // Tests that act between two samples use the long base, those that only need results the short
    // one.
    void plan(const char *timeBase, int points)
    {
        window->TimeVal->setText(QString::fromLatin1(timeBase));
        window->PointsPerChannel = points;
    }
    // The drive-command writes the drive received, as "FA11=27393".
    QStringList commandWrites() const
    {
        QStringList out;
        // Takes the writes to FA10 and FA11 and cuts the first field off each log line, so the
        // result can be compared whatever that field holds.
        for (const QString &line : drive->writeLog())
            if (line.contains(QStringLiteral("FA1")))
                out << line.section(u' ', 1);
        return out;
    }
};

TEST_F(MonitorRun, StopInTheFirstWaitTakesOnePoint)
{
    plan("17.5", 100);
    // The user presses Stop once the first sample is drawn.
    folder.fakeClock.onProcessEvents = [this] {
        if (window->m_runPoints[0].size() == 1)
            window->MonStopClick();
    };
    window->MonStartClick();
    EXPECT_FALSE(Monitor.MonitorRunning);
    EXPECT_EQ(window->PointsTaken, 1);
    EXPECT_EQ(window->ArySeries[0]->count(), 1);
    EXPECT_EQ(window->ArySeries[1]->count(), 1);
    // A channel that is not ticked gets no points at all, not even zeros.
    EXPECT_EQ(window->ArySeries[2]->count(), 0);
    EXPECT_TRUE(window->MonStart->isEnabled());
    EXPECT_FALSE(window->MonStop->isEnabled());
    EXPECT_FALSE(Link.CommPortOpen);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join(u'|').toStdString();
}

TEST_F(MonitorRun, FullRunFillsEveryPlannedSample)
{
    plan("0.3", 4);
    window->MonStartClick();
    EXPECT_EQ(window->PointsTaken, 4);
    EXPECT_EQ(window->ArySeries[0]->count(), 4);
    // Row 0 is the heading, so sample n, counted from 1, stands in row n while its chart point has
    // index n - 1.
    EXPECT_EQ(window->ArySeriesBaseGrid->rowCount(), 5);
    for (int r = 1; r <= 4; ++r) {
        ASSERT_NE(window->ArySeriesBaseGrid->item(r, 0), nullptr) << r;
        EXPECT_FALSE(window->ArySeriesBaseGrid->item(r, 1)->text().isEmpty()) << r;
        EXPECT_EQ(window->ArySeries[0]->at(r - 1).x(), r - 1);
    }
    // The stamps are the real moments, at least a period apart.
    EXPECT_GE(window->SampleTimes[3], 3 * 60);
    EXPECT_EQ(window->ArySeriesBaseGrid->item(1, 0)->text(), QString::number(window->SampleTimes[0]));
}

TEST_F(MonitorRun, FailedReadInTheFirstSampleCountsAsFailed)
{
    plan("0.3", 2);
    bool ok = false;
    const quint16 address = window->MonComNo[0].toUShort(&ok, 16);
    ASSERT_TRUE(ok) << window->MonComNo[0].toStdString();
    // Both replies would be good. Only the failure set in the next line spoils the first read, so
    // the error cannot come from the values.
    drive->queueReads(address, {999, 999});
    drive->failRead(address, 1);
    window->MonStartClick();
    ASSERT_EQ(window->PointsTaken, 2);
    EXPECT_EQ(window->ArySeriesBaseGrid->item(1, 1)->text(), QStringLiteral("Err.")) << "marked as not read";
    // The first sample has no earlier value to repeat, so its point is drawn at 0.
    EXPECT_EQ(window->ArySeries[0]->at(0).y(), 0.0);
    EXPECT_FALSE(window->Label_ErrNo->isHidden());
    EXPECT_EQ(window->Label_ErrNo->text(), QStringLiteral("1"));
}

// The drive stops in the middle of a run: every later sample is marked as
// not read in the table, written as "Err." in the monitor file and as an
// empty field in the CSV export, read back as not read, and never recorded
// as the last value read.
TEST_F(MonitorRun, SamplesAfterTheDriveStoppedAreRecordedAsNotRead)
{
    plan("0.3", 4);
    bool stopped = false;
    folder.fakeClock.onProcessEvents = [&] {
        // The stopped flag lets this happen once. With two points drawn, samples 3 and 4 are the
        // ones that find no drive.
        if (!stopped && Monitor.MonitorRunning && window->m_runPoints[0].size() == 2) {
            stopped = true;
            drive->stop();
        }
    };
    window->MonStartClick();
    // The hook refers to local variables of this test, so it is taken off as soon as the run is
    // over.
    folder.fakeClock.onProcessEvents = nullptr;
    ASSERT_TRUE(stopped);
    ASSERT_EQ(window->PointsTaken, 4);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 2; ++c) {
            const QString text = window->ArySeriesBaseGrid->item(r, c)->text();
            EXPECT_EQ(text == QLatin1String("Err."), r > 2) << r << "/" << c << ": " << text.toStdString();
        }

    const QStringList mon = monitorFileLines(MonitorFileFromWindow(*window));
    // The sample rows are the last lines of the file, one for each of the four samples.
    const QStringList rows = mon.mid(mon.size() - 4);
    for (int r = 0; r < 4; ++r) {
        // Skips the time and takes CH1 to CH3. CH3 is not monitored and is written as 0.000000,
        // which has to stay distinct from a lost sample's "Err.".
        const QString channels = rows[r].split(u',').mid(1, 3).join(u',');
        if (r < 2)
            EXPECT_FALSE(channels.contains(QLatin1String("Err."))) << rows[r].toStdString();
        else
            EXPECT_EQ(channels, QStringLiteral("Err.,Err.,0.000000")) << rows[r].toStdString();
    }
    const MonitorFileRead back = readMonitorFileLines(mon);
    ASSERT_TRUE(back.ok()) << back.damage.toStdString();
    ASSERT_EQ(back.data.Rows.size(), 4);
    EXPECT_FALSE(back.data.Rows[1].Unread[0]);
    // Unread counts rows and channels from 0, so Rows[2] is the third sample, the first one after
    // the stop.
    EXPECT_TRUE(back.data.Rows[2].Unread[0] && back.data.Rows[2].Unread[1] && back.data.Rows[3].Unread[1]);

    const QStringList csv = monitorTableLines(MonitorTableFromWindow(*window), false);
    // After the time come two empty fields for CH1 and CH2, then eight zeros for CH3 to CH10,
    // which were not monitored.
    EXPECT_TRUE(csv.last().endsWith(QStringLiteral(",,,0.000000") + QStringLiteral(",0.000000").repeated(7)))
        << csv.last().toStdString();

    // Opened again, the window shows the mark where the samples were lost.
    ApplyMonitorFile(*window, back.data, QStringLiteral("lost.mon"));
    EXPECT_EQ(window->ArySeriesBaseGrid->item(3, 1)->text(), QStringLiteral("Err."));
    // The chart has no mark for a lost sample, so its point repeats the last good value, here that
    // of sample 2.
    EXPECT_DOUBLE_EQ(window->ArySeries[0]->at(3).y(), window->ArySeries[0]->at(1).y());
}

// The adapter is pulled out in the middle of a run and plugged in again: the
// simulated drive ends, its link goes, and a new one starts on a new
// terminal that the same link leads to. The samples while it is away are
// not read; the run takes the link up again and reads the rest, and the log
// says once that the device went and once that it came back.
TEST_F(MonitorRun, ALinkLostInARunIsTakenUpAgainWhenItComesBack)
{
    // The fixture's COM1 leads straight to the drive. It is closed before COM1 is pointed at a
    // link that can be removed and placed again.
    CloseCommPort();
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyUSB0"));
    QString error;
    ASSERT_TRUE(drivesim::placeLink(link, drive->portPath(), &error)) << error.toStdString();
    test::pointCom1At(link, false, 700);
    plan("0.3", 8);
    // Kept outside the hook, because the new drive has to go on answering after the hook has
    // returned.
    std::unique_ptr<drivesim::SimulatedDrive> again;
    bool pulled = false;
    QString failure;
    folder.fakeClock.onProcessEvents = [&] {
        if (!Monitor.MonitorRunning)
            return;
        const qsizetype points = window->m_runPoints[0].size();
        // Two steps at two moments: gone after two points, back after four. That leaves samples 3
        // and 4 without any drive and gives the run several samples to recover in.
        if (!pulled && points == 2) {
            pulled = true;
            drive->stop();
            QFile::remove(link);
        } else if (pulled && !again && points == 4) {
            again = std::make_unique<drivesim::SimulatedDrive>(drivesim::DriveConfig(), types);
            QString why;
            // The failure is noted and checked after the run, since an ASSERT inside the hook
            // would leave only the hook and not the test.
            if (!again->start(&why) || !drivesim::placeLink(link, again->portPath(), &why))
                failure = why;
        }
    };
    // The lines counted below must come from this run alone.
    clearLog();
    window->MonStartClick();
    folder.fakeClock.onProcessEvents = nullptr;
    ASSERT_TRUE(again) << "the run ended before the drive came back";
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_EQ(window->PointsTaken, 8);
    QStringList column;
    for (int r = 1; r <= 8; ++r)
        column << window->ArySeriesBaseGrid->item(r, 1)->text();
    const QString shown = column.join(u' ');
    // Indexes count from 0. Samples 5 and 6 are not checked, because they fall in the time when
    // the link is being taken up again and may turn out either way.
    for (int r : {0, 1, 6, 7})
        EXPECT_NE(column[r], QStringLiteral("Err.")) << "sample " << r + 1 << ": " << shown.toStdString();
    for (int r : {2, 3})
        EXPECT_EQ(column[r], QStringLiteral("Err.")) << "sample " << r + 1 << ": " << shown.toStdString();
    // Shows that the later values came from the new drive.
    EXPECT_FALSE(again->requests().isEmpty());
    qsizetype gone = 0, back = 0;
    for (const QString &line : loggedLines()) {
        gone += line.contains(QLatin1String("is gone")) ? 1 : 0;
        back += line.contains(QLatin1String("is back")) ? 1 : 0;
    }
    // Several samples fail while the device is away, but the loss is logged once and not for each
    // of them.
    EXPECT_EQ(gone, 1) << loggedLines().join(u'\n').toStdString();
    EXPECT_EQ(back, 1) << loggedLines().join(u'\n').toStdString();
    again->stop();
}

TEST_F(MonitorRun, DriveCommandDuringTheRunGoesOutAtOnce)
{
    plan("17.5", 50);
    drive->clearRequests();
    // Inverter Run in the first wait; Stop once the drive has the command.
    bool asked = false;
    folder.fakeClock.onProcessEvents = [&] {
        if (!Monitor.MonitorRunning || window->m_runPoints[0].size() != 1)
            return;
        // The hook runs many times during the wait. The flag sends the command once, and Stop
        // waits for all four of its writes so that the run is not ended halfway through them.
        if (!asked) {
            asked = true;
            window->DriveRun();
        } else if (commandWrites().size() == 4) {
            window->MonStopClick();
        }
    };
    window->MonStartClick();
    EXPECT_EQ(window->PointsTaken, 1) << "sent while the first wait still ran";
    // FA10 is set to 1 before the command word goes to FA11 and back to 0 after it; FA11 is
    // cleared first.
    EXPECT_EQ(commandWrites(), (QStringList{QStringLiteral("FA11=0"), QStringLiteral("FA10=1"),
                                            QStringLiteral("FA11=27393"), QStringLiteral("FA10=0")}));
    EXPECT_FALSE(window->PendingRun);
}

TEST_F(MonitorRun, CommandLeftAfterTheRunIsDropped)
{
    // Both requests are set before the start, as if left from an earlier run. If the start did not
    // drop them, the drive would receive a Run and a Stop that nobody asked for now.
    window->PendingRun = true;
    window->PendingStop = true;
    plan("0.3", 2);
    drive->clearRequests();
    window->MonStartClick();
    EXPECT_TRUE(commandWrites().isEmpty()) << commandWrites().join(u' ').toStdString();
}

TEST_F(MonitorRun, DriveCommandsOutsideARun)
{
    window->ReadTime = 26;
    drive->clearRequests();
    window->DriveRun();
    window->DriveStop();
    // Run and Stop use the same four steps and differ only in the third, 1537 against 1538.
    EXPECT_EQ(commandWrites(),
              (QStringList{QStringLiteral("FA11=0"), QStringLiteral("FA10=1"), QStringLiteral("FA11=1537"),
                           QStringLiteral("FA10=0"), QStringLiteral("FA11=0"), QStringLiteral("FA10=1"),
                           QStringLiteral("FA11=1538"), QStringLiteral("FA10=0")}));
    // Outside a run the command opens the port for itself and has to close it again.
    EXPECT_FALSE(Link.CommPortOpen);
    EXPECT_TRUE(folder.boxes.shown.isEmpty());

    // The command fails at its second write, to FA10, and the user gets one message for the whole
    // command.
    drive->failWrite(0xFA10);
    window->DriveRun();
    EXPECT_EQ(folder.boxes.texts(), QStringList{Msg(3)});
}

TEST_F(MonitorRun, BitItemPlotsItsLevelScaled)
{
    plan("0.3", 2);
    window->MonSelect[0] = MonitorSelectFor(QStringLiteral("FD01"));
    window->MonSelect[0].BitNo = QStringLiteral("3");
    window->BitLevel = 15;
    window->AryUpDown[0]->setValue(200);
    window->AryOUpDown[0]->setValue(5);
    // Bit 3 is set in 8 (binary 1000) and clear in 7 (0111), so the samples are the full BitLevel
    // of 15 and then 0.
    drive->queueReads(0xFD01, {8, 7});
    window->MonStartClick();
    ASSERT_EQ(window->PointsTaken, 2);
    EXPECT_EQ(window->ArySeriesBaseGrid->item(1, 1)->text(), QStringLiteral("15"));
    EXPECT_EQ(window->ArySeriesBaseGrid->item(2, 1)->text(), QStringLiteral("0"));
    // The table keeps the plain level, and only the chart is scaled: 200 is a factor of 2.0 and 5
    // an offset, so the points lie at 35 and 5.
    EXPECT_DOUBLE_EQ(window->ArySeries[0]->at(0).y(), 15 * 2.0 + 5);
    EXPECT_DOUBLE_EQ(window->ArySeries[0]->at(1).y(), 0 * 2.0 + 5);
}

TEST_F(MonitorRun, FailedReadIsMarkedAndDrawnAtTheLastValueOrZero)
{
    // Both rounds use the same window, so the second also shows that a start resets what the first
    // left behind, the error count included.
    for (bool zero : {false, true}) {
        SCOPED_TRACE(zero ? "MZV on" : "MZV off");
        QVLOption.CheckBox1.setChecked(zero);
        plan("0.3", 3);
        window->MonSelect[0] = MonitorSelectFor(QStringLiteral("FD01"));
        window->MonSelect[0].Divisor = 10.0f;
        window->AryUpDown[0]->setValue(300);
        window->AryOUpDown[0]->setValue(-7);
        drive->queueReads(0xFD01, {1234, 1234, 1234});
        bool failed = false;
        folder.fakeClock.onProcessEvents = [&] {
            if (!failed && Monitor.MonitorRunning && window->m_runPoints[0].size() == 1) {
                failed = true;
                drive->failRead(0xFD01, 1);
            }
        };
        window->MonStartClick();
        folder.fakeClock.onProcessEvents = nullptr;
        ASSERT_EQ(window->PointsTaken, 3);
        EXPECT_EQ(window->ArySeriesBaseGrid->item(1, 1)->text(), QStringLiteral("123.4"));
        // The table marks the sample as not read; only the chart stands in for it.
        EXPECT_EQ(window->ArySeriesBaseGrid->item(2, 1)->text(), QStringLiteral("Err."));
        // With the option on, the point is a plain 0. Factor and offset are not applied to it, or
        // it would lie at -7.
        EXPECT_DOUBLE_EQ(window->ArySeries[0]->at(1).y(), zero ? 0.0 : window->ArySeries[0]->at(0).y());
        // 1234 / 10 is 123.4, times 3.0 less 7 gives 363.2. The divisor is a float, so the
        // comparison allows a small difference.
        EXPECT_NEAR(window->ArySeries[0]->at(0).y(), 123.4 * 3 - 7, 1e-4);
        EXPECT_EQ(window->Label_ErrNo->text(), QStringLiteral("1"));
    }
}

// A reply that is no number from the first sample on: reported once, and
// that channel and the later ones are marked not read in every sample, each
// with its stand-in point.
TEST_F(MonitorRun, ConversionErrorReportedOnceAndMarksTheLaterChannelsNotRead)
{
    plan("0.3", 3);
    // The drive answers normally; it is the bit number that cannot be converted. CH2 comes after
    // CH1 in each sample, so it is given up together with it.
    window->MonSelect[0].BitNo = QStringLiteral("x");
    window->MonStartClick();
    EXPECT_EQ(window->PointsTaken, 3);
    EXPECT_EQ(folder.boxes.texts(), QStringList{Model.InvalidInputMessage});
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(window->ArySeries[c]->count(), 3) << c;
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(window->ArySeriesBaseGrid->item(r, c + 1)->text(), QStringLiteral("Err.")) << r << "/" << c;
    }
}

// CH1's replies are no number in samples 2 and 3 only: both channels are
// marked not read there and drawn at their last value, and every sample
// keeps its point at the index of its table row. The error label counts
// failed reads only.
TEST_F(MonitorRun, ReplyThatIsNoNumberMidRunIsMarkedNotReadAtItsRow)
{
    plan("0.3", 4);
    window->MonSelect[0] = MonitorSelectFor(QStringLiteral("FD01"));
    window->MonSelect[0].Divisor = 1.0f;
    window->MonSelect[0].BitNo.clear();
    window->AryUpDown[0]->setValue(200);
    window->AryOUpDown[0]->setValue(5);
    // setValue stays in force for every read, whereas queueReads supplies one reply per read, so
    // the count of reads does not matter here.
    drive->setValue(0xFD01, 40);
    folder.fakeClock.onProcessEvents = [this] {
        if (!Monitor.MonitorRunning)
            return;
        const qsizetype taken = window->m_runPoints[0].size();
        // Changed in m_runChannels because that is where the running measurement takes its items
        // from. With one or two points drawn, the change meets samples 2 and 3; after that the
        // item is whole again.
        window->m_runChannels.items[0].BitNo = taken == 1 || taken == 2 ? QStringLiteral("x") : QString();
    };
    window->MonStartClick();
    folder.fakeClock.onProcessEvents = nullptr;
    ASSERT_EQ(window->PointsTaken, 4);
    EXPECT_EQ(folder.boxes.texts(), QStringList{Model.InvalidInputMessage});
    // The drive did answer, so nothing is added to the count of failed reads.
    EXPECT_TRUE(window->Label_ErrNo->isHidden());
    const auto cell = [this](int row, int column) {
        const QTableWidgetItem *item = window->ArySeriesBaseGrid->item(row, column);
        return item ? item->text() : QStringLiteral("(no cell)");
    };
    const QString ch1[] = {QStringLiteral("40"), QStringLiteral("Err."), QStringLiteral("Err."), QStringLiteral("40")};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(cell(r + 1, 1), ch1[r]) << r;
        EXPECT_EQ(cell(r + 1, 2) == QLatin1String("Err."), r == 1 || r == 2) << r;
    }
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(window->ArySeries[c]->count(), 4) << c;
        // A sample without a point would move all later ones to the left of their table rows.
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(window->ArySeries[c]->at(r).x(), r) << c;
        for (int r : {1, 2})
            EXPECT_DOUBLE_EQ(window->ArySeries[c]->at(r).y(), window->ArySeries[c]->at(0).y()) << r << "/" << c;
    }
    // 40 * 2.0 + 5 is 85, before and after the bad samples alike, so the channel recovers fully.
    EXPECT_DOUBLE_EQ(window->ArySeries[0]->at(0).y(), 40 * 2.0 + 5);
    EXPECT_DOUBLE_EQ(window->ArySeries[0]->at(3).y(), 40 * 2.0 + 5);
}

TEST_F(MonitorRun, StartClearsEveryColumnOfTheSampleTable)
{
    plan("0.3", 1);
    window->ArySeriesBaseGrid->setRowCount(2);
    // Column 0 is the time and columns 1 to 10 are the channels. The table takes ownership of the
    // cells created here.
    for (int c = 0; c < 11; ++c)
        window->ArySeriesBaseGrid->setItem(1, c, new QTableWidgetItem(QStringLiteral("old")));
    window->MonStartClick();
    EXPECT_EQ(window->ArySeriesBaseGrid->item(1, 10)->text(), QString()) << "CH10's column too";
    EXPECT_EQ(window->ArySeriesBaseGrid->item(1, 3)->text(), QString());
    EXPECT_NE(window->ArySeriesBaseGrid->item(1, 1)->text(), QStringLiteral("old"));
}

TEST_F(MonitorRun, ChartFollowsTheRunAndLabelsItsTime)
{
    plan("0.5", 100);
    window->MonStartClick();
    ASSERT_EQ(window->PointsTaken, 100);
    // The view followed the newest point; the run's end sets its start to 0.
    EXPECT_EQ(window->VisibleEnd, 104);
    // The view ends 5 after the newest point, whose index is 99, hence 104.
    EXPECT_EQ(window->BottomAxis->max(), 104);
    EXPECT_EQ(window->BottomAxis->min(), 0);
    const QList<TimeAxisLabel> &labels = window->m_timeLabels;
    // One label for each five of the 100 points; the last reads 20 * 0.5 = 10.
    ASSERT_EQ(labels.size(), 20);
    EXPECT_EQ(labels.first().text, QStringLiteral("0.5"));
    EXPECT_EQ(labels.first().at, 5);
    EXPECT_EQ(labels.last().text, QStringLiteral("10"));
    EXPECT_EQ(window->ZoomVal->text(), QStringLiteral("100"));

    window->ZoomVal->setText(QStringLiteral("50"));
    // setText does not leave the field, so its exit handler is called directly. 50 % of the 104 in
    // view is 52.
    window->ZoomValExit();
    EXPECT_EQ(window->BottomAxis->min(), 0);
    EXPECT_EQ(window->BottomAxis->max(), 52);
}

TEST_F(MonitorRun, TripEndsTheRunAfterItsSample)
{
    // The options have to be on and enabled before SetupAlarmTripItems, which takes its choice
    // from them.
    for (OptionCheck *o : {&QVLOption.MonAlrmDisp, &QVLOption.MonTripDisp, &QVLOption.MonTripDataDisp}) {
        o->init(true);
        o->Enabled = true;
    }
    window->SetupAlarmTripItems();
    EXPECT_TRUE(window->AlarmChk);
    EXPECT_TRUE(window->TripChk);
    EXPECT_TRUE(window->TripDatas);
    // Alarm and trip take the places of CH10 and CH9, so these boxes disappear and CH8 is the last
    // one left.
    EXPECT_TRUE(window->AryCheckBox[9]->isHidden());
    EXPECT_TRUE(window->AryCheckBox[8]->isHidden());
    EXPECT_FALSE(window->AryCheckBox[7]->isHidden());

    plan("17.5", 50);
    // Sample 1 finds no alarm and no trip; sample 2 finds alarm bit 0 and trip 16. The run
    // therefore ends at 2 of the 50 planned samples.
    drive->queueReads(0xFC91, {0, 1});
    drive->queueReads(0xFC90, {0, 16});
    // The trip report shows modally after the run: note it and close it.
    QStringList shownModal;
    // The modal report runs its own event loop inside MonStartClick, and a timer still fires
    // there. Without it nobody would close the report and the call would not return.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            shownModal.append(QString::fromLatin1(m->metaObject()->className()));
            m->close();
        }
    });
    closer.start();
    window->MonStartClick();
    closer.stop();
    EXPECT_EQ(shownModal, QStringList{QStringLiteral("qvl::TResultForm1")});
    EXPECT_EQ(window->PointsTaken, 2);
    // The label is emptied, but the flag stays until a new run or a reload.
    EXPECT_TRUE(window->Tripped);
    EXPECT_FALSE(Monitor.MonitorRunning);
    EXPECT_TRUE(window->Label_Trip->text().isEmpty()) << "emptied after the run";
}

} // namespace
