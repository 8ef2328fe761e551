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
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "SimulatedDrive.h"
#include "TypeTable.h"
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

const QString kTypeFolder = QStringLiteral(QVL_SOURCE_DIR "/data/dat/KX120_V101");

// A program folder whose COM1 is the simulated drive, with the type's table
// in the parameter model.
class Bench {
public:
    Bench(bool modbus, bool lineTime)
    {
        if (!types.load(kTypeFolder, &error))
            return;
        drivesim::DriveConfig config;
        config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        config.lineTime = lineTime;
        drive = std::make_unique<drivesim::SimulatedDrive>(config, types);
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
    ~Bench()
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }
    bool ok() const { return error.isEmpty(); }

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

    QTemporaryDir dir;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    QString error;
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

} // namespace

int main(int argc, char **argv)
{
    // The link lamp's timer wants an application object.
    QCoreApplication app(argc, argv);
    return qvl::bench::runBenchmarks(argc, argv);
}
