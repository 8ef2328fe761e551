/*
 * Computes what the monitoring chart shows, from plain numbers and without touching a chart
 * object: axis labels, view ranges for scrolling and zooming, and the sample and time for a
 * readout. Positions on the bottom axis are sample points, five to a division, so a time is a
 * division count times the seconds per division. The functions keep no state; the only thing they
 * share is the application's decimal comma setting.
 */
#include "monitor/MonitorChart.h"

#include <QtGlobal>
#include <cmath>

#include "state/AppState.h"

namespace qvl {

namespace {

QString timeText(float t)
{
    // Five significant digits without trailing zeros: 2.5 gives "2.5", not "2.5000".
    QString text = QString::number(static_cast<double>(t), 'g', 5);
    if (App.DecimalComma)
        text.replace(u'.', u',');
    return text;
}

} // namespace

QList<TimeAxisLabel> TimeAxisLabels(bool continuous, float timePerDiv, int pointsPerChannel, int pointsTaken,
                                    int triggerPoint)
{
    int n = 0;
    int step = 1;
    if (continuous) {
        // The factor 0.2 turns points into divisions, and the cast drops a part division at the
        // end.
        n = static_cast<int>(pointsPerChannel * 0.2);
        step = 2;
    } else {
        n = static_cast<int>(qMax(pointsPerChannel, pointsTaken) * 0.2);
        // 160 points give step 2 and 400 give step 5, which holds the number of texts to roughly
        // forty at 160 points and sixteen per 80 labels divided by the step beyond.
        step = pointsTaken < 160 ? 1 : pointsTaken / 80;
    }
    const int last = 5 * n;
    // Division j stands at zero + 5 j; the first text goes to division 1
    // without a trigger, to the trigger point (division 0) with one.
    const bool trigger = triggerPoint >= 0;
    const int zero = trigger ? triggerPoint : 0;
    const int anchor = trigger ? 0 : 1;
    // The integer division finds the earliest division that is not before point 0: with the
    // trigger at point 12 it is -2, which stands at point 2.
    const int firstDivision = trigger ? -(zero / 5) : 1;
    QList<TimeAxisLabel> labels;
    labels.reserve(qMax(0, n + 1));
    for (int j = firstDivision; zero + 5 * j <= last; ++j) {
        TimeAxisLabel l;
        l.at = zero + 5 * j;
        const int fromAnchor = j - anchor;
        // In C++ the remainder of a negative number is negative or 0; adding step and reducing
        // again brings it into 0 to step - 1 for divisions before the trigger.
        if ((fromAnchor % step + step) % step == 0)
            l.text = timeText(static_cast<float>(j) * timePerDiv);
        labels.append(l);
    }
    return labels;
}

int RecordingEnd(int lastPoint)
{
    return qMax(100, lastPoint + 5);
}

AxisWindow ScrollAfterAdd(double newestX, double axisMin, double axisMax)
{
    AxisWindow w;
    w.min = axisMin;
    w.max = axisMax;
    if (newestX > axisMax - 5) {
        // With a view of 0 to 100, a point at 96 moves it to 1 to 101; a point at 95 leaves it
        // alone.
        w.min = newestX + 5 - 100;
        w.max = newestX + 5;
    }
    return w;
}

ZoomResult ZoomByClick(bool rightButton, int position, double axisMin, double axisMax, int visibleEnd, double clickX,
                       double plotCentreX, double chartWidth)
{
    ZoomResult r;
    r.position = qBound(5, position + (rightButton ? 5 : -5), 100);
    const int span = static_cast<int>(std::trunc(axisMax - axisMin));
    // The click's distance from the plot centre, as a fraction of the chart width, becomes a shift
    // in points. A chart without width gives no shift.
    const float fraction = chartWidth > 0 ? static_cast<float>((clickX - plotCentreX) / chartWidth) : 0.0f;
    const int shift = static_cast<int>(std::trunc(span * static_cast<double>(fraction)));
    const int newSpan = r.position * visibleEnd / 100;
    // Each end moves by half the change. From 50 to 150 with position 50 and visibleEnd 200, a
    // centred right click gives position 55, span 110, half 5 and a view of 45 to 155.
    const int half = (newSpan - span) / 2;
    r.max = axisMax + shift + half;
    if (r.max > visibleEnd) {
        r.max = visibleEnd;
        r.min = r.max - newSpan;
    } else {
        r.min = axisMin + shift - half;
        // A view pushed out on the left is moved to start at 0 with its span kept, as on the right
        // above.
        if (r.min < 0) {
            r.min = 0;
            r.max = newSpan;
        }
    }
    return r;
}

ZoomResult ZoomToPercent(int position, double axisMin, int visibleEnd)
{
    ZoomResult r;
    r.position = position;
    const int w = position * visibleEnd / 100;
    r.min = axisMin;
    r.max = axisMin + w;
    // At 50 percent of 200 points, a minimum of 120 would end at 220, so the view becomes 100 to
    // 200.
    if (visibleEnd < r.max) {
        r.max = visibleEnd;
        r.min = visibleEnd - w;
    }
    return r;
}

bool PanAllowed(double min, double max, int visibleEnd)
{
    return !(min < 0 || max > visibleEnd);
}

int TimeLabelEvery(double spacing, double widest, double plotWidth, double span)
{
    if (spacing <= 0 || span <= 0 || plotWidth <= 0)
        return 1;
    const double gap = spacing * plotWidth / span;
    // The 6 pixels are clearance between texts. With labels 5 points apart, 100 points over 500
    // pixels leave 25 pixels each; a 30 pixel text needs 36, so k is 2.
    return qMax(1, static_cast<int>(std::ceil((widest + 6) / gap)));
}

} // namespace qvl

namespace qvl {

int FindNearestPoint(double pressX, const QList<double> &screenX, double valueAtPress, double firstX, double lastX)
{
    if (screenX.isEmpty())
        return -1;
    // The comparisons are strict, so a press exactly on the first or last point finds nothing.
    if (!(valueAtPress > firstX && valueAtPress < lastX))
        return -1;
    if (!(pressX > screenX.first() && pressX < screenX.last()))
        return -1;
    for (int i = 0; i + 1 < screenX.size(); ++i) {
        const double left = screenX[i];
        const double right = screenX[i + 1];
        if (left <= pressX && pressX <= right)
            return pressX - left > right - pressX ? i + 1 : i;
    }
    return -1;
}

QString ReadoutTime(int index, int zeroPoint, float timePerDiv)
{
    // Samples before the zero point give negative times. At 0.5 seconds per division, sample 12
    // with zero point 2 reads "1.0".
    const float t = static_cast<float>(index - zeroPoint) * (timePerDiv * 0.2f);
    QString text = QString::number(static_cast<double>(t), 'f', 1);
    if (App.DecimalComma)
        text.replace(u'.', u',');
    return text;
}

} // namespace qvl
