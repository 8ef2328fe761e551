// Whole-table import and export of the KX120 sample through the transfer
// window's run (the window offscreen, Start pressed: model updates, report,
// progress and events included) against the simulated drive on a
// pseudo-terminal with the line time of its baud rate emulated (8 data bits,
// even parity: 11 bits a character), at 9600, 19200, 38400 and 115200 bps in
// both protocols.
//
// Counters:
//   ratio         wall time over the line's bound: request and answer bytes
//                 at 11 bits each and, in MODBUS-RTU, the silence the line
//                 keeps before each request
//   silence_us    MODBUS-RTU: that silence by the program's rule (3.5
//                 characters, 1750 us above 19200 bps, never below the gap
//                 table)
//   line_silence_min_us, line_silence_mean_us
//                 MODBUS-RTU: the silence the drive saw before a request,
//                 from its last answer (the terminal's own latency included)
//   cpu_us/row    the program's own processor time per row (the thread that
//                 runs the transfer; the drive's thread is not counted)
//   extra_us/row  wall time beyond the bound, per row
//   drive_late_us how late the simulated drive's thread sent an answer after
//                 its line time, on average (the emulator's own delay: a busy
//                 machine wakes its thread late)
//   ratio_net     the ratio with that delay of the emulator taken out
//   failures      rows whose transfer failed
//   not_transferred
//                 MODBUS-RTU: rows the protocol does not carry (a 32-bit value
//                 does not fit in one register), left out by design and not
//                 counted among the failures
//
// BM_TransferImportFaulted: the same import at 19200 bps with the default
// time-out of 200 ms on a faulty line, in both protocols: every 60th answer
// late (by 450 or 900 ms, as a drive busy with its EEPROM; the third late
// answer within a hundred requests would stop the run), every 7th answer
// with a bad sum or CRC (a noisy line), or every 50th request without any
// answer:
//   failures      rows whose read failed (the late or spoilt ones, and in
//                 the maker's protocol those a late answer held back)
//   wrong_rows    rows that took a value other than the drive's: 0
//   clean_s       the run's line bound (as ratio's) in seconds
//   ratio         wall time over that bound (a noisy line: close to a clean
//                 one's)
//   extra_ms/failure
//                 wall time beyond that bound over the failures: what a
//                 failure costs
//   bound_ms/failure
//                 what a request without an answer may cost at most: eleven
//                 time-outs from its sending, the drain before the next
//                 request whose answer could pass for its own (MODBUS-RTU)
//                 or the wait of the link-loss probe after two requests in a
//                 row without an answer (the maker's protocol, which sends
//                 the next request about another number at once: one
//                 time-out alone)
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>
#include <limits>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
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
#include "table/Working.h"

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

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A program folder with the KX120 sample loaded as the current type and
// COM1 mapped to its simulated drive at `baud`.
class Bench {
public:
    Bench(bool modbus, int baud, int timeoutMs = 1000) : modbus(modbus), baud(baud)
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
        const int speedIndex = static_cast<int>(std::distance(
            std::begin(kBaudRates), std::find(std::begin(kBaudRates), std::end(kBaudRates), baud)));
        if (speedIndex >= kBaudRateCount) {
            error = QStringLiteral("no such baud rate");
            return;
        }

        if (!types.load(App.TypeFolder, &error))
            return;
        drivesim::DriveConfig config;
        config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        config.baud = baud;
        config.lineTime = true;
        drive = std::make_unique<drivesim::SimulatedDrive>(config, types);
        if (!drive->start(&error))
            return;
        IniFile ini(App.ProgramIniPath);
        ini.writeString("Ports", "COM1", drive->portPath());
        ini.writeInteger("Comms", "Prtocol", modbus ? 1 : 0);
        ini.writeInteger("Comms", "Baudrate", speedIndex);
        ini.writeInteger("Comms", "Parity", 1);
        ini.writeInteger("Comms", "Delay", timeoutMs);
        setSystemSerialDeviceLister([] { return QStringList(); });
        Link.reset();
        RSset.reset();
        ListCommPorts();
        LoadCommSettings();
        if (OpenCommPort() != 0)
            error = QStringLiteral("the port does not open");
        silenceUs = modbus ? modbusSilenceUs(Link.CommDcb, Link.ModbusFrameGap) : 0;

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

