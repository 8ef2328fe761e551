#include "monitor/MonitorChart.h"

#include <QtGlobal>
#include <cmath>

#include "state/AppState.h"

namespace qvl {

QList<TimeAxisLabel> TimeAxisLabels(bool continuous, float timePerDiv, int pointsPerChannel, int pointsTaken,
                                    int triggerShift)
{
    int n = 0;
    int step = 1;
    if (continuous) {
        n = static_cast<int>(pointsPerChannel * 0.2);
        step = 2;
    } else {
        n = static_cast<int>(qMax(pointsPerChannel, pointsTaken) * 0.2);
        step = pointsTaken < 160 ? 1 : pointsTaken / 80;
    }
    QList<TimeAxisLabel> labels;
    labels.reserve(qMax(0, n));
    for (int i = 0; i < n; ++i) {
        TimeAxisLabel l;
        l.at = 5 * (i + 1);
        if (i % step == 0) {
            float t = static_cast<float>(i + 1) * timePerDiv;
            if (triggerShift != 0)
                t -= static_cast<float>(triggerShift) * timePerDiv * 0.2f;
            l.text = QString::number(static_cast<double>(t), 'g', 5);
            if (App.DecimalComma)
                l.text.replace(u'.', u',');
        }
        labels.append(l);
    }
    return labels;
}

AxisWindow ScrollAfterAdd(int index, double newestX, double axisMin, double axisMax, int triggerShift)
{
    AxisWindow w;
    w.min = axisMin;
    w.max = axisMax;
    if (index > axisMax - triggerShift - 5) {
        w.min = newestX + 5 - 100;
        w.max = newestX + 5;
    }
    w.visibleEnd = static_cast<int>(std::trunc(w.max));
    const double percent = w.visibleEnd > 0 ? std::round(100.0 / w.visibleEnd * 100.0) : 100.0;
    w.zoomPercent = static_cast<int>(qBound(5.0, percent, 100.0));
    return w;
}

ZoomResult ZoomByClick(bool rightButton, int position, double axisMin, double axisMax, int visibleEnd, double clickX,
                       double plotCentreX, double chartWidth)
{
    ZoomResult r;
    r.position = qBound(5, position + (rightButton ? 5 : -5), 100);
    const int span = static_cast<int>(std::trunc(axisMax - axisMin));
    const float fraction = chartWidth > 0 ? static_cast<float>((clickX - plotCentreX) / chartWidth) : 0.0f;
    const int shift = static_cast<int>(std::trunc(span * static_cast<double>(fraction)));
    const int newSpan = r.position * visibleEnd / 100;
    const int half = (newSpan - span) / 2;
    r.max = axisMax + shift + half;
    if (r.max > visibleEnd) {
        r.max = visibleEnd;
        r.min = r.max - newSpan;
    } else {
        r.min = axisMin + shift - half;
        if (r.min < 0) {
            r.min = 0;
            r.max = newSpan;
        }
    }
    return r;
}

ZoomResult ZoomToPercent(int position, double axisMin, int visibleEnd, int triggerShift)
{
    ZoomResult r;
    r.position = position;
    const int w = position * visibleEnd / 100;
    r.min = axisMin;
    r.max = axisMin + w;
    if (visibleEnd < r.max) {
        r.max = visibleEnd;
        r.min = visibleEnd - w;
    }
    r.min += triggerShift;
    r.max += triggerShift;
    return r;
}

bool PanAllowed(double min, double max, int visibleEnd, int triggerShift)
{
    return !(min < 0 || max > visibleEnd + triggerShift);
}

} // namespace qvl

namespace qvl {

int FindNearestPoint(double pressX, const QList<double> &screenX, double valueAtPress, double firstX, double lastX)
{
    if (screenX.isEmpty())
        return -1;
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

QString ReadoutTime(int index, int shift, float timePerDiv)
{
    const float t = static_cast<float>(index - shift) * (timePerDiv * 0.2f);
    QString text = QString::number(static_cast<double>(t), 'f', 1);
    if (App.DecimalComma)
        text.replace(u'.', u',');
    return text;
}

} // namespace qvl
