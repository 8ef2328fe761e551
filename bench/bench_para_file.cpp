// Saving the largest parameter set as a ".qvl" file and reading it back:
// the 2999-row type of the type-load benchmark, every row written (the
// identification rows among them), then the file read, its header parsed
// and its data lines loaded into the working values.

#include <benchmark/benchmark.h>

#include "LargeType.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>

#include "files/ParaFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

using namespace qvl;

namespace {

using namespace qvl::bench;

// The type loaded once, with every tenth value changed from its shipment
// value so that the file and the load see both kinds of rows. The first row
// is the upper limit of every seventh row: it gets the highest value, so
// that every row stays within its limits and the load takes them all.
QString loadedSetFile()
{
    static const QString path = [] {
        largeType();
        NewParameters();
        loadAll();
        StringGrid &up = Model.Parameters->UPara;
        for (int row = 1; row <= Model.ParaLastIndex + 1; row += 10) {
            up.Cells(UP::Value, row) = QString::number(row == 1 ? 60000 : row % 1000 + 1);
            up.Cells(UP::ChangeIndex, row) = QStringLiteral("1");
            up.Cells(UP::BlindIndex, row) = QStringLiteral("1");
        }
        Model.DispLastIndex = Model.ParaLastIndex;
        QVLOption.SaveNotChgPara.init(false);
        static QTemporaryDir dir;
        return dir.path() + QStringLiteral("/set.qvl");
    }();
    return path;
}

void BM_SaveParaFile(benchmark::State &state)
{
    const QString path = loadedSetFile();
    for (auto _ : state) {
        const FileWriteResult r = SaveParaFile(path, QStringLiteral("Benchmark set"), true);
        if (!r.ok) {
            state.SkipWithError("the file could not be written");
            break;
        }
    }
    QStringList lines;
    if (!readTextLines(path, &lines) || lines.size() != 8 + 2999 || boxes().count != 0)
        state.SkipWithError("the file does not hold every row");
    state.counters["rows"] = static_cast<double>(lines.size() - 8);
}
BENCHMARK(BM_SaveParaFile)->Unit(benchmark::kMillisecond);

void BM_ReadParaFileBack(benchmark::State &state)
{
    const QString path = loadedSetFile();
    if (!SaveParaFile(path, QStringLiteral("Benchmark set"), true).ok) {
        state.SkipWithError("the file could not be written");
        return;
    }
    int loaded = 0;
    for (auto _ : state) {
        QStringList lines;
        if (!readTextLines(path, &lines)) {
            state.SkipWithError("the file could not be read");
            break;
        }
        const ParaFileHeader header = ReadParaFileHeader(lines);
        const ParaLoadResult r =
            LoadParaDataLines(ParaDataLines(lines, header.firstDataLine), {.blindCount = header.blindCount.value_or(0)});
        loaded = r.loaded;
    }
    if (loaded != 2999 || boxes().count != 0)
        state.SkipWithError("not every row was loaded");
    state.counters["rows"] = loaded;
}
BENCHMARK(BM_ReadParaFileBack)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
