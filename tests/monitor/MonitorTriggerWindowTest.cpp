// The monitoring window's trigger controls offscreen (source, slope, level
// by typing, stepping and dragging the marker, delay), the continuous
// layout and the recording file's choice; and level-trigger and continuous
// runs against the simulated drive on a pseudo-terminal.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <gtest/gtest.h>
#include <memory>

#include "MonitorTestSupport.h"
#include "support/SampleDriveLink.h"
#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/QVL_Mon.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "support/AssistiveToggle.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"

using namespace qvl;
using qvl::test::MonitorFolder;

namespace {

// Fixture for the window's controls without a drive. w is declared after folder and so destroyed
// first: the window never outlives the folder and the message service that boxes() reaches through
// it.
class MonitorTriggerWindow : public ::testing::Test {
protected:
    MonitorTriggerWindow()
    {
        // The text used for input that is no number; the refusal test below compares the box it
        // raises with Msg(67).
        Model.InvalidInputMessage = Msg(67);
        w = std::make_unique<TMonitoring>();
        w->FormCreate();
        w->InstallTriggerControls();
        // Boxes raised while the window was being built are dropped, so that a test counting
        // shown.size() counts its own alone.
        boxes().clear();
    }
    ScriptedMessageService &boxes() { return folder.model.folder.boxes; }
    // Leaves exactly the given channels (0 is CH1) checked. All ten are cleared first, so the set
    // does not depend on what was checked before.
    void select(std::initializer_list<int> channels)
    {
        for (int i = 0; i < 10; ++i)
            w->AryCheckBox[i]->setChecked(false);
        for (int i : channels)
            w->AryCheckBox[i]->setChecked(true);
        // setChecked() emits no clicked signal, so the click handler is called by hand, once,
        // after the whole set is in place.
        w->AryCheckBoxClick();
    }
    // Both marks are needed: a label that is red but not bold, or bold but not red, does not count
    // as the source.
    bool redAndBold(int i) const
    {
        return w->AryTrgCH[i]->styleSheet().contains(QStringLiteral("red")) && w->AryTrgCH[i]->font().bold();
    }

