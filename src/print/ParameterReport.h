#pragma once
// The parameter report's content: which parameters it lists (the table's
// display range and view filters), the text of each column, the header line
// and the column captions. Widget-free; the layout (print/ReportLayout) and
// the painter (print/ReportPainter) turn it into pages, and the spreadsheet
// export uses the same rows and texts.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace qvl {

struct PageSetupState;

// The report's columns, left to right.
namespace RepCol {
enum : int { Title, ComNo, Name, Value, Shipment, Low, High, Unit, Notes, Count };
}
using ReportCells = std::array<QString, RepCol::Count>;

// The table's view as the report follows it.
struct ReportView {
    bool changedOnly = false; // 'Changed' Only
    bool blind = false;       // Blind
    bool quick = false;       // Quick
    bool cv = false;          // Current / Voltage
    int userLevel = 0;
    int lastIndex = -1;       // the last parameter the table shows
};
// The view the table shows now.
ReportView currentReportView();

// Whether parameter `index` is listed under the view ('Changed' Only,
// Blind, Quick and the access level, in that order).
bool IsPrintable(int index, const ReportView &view);
// The listed parameters, counted anew at every call.
QList<int> PrintableParameters(const ReportView &view);

// The text of one column for parameter `index`. A value that is not a
// number, or a divisor that is 0 or not a number, gives "-".
QString ReportCell(int column, int index, const ReportView &view, bool clearValue);
ReportCells ReportRow(int index, const ReportView &view, bool clearValue);

// The standard value's raw text of a communication number, following
// references to other parameters; empty when a reference leads to a number
// that is not in the table or goes round.
QString ReportShipmentRaw(const QString &comNo);

// The comment cut to `maxBytes` bytes of the system code page without
// splitting a character (a character outside Windows-1252 counts two bytes,
// as in the double-byte code pages).
QString CutComment(const QString &comment, int maxBytes = 90);

// The header line from its parts: T the type and capacity form, C the CPU
// version, X the multi-rating and time-unit suffix (", A, U"), K the comment.
QString ComposeHeaderLine(const QString &t, const QString &c, const QString &x, const QString &k, bool typeForm,
                          bool cpu, bool comment);
// The AUL and time-unit suffix of the current drive (", " + A, ", " + U).
QString SettingSuffix();
// The header line of the current drive under the page setup.
QString ParameterReportHeader(const PageSetupState &setup);

// The nine column captions of the language file.
QStringList ReportCaptions();

// One preparation of the parameter report.
struct ParameterReportContent {
    QString header;
    bool showDate = true;
    bool showTime = true;
    bool showPageNo = true;
    bool shipment = false; // the standard-value column is printed
    QDateTime stamp;       // the date and time printed
    QStringList captions;
    QList<ReportCells> rows;
    // Said in the footer when the report is printed smaller than chosen
    // ("%1": the size it is printed at).
    QString noFitNotice;

    // The same report but perhaps for the date and time it was made at.
    bool sameReportAs(const ParameterReportContent &other) const
    {
        return header == other.header && showDate == other.showDate && showTime == other.showTime &&
               showPageNo == other.showPageNo && shipment == other.shipment && captions == other.captions &&
               rows == other.rows && noFitNotice == other.noFitNotice;
    }
};
// The words for a report printed smaller than chosen.
QString ReportNoFitNotice();
ParameterReportContent PrepareParameterReport(const PageSetupState &setup, const ReportView &view,
                                              const QDateTime &stamp);

// Set while the report is prepared or printed: its window refuses to close.
struct ReportState {
    bool ParameterPrinting = false;
    void reset() { *this = ReportState(); }
};
extern ReportState Report;

// Sets ParameterPrinting for a scope and clears it on every way out.
class ParameterPrintingScope {
public:
    ParameterPrintingScope() { Report.ParameterPrinting = true; }
    ~ParameterPrintingScope() { Report.ParameterPrinting = false; }
    ParameterPrintingScope(const ParameterPrintingScope &) = delete;
    ParameterPrintingScope &operator=(const ParameterPrintingScope &) = delete;
};

} // namespace qvl
