// Loading the largest type the loader accepts: a 2999-row parameter table
// with its capacity file, the working values, and the lookup of every
// communication number.

#include <benchmark/benchmark.h>

#include "LargeType.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>

#include "state/AppState.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

using namespace qvl;

namespace {

using namespace qvl::bench;

// The parameter set is renewed while the clock is paused, so each timed loadAll starts from a new
// set and the renewal is not counted.
void BM_LoadType(benchmark::State &state)
{
    largeType();
    for (auto _ : state) {
        state.PauseTiming();
        NewParameters();
        state.ResumeTiming();
        loadAll();
    }
    // Checked once, after the last load: 2999 rows give a last index of 2998, and the value read
    // at row 2996 lies near the table's end, so a load that stops early is reported.
    if (Model.ParaLastIndex != 2998 || App.StartupAbort || boxes().count != 0 ||
        Model.Parameters->UPara.Cells(UP::Value, 2999 - 3) != QStringLiteral("200"))
        state.SkipWithError("the generated type did not load");
    state.counters["rows"] = Model.ParaLastIndex + 1;
}
BENCHMARK(BM_LoadType)->Unit(benchmark::kMillisecond);

void BM_LoadInvTable(benchmark::State &state)
{
    largeType();
    for (auto _ : state) {
        state.PauseTiming();
        NewParameters();
        state.ResumeTiming();
        LoadInvTable();
    }
}
BENCHMARK(BM_LoadInvTable)->Unit(benchmark::kMillisecond);

// The set is prepared once, outside the loop, so every pass after the first loads the capacity
// file over the result of the pass before.
void BM_LoadCapFile(benchmark::State &state)
{
    largeType();
    NewParameters();
    LoadInvTable();
    for (auto _ : state)
        LoadCapFile();
}
BENCHMARK(BM_LoadCapFile)->Unit(benchmark::kMillisecond);

void BM_InitUParaTable(benchmark::State &state)
{
    largeType();
    NewParameters();
    LoadInvTable();
    LoadCapFile();
    for (auto _ : state)
        InitUParaTable();
}
BENCHMARK(BM_InitUParaTable)->Unit(benchmark::kMillisecond);

// One lookup of every parameter's communication number.
void BM_FindParameterIndexEveryParameter(benchmark::State &state)
{
    largeType();
    NewParameters();
    loadAll();
    QStringList numbers;
    // ParaLastIndex is inclusive, and index i sits in table row i + 1, so row 0 is not read.
    for (int i = 0; i <= Model.ParaLastIndex; ++i)
        numbers.append(Model.Parameters->ParaDat.Cells(PD::ComNo, i + 1));
    for (auto _ : state) {
        int sum = 0;
        for (const QString &n : numbers)
            sum += FindParameterIndex(n);
        // Using the sum keeps the compiler from dropping the lookups.
        benchmark::DoNotOptimize(sum);
    }
    // The reported time is for a whole pass over the numbers; the item rate is for single lookups.
    state.SetItemsProcessed(state.iterations() * numbers.size());
}
BENCHMARK(BM_FindParameterIndexEveryParameter)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
