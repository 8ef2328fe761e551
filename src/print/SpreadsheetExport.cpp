/*
 * Turns the parameter list into an .xlsx workbook. ExportToExcel asks for a name, collects page
 * setup, report view and captions into a ParameterSheet and hands that value to
 * WriteParameterSheet, which does the work with libxlsxwriter. The number of captions fixes the
 * number of columns written, so captions and row cells have to be built in the same order. The
 * workbook is first written to a temporary file, which replaces the target only after the workbook
 * has closed without error.
 */
#include "print/SpreadsheetExport.h"

#include <QFile>
#include <xlsxwriter.h>

#include "model/Datas.h"
#include "model/Language.h"
#include "model/WaitCursor.h"
#include "platform/MessageService.h"
#include "platform/SaveFile.h"
#include "print/PageSetup.h"
#include "print/ParameterReport.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "table/ParaTable.h"

namespace qvl {

namespace {

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

} // namespace

QStringList TableColumnCaptions()
{
    QStringList captions;
    const ParaTable *table = ParaTable::instance();
    // Indexed by grid column, so the loop bound must follow its length. With no table, or an empty
    // header cell, column 4 for example takes message 139.
    static const int kMessages[] = {21, 22, 23, 25, 139, 26, 27, 28, 140};
    for (int c = 0; c < 9; ++c) {
        const QString grid = table ? table->StringGrid1.Cells(c, 0) : QString();
        captions.append(grid.isEmpty() ? Msg(kMessages[c]) : grid);
    }
    return captions;
}

ParameterSheet BuildParameterSheet(const PageSetupState &setup, const ReportView &view,
                                   const QStringList &gridCaptions, bool shipment, const QDateTime &stamp)
{
    ParameterSheet s;
    s.header = ParameterReportHeader(setup);
    s.datePrint = setup.DayPrint;
    s.timePrint = setup.TimePrint;
    s.stamp = stamp;
    s.decimalComma = App.DecimalComma;
    // The two lists run in parallel: entry n of gridColumns gives the caption for entry n of
    // reportColumns. Without shipment, column 4 is missing from both and the sheet has 8 columns
    // instead of 9.
    QList<int> gridColumns = {0, 1, 2, 3};
    QList<int> reportColumns = {RepCol::Title, RepCol::ComNo, RepCol::Name, RepCol::Value};
    if (shipment) {
        gridColumns.append(4);
        reportColumns.append(RepCol::Shipment);
    }
    gridColumns << 5 << 6 << 7 << 8;
    reportColumns << RepCol::Low << RepCol::High << RepCol::Unit << RepCol::Notes;
    // value() gives an empty caption for a missing index, so a short caption list does not change
    // the column count.
    for (int g : gridColumns)
        s.captions.append(gridCaptions.value(g));
    for (int i : PrintableParameters(view)) {
        QStringList row;
        for (int c : reportColumns)
            row.append(ReportCell(c, i, view, setup.ClearValue));
        s.rows.append(row);
    }
    return s;
}

QString XlsxFileName(const QString &chosen)
{
    // A name shorter than five characters is compared whole and gets the extension. "list.xls"
    // becomes "list.xls.xlsx".
    if (chosen.right(5).toUpper() == QStringLiteral(".XLSX"))
        return chosen;
    return chosen + QStringLiteral(".xlsx");
}

double SheetDateSerial(const QDate &date)
{
    // Counting from 30 December 1899 makes 1 March 1900 day 61, which agrees with spreadsheets
    // that count a 29 February 1900.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

double SheetTimeFraction(const QTime &time)
{
    // The integer division drops the milliseconds first: 12:00:00.900 gives 43200 seconds, and so
    // 0.5.
    return time.msecsSinceStartOfDay() / 1000 / 86400.0;
}

bool WriteParameterSheet(const QString &path, const ParameterSheet &sheet, QString *error)
{
    SaveTemporary temporary(path);
    if (temporary.path().isEmpty()) {
        if (error)
            *error = temporary.error();
        return false;
    }
    const QByteArray tempPath = QFile::encodeName(temporary.path());

    lxw_workbook *book = workbook_new(tempPath.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("The workbook cannot be made.");
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    lxw_format *text = workbook_add_format(book);
    // "@" is the spreadsheet's text format, so a value with leading zeros keeps them when its cell
    // is edited.
    format_set_num_format(text, "@");
    lxw_format *led = workbook_add_format(book);
    format_set_num_format(led, "@");
    format_set_font_name(led, "KX120LED");
    lxw_format *right = workbook_add_format(book);
    format_set_num_format(right, "@");
    format_set_align(right, LXW_ALIGN_RIGHT);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, sheet.decimalComma ? "yyyy.mm.dd" : "yyyy/mm/dd");
    lxw_format *time = workbook_add_format(book);
    format_set_num_format(time, "h:mm");

    const int L = sheet.columnCount();
    // Column indexes start at 0, so this widens the third column, the parameter name.
    worksheet_set_column(ws, 2, 2, 30, nullptr);
    worksheet_write_string(ws, 0, 0, utf8(sheet.header).constData(), nullptr);
    for (int c = 0; c < L; ++c)
        worksheet_write_string(ws, 1, static_cast<lxw_col_t>(c), utf8(sheet.captions[c]).constData(), nullptr);
    // Date and time share the header's row, above the last two columns: indexes 7 and 8 on a
    // nine-column sheet.
    if (sheet.datePrint && L >= 2)
        worksheet_write_number(ws, 0, static_cast<lxw_col_t>(L - 2), SheetDateSerial(sheet.stamp.date()), date);
    if (sheet.timePrint && L >= 1)
        worksheet_write_number(ws, 0, static_cast<lxw_col_t>(L - 1), SheetTimeFraction(sheet.stamp.time()), time);
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        const QStringList &row = sheet.rows[r];
        for (int c = 0; c < L; ++c) {
            // With 9 columns, indexes 3 to 7 (set value to unit) are right-aligned and the notes
            // in 8 are not; with 8 columns the range ends at 6.
            lxw_format *f = c == 0 ? led : (c >= 3 && c <= L - 2 ? right : text);
            worksheet_write_string(ws, static_cast<lxw_row_t>(r + 2), static_cast<lxw_col_t>(c),
                                   utf8(row.value(c)).constData(), f);
        }
    }
    // Closing writes the file and frees the workbook with its sheet and formats, so none of them
    // may be used afterwards. Write errors show up here.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(closed));
        return false;
    }
    return temporary.replaceTarget(error);
}

void ExportToExcel()
{
    FileDialogRequest request;
    request.filter = LangText(QStringLiteral("Main"), QStringLiteral("File5"),
                              QStringLiteral("Excel Files (*.xlsx)|*.xlsx"));
    request.title = LangText(QStringLiteral("Main"), QStringLiteral("ToolB25"), QStringLiteral("Excel Output"));
    request.folder = App.SaveFolder;
    request.defaultExtension = QStringLiteral("xlsx");
    const QString chosen = messageService().saveFileName(request);
    if (chosen.isEmpty())
        return;
    const QString name = XlsxFileName(chosen);
    bool written = false;
    {
        // The inner block ends the wait cursor before a message box opens.
        WaitCursor wait;
        const ParameterSheet sheet = BuildParameterSheet(PageSetup, currentReportView(), TableColumnCaptions(),
                                                         QVLOption.ParaShipment.Checked(),
                                                         QDateTime::currentDateTime());
        QString error;
        written = WriteParameterSheet(name, sheet, &error);
    }
    if (written)
        showMessage(Msg(161), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, Placement::mainWindow());
    else
        showMessage(name + QStringLiteral("\n\n") + Msg(160), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok,
                    Placement::mainWindow());
}

} // namespace qvl
