// The read time of a monitor item as the monitoring window measures it when
// it is activated, and the time base that the measure allows. The sample
// drive's engine answers on the fake port on the fake clock; a read that
// gets no answer costs the link's time-out.
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "FakePortDrive.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/MonitorTimeBase.h"
#include "monitor/QVL_Mon.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "state/QVL_EnvOp.h"

using namespace qvl;
using test::FakePortDrive;

namespace {

constexpr int kTimeoutMs = FakePortDrive::kTimeoutMs;

class ReadTimeOnTheFakePort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drive.serve(folder));
        QVLOption.ComChkTimes.Position = 3;
        QVLOption.ComSpMarg.Position = 30;
        folder.boxes.clear();
    }
    void TearDown() override { CloseCommPort(); }

    void fail(const QSet<int> &reads) { drive.failReads(timed, reads); }
    int timedReads() const { return drive.reads(timed); }
    // The measure over an open link, as the window's activation takes it.
    ReadTimeMeasure measure(const MonitorSelect &item, int times)
    {
        EXPECT_EQ(OpenCommPort(), 0);
        const ReadTimeMeasure m = MeasureItemReadTime(true, item, times, RSset.CommSpeed);
        CloseCommPort();
        return m;
    }
    // The time base (ms per division) that CH1 and CH2 get from `position`
    // after a measure, by the channel rule of the window.
    static int timeBaseFor(const ReadTimeMeasure &m, int position)
    {
        const bool selected[10] = {true, true};
        const ChannelCounts c = CountChannels(selected, false, false, 1000,
                                              MinReadPeriodFor(m.readTime, QVLOption.ComSpMarg.Position));
        return LimitTimeBase(c.MinTimePerDiv, 250, 30000, position).position;
    }

    test::ProgramFolder folder;
    FakePortDrive drive;
    QString timed = QStringLiteral("FD02");
};

TEST_F(ReadTimeOnTheFakePort, FailedReadsAreLeftOutOfTheMeasureAndRepeated)
{
    const MonitorSelect item = MonitorSelectFor(timed);
    ASSERT_GE(item.ParaIndex, 0);
    const ReadTimeMeasure clean = measure(item, 3);
    ASSERT_EQ(clean.source, ReadTimeMeasure::Measured);
    ASSERT_GE(clean.readTime, FakePortDrive::kAnswerMs);
    ASSERT_LT(clean.readTime, kTimeoutMs / 4) << "an answered read is far shorter than the time-out";
    // 1.2 s/div kept: CH1 and CH2 at the clean pace allow it.
    ASSERT_EQ(timeBaseFor(clean, 1200), 1200);

    const int lineTime = 254000 / 19200;
    const struct {
        const char *name;
        int times;
        QSet<int> failing;
        ReadTimeMeasure::Source source;
        int reads;
        int failed;
    } cases[] = {
        {"every read answers", 3, {}, ReadTimeMeasure::Measured, 3, 0},
        {"the first two reads fail", 3, {0, 1}, ReadTimeMeasure::Measured, 5, 2},
        {"every other read fails", 3, {0, 2, 4}, ReadTimeMeasure::Measured, 6, 3},
        {"a read that fails in the middle", 3, {1}, ReadTimeMeasure::Measured, 4, 1},
        {"one read asked for, its first try fails", 1, {0}, ReadTimeMeasure::Measured, 2, 1},
        {"seven reads at most: the one that answered is the measure", 3, {0, 1, 2, 3, 4, 5},
         ReadTimeMeasure::Measured, 7, 6},
        {"no read answers", 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}, ReadTimeMeasure::NoReadSucceeded, 7, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fail(c.failing);
        const ReadTimeMeasure m = measure(item, c.times);
        EXPECT_EQ(m.source, c.source);
        EXPECT_EQ(m.reads, c.reads);
        EXPECT_EQ(m.failed, c.failed);
        EXPECT_EQ(timedReads(), c.reads) << "the reads the drive saw";
        if (c.source == ReadTimeMeasure::Measured)
            EXPECT_EQ(m.readTime, clean.readTime) << "the time-outs are not read time";
        else
            EXPECT_EQ(m.readTime, lineTime) << "the line time of 19200 bps stands in";
        EXPECT_EQ(timeBaseFor(m, 1200), 1200) << "the time base stays what the link allows";
    }
}

