#pragma once
// Where the parameter report puts things on a page, in report units of
// 1/96 inch (3.78 to the millimetre), measured from the page's top-left
// margin corner: the printable width, the column lines, the captions and
// the cells, the header items and how many rows a page holds.

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "print/ParameterReport.h"

namespace qvl {

struct PageSetupState;

// Width of a text in report units (bold for the set-value column).
using TextMeasure = std::function<double(const QString &text, bool bold)>;

constexpr double kUnitsPerMm = 3.78;

// --- What both reports lay out alike ------------------------------------------
//
// At the design's settings everything stands where the template put it; a
// larger font or value moves it only as far as it must. A cell keeps this
// much room to its column's lines.
constexpr double kCellPad = 3;
// The share of the width a table's flexible column (the function name, the
// channel's title) keeps for its texts before the font is made smaller.
constexpr double kFlexibleShare = 0.2;

// The height of a row of `cellHeight` in which a line of the font
// (`lineHeight`; 0 when unknown) fits with a unit above and below.
int ReportRowHeight(int cellHeight, double lineHeight);
// Where text of `textHeight` starts in a band of `bandHeight`: `designInset`
// below the band's top where it fits below that, else centred.
double ReportTextInset(double bandHeight, double textHeight, double designInset);

// Column boundaries (the left of each column and the right end, so one more
// than the columns) widened until every column is at least `need` wide. The
// room comes out of the flexible column `flex`, which keeps at least its own
// need. False when even that is not enough: the other columns are then
// narrowed in proportion to their needs so that the table keeps its width.
bool FitReportColumns(std::vector<double> &bounds, const std::vector<double> &need, int flex);

// The header's date and time: at their design places (`dateDesign`,
// `timeDesign`) where they fit, else moved left so that the time ends at
// the width and the date ends `gap` before the time; `textRight` is where
// the header's own text must end (`gap` before the first of them shown).
struct HeaderItems {
    double dateLeft = 0, timeLeft = 0, textRight = 0;
};
HeaderItems PlaceHeaderItems(double width, double dateDesign, double timeDesign, bool showDate, double dateWidth,
                             bool showTime, double timeWidth, double gap);

// `text` broken at blanks into lines no wider than `width` (a word wider
// than that is broken between its characters); line feeds are kept. No
// line for an empty text.
QStringList WrapReportText(const QString &text, double width, const TextMeasure &measure);

// How much smaller than the chosen size the report font is drawn where the
// table does not fit the page's width at the chosen size: the size the
// columns' need allows, in points (one decimal, rounded down), at most `points`.
double ReportFittingPoints(double points, double width, double needed);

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

    int rowHeight = 15;   // a row: the cell height, or more where the font needs it
    double lineHeight = 0; // one line of the report font
    double textInset = 3;  // a row's text below the row's top
    double captionInset = 3; // a caption's below the column header's top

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
    // Each shown column between its lines, less kCellPad on either side:
    // the room its cells have.
    std::array<ReportBox, 9> inner{};

    // Header items: left of the header line, the date, the time and the page number.
    double headerLeft = 0, dateLeft = 0, timeLeft = 0, pageNoLeft = 0;
    // The header line broken to end before the date and time.
    QStringList headerLines;
    double headerInset = 3;

    // Bands: page header (cellHeight, or the header's lines), column header
    // (row height + 3), rows (row height each), page footer (30, or the
    // page number's line and the notice) at the bottom.
    int headerHeight = 15;
    int footerHeight = 30;
    int columnHeaderTop() const { return headerHeight; }
    int firstRowTop() const { return headerHeight + rowHeight + 3; }
    int footerTop() const { return height - footerHeight; }
    int rowsPerPage = 1;
    int pageCount(int rows) const;

    // The columns' need at this font; every column has its need when it is
    // not above the width.
    double neededWidth = 0;
    bool columnsFit = true;
    // Said in every page's footer (the font drawn smaller than chosen).
    QStringList noticeLines;
};

// Lays the report out from the page setup (paper code, orientation,
// margins, cell height and font size as whole numbers) with the texts'
// widths measured by `measure`, one line of the font `lineHeight` high (0:
// as high as a cell allows) and the font drawn at `points` (0: the chosen
// size). The columns make room for their captions and for the widest text
// of the content's rows each of them holds (the four value columns for the
// widest value any of them holds), taking it from the function column. At
// a size below the chosen one the content's notice is said in the footer.
ReportLayout LayoutParameterReport(const PageSetupState &setup, const ParameterReportContent &content,
                                   const TextMeasure &measure, double lineHeight = 0, double points = 0);
// The same for a report of these captions and no rows.
ReportLayout LayoutParameterReport(const PageSetupState &setup, bool shipment, const QStringList &captions,
                                   const TextMeasure &measure);

} // namespace qvl