    MonitorFolder folder;
    std::unique_ptr<TMonitoring> w;
};

TEST_F(MonitorTriggerWindow, SourceByClickingAChannelLabel)
{
    select({0, 2});
    w->Trigger->setChecked(true);
    w->TriggerClick();
    // isHidden() asks for the label's own state; isVisible() would also depend on the window
    // around it being shown.
    EXPECT_FALSE(w->Label_Trg->isHidden());
    EXPECT_FALSE(w->TrgCHDisp->isHidden());
    // No source was picked yet: of the channels 0 and 2 the first one stands as the source.
    EXPECT_TRUE(redAndBold(0));

    // The argument counts from 0 and the display from 1, so index 2 is shown as CH3. The channel
    // number, the source box and the mark must all move together, and the mark must leave CH1.
    w->AryTrgCHClick(2);
    EXPECT_EQ(w->TriggerChannel, 2);
    EXPECT_EQ(w->TrigCh.ItemIndex, 2);
    EXPECT_EQ(w->TrgCHDisp->text(), QStringLiteral("CH3"));
    EXPECT_TRUE(redAndBold(2));
    EXPECT_FALSE(redAndBold(0));
    EXPECT_TRUE(w->TrgCHDisp->isEnabled());

    // Refused during a run and in continuous mode.
    Monitor.MonitorRunning = true;
    w->AryTrgCHClick(0);
    EXPECT_EQ(w->TriggerChannel, 2);
    // The run flag goes down before continuous mode goes on, so that each refusal is proved by its
    // own condition.
    Monitor.MonitorRunning = false;
    QVLOption.CntMon.setChecked(true);
    w->AryTrgCHClick(0);
    EXPECT_EQ(w->TriggerChannel, 2);
    // QVLOption is no member of the fixture, so the test switches continuous mode off itself.
    QVLOption.CntMon.setChecked(false);

    w->Trigger->setChecked(false);
    w->TriggerClick();
    EXPECT_TRUE(w->Label_Trg->isHidden());
    EXPECT_TRUE(w->TrgCHDisp->isHidden());
    // CH3 is still the source here, yet it loses its mark, because the marks show only while the
    // trigger is on.
    EXPECT_FALSE(redAndBold(2));
}

// The trigger's marks follow its box however the box changes: the space
// key, an assistive tool's toggle, the settings the window restores.
TEST_F(MonitorTriggerWindow, TheTriggerMarksFollowTheBoxHoweverItChanges)
{
    select({0, 2});
    w->show();
    // True only with all three marks present: the caption, the source display and the marked label
    // of CH1. A false result says just that one of them is missing, which is why the switched-off
    // state is also checked mark by mark below.
    const auto shown = [this] { return !w->Label_Trg->isHidden() && !w->TrgCHDisp->isHidden() && redAndBold(0); };
    ASSERT_FALSE(w->Trigger->isChecked());
    ASSERT_FALSE(shown());

    w->Trigger->setFocus();
    // No handler is called by hand in this test; the marks have to follow from the change of the
    // box itself.
    QTest::keyClick(w->Trigger, Qt::Key_Space);
    ASSERT_TRUE(w->Trigger->isChecked());
    EXPECT_TRUE(shown());
    QTest::keyClick(w->Trigger, Qt::Key_Space);
    EXPECT_TRUE(w->Label_Trg->isHidden());
    EXPECT_FALSE(redAndBold(0));

    qvl::test::toggleAccessibly(w->Trigger);
    EXPECT_TRUE(shown());

    // Restored settings with the trigger off, then on.
    for (const bool on : {false, true}) {
        // The accessible toggle left the box on, so false and then true each change it. Starting
        // from the current settings keeps everything but the trigger as it is.
        MonitorSettings s = w->CurrentSettings();
        s.Trig = on;
        IniFile ini(App.ProgramIniPath);
        // The settings go through the ini file, written for the inverter now current, and
        // LoadMonitorSettings() reads them back. A failed write would leave the load nothing new
        // to show, hence the fatal check.
        ASSERT_TRUE(WriteMonitorSettings(ini, s, Model.CurrentInverter.TypeForm, Model.CurrentInverter.CapaForm,
                                         Model.CurrentInverter.CpuVer, true));
        w->LoadMonitorSettings();
        EXPECT_EQ(w->Trigger->isChecked(), on);
        EXPECT_EQ(shown(), on);
    }
}

TEST_F(MonitorTriggerWindow, SourceDisplayStepsThroughTheSelectedChannels)
{
    select({0, 3, 6});
    w->Trigger->setChecked(true);
    w->AryTrgCHClick(3);
    // Each double click goes to the next checked channel and skips those in between: index 3 to 6
    // (CH7), then past the end round to 0 (CH1).
    w->TrgCHDispDblClick();
    EXPECT_EQ(w->TrgCHDisp->text(), QStringLiteral("CH7"));
    w->TrgCHDispDblClick();
    EXPECT_EQ(w->TrgCHDisp->text(), QStringLiteral("CH1"));
    EXPECT_EQ(w->TriggerChannel, 0);
}

TEST_F(MonitorTriggerWindow, SlopePictureCycles)
{
    // Starting from index 0, three double clicks pass 1 and 2 and come back to 0, so the hints
    // read Down, Both, Up and "Up" belongs to index 0.
    w->TrigSlope.ItemIndex = 0;
    QStringList hints;
    for (int k = 0; k < 3; ++k) {
        w->Image6DblClick();
        hints << w->Image6->toolTip();
        EXPECT_FALSE(w->Image6->pixmap().isNull());
    }
    EXPECT_EQ(hints, (QStringList{QStringLiteral("Down"), QStringLiteral("Both"), QStringLiteral("Up")}));
    // The cycle above ended at index 0. With the trigger box disabled a fourth double click must
    // leave it there instead of going on to 1.
    w->Trigger->setEnabled(false);
    w->Image6DblClick();
    EXPECT_EQ(w->TrigSlope.ItemIndex, 0) << "refused while the trigger is locked";
}

TEST_F(MonitorTriggerWindow, UnselectedSourceRefusesStart)
{
    select({0, 1});
    // The index is set directly, since this is how a source that is not checked can stand in the
    // box: 4 is CH5, while only CH1 and CH2 are selected.
    w->TrigCh.ItemIndex = 4;
    EXPECT_FALSE(w->TriggerStartAllowed());
    // Fatal, because the next line reads the first box and there would be none to read.
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Error);
    boxes().clear();
    w->TrigCh.ItemIndex = 1;
    EXPECT_TRUE(w->TriggerStartAllowed());
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(MonitorTriggerWindow, LevelTypedSteppedAndRefused)
{
    // Three places hold the level in different precision: the field shows two decimals (12.35),
    // TriggerLevel keeps what was typed (12.345), and the spin box counts thousandths (12345).
    w->Edit3->setText(QStringLiteral("12.345"));
    w->Edit3Exit();
    EXPECT_EQ(w->Edit3->text(), QStringLiteral("12.35"));
    EXPECT_EQ(w->TriggerLevel, 12.345f);
    EXPECT_EQ(w->TrigLvl->value(), 12345);

    w->Edit3->setText(QStringLiteral("12.5"));
    w->Edit3Exit();
    // One step is 5.00, added to the level just typed: 12.50 becomes 17.50. Stepping from an older
    // position of the spin box would give another number.
    w->TrigLvl->stepUp();
    EXPECT_EQ(w->Edit3->text(), QStringLiteral("17.50")) << "the step goes from the typed level";
    EXPECT_EQ(w->TriggerLevel, 17.5f);

    // 600 is above the limit of 500. The field is set to the limit, but the level in force stays
    // at the 17.5 accepted before, so field and level differ until the next valid entry;
    // InvalidInput records that.
    w->Edit3->setText(QStringLiteral("600"));
    w->Edit3Exit();
    EXPECT_EQ(boxes().texts(), QStringList{Msg(41)});
    EXPECT_EQ(w->Edit3->text(), QStringLiteral("500.00"));
    EXPECT_EQ(w->TriggerLevel, 17.5f);
    EXPECT_TRUE(w->InvalidInput);

    // The delay's spin box holds whole numbers, so 37.5 is kept there as 37 while the field still
    // reads 37.5. A step then starts from the 37 and rewrites the field: 37 + 5 = 42, not 42.5.
    w->Edit4->setText(QStringLiteral("37.5"));
    w->Edit4Exit();
    EXPECT_EQ(w->TrigPos->value(), 37);
    EXPECT_EQ(w->Edit4->text(), QStringLiteral("37.5")) << "the field keeps what was typed";
    w->TrigPos->stepUp();
    EXPECT_EQ(w->Edit4->text(), QStringLiteral("42"));
}

TEST_F(MonitorTriggerWindow, LevelCheckDoesNotReenterWhileItsBoxShows)
{
    // The focus given back while the box shows ends the field's editing
    // again: that must not raise a second box.
    int reentries = 0;
    // The responder runs while the box is showing and stands for the events that can arrive then:
    // the field losing the focus and a click on the level's arrows. If either call checked the
    // text again, it would raise a second box and reentries would pass 1.
    boxes().responder = [&](const MessageRequest &) {
        ++reentries;
        w->Edit3Exit();
        w->TrigLvlClick();
        return static_cast<int>(IdOk);
    };
    w->Edit3->setText(QStringLiteral("letters"));
    w->Edit3Exit();
    // The responder refers to the local counter, so it is taken away before that counter goes out
    // of scope.
    boxes().responder = nullptr;
    EXPECT_EQ(reentries, 1);
    EXPECT_EQ(boxes().texts(), QStringList{Msg(67)});
    // No level was accepted in this test yet, so the text restored is the one the window started
    // with.
    EXPECT_EQ(w->Edit3->text(), QStringLiteral("0.00")) << "the last accepted text";
    EXPECT_TRUE(w->InvalidInput);
}

TEST_F(MonitorTriggerWindow, MarkerDraggedToTheTopAndTheCentre)
{
    // The value axis runs from 0 to 100, so the top of the plot is level 100, its centre 50 and
    // its bottom 0.
    w->XValMax->setText(QStringLiteral("100.00"));
    w->XValMin->setText(QStringLiteral("0.00"));
    w->Trigger->setChecked(true);
    // The marker's y() is its upper edge, while its middle points at the level. Each wanted place
    // is therefore the level's pixel less this half height.
    const int half = w->MarkerHalfHeight;
    const int centreTop = w->PlotTop + (w->PlotBottom - w->PlotTop) / 2 - half;
    // targetTop is where the drag aims and placedTop where the marker must rest after the release.
    // They differ when the aim lies outside the plot. The halves are whole pixels: with a plot
    // height of 247, 247 / 2 is 123 and twice that is 246, one pixel short of the bottom.
    const struct {
        const char *name;
        int targetTop;
        float level;
        const char *text;
        int placedTop;
    } cases[] = {
        {"top of the plot", w->PlotTop - half, 100.0f, "100.00", w->PlotTop - half},
        {"centre", centreTop, 50.0f, "50.00", centreTop},
        {"far above: held at the top", w->PlotTop - half - 40, 100.0f, "100.00", w->PlotTop - half},
        // Released on the bottom limit; the level's own place is a pixel
        // above it.
        {"far below: back on the bottom limit", w->PlotBottom + 60, 0.0f, "0.00",
         w->PlotTop + 2 * ((w->PlotBottom - w->PlotTop) / 2) - half},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from 25, a level none of them expects, so that a drag without
        // effect cannot pass on the result of the case before.
        w->Edit3->setText(QStringLiteral("25"));
        w->Edit3Exit();
        // The point inside the marker where it is held; it has to cancel out, or the marker would
        // jump when first moved.
        const int grab = 6;
        w->TrigMakMouseDown(grab);
        // Mouse positions are relative to the marker, so the way to go is added to the grab point.
        // From y() = 100 to a top of 40 the argument is 6 + 40 - 100 = -54.
        w->TrigMakMouseMove(grab + c.targetTop - w->TrigMak->y());
        EXPECT_EQ(w->Edit3->text(), QStringLiteral("25.00")) << "the field waits for the release";
        // The release turns the marker's place into a level, writes it to the field and puts the
        // marker on that level's own pixel.
        w->TrigMakMouseUp(grab);
        EXPECT_FALSE(w->MarkerDragging);
        EXPECT_EQ(w->TriggerLevel, c.level);
        EXPECT_EQ(w->Edit3->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(w->TrigMak->y(), c.placedTop);
    }
    // A move without a press does nothing.
    const int before = w->TrigMak->y();
    // The last release ended the drag, so this position, far from the grab point, must not move
    // the marker.
    w->TrigMakMouseMove(50);
    EXPECT_EQ(w->TrigMak->y(), before);
}

TEST_F(MonitorTriggerWindow, ContinuousLayoutAndItsTiming)
{
    QVLOption.CntMon.setChecked(true);
    // 120 minutes with a sample every 10 s make 720 samples; the full time is shown as 2:00:00.
    QVLOption.CntMonTime.Position = 120;
    QVLOption.CntMonSmp.Position = 10;
    w->PointsPerChannel = 1500;
    w->SetContinuousLayout();
    EXPECT_EQ(w->CntMonDecimation, 2);
    EXPECT_EQ(w->ContTimeVal->text(), QStringLiteral("100"));
    EXPECT_EQ(w->Label_TimeVal->text(), QStringLiteral("100"));
    EXPECT_EQ(w->CntAllTime->text(), QStringLiteral("2:00:00"));
    // Before a run the time left is the whole time.
    EXPECT_EQ(w->CntLeftTime->text(), QStringLiteral("2:00:00"));
    // 721 lines (the planned samples and one past the full time) of about
    // 99 bytes: before any run each value stands at the width of 0.
    App.DecimalComma = false;
    for (int i = 0; i < 10; ++i)
        w->SetChannelChecked(i, i == 0);
    w->UpdateContinuousTiming();
    // 721 lines of 99 bytes are 71,379 bytes, about 69.7 times 1024, shown as 70.
    EXPECT_EQ(w->CntMonSizeText, QStringLiteral("70"));
    // After a run a recorded channel stands at its last value: 1234.5 is
    // written three characters wider than 0.
    w->ArySeriesBaseGrid->setRowCount(3);
    // Row 1 holds the first sample and column 1 CH1. With six decimals 0 takes 8 characters and
    // 1234.5 takes 11, so a line grows to about 102 bytes.
    w->setSampleCell(1, 1, QStringLiteral("1234.5"));
    // CH2 is not checked and its cell holds no number, so it must leave the estimate alone.
    w->setSampleCell(1, 2, QStringLiteral("Err."));
    w->UpdateContinuousTiming();
    // 721 lines of 102 bytes are 73,542 bytes, about 71.8 times 1024, shown as 72. The growth
    // comes from CH1 alone.
    EXPECT_EQ(w->CntMonSizeText, QStringLiteral("72"));
    EXPECT_TRUE(w->Trigger->isHidden());
    EXPECT_TRUE(w->TimeVal->isHidden());
    EXPECT_FALSE(w->ContTimeVal->isHidden());
    EXPECT_FALSE(w->ProgressBar1->isHidden());
    EXPECT_FALSE(w->MonFileOpen->isEnabled());

    // Before any channel counted its points the figures stay finite.
    w->PointsPerChannel = 0;
    EXPECT_EQ(w->UpdateContinuousTiming(), 50);
    QVLOption.CntMon.setChecked(false);
}

TEST_F(MonitorTriggerWindow, CancelledFileChoiceWritesNothingAndEndsTheRun)
{
    App.LanguageName = QStringLiteral("English");
    // The planned time, the sample time and the size are set directly, without the timing update,
    // so the message must take its size from the field given here.
    w->CntMonMinutes = 120;
    w->CntMonSmpTime = 10;
    w->CntMonSizeText = QStringLiteral("61");
    // One point stands for the curve of an earlier run, which a cancelled start must not clear.
    w->ArySeries[0]->append(3, 4);
    // No file name was put into fileAnswers, so the file choice ends as cancelled. The message
    // with the estimated size is shown as well, and the file is asked for once.
    EXPECT_FALSE(w->PrepareContinuousRecording());
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().shown[0].request.text.contains(Msg(53) + QStringLiteral(" 61") + Msg(54)));
    EXPECT_EQ(boxes().fileRequests.size(), 1);

    // The loop itself asks when nothing was prepared, and a cancel ends it.
    Monitor.MonitorRunning = true;
    // The refusal above left nothing prepared, so the loop asks for itself. The cancel must lower
    // the running flag, or the window would stay in a run that never began.
    w->RunContinuousMonitoring();
    EXPECT_FALSE(Monitor.MonitorRunning);
    EXPECT_EQ(w->ArySeries[0]->count(), 1) << "the last run's points stay";
}

// Runs against the simulated drive: CH1 reads FD01, CH2 its own item.
class MonitorTriggerRun : public ::testing::Test {
protected:
    // This is SetUp() and not a constructor because the ASSERT macros return from the function,
    // which a constructor does not allow.
    void SetUp() override
    {
        // The simulated drive is put on the port before the window is created, so it is there from
        // the window's first step on.
        ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive));
        Model.InvalidInputMessage = Msg(67);