TEST_F(ReadTimeOnTheFakePort, AnExchangeThatFailedJustBeforeIsNotInTheMeasure)
{
    const MonitorSelect item = MonitorSelectFor(timed);
    ASSERT_GE(item.ParaIndex, 0);
    const ReadTimeMeasure clean = measure(item, 3);
    ASSERT_EQ(clean.source, ReadTimeMeasure::Measured);

    // The program's last exchange before the window is activated got no
    // answer: the line must settle before the next request, and that wait
    // belongs to no read.
    fail({0});
    ASSERT_EQ(OpenCommPort(), 0);
    QString text;
    ASSERT_FALSE(ReadMonitorItemText(item, &text));
    const ReadTimeMeasure m = MeasureItemReadTime(true, item, 3, RSset.CommSpeed);
    CloseCommPort();
    EXPECT_EQ(m.source, ReadTimeMeasure::Measured);
    EXPECT_EQ(m.failed, 0);
    EXPECT_EQ(m.readTime, clean.readTime);
    EXPECT_EQ(timeBaseFor(m, 1200), 1200);
}

TEST_F(ReadTimeOnTheFakePort, WithoutALinkOrAnItemTheLineTimeStandsIn)
{
    const MonitorSelect item = MonitorSelectFor(timed);
    ReadTimeMeasure m = MeasureItemReadTime(false, item, 3, 3);
    EXPECT_EQ(m.source, ReadTimeMeasure::LineTime);
    EXPECT_EQ(m.readTime, 26) << "9600 bps";
    EXPECT_EQ(m.reads, 0);
    m = MeasureItemReadTime(true, MonitorSelect(), 3, 7);
    EXPECT_EQ(m.source, ReadTimeMeasure::LineTime);
    EXPECT_EQ(m.readTime, 2) << "115200 bps, and no item to time";
}

// The window opened with 1.2 s/div kept and CH1 and CH2 selected.
class ReadTimeOfTheWindow : public ReadTimeOnTheFakePort {
protected:
    void SetUp() override
    {
        ReadTimeOnTheFakePort::SetUp();
        if (HasFatalFailure())
            return;
        App.DecimalComma = false;
        w = std::make_unique<TMonitoring>();
        w->FormCreate();
        ASSERT_TRUE(w->MonItemsAvailable);
        for (int i = 0; i < 10; ++i)
            w->SetChannelChecked(i, i < 2);
        w->AryCheckBoxClick();
        w->TimeVal->setText(QStringLiteral("1.2"));
        w->TimeValExit();
        ASSERT_EQ(w->UpDownSPD->value(), 1200);
        timed = w->MonComNo[1];
        folder.boxes.clear();
    }
    void TearDown() override
    {
        w.reset();
        ReadTimeOnTheFakePort::TearDown();
    }
    // An activation of the window outside a run: the link check, the
    // measure and the channel rule.
    void activate(const QSet<int> &failing)
    {
        fail(failing);
        w->FormActivate();
    }

    std::unique_ptr<TMonitoring> w;
};

