/*
 * Chooses the writer, the preselected filter and the extension of a save, and writes the table as
 * CSV. The choices rest on the last four characters of the name in upper case and, for ".cfg", on
 * which filters the dialog offers. SaveAsPresetIndex and SaveAsWriterFor have to agree on the
 * filter positions: with both ".cfg" filters offered, the first means the writer unit and the
 * second the keypad.
 */
#include "files/SaveTargets.h"

#include "platform/TextFile.h"

namespace qvl {

namespace {

const QString kQvl = QStringLiteral(".QVL");
const QString kCsv = QStringLiteral(".CSV");
const QString kCfg = QStringLiteral(".CFG");

} // namespace

QString FileExtUpper(const QString &name)
{
    // "set.qvl" gives ".QVL", while "set.xlsm" gives "XLSM" without a dot and so matches no known
    // extension.
    return name.right(4).toUpper();
}

SaveWriter SaveWriterFor(const QString &extUpper, bool keypadFileOpen)
{
    if (extUpper == kCfg)
        return keypadFileOpen ? SaveWriter::KeypadCfg : SaveWriter::WriterUnitCfg;
    // A plain save has no table export: ".CSV" lands here too, unlike in SaveAsWriterFor.
    return SaveWriter::ParaFile;
}

SaveWriter SaveAsWriterFor(const QString &extUpper, bool writerUnitFilter, bool keypadFilter, int filterIndex)
{
    if (extUpper == kCsv)
        return SaveWriter::TableCsv;
    if (extUpper != kCfg)
        return SaveWriter::ParaFile;
    if (writerUnitFilter && keypadFilter) {
        if (filterIndex == SaveFilterFirstCfg)
            return SaveWriter::WriterUnitCfg;
        if (filterIndex == SaveFilterSecondCfg)
            return SaveWriter::KeypadCfg;
        return SaveWriter::NoCfgFilter;
    }
    // With a single ".cfg" filter its kind alone decides, and the filter index is ignored.
    if (writerUnitFilter)
        return SaveWriter::WriterUnitCfg;
    if (keypadFilter)
        return SaveWriter::KeypadCfg;
    return SaveWriter::NoCfgFilter;
}

int SaveAsPresetIndex(const QString &extUpper, bool writerUnitFilter, bool keypadFilter, bool keypadFileOpen,
                      int current)
{
    if (extUpper == kQvl)
        return SaveFilterParaFile;
    if (extUpper == kCsv)
        return SaveFilterTableCsv;
    if (extUpper == kCfg) {
        if (writerUnitFilter && keypadFilter)
            return keypadFileOpen ? SaveFilterSecondCfg : SaveFilterFirstCfg;
        if (writerUnitFilter || keypadFilter)
            return SaveFilterFirstCfg;
    }
    // Reached by an unknown extension, and by ".CFG" when neither of its filters is offered.
    return current;
}

QString WithSaveExtension(const QString &name, int filterIndex)
{
    const QString ext = FileExtUpper(name);
    if (ext == kQvl || ext == kCsv || ext == kCfg)
        return name;
    // The extension is appended, never exchanged: "set.v2" with the first ".cfg" filter becomes
    // "set.v2.cfg".
    switch (filterIndex) {
    case SaveFilterTableCsv: return name + QStringLiteral(".csv");
    case SaveFilterFirstCfg:
    case SaveFilterSecondCfg: return name + QStringLiteral(".cfg");
    default: return name + QStringLiteral(".qvl");
    }
}

QString CsvCell(const QString &cell, QChar separator)
{
    // Only the separator in use forces quotes, so "1,5" stays bare between semicolons. A cell 5"
    // becomes "5""".
    if (!cell.contains(separator) && !cell.contains(u'"') && !cell.contains(u'\n') && !cell.contains(u'\r'))
        return cell;
    QString quoted = cell;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QStringList TableCsvLines(const StringGrid &grid, bool withShipment, bool decimalComma)
{
    // Title, number, name, value, [shipment], low, high, unit, changed.
    constexpr int kShipmentColumn = 4;
    constexpr int kLastWritten = 8;
    const QChar separator = decimalComma ? u';' : u',';
    QStringList lines;
    lines.reserve(grid.RowCount());
    for (int row = 0; row < grid.RowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col <= kLastWritten && col < grid.ColCount(); ++col) {
            // Row 0 passes through the same skip, so titles and values stay aligned.
            if (col == kShipmentColumn && !withShipment)
                continue;
            cells << CsvCell(grid.Cells(col, row), separator);
        }
        lines << cells.join(separator);
    }
    return lines;
}

FileWriteResult SaveTableCsv(const QString &path, const StringGrid &grid, bool withShipment, bool decimalComma)
{
    FileWriteResult result;
    result.ok = writeTextLines(path, TableCsvLines(grid, withShipment, decimalComma), TextEncoding::Auto,
                               &result.error);
    if (result.ok)
        result.error.clear();
    return result;
}

} // namespace qvl
