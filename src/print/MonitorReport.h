#pragma once
// The monitor report: the recording's chart picture, the display and
// trigger settings, the file comment, one table row per active channel
// (its values unscaled from the plotted ones) and the free memo. The
// content is built from plain values the monitoring window hands over, so
// it is widget-free; MonitorReportDocument lays it out from the page setup
// and draws it on any paged device or into an image.
//
// Also here: the checks of the print window's time range and the time
// labels the monitor chart carries while a range picture is taken.

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <array>
#include <cmath>
#include <functional>

#include "print/ReportLayout.h"

class QPainter;
class QPagedPaintDevice;

namespace qvl {

struct PageSetupState;

// One monitor channel as the report reads it.
struct MonitorReportChannel {
    bool active = false;      // its select box is checked and visible
    QColor color = Qt::black; // its series colour
    QString title;            // the item box's text
    QString multiText;        // the multiplier edit's text
    QString offsetText;       // the offset edit's text
    QString unitCaption;      // the unit label, "(V)"
    double monMulti = 1;      // plotted = value x monMulti + monOffset
    double monOffset = 0;
    QList<double> y;          // the plotted values of its series
    QList<bool> unread;       // per value of y: its sample was not read (drawn
                              // with a stand-in value); missing means read
};

// A value of channel `ch` as text, with the decimals of its item.
using MonitorValueFormat = std::function<QString(int ch, double x)>;

constexpr int kMonitorReportColumns = 10;
using MonitorReportCells = std::array<QString, kMonitorReportColumns>;

struct MonitorReportRow {
    int channel = 0;
    QColor color;
    MonitorReportCells cells;
};

// (plotted - offset) / multiplier.
double UnscaleMonitorValue(double plotted, const MonitorReportChannel &c);
// "(V)" -> "V": the caption without its first and last character.
QString MonitorUnitText(const QString &caption);
// The text of column `column` (0-based) for channel `ch`; `lastSampleIndex`
// is the number of points of the last run: the final value is the point
// before it, "-" when there is no such point.
QString MonitorReportCell(int column, int ch, const QList<MonitorReportChannel> &channels, int lastSampleIndex,
                          const MonitorValueFormat &format);
// One row per active channel, in channel order.
QList<MonitorReportRow> MonitorReportRows(const QList<MonitorReportChannel> &channels, int lastSampleIndex,
                                          const MonitorValueFormat &format);
// The table's ten headings from the language file.
QStringList MonitorReportHeadings();

// The monitoring window's settings as the report prints them.
struct MonitorSettingsTexts {
    QString typeForm;          // type form followed by capacity form
    QString timeCaption, timeValue, timeUnit;
    QString zoomCaption, zoomValue, zoomUnit;
    QString trigSourceCaption, trigLevelCaption, trigSlopeCaption, trigDelayCaption;
    bool trigger = false;      // the Trigger box is checked
    QString trigSource, trigLevel, trigSlope, trigDelay;
    int zoomPosition = 100;
    QStringList memoLines;     // the free memo
};

// Header, settings block, comment and memo texts.
struct MonitorReportHeader {
    QString typeLine;
    bool showDate = true;
    bool showTime = true;
    QString comment;
    QString timeCaption, timeValue, zoomCaption, zoomValue;
    QString trigSourceCaption, trigSourceValue, trigLevelCaption, trigLevelValue;
    QString trigSlopeCaption, trigSlopeValue, trigDelayCaption, trigDelayValue;
    QString memo;
};
MonitorReportHeader FillMonitorReportHeader(const PageSetupState &setup, const MonitorSettingsTexts &s);

// One preparation of the report.
struct MonitorReportContent {
    MonitorReportHeader header;
    QStringList headings;
    QList<MonitorReportRow> rows;
    QImage chart; // the chart picture, stretched over its frame
    QDateTime stamp;
    // Said at the page's foot: the report printed smaller than chosen
    // ("%1": the size), and lines left off for want of room.
    QString noFitNotice;
    QString noRoomNotice;
};
// The words for lines left off the page.
QString MonitorNoRoomNotice();

// Positions in report units from the margin corner, for a printable width W.
struct MonitorReportLayout {
    QSizeF paperMm;
    int marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    int cellHeight = 15;
    int rowHeight = 15;           // a row: the cell height, or more where the font needs it
    double lineHeight = 16;       // one line of text
    double textInset = 2;         // a row's text below the row's top
    int fontSize = 9;
    int width = 0;                // W, the printable width
    int height = 0;               // the printable height
    std::array<int, 9> x{};       // the column lines
    double headerLeft = 0, dateLeft = 0, timeLeft = 0;
    std::array<ReportBox, kMonitorReportColumns> heading{};
    std::array<ReportBox, kMonitorReportColumns> cell{};
    double captionLeft = 0;       // the settings captions and the memo
    double timeValueLeft = 0, zoomValueLeft = 0, triggerValueLeft = 0;
    double settingsPitch = 16;    // from one settings line to the next
    // The header's, the comment's and the memo's lines, broken to their room.
    QStringList typeLines, commentLines, memoLines;
    double headerInset = 4, commentInset = 4;
    // Band tops.
    int chartTop = 0, settingsTop = 0, commentTop = 0, headingTop = 0, firstRowTop = 0, memoTop = 0;
    // What the page holds: the rows and memo lines that fit above the notice.
    int rowsShown = 0;
    int memoLinesShown = 0;
    double neededWidth = 0;
    bool columnsFit = true;
    QStringList noticeLines;
    int noticeTop() const { return height - static_cast<int>(std::ceil(noticeLines.size() * lineHeight)); }
};
// The column lines' share of the band width, as designed.
const std::array<double, 9> &MonitorColumnRatios();
// Lays the report out: the columns make room for their headings and the
// widest text each holds (the four value columns for the widest value of
// any of them), taking it from the title column; rows are as tall as the
// font needs; what does not fit on the page is left off and said. The font
// measures as `measure` says, a line `lineHeight` high (0: the design's 16)
// at `points` (0: the chosen size).
MonitorReportLayout LayoutMonitorReport(const PageSetupState &setup, const MonitorReportContent &content,
                                        const TextMeasure &measure, double lineHeight = 0, double points = 0);

class MonitorReportDocument {
public:
    MonitorReportDocument(MonitorReportContent content, const PageSetupState &setup);
    const MonitorReportContent &content() const { return m_content; }
    const MonitorReportLayout &layout() const { return m_layout; }
    QPageLayout pageLayout() const;
    int pageCount() const { return 1; }
    void paintPage(QPainter &painter, int page) const;
    double textWidth(const QString &text) const;

private:
    void drawText(QPainter &p, const QRectF &r, int flags, const QString &text) const;
    MonitorReportContent m_content;
    MonitorReportLayout m_layout;
    QFont m_font;
};

bool PaintMonitorReport(QPagedPaintDevice &device, const MonitorReportDocument &doc, QString *error);
bool WriteMonitorReportPdf(const QString &path, const MonitorReportDocument &doc, QString *error);
QImage RenderMonitorReportPage(const MonitorReportDocument &doc, int dpi);

// Set while the monitor report is prepared or printed: its window refuses
// to close. The scope clears it on every way out.
extern bool MonitorPrinting;
class MonitorPrintingScope {
public:
    MonitorPrintingScope() { MonitorPrinting = true; }
    ~MonitorPrintingScope() { MonitorPrinting = false; }
    MonitorPrintingScope(const MonitorPrintingScope &) = delete;
    MonitorPrintingScope &operator=(const MonitorPrintingScope &) = delete;
};

// The print window's time range.
enum class TimeRangeCheck { Ok, NotANumber, OutOfRange };
enum class TimeRangeEdit { Start, End };
struct TimeRangeResult {
    TimeRangeCheck check = TimeRangeCheck::Ok;
    TimeRangeEdit focus = TimeRangeEdit::Start; // the edit that gets the focus
    double start = 0, end = 0;
};
// Checks the typed range when `leaving` is left. The start must be below
// the end, no later than the shown end and no earlier than the shown span
// before the shown start; the end no later than twice the shown end.
TimeRangeResult CheckPrintTimeRange(const QString &startText, const QString &endText, TimeRangeEdit leaving,
                                    double shownStart, double shownEnd);
// A time (seconds) as a chart position: 5 points a division of d seconds,
// time 0 at `shift` when the trigger point is used.
double PrintTimeToAxis(double t, double d, double shift);

} // namespace qvl
