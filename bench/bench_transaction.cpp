// Cost of the transaction against the simulated drive on a pseudo-terminal.
//
// BM_Exchange: one read of one parameter, without line-time emulation: the
// software cost of an exchange (the MODBUS figure includes the frame gap of
// more than 2 ms at 19200 bps that the protocol demands).
//
// BM_WholeTable: every parameter of the KX120 sample read once with the
// line time of 19200 bps, 8 data bits, even parity emulated; the counter
// "ratio" is the time taken over the line's lower bound (request and answer
// bytes at 11 bits each, plus the MODBUS frame gaps).
//
// BM_DriveSearch: the start-up form's search over all 30 line settings of
// one port with a time-out of 50 ms, the drive answering at none of them
// (it runs at 4800 bps) or only at the last (115200 bps, no parity,
// MODBUS-RTU). "probes" counts the probes sent (two a failed row, one for
// the row that answers), "per_probe" the time of the search over that many
// time-outs: a failed probe ends a little after its time-out, and nothing
// else should add to it.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "DriveOnCom1.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/StartupSearch.h"
#include "state/AppState.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"

using namespace qvl;

namespace {

// The simulated drive on COM1, and the line's bytes of a read.
class Bench : public bench::DriveOnCom1 {
public:
    Bench(bool modbus, bool lineTime) : DriveOnCom1(driveConfig(modbus, lineTime), modbus) {}
    Bench(const drivesim::DriveConfig &config, bool modbus) : DriveOnCom1(config, modbus) {}

    // Request and answer bytes of reading parameter `row`.
    int lineBytes(int row, bool modbus) const
    {
        const QString comNo = rowComNo(row);
        if (modbus)
            return 8 + (isLongReadComNo(comNo) ? 15 : 7);
        if (isLongReadComNo(comNo))
            return 5 + 15;
        return isRow32Bit(row) ? 6 + 10 : 5 + 7;
    }
};

void BM_Exchange(benchmark::State &state)
{
    const bool modbus = state.range(0) == 1;
    Bench bench(modbus, false);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.toStdString().c_str());
        return;
    }
    const int row = FindParameterIndex(QStringLiteral("0001"));
    quint8 status = 0;
    int failures = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TransactParameter(row, QString(), status, QStringLiteral("R")));
        failures += status;
    }
    state.counters["failures"] = failures;
    state.SetLabel(modbus ? "MODBUS-RTU (with frame gap)" : "maker's protocol");
}
BENCHMARK(BM_Exchange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WholeTable(benchmark::State &state)
{
    const bool modbus = state.range(0) == 1;
    Bench bench(modbus, true);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.toStdString().c_str());
        return;
    }
    double boundSeconds = 0;
    for (int row = 0; row <= Model.ParaLastIndex; ++row)
        boundSeconds += bench.lineBytes(row, modbus) * 11.0 / 19200.0 + (modbus ? 0.002 : 0.0);

    quint8 status = 0;
    int failures = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int row = 0; row <= Model.ParaLastIndex; ++row) {
            TransactParameter(row, QString(), status, QStringLiteral("R"));
            failures += status;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["parameters"] = Model.ParaLastIndex + 1;
    state.counters["failures"] = failures;
    state.counters["ratio"] = seconds / state.iterations() / boundSeconds;
    state.SetLabel(modbus ? "MODBUS-RTU, 19200 bps" : "maker's protocol, 19200 bps");
}
BENCHMARK(BM_WholeTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DriveSearch(benchmark::State &state)
{
    const bool foundLast = state.range(0) == 1;
    drivesim::DriveConfig config = Bench::driveConfig(foundLast, false);
    config.baud = foundLast ? 115200 : 4800;
    config.parity = foundLast ? drivesim::Parity::None : drivesim::Parity::Even;
    Bench bench(config, foundLast);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.toStdString().c_str());
        return;
    }

    constexpr int kDelayMs = 50;
    // 30 rows; two probes for each row that fails.
    const int probes = foundLast ? 29 * 2 + 1 : 30 * 2;
    double seconds = 0;
    bool found = true;
    for (auto _ : state) {
        StartupLink link;
        link.Delay = kDelayMs;
        const auto start = std::chrono::steady_clock::now();
        link.ListCommPorts();
        link.DetectDrive();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CloseCommPort();
        found = found && (link.Baudrate == 7) == foundLast;
    }
    if (!found)
        state.SkipWithError("the drive was not found where it answers");
    state.counters["probes"] = probes;
    state.counters["per_probe"] = seconds / state.iterations() / probes / (kDelayMs / 1000.0);
    state.SetLabel(foundLast ? "found at the last row" : "no row answers");
}
BENCHMARK(BM_DriveSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // The link lamp's timer wants an application object.
    QCoreApplication app(argc, argv);
    return qvl::bench::runBenchmarks(argc, argv);
}
