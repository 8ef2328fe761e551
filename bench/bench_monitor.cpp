// The monitoring window, shown offscreen, against the simulated KX120 drive
// on a pseudo-terminal at 19200 bps, 8 data bits, even parity, maker's
// protocol. The figures are reported, never compared with a target.
//
// BM_ChartCostPerSample/<channels>/<points>: a run of that many points per
// channel at 3 s/div, with its time labels and grid as Start leaves them, the
// points before the last 500 in place as the run leaves them; then 500
// samples one by one, each handed to the chart at once (as at any time base
// of a frame or more) and painted by the events that follow, once, as in a
// run. Counters: "ms/sample" the mean time of one sample, "cpu_ms/sample"
// the window thread's processor time of one (steadier on a busy machine),
// "max_ms" the slowest.
//
// BM_SamplingAtSmallestTimeBase/<channels>: a run of 300 samples (the chart
// scrolls from the 96th on) at the smallest time base the window offers for
// the selected channels, the line time emulated. Counters:
//   ratio       the achieved sample period over the line's lower bound (the
//               request and answer bytes of the selected items' reads at 11
//               bits each)
//   period_ms   the achieved sample period (last time stamp over the samples)
//   planned_ms  the period the time base asks for
//   ui_cpu_%    the processor time of the window's thread over the run, in
//               per cent of one core (the simulated drive's thread apart)
//   errors      samples with a failed read
// BM_SamplingUnpaced/<channels>: the same with a period far below the line's
// bound, so that the samples follow each other at once. "read_ratio" is the
// achieved period over the time the same reads take outside a run.
//
// BM_MemoryLongRun/<continuous>: a long run of all ten channels through the
// program's windows (the main window shown and locked during the run, its
// link lamp lighting at every read), the clock's waits skipped (so that
// hours pass in seconds; the lamp goes out a millisecond after a read, so
// that it lights once a sample as in real time), the simulated drive in a
// process of its own, the line time not emulated: a normal run of 8000
// points at the smallest time base (N = 1000; its recording grows with it),
// or a continuous run of 110 minutes at 10 s a sample, one chart point for
// five samples (N = 150). Counters: "rss_N_MB" and "rss_4N_MB" the resident
// memory after N and 4N samples, "KB/sample" the growth between them per
// sample, "heap_KB/sample" the same of the memory allocated (mallinfo2).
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
#include <QEventLoop>
#include <QTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QValueAxis>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <malloc.h>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "app/MonitorCommands.h"
#include "app/QVL_Main.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/LinkLamp.h"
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

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor time of the whole process (every thread, the simulated drive's
// included), user and system.
double processCpuSeconds()
{
    return cpuSeconds(RUSAGE_SELF);
}

// Processor time of the calling thread: the window's.
double threadCpuSeconds()
{
    return cpuSeconds(RUSAGE_THREAD);
}

// Resident memory of the process in MB.
double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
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

// Counts the boxes a run shows (the timing warning after an unpaced run);
// a file to save is `saveAnswer`.
class BoxCounter final : public MessageService {
public:
    int showMessage(const MessageRequest &) override { return ++count, IdOk; }
    QString openFileName(const FileDialogRequest &) override { return ++count, QString(); }
    QString saveFileName(const FileDialogRequest &) override { return ++count, saveAnswer; }
    int count = 0;
    QString saveAnswer;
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

// The system clock whose event-running waits pass at once: the time they
// would have waited is added to the tick count. `onWait` sees the tick count
// after each wait.
class SkippingClock final : public Clock {
public:
    quint32 tickCount() override { return m_system.tickCount() + m_skipped; }
    void wait(int ms) override
    {
        // Events run as in a real wait, on every hundredth in an event loop
        // of its own, so that deferred deletions happen too.
        if (++m_waits % 100 == 0) {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            m_system.processEvents();
        }
        m_skipped += static_cast<quint32>(qMax(0, ms));
        if (onWait)
            onWait(tickCount());
    }
    void processEvents() override { m_system.processEvents(); }
    void sleep(int ms) override { m_system.sleep(ms); }

    std::function<void(quint32)> onWait;

private:
    SystemClock m_system;
    quint32 m_skipped = 0;
    quint64 m_waits = 0;
};

// A program folder with the shipped data, the KX120 sample loaded, COM1 on
// its simulated drive and the monitoring window created and shown
// offscreen. The drive runs in this process, or with `apart` as a process
// of its own, so that its log of requests is not counted in this one's
// memory. With `program` the main window is made and shown first and the
// monitoring window is its own, as the program makes them: a run then also
// locks the main window and lights its link lamp at every read.
class Session {
public:
    explicit Session(bool lineTime = true, bool apart = false, bool program = false)
    {
        resetAllForTests();
        setSystemSerialDeviceLister([] { return QStringList(); });
        copyTree(QStringLiteral(QVL_SOURCE_DIR "/data"), m_dir.path());
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.xdg/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.xdg/config")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (m_dir.path() + QStringLiteral("/.xdg/system")).toLocal8Bit());
        setProgramFolder(m_dir.path());
        setMessageService(&boxes);
        boxes.saveAnswer = m_dir.filePath(QStringLiteral("recording.csv"));
        if (!loadSample()) {
            error = QStringLiteral("the sample drive does not load");
            return;
        }
        if (!m_types.load(App.TypeFolder, &error))
            return;
        QString port;
        if (apart) {
            QStringList args{QStringLiteral("--type-folder"), App.TypeFolder};
            if (lineTime)
                args << QStringLiteral("--line-time");
            m_driveProcess.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qarvelt-drivesim"), args);
            if (!m_driveProcess.waitForReadyRead(10000)) {
                error = QStringLiteral("the simulated drive did not start");
                return;
            }
            port = QString::fromLocal8Bit(m_driveProcess.readLine()).trimmed();
        } else {
            drivesim::DriveConfig config;
            config.lineTime = lineTime;
            drive = std::make_unique<drivesim::SimulatedDrive>(config, m_types);
            if (!drive->start(&error))
                return;
            port = drive->portPath();
        }
        IniFile ini(App.ProgramIniPath);
        ini.writeString(QStringLiteral("Ports"), QStringLiteral("COM1"), port);
        ini.writeInteger(QStringLiteral("Comms"), QStringLiteral("Prtocol"), 0);
        ini.writeInteger(QStringLiteral("Comms"), QStringLiteral("Baudrate"), 4);
        ini.writeInteger(QStringLiteral("Comms"), QStringLiteral("Parity"), 1);
        ini.writeInteger(QStringLiteral("Comms"), QStringLiteral("Delay"), 700);
        Link.reset();
        RSset.reset();
        ListCommPorts();
        LoadCommSettings();

        if (program) {
            main = std::make_unique<TMain>();
            main->show();
            CreateMonitoringWindow(*main);
            window = Monitoring;
        } else {
            m_window = std::make_unique<TMonitoring>();
            window = m_window.get();
            window->FormCreate();
        }
        if (!window || !window->MonItemsAvailable) {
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
        m_window.reset();
        main.reset();
        CloseCommPort();
        if (drive)
            drive->stop();
        m_driveProcess.terminate();
        m_driveProcess.waitForFinished(5000);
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

    // The time the reads of one sample of the checked channels take outside
    // a run, seconds (the mean of 50 samples).
    double sampleReadSeconds()
    {
        if (OpenCommPort() != 0)
            return 0;
        constexpr int kSamples = 50;
        const auto start = SteadyClock::now();
        for (int k = 0; k < kSamples; ++k)
            for (int i = 0; i < 10; ++i)
                if (window->AryCheckBox[i]->isChecked())
                    window->ReadMonitorItem(i);
        const double seconds = secondsSince(start) / kSamples;
        CloseCommPort();
        return seconds;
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
    std::unique_ptr<TMain> main;
    TMonitoring *window = nullptr;
    QString error;

private:
    bool loadSample() { return test::loadSampleDriveFrom(m_dir.path()) && !App.StartupAbort; }

    QTemporaryDir m_dir;
    std::unique_ptr<TMonitoring> m_window;
    drivesim::TypeTable m_types;
    QProcess m_driveProcess;
};

// The run's own figures: the achieved period against the line's bound.
double reportSampling(benchmark::State &state, Session &s, double bound, double planned)
{
    TMonitoring &w = *s.window;
    if (w.PointsTaken < 2) {
        state.SkipWithError("the run took fewer than two samples");
        return 0;
    }
    const double period = w.SampleTimes[w.PointsTaken - 1] / 1000.0 / double(w.PointsTaken - 1);
    state.counters["ratio"] = period / bound;
    state.counters["period_ms"] = period * 1000.0;
    state.counters["planned_ms"] = planned;
    state.counters["bound_ms"] = bound * 1000.0;
    state.counters["samples"] = w.PointsTaken;
    state.counters["errors"] = w.Label_ErrNo->isHidden() ? 0 : w.Label_ErrNo->text().toInt();
    return period;
}

// Samples of a paced and of an unpaced run: the chart scrolls from the 96th.
constexpr int kRunPoints = 300;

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
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        const double cpu0 = threadCpuSeconds();
        const auto start = SteadyClock::now();
        s.run(timeBase, kRunPoints);
        seconds += secondsSince(start);
        cpu += threadCpuSeconds() - cpu0;
    }
    reportSampling(state, s, bound, SamplePeriodMs(float(smallestMs / 1000.0)));
    state.counters["ui_cpu_%"] = seconds > 0 ? cpu / seconds * 100.0 : 0;
    state.SetLabel(QStringLiteral("%1 s/div, maker's protocol, 19200 bps").arg(timeBase).toStdString());
}
BENCHMARK(BM_SamplingAtSmallestTimeBase)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
    const double read = s.sampleReadSeconds();
    const QString timeBase = QStringLiteral("0.001");
    for (auto _ : state)
        s.run(timeBase, kRunPoints);
    const double period = reportSampling(state, s, bound, SamplePeriodMs(0.001f));
    state.counters["read_ms"] = read * 1000.0;
    state.counters["read_ratio"] = read > 0 ? period / read : 0;
    state.SetLabel("maker's protocol, 19200 bps");
}
BENCHMARK(BM_SamplingUnpaced)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Counts the paints of a widget.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, e);
    }
    int count = 0;
};

