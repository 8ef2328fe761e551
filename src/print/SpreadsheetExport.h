#pragma once
// The parameter list as a spreadsheet (".xlsx"): the report's header line,
// the table's column captions, the date and time as page setup asks, and
// one row per listed parameter with the report's column texts. Every text
// is written as a string (a text that looks like a formula stays a text).
// The file is written beside its target and renamed into place, so a
// failure leaves no partial file.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace qvl {

struct PageSetupState;
struct ReportView;

struct ParameterSheet {
    QString header;        // row 1, column 1
    QStringList captions;  // row 2
    bool datePrint = false;
    bool timePrint = false;
    QDateTime stamp;
    bool decimalComma = false;
    QList<QStringList> rows; // rows 3 ...
    int columnCount() const { return static_cast<int>(captions.size()); }
};

// The table grid's column captions (title, number, function, set value,
// standard value, lower and upper limit, unit, notes), as the table shows them.
QStringList TableColumnCaptions();

// The sheet of the current parameter set: the listed parameters of `view`,
// with the standard-value column when `shipment`.
ParameterSheet BuildParameterSheet(const PageSetupState &setup, const ReportView &view,
                                   const QStringList &gridCaptions, bool shipment, const QDateTime &stamp);

// "list" -> "list.xlsx"; a name ending in ".xlsx" in any case stays.
QString XlsxFileName(const QString &chosen);

// The spreadsheet day number of a date (5 January 2026 is 46027) and the
// fraction of a day of a time.
double SheetDateSerial(const QDate &date);
double SheetTimeFraction(const QTime &time);

// Writes the sheet. False with the reason when the file cannot be written;
// an existing file of that name then stays as it was.
bool WriteParameterSheet(const QString &path, const ParameterSheet &sheet, QString *error);

// "Excel Out": asks for the file name through the message service, writes
// the sheet of the current set and reports the outcome (message 161 when it
// is written; the file name and message 160 when it is not). Nothing happens
// when the dialog is cancelled.
void ExportToExcel();

} // namespace qvl
