/*
 * Builds the one-page monitor report in three steps: cell and header texts from the channels and
 * settings, a layout of every position in report units, and the painting. LayoutMonitorReport
 * knows fonts only through a measuring function, so MonitorReportDocument can run it for each font
 * size tried and keep the result beside the font. The printer, the PDF file and the image all go
 * through the same paintPage(), which relies on that stored layout. The last functions check a
 * typed time range and place a time on the axis.
 */
#include "print/MonitorReport.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "model/Language.h"
#include "monitor/MonitorFile.h"
#include "monitor/MonitorValues.h"
#include "print/PageSetup.h"
#include "print/ReportPainter.h"

namespace qvl {

bool MonitorPrinting = false;

namespace {

// The template as designed, in report units.
constexpr double kBandWidth = 718.1107;
// The nine lines between the ten columns, as distances from the table's left edge; the two outer
// edges are not among them.
constexpr std::array<double, 9> kLineLefts = {21, 64, 372, 437, 502, 545, 588, 631, 674};
constexpr int kChartHeight = 275;
constexpr int kSettingsHeight = 135;
constexpr int kMemoTopInFooter = 20;

const QString kDash = QStringLiteral("-");

bool pointIndexValid(const MonitorReportChannel &c, qsizetype i)
{
    return i >= 0 && i < c.y.size();
}

// The `unread` list may be shorter than the samples or empty: a point beyond its end counts as
// read. The index must not be negative, so callers test it with pointIndexValid() first or count
// up from 0.
bool pointRead(const MonitorReportChannel &c, qsizetype i)
{
    return i >= c.unread.size() || !c.unread[i];
}

} // namespace

// Undoes the plot's scaling, plotted = value * monMulti + monOffset. With a multiplier of 2 and an
// offset of 10, a plotted 30 is the value 10. The multiplier must not be 0.
double UnscaleMonitorValue(double plotted, const MonitorReportChannel &c)
{
    return (plotted - c.monOffset) / c.monMulti;
}

// Drops the first and last characters, whatever they are: "[rpm]" gives "rpm". Shorter than two
// characters there is nothing to strip, and the unit is empty.
QString MonitorUnitText(const QString &caption)
{
    if (caption.size() < 2)
        return QString();
    return caption.mid(1, caption.size() - 2);
}

// Columns are numbered as in MonitorReportHeadings(): 0 to 4 and 9 describe the channel and are
// filled in even when it is off, while 5 to 8 (minimum, maximum, start, stop) need an active
// channel with samples and otherwise show a dash.
QString MonitorReportCell(int column, int ch, const QList<MonitorReportChannel> &channels, int lastSampleIndex,
                          const MonitorValueFormat &format)
{
    if (ch < 0 || ch >= channels.size())
        return kDash;
    const MonitorReportChannel &c = channels[ch];
    switch (column) {
    case 0:
        return QString::number(ch + 1);
    case 1:
        return c.active ? QStringLiteral("ON") : QStringLiteral("OFF");
    case 2:
        return c.title;
    case 3:
        return c.multiText;
    case 4:
        return c.offsetText;
    case 9:
        return MonitorUnitText(c.unitCaption);
    default:
        break;
    }
    if (!c.active || lastSampleIndex < 0)
        return kDash;
    if (column == 5 || column == 6) {
        if (c.y.isEmpty())
            return format(ch, UnscaleMonitorValue(0, c));
        // Over the samples read: a stand-in value was never read.
        std::optional<double> v;
        for (qsizetype i = 0; i < c.y.size(); ++i) {
            if (pointRead(c, i))
                v = !v ? c.y[i] : column == 5 ? std::min(*v, c.y[i]) : std::max(*v, c.y[i]);
        }
        return v ? format(ch, UnscaleMonitorValue(*v, c)) : notReadText();
    }
    if (c.y.isEmpty())
        return format(ch, 0);
    // The stop value lies one before lastSampleIndex: 100 reads point 99. An index of 0 gives -1,
    // which the range test turns into a dash.
    const qsizetype i = column == 7 ? 0 : static_cast<qsizetype>(lastSampleIndex) - 1;
    if (!pointIndexValid(c, i))
        return kDash;
    return pointRead(c, i) ? format(ch, UnscaleMonitorValue(c.y[i], c)) : notReadText();
}

QList<MonitorReportRow> MonitorReportRows(const QList<MonitorReportChannel> &channels, int lastSampleIndex,
                                          const MonitorValueFormat &format)
{
    QList<MonitorReportRow> rows;
    for (int ch = 0; ch < channels.size(); ++ch) {
        if (!channels[ch].active)
            continue;
        MonitorReportRow r;
        // The row keeps the channel's own index, not its place in the table: with only the first
        // and third channels on, the two rows are numbered 1 and 3.
        r.channel = ch;
        r.color = channels[ch].color;
        for (int col = 0; col < kMonitorReportColumns; ++col)
            r.cells[static_cast<size_t>(col)] = MonitorReportCell(col, ch, channels, lastSampleIndex, format);
        rows.append(r);
    }
    return rows;
}

// The order must match the column numbers in MonitorReportCell(), as layout and painting pair
// headings and cells by index.
QStringList MonitorReportHeadings()
{
    const QString s = QStringLiteral("PrintMon");
    return {QStringLiteral("CH"),
            LangText(s, QStringLiteral("Label2"), QStringLiteral("Monitor")),
            LangText(s, QStringLiteral("label3"), QStringLiteral("Title")),
            LangText(s, QStringLiteral("Label4"), QStringLiteral("Multi.")),
            LangText(s, QStringLiteral("Label5"), QStringLiteral("Offset")),
            LangText(s, QStringLiteral("Label6"), QStringLiteral("Min.")),
            LangText(s, QStringLiteral("Label7"), QStringLiteral("Max.")),
            LangText(s, QStringLiteral("Label8"), QStringLiteral("Start")),
            LangText(s, QStringLiteral("Label9"), QStringLiteral("Stop")),
            LangText(s, QStringLiteral("Label10"), QStringLiteral("Unit"))};
}

MonitorReportHeader FillMonitorReportHeader(const PageSetupState &setup, const MonitorSettingsTexts &s)
{
    MonitorReportHeader h;
    // What Page Setup switches off becomes an empty text, or a false flag for the date and the
    // time, so the painting needs no setup of its own.
    h.typeLine = setup.TypeFormPrint ? s.typeForm : QString();
    h.showDate = setup.DayPrint;
    h.showTime = setup.TimePrint;
    h.comment = setup.CommentPrint ? setup.Comment : QString();
    h.timeCaption = s.timeCaption;
    // The values carry their own colon because captions and values are drawn separately, each from
    // its own left edge.
    h.timeValue = QStringLiteral(": ") + s.timeValue + s.timeUnit;
    h.zoomCaption = s.zoomCaption;
    h.zoomValue = QStringLiteral(": ") + s.zoomValue + s.zoomUnit;
    h.trigSourceCaption = s.trigSourceCaption;
    h.trigLevelCaption = s.trigLevelCaption;
    h.trigSlopeCaption = s.trigSlopeCaption;
    h.trigDelayCaption = s.trigDelayCaption;
    const QString off = QStringLiteral(": -");
    h.trigSourceValue = s.trigger ? QStringLiteral(": ") + s.trigSource : off;
    h.trigLevelValue = s.trigger ? QStringLiteral(": ") + s.trigLevel : off;
    h.trigSlopeValue = s.trigger ? QStringLiteral(": ") + s.trigSlope : off;
    // The delay is shown only at zoom position 100; at any other position it reads as a dash even
    // with the trigger on.
    h.trigDelayValue = s.trigger && s.zoomPosition == 100 ? QStringLiteral(": ") + s.trigDelay : off;
    h.memo = s.memoLines.join(QChar(u'\n'));
    return h;
}

const std::array<double, 9> &MonitorColumnRatios()
{
    // Worked out once, on the first call. As shares of the width the lines follow any table: at a
    // width of 1000 the first one, 21 / 718.1107, falls at 29.24 and is cut to 29.
    static const std::array<double, 9> ratios = [] {
        std::array<double, 9> r{};
        for (size_t k = 0; k < 9; ++k)
            r[k] = kLineLefts[k] / kBandWidth;
        return r;
    }();
    return ratios;
}

QString MonitorNoRoomNotice()
{
    return LangText(QStringLiteral("Print"), QStringLiteral("NoRoom"),
                    QStringLiteral("At the font size, cell height and margins chosen in Page Setup not every line "
                                   "fits on the page: the last are left off."));
}

// Computes the page without a painter. `lineHeight` is that of the font in use and `points` its
// size, which may be smaller than the size chosen in Page Setup; that difference brings up the
// notice at the end. A size of 0 or less stands for the chosen one.
MonitorReportLayout LayoutMonitorReport(const PageSetupState &setup, const MonitorReportContent &content,
                                        const TextMeasure &measure, double lineHeight, double points)
{
    MonitorReportLayout l;
    // Always A4 portrait.
    l.paperMm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    l.marginTop = wholeMillimetres(setup.TopMarg);
    l.marginBottom = wholeMillimetres(setup.BottomMarg);
    l.marginLeft = wholeMillimetres(setup.LeftMarg);
    l.marginRight = wholeMillimetres(setup.RightMarg);
    l.cellHeight = reportCellHeight(setup.CellHeight);
    l.fontSize = wholeNumber(setup.FontSize, 9);
    if (l.fontSize <= 0)
        l.fontSize = 9;
    if (points <= 0)
        points = l.fontSize;
    const int h = l.cellHeight;
    l.rowHeight = ReportRowHeight(h, lineHeight);
    // Settings, comment and memo lines advance by this height, so an unknown one is replaced by 16
    // rather than letting the lines fall on top of each other.
    l.lineHeight = lineHeight > 0 ? lineHeight : 16;
    l.textInset = ReportTextInset(l.rowHeight, lineHeight, 2);

    // The table spans the printable width, so wide margins keep it on the page.
    const double printable = std::trunc((l.paperMm.width() - (l.marginLeft + l.marginRight)) * kUnitsPerMm);
    // Margins wider than the paper give a width of 0, not a negative one.
    l.width = std::max(0, static_cast<int>(printable));
    l.height = std::max(0, static_cast<int>(std::trunc((l.paperMm.height() - (l.marginTop + l.marginBottom)) *
                                                       kUnitsPerMm)));
    const int W = l.width;

    // The columns: as designed, widened where a heading or a cell needs
    // more, the room taken from the title column (whose titles end in an
    // ellipsis where they must).
    const auto &ratios = MonitorColumnRatios();
    // Eleven edges for ten columns: column k lies between bounds[k] and bounds[k + 1], so the
    // first and last entries are the table's outer edges.
    std::vector<double> bounds{0};
    for (size_t k = 0; k < 9; ++k)
        bounds.push_back(std::trunc(W * ratios[k]));
    bounds.push_back(W);
    std::array<double, kMonitorReportColumns> widest{};
    // The four value columns share one width, that of the widest value in any of them, so they
    // stay equal however the numbers differ.
    double values = 0;
    for (const MonitorReportRow &r : content.rows)
        for (int col = 0; col < kMonitorReportColumns; ++col) {
            const double t = measure(r.cells[static_cast<size_t>(col)], false);
            if (col >= 5 && col <= 8)
                values = std::max(values, t);
            else
                widest[static_cast<size_t>(col)] = std::max(widest[static_cast<size_t>(col)], t);
        }
    for (int col = 5; col <= 8; ++col)
        widest[static_cast<size_t>(col)] = values;
    // A title keeps a useful part of its room however wide the rest is; it
    // stands 5 in from its lines.
    widest[2] = std::min(widest[2], W * kFlexibleShare) + 10 - 2 * kCellPad;
    std::vector<double> need;
    for (int col = 0; col < kMonitorReportColumns; ++col)
        need.push_back(std::max(widest[static_cast<size_t>(col)], measure(content.headings.value(col), false)) +
                       2 * kCellPad);
    // Kept along with the width so that the document can tell the font fitting how far the table
    // is too wide.
    l.neededWidth = std::accumulate(need.begin(), need.end(), 0.0);
    l.columnsFit = FitReportColumns(bounds, need, 2);
    // Taken over after the fitting, so that the lines, headings and cells below all follow the
    // widened columns.
    for (size_t k = 0; k < 9; ++k)
        l.x[k] = static_cast<int>(std::trunc(bounds[k + 1]));
    const auto &x = l.x;

    // The heading's box is exactly as wide as its text, so drawing it left-aligned still centres
    // it on the column.
    auto headingAt = [&](int col, int centre) {
        const double w = measure(content.headings.value(col), false);
        l.heading[static_cast<size_t>(col)] = {centre - w / 2, w};
    };
    headingAt(0, x[0] / 2);
    // `k` counts columns from 1: for k = 2 the heading of column 1 is centred between x[0] and
    // x[1]. The first and last columns border on the table's edge instead of a second line and are
    // set separately.
    for (int k = 2; k <= 9; ++k)
        headingAt(k - 1, (x[static_cast<size_t>(k - 2)] + x[static_cast<size_t>(k - 1)]) / 2);
    headingAt(9, (x[8] + W) / 2);

    // A cell at its designed left, as wide as its widest text (at least the
    // design's 20), moved left where it would cross its column's right line.
    auto cellAt = [&](int col, double left) {
        const size_t c = static_cast<size_t>(col);
        const double colLeft = (col == 0 ? 0 : x[c - 1]) + kCellPad;
        const double colRight = (col == 9 ? W : x[c]) - kCellPad;
        ReportBox b{left, std::max(20.0, widest[c])};
        if (b.left + b.width > colRight)
            b.left = colRight - b.width;
        // The left limit is applied last and so wins: a text wider than its column begins at the
        // column's left padding and runs over on the right.
        b.left = std::max(b.left, colLeft);
        l.cell[c] = b;
    };
    // The channel number is centred on its column.
    const double chWidth = std::max(20.0, widest[0]);
    l.cell[0] = {x[0] / 2 - chWidth / 2, chWidth};
    // 10 is half of the least box width of 20, so a narrow text's box is centred on the column.
    cellAt(1, (x[0] + x[1]) / 2 - 10);
    l.cell[2] = {double(x[1] + 5), double(x[2] - x[1] - 10)};
    cellAt(3, (x[2] + x[3]) / 2 - 10);
    cellAt(4, (x[3] + x[4]) / 2 - 10);
    for (int k = 6; k <= 9; ++k)
        cellAt(k - 1, (x[static_cast<size_t>(k - 2)] + x[static_cast<size_t>(k - 1)]) / 2 - 15);
    cellAt(9, (x[8] + W) / 2 - 10);

    const MonitorReportHeader &hd = content.header;
    l.headerLeft = W * 0.0111;
    const double gap = std::max(5.0, measure(QStringLiteral(" "), false));
    // The date and the time are measured with sample digits, so their places do not depend on the
    // moment printed. The type line is wrapped to end before them.
    const HeaderItems items = PlaceHeaderItems(W, W * 0.86, W * 0.96, hd.showDate,
                                               measure(QStringLiteral("0000/00/00"), false), hd.showTime,
                                               measure(QStringLiteral("00:00"), false), gap);
    l.dateLeft = items.dateLeft;
    l.timeLeft = items.timeLeft;
    l.typeLines = WrapReportText(hd.typeLine, items.textRight - l.headerLeft, measure);
    l.captionLeft = l.headerLeft;
    l.timeValueLeft = l.captionLeft + measure(hd.timeCaption, false) + 5;
    l.zoomValueLeft = l.captionLeft + measure(hd.zoomCaption, false) + 5;
    // The four trigger values share one left edge, set by the widest of their captions, while the
    // time and zoom values each follow their own caption.
    double m = 0;
    for (const QString *c : {&hd.trigSourceCaption, &hd.trigLevelCaption, &hd.trigSlopeCaption, &hd.trigDelayCaption})
        m = std::max(m, std::trunc(l.captionLeft + measure(*c, false) + 5));
    l.triggerValueLeft = m;
    l.commentLines = WrapReportText(hd.comment, W - l.headerLeft, measure);
    l.memoLines = WrapReportText(hd.memo, W - l.captionLeft, measure);

    // Bands, top to bottom: page header, chart, settings, comment, heading,
    // rows, memo; each as designed or as tall as its lines need.
    const double lh = l.lineHeight;
    // Returns a band's height and sets the inset of its text. Three lines of 16 need 50; with no
    // lines one is still reckoned, and 18 gives way to a larger cell height.
    auto band = [&](qsizetype lines, double designInset, double *inset) {
        const double text = std::max<qsizetype>(1, lines) * (lineHeight > 0 ? lineHeight : 0);
        const int height = std::max(h, static_cast<int>(std::ceil(text + 2)));
        *inset = ReportTextInset(height, text, designInset);
        return height;
    };
    const int headerHeight = band(l.typeLines.size(), 4, &l.headerInset);
    const int commentHeight = band(l.commentLines.size(), 4, &l.commentInset);
    // The settings block has eight line places. At the least pitch of 16 they take 4 + 8 * 16 + 3
    // = 135, exactly the designed height; at 20 the block grows to 167.
    l.settingsPitch = std::max(16.0, std::ceil(lh));
    const int settingsHeight = std::max(kSettingsHeight, static_cast<int>(4 + 8 * l.settingsPitch + 3));
    l.chartTop = headerHeight + 8;
    l.settingsTop = l.chartTop + kChartHeight;
    l.commentTop = l.settingsTop + settingsHeight;
    l.headingTop = l.commentTop + commentHeight;
    // The heading is 3 taller than a row; paintPage() adds the same 3 when it draws the heading's
    // lines, so both must change together.
    l.firstRowTop = l.headingTop + l.rowHeight + 3;

    // What the page holds, above the notices when there are any.
    auto fill = [&](double bottom) {
        l.rowsShown = static_cast<int>(content.rows.size());
        while (l.rowsShown > 0 && l.firstRowTop + l.rowsShown * l.rowHeight > bottom)
            --l.rowsShown;
        l.memoTop = l.firstRowTop + l.rowsShown * l.rowHeight + kMemoTopInFooter;
        l.memoLinesShown = static_cast<int>(l.memoLines.size());
        while (l.memoLinesShown > 0 && l.memoTop + l.memoLinesShown * lh > bottom)
            --l.memoLinesShown;
        return l.rowsShown == content.rows.size() && l.memoLinesShown == l.memoLines.size();
    };
    QString notice;
    if (points < l.fontSize)
        notice = content.noFitNotice.arg(GeneralNumberText(points));
    // The first pass leaves room for the notice about the smaller font, if there is one. Should
    // rows or memo lines still not fit, the second notice is added to it.
    if (!fill(l.height - (notice.isEmpty() ? 0 : WrapReportText(notice, W - l.headerLeft, measure).size() * lh)))
        notice += (notice.isEmpty() ? QString() : QStringLiteral(" ")) + content.noRoomNotice;
    l.noticeLines = WrapReportText(notice, W - l.headerLeft, measure);
    // The page is filled again because a longer notice reaches higher and can cost further rows or
    // memo lines.
    fill(l.noticeTop());
    return l;
}

MonitorReportDocument::MonitorReportDocument(MonitorReportContent content, const PageSetupState &setup)
    : m_content(std::move(content))
{
    // The font has to be set before the fitting, which starts from it and may reduce it.
    m_font = ReportFont(setup, 9);
    // Where the table is wider than the page at the chosen size, the report
    // is drawn as much smaller as it must be, and says so.
    FitReportFont(m_font, [&](const QFont &font) {
        const QFontMetricsF metrics = ReportFontMetrics(font);
        // Each size tried overwrites m_layout, so the layout kept is that of the last call. The
        // measure ignores its second argument: the whole report uses one font.
        m_layout = LayoutMonitorReport(
            setup, m_content, [&metrics](const QString &t, bool) { return metrics.horizontalAdvance(t); },
            metrics.height(), font.pointSizeF());
        return ReportFit{m_layout.columnsFit, double(m_layout.width), m_layout.neededWidth};
    });
}

double MonitorReportDocument::textWidth(const QString &text) const
{
    return ReportTextWidth(m_font, text);
}

QPageLayout MonitorReportDocument::pageLayout() const
{
    // No margins here, and the full page mode: paintPage() moves the origin by the margins itself,
    // and they would otherwise count twice.
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

void MonitorReportDocument::drawText(QPainter &p, const QRectF &r, int flags, const QString &text) const
{
    if (text.isEmpty())
        return;
    // Positions are in units of 96 to the inch, but a point size is turned into pixels by the
    // device's own resolution. On a printer with 1200 dpi, 9 points are therefore set as 0.72,
    // which gives the same 12 pixels as at 96 dpi. An unknown resolution counts as 96.
    const int dpi = p.device() && p.device()->logicalDpiY() > 0 ? p.device()->logicalDpiY() : 96;
    QFont f = m_font;
    f.setPointSizeF(m_font.pointSizeF() * 96.0 / dpi);
    p.setFont(f);
    // Not clipped, so a text wider than its box runs on instead of being cut off.
    p.drawText(r, flags | Qt::TextDontClip | Qt::TextSingleLine, text);
}

void MonitorReportDocument::paintPage(QPainter &p, int) const
{
    const MonitorReportLayout &l = m_layout;
    const MonitorReportHeader &hd = m_content.header;
    const int h = l.rowHeight;
    const double lh = l.lineHeight;
    const double W = l.width;
    const int top = Qt::AlignTop | Qt::AlignLeft;
    p.save();
    // From here on the origin is the corner of the printable area, as the layout assumes;
    // restore() gives the painter back unchanged.
    p.translate(l.marginLeft * kUnitsPerMm, l.marginTop * kUnitsPerMm);
    QPen pen(Qt::black);
    pen.setWidthF(1.0);
    p.setPen(pen);
    auto lines = [&](const QStringList &texts, double left, double y, qsizetype count) {
        // `count` may be less than the number of texts: the memo is drawn only as far as the
        // layout found room.
        for (qsizetype i = 0; i < count && i < texts.size(); ++i)
            drawText(p, QRectF(left, y + i * lh, W - left, lh), top, texts[i]);
    };

    lines(l.typeLines, l.headerLeft, l.headerInset, l.typeLines.size());
    if (hd.showDate)
        drawText(p, QRectF(l.dateLeft, l.headerInset, 70, lh), top, reportDateText(m_content.stamp));
    if (hd.showTime)
        drawText(p, QRectF(l.timeLeft, l.headerInset, 55, lh), top, reportTimeText(m_content.stamp));

    // Without a chart its place stays blank, and the bands below do not move up.
    if (!m_content.chart.isNull())
        p.drawImage(QRectF(0, l.chartTop, W, kChartHeight), m_content.chart);

    const double s = l.settingsTop;
    auto pair = [&](int line, const QString &cap, double valueLeft, const QString &value) {
        const double y = s + 4 + line * l.settingsPitch;
        drawText(p, QRectF(l.captionLeft, y, W, lh), top, cap);
        drawText(p, QRectF(valueLeft, y, W, lh), top, value);
    };
    pair(0, hd.timeCaption, l.timeValueLeft, hd.timeValue);
    pair(1, hd.zoomCaption, l.zoomValueLeft, hd.zoomValue);
    // Places 2 and 3 are left empty, which sets the trigger lines apart from time and zoom.
    pair(4, hd.trigSourceCaption, l.triggerValueLeft, hd.trigSourceValue);
    pair(5, hd.trigLevelCaption, l.triggerValueLeft, hd.trigLevelValue);
    pair(6, hd.trigSlopeCaption, l.triggerValueLeft, hd.trigSlopeValue);
    pair(7, hd.trigDelayCaption, l.triggerValueLeft, hd.trigDelayValue);

    lines(l.commentLines, l.headerLeft, l.commentTop + l.commentInset, l.commentLines.size());

    // The table's heading and its lines.
    const double ht = l.headingTop;
    p.setPen(pen);
    p.drawLine(QPointF(0, ht), QPointF(W, ht));
    p.drawLine(QPointF(0, ht + h + 3), QPointF(W, ht + h + 3));
    p.drawLine(QPointF(0, ht), QPointF(0, ht + h + 3));
    // One unit inside the width, so that the right-hand line does not fall outside the table.
    p.drawLine(QPointF(W - 1, ht), QPointF(W - 1, ht + h + 3));
    for (int xk : l.x)
        p.drawLine(QPointF(xk, ht), QPointF(xk, ht + h + 3));
    const double headingInset = ReportTextInset(h + 3, lh, 2);
    for (int col = 0; col < kMonitorReportColumns; ++col) {
        const ReportBox &b = l.heading[static_cast<size_t>(col)];
        drawText(p, QRectF(b.left, ht + headingInset, b.width, lh), top, m_content.headings.value(col));
    }

    // One row per active channel, in the channel's colour; a title longer
    // than its column ends in an ellipsis.
    double y = l.firstRowTop;
    for (qsizetype r = 0; r < l.rowsShown && r < m_content.rows.size(); ++r) {
        const MonitorReportRow &row = m_content.rows[r];
        // The pen goes back to black for each row's lines, as the row before left it in its
        // channel's colour. A row draws only its lower line; the upper one is that of the row or
        // heading above.
        p.setPen(pen);
        p.drawLine(QPointF(0, y + h), QPointF(W, y + h));
        p.drawLine(QPointF(0, y), QPointF(0, y + h));
        p.drawLine(QPointF(W - 1, y), QPointF(W - 1, y + h));
        for (int xk : l.x)
            p.drawLine(QPointF(xk, y), QPointF(xk, y + h));
        p.setPen(row.color);
        for (int col = 0; col < kMonitorReportColumns; ++col) {
            const ReportBox &b = l.cell[static_cast<size_t>(col)];
            const int align = col == 0 ? (Qt::AlignTop | Qt::AlignHCenter) : top;
            QString text = row.cells[static_cast<size_t>(col)];
            // Only titles are shortened, since theirs is the column that gives up room to the
            // others.
            if (col == 2)
                text = ReportElidedText(m_font, text, b.width);
            drawText(p, QRectF(b.left, y + l.textInset, b.width, lh), align, text);
        }
        y += h;
    }

    // Memo and notices are black again, not in the last channel's colour.
    p.setPen(pen);
    lines(l.memoLines, l.captionLeft, l.memoTop, l.memoLinesShown);
    lines(l.noticeLines, l.headerLeft, l.noticeTop(), l.noticeLines.size());
    p.restore();
}

// One page is enough whatever the content: the layout leaves off what does not fit rather than
// carrying it over.
bool PaintMonitorReport(QPagedPaintDevice &device, const MonitorReportDocument &doc, QString *error)
{
    return PaintReportPages(
        device, doc.pageLayout(), 1, [&doc](QPainter &painter, int) { doc.paintPage(painter, 0); }, error);
}

bool WriteMonitorReportPdf(const QString &path, const MonitorReportDocument &doc, QString *error)
{
    return WritePdfFile(
        path, [&doc](QPagedPaintDevice &device, QString *e) { return PaintMonitorReport(device, doc, e); }, error);
}

QImage RenderMonitorReportPage(const MonitorReportDocument &doc, int dpi)
{
    return RenderPageImage(doc.layout().paperMm, dpi, [&](QPainter &painter) { doc.paintPage(painter, 0); });
}

// Checks the two typed times against the range shown. `leaving` decides which text is read first
// and which upper limit applies, and `focus` names the edit to go back to, at first the one being
// left.
TimeRangeResult CheckPrintTimeRange(const QString &startText, const QString &endText, TimeRangeEdit leaving,
                                    double shownStart, double shownEnd)
{
    TimeRangeResult r;
    r.focus = leaving;
    float a = 0, b = 0;
    const bool startFirst = leaving == TimeRangeEdit::Start;
    const bool okA = ParseDecimal(startText, &a);
    const bool okB = ParseDecimal(endText, &b);
    // The edit being left is read first.
    if (startFirst ? !okA : !okB) {
        r.check = TimeRangeCheck::NotANumber;
        return r;
    }
    if (startFirst ? !okB : !okA) {
        r.check = TimeRangeCheck::NotANumber;
        // The edit being left is fine here, so the focus goes to the other one, whose text is not
        // a number.
        r.focus = startFirst ? TimeRangeEdit::End : TimeRangeEdit::Start;
        return r;
    }
    // Set only once both texts are numbers; for a range refused below they hold the refused
    // values.
    r.start = a;
    r.end = b;
    // An empty range gives an axis without width.
    if (r.start >= r.end) {
        r.check = TimeRangeCheck::OutOfRange;
        return r;
    }
    // The start is held no earlier than one shown span before the shown
    // start, as the end is held to one shown end after the shown end.
    if (r.start < shownStart - (shownEnd - shownStart)) {
        r.check = TimeRangeCheck::OutOfRange;
        r.focus = TimeRangeEdit::Start;
        return r;
    }
    // Only the edit being left is held to its upper limit: with 10 to 30 shown, a start up to 30
    // or an end up to 60 passes.
    if (leaving == TimeRangeEdit::Start) {
        if (r.start > shownEnd)
            r.check = TimeRangeCheck::OutOfRange;
    } else if (r.end > 2 * shownEnd) {
        r.check = TimeRangeCheck::OutOfRange;
    }
    return r;
}

// Each `d` of time takes 5 on the axis: t = 20 with d = 10 and a shift of 1 lands at 11. `d` must
// not be 0.
double PrintTimeToAxis(double t, double d, double shift)
{
    return t * 5 / d + shift;
}

} // namespace qvl
