#pragma once
// Parameter lists (".pcl"): a short list of values for a drive type family,
// without the header of a parameter file. The program only reads them.
//
//   0  type base: a type form without its part from "(" on; "-" is ignored
//   1  language: a key of the program ini's [Language]
//   2..  "ComNo,Value" data lines, up to the first empty line or a line "$",
//        at most 3000 of them
//
// The merge puts the listed values into the current parameter set and
// leaves everything else alone; the caller refreshes the table afterwards.

#include <QString>
#include <QStringList>

namespace qvl {

// The first data line of a list.
constexpr int kPclFirstDataLine = 2;

// Line 0 without its dashes.
QString PclTypeBase(const QStringList &lines);

// The checks before a list is read, in order: the type base must be a known
// type base and line 1 a language of the program ini (else message 67); the
// type base must occur within the current type form (else messages 9 and
// 86). A failed check shows its box and gives false.
bool PclCheck(const QStringList &lines);

struct PclMergeResult {
    bool read = false;       // the file was read and passed the checks
    bool cancelled = false;  // the user stopped at a line: nothing was merged
    int merged = 0;          // values stored; above 0 the set has an unsaved edit
    QStringList refused;     // values outside their size or limits, "ComNo = value"
    QStringList notes;       // lines not read as they stand (ParaDataLines)
    QString ruleText;        // the rows a setting of the list set back to shipment values
    QString error;           // why the file could not be read
};

// Merges the data lines of a list (already read and checked) into UPara:
// "Value", "ChangeIndex", and "0" into the write, hex, one-select and error
// marks; selection and blind marks stay. A number the type does not have or
// a value that is not a whole number asks whether to skip the line (OK) or
// stop (Cancel); Cancel changes no value at all. The values pass the value
// store as one change: a multi-rating or time unit the list gives applies
// its rules, the list's own values stay, whatever their order, and the
// rows the list does not give take the new shipment values (`ruleText`). A
// value outside its size or limits is not taken (FileValueCheck) and is
// named in `refused`.
PclMergeResult PclMergeLines(const QStringList &lines);

// Reads a list file, checks it and merges it. A file that cannot be read
// is reported in a box.
PclMergeResult PclFileRead(const QString &path);

} // namespace qvl
