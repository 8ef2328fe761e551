#pragma once
// Where the parameter report puts things on a page, in report units of
// 1/96 inch (3.78 to the millimetre), measured from the page's top-left
// margin corner: the printable width, the column lines, the captions and
// the cells, the header items and how many rows a page holds.

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace qvl {

struct PageSetupState;

// Width of a text in report units (bold for the set-value column).
using TextMeasure = std::function<double(const QString &text, bool bold)>;

constexpr double kUnitsPerMm = 3.78;

struct ReportBox {
    double left = 0;
    double width = 0;
};

struct ReportLayout {
    QSizeF paperMm;       // width and height as oriented
    bool portrait = true;
    int paperCode = 9;
    int marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10; // whole millimetres
    int cellHeight = 15;
    int fontSize = 8;
    bool shipment = false;

    int width = 0;        // the printable width w
    int height = 0;       // the printable height
    // Column boundaries, left to right: 0, the eight column lines (with
    // their fractions), w. Without the standard column the line at index 3
    // (the set value's left edge) is not drawn.
    std::array<double, 10> lines{};
    // The lines as whole numbers: x[1] .. x[8] (x[0] 0, x[9] w).
    std::array<int, 10> x{};

    // Column captions and cells: centre (whole number) and box. Cells of
    // the right-aligned columns keep the box of their widest sample; the
    // function name starts at its box's left and is cut at its right.
    std::array<int, 9> captionCentre{};
    std::array<ReportBox, 9> caption{};
    std::array<int, 9> dataCentre{};
    std::array<ReportBox, 9> data{};

    // Header items: left of the header line, the date, the time and the page number.
    double headerLeft = 0, dateLeft = 0, timeLeft = 0, pageNoLeft = 0;

    // Bands: page header (cellHeight), column header (cellHeight + 3), rows
    // (cellHeight each), page footer (30) at the bottom.
    int columnHeaderTop() const { return cellHeight; }
    int firstRowTop() const { return 2 * cellHeight + 3; }
    int footerTop() const { return height - 30; }
    int rowsPerPage = 1;
    int pageCount(int rows) const;
};

// Lays the report out from the page setup (paper code, orientation,
// margins, cell height and font size as whole numbers) with the captions'
// and the samples' widths measured by `measure`.
ReportLayout LayoutParameterReport(const PageSetupState &setup, bool shipment, const QStringList &captions,
                                   const TextMeasure &measure);

} // namespace qvl
