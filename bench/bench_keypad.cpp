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
#include "DriveOnCom1.h"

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

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The simulated drive with its panel on COM1, the line time emulated.
struct KeypadBench {
    explicit KeypadBench(bool modbus)
        : link(bench::DriveOnCom1::driveConfig(modbus, true), modbus, [this](drivesim::SimulatedDrive &d) {
              panel = drivesim::installPanel(d);
              panel->setFrequency(1250);
          })
    {
    }
    int panelReads() const
    {
        int n = 0;
        for (const drivesim::LoggedRequest &r : link.drive->requests())
            n += r.address == 0xFC10;
        return n;
    }

    // Made before the link, which puts the panel into its drive.
    std::shared_ptr<drivesim::DrivePanel> panel;
    bench::DriveOnCom1 link;
};

void BM_KeypadPass(benchmark::State &state)
{
    const bool modbus = state.range(0) == 1;
    KeypadBench bench(modbus);
    if (!bench.link.ok()) {
        state.SkipWithError(bench.link.error.toStdString().c_str());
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
    if (!bench.link.ok()) {
        state.SkipWithError(bench.link.error.toStdString().c_str());
        return;
    }
    double seconds = 0;
    double cpu = 0;
    int reads = 0;
    for (auto _ : state) {
        KeypadSession session;
        bench.link.drive->clearRequests();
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
