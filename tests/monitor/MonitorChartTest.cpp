// The chart's rules without a chart: time labels, automatic scrolling, zoom
// by clicks and by the scope field, and the panning limits.
#include <gtest/gtest.h>

#include "monitor/MonitorChart.h"
#include "state/AppState.h"

using namespace qvl;

namespace {

QStringList texts(const QList<TimeAxisLabel> &labels)
{
    QStringList out;
    for (const TimeAxisLabel &l : labels)
        out << l.text;
    return out;
}

TEST(TimeAxisLabels, EveryDivisionOfAShortRun)
{
    App.DecimalComma = false;
    const QList<TimeAxisLabel> labels = TimeAxisLabels(false, 0.5f, 100, 100, -1);
    ASSERT_EQ(labels.size(), 20);
    EXPECT_EQ(labels.first().at, 5);
    EXPECT_EQ(labels.last().at, 100);
    EXPECT_EQ(texts(labels).mid(0, 4), (QStringList{"0.5", "1", "1.5", "2"}));
    EXPECT_EQ(labels.last().text, QStringLiteral("10"));
}

TEST(TimeAxisLabels, LongRunLabelsEveryFifthDivision)
{
    App.DecimalComma = false;
    const QList<TimeAxisLabel> labels = TimeAxisLabels(false, 1.0f, 400, 400, -1);
    ASSERT_EQ(labels.size(), 80);
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i].text.isEmpty(), i % 5 != 0) << i;
    EXPECT_EQ(labels[5].text, QStringLiteral("6"));
}

// The labels of a triggered run stand at whole divisions from the trigger
// sample, which reads 0, from point 0 on; a long run's texts include it.
TEST(TimeAxisLabels, TriggerPointReadsZero)
{
    App.DecimalComma = false;
    QList<TimeAxisLabel> labels = TimeAxisLabels(false, 1.0f, 100, 100, 29);
    ASSERT_EQ(labels.size(), 20);
    EXPECT_EQ(labels[0].at, 4);
    EXPECT_EQ(labels[0].text, QStringLiteral("-5"));
    EXPECT_EQ(labels[5].at, 29);
    EXPECT_EQ(labels[5].text, QStringLiteral("0"));
    EXPECT_EQ(labels.last().at, 99);
    EXPECT_EQ(labels.last().text, QStringLiteral("14"));
    // The trigger sample at point 0 (no delay) has its label there.
    labels = TimeAxisLabels(false, 0.5f, 100, 100, 0);
    EXPECT_EQ(labels[0].at, 0);
    EXPECT_EQ(labels[0].text, QStringLiteral("0"));
    // 400 points: every fifth label has text, counted from the trigger.
    labels = TimeAxisLabels(false, 1.0f, 400, 400, 202);
    for (const TimeAxisLabel &l : labels) {
        EXPECT_EQ((l.at - 202) % 5, 0) << l.at;
        EXPECT_EQ(l.text.isEmpty(), (l.at - 202) / 5 % 5 != 0) << l.at;
    }
    EXPECT_EQ(labels[40].at, 202);
    EXPECT_EQ(labels[40].text, QStringLiteral("0"));
    EXPECT_EQ(labels[35].text, QStringLiteral("-5"));
}

TEST(TimeAxisLabels, ContinuousRunAndDecimalComma)
{
    App.DecimalComma = true;
    const QList<TimeAxisLabel> labels = TimeAxisLabels(true, 1.5f, 50, 7, -1);
    App.DecimalComma = false;
    EXPECT_EQ(texts(labels), (QStringList{"1,5", "", "4,5", "", "7,5", "", "10,5", "", "13,5", ""}));
}

TEST(ChartScroll, FollowsFromPoint96)
{
    double min = 0, max = 100;
    AxisWindow w;
    for (int k = 0; k <= 95; ++k) {
        w = ScrollAfterAdd(k, min, max);
        min = w.min;
        max = w.max;
    }
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);
    w = ScrollAfterAdd(96, min, max);
    EXPECT_EQ(w.min, 1);
    EXPECT_EQ(w.max, 101);
    w = ScrollAfterAdd(97, w.min, w.max);
    EXPECT_EQ(w.min, 2);
    EXPECT_EQ(w.max, 102);
    // Points arriving several at a time: the view ends 5 after the newest.
    w = ScrollAfterAdd(130, w.min, w.max);
    EXPECT_EQ(w.min, 35);
    EXPECT_EQ(w.max, 135);
    EXPECT_EQ(RecordingEnd(130), 135);
    EXPECT_EQ(RecordingEnd(40), 100);
}

TEST(ChartZoom, ClicksAroundThePlace)
{
    // Left click at the centre of [0, 100].
    ZoomResult z = ZoomByClick(false, 100, 0, 100, 100, 300, 300, 600);
    EXPECT_EQ(z.position, 95);
    EXPECT_EQ(z.min, 2);
    EXPECT_EQ(z.max, 98);
    // Far right: the view ends at the last point.
    z = ZoomByClick(false, 50, 40, 90, 100, 600, 300, 600);
    EXPECT_EQ(z.max, 100);
    EXPECT_EQ(z.min, 55);
    // Far left: the view starts at 0.
    z = ZoomByClick(false, 50, 0, 50, 100, 0, 300, 600);
    EXPECT_EQ(z.min, 0);
    EXPECT_EQ(z.max, 45);
    // Right button widens, within 100.
    z = ZoomByClick(true, 100, 0, 100, 100, 300, 300, 600);
    EXPECT_EQ(z.position, 100);
}

TEST(ChartZoom, ScopePercent)
{
    ZoomResult z = ZoomToPercent(50, 0, 999);
    EXPECT_EQ(z.max - z.min, 499);
    // Near the end the view moves back to end at the last point.
    z = ZoomToPercent(50, 800, 999);
    EXPECT_EQ(z.max, 999);
    EXPECT_EQ(z.min, 500);
}

TEST(ChartPan, StaysWithinTheRecording)
{
    EXPECT_TRUE(PanAllowed(0, 100, 100));
    EXPECT_FALSE(PanAllowed(-1, 99, 100));
    EXPECT_FALSE(PanAllowed(1, 101, 100));
}

} // namespace

namespace {

TEST(FindNearestPoint, PressesBetweenPointsAndOutsideTheRecording)
{
    // Three points at screen X 100, 110 and 120 (values 0, 1 and 2).
    const QList<double> screen{100, 110, 120};
    const struct {
        const char *name;
        double pressX;
        double value;
        int expected;
    } cases[] = {
        {"nearer the left point", 103, 0.3, 0},
        {"exactly halfway gives the left one", 105, 0.5, 0},
        {"nearer the right point", 107, 0.7, 1},
        {"in the second pair", 116, 1.6, 2},
        {"on the first point: not strictly inside", 100, 0.0, -1},
        {"left of the recording", 95, -0.5, -1},
        {"right of the recording", 125, 2.5, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindNearestPoint(c.pressX, screen, c.value, 0, 2), c.expected) << c.name;
    EXPECT_EQ(FindNearestPoint(105, {}, 0.5, 0, 0), -1);
}

TEST(ReadoutTime, PointsOfAFifthDivisionLessThePreTriggerPart)
{
    App.DecimalComma = false;
    EXPECT_EQ(ReadoutTime(10, 0, 17.5f), QStringLiteral("35.0"));
    EXPECT_EQ(ReadoutTime(10, 30, 1.0f), QStringLiteral("-4.0"));
    App.DecimalComma = true;
    EXPECT_EQ(ReadoutTime(1, 0, 2.5f), QStringLiteral("0,5"));
    App.DecimalComma = false;
}

} // namespace
