// The keypad's polling against the simulated drive on a pseudo-terminal, at
// 19200 bps, 8 data bits, even parity, with the line time emulated.
//
// BM_KeypadPass: one pass of the polling loop without keys (the pass's time,
// the panel-image read, the display update, the events). Counters:
// "passes/s" the pass rate; "bound/s" the line's bound (request and answer
// bytes at 11 bits each, plus the MODBUS frame gap); "cpu_ms/pass" the CPU
// time the whole process spends per pass, the in-process simulated drive
// included (the CPU column is the polling thread alone): waiting on the port
// holds no core.
//
// BM_KeypadLoop: the polling loop as the keypad window runs it, for two
// seconds per iteration with no key pressed. Counters: "reads/s" the panel
// reads the drive saw a second (the loop's pace, kPanelPollMs, allows
// 1000 / 30), "cpu_%" the share of one core the whole process used meanwhile.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTemporaryDir>
#include <ctime>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "DrivePanel.h"
#include "comm/CommState.h"
#include "comm/Keypad.h"
#include "comm/Link.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "state/AppState.h"

using namespace qvl;

namespace {

const QString kTypeFolder = QStringLiteral(QVL_SOURCE_DIR "/data/dat/KX120_V101");

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The simulated drive of the sample type on a pseudo-terminal, as COM1 with
// the port open; nothing open when `error` is set.
struct KeypadBench {
    explicit KeypadBench(bool modbus)
    {
        if (!types.load(kTypeFolder, &error))
            return;
        drivesim::DriveConfig config;
        config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        config.lineTime = true;
        drive = std::make_unique<drivesim::SimulatedDrive>(config, types);
        panel = drivesim::installPanel(*drive);
        panel->setFrequency(1250);
        if (!drive->start(&error))
            return;
        setProgramFolder(dir.path());
        IniFile ini(App.ProgramIniPath);
        ini.writeString("Ports", "COM1", drive->portPath());
        ini.writeInteger("Comms", "Prtocol", modbus ? 1 : 0);
        ini.writeInteger("Comms", "Baudrate", 4);
        ini.writeInteger("Comms", "Parity", 1);
        setSystemSerialDeviceLister([] { return QStringList(); });
        TParameters *p = NewParameters();
        int row = 0;
        for (const drivesim::TypeEntry &e : types.entries) {
            p->ParaDat.Cells(PD::ComNo, row + 1) = e.comNo;
            p->ParaDat.Cells(PD::Byte, row + 1) = QString::number(e.bytes);
            ++row;
        }
        Model.ParaLastIndex = row - 1;
        RebuildComNoList();
        Link.reset();
        RSset.reset();
        ListCommPorts();
        LoadCommSettings();
        if (OpenCommPort() != 0)
            error = QStringLiteral("the port does not open");
    }
    ~KeypadBench()
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }
    int panelReads() const
    {
        int n = 0;
        for (const drivesim::LoggedRequest &r : drive->requests())
            n += r.address == 0xFC10;
        return n;
    }

    QTemporaryDir dir;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::shared_ptr<drivesim::DrivePanel> panel;
    QString error;
};

void BM_KeypadPass(benchmark::State &state)
{
    const bool modbus = state.range(0) == 1;
    KeypadBench bench(modbus);
    if (!bench.error.isEmpty()) {
        state.SkipWithError(bench.error.toStdString().c_str());
        return;
    }

    KeypadSession session;
    session.setLastTick(programClock().tickCount());
    int failures = 0;
    const double cpu0 = cpuSeconds();
    for (auto _ : state) {
        const int base = session.beginPass();
        failures += session.KeyPadTransfer() ? 0 : 1;
        session.updateDisplay();
        programClock().processEvents();
        session.keyStep(base);
    }
    const double cpu = cpuSeconds() - cpu0;
    const double lineBytes = modbus ? 8 + 15 : 5 + 15;
    const double bound = 1.0 / (lineBytes * 11.0 / 19200.0 + (modbus ? 0.002 : 0.0));
    state.counters["passes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bound/s"] = bound;
    state.counters["cpu_ms/pass"] = cpu * 1000.0 / double(state.iterations());
    state.counters["failures"] = failures;
    state.SetLabel(modbus ? "MODBUS-RTU, 19200 bps" : "maker's protocol, 19200 bps");
}
BENCHMARK(BM_KeypadPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_KeypadLoop(benchmark::State &state)
{
    const bool modbus = state.range(0) == 1;
    KeypadBench bench(modbus);
    if (!bench.error.isEmpty()) {
        state.SkipWithError(bench.error.toStdString().c_str());
        return;
    }
    double seconds = 0;
    double cpu = 0;
    int reads = 0;
    for (auto _ : state) {
        KeypadSession session;
        bench.drive->clearRequests();
        QTimer::singleShot(2000, [&session] { session.LKVExitClick(); });
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = cpuSeconds();
        session.RunKeyPadLoop();
        cpu += cpuSeconds() - cpu0;
        seconds += double(wall.nsecsElapsed()) / 1e9;
        reads += bench.panelReads();
    }
    state.counters["reads/s"] = seconds > 0 ? reads / seconds : 0;
    state.counters["cpu_%"] = seconds > 0 ? 100.0 * cpu / seconds : 0;
    state.SetLabel(modbus ? "MODBUS-RTU, 19200 bps" : "maker's protocol, 19200 bps");
}
BENCHMARK(BM_KeypadLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // The loop's link check switches the program's shared commands.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return qvl::bench::runBenchmarks(argc, argv);
}
