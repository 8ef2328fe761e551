/*
 * Turns report content and a page setup into finished pages on a paged device, in a PDF file or as
 * an image. The document's constructor settles the font and the layout together, trying smaller
 * sizes until the columns fit, and painting afterwards only reads that result. Lengths stay in
 * units of 1/96 inch: PaintReportPages and RenderPageImage scale the painter to the device, and
 * paintPage moves the origin to the margin corner. Point-sized fonts already follow the device's
 * resolution, so they are divided by that same scale before text is drawn.
 */
#include "print/ReportPainter.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <algorithm>

#include "comm/Keypad.h"
#include "platform/SaveFile.h"
#include "print/PageSetup.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

namespace {

// Fonts are measured on a 96-dpi image: one pixel there is one report unit.
const QImage &measureDevice()
{
    // Built on the first call and shared afterwards. Only its resolution is used, so one pixel is
    // enough; 3780 dots per metre is 96 dots per inch.
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return image;
}

// The seven-segment code of a title character; the keypad's glyphs, with
// the letters it lacks drawn as their look-alike digits.
quint8 ledSegments(QChar c)
{
    // The keypad's own glyph wins. Code 0 means no segments, and drawLed then writes the character
    // as ordinary text unless it is a blank.
    quint8 code = segmentsForGlyph(c);
    if (code)
        return code;
    switch (c.toLower().unicode()) {
    case u's': return segmentsForGlyph(QLatin1Char('5'));
    case u'i': return segmentsForGlyph(QLatin1Char('1'));
    default: return 0;
    }
}

} // namespace

QString reportDateText(const QDateTime &stamp)
{
    return stamp.toString(QStringLiteral("yyyy/MM/dd"));
}

// Without an AM/PM mark in the format, hh counts 24 hours, so five past nine in the evening gives
// 21:05.
QString reportTimeText(const QDateTime &stamp)
{
    return stamp.toString(QStringLiteral("hh:mm"));
}

QFont ReportFont(const PageSetupState &setup, int defaultSize)
{
    QFont font = !setup.FontName.isEmpty() && QFontDatabase::families().contains(setup.FontName)
                     ? QFont(setup.FontName)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A size of zero or below is replaced because a font's point size must be positive;
    // defaultSize must therefore be positive itself.
    const int size = wholeNumber(setup.FontSize, defaultSize);
    font.setPointSizeF(size > 0 ? size : defaultSize);
    return font;
}

// The pages are drawn in report units, where a font takes the whole pixel
// size nearest its size: measured here the same way, a text is as wide as
// it is drawn on every device.
QFontMetricsF ReportFontMetrics(const QFont &font)
{
    return QFontMetricsF(font, &measureDevice());
}

double ReportTextWidth(const QFont &font, const QString &text)
{
    return ReportFontMetrics(font).horizontalAdvance(text);
}

double ReportLineHeight(const QFont &font)
{
    return ReportFontMetrics(font).height();
}