        w = std::make_unique<TMonitoring>();
        w->FormCreate();
        ASSERT_TRUE(w->MonItemsAvailable);
        w->InstallTriggerControls();
        // CH1 and CH2 are selected and the other eight are not; the field counts in the recording
        // tests rest on this.
        for (int i = 0; i < 10; ++i)
            w->AryCheckBox[i]->setChecked(i < 2);
        w->AryCheckBoxClick();
        // With a divisor of 1 and no bit number a raw value is drawn as it is read: a queued 100
        // becomes 100.0. This comes after the click handler, so the handler cannot replace it.
        w->MonSelect[0] = MonitorSelectFor(QStringLiteral("FD01"));
        w->MonSelect[0].Divisor = 1.0f;
        w->MonSelect[0].BitNo.clear();
        folder.boxes.clear();
    }
    void TearDown() override
    {
        // The window goes first, while the port, the drive and the folder are still there. The
        // port is closed next, before the members, the drive among them, are destroyed.
        w.reset();
        CloseCommPort();
    }
    // What the Start handler does before it calls a loop.
    // A continuous run of 30 minutes at 10 s, "," as the separator, into the
    // file `path`; CH1 reads 40, 50, 60.
    void prepareContinuous(const QString &path)
    {
        QVLOption.CntMon.setChecked(true);
        QVLOption.CntMonTime.Position = 30;
        QVLOption.CntMonSmp.Position = 10;
        App.DecimalComma = false;
        w->PointsPerChannel = 1500;
        // The layout works from the positions and the point count set above, so it follows them.
        w->SetContinuousLayout();
        // The answer has to be waiting before PrepareContinuousRecording() asks for the file;
        // without one the choice would be cancelled.
        folder.boxes.fileAnswers = {path};
        drive->queueReads(0xFD01, {40, 50, 60});
        ASSERT_TRUE(w->PrepareContinuousRecording());
    }
    // Brings the window into the state in which a monitoring loop can be called directly, without
    // MonStartClick(). points is the P of the run: a complete trigger run then holds P + 1 points,
    // X = 0 to P.
    void frame(const char *timeBase, int points)
    {
        ASSERT_EQ(OpenCommPort(), 0);
        w->TimeVal->setText(QString::fromLatin1(timeBase));
        w->PointsPerChannel = points;
        // A stop request left from before is withdrawn ahead of raising the running flag.
        w->StopRequest = false;
        Monitor.MonitorRunning = true;
        for (int i = 0; i < 10; ++i) {
            w->ArySeries[i]->clear();
            // The multiplier's control counts hundredths, so position 150 gives 1.5; the offset's
            // position is taken as it stands.
            w->MonMulti[i] = static_cast<float>(w->AryUpDown[i]->value() * 0.01);
            w->MonOffset[i] = static_cast<qint16>(w->AryOUpDown[i]->value());
        }
        // Read back from the field rather than from the argument, so the run uses what the window
        // shows.
        w->SecondsPerDiv = ParseDecimal(w->TimeVal->text());
        w->TriggerShift = 0;
        w->LockControlsForRun();
    }

    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::unique_ptr<TMonitoring> w;
};

