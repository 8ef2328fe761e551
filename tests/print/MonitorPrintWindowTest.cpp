// The monitor print window offscreen, over a monitoring window: the
// monitoring window's Print prepares the report without touching the
// clipboard, the time range is checked and the chart keeps its own range,
// the zoom box is checked on leaving and closing, and Print writes a PDF.

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>
#include <gtest/gtest.h>

#include "PrintTestSupport.h"
#include "model/Datas.h"
#include "monitor/QVL_Mon.h"
#include "print/MonitorReport.h"
#include "print/PageSetup.h"
#include "print/QVL_PrintMon.h"
#include "state/QVL_EnvOp.h"

using namespace qvl;
using qvl::test::PrintFolder;

namespace {

class MonitorPrintWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model.InvalidInputMessage = Msg(67);
        PrintWindowM = &w;
        w.ChoosePdfFile = [this] { return pdf; };
        m.ArySeriesBaseGrid->setRowCount(51);
        QList<double> values;
        for (int i = 0; i < 50; ++i)
            values.append(i * 2.0);
        for (int ch : {3, 7}) {
            m.AryCheckBox[ch]->setChecked(true);
            record(ch, values);
        }
        m.PointsTaken = 50;
        m.TimeVal->setText("1");
        m.BottomAxis->setRange(0, 50);
    }
    void TearDown() override
    {
        if (w.isVisible())
            w.close();
        PrintWindowM = nullptr;
    }
    QStringList texts() const { return f.m.folder.boxes.texts(); }
    // Channel ch's samples as a run leaves them: the table holds each value,
    // or the error text at `unread`, and the series the plotted points
    // (multiplier 1, offset 0), a failed read drawn with the last value.
    void record(int ch, const QList<double> &values, const QList<int> &unread = {})
    {
        QList<QPointF> points;
        for (int i = 0; i < values.size(); ++i) {
            const bool failed = unread.contains(i);
            m.ArySeriesBaseGrid->setItem(i + 1, ch + 1,
                                         new QTableWidgetItem(failed ? QStringLiteral("Err.") : QString::number(values[i])));
            points.append(QPointF(i, failed && i > 0 ? points.last().y() : values[i]));
        }
        m.ArySeries[ch]->replace(points);
    }
    // Min., Max., Start and Stop of report row r.
    QStringList valueCells(int r) const
    {
        const auto &cells = w.document()->content().rows[r].cells;
        return {cells[5], cells[6], cells[7], cells[8]};
    }

    PrintFolder f;
    TMonitoring m;
    TPrintWindowM w;
    QString pdf;
};

TEST_F(MonitorPrintWindow, PrintPreparesTheReportAndLeavesTheClipboardAlone)
{
    QApplication::clipboard()->setText("user's text");
    MonPrintClick(m);
    EXPECT_TRUE(w.isVisible());
    ASSERT_NE(w.document(), nullptr);
    const auto &rows = w.document()->content().rows;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].cells[0], "4");
    EXPECT_EQ(rows[1].cells[0], "8");
    EXPECT_FALSE(w.document()->content().chart.isNull());
    EXPECT_EQ(QApplication::clipboard()->text(), "user's text");
    EXPECT_FALSE(MonitorPrinting);
    EXPECT_TRUE(w.Button1->isEnabled());
    EXPECT_TRUE(w.Button2->isEnabled());
    EXPECT_EQ(w.Edit1->text(), "0");
    EXPECT_EQ(w.Edit2->text(), "10"); // 50 points, 5 a division of 1 s

    // A time base with no exact binary value still shows the plain time.
    w.close();
    m.TimeVal->setText("1.4");
    m.BottomAxis->setRange(0, 100);
    MonPrintClick(m);
    EXPECT_EQ(w.Edit2->text(), "28");
}

