// The normal monitoring run of the monitoring window, shown offscreen, against
// the simulated KX120 drive on a pseudo-terminal at 19200 bps, 8 data bits,
// even parity, maker's protocol, with the line time emulated. The figures are
// reported, never compared with a target.
//
// BM_SamplingAtSmallestTimeBase/<channels>: a run at the smallest time base
// the window offers for the selected channels (the read time measured as the
// window measures it). Counters:
//   ratio       the achieved sample period over the line's lower bound (the
//               request and answer bytes of the selected items' reads at 11
//               bits each)
//   period_ms   the achieved sample period (last time stamp over the samples)
//   planned_ms  the period the time base asks for
//   bound_ms    the line's lower bound of one sample
//   read_ms     the read time the window measured
//   errors      samples with a failed read
// BM_SamplingUnpaced/<channels>: the same with a period far below the line's
// bound, so that the samples follow each other at once: what the sampling
// step itself reaches ("ratio" as above).
//
// BM_ChartRedraw: ten channels on a run of 10000 samples; near 1000, 5000
// and 10000 points, ten samples one by one handed to the chart through the
// window's own batching path (its pending points and flushPoints, which also
// scrolls the view), then the events run and the chart view repainted. The
// points before them are put in place at once, untimed, as a run leaves
// them (the whole run kept aside, the series holding the part in view).
// Counters: "ms/sample" the mean cost of
// one sample at 10000 points (the fullest series), "flush_ms" and
// "paint_ms" its two parts, "at1000_ms" and "at5000_ms" the same at 1000
// and 5000 points, "max_ms" the slowest sample.
//
// BM_CpuWhileWaiting: a run of two channels at 2.5 s/div (500 ms a sample);
// the processor time of the whole process (getrusage) over the waits between
// samples. Counters: "cpu_%" of one core while waiting, "wait_s" the time
// waited, "run_cpu_%" over the whole run.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QChartView>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QValueAxis>
#include <chrono>
#include <cmath>
#include <memory>
#include <sys/resource.h>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "monitor/MonitorRun.h"
#include "monitor/QVL_Mon.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/ResetForTests.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "support/SampleDriveData.h"

using namespace qvl;

namespace {

constexpr double kBaud = 19200.0;
constexpr double kBitsPerByte = 11.0;

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Processor time of the whole process (every thread, the simulated drive's
// included), user and system.
double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + u'/' + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).path());
        QFile::copy(src, dst);
    }
}

// Counts the boxes a run shows (the timing warning after an unpaced run).
class BoxCounter final : public MessageService {
public:
    int showMessage(const MessageRequest &) override { return ++count, IdOk; }
    QString openFileName(const FileDialogRequest &) override { return ++count, QString(); }
    QString saveFileName(const FileDialogRequest &) override { return ++count, QString(); }
    int count = 0;
};

// The system clock, with the time and the processor time spent in the waits
// that let events run (the run's waits between samples; the exchange does
// not wait this way).
class MeteredClock final : public Clock {
public:
    quint32 tickCount() override { return m_system.tickCount(); }
    void wait(int ms) override
    {
        const double cpu0 = processCpuSeconds();
        const auto start = SteadyClock::now();
        m_system.wait(ms);
        waitSeconds += secondsSince(start);
        waitCpuSeconds += processCpuSeconds() - cpu0;
    }
    void processEvents() override { m_system.processEvents(); }
    void sleep(int ms) override { m_system.sleep(ms); }

    double waitSeconds = 0;
    double waitCpuSeconds = 0;

private:
    SystemClock m_system;
};

// A program folder with the shipped data, the KX120 sample loaded, COM1 on
// its simulated drive (line time emulated) and the monitoring window created
// and shown offscreen.
class Session {
public:
    Session()
    {
        resetAllForTests();
        setSystemSerialDeviceLister([] { return QStringList(); });
        copyTree(QStringLiteral(QVL_SOURCE_DIR "/data"), m_dir.path());
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.xdg/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.xdg/config")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (m_dir.path() + QStringLiteral("/.xdg/system")).toLocal8Bit());
        setProgramFolder(m_dir.path());
        setMessageService(&boxes);
        if (!loadSample()) {
            error = QStringLiteral("the sample drive does not load");
            return;
        }
        if (!m_types.load(App.TypeFolder, &error))
            return;
        drivesim::DriveConfig config;
        config.lineTime = true;
        drive = std::make_unique<drivesim::SimulatedDrive>(config, m_types);
        if (!drive->start(&error))
            return;
        IniFile ini(App.ProgramIniPath);
        ini.writeString(QStringLiteral("Ports"), QStringLiteral("COM1"), drive->portPath());
        ini.writeInteger(QStringLiteral("Comms"), QStringLiteral("Prtocol"), 0);
        ini.writeInteger(QStringLiteral("Comms"), QStringLiteral("Baudrate"), 4);
        ini.writeInteger(QStringLiteral("Comms"), QStringLiteral("Parity"), 1);
        ini.writeInteger(QStringLiteral("Comms"), QStringLiteral("Delay"), 700);
        Link.reset();
        RSset.reset();
        ListCommPorts();
        LoadCommSettings();

        window = std::make_unique<TMonitoring>();
        window->FormCreate();
        if (!window->MonItemsAvailable) {
            error = QStringLiteral("the monitor items are not available");
            return;
        }
        // The channels alone are read: no alarm word or trip code in the
        // places of CH9 and CH10.
        for (OptionCheck *o : {&QVLOption.MonAlrmDisp, &QVLOption.MonTripDisp, &QVLOption.MonTripDataDisp})
            o->init(false);
        window->SetupAlarmTripItems();
        window->show();
        QApplication::processEvents();
    }
    ~Session()
    {
        window.reset();
        CloseCommPort();
        if (drive)
            drive->stop();
        setMessageService(nullptr);
        resetAllForTests();
    }
    bool ok() const { return error.isEmpty(); }