TEST_F(MonitorTriggerRun, TriggerCatchesAStepWithItsPreTriggerPart)
{
    w->TrigCh.ItemIndex = 0;
    w->TrigSlope.ItemIndex = 0;
    // Half of the 10 points lie before the trigger, which puts the trigger sample at index 5.
    w->TrigPos->setValue(50);
    w->Edit3->setText(QStringLiteral("50"));
    w->Edit3Exit();
    // Seven low values and then the step past 50. Just five of the low samples are to be kept
    // before the trigger, so the older ones must have been dropped by then. The 13 high values
    // cover the six points from X = 5 to X = 10.
    QList<quint32> reads(7, 10);
    reads += QList<quint32>(13, 100);
    drive->queueReads(0xFD01, reads);
    int calls = 0;
    // A trigger that never comes would leave the run waiting for ever; after 20000 rounds of event
    // processing it is stopped, and the checks below fail instead.
    folder.fakeClock.onProcessEvents = [&] {
        if (++calls > 20000)
            w->MonStopClick();
    };
    frame("0.3", 10);
    w->RunTriggerMonitoring();
    // The hook refers to locals of this test, and the window is still to be torn down, so it is
    // removed as soon as the run is over.
    folder.fakeClock.onProcessEvents = nullptr;

    EXPECT_FALSE(Monitor.MonitorRunning);
    EXPECT_TRUE(w->Triggered);
    ASSERT_EQ(w->TriggerShift, 5) << "the trigger sample, time 0, after five samples before it";
    EXPECT_EQ(w->PointsTaken, 10);
    QLineSeries *s = w->ArySeries[0];
    // Fatal, because the loop reads all eleven points by index.
    ASSERT_EQ(s->count(), 11) << "a complete run holds P + 1 points";
    for (int x = 0; x <= 10; ++x) {
        EXPECT_EQ(s->at(x).x(), x);
        EXPECT_EQ(s->at(x).y(), x < 5 ? 10.0 : 100.0) << x;
    }
    EXPECT_EQ(w->ArySeries[1]->count(), 11);
    EXPECT_EQ(w->SampleTimes[5], 0) << "the trigger sample is time 0";
    // The row of a sample is its X plus one, so X = 10 stands in row 11 and the table needs twelve
    // rows.
    EXPECT_GE(w->ArySeriesBaseGrid->rowCount(), 12) << "the table has the row of X = P";
    ASSERT_NE(w->ArySeriesBaseGrid->item(11, 1), nullptr);
    EXPECT_EQ(w->ArySeriesBaseGrid->item(11, 1)->text(), QStringLiteral("100"));
    EXPECT_EQ(w->ArySeriesBaseGrid->item(1, 1)->text(), QStringLiteral("10"));
    EXPECT_TRUE(w->Label_Wait->isHidden());
}

