// The parameter table on the largest type: the fill, every view toggle, the
// limit columns after one change, and painting one page of the table window
// while scrolling (offscreen).

#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "LargeType.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include "model/ValueHelpers.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "table/ParaTable.h"
#include "table/QVL_ParaTable.h"

using namespace qvl;
using namespace qvl::bench;

namespace {

// The type loaded once, every tenth value changed and every seventh blind,
// so that the filtered views show rows.
ParaTable &loadedTable()
{
    static ParaTable *table = [] {
        largeType();
        NewParameters();
        loadAll();
        // Maintenance access: every row of the type is shown.
        Access.UserLevel = -1;
        Model.DispLastIndex = Model.ParaLastIndex;
        Model.QuickCount = Model.ParaLastIndex + 1;
        StringGrid &up = Model.Parameters->UPara;
        for (int row = 1; row <= Model.ParaLastIndex + 1; ++row) {
            if (row % 10 == 1)
                up.Cells(UP::Value, row) = QString::number(row % 400 + 1);
            if (row % 7 == 1)
                up.Cells(UP::BlindIndex, row) = QStringLiteral("1");
        }
        Monitor.CurrentBase = 3.0;
        Monitor.VoltageBase = 200.0;
        Monitor.BaseReadFor = RatedBaseKey(); // as read from the drive
        auto *t = new ParaTable;
        t->InitParaTable(false, true, true);
        return t;
    }();
    return *table;
}

void checkFilled(benchmark::State &state, const ParaTable &t, int minRows)
{
    if (t.StringGrid1.RowCount() < minRows || boxes().count != 0)
        state.SkipWithError("the table was not filled as expected");
}

void BM_FillParaTable(benchmark::State &state)
{
    ParaTable &t = loadedTable();
    for (auto _ : state)
        t.FillParaTable();
    checkFilled(state, t, 2999);
    state.counters["rows"] = t.StringGrid1.RowCount() - 1;
}
BENCHMARK(BM_FillParaTable)->Unit(benchmark::kMillisecond);

void BM_InitParaTable(benchmark::State &state)
{
    ParaTable &t = loadedTable();
    for (auto _ : state)
        t.InitParaTable(false, true, true);
    checkFilled(state, t, 2999);
}
BENCHMARK(BM_InitParaTable)->Unit(benchmark::kMillisecond);

// One toggle of a view: on, then off (two fills a round).
void toggle(benchmark::State &state, void (ParaTable::*command)(), int minRowsOn)
{
    ParaTable &t = loadedTable();
    int rowsOn = 0;
    for (auto _ : state) {
        (t.*command)();
        rowsOn = t.StringGrid1.RowCount();
        (t.*command)();
    }
    if (rowsOn < minRowsOn || boxes().count != 0)
        state.SkipWithError("the view did not show its rows");
    state.counters["rows_on"] = rowsOn - 1;
}

void BM_ToggleChangedOnly(benchmark::State &state)
{
    toggle(state, &ParaTable::PopChgDispClick, 100);
}
BENCHMARK(BM_ToggleChangedOnly)->Unit(benchmark::kMillisecond);

void BM_ToggleBlind(benchmark::State &state)
{
    toggle(state, &ParaTable::PopBlindClick, 100);
}
BENCHMARK(BM_ToggleBlind)->Unit(benchmark::kMillisecond);

void BM_ToggleCurrentVoltage(benchmark::State &state)
{
    toggle(state, &ParaTable::PopCVDispClick, 2999);
}
BENCHMARK(BM_ToggleCurrentVoltage)->Unit(benchmark::kMillisecond);

void BM_ToggleQuick(benchmark::State &state)
{
    toggle(state, &ParaTable::PopQuickClick, 2999);
}
BENCHMARK(BM_ToggleQuick)->Unit(benchmark::kMillisecond);

// Hex. and Dec. on a selection of the whole table.
void BM_HexAndDecOfEveryRow(benchmark::State &state)
{
    ParaTable &t = loadedTable();
    t.Selection = {GridCol::Value, 1, GridCol::Value, t.StringGrid1.RowCount() - 1};
    for (auto _ : state) {
        t.PopHexDispClick();
        t.PopDecDispClick();
    }
    if (!t.StringGrid1.Cells(GridCol::Value, 1).trimmed().at(0).isDigit() || boxes().count != 0)
        state.SkipWithError("the rows did not come back to decimal");
}
BENCHMARK(BM_HexAndDecOfEveryRow)->Unit(benchmark::kMillisecond);

// The limits after one typed value: the refresh every edit runs.
void BM_UpdateLimitColumns(benchmark::State &state)
{
    ParaTable &t = loadedTable();
    int n = 0;
    for (auto _ : state) {
        Model.Parameters->UPara.Cells(UP::Value, 1) = QString::number(1000 + (++n % 100));
        t.UpdateLimitColumns();
    }
}
BENCHMARK(BM_UpdateLimitColumns)->Unit(benchmark::kMillisecond);

// One page of the window painted after a scroll of one page.
void BM_PaintOnePageWhileScrolling(benchmark::State &state)
{
    loadedTable();
    static TParameter *window = [] {
        auto *w = new TParameter;
        w->resize(848, 422);
        w->InitParaTable(false, true, true);
        w->show();
        QApplication::processEvents();
        return w;
    }();
    QTableView *grid = window->StringGrid1;
    QScrollBar *bar = grid->verticalScrollBar();
    const int page = qMax(1, bar->pageStep());
    for (auto _ : state) {
        const int next = bar->value() + page;
        bar->setValue(next > bar->maximum() ? 0 : next);
        grid->viewport()->repaint();
    }
    state.counters["rows_per_page"] = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
}
BENCHMARK(BM_PaintOnePageWhileScrolling)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return qvl::bench::runBenchmarks(argc, argv);
}
