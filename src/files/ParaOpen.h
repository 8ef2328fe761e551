#pragma once
// The open procedure of a parameter file, without its window: recognising
// the file by its content, checking the drive identity it names against the
// current type (asking what to do when they differ), and loading its values
// into the model. The main window's Open command and the dropped-file open
// run these steps and complete the open (caption, table, Save state).
//
// Nothing changes before the whole file has been read and its header
// checked; the caller keeps a ParameterSetBackup around the switch and the
// load, so that a Cancel or a failure leaves the previous set as it was.

#include <QList>
#include <QString>
#include <QStringList>

#include "files/ParaFile.h"
#include "files/WriterUnitFile.h"
#include "platform/MessageService.h"

namespace qvl {

enum class OpenedKind {
    ThreeHash,     // "###"
    TwoHash,       // "##"
    OneHash,       // "#"
    ParameterList, // ".pcl" layout: no header mark, no "Created By" in line 3
    WriterUnit,    // writer-unit configuration file: "Created By" in line 3
    Keypad,        // keypad parameter file (".cfg" named after a type base)
};

// The kind of a file by its name and lines: the keypad file first (name
// ending in ".cfg", any case, beginning with a type base of I_TypeBase, and
// no "Created By" in line 3), then the header marks, then "Created By" in
// line 3, else the parameter list.
OpenedKind RecogniseParaFile(const QString &fileName, const QStringList &lines);

// The six facts of a "###" file's identity against the current type.
struct IdentityFacts {
    bool T = true; // type (type number when identified)
    bool A = true; // area
    bool K = false; // CHECK_CPU_VER of the current type is "1"
    bool P = true; // CPU version (CPU number when identified)
    bool R = true; // CPU revision
    bool C = true; // capacity
    // What the file names, as the identity line shows it.
    QString fileType, fileCapa, fileCpu;
};

// The question of an identity that differs: message, second lines and
// buttons; what a "No" turns off. `message` 0: no question.
struct IdentityQuestion {
    int message = 0;
    QList<int> secondLines;
    MsgButtons buttons = MsgButtons::Ok;
    bool noOffCapacity = false, noOffCpu = false, noOffRevision = false;
};

// The first row of the "###" identity table that fits the facts.
IdentityQuestion ThreeHashQuestion(const IdentityFacts &f);
// The writer-unit file's table (T, C and P only).
IdentityQuestion WriterUnitQuestion(const IdentityFacts &f);

// Works the facts out of a "###" file: the header lines, and with a capacity
// line "-xxxxP" the identification parameters of its data lines (which go
// into ParaNoList / ParaValueList). Rebuilds the catalogue lists.
IdentityFacts ThreeHashIdentity(const ParaFileHeader &header, const QStringList &dataLines);

// What the open goes on with after the identity step.
struct OpenPlan {
    OpenedKind kind = OpenedKind::ThreeHash;
    bool proceed = false;     // false: the open ends here (after its box)
    bool switchType = false;  // switch to the file's type, capacity and CPU first
    bool capacity = true, cpu = true, revision = true; // the load switches
    QString fileType, fileCapa, fileCpu;
    QString cpuNo, cpuRevNo; // the current type's CPU number and revision numbers ("###")
    ParaFileHeader header;
    int firstDataLine = 8;
};

// Answers the identity question (if any) through the message service.
// Yes/OK: switch the type; No: turn the question's switches off; anything
// else: stop.
void AskIdentity(const IdentityQuestion &q, const IdentityFacts &f, OpenPlan *plan);

// Steps 6 to 12 of the open for the text layouts: header check, identity
// and its question. Changes no value and no file state; a header line that
// is not a whole number stops the open with a box before anything changed.
OpenPlan PlanTextFileOpen(OpenedKind kind, const QStringList &lines);

// Steps 13 and 14 of the open for a writer-unit configuration file (`bytes`
// the file as stored, `lines` as text): a checksum that does not match is
// asked about (OK loads all the same); the items go into *items and, for the
// identity check, into ParaNoList / ParaValueList; a file whose drive cannot
// be identified is refused with its box, and so is a switch to a capacity
// or CPU version that the file does not identify. Changes no value.
OpenPlan PlanWriterUnitOpen(const QStringList &lines, const QByteArray &bytes, WriterCfgItems *items);

// Loads the values of a planned text-layout open into the current type, as
// one change of values: reset to shipment values (the CPU rows kept while
// their switches are off) and the data lines; the capacity rules of the
// file's multi-rating and time unit apply to the values they finally hold,
// keeping the file's own values. Sets BlindCount by the header ("#" files and lists keep it). False
// when the user stopped at a line; the set is then partly loaded, and the
// caller puts its backup back. `refused` gets the values that were not
// taken for lying outside their size or limits ("ComNo = value").
// `notes` gets the lines of the file not read as they stand (ParaDataLines).
bool LoadPlannedValues(const OpenPlan &plan, const QStringList &lines, QStringList *refused = nullptr,
                       QStringList *notes = nullptr);

} // namespace qvl