TEST_F(MonitorTriggerRun, StopWhileWaitingRecordsOneMoreSample)
{
    w->TrigCh.ItemIndex = 0;
    w->TrigPos->setValue(50);
    w->Edit3->setText(QStringLiteral("50"));
    w->Edit3Exit();
    // The value stays at 10, below the level of 50, so the trigger cannot come and only the stop
    // ends the wait.
    drive->setValue(0xFD01, 10);
    int waits = 0;
    folder.fakeClock.onProcessEvents = [&] {
        // Only rounds in which the window is visibly waiting are counted, and the comparison with
        // 20 makes the stop happen just once.
        if (Monitor.MonitorRunning && !w->Label_Wait->isHidden() && ++waits == 20)
            w->MonStopClick();
    };
    frame("0.3", 10);
    w->RunTriggerMonitoring();
    folder.fakeClock.onProcessEvents = nullptr;
    EXPECT_FALSE(w->Triggered);
    EXPECT_EQ(w->TriggerPoint(), -1) << "no trigger point: time 0 is the first sample";
    // The buffered samples and one recorded after them.
    const int s = w->PointsTaken - 1;
    // At least two samples, one from the buffer and the one added after the stop; with fewer the
    // count below would prove nothing.
    ASSERT_GE(s, 1);
    EXPECT_EQ(w->ArySeries[0]->count(), s + 1);
}

TEST_F(MonitorTriggerRun, FailedReadIsMarkedAndDrawnAtThePreviousValueInTheFirstRecordedSamples)
{
    w->TrigCh.ItemIndex = 0;
    w->TrigSlope.ItemIndex = 0;
    // No part before the trigger: the trigger sample is X = 0 and the failure must fall among the
    // samples recorded after it.
    w->TrigPos->setValue(0);
    w->Edit3->setText(QStringLiteral("50"));
    w->Edit3Exit();
    drive->setValue(0xFD01, 100);
    // The queued 10 is read first and the standing 100 after it, which gives one rise through 50.
    drive->queueReads(0xFD01, {10});
    bool failed = false;
    int calls = 0;
    folder.fakeClock.onProcessEvents = [&] {
        // The hidden waiting label shows that recording has begun. The flag keeps this to a single
        // failed read; otherwise every further round would ask for another.
        if (!failed && Monitor.MonitorRunning && w->Label_Wait->isHidden()) {
            failed = true;
            drive->failRead(0xFD01, 1);
        }
        if (++calls > 20000)
            w->MonStopClick();
    };
    // Four points mean five samples, X = 0 to 4. The curve shows 100 at all of them, since the
    // failed one repeats the value before it, so only the table can tell which sample was lost.
    frame("0.3", 4);
    w->RunTriggerMonitoring();
    folder.fakeClock.onProcessEvents = nullptr;
    ASSERT_TRUE(w->Triggered);
    ASSERT_EQ(w->ArySeries[0]->count(), 5);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(w->ArySeries[0]->at(x).y(), 100.0) << x;
    // The table marks the failed sample as not read; the others hold 100.
    QStringList cells;
    for (int x = 0; x < 5; ++x)
        cells << w->ArySeriesBaseGrid->item(x + 1, 1)->text();
    // Exactly one cell is marked and four hold 100, so the repeated value is drawn but not entered
    // as if it had been read.
    EXPECT_EQ(cells.count(QStringLiteral("Err.")), 1) << cells.join(u' ').toStdString();
    EXPECT_EQ(cells.count(QStringLiteral("100")), 4) << cells.join(u' ').toStdString();
    EXPECT_EQ(w->Label_ErrNo->text(), QStringLiteral("1"));
    EXPECT_FALSE(w->Label_ErrNo->isHidden());
}

