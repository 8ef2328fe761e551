// What the monitoring window shows of a run against the simulated KX120
// drive, started with Start as a user starts it: one time zero for a
// triggered run (the table, the axis labels and the readout), the whole
// recording in view with its trigger, and a recording that keeps the time
// base it was sampled at.
#include <QCheckBox>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>
#include <gtest/gtest.h>
#include <memory>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/MonitorChart.h"
#include "monitor/QVL_Mon.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"
#include "support/SampleDriveLink.h"

using namespace qvl;

namespace {

class MonitorDisplayRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        App.DecimalComma = false;
        ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive));
        Model.InvalidInputMessage = Msg(67);
        w = std::make_unique<TMonitoring>();
        w->FormCreate();
        ASSERT_TRUE(w->MonItemsAvailable);
        w->show();
        // CH1 and CH2 with the catalogue's first two items.
        for (int i = 0; i < 10; ++i)
            if (w->AryCheckBox[i]->isChecked() != (i < 2))
                QTest::mouseClick(w->AryCheckBox[i], Qt::LeftButton);
        w->ShowReadout = [this](const QString &m) { readouts.append(m); };
        folder.boxes.clear();
    }
    void TearDown() override
    {
        folder.fakeClock.onProcessEvents = nullptr;
        w.reset();
        CloseCommPort();
    }
    // The drive's register of CH1's item.
    quint16 ch1Register() const { return static_cast<quint16>(w->MonComNo[0].toUInt(nullptr, 16)); }
    // A field typed into and left with Enter, as a user does.
    void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Start, once the link check found the drive.
    void start()
    {
        w->MeasureReadTime();
        ASSERT_TRUE(w->MonStart->isEnabled());
        QTest::mouseClick(w->MonStart, Qt::LeftButton);
        ASSERT_FALSE(Monitor.MonitorRunning);
    }
    // A press below the plot at sample `index` of CH1: the readout of every
    // channel there.
    QString readoutAt(int index)
    {
        readouts.clear();
        const QPointF p = w->Chart->mapToPosition(w->ArySeries[0]->at(index), w->ArySeries[0]);
        const QPointF at(p.x(), w->Chart->plotArea().bottom() + 8);
        const QPoint view = w->Chart2->mapFromScene(w->Chart->mapToScene(at));
        QTest::mousePress(w->Chart2->viewport(), Qt::LeftButton, {}, view);
        QTest::mouseRelease(w->Chart2->viewport(), Qt::LeftButton, {}, view);
        return readouts.value(0);
    }
    // The time labels that carry text, by the point they stand at.
    QMap<int, QString> labelTexts() const
    {
        QMap<int, QString> out;
        for (const TimeAxisLabel &l : w->m_timeLabels)
            if (!l.text.isEmpty())
                out.insert(l.at, l.text);
        return out;
    }

    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::unique_ptr<TMonitoring> w;
    QStringList readouts;
};

// A run with an alarm, a trip and many failed reads: every label on the
// chart whose text changes shows it whole, inside the chart and clear of
// the others.
TEST_F(MonitorDisplayRun, ChangingLabelsOnTheChartShowTheirWholeText)
{
    CloseCommPort();
    // A short time-out: every read of CH2 fails.
    ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive, false, 60));
    for (OptionCheck *o : {&QVLOption.MonAlrmDisp, &QVLOption.MonTripDisp}) {
        o->init(true);
        o->Enabled = true;
    }
    QVLOption.MonTripDataDisp.init(false);
    w->SetupAlarmTripItems();
    ASSERT_TRUE(w->AlarmChk && w->TripChk);
    drive->setValue(0xFC91, 0x0009);
    drive->setValue(0xFC90, 13);
    drive->failRead(static_cast<quint16>(w->MonComNo[1].toUInt(nullptr, 16)), 1000);
    type(w->TimeVal, QStringLiteral("0.5"));
    w->PointsPerChannel = 14;
    QStringList faults;
    bool looked = false;
    folder.fakeClock.onProcessEvents = [&] {
        if (looked || !Monitor.MonitorRunning || w->m_runPoints[0].size() < 12)
            return;
        looked = true;
        QList<QLabel *> shown;
        for (QLabel *l : {w->Label_Alarm, w->Label_Trip, w->Label_Err, w->Label_ErrNo, w->Label_TimeVal,
                          w->Label_TimeUnit2}) {
            if (!l->isVisible() || l->text().isEmpty()) {
                faults << l->objectName() + QStringLiteral(" is not shown");
                continue;
            }
            shown << l;
            const QFontMetrics fm(l->font());
            const QRect need = fm.boundingRect(QRect(0, 0, l->contentsRect().width(), 10000),
                                               l->wordWrap() ? Qt::TextWordWrap : 0, l->text());
            if (need.width() > l->contentsRect().width() || need.height() > l->contentsRect().height())
                faults << l->objectName() + QStringLiteral(" cuts \"") + l->text() + u'"';
            if (!w->Chart2->rect().contains(l->geometry()))
                faults << l->objectName() + QStringLiteral(" reaches out of the chart");
        }
        for (qsizetype a = 0; a < shown.size(); ++a)
            for (qsizetype b = a + 1; b < shown.size(); ++b)
                if (shown[a]->geometry().intersects(shown[b]->geometry()))
                    faults << shown[a]->objectName() + QStringLiteral(" covers ") + shown[b]->objectName();
    };
    start();
    ASSERT_TRUE(looked);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n'));
    EXPECT_EQ(w->Label_ErrNo->text(), QStringLiteral("14")) << "every sample had a failed read";
    EXPECT_TRUE(w->Label_ErrNo->isVisible());
}

