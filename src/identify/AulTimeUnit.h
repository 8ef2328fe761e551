#pragma once
// Table and drive kept in agreement on the two settings that change the
// meaning of many other parameters: the multi-rating (type.xml "AUL") and
// the acceleration/deceleration time unit ("TimeUnit", drive parameter F519).
// Also the rule lines of the capacity file, which rewrite parameter
// definitions by the current value of a trigger parameter, and the mapping
// of a multi-rating value read from a file to one the capacity allows.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace qvl {

// Results of AulTimeUnitCheck. Callers go on with their transfer only on
// AulCheckAgreed.
enum AulCheckResult : int {
    // Nothing to do, or the drive was changed and read back.
    AulCheckAgreed = 0,
    // The table took the drive's value.
    AulCheckTableTaken = 1,
    // Aborted, or the drive could not be changed: the transfer commands are locked.
    AulCheckAborted = -1,
    // A drive read failed: the settings are unknown, nothing is locked; the
    // caller reports that the link failed (message 3).
    AulCheckNotChecked = 2,
};

// Puts CurrentInverter's multi-rating and time-unit values into the table.
void AulTimeUnitSet();

// Compares table and drive on both settings; on a difference asks the user
// through the installed dialog (see AulTimeUnitDialog). `linkUp` is the
// result of the link check the caller ran just before: without the link
// nothing is compared and the result is AulCheckAgreed.
int AulTimeUnitCheck(bool linkUp);

// Applies the capacity file's rule lines: every line whose condition holds
// (empty `onlyComNo`), or only those triggered by that number.
void CapFileRuleSet(const QString &onlyComNo);

// Up to three reads, each one second after the previous step (events run
// meanwhile). True with *value on the first good read that equals
// `expected` (compared in 16 bits) or, without `expected`, that is not 0.
bool ReadParaRetry(const QString &comNo, qint16 *value, std::optional<qint16> expected = std::nullopt);

// Reads once a second until three reads in a row equal the one before
// them: 0 stable; -1 when the first read failed or no stable value came
// within ten rounds. A failed read starts the count again.
int WaitParaStable(const QString &comNo);

// 1 with *substitute when `value` (of the multi-rating parameter `comNo`)
// is none of the values the current capacity allows and the type names a
// substitute for it; else 0.
int GetAulVal(const QString &comNo, const QString &value, QString *substitute);

// The transfer lock state: the transfer commands off, keypad and drive
// information on.
void SetTransferLockState();

// --- The dialog TAULTimeUnit ------------------------------------------------

// What the dialog shows: kind 1 multi-rating, 2 time unit.
struct AulTimeUnitQuestion {
    int Kind = 1;
    QString ParaComNo;  // the setting's parameter
    QString TableValue; // the table's value (decimal text)
    qint16 DriveValue = 0;
};

// What the user chose: Choice 1 the drive was changed (WriteResult 0 written
// and read back, -1 failed), 2 the table takes the drive's value, 0 cancelled.
struct AulTimeUnitAnswer {
    int Choice = 0;
    int WriteResult = 0;
};

// The dialog as the check sees it; the windows install the real one, tests
// a scripted one. Without one installed the answer is Cancel.
class AulTimeUnitDialog {
public:
    virtual ~AulTimeUnitDialog() = default;
    virtual AulTimeUnitAnswer ask(const AulTimeUnitQuestion &question) = 0;
};
void setAulTimeUnitDialog(AulTimeUnitDialog *dialog);
AulTimeUnitDialog *aulTimeUnitDialog();

// The dialog's "change the drive": writes the table's value through the
// type's "AULset" (kind 1) or "TimeUnitset" (kind 2) number ("W" with
// EEPROM writing enabled, else "P") and reads the setting back until it
// holds the value written. 0 done, -1 failed (also when the type names no
// number to write).
int AulTimeUnitWriteDrive(int kind, const QString &paraComNo, const QString &tableValue);

// "AUL" or "F519": the setting's name in the dialog.
QString AulTimeUnitName(int kind);

// The names of the table's and the drive's value (type.xml "<key>_Val<n>"
// element texts; the multi-rating's as valid for the current capacity), or
// name + "=Inhibited" for a value without one.
struct AulValueNames {
    QString tableName;
    QString driveName;
};
AulValueNames AulTimeUnitValueNames(int kind, const QString &tableValue, qint16 driveValue);

} // namespace qvl