// Each row's values carry the decimals of the channel's own item, not of the
// parameter whose index happens to equal the channel number.
TEST_F(MonitorPrintWindow, EachChannelIsFormattedByItsOwnItem)
{
    f.setRows(8);
    auto setMul = [](int index, const char *mul) { Model.Parameters->ParaDat.Cells(PD::Mul, index + 1) = mul; };
    setMul(3, "1");
    setMul(7, "1");
    setMul(5, "100");
    setMul(2, "10");
    m.MonSelect[3].ParaIndex = 5; // two decimals
    m.MonSelect[7].ParaIndex = 2; // one decimal
    for (int ch : {3, 7})
        record(ch, {37.9, 1.04, 2.1});
    m.PointsTaken = 3;
    MonPrintClick(m);
    ASSERT_NE(w.document(), nullptr);
    ASSERT_EQ(w.document()->content().rows.size(), 2);
    EXPECT_EQ(valueCells(0), QStringList({"1.04", "37.90", "37.90", "2.10"}));
    EXPECT_EQ(valueCells(1), QStringList({"1.0", "37.9", "37.9", "2.1"}));
}

// A failed read is drawn with the last value (or 0) but was never read: the
// report's values come from the samples read, "Err." where none was.
TEST_F(MonitorPrintWindow, SamplesNotReadAreLeftOutOfTheValues)
{
    record(3, {0, 9, 4, 6}, {0, 3});
    record(7, {5, 5, 5, 5}, {0, 1, 2, 3});
    m.PointsTaken = 4;
    MonPrintClick(m);
    ASSERT_NE(w.document(), nullptr);
    ASSERT_EQ(w.document()->content().rows.size(), 2);
    EXPECT_EQ(valueCells(0), QStringList({"4", "9", "Err.", "Err."}));
    EXPECT_EQ(valueCells(1), QStringList({"Err.", "Err.", "Err.", "Err."}));
}

// The report names the time base the chart was recorded at, not a value
// typed in a field since (for the next run).
TEST_F(MonitorPrintWindow, TheHeaderNamesTheRecordingsTimeBase)
{
    m.SetRecordingTimeBase("2.0", false);
    m.TimeVal->setText("0.5");
    m.ContTimeVal->setText("100");
    for (bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous layout" : "normal layout");
        QVLOption.CntMon.init(continuous);
        MonPrintClick(m);
        ASSERT_NE(w.document(), nullptr);
        EXPECT_EQ(w.document()->content().header.timeValue, ": 2.0" + m.Label_TimeUnit->text());
    }
    QVLOption.CntMon.init(false);
}