// Sample k of channel i: a wave, each channel in its own phase.
QPointF samplePoint(int k, int i)
{
    return QPointF(k, 50.0 + 40.0 * std::sin(k * 0.05 + i));
}

void BM_ChartCostPerSample(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const int points = int(state.range(1));
    constexpr int kTimed = 500;
    Session s;
    if (!s.ok() || !s.selectChannels(channels)) {
        state.SkipWithError(s.ok() ? "the channels cannot be selected" : s.error.toStdString().c_str());
        return;
    }
    TMonitoring &w = *s.window;
    QWidget *view = w.Chart2->viewport();
    PaintCounter paints;
    view->installEventFilter(&paints);
    double sum = 0, slowest = 0, cpu = 0;
    for (auto _ : state) {
        // The state Start leaves for the loop (the run's time base on the
        // chart, its time labels and grid), and the points before the timed
        // samples as the run leaves them (untimed).
        w.PointsPerChannel = points;
        Monitor.MonitorRunning = true;
        w.TimeVal->setText(QStringLiteral("3"));
        w.SetRecordingTimeBase(w.TimeVal->text(), false);
        w.LockControlsForRun();
        w.BottomAxis->setRange(0, 100);
        w.BuildTimeAxisLabels();
        w.startRunPoints();
        const int before = points - kTimed;
        for (int k = 0; k < before; ++k)
            for (int i = 0; i < channels; ++i)
                w.addRunPoint(i, samplePoint(k, i));
        w.showRunPoints(true);
        QApplication::processEvents();
        sum = slowest = 0;
        paints.count = 0;
        const double cpu0 = threadCpuSeconds();
        for (int k = before; k < points; ++k) {
            const auto start = SteadyClock::now();
            for (int i = 0; i < channels; ++i)
                w.addRunPoint(i, samplePoint(k, i));
            // As in a run: the chart takes the points and the events that
            // follow paint it once.
            w.showRunPoints(true);
            QApplication::processEvents();
            const double t = secondsSince(start);
            sum += t;
            slowest = std::max(slowest, t);
        }
        cpu = threadCpuSeconds() - cpu0;
        Monitor.MonitorRunning = false;
        w.finishRunPoints();
        w.UnlockControlsAfterRun();
    }
    if (w.ArySeries[channels - 1]->count() != points) {
        state.SkipWithError("the series did not take every point");
        return;
    }
    if (paints.count < kTimed) {
        state.SkipWithError("the chart was not painted at every sample");
        return;
    }
    state.counters["ms/sample"] = sum * 1000.0 / kTimed;
    state.counters["cpu_ms/sample"] = cpu * 1000.0 / kTimed;
    state.counters["max_ms"] = slowest * 1000.0;
    state.SetLabel(QStringLiteral("chart view %1x%2").arg(view->width()).arg(view->height()).toStdString());
}
BENCHMARK(BM_ChartCostPerSample)
    ->ArgsProduct({{1, 5, 10}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The channels of a long run: all ten, as a recording of a whole drive reads
// them.
constexpr int kChannels = 10;

void BM_MemoryLongRun(benchmark::State &state)
{
    const bool continuous = state.range(0) != 0;
    // A continuous run of 110 minutes at 10 s (660 samples).
    const int kN = continuous ? 150 : 1000;
    Session s(false, true, true);
    if (!s.ok() || !s.selectChannels(kChannels)) {
        state.SkipWithError(s.ok() ? "the channels cannot be selected" : s.error.toStdString().c_str());
        return;
    }
    TMonitoring &w = *s.window;
    SkippingClock clock;
    const ScopedClock use(clock);
    // The waits are skipped, not the time between two reads: the link lamp
    // goes back to idle after a millisecond, so that it lights and goes out
    // once a sample, as between the samples of a real run.
    LinkLamp &lamp = LinkLamp::instance();
    const int lampIdle = lamp.Timer1.interval();
    lamp.Timer1.setInterval(1);
    double period = 0;
    if (continuous) {
        QVLOption.CntMon.setChecked(true);
        QVLOption.CntMonTime.Position = 110;
        QVLOption.CntMonSmp.Position = 10;
        w.SetContinuousLayout();
        period = 10000;
    } else {
        w.MeasureReadTime();
        w.AryCheckBoxClick();
        w.TimeVal->setText(QString::number(w.UpDownSPD->minimum() / 1000.0));
        w.TimeValExit();
        w.PointsPerChannel = 8 * kN;
        period = SamplePeriodMs(ParseDecimal(w.TimeVal->text()));
    }
    double rss[2] = {};
    double heap[2] = {};
    quint32 start = 0;
    bool started = false;
    clock.onWait = [&](quint32 now) {
        if (!Monitor.MonitorRunning)
            return;
        if (!started) {
            started = true;
            start = now;
        }
        const double samples = (now - start) / period;
        if (rss[0] == 0 && samples >= kN) {
            rss[0] = residentMB(), heap[0] = double(mallinfo2().uordblks);
            }
        if (rss[1] == 0 && samples >= 4 * kN) {
            rss[1] = residentMB(), heap[1] = double(mallinfo2().uordblks);
            w.MonStopClick();
        }
    };
    for (auto _ : state) {
        CloseCommPort();
        w.MonStartClick();
    }
    clock.onWait = nullptr;
    lamp.Timer1.setInterval(lampIdle);
    QVLOption.CntMon.setChecked(false);
    if (rss[1] == 0) {
        state.SkipWithError("the run ended before 4N samples");
        return;
    }
    state.counters["rss_N_MB"] = rss[0];
    state.counters["rss_4N_MB"] = rss[1];
    state.counters["KB/sample"] = (rss[1] - rss[0]) * 1024.0 / (3 * kN);
    state.counters["heap_KB/sample"] = (heap[1] - heap[0]) / 1024.0 / (3 * kN);
    state.SetLabel(QStringLiteral("%1, %2 channels, N = %3 samples")
                       .arg(continuous ? "continuous" : "normal")
                       .arg(kChannels)
                       .arg(kN)
                       .toStdString());
}
BENCHMARK(BM_MemoryLongRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