    // Checks the first `count` channels, the others not, as a click would.
    bool selectChannels(int count)
    {
        for (int i = 0; i < 10; ++i)
            window->AryCheckBox[i]->setChecked(i < count);
        window->AryCheckBoxClick();
        for (int i = 0; i < count; ++i)
            if (window->MonSelect[i].ParaIndex < 0)
                return false;
        return window->SampledCount == count;
    }

    // The line's lower bound of one sample of the checked channels, seconds:
    // the request and answer bytes of each read as the program frames it.
    double sampleBoundSeconds() const
    {
        int bytes = 0;
        for (int i = 0; i < 10; ++i) {
            if (!window->AryCheckBox[i]->isChecked())
                continue;
            const EncodedFrame f = encodeRequest(
                linkRowRequest(window->MonSelect[i].ParaIndex, QString(), QStringLiteral("R"), FrameProtocol::Maker));
            bytes += f.length + f.answer.length;
        }
        return bytes * kBitsPerByte / kBaud;
    }

    // A run of `points` samples at `timeBase` (seconds per division), started
    // and ended as Start does; the port closed before, as after activation.
    void run(const QString &timeBase, int points)
    {
        CloseCommPort();
        window->TimeVal->setText(timeBase);
        window->PointsPerChannel = points;
        window->MonStartClick();
    }

    BoxCounter boxes;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::unique_ptr<TMonitoring> window;
    QString error;

private:
    bool loadSample() { return test::loadSampleDriveFrom(m_dir.path()) && !App.StartupAbort; }

    QTemporaryDir m_dir;
    drivesim::TypeTable m_types;
};

// The run's own figures: the achieved period against the line's bound.
void reportSampling(benchmark::State &state, Session &s, double bound, double planned)
{
    TMonitoring &w = *s.window;
    if (w.PointsTaken < 2) {
        state.SkipWithError("the run took fewer than two samples");
        return;
    }
    const double period = w.SampleTimes[w.PointsTaken - 1] / 1000.0 / double(w.PointsTaken - 1);
    state.counters["ratio"] = period / bound;
    state.counters["period_ms"] = period * 1000.0;
    state.counters["planned_ms"] = planned;
    state.counters["bound_ms"] = bound * 1000.0;
    state.counters["read_ms"] = w.ReadTime;
    state.counters["samples"] = w.PointsTaken;
    state.counters["errors"] = w.Label_ErrNo->isHidden() ? 0 : w.Label_ErrNo->text().toInt();
}

// Samples of a paced run (about 8 s at the smallest time base of two
// channels) and of an unpaced one.
constexpr int kPacedPoints = 100;
constexpr int kUnpacedPoints = 200;

void BM_SamplingAtSmallestTimeBase(benchmark::State &state)
{
    const int channels = int(state.range(0));
    Session s;
    if (!s.ok() || !s.selectChannels(channels)) {
        state.SkipWithError(s.ok() ? "the channels cannot be selected" : s.error.toStdString().c_str());
        return;
    }
    // The read time as the window measures it when it is activated; the
    // channel count then sets the smallest time base.
    s.window->MeasureReadTime();
    s.window->AryCheckBoxClick();
    const int smallestMs = s.window->UpDownSPD->minimum();
    const QString timeBase = QString::number(smallestMs / 1000.0);
    const double bound = s.sampleBoundSeconds();
    for (auto _ : state)
        s.run(timeBase, kPacedPoints);
    reportSampling(state, s, bound, SamplePeriodMs(float(smallestMs / 1000.0)));
    state.SetLabel(QStringLiteral("%1 s/div, maker's protocol, 19200 bps").arg(timeBase).toStdString());
}
BENCHMARK(BM_SamplingAtSmallestTimeBase)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SamplingUnpaced(benchmark::State &state)
{
    const int channels = int(state.range(0));
    Session s;
    if (!s.ok() || !s.selectChannels(channels)) {
        state.SkipWithError(s.ok() ? "the channels cannot be selected" : s.error.toStdString().c_str());
        return;
    }
    s.window->MeasureReadTime();
    const double bound = s.sampleBoundSeconds();
    const QString timeBase = QStringLiteral("0.001");
    for (auto _ : state)
        s.run(timeBase, kUnpacedPoints);
    reportSampling(state, s, bound, SamplePeriodMs(0.001f));
    state.SetLabel("maker's protocol, 19200 bps");
}
BENCHMARK(BM_SamplingUnpaced)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Sample k of channel i: a wave, each channel in its own phase.
QPointF samplePoint(int k, int i)
{
    return QPointF(k, 50.0 + 40.0 * std::sin(k * 0.05 + i));
}

