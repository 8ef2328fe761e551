#pragma once
// Parameter files: the "###" layout the program writes (".qvl"), the older
// "##" and "#" layouts it still reads, and the comma-separated data lines
// that every reader of a parameter set splits with SplitCsvLine.
//
// Widget-free: the caller passes what the windows hold (the comment of the
// page setup, whether the Blind view is on) and shows the outcome.
//
// "###" file, one line each, CR LF after every line:
//   0 "###"   1 type form   2 capacity form   3 CPU version   4 language
//   5 comment ("No Comments." when empty)   6 blind view ("1"/"0")
//   7 blind count   8.. data lines "ComNo,Value,SelectIndex,BlindMark"
// "##": 0 "##", 1 type, 2 capacity, 3 comment, 4 blind view, 5 blind count,
//   data from 6.  "#": 0 "#", 1 type, 2 capacity, 3 comment, data from 4.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <utility>

#include "model/CellNumbers.h"

namespace qvl {

// The comment line of a file whose comment is empty.
inline const QString NoCommentsText = QStringLiteral("No Comments.");

// A file holds at most this many data lines: the rows of the model.
constexpr int kMaxDataLines = 3000;

// The lines of a parameter file are short: a data line is
// "ComNo,Value,SelectIndex,BlindMark", a header line a type form, a
// capacity, a CPU version or a comment of at most 90 characters. Even with
// blanks around the fields no layout has a line of this length. The readers
// read at most this much of a line, so that a field of megabytes costs
// nothing: what is read of it is refused or quoted as any other.
constexpr qsizetype kMaxLineLength = 256;
inline QString LineToRead(const QString &line)
{
    return line.size() <= kMaxLineLength ? line : line.left(kMaxLineLength);
}

// Splits one comma-separated line into `fields` (emptied first). Outside
// double quotes a comma ends a field and white space is dropped; inside them
// every character is kept; "" gives one '"' inside and outside quotes. The
// last field is always added, so a line gives at least one field.
void SplitCsvLine(const QString &line, QStringList &fields);

// Field n (counted from 1) of a split line; empty beyond the last field.
QString CsvField(const QStringList &fields, int n);

// ParseRawValue, the raw value as the files hold it, is model/CellNumbers'.

// A text of a file as a box quotes it: at most a line's worth, the rest
// left out with "...". A field of a file can be megabytes long.
QString QuotedField(const QString &text);

// Rows named in a box, one a line: at most kListedRows of them, then how
// many more there are.
constexpr int kListedRows = 20;
QString ListedRows(const QStringList &rows);

// The values a reader puts into the parameter set are checked together once
// it has put them all in, so that a limit referring to another parameter is
// judged by the value the file gives that parameter, and the limits are
// those of the settings the file gave (the time unit, the multi-rating). A
// value outside its row's size or limits is not taken: the row gets back
// its marks and, where its definition is still the one it had before the
// reader, its value; a row the file's settings gave another definition
// takes the value those settings give it (its shipment value), since the
// value it had means something else under them. Its limits and format are
// always those of the present settings. One check serves every reader.
class FileValueCheck {
public:
    // Before a reader writes row `index` (of parameter index): the first
    // call for a row keeps what it holds; `fileText` is the value as the
    // file gives it, named when it is refused.
    void take(int index, const QString &fileText);
    // Refuses every taken row whose value does not fit (again after each
    // refusal, since a restored value may be another row's limit). The
    // refused rows as "ComNo = value", in the order they were taken.
    QStringList refuseOutOfRange();

private:
    struct Kept {
        int index;
        QString fileText;
        QStringList cells;      // the UPara row before the reader
        QStringList definition; // the ParaDat row before the reader
        QString blindSnapshot;
        bool refused = false;
    };
    QList<Kept> m_rows;
    QHash<int, qsizetype> m_at;
};

// The rows of the parameter set whose value lies outside their size or
// limits, as "ComNo = value  (low .. high)" in the table's units: after a
// load, a limit that follows another parameter may have moved below or
// above a value the file did not give.
QStringList RowsOutsideLimits();
// One row of RowsOutsideLimits: empty when parameter `index` lies within.
QString RowOutsideLimits(int index);
// The heading of such a list: "These parameters now lie outside ...".
QString ValuesOutsideText();

// The one box after a load that tells what the rules of the settings it
// changed did (`ruleText`, RuleResetText), names the lines of the file it
// did not read as they stand (`notes`, ParaDataLines and the writer-unit
// reader), the values it did not take, and the rows that now lie outside
// their limits (RowsOutsideLimits); nothing when there are none of them.
void ReportRefusedValues(const QString &path, const QStringList &refused, const QStringList &notes = {},
                         const QString &ruleText = QString());

// The notes of a reader about numbers that a file gives more than once:
// "<ComNo>: lines <a>, <b>; <which> is taken" for every repeated number, in
// the order of their first line. `numbers` holds each line's number and
// its line (counted from 1); numbers are compared without regard to case.
QStringList RepeatedNumberNotes(const QList<std::pair<QString, int>> &numbers, bool firstTaken);

// The questions of the readers when a line cannot be used (OK skips the
// line, Cancel stops the reading); both return IdOk or IdCancel.
// A number the type does not have:
int AskUnknownParameter(const QString &comNo);
// A value that is not a whole number (message 42).
int AskValueNotNumber(const QString &comNo, const QString &value);

struct FileWriteResult {
    bool ok = false;
    QString error; // the platform's reason when !ok
};

// The lines of a "###" file of the current parameter set (without line
// ends). Refills MainData.ParaNoList/ParaValueList with the identification
// numbers of the current type, which are always written; every other row is
// written when it is changed or SaveNotChgPara is off, or with `everyRow`.
QStringList ParaFileLines(const QString &comment, bool blindView, bool everyRow = false);

// Writes the current parameter set as a "###" file to `path`, in one
// atomic write: when it fails, the old file stays as it was and the result
// tells why. The model is not changed.
FileWriteResult SaveParaFile(const QString &path, const QString &comment, bool blindView, bool everyRow = false);

enum class ParaFileLayout {
    Unknown,     // none of the three header marks
    ThreeHash,   // "###"
    TwoHash,     // "##"
    OneHash,     // "#"
};

// What the header of a parameter file says. Reading it changes nothing.
struct ParaFileHeader {
    ParaFileLayout layout = ParaFileLayout::Unknown;
    QString typeForm;
    QString capaForm;      // "-xxxxP": identify from the identification parameters
    QString cpuVer;        // "###" only
    QString comment;       // "No Comments." reads as empty
    // "###" and "##" only; a "#" file keeps the values the program had.
    std::optional<int> blindView;
    std::optional<int> blindCount;
    int firstDataLine = 0;
    QString error;         // why the header could not be read (empty when it could)

