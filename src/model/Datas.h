#pragma once
// The parameter model: the data window's tables (parameter definitions and
// the working values), the message list of the language file, the undo and
// redo buffers of the table editor, the communication-number index and the
// identity of the selected drive.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "model/StringGrid.h"

namespace qvl {

class Placement;

// Columns of ParaDat.
namespace PD {
enum : int {
    ComNo, DIndex, Default, FName, FTitle, Unit, Byte, Sign, HIndex, High, LIndex, Low,
    TMul, Mul, Memory, Flag, Quick, CurrentVoltIndex, No, ColumnCount
};
}
// Columns of UPara.
namespace UP {
enum : int {
    Value, HValue, LValue, ChangeIndex, WriteIndex, HexIndex, BlindIndex, SelectIndex,
    OneSelectIndex, CommErrIndex, No, ColumnCount
};
}

extern const QStringList ParaDatHeadings; // 19 headings, "ComNo" ... "No"
extern const QStringList UParaHeadings;   // 11 headings, "Value" ... "No"

constexpr int kMaxParameterRows = 3000;   // rows of both tables; tables have fewer lines
constexpr int kComNoListSize = 15000;     // bytes of ComNoList

// Rows that an undo or redo entry puts back together with its own row: the
// rows the capacity rules of a setting changed with it, as (ComNo, value).
using CarriedRows = QList<std::pair<QString, QString>>;

// The value store's record of the rule triggers of a set (ValueStore): the
// rows whose value decides capacity rules, and the value each held when it
// last passed the value store.
struct RuleTriggerRecord {
    bool known = false;
    QList<int> rows;
    QStringList values;
    // The rows whose definition the triggers' rules change (RuleGovernedRows).
    QList<int> governed;
};

// The hidden data window. A fresh instance is made for every load of type
// data; all code reaches it through the global `Parameters`.
class TParameters {
public:
    TParameters();

    // Design sizes: 3000 and 1200 rows, until FormCreate sizes both to 3000.
    StringGrid ParaDat{PD::ColumnCount, kMaxParameterRows};
    StringGrid UPara{UP::ColumnCount, 1200};

    QStringList MsgSec;   // key names of [General], file order
    QStringList Messages; // their values: message n is Messages[n]
    QStringList UndoComNo, UndoVal, RedoComNo, RedoVal;
    // Beside each line of UndoVal and RedoVal: the rows its entry carries.
    QList<CarriedRows> UndoCarried, RedoCarried;
    RuleTriggerRecord RuleTriggers;
    QString UndoEdit, RedoEdit;
    double ParaDatColRatio = 0.0;
    double UParaColRatio = 0.0;
    // Per parameter (element i + 1 for parameter i): the blind flag as loaded.
    std::vector<QString> BlindSnapshot;

    static const QString LanguageFileFilter; // filter of OpenDialog1

    // Sizes the tables, checks the language file (asking for another one when
    // it is missing) and reads the message list. Sets StartupAbort on failure.
    void FormCreate();
};

// The identity of the selected drive.
struct inverter {
    QString TypeForm;
    int TypeIndex = 0;
    QString TypeNo;
    QString CapaForm;
    int CapaIndex = 0;
    QString CapaNo;
    QString CapaArea;
    QString CpuVer;
    int CpuIndex = 0;
    QString CpuNo;
    QString CpuRev;
    int TypeCount = 0;
    QString AreaNo;
    QString AulNo;
    QString TimeUnitNo;
};

// Process-wide state of the parameter model.
struct ModelState {
    TParameters *Parameters = nullptr;
    std::unique_ptr<TParameters> ownedParameters;

    int ParaLastIndex = -1;
    int UserParaLastIndex = 0;
    int DispLastIndex = 0;
    int QuickCount = 0;
    int WorkLastRow = 0;
    // What the transfer and result windows do: 0 import, 1 export, 2 compare
    // the table with the drive, 3 compare a file with the table, 4 drive
    // information, 5 trip information.
    int WorkMode = 0;
    // A whole-table run was started (also set by the maintenance login to
    // ask for the same table refresh); the caller clears it after use.
    bool WorkStarted = false;
    // The caller should show the result window after the run; the run clears
    // it on Abort and when it ends in its own completion display.
    bool ShowWorkResult = false;
    // The file comparison: index of the compared file's first data line in
    // MainData.FileBuffer1, and whether the capacity-dependent parameters
    // take part.
    int CompareStartLine = 0;
    bool CompareCapaParams = false;

    // "FB07,0000,..." - the communication numbers of the loaded table, five
    // characters each, as the table files and the exchanges write them.
    QByteArray ComNoList;
    // Exact lookup of a communication number to its first index.
    QHash<QString, int> ComNoIndex;

    inverter CurrentInverter;

    // The Blind view is on; the number of blind parameters (from a file's
    // header or the type's blind list; below 1 a file's blind marks count
    // for nothing).
    bool BlindMode = false;
    int BlindCount = 0;

    QString MsgBoxCaption;
    QString InvalidInputMessage;

    QString InvTablePath;
    QString CapFilePath;

    void reset();
};

extern ModelState Model;

// Replaces the current data window with a fresh one (not yet created: call
// FormCreate on it) and returns it.
TParameters *NewParameters();

// Message n of the current language file; empty beyond the end of the list,
// except messages 0, 67 and 85, which fall back to their English texts.
QString Msg(int n);
// The English texts of messages 0, 67 and 85 (empty for other numbers).
QString BuiltInMessage(int n);
// Message 16 ("File cannot be saved."), the file and the reason, one a line.
QString NotSavedText(const QString &path, const QString &reason);
// Tells the user that a file was not written: that text as a warning under
// the program's box caption.
void ShowNotSaved(const QString &path, const QString &reason, const Placement &where);

// Rebuilds ComNoList and its index from ParaDat rows 1 .. ParaLastIndex + 1.
void RebuildComNoList();

} // namespace qvl
