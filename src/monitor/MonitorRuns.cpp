#include "monitor/MonitorRuns.h"

#include "monitor/MonitorRun.h"
#include "platform/Clock.h"

namespace qvl {

namespace {

// Row x of the sample table and point x of each selected channel's trace,
// then the chart at the display's pace.
template <typename Cell, typename Y>
void recordRow(MonitorRunView &view, const RunChannels &c, int x, Cell cell, Y y)
{
    for (int i = 0; i < 10; ++i) {
        if (!c.selected[i])
            continue;
        view.setSampleCell(i + 1, x + 1, cell(i));
        view.addPoint(i, QPointF(x, y(i)));
    }
    view.showPoints();
}

// The waits of the normal run: the stop request and the drive commands.
class NormalWaits final : public RunSampleSource {
public:
    NormalWaits(MonitorRunView &view, int base) : m_view(view), m_base(base) {}
    void readSample(ChannelSample *) override {}
    bool stopRequested() override { return m_view.stopRequested(); }
    void betweenSamples() override { m_view.betweenSamples(m_base); }

private:
    MonitorRunView &m_view;
    int m_base;
};

class TriggerViewSource final : public TriggerSampleSource {
public:
    TriggerViewSource(const RunChannels &c, MonitorRunView &view, int commandBase)
        : m_c(c), m_view(view), m_reader(c, view, false), m_base(commandBase)
    {
    }

    // Failed reads count from the first recorded sample on.
    void readSample(ChannelSample *s) override { m_reader.read(s, m_recording); }
    bool stopRequested() override { return m_view.stopRequested() || m_reader.answersLate(); }
    void betweenSamples() override { m_view.betweenSamples(m_base); }
    float triggerLevel() override { return m_view.triggerLevel(); }
    int triggerSlope() override { return m_view.triggerSlope(); }
    void recordingStarts(int shift, bool triggered) override
    {
        m_recording = true;
        // From here on the time counts from the trigger sample.
        m_view.setTimeZero(triggered ? shift - 1 : 0, triggered);
        m_view.showWaiting(false);
    }
    void recorded(int x, const ChannelSample &s) override
    {
        recordRow(
            m_view, m_c, x, [&](int i) { return sampleCellText(s, i); },
            [&](int i) { return m_c.plotted(i, s.value[i]); });
    }

private:
    const RunChannels &m_c;
    MonitorRunView &m_view;
    SampleReader m_reader;
    int m_base;
    bool m_recording = false;
};

class ContinuousViewSource final : public ContinuousSampleSource {
public:
    ContinuousViewSource(const RunChannels &c, MonitorRunView &view, const ContinuousTiming &t)
        : m_c(c), m_view(view), m_reader(c, view, true), m_base(RunningCommandBase(static_cast<float>(t.periodMs))),
          m_full(t.fullTimeMs)
    {
    }

    void readSample(ChannelSample *s) override { m_reader.read(s, true); }
    bool stopRequested() override { return m_view.stopRequested() || m_reader.answersLate(); }
    void betweenSamples() override { m_view.betweenSamples(m_base); }
    void started(quint32 start) override { m_start = start; }
    void waiting(quint32 now) override
    {
        const qint64 elapsed = static_cast<qint64>(now - m_start);
        if (elapsed >= m_full)
            return;
        m_view.showProgress(ProgressPercent(elapsed, m_full), HoursMinutesSeconds(m_full - elapsed));
    }
    void plotted(int p, const double (&values)[10]) override
    {
        // The table grows with the recording rather than dropping points.
        // A channel that is not recorded (its value is 0) gets neither a
        // cell nor a point: nothing reads them.
        m_view.ensureRows(p + 2);
        recordRow(
            m_view, m_c, p, [&](int i) { return GeneralNumberText(values[i]); },
            [&](int i) { return values[i] * m_c.multiplier[i] + m_c.offset[i]; });
    }

private:
    const RunChannels &m_c;
    MonitorRunView &m_view;
    SampleReader m_reader;
    int m_base;
    qint64 m_full;
    quint32 m_start = 0;
};

} // namespace

int RunNormalSampling(const RunChannels &channels, float secondsPerDiv, int points, MonitorRunView &view)
{
    Clock &clock = programClock();
    const float period = SamplePeriodMs(secondsPerDiv);
    const SampleDeadlines grid(clock.tickCount(), period);
    NormalWaits waits(view, RunningCommandBase(period));
    SampleReader reader(channels, view, false);
    ChannelSample sample;
    int k = 0;
    for (; k < points; ++k) {
        view.setSampleTime(k, grid.elapsed(clock.tickCount()));
        reader.read(&sample, true);
        // The table keeps what was read: a sample not read is marked, its
        // stand-in value only drawn (a failed read that stands for 0 at 0).
        recordRow(
            view, channels, k, [&](int i) { return sampleCellText(sample, i); },
            [&](int i) { return reader.standsAtZero(i) ? 0.0 : channels.plotted(i, sample.value[i]); });
        // The wait for the next deadline; a drive command asked for
        // meanwhile goes out at once.
        if (reader.answersLate() || WaitForSample(grid, k + 1, waits))
            break;
    }
    return k < points ? k + 1 : points;
}

TriggerRunResult RunTriggerSampling(const RunChannels &channels, const TriggerRunSettings &settings,
                                    MonitorRunView &view)
{
    // A complete run holds P + 1 samples: the table gets a row for the last.
    view.ensureRows(settings.points + 2);
    TriggerViewSource source(channels, view, RunningCommandBase(settings.periodMs));
    view.showWaiting(true);
    const TriggerRunResult r = LevelTriggerRun(settings, source).run();
    view.showWaiting(false);

    view.setTimeZero(r.triggered ? r.triggerShift - 1 : 0, r.triggered);
    const int count = static_cast<int>(r.samples.size());
    view.ensureRows(count + 1);
    QList<QPointF> points[10];
    for (int x = 0; x < count; ++x) {
        view.setSampleTime(x, r.stamps[x]);
        for (int i = 0; i < 10; ++i) {
            if (!channels.selected[i])
                continue;
            view.setSampleCell(i + 1, x + 1, sampleCellText(r.samples[x], i));
            points[i].append(QPointF(x, channels.plotted(i, r.samples[x].value[i])));
        }
    }
    // The series in order of X, the buffered samples in front.
    for (int i = 0; i < 10; ++i)
        if (channels.selected[i])
            view.setPoints(i, points[i]);
    return r;
}

ContinuousRunResult RunContinuousRecording(const RunChannels &channels, const ContinuousTiming &timing,
                                           bool decimalComma, RecordingFile &file, MonitorRunView &view)
{
    ContinuousViewSource source(channels, view, timing);
    const ContinuousRunResult r = RunContinuousSampling(timing, decimalComma, source, file);
    // The waits show the progress up to the last one before the full time;
    // a recording that ran its time ends at 100 %.
    if (r.complete)
        view.showProgress(100, HoursMinutesSeconds(0));
    return r;
}

} // namespace qvl
