/*
 * Turns a page setup, the report's texts and a text-measuring function into the geometry of a
 * printed table: column lines, caption and data boxes, header, footer and rows per page. The
 * layout starts from design positions given as fractions of the printable width, then moves the
 * column lines so that the measured texts fit. The free functions at the top hold the fitting,
 * header, wrapping and scaling rules and keep no state. Order matters inside the layout: needs are
 * measured first, then the lines are fitted, and the boxes and heights are derived from the fitted
 * lines.
 */
#include "print/ReportLayout.h"

#include <QPageSize>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "monitor/MonitorValues.h"
#include "print/PageSetup.h"
#include "print/ParameterReport.h"

namespace qvl {

// --- Shared rules -------------------------------------------------------------

int ReportRowHeight(int cellHeight, double lineHeight)
{
    // The text gets 2 units of air and is rounded up, so a line height of 14.2 asks for 17; a cell
    // height of 20 would still win.
    return std::max(cellHeight, static_cast<int>(std::ceil(lineHeight + 2)));
}

// Keeps the design inset while the text fits below it, and otherwise centres the text. With a band
// of 20, text of 18 and an inset of 3, 21 exceeds 20, so the inset becomes 1. Text taller than its
// band starts at 0, never above it.
double ReportTextInset(double bandHeight, double textHeight, double designInset)
{
    if (textHeight <= 0 || designInset + textHeight <= bandHeight)
        return designInset;
    return std::max(0.0, (bandHeight - textHeight) / 2);
}

// Moves the inner bounds so that each column gets its need, with the flexible column taking what
// is left. The outer bounds stay put. For bounds 0, 40, 70, 100, needs 20, 50, 30 and flex 1, the
// middle column lacks 20, the first has 20 to spare, and the result is 0, 20, 70, 100. Returns
// false only when the needs together exceed the width.
bool FitReportColumns(std::vector<double> &bounds, const std::vector<double> &need, int flex)
{
    const size_t n = need.size();
    // Mismatched sizes or a flex outside the columns leave the bounds untouched and still report a
    // fit.
    if (bounds.size() != n + 1 || flex < 0 || static_cast<size_t>(flex) >= n)
        return true;
    std::vector<double> widths(n);
    for (size_t k = 0; k < n; ++k)
        widths[k] = bounds[k + 1] - bounds[k];
    const double total = bounds[n] - bounds[0];
    double others = 0;
    for (size_t k = 0; k < n; ++k) {
        if (static_cast<int>(k) == flex)
            continue;
        // Raising each width to its need first guarantees that the surpluses summed below are
        // never negative.
        widths[k] = std::max(widths[k], need[k]);
        others += widths[k];
    }
    const size_t f = static_cast<size_t>(flex);
    // Columns wider by design than they need give up their surplus first,
    // in proportion to it.
    double deficit = need[f] - (total - others);
    double surplus = 0;
    for (size_t k = 0; k < n; ++k)
        if (k != f)
            surplus += widths[k] - need[k];
    if (deficit > 0 && surplus > 0) {
        // The share is capped at 1, so no column is pushed below its own need.
        const double share = std::min(1.0, deficit / surplus);
        for (size_t k = 0; k < n; ++k)
            if (k != f) {
                const double give = (widths[k] - need[k]) * share;
                widths[k] -= give;
                others -= give;
            }
    }
    bool fits = true;
    // The small tolerance absorbs rounding from the additions and subtractions above; without it
    // an exact fit could count as a failure.
    if (total - others >= need[f] - 1e-6) {
        widths[f] = total - others;
    } else {
        // Not even the flexible column's own need is left: every column
        // gets its share of the width in proportion to its need.
        fits = false;
        const double needed = std::accumulate(need.begin(), need.end(), 0.0);
        // Needs of 20, 50 and 30 in a width of 50 become 10, 25 and 15. Equal widths are used when
        // the needs sum to nothing, which avoids dividing by zero.
        for (size_t k = 0; k < n; ++k)
            widths[k] = needed > 0 ? total * need[k] / needed : total / static_cast<double>(n);
    }
    for (size_t k = 0; k < n; ++k)
        bounds[k + 1] = bounds[k] + widths[k];
    // Sets the right edge again from the total, since adding up the widths can drift by a rounding
    // error.
    bounds[n] = bounds[0] + total;
    return fits;
}

// Places the items from the right: the time first, then the date, then the limit for the header
// text. An item moves left of its design position when it would not fit, never right of it. With
// width 700, time design 672 and width 40, gap 5, date design 602 and width 70, the time lands at
// 660, the date at 585 and the text ends at 580.
HeaderItems PlaceHeaderItems(double width, double dateDesign, double timeDesign, bool showDate, double dateWidth,
                             bool showTime, double timeWidth, double gap)
{
    HeaderItems h;
    double right = width;
    if (showTime) {
        h.timeLeft = std::min(timeDesign, right - timeWidth);
        right = h.timeLeft - gap;
    } else {
        h.timeLeft = timeDesign;
    }
    if (showDate) {
        h.dateLeft = std::min(dateDesign, right - dateWidth);
        right = h.dateLeft - gap;
    } else {
        // A hidden date still gets a position, but it takes no room from the header text.
        h.dateLeft = std::min(dateDesign, right - dateWidth);
    }
    h.textRight = showDate || showTime ? right : width;
    return h;
}

// Breaks text at newlines and spaces into lines no wider than the width, except where a single
// character is already wider. Empty text gives no lines, while an empty paragraph inside a text
// keeps its blank line. Spaces at the start of a paragraph are dropped, because an empty line
// takes the next word without a joining space.
QStringList WrapReportText(const QString &text, double width, const TextMeasure &measure)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    // A word wider than the width is broken between its characters, as
    // many on each line as fit (one at least, a surrogate pair kept whole).
    const auto breakWord = [&](QString word, QString *line) {
        while (measure(word, false) > width && word.size() > 1) {
            // Starting at one character means each pass shortens the word, so the loop ends even
            // for a width of zero.
            qsizetype fit = 1;
            for (qsizetype n = 2; n < word.size(); ++n) {
                // A cut after a high surrogate would split the pair, so that length is not
                // considered.
                if (word[n - 1].isHighSurrogate())
                    continue;
                if (measure(word.left(n), false) > width)
                    break;
                fit = n;
            }
            if (word[fit - 1].isHighSurrogate())
                ++fit;
            // What remains is a single surrogate pair, which stays whole even if it is too wide.
            if (fit >= word.size())
                break;
            lines.append(word.left(fit));
            word = word.mid(fit);
        }
        *line = word;
    };
    for (const QString &paragraph : text.split(QChar(u'\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QChar(u' '))) {
            const QString joined = line.isEmpty() ? word : line + u' ' + word;
            if (measure(joined, false) <= width) {
                line = joined;
                continue;
            }
            if (!line.isEmpty())
                lines.append(line);
            // The tail of a broken word becomes the current line, so the following words can still
            // join it.
            breakWord(word, &line);
        }
        lines.append(line);
    }
    return lines;
}

// Scales the font size by the ratio of available to needed width, rounding down to a tenth so that
// rounding never enlarges the result. For 10 points, width 700 and need 750, 9.33 becomes 9.3.
double ReportFittingPoints(double points, double width, double needed)
{
    if (needed <= width || needed <= 0)
        return points;
    return std::floor(points * width / needed * 10) / 10;
}

// --- The parameter report -----------------------------------------------------

namespace {

constexpr double kLineFactors[8] = {0.078, 0.156, 0.4958, 0.585, 0.6741, 0.7632, 0.8524, 0.9304};

ReportBox centred(int centre, double width)
{
    return {centre - width * 0.5, width};
}

// The LED title's width: the painter draws each character 0.62 of the
// font's height wide.
double ledWidth(const QString &text, double points)
{
    return text.size() * points * 96.0 / 72.0 * 0.62;
}

// The line indexes that bound each column, left to right; without the
// standard column the function runs from line 2 to line 4.
std::vector<int> columnLines(bool shipment)
{
    // Has one entry more than columnsShown() for the same flag, so shown column i lies between
    // entries i and i + 1. The two lists must be changed together.
    return shipment ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} : std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9};
}
std::vector<int> columnsShown(bool shipment)
{
    using namespace RepCol;
    return shipment ? std::vector<int>{Title, ComNo, Name, Value, Shipment, Low, High, Unit, Notes}
                    : std::vector<int>{Title, ComNo, Name, Value, Low, High, Unit, Notes};
}

