// Whole-table import and export of the KX120 sample through the transfer
// run (model updates, report and progress included; a window that does
// nothing) against the simulated drive on a pseudo-terminal, with the line
// time of 19200 bps, 8 data bits, even parity emulated, in both protocols.
//
// Counters:
//   ratio         wall time over the line's lower bound (request and answer
//                 bytes at 11 bits each, plus the MODBUS frame gaps)
//   cpu_us/row    the program's own processor time per row (the thread that
//                 runs the transfer; the drive's thread is not counted)
//   extra_us/row  wall time beyond the lower bound, per row
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "table/ResultReport.h"
#include "table/Transfer.h"

using namespace qvl;

namespace {

const QString kDataDir = QStringLiteral(QVL_SOURCE_DIR "/data");

void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + u'/' + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).path());
        QFile::copy(src, dst);
    }
}

class NoView final : public TransferView {
public:
    void setStatus(const QString &) override {}
    void setHint(const QString &, bool) override {}
    void setProgress(int) override {}
    void setRunning(bool) override {}
    void repaintNow() override {}
    void processEvents() override {}
    void showCompletion() override {}
    void closeWindow() override {}
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A program folder with the KX120 sample loaded as the current type and
// COM1 mapped to its simulated drive.
class Bench {
public:
    explicit Bench(bool modbus) : modbus(modbus)
    {
        copyTree(kDataDir + QStringLiteral("/lng"), dir.path() + QStringLiteral("/lng"));
        copyTree(kDataDir + QStringLiteral("/dat/KX120_V101"), dir.path() + QStringLiteral("/dat/KX120_V101"));
        QFile::copy(kDataDir + QStringLiteral("/QARVELT.ini"), dir.path() + QStringLiteral("/QARVELT.ini"));
        setProgramFolder(dir.path());
        setLanguage(QStringLiteral("English"));
        App.TypeFolder = dir.path() + QStringLiteral("/dat/KX120_V101");
        App.CapFolder = App.TypeFolder;
        App.TypeInfoIniPath = App.TypeFolder + QStringLiteral("/Info.ini");
        Model.CurrentInverter.TypeForm = QStringLiteral("KX120");
        Model.CurrentInverter.CpuVer = QStringLiteral("V101");
        Model.CurrentInverter.CapaForm = QStringLiteral("-0.4");
        NewParameters()->FormCreate();
        LoadInvTable();
        LoadCapFile();
        if (!InitUParaTable() || App.StartupAbort) {
            error = QStringLiteral("the sample type does not load");
            return;
        }

        if (!types.load(App.TypeFolder, &error))
            return;
        drivesim::DriveConfig config;
        config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        config.lineTime = true;
        drive = std::make_unique<drivesim::SimulatedDrive>(config, types);
        if (!drive->start(&error))
            return;
        IniFile ini(App.ProgramIniPath);
        ini.writeString("Ports", "COM1", drive->portPath());
        ini.writeInteger("Comms", "Prtocol", modbus ? 1 : 0);
        ini.writeInteger("Comms", "Baudrate", 4);
        ini.writeInteger("Comms", "Parity", 1);
        ini.writeInteger("Comms", "Delay", 1000);
        setSystemSerialDeviceLister([] { return QStringList(); });
        Link.reset();
        RSset.reset();
        ListCommPorts();
        LoadCommSettings();
        if (OpenCommPort() != 0)
            error = QStringLiteral("the port does not open");

        QVLOption.ReadError.init(true);
        QVLOption.ParaErrDisp.init(false);
        QVLOption.WriteNotChgPara.init(false);
        QVLOption.EEPWriteEnable.init(true);
        QVLOption.ParaResult.init(true);
        QVLOption.ParaSkipSave.init(false);
        Model.WorkLastRow = Model.ParaLastIndex;
    }
    ~Bench()
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }
    bool ok() const { return error.isEmpty(); }

    // Request and answer bytes of one row, and the frame gaps.
    double lineSeconds(int row, bool write) const
    {
        const QString comNo = rowComNo(row);
        int bytes = 0;
        if (modbus)
            bytes = write ? 16 : 8 + (isLongReadComNo(comNo) ? 15 : 7);
        else if (write)
            bytes = 2 * (isRow32Bit(row) ? 10 : 7);
        else if (isLongReadComNo(comNo))
            bytes = 5 + 15;
        else
            bytes = isRow32Bit(row) ? 6 + 10 : 5 + 7;
        return bytes * 11.0 / 19200.0 + (modbus ? 0.002 : 0.0);
    }

    bool modbus;
    QTemporaryDir dir;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    QString error;
};

void runTransfer(benchmark::State &state, int mode)
{
    const bool modbus = state.range(0) == 1;
    Bench bench(modbus);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.toStdString().c_str());
        return;
    }
    NoView view;
    ResultReport report;
    TransferRun run(view, &report);

    // Rows that the run exchanges: every row when importing, the rows that
    // may be written when exporting.
    int rows = 0;
    double bound = 0;
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        if (mode == 1 && (Model.Parameters->ParaDat.Cells(PD::Flag, i + 1).toInt() & 1))
            continue;
        ++rows;
        bound += bench.lineSeconds(i, mode == 1);
    }

    double wall = 0;
    double cpu = 0;
    int failures = 0;
    for (auto _ : state) {
        Model.WorkMode = mode;
        Model.ShowWorkResult = true;
        report.clear();
        run.FormShow();
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        run.StBtnClick();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += threadCpuSeconds() - cpuStart;
        failures += run.outcome().failures;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = rows;
    state.counters["failures"] = failures;
    state.counters["ratio"] = wall / n / bound;
    state.counters["cpu_us/row"] = cpu / n / rows * 1e6;
    state.counters["extra_us/row"] = (wall / n - bound) / rows * 1e6;
    state.SetLabel(modbus ? "MODBUS-RTU, 19200 bps" : "maker's protocol, 19200 bps");
}

void BM_TransferImport(benchmark::State &state)
{
    runTransfer(state, 0);
}
BENCHMARK(BM_TransferImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TransferExport(benchmark::State &state)
{
    runTransfer(state, 1);
}
BENCHMARK(BM_TransferExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The link lamp's timer wants an application object.
    QCoreApplication app(argc, argv);
    return qvl::bench::runBenchmarks(argc, argv);
}
