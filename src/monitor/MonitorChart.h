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

// The bottom axis' labels, one at every division (points 5, 10, ...).
// `timePerDiv` is the run's seconds per division. A normal run labels as
// many divisions as the larger of the planned and the taken points fill,
// every one of them below 160 points taken, else every (taken div 80)-th; a
// continuous run labels its planned points, every second one. With
// `triggerShift` (the pre-trigger points of a triggered run) the trigger
// point reads 0.
QList<TimeAxisLabel> TimeAxisLabels(bool continuous, float timePerDiv, int pointsPerChannel, int pointsTaken,
                                    int triggerShift);

// The bottom axis' range and what follows from it.
struct AxisWindow {
    double min = 0;
    double max = 0;
    // The axis maximum as a whole point: the end of what can be shown.
    int visibleEnd = 0;
    // The scope field's percentage (5 .. 100).
    int zoomPercent = 100;
};

// After point `index` of the first selected channel was added, `newestX`
// being that series' largest X: once the point comes within 5 points of the
// end, the view becomes the 100 points that end 5 points after it.
AxisWindow ScrollAfterAdd(int index, double newestX, double axisMin, double axisMax, int triggerShift);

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
// it would run past it, then moved right by `triggerShift`.
ZoomResult ZoomToPercent(int position, double axisMin, int visibleEnd, int triggerShift);

// Whether the user may pan the bottom axis to [min, max].
bool PanAllowed(double min, double max, int visibleEnd, int triggerShift);

} // namespace qvl

namespace qvl {

// The point of a series nearest to a press at screen X `pressX`, the points
// standing at the screen positions `screenX` (in point order) and
// `valueAtPress` being the bottom axis' value under the press. -1 when the
// series is empty or the press lies outside the recorded points (on the
// value or on the screen); otherwise the point of the enclosing pair nearer
// to the press, the left one on a tie.
int FindNearestPoint(double pressX, const QList<double> &screenX, double valueAtPress, double firstX, double lastX);

// The time of sample `index` in a readout: (index - shift) points of
// `timePerDiv` x 0.2 seconds each, in single precision, one decimal.
QString ReadoutTime(int index, int shift, float timePerDiv);

} // namespace qvl