    bool valid() const { return layout != ParaFileLayout::Unknown && error.isEmpty(); }
};

// Line 0 tells the layout; Unknown for anything but the three marks.
ParaFileLayout ParaFileLayoutOf(const QStringList &lines);

// Reads the header of a file's lines. A blind line that is not a whole
// number leaves `error` set (and the header not valid).
ParaFileHeader ReadParaFileHeader(const QStringList &lines);

// The data lines from `firstLine`: at most kMaxDataLines of them, and with
// `endAtDollar` (a parameter list) up to a line "$". Empty lines are passed
// over: the program writes none, and a file edited by hand may have one
// between its data lines, whose values are no less the user's. A line
// longer than kMaxLineLength is not read. The limit counts data lines, not
// file lines, so that the header does not cost a full table its last rows.
// `notes` (when given) names the lines not read and the numbers given more
// than once (the last is taken), for ReportRefusedValues.
QStringList ParaDataLines(const QStringList &lines, int firstLine, bool endAtDollar = false,
                          QStringList *notes = nullptr);

// Before the data lines of an opened text file are loaded: every parameter
// of the type back to its shipment value, with "ChangeIndex", "BlindIndex"
// and its blind snapshot entry "0". The rows of `keepNumbers` (exact: the
// CPU number and revision while their switches are off) are left alone, and
// so is a row whose shipment value cannot be found (its box is shown). False
// when such a row was met.
bool ResetToShipmentValues(const QStringList &keepNumbers = {});

// How the data lines of an opened file go into the model.
struct ParaLoadOptions {
    // The blind count in effect: the header's, or the program's own for a
    // "#" file or a parameter list. At 1 or more field 4 sets "BlindIndex".
    int blindCount = 0;
    // Numbers whose lines are skipped: the CPU number while the CPU switch
    // is off, the revision number while the revision switch is off (exact).
    QStringList skipNumbers;
    // Capacity-dependent numbers (CapPara, CapParaR) skipped while the
    // capacity switch is off (without regard to case).
    QStringList skipCapacityNumbers;
    // The multi-rating number when the capacity switch is off and the type
    // has one: a value the current capacity does not allow is replaced.
    QString aulComNo;
    // Every other row back to its shipment value first (ResetToShipmentValues
    // but the skipNumbers), in the same change of values as the lines.
    bool resetToShipment = false;
};

struct ParaLoadResult {
    int loaded = 0;          // rows that took a line's value
    bool cancelled = false;  // the user stopped the load; lines after it were not read
    QStringList refused;     // values outside their size or limits, "ComNo = value"
};

// Puts data lines into UPara: "Value" (field 2), "SelectIndex" (field 3,
// empty as "0"), "BlindIndex" (field 4 by the blind count), "ChangeIndex",
// and "0" into the write, hex, one-select and error marks. A number the
// type does not have, or a value that is not a whole number, asks whether
// to skip the line (OK) or stop (Cancel); the lines before a Cancel stay
// loaded. The values pass the value store as one change: the capacity
// rules of a multi-rating or time unit they give (after its substitute)
// apply once and keep the values the lines give. Once all lines are in, a
// value outside its size or limits is not taken (FileValueCheck). Resets
// the other rows only with resetToShipment.
ParaLoadResult LoadParaDataLines(const QStringList &dataLines, const ParaLoadOptions &options);

} // namespace qvl