// A reply that is no number on an earlier channel leaves the trigger channel
// unread: its last value decides nothing, even against a level moved past it.
TEST_F(MonitorTriggerRun, AnUnreadTriggerChannelDecidesNothing)
{
    w->MonSelect[1] = MonitorSelectFor(QStringLiteral("FD03"));
    w->MonSelect[1].Divisor = 1.0f;
    w->MonSelect[1].BitNo.clear();
    // The trigger is on CH2, so that CH1 is read before it and can keep it from being read.
    w->TrigCh.ItemIndex = 1;
    w->TrigSlope.ItemIndex = 0;
    w->TrigPos->setValue(50);
    w->Edit3->setText(QStringLiteral("50"));
    w->Edit3Exit();
    drive->setValue(0xFD01, 10);
    drive->setValue(0xFD03, 10);
    int waits = 0;
    folder.fakeClock.onProcessEvents = [&] {
        if (!Monitor.MonitorRunning || w->Label_Wait->isHidden())
            return;
        // CH1's replies stop being numbers; samples later the level drops
        // below CH2's last value.
        ++waits;
        // Changed in the running channel list, not in MonSelect, because the run is already under
        // way.
        if (waits == 10)
            w->m_runChannels.items[0].BitNo = QStringLiteral("x");
        // 40 rounds after CH1 began to fail, CH2's last value is well out of date. That value, 10,
        // lay below the level of 50 and now lies above 5, so judging it again would look like a
        // rise and trigger.
        if (waits == 50)
            w->TriggerLevel = 5.0f;
        if (waits == 100)
            w->MonStopClick();
    };
    frame("0.3", 10);
    w->RunTriggerMonitoring();
    folder.fakeClock.onProcessEvents = nullptr;
    // The wait really lasted until the stop. Had the run ended earlier, the next check would pass
    // without showing anything.
    EXPECT_GE(waits, 100);
    EXPECT_FALSE(w->Triggered);
}