void BM_ChartRedraw(benchmark::State &state)
{
    constexpr int kChannels = 10;
    constexpr int kPoints = 10000;
    // Samples timed one by one up to each checkpoint; the points before
    // them are set into the series at once, untimed.
    constexpr int kTimed = 10;
    const int checkpoints[] = {1000, 5000, kPoints};
    Session s;
    if (!s.ok() || !s.selectChannels(kChannels)) {
        state.SkipWithError(s.ok() ? "the channels cannot be selected" : s.error.toStdString().c_str());
        return;
    }
    TMonitoring &w = *s.window;
    QWidget *view = w.Chart2->viewport();
    double flush = 0, paint = 0, slowest = 0;
    double perCheckpoint[3] = {};
    for (auto _ : state) {
        // The state Start leaves for the loop.
        w.PointsPerChannel = kPoints;
        w.LockControlsForRun();
        for (int i = 0; i < kChannels; ++i) {
            w.ArySeries[i]->clear();
            w.m_newPoints[i].clear();
        }
        w.BottomAxis->setRange(0, 100);
        w.TriggerShift = 0;
        Monitor.MonitorRunning = true;
        QApplication::processEvents();
        flush = paint = slowest = 0;
        int k = 0;
        for (int c = 0; c < 3; ++c) {
            // The points before the timed samples, set at once (untimed).
            k = checkpoints[c] - kTimed;
            for (int i = 0; i < kChannels; ++i) {
                QList<QPointF> points;
                points.reserve(k);
                for (int j = 0; j < k; ++j)
                    points.append(samplePoint(j, i));
                // As a run leaves them there: the whole run kept aside, the
                // series holding the part in view.
                const int from = std::max(0, k + 5 - 100 - 2);
                const QList<QPointF> shown = points.mid(from);
                w.m_runPoints[i] = points;
                w.ArySeries[i]->replace(shown);
                w.m_shownCount[i] = shown.size();
                w.m_shownFirstX[i] = shown.isEmpty() ? 0 : shown.first().x();
            }
            if (k > 95)
                w.BottomAxis->setRange(k + 5 - 100, k + 5);
            QApplication::processEvents();
            double sum = 0;
            for (; k < checkpoints[c]; ++k) {
                for (int i = 0; i < kChannels; ++i)
                    w.m_newPoints[i].append(samplePoint(k, i));
                const auto start = SteadyClock::now();
                w.flushPoints();
                const double f = secondsSince(start);
                const auto paintStart = SteadyClock::now();
                QApplication::processEvents();
                view->repaint();
                const double p = secondsSince(paintStart);
                sum += f + p;
                slowest = std::max(slowest, f + p);
                if (c == 2) {
                    flush += f;
                    paint += p;
                }
            }
            perCheckpoint[c] = sum * 1000.0 / kTimed;
        }
        Monitor.MonitorRunning = false;
        w.finishRunPoints();
        w.UnlockControlsAfterRun();
    }
    if (w.ArySeries[kChannels - 1]->count() != kPoints) {
        state.SkipWithError("the series did not take every point");
        return;
    }
    state.counters["ms/sample"] = perCheckpoint[2];
    state.counters["flush_ms"] = flush * 1000.0 / kTimed;
    state.counters["paint_ms"] = paint * 1000.0 / kTimed;
    state.counters["at1000_ms"] = perCheckpoint[0];
    state.counters["at5000_ms"] = perCheckpoint[1];
    state.counters["max_ms"] = slowest * 1000.0;
    state.SetLabel(QStringLiteral("chart view %1x%2").arg(view->width()).arg(view->height()).toStdString());
}
BENCHMARK(BM_ChartRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CpuWhileWaiting(benchmark::State &state)
{
    Session s;
    if (!s.ok() || !s.selectChannels(2)) {
        state.SkipWithError(s.ok() ? "the channels cannot be selected" : s.error.toStdString().c_str());
        return;
    }
    MeteredClock clock;
    const ScopedClock use(clock);
    double runSeconds = 0, runCpu = 0;
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        const auto start = SteadyClock::now();
        s.run(QStringLiteral("2.5"), 6);
        runSeconds += secondsSince(start);
        runCpu += processCpuSeconds() - cpu0;
    }
    if (s.window->PointsTaken != 6 || clock.waitSeconds <= 0) {
        state.SkipWithError("the run did not wait between its samples");
        return;
    }
    state.counters["cpu_%"] = clock.waitCpuSeconds / clock.waitSeconds * 100.0;
    state.counters["wait_s"] = clock.waitSeconds;
    state.counters["run_cpu_%"] = runCpu / runSeconds * 100.0;
    state.SetLabel("2.5 s/div, 6 samples");
}
BENCHMARK(BM_CpuWhileWaiting)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return qvl::bench::runBenchmarks(argc, argv);
}