TEST_F(MonitorPrintWindow, TimeRangeIsCheckedAndTheChartKeepsItsRange)
{
    MonPrintClick(m);
    struct Case {
        const char *name;
        const char *start, *end;
        bool leavingStart;
        bool taken;
    } cases[] = {
        {"start after end", "3", "2", false, false},
        {"start equal to end", "2", "2", true, false},
        {"end beyond twice the shown end", "0", "20.5", false, false},
        {"not a number", "x", "5", true, false},
        {"a range inside", "2", "6", true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        f.m.folder.boxes.clear();
        w.Edit1->setText(k.start);
        w.Edit2->setText(k.end);
        EXPECT_EQ(k.leavingStart ? w.Edit1Exit() : w.Edit2Exit(), k.taken);
        EXPECT_EQ(texts().isEmpty(), k.taken);
        EXPECT_DOUBLE_EQ(m.BottomAxis->min(), 0);
        EXPECT_DOUBLE_EQ(m.BottomAxis->max(), 50);
        EXPECT_FALSE(MonitorPrinting);
    }

    // Print again while the window shows, after the chart has moved: the
    // fields and the closing follow the chart's new range.
    m.BottomAxis->setRange(10, 60);
    MonPrintClick(m);
    EXPECT_EQ(w.Edit1->text(), "2");
    EXPECT_EQ(w.Edit2->text(), "12");
    w.close();
    EXPECT_DOUBLE_EQ(m.BottomAxis->min(), 10);
    EXPECT_DOUBLE_EQ(m.BottomAxis->max(), 60);
}

// The picture of a typed range is labelled as the monitoring window labels
// that range: whole divisions, counted from the trigger point when the run
// was triggered.
TEST_F(MonitorPrintWindow, TheRangePictureIsLabelledAsTheChartIs)
{
    struct Case {
        const char *name;
        bool triggered;
        const char *start, *end;
    } cases[] = {
        {"untriggered run", false, "2", "6"},
        {"trigger point between divisions", true, "-2", "4"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        if (w.isVisible())
            w.close();
        m.Trigger->setChecked(k.triggered);
        m.Triggered = k.triggered;
        m.TriggerShift = 22;
        m.BottomAxis->setRange(0, 50);
        m.BuildTimeAxisLabels();
        MonPrintClick(m);
        w.Edit1->setText(k.start);
        w.Edit2->setText(k.end);
        ASSERT_TRUE(w.Edit2Exit());
        ASSERT_NE(w.document(), nullptr);
        const QImage picture = w.document()->content().chart;

        // The window itself showing that range.
        const double shift = k.triggered ? 22 : 0;
        m.BottomAxis->setRange(PrintTimeToAxis(QString(k.start).toDouble(), 1, shift),
                               PrintTimeToAxis(QString(k.end).toDouble(), 1, shift));
        const QImage shown = m.Chart2->grab().toImage();
        EXPECT_EQ(picture, shown);
        m.BottomAxis->setRange(0, 50);
    }
    m.Trigger->setChecked(false);
    m.Triggered = false;
}

TEST_F(MonitorPrintWindow, ZoomOutOfRangeIsRefusedAndRecheckedOnClose)
{
    MonPrintClick(m);
    // The box holds three digits: no zoom above 999 gets in.
    w.ComboBox1->setCurrentText("1000");
    EXPECT_EQ(w.ComboBox1->currentText(), "100");
    w.ComboBox1->setCurrentText("-5");
    EXPECT_FALSE(w.ComboBox1Exit());
    EXPECT_EQ(w.ComboBox1->currentText(), "2");
    EXPECT_NEAR(w.QRPreview1->zoomFactor(), 0.02, 1e-9);
    EXPECT_TRUE(w.ZoomInvalid);
    EXPECT_TRUE(w.FormCloseQuery());
    // While the report is printed the window stays.
    MonitorPrinting = true;
    EXPECT_FALSE(w.FormCloseQuery());
    MonitorPrinting = false;
}

// The zoom typed key by key is taken as typed (the box's list completes
// nothing) and is checked and applied on Enter and on leaving the box.
TEST_F(MonitorPrintWindow, ZoomIsTakenAsTypedOnEnterAndOnLeaving)
{
    MonPrintClick(m);
    qvl::test::expectZoomCases(w, f.m.folder.boxes);
}

// A zoom being typed is applied only once it is one the box takes.
TEST_F(MonitorPrintWindow, AZoomBeingTypedIsAppliedOnlyWithinItsRange)
{
    MonPrintClick(m);
    qvl::test::expectZoomWhileTyping(w, f.m.folder.boxes);
}

// The window goes with the program (its owner) while the zoom box holds the
// focus: nothing is checked or asked.
TEST_F(MonitorPrintWindow, TakenDownWithTheFocusInTheZoomBoxItAsksNothing)
{
    auto *other = new TPrintWindowM;
    PrintWindowM = other;
    MonPrintClick(m);
    ASSERT_TRUE(other->isVisible());
    qvl::test::expectTakenDownWithoutACheck(other, f.m.folder.boxes);
    PrintWindowM = &w;
}

TEST_F(MonitorPrintWindow, PrintWritesThePdfAndClearsTheFlag)
{
    MonPrintClick(m);
    PageSetup.PrinterName = kPdfPrinter;
    pdf = f.path("monitor");
    ASSERT_TRUE(w.Button1Click());
    EXPECT_FALSE(MonitorPrinting);
    EXPECT_TRUE(w.Label3->isHidden());
    const QString text = qvl::test::pdfText(f.path("monitor.pdf"));
    EXPECT_TRUE(text.contains("Multi."));
    EXPECT_TRUE(text.contains("ON"));
    PageSetup.PrinterName.clear();
}

} // namespace
