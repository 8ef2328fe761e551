// The parameter report of the largest type (2999 parameters): preparing it
// (rows, texts and layout), writing every page as PDF, drawing its first
// page, and the print window's preview from the Print command until it
// holds the pages (its first page should show within 200 ms).

#include <QApplication>
#include <QCoreApplication>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "LargeType.h"
#include "print/PageSetup.h"
#include "print/ParameterReport.h"
#include "print/QVL_Print.h"
#include "print/ReportPainter.h"

namespace {

using namespace qvl;

void loadLargeTable()
{
    static bool loaded = false;
    if (loaded)
        return;
    bench::largeType();
    NewParameters();
    bench::loadAll();
    Model.DispLastIndex = Model.ParaLastIndex;
    Access.UserLevel = -1;
    loaded = true;
}

ReportView everyRow()
{
    ReportView v;
    v.userLevel = -1;
    v.lastIndex = Model.DispLastIndex;
    return v;
}

void BM_PrepareReport(benchmark::State &state)
{
    loadLargeTable();
    for (auto _ : state) {
        ParameterReportDocument doc(PrepareParameterReport(PageSetup, everyRow(), QDateTime::currentDateTime()),
                                    PageSetup);
        benchmark::DoNotOptimize(doc.pageCount());
    }
}
BENCHMARK(BM_PrepareReport)->Unit(benchmark::kMillisecond);

void BM_PrepareAndWritePdf(benchmark::State &state)
{
    loadLargeTable();
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        ParameterReportDocument doc(PrepareParameterReport(PageSetup, everyRow(), QDateTime::currentDateTime()),
                                    PageSetup);
        if (!WriteParameterReportPdf(dir.filePath(QStringLiteral("report.pdf")), doc, nullptr))
            state.SkipWithError("the PDF could not be written");
        pages = doc.pageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PrepareAndWritePdf)->Unit(benchmark::kMillisecond);

void BM_FirstPreviewPage(benchmark::State &state)
{
    loadLargeTable();
    for (auto _ : state) {
        ParameterReportDocument doc(PrepareParameterReport(PageSetup, everyRow(), QDateTime::currentDateTime()),
                                    PageSetup);
        const QImage page = RenderReportPage(doc, 0, 96);
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(BM_FirstPreviewPage)->Unit(benchmark::kMillisecond);

void settle(TPrintWindowA &window)
{
    while (window.preparing())
        QCoreApplication::processEvents();
}

// The print window from the Print command until its preview shows the
// first page (the Print command returns with it).
void BM_PreviewFirstPageShows(benchmark::State &state)
{
    loadLargeTable();
    TPrintWindowA window;
    window.resize(639, 403);
    for (auto _ : state) {
        window.ShowReport();
        benchmark::DoNotOptimize(window.QRPreview1->pageCount());
        state.PauseTiming();
        settle(window);
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreviewFirstPageShows)->Unit(benchmark::kMillisecond);

// ... and until the preview holds every page.
void BM_PreviewAllPages(benchmark::State &state)
{
    loadLargeTable();
    TPrintWindowA window;
    window.resize(639, 403);
    for (auto _ : state) {
        window.ShowReport();
        settle(window);
        state.counters["pages"] = window.QRPreview1->pageCount();
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreviewAllPages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return qvl::bench::runBenchmarks(argc, argv);
}