    // The line time of one row's request and answer, and the silence before it.
    double lineSeconds(int row, bool write) const
    {
        const EncodedFrame f =
            encodeLinkRowRequest(row, Model.Parameters->UPara.Cells(UP::Value, row + 1),
                                 write ? QStringLiteral("W") : QStringLiteral("R"),
                                 modbus ? FrameProtocol::Modbus : FrameProtocol::Maker);
        return (f.length + f.answer.length) * 11.0 / baud + silenceUs / 1e6;
    }

    bool modbus;
    int baud;
    qint64 silenceUs = 0;
    QTemporaryDir dir;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    QString error;
};

void runTransfer(benchmark::State &state, int mode)
{
    const bool modbus = state.range(0) == 1;
    const int baud = static_cast<int>(state.range(1));
    Bench bench(modbus, baud);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.toStdString().c_str());
        return;
    }
    TWorkBar window(nullptr);
    ResultReport report;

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
    int notTransferred = 0;
    qint64 lateUs = 0;
    int answers = 0;
    qint64 silenceMin = std::numeric_limits<qint64>::max();
    qint64 silenceSum = 0;
    int silences = 0;
    for (auto _ : state) {
        Model.WorkMode = mode;
        Model.ShowWorkResult = true;
        report.clear();
        window.show();
        window.Run.setReport(&report);
        QApplication::processEvents();
        bench.drive->clearRequests();
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        window.StBtn->click();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += threadCpuSeconds() - cpuStart;
        failures += window.Run.outcome().failures - window.Run.outcome().notCarried;
        notTransferred += window.Run.outcome().notCarried;
        window.hide();
        const drivesim::SimulatedDrive::Lateness late = bench.drive->answerLateness();
        lateUs += late.totalUs;
        answers += late.answers;
        for (const drivesim::LoggedRequest &r : bench.drive->requests()) {
            if (r.silenceUs < 0)
                continue;
            silenceMin = qMin(silenceMin, r.silenceUs);
            silenceSum += r.silenceUs;
            ++silences;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = rows;
    state.counters["failures"] = failures;
    if (modbus)
        state.counters["not_transferred"] = notTransferred;
    state.counters["ratio"] = wall / n / bound;
    state.counters["cpu_us/row"] = cpu / n / rows * 1e6;
    state.counters["extra_us/row"] = (wall / n - bound) / rows * 1e6;
    if (answers > 0)
        state.counters["drive_late_us"] = static_cast<double>(lateUs) / answers;
    state.counters["ratio_net"] = (wall - static_cast<double>(lateUs) / 1e6) / n / bound;
    if (modbus) {
        state.counters["silence_us"] = static_cast<double>(bench.silenceUs);
        if (silences > 0) {
            state.counters["line_silence_min_us"] = static_cast<double>(silenceMin);
            state.counters["line_silence_mean_us"] = static_cast<double>(silenceSum) / silences;
        }
    }
    state.SetLabel(QStringLiteral("%1, %2 bps")
                       .arg(modbus ? QStringLiteral("MODBUS-RTU") : QStringLiteral("maker's protocol"))
                       .arg(baud)
                       .toStdString());
}

void transferArgs(benchmark::internal::Benchmark *b)
{
    for (const int protocol : {0, 1})
        for (const int baud : {9600, 19200, 38400, 115200})
            b->Args({protocol, baud});
}

void BM_TransferImport(benchmark::State &state)
{
    runTransfer(state, 0);
}
BENCHMARK(BM_TransferImport)->Apply(transferArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_TransferExport(benchmark::State &state)
{
    runTransfer(state, 1);
}
BENCHMARK(BM_TransferExport)->Apply(transferArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The faults of BM_TransferImportFaulted.
enum class LineFault { Late450, Late900, BadCheck, NoAnswer };

drivesim::Fault lineFault(LineFault kind)
{
    switch (kind) {
    case LineFault::Late450:
        return drivesim::Fault::late(450).everyNth(60);
    case LineFault::Late900:
        return drivesim::Fault::late(900).everyNth(60);
    case LineFault::BadCheck:
        return drivesim::Fault::badCheck().everyNth(7);
    case LineFault::NoAnswer:
        break;
    }
    return drivesim::Fault::silence().everyNth(50);
}

QString lineFaultText(LineFault kind)
{
    switch (kind) {
    case LineFault::Late450:
        return QStringLiteral("every 60th answer 450 ms late");
    case LineFault::Late900:
        return QStringLiteral("every 60th answer 900 ms late");
    case LineFault::BadCheck:
        return QStringLiteral("every 7th answer a bad sum or CRC");
    case LineFault::NoAnswer:
        break;
    }
    return QStringLiteral("every 50th request without an answer");
}

// The whole-table import on a faulty line.
void BM_TransferImportFaulted(benchmark::State &state)
{
    const bool modbus = state.range(0) == 1;
    const auto kind = static_cast<LineFault>(state.range(1));
    constexpr int kTimeoutMs = 200;
    Bench bench(modbus, 19200, kTimeoutMs);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.toStdString().c_str());
        return;
    }
    TWorkBar window(nullptr);
    ResultReport report;
    QVLOption.ParaResult.init(false);
    const auto up = [](int column, int i) -> QString & { return Model.Parameters->UPara.Cells(column, i + 1); };
    const auto address = [](int i) {
        quint16 a = 0;
        drivesim::addressOf(Model.Parameters->ParaDat.Cells(PD::ComNo, i + 1), &a);
        return a;
    };
    int rows = 0;
    double bound = 0;
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        ++rows;
        bound += bench.lineSeconds(i, false);
    }

    double wall = 0;
    int failures = 0;
    int wrong = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each row's drive value differs from its neighbours'.
        for (int i = 0; i <= Model.ParaLastIndex; ++i)
            bench.drive->setValue(address(i), static_cast<quint32>(i % 97 + 1));
        bench.drive->clearFaults();
        bench.drive->addFault(lineFault(kind));
        state.ResumeTiming();
        Model.WorkMode = 0;
        Model.ShowWorkResult = true;
        report.clear();
        window.show();
        window.Run.setReport(&report);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        window.StBtn->click();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        failures += window.Run.outcome().failures - window.Run.outcome().notCarried;
        window.hide();
        for (int i = 0; i <= Model.ParaLastIndex; ++i) {
            if (up(UP::CommErrIndex, i) != QLatin1String("0"))
                continue;
            if (!RowRequestCarriedWhole(i, QString(), QStringLiteral("R"), linkProtocol()))
                continue;
            if (up(UP::Value, i) != DriveValueText(i, bench.drive->ram(address(i))))
                ++wrong;
        }
        bench.drive->clearFaults();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = rows;
    state.counters["failures"] = failures / n;
    state.counters["wrong_rows"] = wrong / n;
    state.counters["clean_s"] = bound;
    state.counters["ratio"] = wall / n / bound;
    if (failures > 0)
        state.counters["extra_ms/failure"] = (wall - bound * n) / failures * 1e3;
    state.counters["bound_ms/failure"] = kTimeoutMs * 11;
    state.SetLabel(QStringLiteral("%1, %2, time-out %3 ms")
                       .arg(modbus ? QStringLiteral("MODBUS-RTU") : QStringLiteral("maker's protocol"),
                            lineFaultText(kind))
                       .arg(kTimeoutMs)
                       .toStdString());
}
BENCHMARK(BM_TransferImportFaulted)
    ->ArgsProduct({{0, 1},
                   {int(LineFault::Late450), int(LineFault::Late900), int(LineFault::BadCheck),
                    int(LineFault::NoAnswer)}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return qvl::bench::runBenchmarks(argc, argv);
}
