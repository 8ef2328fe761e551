#pragma once
// What Save and Save As write: the writer that a file name's extension (and
// in Save As the dialog's filter) selects, the extension appended to a name
// that has none of the program's own, and the table export (".csv"): the
// table grid as it stands, one line per grid row.

#include <QString>
#include <QStringList>

#include "files/ParaFile.h"
#include "model/StringGrid.h"

namespace qvl {

// Save dialog filter indexes (from 1).
enum SaveFilter : int {
    SaveFilterParaFile = 1,
    SaveFilterTableCsv = 2,
    SaveFilterFirstCfg = 3, // writer-unit when offered, else keypad
    SaveFilterSecondCfg = 4, // keypad when both are offered
};

enum class SaveWriter {
    ParaFile,      // the "###" parameter file
    TableCsv,      // the table export
    WriterUnitCfg, // writer-unit configuration file
    KeypadCfg,     // keypad parameter file
    NoCfgFilter,   // a ".cfg" name for which the type offers no configuration filter
};

// The last four characters of a name, upper-cased (".QVL", ".CSV", ...).
QString FileExtUpper(const QString &name);

// Save: ".CFG" by the keypad flag, every other name the parameter file.
SaveWriter SaveWriterFor(const QString &extUpper, bool keypadFileOpen);
// Save As: ".CSV" the export; ".CFG" by the filters the type offers
// (writer-unit when MLD_flt, keypad when MIRVANT_CFG) and, with both, by the
// filter index; every other name the parameter file.
SaveWriter SaveAsWriterFor(const QString &extUpper, bool writerUnitFilter, bool keypadFilter, int filterIndex);
// The filter index Save As presets for the current file's extension;
// `current` when the extension presets none.
int SaveAsPresetIndex(const QString &extUpper, bool writerUnitFilter, bool keypadFilter, bool keypadFileOpen,
                      int current);
// A name whose extension is none of ".qvl", ".csv", ".cfg" gets one by the
// filter index: 2 ".csv", 3 or 4 ".cfg", else ".qvl". Others stay as they are.
QString WithSaveExtension(const QString &name, int filterIndex);

// One cell of the export: as it stands, or in double quotes (an inner quote
// doubled) when it holds the separator, a double quote or a line break.
QString CsvCell(const QString &cell, QChar separator);
// The export's lines: grid columns 0 to 3, 4 (the shipment value) only
// `withShipment`, 5 to 8; the blind column never. Separator ";" under a
// decimal comma, else ",".
QStringList TableCsvLines(const StringGrid &grid, bool withShipment, bool decimalComma);
// Writes the export in one atomic write (CR LF after every line).
FileWriteResult SaveTableCsv(const QString &path, const StringGrid &grid, bool withShipment, bool decimalComma);

} // namespace qvl