bool isValueColumn(int col)
{
    return col == RepCol::Value || col == RepCol::Shipment || col == RepCol::Low || col == RepCol::High;
}

} // namespace

int ReportLayout::pageCount(int rows) const
{
    // A report without rows still takes one page. Otherwise the division rounds up: 31 rows at 30
    // to a page need 2.
    if (rows <= 0)
        return 1;
    return (rows + rowsPerPage - 1) / rowsPerPage;
}

ReportLayout LayoutParameterReport(const PageSetupState &setup, bool shipment, const QStringList &captions,
                                   const TextMeasure &measure)
{
    ParameterReportContent content;
    content.shipment = shipment;
    content.captions = captions;
    return LayoutParameterReport(setup, content, measure);
}

// The points value does not reach the measure function; it only sizes the LED titles and decides
// on the notice. The two must therefore describe the same font size, or the title widths will not
// agree with the others. Points of zero or less mean the page setup's size.
ReportLayout LayoutParameterReport(const PageSetupState &setup, const ParameterReportContent &content,
                                   const TextMeasure &measure, double lineHeight, double points)
{
    const bool shipment = content.shipment;
    const QStringList &captions = content.captions;
    const QList<ReportCells> &rows = content.rows;
    ReportLayout l;
    l.paperCode = setup.paperCode();
    l.portrait = setup.Portrait;
    QSizeF mm = pageSizeOfCode(l.paperCode).size(QPageSize::Millimeter);
    if (!l.portrait)
        mm.transpose();
    l.paperMm = mm;
    l.marginTop = wholeMillimetres(setup.TopMarg);
    l.marginBottom = wholeMillimetres(setup.BottomMarg);
    l.marginLeft = wholeMillimetres(setup.LeftMarg);
    l.marginRight = wholeMillimetres(setup.RightMarg);
    l.cellHeight = reportCellHeight(setup.CellHeight);
    l.fontSize = wholeNumber(setup.FontSize, 8);
    if (l.fontSize <= 0)
        l.fontSize = 8;
    if (points <= 0)
        points = l.fontSize;
    l.shipment = shipment;
    l.lineHeight = lineHeight;
    l.rowHeight = ReportRowHeight(l.cellHeight, lineHeight);

    const double w = std::trunc((mm.width() - (l.marginLeft + l.marginRight)) * kUnitsPerMm);
    l.width = static_cast<int>(w);
    l.height = static_cast<int>(std::trunc((mm.height() - (l.marginTop + l.marginBottom)) * kUnitsPerMm));

    l.lines[0] = 0;
    for (int k = 0; k < 8; ++k)
        l.lines[static_cast<size_t>(k + 1)] = w * kLineFactors[k];
    l.lines[9] = w;

    // The room each shown column needs: its caption and the widest text it
    // holds, the four value columns the widest value of any of them (a
    // column holds what its parameter can hold) and at least the design's
    // sample, the title its LED characters.
    auto text = [&](int col) { return col < captions.size() ? captions[col] : QString(); };
    const QString valueSample = QStringLiteral("00000.00");
    double valueWidth = measure(valueSample, false), valueBold = measure(valueSample, true);
    double widest[RepCol::Count] = {};
    for (const ReportCells &r : rows) {
        for (int col = 0; col < RepCol::Count; ++col) {
            const QString &t = r[static_cast<size_t>(col)];
            if (t.isEmpty())
                continue;
            if (col == RepCol::Title) {
                widest[col] = std::max(widest[col], ledWidth(t, points));
            } else if (isValueColumn(col)) {
                valueWidth = std::max(valueWidth, measure(t, false));
                valueBold = std::max(valueBold, measure(t, true));
            } else {
                widest[col] = std::max(widest[col], measure(t, false));
            }
        }
    }
    const std::vector<int> shown = columnsShown(shipment);
    const std::vector<int> lineOf = columnLines(shipment);
    std::vector<double> bounds, need;
    for (int k : lineOf)
        bounds.push_back(l.lines[static_cast<size_t>(k)]);
    for (int col : shown) {
        double content = widest[col];
        if (col == RepCol::Value)
            content = valueBold;
        else if (isValueColumn(col))
            content = valueWidth;
        // A keypad title is a few characters; a longer one is cut at its
        // column rather than taking the table's width.
        if (col == RepCol::Title)
            content = std::min(content, w * kFlexibleShare / 2);
        // Longer names end in an ellipsis; a name stands 5 in from its lines.
        if (col == RepCol::Name)
            content = std::min(content, w * kFlexibleShare) + 10 - 2 * kCellPad;
        // The padding added here cancels the amount taken off the name above, so a name needs its
        // text plus exactly 10, matching the 5 left free on each side of its box.
        need.push_back(std::max(content, measure(text(col), col == RepCol::Value)) + 2 * kCellPad);
    }
    l.neededWidth = std::accumulate(need.begin(), need.end(), 0.0);
    // Index 2 is the name column in both column lists, so it is the one that stretches or gives
    // way.
    l.columnsFit = FitReportColumns(bounds, need, 2);
    for (size_t i = 0; i < lineOf.size(); ++i)
        l.lines[static_cast<size_t>(lineOf[i])] = bounds[i];
    if (!shipment)
        l.lines[3] = std::clamp(l.lines[3], l.lines[2], l.lines[4]);
    for (size_t k = 0; k < 10; ++k)
        l.x[k] = static_cast<int>(std::trunc(l.lines[k]));
    l.x[0] = 0;
    l.x[9] = l.width;
    const auto &x = l.x;
    const int wi = l.width;

    auto cap = [&](int col, int centre) {
        l.captionCentre[static_cast<size_t>(col)] = centre;
        l.caption[static_cast<size_t>(col)] = centred(centre, measure(text(col), col == RepCol::Value));
    };
    // A right-aligned cell: its box is its widest text (at least the
    // design's sample) centred on the column, kept inside the column.
    auto dat = [&](int col, int centre, double sampleWidth) {
        l.dataCentre[static_cast<size_t>(col)] = centre;
        ReportBox b = centred(centre, sampleWidth);
        if (sampleWidth > 0) {
            const auto at = std::find(shown.begin(), shown.end(), col) - shown.begin();
            const double left = bounds[static_cast<size_t>(at)] + kCellPad;
            const double right = bounds[static_cast<size_t>(at) + 1] - kCellPad;
            // The right limit is applied first and the left limit second, so a box too wide for
            // its column starts at the left limit and is then cut at the right.
            if (b.left + b.width > right)
                b.left = right - b.width;
            if (b.left < left)
                b.left = left;
            b.width = std::min(b.width, right - b.left);
        }
        l.data[static_cast<size_t>(col)] = b;
    };

    cap(RepCol::Title, x[1] / 2);
    cap(RepCol::ComNo, (x[2] + x[1]) / 2);
    cap(RepCol::Shipment, (x[5] + x[4] + 2) / 2);
    cap(RepCol::Low, (x[6] + x[5]) / 2);
    cap(RepCol::High, (x[7] + x[6]) / 2);
    cap(RepCol::Unit, (x[8] + x[7]) / 2);
    cap(RepCol::Notes, (wi + x[8]) / 2);
    dat(RepCol::Title, (x[1] - 1) / 2, 0);
    dat(RepCol::ComNo, (x[2] + x[1]) / 2, 0);
    dat(RepCol::Shipment, (x[5] + x[4]) / 2, valueWidth);
    dat(RepCol::Low, (x[6] + x[5]) / 2, valueWidth);
    dat(RepCol::High, (x[7] + x[6]) / 2, valueWidth);
    dat(RepCol::Unit, (x[8] + x[7]) / 2, std::max(widest[RepCol::Unit], measure(QStringLiteral("0000000"), false)));
    dat(RepCol::Notes, (wi + x[8]) / 2, 0);

    const double nameLeft = x[2] + 5;
    if (shipment) {
        l.data[RepCol::Name] = {nameLeft, (x[3] - 5) - nameLeft};
        cap(RepCol::Name, (x[3] + x[2]) / 2);
        cap(RepCol::Value, (x[4] + x[3]) / 2);
        dat(RepCol::Value, (x[4] + x[3]) / 2, valueBold);
    } else {
        l.data[RepCol::Name] = {nameLeft, (x[4] - 5) - nameLeft};
        cap(RepCol::Name, (x[4] + x[2]) / 2);
        cap(RepCol::Value, (x[5] + x[4] + 2) / 2);
        dat(RepCol::Value, (x[5] + x[4]) / 2, valueBold);
    }
    l.dataCentre[RepCol::Name] = static_cast<int>(nameLeft);

    for (size_t i = 0; i < shown.size(); ++i)
        l.inner[static_cast<size_t>(shown[i])] = {bounds[i] + kCellPad, bounds[i + 1] - bounds[i] - 2 * kCellPad};

    // The header: the date and time apart at the right, the header line
    // broken before them.
    l.pageNoLeft = w * 0.454;
    l.headerLeft = w * 0.0111;
    const double gap = std::max(5.0, measure(QStringLiteral(" "), false));
    // Room is reserved for both date and time here, using sample texts, so the header wraps the
    // same way whatever the actual date and time are.
    const HeaderItems items =
        PlaceHeaderItems(w, w * 0.86, w * 0.96, true, measure(QStringLiteral("0000/00/00"), false), true,
                         measure(QStringLiteral("00:00"), false), gap);
    l.dateLeft = items.dateLeft;
    l.timeLeft = items.timeLeft;
    l.headerLines = WrapReportText(content.header, items.textRight - l.headerLeft, measure);

    const int h = l.cellHeight;
    // An empty header still counts as one line, so its band keeps a usable height.
    const double headerText = std::max<qsizetype>(1, l.headerLines.size()) * lineHeight;
    l.headerHeight = std::max(h, static_cast<int>(std::ceil(headerText + 2)));
    l.headerInset = ReportTextInset(l.headerHeight, headerText, 3);
    l.textInset = ReportTextInset(l.rowHeight, lineHeight, 3);
    l.captionInset = ReportTextInset(l.rowHeight - 1, lineHeight, 3);
    // The notice appears only when the report is set in a smaller size than the page setup asks
    // for.
    if (points < l.fontSize)
        l.noticeLines = WrapReportText(content.noFitNotice.arg(GeneralNumberText(points)), w - l.headerLeft, measure);
    // The footer: the page number 10 below its top, and the notice.
    const double footerText = (1 + l.noticeLines.size()) * lineHeight;
    // At a line height of 15 the page number alone needs 26 and gets the minimum of 30; one notice
    // line raises it to 41.
    l.footerHeight = std::max(30, static_cast<int>(std::ceil(10 + footerText + 1)));

    // Must follow the header, footer and row heights, which it depends on. A partial row is
    // dropped, and the minimum of 1 keeps pageCount() from dividing by zero on a very short page.
    l.rowsPerPage = qMax(1, (l.height - l.firstRowTop() - l.footerHeight) / l.rowHeight);
    return l;
}

} // namespace qvl