// The window activated while another window's exchange drains the line
// for a late answer (the main window's link check on a slow drive): it
// leaves the port to that exchange, which goes on to its answer, and takes
// its own check once the line is free.
TEST_F(ReadTimeOfTheWindow, AnActivationDuringADrainLeavesThePortToTheExchange)
{
    w.reset();
    CloseCommPort();
    ASSERT_TRUE(drive.serve(folder, true));
    w = std::make_unique<TMonitoring>();
    w->FormCreate();
    for (int i = 0; i < 10; ++i)
        w->SetChannelChecked(i, i < 2);
    w->AryCheckBoxClick();
    struct Activation final : DrainEvents {
        TMonitoring *window = nullptr;
        int runs = 0;
        void letEventsRun() override
        {
            if (runs++ == 0)
                window->FormActivate();
        }
    } events;
    events.window = w.get();
    const ScopedDrainEvents installed(events);
    ASSERT_EQ(OpenCommPort(), 0);
    // The first read of 0001 gets no answer: the next read of it waits until
    // that answer can no longer come.
    drive.failReads(QStringLiteral("0001"), {0});
    ExchangeOptions options = linkExchangeOptions(FrameProtocol::Modbus);
    EXPECT_FALSE(readDriveNumber(QStringLiteral("0001"), options).ok);
    const NumberRead again = readDriveNumber(QStringLiteral("0001"), options);
    EXPECT_TRUE(again.ok) << again.reason.toStdString();
    EXPECT_GT(events.runs, 0);
    EXPECT_EQ(Link.CommPortOpen, 1);
    // Its own check, once the line is free.
    QElapsedTimer waited;
    waited.start();
    while (!w->MonStart->isEnabled() && waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_TRUE(w->MonStart->isEnabled()) << "Start stayed off " << waited.elapsed() << " ms after the exchange";
}

// Start pressed while the window's read-time measure drains the line for a
// late answer (an assistive tool's press is among what a drain lets run):
// the run waits for the measure and then starts; the link message is not
// shown.
TEST_F(ReadTimeOfTheWindow, StartPressedDuringTheMeasuresDrainWaitsForIt)
{
    activate({});
    ASSERT_TRUE(w->MonStart->isEnabled());
    struct PressStart final : DrainEvents {
        QPushButton *start = nullptr;
        bool clicked = false;
        int runs = 0;
        void letEventsRun() override
        {
            if (runs++ != 0)
                return;
            QAccessibleInterface *button = QAccessible::queryAccessibleInterface(start);
            ASSERT_NE(button, nullptr);
            ASSERT_NE(button->actionInterface(), nullptr);
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            // The press is a click a moment later: it comes while the line
            // is still drained.
            QElapsedTimer waited;
            waited.start();
            while (!clicked && waited.elapsed() < 3000) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
                QThread::msleep(5);
            }
        }
    } events;
    events.start = w->MonStart;
    QObject::connect(w->MonStart, &QPushButton::clicked, [&events] { events.clicked = true; });
    const ScopedDrainEvents installed(events);
    // The measure's first read gets no answer: the next one drains.
    activate({0});
    EXPECT_GT(events.runs, 0);
    EXPECT_TRUE(events.clicked);
    EXPECT_EQ(w->PointsTaken, 0) << "no run inside the measure";
    QElapsedTimer waited;
    waited.start();
    while (w->PointsTaken == 0 && folder.boxes.shown.isEmpty() && waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_GT(w->PointsTaken, 0) << "no run " << waited.elapsed() << " ms after the measure";
    EXPECT_TRUE(folder.boxes.texts().filter(Msg(3)).isEmpty()) << folder.boxes.texts().join(u'|').toStdString();
}

TEST_F(ReadTimeOfTheWindow, TwoFailedReadsAtOpeningKeepTheTimeBase)
{
    activate({0, 1});
    EXPECT_TRUE(w->MonStart->isEnabled());
    EXPECT_EQ(w->UpDownSPD->value(), 1200);
    EXPECT_EQ(w->TimeVal->text(), QStringLiteral("1.2"));
    EXPECT_LT(w->ReadTime, kTimeoutMs / 4);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join(u'|').toStdString();
}

TEST_F(ReadTimeOfTheWindow, NoReadThatSucceedsIsSaidOncePerStreak)
{
    const QString said = LangText(QStringLiteral("Monitor"), QStringLiteral("ReadTimeNone"), QString());
    ASSERT_FALSE(said.isEmpty()) << "the language file holds the text";
    const QSet<int> none = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    activate(none);
    ASSERT_EQ(folder.boxes.texts(), QStringList{said});
    EXPECT_EQ(folder.boxes.shown[0].request.icon, MsgIcon::Warning);
    EXPECT_EQ(w->ReadTime, 254000 / 19200) << "the line time, not the time-outs";
    EXPECT_EQ(w->UpDownSPD->value(), 1200);
    EXPECT_TRUE(w->MonStart->isEnabled()) << "the link answers: a run may still read the other items";

    // The next activation fails the same way and says nothing new.
    activate(none);
    EXPECT_EQ(folder.boxes.shown.size(), 1);
    // A measure that succeeds ends the streak; the next failure is said again.
    activate({});
    EXPECT_EQ(folder.boxes.shown.size(), 1);
    activate(none);
    EXPECT_EQ(folder.boxes.shown.size(), 2);
}

} // namespace