QString ReportElidedText(const QFont &font, const QString &text, double width)
{
    return ReportFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

// Calls `layout` at least once, and again after each change of size, so whatever the callback
// stored last belongs to the size `font` has on return. The font must be sized in points, not
// pixels.
void FitReportFont(QFont &font, const std::function<ReportFit(const QFont &)> &layout)
{
    // Smaller sizes go by whole pixels (0.75 points), the steps in which
    // the drawn text changes.
    constexpr double kPointsPerPixel = 72.0 / 96.0;
    ReportFit fit = layout(font);
    // At most eight smaller sizes are tried. If the last one does not fit either, it stays, with
    // its layout.
    for (int attempt = 0; attempt < 8 && !fit.fits; ++attempt) {
        const double points = font.pointSizeF();
        const double fitting = ReportFittingPoints(points, fit.width, fit.needed);
        // The first term forces a step of at least one pixel, so the loop cannot stall when the
        // fitting size rounds back to the present one. At 8 points, 10.67 pixels round up to 11,
        // less 1 is 10; a fitting size of 7 points allows 9.33, so 9 pixels are taken, which is
        // 6.75 points.
        const int pixels = std::min(static_cast<int>(std::ceil(points / kPointsPerPixel)) - 1,
                                    static_cast<int>(std::floor(fitting / kPointsPerPixel)));
        // Below 4 pixels the search ends with the font and its last layout unchanged, even though
        // the table is still too wide.
        if (pixels < 4)
            return;
        font.setPointSizeF(pixels * kPointsPerPixel);
        fit = layout(font);
    }
}

// The content is moved into its member first, because the layout callback reads it from there.
ParameterReportDocument::ParameterReportDocument(ParameterReportContent content, const PageSetupState &setup)
    : m_content(std::move(content)), m_valueColor(BgrToColor(setup.ValueColor))
{
    m_font = ReportFont(setup, 8);
    // Where the table is wider than the page at the chosen size, the report
    // is drawn as much smaller as it must be, and says so.
    FitReportFont(m_font, [&](const QFont &font) {
        // The bold font is derived again from each size tried, so both fonts end at the size the
        // kept layout was measured with.
        m_bold = font;
        m_bold.setBold(true);
        const QFontMetricsF normal = ReportFontMetrics(font), bold = ReportFontMetrics(m_bold);
        // Many cells repeat a text (limits, units): each is measured once.
        QHash<QString, double> widths[2];
        // The width cache lives for one layout call only, since its widths hold for one font size.
        // The taller of the two fonts sets the line height, so a row has room for either, and the
        // point size tells the layout whether the font is below the chosen one.
        m_layout = LayoutParameterReport(
            setup, m_content,
            [&](const QString &t, bool b) {
                // The bool picks the table: 0 for normal, 1 for bold.
                auto it = widths[b].constFind(t);
                if (it == widths[b].constEnd())
                    it = widths[b].insert(t, (b ? bold : normal).horizontalAdvance(t));
                return *it;
            },
            std::max(normal.height(), bold.height()), font.pointSizeF());
        return ReportFit{m_layout.columnsFit, double(m_layout.width), m_layout.neededWidth};
    });
}

double ParameterReportDocument::textWidth(const QString &text, bool bold) const
{
    return ReportTextWidth(bold ? m_bold : m_font, text);
}

QPageLayout ParameterReportDocument::pageLayout() const
{
    QPageLayout layout(pageSizeOfCode(m_layout.paperCode),
                       m_layout.portrait ? QPageLayout::Portrait : QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
    // With full page mode and zero margins the painter starts at the paper's corner. The report's
    // own margins are added once, by the translation in paintPage.
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

// Picks the bold font by address, so `font` must be m_bold itself; a copy of it would be drawn as
// normal text. The returned reference is to a cached font that changes when a device of another
// resolution is painted on.
const QFont &ParameterReportDocument::fontFor(QPainter &painter, const QFont &font) const
{
    // The painter is scaled to report units: a point is 96/72 units.
    const int dpi = painter.device() && painter.device()->logicalDpiY() > 0 ? painter.device()->logicalDpiY() : 96;
    // The cache starts at 0, which no device yields here, so the first call fills it. Resolution
    // is a sufficient key because the fonts no longer change after construction.
    if (dpi != m_scaledDpi) {
        m_scaledDpi = dpi;
        m_scaledFont = m_font;
        // At 300 dots per inch 8 points become 2.56; the painter's scale of 300/96 brings them
        // back to 8 on paper. Without this the scale would enlarge the text a second time.
        m_scaledFont.setPointSizeF(m_font.pointSizeF() * 96.0 / dpi);
        m_scaledBold = m_bold;
        m_scaledBold.setPointSizeF(m_bold.pointSizeF() * 96.0 / dpi);
    }
    return &font == &m_bold ? m_scaledBold : m_scaledFont;
}

void ParameterReportDocument::drawText(QPainter &p, const QFont &f, const QRectF &r, int flags,
                                       const QString &text) const
{
    if (text.isEmpty())
        return;
    const QFont &scaled = fontFor(p, f);
    if (p.font() != scaled)
        p.setFont(scaled);
    // The rectangle only aligns the text: a longer one runs past its edges. Line feeds do not
    // start a new line.
    p.drawText(r, flags | Qt::TextDontClip | Qt::TextSingleLine, text);
}

// Draws the text centred on the rectangle's middle and starting at its top; its width and height
// do not limit the drawing. The caller has to clip.
void ParameterReportDocument::drawLed(QPainter &p, const QRectF &r, const QString &text) const
{
    // One character cell is as high as the font size in units: 8 points give 10.67, a cell 6.61
    // wide and strokes 0.93 thick. The lower limit of 0.6 keeps strokes visible at small sizes.
    const double h = m_font.pointSizeF() * 96.0 / 72.0;
    const double cw = h * 0.62;
    const double total = cw * text.size();
    double x = r.center().x() - total / 2;
    const double y = r.top();
    const double t = qMax(0.6, cw * 0.14);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (QChar c : text) {
        const quint8 code = ledSegments(c);
        const double w = cw * 0.72;
        const double x0 = x + cw * 0.1;
        const double half = h * 0.45;
        // The order is that of the code's bits, bit 0 for a up to bit 6 for g, so entries must not
        // be rearranged.
        const QRectF seg[7] = {
            {x0 + t / 2, y, w - t, t},                  // a
            {x0 + w - t, y + t / 2, t, half - t},       // b
            {x0 + w - t, y + half + t / 2, t, half - t}, // c
            {x0 + t / 2, y + 2 * half - t, w - t, t},   // d
            {x0, y + half + t / 2, t, half - t},        // e
            {x0, y + t / 2, t, half - t},               // f
            {x0 + t / 2, y + half - t / 2, w - t, t},   // g
        };
        if (code) {
            for (int s = 0; s < 7; ++s)
                if (code & (1u << s))
                    p.drawRect(seg[s]);
            // The top bit is the decimal point, set in the gap before the next character so that
            // it takes no cell of its own.
            if (code & 0x80)
                p.drawRect(QRectF(x0 + w + t * 0.4, y + 2 * half - t, t, t));
        } else if (!c.isSpace()) {
            // Text needs a pen while the segments are filled without an outline, so the pen is
            // switched on for this character and off again.
            p.setPen(Qt::black);
            drawText(p, m_font, QRectF(x, y - 3, cw, h), Qt::AlignHCenter | Qt::AlignTop, QString(c));
            p.setPen(Qt::NoPen);
        }
        x += cw;
    }
    p.restore();
}

void ParameterReportDocument::paintPage(QPainter &p, int page) const
{
    const ReportLayout &l = m_layout;
    const ParameterReportContent &c = m_content;
    const int h = l.rowHeight;
    const double lh = l.lineHeight;
    p.save();
    // A margin of 10 mm moves the origin by 37.8 units; from here coordinates are those of the
    // layout.
    p.translate(l.marginLeft * kUnitsPerMm, l.marginTop * kUnitsPerMm);
    QPen pen(Qt::black);
    pen.setWidthF(1.0);
    p.setPen(pen);
    const int top = Qt::AlignTop;

    // Page header.
    for (qsizetype i = 0; i < l.headerLines.size(); ++i)
        drawText(p, m_font, QRectF(l.headerLeft, l.headerInset + i * lh, l.width, lh), Qt::AlignLeft | top,
                 l.headerLines[i]);
    if (c.showDate)
        drawText(p, m_font, QRectF(l.dateLeft, l.headerInset, 60, lh), Qt::AlignLeft | top, reportDateText(c.stamp));
    if (c.showTime)
        drawText(p, m_font, QRectF(l.timeLeft, l.headerInset, 40, lh), Qt::AlignLeft | top, reportTimeText(c.stamp));

    // Column header.
    const double w = l.width;
    double y = l.columnHeaderTop();
    auto verticals = [&](double y0, double height) {
        for (int k = 0; k < 10; ++k) {
            if (k == 3 && !l.shipment)
                continue;
            p.drawLine(QPointF(l.lines[static_cast<size_t>(k)], y0),
                       QPointF(l.lines[static_cast<size_t>(k)], y0 + height));
        }
    };
    p.drawLine(QPointF(0, y), QPointF(w, y));
    p.drawLine(QPointF(0, y + h - 1), QPointF(w, y + h - 1));
    // This line lies exactly on the top of the first row. With a header and rows 15 high, the
    // three lines are at 15, 29 and 33, and the rows start at 33.
    p.drawLine(QPointF(0, y + h + 3), QPointF(w, y + h + 3));
    verticals(y, h + 3);
    for (int col = 0; col < RepCol::Count; ++col) {
        if (col == RepCol::Shipment && !l.shipment)
            continue;
        const ReportBox &b = l.caption[static_cast<size_t>(col)];
        // A caption missing from the list comes back empty and is not drawn.
        drawText(p, col == RepCol::Value ? m_bold : m_font, QRectF(b.left, y + l.captionInset, b.width, lh),
                 Qt::AlignHCenter | top, c.captions.value(col));
    }

    // Rows.
    const int first = page * l.rowsPerPage;
    // With 50 rows and 40 to a page, page 1 draws rows 40 to 49. A page past the end gets its
    // header and footer but no rows.
    const int last = qMin(static_cast<int>(c.rows.size()), first + l.rowsPerPage);
    y = l.firstRowTop();
    for (int r = first; r < last; ++r, y += h) {
        const ReportCells &cells = c.rows[r];
        // The cells of the row before leave their own text colour in the pen, so the line pen is
        // set again.
        p.setPen(pen);
        p.drawLine(QPointF(0, y), QPointF(w, y));
        // The bottom line coincides with the next row's top line; the last row needs it to close
        // the table.
        p.drawLine(QPointF(0, y + h), QPointF(w, y + h));
        verticals(y, h);
        // A title longer than its column is cut at the column's lines
        // rather than written over its neighbours.
        p.save();
        // The clip is set inside its own save and restore, or it would also hide the other columns
        // of the row.
        p.setClipRect(QRectF(l.lines[0], y, l.lines[1] - l.lines[0], h));
        drawLed(p, QRectF(l.dataCentre[RepCol::Title] - 50, y + l.textInset, 100, h), cells[RepCol::Title]);
        p.restore();
        for (int col = RepCol::ComNo; col < RepCol::Count; ++col) {
            if (col == RepCol::Shipment && !l.shipment)
                continue;
            const ReportBox &room = l.inner[static_cast<size_t>(col)];
            const QString &text = cells[static_cast<size_t>(col)];
            const ReportBox &b = l.data[static_cast<size_t>(col)];
            const int centre = l.dataCentre[static_cast<size_t>(col)];
            const QFont &f = col == RepCol::Value ? m_bold : m_font;
            p.setPen(col == RepCol::Value ? m_valueColor : QColor(Qt::black));
            switch (col) {
            case RepCol::Name:
                // A name longer than its column ends in an ellipsis there.
                drawText(p, f, QRectF(b.left, y + l.textInset, b.width, lh), Qt::AlignLeft | top,
                         ReportElidedText(f, text, b.width));
                break;
            case RepCol::ComNo:
            case RepCol::Notes: {
                // Centred on the column, kept inside it.
                const double half = std::min(50.0, room.width / 2);
                // As half is at most half the room, the upper bound does not fall below the lower.
                // With room from 100 to 220 and the centre at 165, the box starts at 115; with a
                // room only 60 wide it fills the room.
                const double left = std::clamp(centre - half, room.left, room.left + room.width - 2 * half);
                drawText(p, f, QRectF(left, y + l.textInset, 2 * half, lh), Qt::AlignHCenter | top, text);
                break;
            }
            default:
                // Right-aligned on the right edge of the column's widest value.
                drawText(p, f, QRectF(b.left + b.width - 200, y + l.textInset, 200, lh), Qt::AlignRight | top,
                         text);
                break;
            }
        }
    }

    // Page footer: the page number, and what did not fit.
    p.setPen(pen);
    if (c.showPageNo)
        drawText(p, m_font, QRectF(l.pageNoLeft, l.footerTop() + 10, 80, lh), Qt::AlignLeft | top,
                 QStringLiteral("%1/%2").arg(page + 1).arg(pageCount()));
    // Notices start one line below the page number's place, which stays free even when no number
    // is shown.
    for (qsizetype i = 0; i < l.noticeLines.size(); ++i)
        drawText(p, m_font, QRectF(l.headerLeft, l.footerTop() + 10 + (i + 1) * lh, l.width, lh),
                 Qt::AlignLeft | top, l.noticeLines[i]);
    p.restore();
}

bool PaintReportPages(QPagedPaintDevice &device, const QPageLayout &layout, int pages,
                      const std::function<void(QPainter &, int)> &paintPage, QString *error)
{
    // The layout is set before painting begins so that the first page already has it.
    device.setPageLayout(layout);
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("The output cannot be opened.");
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double sx = device.logicalDpiX() / 96.0;
    const double sy = device.logicalDpiY() / 96.0;
    for (int page = 0; page < pages; ++page) {
        // The device opens with its first page, so a new one is started only between pages; asking
        // for it at page 0 would leave a blank sheet in front.
        if (page > 0 && !device.newPage()) {
            if (error)
                *error = QStringLiteral("A new page cannot be started.");
            painter.end();
            return false;
        }
        // Saved and restored around each page, otherwise the scale would multiply from page to
        // page.
        painter.save();
        painter.scale(sx, sy);
        paintPage(painter, page);
        painter.restore();
    }
    // Finishing can fail too, so success is reported only after the painter has ended.
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("The output cannot be written.");
        return false;
    }
    return true;
}

bool PaintParameterReport(QPagedPaintDevice &device, const ParameterReportDocument &doc, QString *error,
                          int pageLimit)
{
    // A limit above the page count is cut to it; a limit of 0 paints no page content.
    const int pages = pageLimit >= 0 ? qMin(pageLimit, doc.pageCount()) : doc.pageCount();
    return PaintReportPages(
        device, doc.pageLayout(), pages, [&doc](QPainter &painter, int page) { doc.paintPage(painter, page); },
        error);
}

bool WritePdfFile(const QString &path, const std::function<bool(QPagedPaintDevice &, QString *)> &paint,
                  QString *error)
{
    return saveFile(
        path,
        [&paint](QIODevice &device, QString *why) {
            // The writer is local to the callback, so it is finished with the device before
            // saveFile continues. The resolution is set before painting, since the page scale is
            // read from it.
            QPdfWriter writer(&device);
            writer.setResolution(300);
            writer.setCreator(QStringLiteral("QARVELT"));
            return paint(writer, why);
        },
        error);
}

bool WriteParameterReportPdf(const QString &path, const ParameterReportDocument &doc, QString *error)
{
    return WritePdfFile(
        path, [&doc](QPagedPaintDevice &device, QString *e) { return PaintParameterReport(device, doc, e); }, error);
}

QImage RenderPageImage(QSizeF paperMm, int dpi, const std::function<void(QPainter &)> &paint)
{
    // A4 at 96 dots per inch becomes 794 by 1123 pixels.
    const QSize px(qRound(paperMm.width() / 25.4 * dpi), qRound(paperMm.height() / 25.4 * dpi));
    QImage image(px, QImage::Format_RGB32);
    // The image must carry its resolution because fontFor reads it back from the device; otherwise
    // text would not match the painter's scale.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A new image holds undefined pixels until it is filled.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(dpi / 96.0, dpi / 96.0);
    paint(painter);
    return image;
}

QImage RenderReportPage(const ParameterReportDocument &doc, int page, int dpi)
{
    return RenderPageImage(doc.layout().paperMm, dpi, [&](QPainter &painter) { doc.paintPage(painter, page); });
}

} // namespace qvl
