#pragma once
// The chart's rules apart from the chart: the time labels of the bottom
// axis, the automatic scrolling while points arrive, the zoom by clicks and
// by the scope field, and the limits of panning. The bottom axis counts
// sample points; one division is five points.

#include <QList>
#include <QString>

namespace qvl {

struct TimeAxisLabel {
    // Sample point where the label stands.
    int at = 0;
    // The time there in seconds; empty for a label that carries no text.
    QString text;
};

// The bottom axis' labels, one at every division. `timePerDiv` is the
// recording's seconds per division. A normal run labels as many divisions
// as the larger of the planned and the taken points fill, every one of them
// below 160 points taken, else every (taken div 80)-th; a continuous run
// labels its planned points, every second one. Without a trigger the labels
// stand at points 5, 10, ... and the first carries text. With
// `triggerPoint` (the trigger sample of a fired triggered run, time 0; -1
// without one) they stand at whole divisions before and after it, from
// point 0 on, and the trigger point itself carries text.
QList<TimeAxisLabel> TimeAxisLabels(bool continuous, float timePerDiv, int pointsPerChannel, int pointsTaken,
                                    int triggerPoint);

// The end of the bottom axis that shows a recording whose last point is
// `lastPoint`: 100 points at least, else 5 points beyond the last one, as
// the view stood when the point arrived.
int RecordingEnd(int lastPoint);

// The bottom axis' range while points arrive.
struct AxisWindow {
    double min = 0;
    double max = 0;
};

// After a point at `newestX` arrived: once it comes within 5 points of the
// view's end, the view becomes the 100 points that end 5 points after it.
AxisWindow ScrollAfterAdd(double newestX, double axisMin, double axisMax);

// A click on the chart background in zoom mode: the right button widens the
// view by 5 percentage points, any other narrows it, around the clicked
// place, never showing before point 0 or beyond `visibleEnd`.
struct ZoomResult {
    int position = 100;
    double min = 0;
    double max = 0;
};
ZoomResult ZoomByClick(bool rightButton, int position, double axisMin, double axisMax, int visibleEnd, double clickX,
                       double plotCentreX, double chartWidth);

// The scope field's percentage applied: the view spans that part of
// `visibleEnd` from the axis minimum, moved back to end at `visibleEnd` when
// it would run past it.
ZoomResult ZoomToPercent(int position, double axisMin, int visibleEnd);

// Whether the user may pan the bottom axis to [min, max].
bool PanAllowed(double min, double max, int visibleEnd);

// Which of the text labels to draw under a plot `plotWidth` pixels wide
// showing `span` points, the text labels standing `spacing` points apart
// and the widest text being `widest` pixels: every one when they fit, else
// every k-th of them counted from the first (the same ones wherever the view
// stands), so that none is cut or written over another. Returns k.
int TimeLabelEvery(double spacing, double widest, double plotWidth, double span);

} // namespace qvl

namespace qvl {

// The point of a series nearest to a press at screen X `pressX`, the points
// standing at the screen positions `screenX` (in point order) and
// `valueAtPress` being the bottom axis' value under the press. -1 when the
// series is empty or the press lies outside the recorded points (on the
// value or on the screen); otherwise the point of the enclosing pair nearer
// to the press, the left one on a tie.
int FindNearestPoint(double pressX, const QList<double> &screenX, double valueAtPress, double firstX, double lastX);

// The time of sample `index` in a readout: (index - zeroPoint) points of
// `timePerDiv` x 0.2 seconds each, in single precision, one decimal.
QString ReadoutTime(int index, int zeroPoint, float timePerDiv);

} // namespace qvl
