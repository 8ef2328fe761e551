#pragma once
// Draws the parameter report's pages on any paged device (the preview's
// printer, a QPrinter, a QPdfWriter) or into an image, from its content and
// its layout. One painter serves every output, so the printed pages are the
// pages of the preview.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <functional>

#include "print/ParameterReport.h"
#include "print/ReportLayout.h"

class QPainter;
class QPagedPaintDevice;

namespace qvl {

class ParameterReportDocument {
public:
    // Lays the content out with the page setup's paper, margins, cell
    // height, font, font size and set-value colour. A font that is not
    // installed falls back to the system's.
    ParameterReportDocument(ParameterReportContent content, const PageSetupState &setup);

    const ParameterReportContent &content() const { return m_content; }
    const ReportLayout &layout() const { return m_layout; }
    int pageCount() const { return m_layout.pageCount(static_cast<int>(m_content.rows.size())); }
    // The whole paper, oriented, without margins of the device's own.
    QPageLayout pageLayout() const;

    // Draws page `page` (0-based). The painter draws in report units with
    // its origin at the paper's top-left corner.
    void paintPage(QPainter &painter, int page) const;

    // The width of a text in report units.
    double textWidth(const QString &text, bool bold) const;

private:
    const QFont &fontFor(QPainter &painter, const QFont &font) const;
    void drawText(QPainter &p, const QFont &f, const QRectF &r, int flags, const QString &text) const;
    void drawLed(QPainter &p, const QRectF &r, const QString &text) const;

    ParameterReportContent m_content;
    ReportLayout m_layout;
    QFont m_font;
    QFont m_bold;
    QColor m_valueColor;
    // The two fonts scaled for the device last painted on.
    mutable int m_scaledDpi = 0;
    mutable QFont m_scaledFont;
    mutable QFont m_scaledBold;
};

// Sets the device's page layout and draws every page (the first `pageLimit`
// pages when it is not negative). False with the reason when the device
// cannot be painted on.
bool PaintParameterReport(QPagedPaintDevice &device, const ParameterReportDocument &doc, QString *error,
                          int pageLimit = -1);
// The report font of page setup: its font where the system has it, else
// the system's general font; its size, or `defaultSize` for none.
QFont ReportFont(const PageSetupState &setup, int defaultSize);
// A text's width and a line's height of `font` in report units (measured
// at 96 dots per inch, where a pixel is a unit).
QFontMetricsF ReportFontMetrics(const QFont &font);
double ReportTextWidth(const QFont &font, const QString &text);
double ReportLineHeight(const QFont &font);
// `text` ending in an ellipsis where it is wider than `width`.
QString ReportElidedText(const QFont &font, const QString &text, double width);
// Whether a report's table fits its page at a font: the page's width and
// what the columns need.
struct ReportFit {
    bool fits = true;
    double width = 0, needed = 0;
};
// Sets `font` to its own size where `layout` (laying the report out at the
// font it is given) fits, else to the size that makes it fit.
void FitReportFont(QFont &font, const std::function<ReportFit(const QFont &)> &layout);
// Paints `pages` pages on `device` in 1/96 inch, one `paintPage` call each;
// false with the reason when the device cannot be painted on.
bool PaintReportPages(QPagedPaintDevice &device, const QPageLayout &layout, int pages,
                      const std::function<void(QPainter &, int)> &paintPage, QString *error);
// Writes a PDF file through `paint` (through a temporary file in the same
// folder, so a failure leaves an older file as it was).
bool WritePdfFile(const QString &path, const std::function<bool(QPagedPaintDevice &, QString *)> &paint,
                  QString *error);
// Writes the report as a PDF file.
bool WriteParameterReportPdf(const QString &path, const ParameterReportDocument &doc, QString *error);
// One page as an image of `dpi` dots per inch.
QImage RenderReportPage(const ParameterReportDocument &doc, int page, int dpi);
// A white page of `paperMm` at `dpi` with `paint` drawing on it in 1/96 inch.
QImage RenderPageImage(QSizeF paperMm, int dpi, const std::function<void(QPainter &)> &paint);

// "5 January 2026, 09:05" -> "2026/01/05" and "09:05": the header's date and time.
QString reportDateText(const QDateTime &stamp);
QString reportTimeText(const QDateTime &stamp);

} // namespace qvl