// A triggered run started with Start: the trigger sample reads 0 in the
// table, on the axis and in the readout, and the whole recording shows from
// its first sample with the trigger in view.
TEST_F(MonitorDisplayRun, ATriggeredRunHasOneTimeZeroAndShowsItsTrigger)
{
    QTest::mouseClick(w->Trigger, Qt::LeftButton);
    ASSERT_TRUE(w->Trigger->isChecked());
    QTest::mouseClick(w->AryTrgCH[0], Qt::LeftButton);
    ASSERT_EQ(w->TrigCh.ItemIndex, 0);
    const float divisor = w->MonSelect[0].Divisor > 0 ? w->MonSelect[0].Divisor : 1.0f;
    // 1000 raw is far above the level, 10 far below it.
    type(w->Edit3, QString::number(505.0 / divisor, 'f', 2));
    type(w->Edit4, QStringLiteral("40"));
    type(w->TimeVal, QStringLiteral("1.2"));
    w->PointsPerChannel = 200;
    QList<quint32> reads(150, 10);
    reads += QList<quint32>(400, 1000);
    drive->queueReads(ch1Register(), reads);
    start();

    ASSERT_TRUE(w->Triggered);
    // The trigger sample: the first whose value lies above the level.
    int trigger = -1;
    for (int x = 0; x < w->ArySeries[0]->count() && trigger < 0; ++x)
        if (w->ArySeriesBaseGrid->item(x + 1, 1)->text().toDouble() * divisor > 505)
            trigger = x;
    ASSERT_EQ(trigger, 80) << "40 % of 200 samples before it";
    EXPECT_EQ(w->ArySeriesBaseGrid->item(trigger + 1, 0)->text(), QStringLiteral("0")) << "the table";
    const QMap<int, QString> labels = labelTexts();
    EXPECT_EQ(labels.value(trigger).toStdString(), "0") << "the axis";
    // Every label stands at a whole division from the trigger and reads it.
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        const int divisions = (it.key() - trigger) / 5;
        EXPECT_EQ((it.key() - trigger) % 5, 0) << it.key();
        EXPECT_EQ(it.value().toStdString(), QString::number(divisions * 1.2, 'g', 5).toStdString()) << it.key();
    }
    EXPECT_TRUE(readoutAt(trigger).startsWith(w->Label_Buff + QStringLiteral(" : 0.0 (s)")))
        << qPrintable(readouts.value(0));
    EXPECT_TRUE(readoutAt(trigger + 5).startsWith(w->Label_Buff + QStringLiteral(" : 1.2 (s)")))
        << qPrintable(readouts.value(0));
    // The view: the recording from its first sample on, the trigger inside.
    EXPECT_EQ(w->BottomAxis->min(), 0);
    EXPECT_GE(w->BottomAxis->max(), 200);
    EXPECT_EQ(w->ZoomVal->text(), QStringLiteral("100"));
    // The view may not be panned before the first sample or past the end.
    EXPECT_FALSE(w->Chart2AllowScroll(-1, w->BottomAxis->max() - 1));
    EXPECT_TRUE(w->Chart2AllowScroll(0, w->BottomAxis->max()));
}

// A recording keeps the time base it was sampled at: a time base typed
// after the run, or a switch to continuous monitoring and back, is for the
// next run.
TEST_F(MonitorDisplayRun, ARecordingKeepsItsTimeBase)
{
    type(w->TimeVal, QStringLiteral("0.5"));
    w->PointsPerChannel = 20;
    start();
    ASSERT_EQ(w->PointsTaken, 20);
    const QMap<int, QString> labels = labelTexts();
    EXPECT_EQ(labels.value(5), QStringLiteral("0.5"));
    EXPECT_EQ(w->Label_TimeVal->text(), QStringLiteral("0.5"));
    const QString readout = readoutAt(10);
    EXPECT_TRUE(readout.startsWith(w->Label_Buff + QStringLiteral(" : 1.0 (s)"))) << qPrintable(readout);

    type(w->TimeVal, QStringLiteral("2.0"));
    EXPECT_EQ(w->TimeVal->text(), QStringLiteral("2.0"));
    EXPECT_EQ(labelTexts(), labels);
    EXPECT_EQ(w->Label_TimeVal->text(), QStringLiteral("0.5"));
    EXPECT_EQ(readoutAt(10), readout);

    QVLOption.CntMon.setChecked(true);
    w->SetContinuousLayout();
    QVLOption.CntMon.setChecked(false);
    w->SetNormalLayout();
    EXPECT_EQ(labelTexts(), labels);
    EXPECT_EQ(w->Label_TimeVal->text(), QStringLiteral("0.5"));

    // The next run takes the new time base.
    start();
    EXPECT_EQ(labelTexts().value(5), QStringLiteral("2"));
    EXPECT_EQ(w->Label_TimeVal->text(), QStringLiteral("2.0"));
}

} // namespace
