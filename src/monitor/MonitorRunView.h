#pragma once
// What a monitoring run shows and asks of the window while it samples. The
// runs (monitor/MonitorRuns.h) read the drive through the one read helper
// and decide what each sample means; the window installs this view to show
// it and to hand over what the user does meanwhile, so that the runs look
// down to the link and never up to the window.

#include <QList>
#include <QPointF>
#include <QString>
#include <QtGlobal>

namespace qvl {

class MonitorRunView {
public:
    virtual ~MonitorRunView() = default;

    // --- What the user does meanwhile ----------------------------------------
    // The stop request: Stop, or a trip that ends the run.
    virtual bool stopRequested() = 0;
    // Runs on every turn of a wait with the run's drive command base: the
    // drive's run and stop commands asked for meanwhile go out.
    virtual void betweenSamples(int commandBase) = 0;
    // The trigger's level and slope now: the level may move during a run.
    virtual float triggerLevel() { return 0; }
    virtual int triggerSlope() { return 0; }

    // --- What the run shows ----------------------------------------------------
    virtual void showValue(int channel, const QString &text) = 0;
    virtual void showAlarm(const QString &text) = 0;
    // The trip code's name; `tripped` for a code above 0, which ends the run
    // after its sample when the trip report is on.
    virtual void showTrip(const QString &text, bool tripped) = 0;
    // The error label: `count` samples with a failed read (hidden at 0).
    virtual void showErrors(int count) = 0;
    // The drive keeps answering after the time-out: the run stops after this
    // sample, and the window says so in `text` once the run has ended.
    virtual void answersLate(const QString &text) = 0;
    // "Waiting for Trigger".
    virtual void showWaiting(bool waiting) { Q_UNUSED(waiting); }
    // Time 0 of the recording: the trigger sample `point` of a fired
    // level-trigger run, else point 0.
    virtual void setTimeZero(int point, bool triggered)
    {
        Q_UNUSED(point);
        Q_UNUSED(triggered);
    }
    // A continuous run's progress and the time left ("h:mm:ss").
    virtual void showProgress(int percent, const QString &left)
    {
        Q_UNUSED(percent);
        Q_UNUSED(left);
    }

    // --- What the run records --------------------------------------------------
    // The sample table holds at least `rows` rows (the heading row counted).
    virtual void ensureRows(int rows) = 0;
    // The time stamp of sample x in ms: the run's stamps and the table's
    // time column (row x + 1).
    virtual void setSampleTime(int x, qint64 stamp) = 0;
    virtual void setSampleCell(int column, int row, const QString &text) = 0;
    // A point of the running recording.
    virtual void addPoint(int channel, const QPointF &point) = 0;
    // The points that arrived, shown at the display's pace.
    virtual void showPoints() = 0;
    // A channel's points all at once, in the order of X.
    virtual void setPoints(int channel, const QList<QPointF> &points) = 0;
};

} // namespace qvl