TEST_F(MonitorTriggerRun, ContinuousRunWritesTheRecordingFile)
{
    QTemporaryDir dir;
    prepareContinuous(dir.filePath(QStringLiteral("data.txt")));
    // An ending other than csv is kept and .csv is added behind it.
    EXPECT_EQ(Monitor.MonitorFileName, QStringLiteral("data.txt.csv"));
    // The zoom the user set stays in its field while the run draws.
    w->ZoomVal->setText(QStringLiteral("50"));
    w->ZoomValExit();
    QStringList zoomShown;
    folder.fakeClock.onProcessEvents = [&] {
        // Taken in every round of event processing, so that even a short change of the field
        // during the run is seen.
        zoomShown.append(w->ZoomVal->text());
        // The third point needs the third sample, so all of 40, 50 and 60 have been read by the
        // time of the stop.
        if (w->m_runPoints[0].size() == 3)
            w->MonStopClick();
    };
    frame("0.3", 1500);
    w->RunContinuousMonitoring();
    folder.fakeClock.onProcessEvents = nullptr;
    EXPECT_FALSE(Monitor.MonitorRunning);
    // With an empty list the comparison below would be 0 with 0 and always hold.
    ASSERT_FALSE(zoomShown.isEmpty());
    EXPECT_EQ(zoomShown.count(QStringLiteral("50")), zoomShown.size()) << qPrintable(zoomShown.join(u' '));

    QFile f(dir.filePath(QStringLiteral("data.txt.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[1], QByteArray("30(min)\r"));
    EXPECT_TRUE(lines[3].startsWith(Msg(55).toLatin1() + ',')) << lines[3].constData();
    EXPECT_TRUE(lines[3].contains(",-,")) << "unselected channels are named -";
    // The first field is the time in milliseconds, so samples 10 s apart stand at 0, 10000 and
    // 20000. The file has every value as read, not the means that are drawn.
    EXPECT_TRUE(lines[5].startsWith("0,40.000000,")) << lines[5].constData();
    EXPECT_TRUE(lines[6].startsWith("10000,50.000000,")) << lines[6].constData();
    EXPECT_TRUE(lines[7].startsWith("20000,60.000000,")) << lines[7].constData();
    // Points: the first sample itself, then means of two.
    ASSERT_EQ(w->ArySeries[0]->count(), 3);
    EXPECT_EQ(w->ArySeries[0]->at(0).y(), 40.0);
    // (40 + 50) / 2 = 45, and the next point is (50 + 60) / 2 = 55. Each mean takes in the last
    // sample of the mean before it.
    EXPECT_EQ(w->ArySeries[0]->at(1).y(), 45.0);
    // The table follows the drawn points: X = 2 is in row 3 and holds the mean, not the 60 of the
    // file.
    EXPECT_EQ(w->ArySeriesBaseGrid->item(3, 1)->text(), QStringLiteral("55"));
    QVLOption.CntMon.setChecked(false);
}

// CH9 and CH10 checked, then their rows given to the alarm word and the trip
// code (as a kept setup brings them back): the run neither asks the drive
// for their items nor records them.
TEST_F(MonitorTriggerRun, ChannelsHiddenByTheAlarmAndTripDisplaysAreNeitherReadNorRecorded)
{
    w->AryCheckBox[8]->setChecked(true);
    w->AryCheckBox[9]->setChecked(true);
    w->AryCheckBoxClick();
    w->MonSelect[8] = MonitorSelectFor(QStringLiteral("FD16"));
    w->MonSelect[9] = MonitorSelectFor(QStringLiteral("FD18"));
    // Both items must exist; reads of an unknown item would be missing anyway, and the zero counts
    // below would mean nothing.
    ASSERT_GE(w->MonSelect[8].ParaIndex, 0);
    ASSERT_GE(w->MonSelect[9].ParaIndex, 0);
    for (OptionCheck *o : {&QVLOption.MonAlrmDisp, &QVLOption.MonTripDisp}) {
        o->init(true);
        o->Enabled = true;
    }
    QVLOption.MonTripDataDisp.init(false);
    w->SetupAlarmTripItems();
    ASSERT_TRUE(w->AryCheckBox[8]->isHidden() && w->AryCheckBox[9]->isHidden());
    // Hiding a row does not uncheck it, so the run cannot go by the check boxes alone.
    EXPECT_TRUE(w->AryCheckBox[8]->isChecked() && w->AryCheckBox[9]->isChecked()) << "the setup itself is kept";
    // Values that occur nowhere else here, so that a hidden channel that was recorded would show
    // in the file.
    drive->setValue(0xFD16, 777);
    drive->setValue(0xFD18, 888);

    QTemporaryDir dir;
    prepareContinuous(dir.filePath(QStringLiteral("hidden.csv")));
    folder.fakeClock.onProcessEvents = [&] {
        if (w->m_runPoints[0].size() == 3)
            w->MonStopClick();
    };
    frame("0.3", 1500);
    // Requests made while the run was being prepared are forgotten, so the counts below belong to
    // the run alone.
    drive->clearRequests();
    w->RunContinuousMonitoring();
    folder.fakeClock.onProcessEvents = nullptr;
    QVLOption.CntMon.setChecked(false);

    QHash<quint16, int> asked;
    for (const auto &r : drive->requests())
        ++asked[r.address];
    EXPECT_GE(asked.value(0xFD01), 3);
    // Comparing with CH1's reads needs no fixed number of samples: one read of the alarm word and
    // one of the trip code go with each read of CH1.
    EXPECT_EQ(asked.value(0xFC91), asked.value(0xFD01)) << "the alarm word is read every sample";
    EXPECT_EQ(asked.value(0xFC90), asked.value(0xFD01)) << "the trip code is read every sample";
    // value() gives 0 for an address that was never asked for.
    EXPECT_EQ(asked.value(0xFD16), 0) << "hidden CH9 was read";
    EXPECT_EQ(asked.value(0xFD18), 0) << "hidden CH10 was read";
    EXPECT_FALSE(w->ArySeries[8]->isVisible() || w->ArySeries[9]->isVisible());
    EXPECT_EQ(w->ArySeries[8]->count() + w->ArySeries[9]->count(), 0);

    QFile f(dir.filePath(QStringLiteral("hidden.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 8);
    // trimmed() takes off the carriage return. The time and ten channels make 11 fields, so CH9 is
    // field 9 and CH10 field 10.
    const QList<QByteArray> items = lines[3].trimmed().split(',');
    ASSERT_EQ(items.size(), 11) << lines[3].constData();
    EXPECT_EQ(items[9], QByteArray("-"));
    EXPECT_EQ(items[10], QByteArray("-"));
    for (int n = 5; n < 8; ++n) {
        const QList<QByteArray> fields = lines[n].trimmed().split(',');
        ASSERT_EQ(fields.size(), 11) << lines[n].constData();
        // An unrecorded channel keeps its column with a zero, so the columns stay in place; a
        // hidden channel that was read would show 777 here and CH10 888.
        EXPECT_EQ(fields[9], QByteArray("0.000000")) << lines[n].constData();
        EXPECT_EQ(fields[10], QByteArray("0.000000")) << lines[n].constData();
    }
}

TEST_F(MonitorTriggerRun, ARecordingThatRanItsTimeEndsTheBarAtAHundred)
{
    QTemporaryDir dir;
    QVLOption.CntMon.setChecked(true);
    // One minute at 10 s a sample, and nothing in this test stops the run: it has to end by itself
    // when its time is up.
    QVLOption.CntMonTime.Position = 1;
    QVLOption.CntMonSmp.Position = 10;
    w->PointsPerChannel = 1500;
    w->SetContinuousLayout();
    folder.boxes.fileAnswers = {dir.filePath(QStringLiteral("minute.csv"))};
    ASSERT_TRUE(w->PrepareContinuousRecording());
    int highest = 0;
    folder.fakeClock.onProcessEvents = [&] {
        // Only rounds with the running flag up count, so the 100 set at the end is left out of the
        // highest value.
        if (Monitor.MonitorRunning)
            highest = qMax(highest, w->ProgressBar1->value());
    };
    frame("0.3", 1500);
    w->RunContinuousMonitoring();
    folder.fakeClock.onProcessEvents = nullptr;
    EXPECT_LT(highest, 100) << "while it runs the bar shows what has passed";
    EXPECT_EQ(w->ProgressBar1->value(), 100);
    EXPECT_EQ(w->CntLeftTime->text(), QStringLiteral("0:00:00"));
    EXPECT_EQ(w->CntAllTime->text(), QStringLiteral("0:01:00"));
    QVLOption.CntMon.setChecked(false);
}

// Once a run ends, the time base's arrows and the file opening come back
// as the layout has them: in the normal layout, not in the continuous one,
// where the recording's timing takes the place of the time base.
TEST_F(MonitorTriggerRun, AfterARunTheTimeBaseFollowsTheLayout)
{
    QTemporaryDir dir;
    QVLOption.CntMonTime.Position = 30;
    QVLOption.CntMonSmp.Position = 10;
    App.DecimalComma = false;
    struct Case {
        const char *what;
        bool continuous;
    };
    // The normal run comes again after the continuous one to show that the controls locked by the
    // continuous layout return.
    const Case cases[] = {{"a normal run", false}, {"a continuous run", true}, {"a normal run again", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QVLOption.CntMon.setChecked(c.continuous);
        if (c.continuous)
            w->SetContinuousLayout();
        else
            w->SetNormalLayout();
        // The state before the run, so that the same check after it shows the run brought it back.
        ASSERT_EQ(w->UpDownSPD->isEnabled(), !c.continuous);
        w->TimeVal->setText(QStringLiteral("0.3"));
        w->PointsPerChannel = 100;
        folder.boxes.fileAnswers = {dir.filePath(QStringLiteral("run.txt"))};
        w->ArySeries[0]->clear(); // the last run's points are no stop signal
        folder.fakeClock.onProcessEvents = [&] {
            if (w->ArySeries[0]->count() >= 2)
                w->MonStopClick();
        };
        // The whole way through the Start handler, unlike the tests that prepare a frame and call
        // a loop themselves.
        w->MonStartClick();
        folder.fakeClock.onProcessEvents = nullptr;
        EXPECT_FALSE(Monitor.MonitorRunning);
        EXPECT_GE(w->ArySeries[0]->count(), 2) << "the run took its samples";
        EXPECT_EQ(w->UpDownSPD->isEnabled(), !c.continuous);
        EXPECT_EQ(w->MonFileOpen->isEnabled(), !c.continuous);
        EXPECT_TRUE(w->MonStart->isEnabled());
    }
    QVLOption.CntMon.setChecked(false);
}

// The drive stops 20 s into a continuous run: every later line of the
// recording has empty fields for the selected channels, never the last
// values read, and the value boxes show the error text.
TEST_F(MonitorTriggerRun, ContinuousRunAfterTheDriveStoppedWritesTheSamplesAsNotRead)
{
    QTemporaryDir dir;
    prepareContinuous(dir.filePath(QStringLiteral("lost.csv")));
    bool stopped = false;
    folder.fakeClock.onProcessEvents = [&] {
        // Two points mean that the samples at 0 and 10 s were read; the drive is stopped once,
        // before the third.
        if (!stopped && w->m_runPoints[0].size() == 2) {
            stopped = true;
            drive->stop();
        }
        // The run goes on without the drive and still adds a point for each sample, otherwise five
        // would never be reached.
        if (w->m_runPoints[0].size() == 5)
            w->MonStopClick();
    };
    frame("0.3", 1500);
    w->RunContinuousMonitoring();
    folder.fakeClock.onProcessEvents = nullptr;
    QVLOption.CntMon.setChecked(false);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(w->AryValue[0]->text(), QStringLiteral("Err."));

    QFile f(dir.filePath(QStringLiteral("lost.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 10);
    EXPECT_TRUE(lines[5].startsWith("0,40.000000,")) << lines[5].constData();
    EXPECT_TRUE(lines[6].startsWith("10000,50.000000,")) << lines[6].constData();
    for (int k = 7; k < 10; ++k) {
        const QList<QByteArray> fields = lines[k].trimmed().split(',');
        ASSERT_EQ(fields.size(), 11) << lines[k].constData();
        EXPECT_EQ(fields[1], QByteArray()) << lines[k].constData();
        EXPECT_EQ(fields[2], QByteArray()) << lines[k].constData();
        EXPECT_EQ(fields[3], QByteArray("0.000000")) << "a channel not selected still records 0";
    }
}

TEST_F(MonitorTriggerRun, RecordingFileLostDuringTheRunStopsAndReports)
{
    QVLOption.CntMonTime.Position = 30;
    QVLOption.CntMonSmp.Position = 10;
    w->PointsPerChannel = 1500;
    w->UpdateContinuousTiming();
    QTemporaryDir dir;
    // The recording goes into a folder of its own, so that this folder can be taken away during
    // the run while the temporary directory stays.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("rec")));
    folder.boxes.fileAnswers = {dir.filePath(QStringLiteral("rec/run.CSV"))};
    ASSERT_TRUE(w->PrepareContinuousRecording());
    // The ending is recognised in capitals too, and nothing is added.
    EXPECT_EQ(Monitor.MonitorFileName, QStringLiteral("run.CSV"));
    // What the preparation showed is dropped, so that the single box counted below is the one
    // about the lost file.
    folder.boxes.clear();
    folder.fakeClock.onProcessEvents = [&] {
        // With two samples written the folder is removed, so the third cannot be written. It is
        // not drawn either, which leaves two points.
        if (w->m_runPoints[0].size() == 2)
            QDir(dir.filePath(QStringLiteral("rec"))).removeRecursively();
    };
    frame("0.3", 1500);
    w->RunContinuousMonitoring();
    folder.fakeClock.onProcessEvents = nullptr;
    EXPECT_FALSE(Monitor.MonitorRunning);
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_TRUE(folder.boxes.shown[0].request.text.startsWith(Msg(16)));
    EXPECT_EQ(folder.boxes.shown[0].request.icon, MsgIcon::Error);
    EXPECT_EQ(w->ArySeries[0]->count(), 2) << "the run ended at the sample it could not write";
}

} // namespace
