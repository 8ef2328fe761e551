#pragma once
// Table and drive kept in agreement on the two settings that change the
// meaning of many other parameters: the multi-rating (type.xml "AUL") and
// the acceleration/deceleration time unit ("TimeUnit", drive parameter F519).
// What the type data and the table say of the two settings is
// model/AulTimeUnitValues; the capacity file's rule lines, which rewrite the
// table when a setting changes, are model/CapacityRules.

#include <QString>
#include <QtGlobal>
#include <optional>

#include "model/AulTimeUnitValues.h"
#include "model/CapacityRules.h"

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
    // A drive read failed (of a setting, or of the drive's identity when the
    // settings differ): the settings are unknown, nothing is chosen, written
    // or locked; the caller reports that the link failed (message 3).
    AulCheckNotChecked = 2,
};

// Compares table and drive on both settings; on a difference asks the user
// through the installed dialog (see AulTimeUnitDialog). `linkUp` is the
// result of the link check the caller ran just before: without the link
// nothing is compared and the result is AulCheckAgreed.
//
// When the drive was changed ("(QVL) -> (INV)"), the rows the setting
// governs follow it at once, in the same step, with the table's values
// (WriteSettingRows), and a box names them; a row not written is named as
// one the drive does not hold as the table shows it. When the setting could
// not be written, a box names it and the reason, and nothing it governs is
// written. The command that asked may then stop without leaving the drive
// half changed.
int AulTimeUnitCheck(bool linkUp);

// The one line of a command that stops because the check gave the table the
// drive's settings ("(INV) -> (QVL)"): the command was not carried out.
QString TableTookDriveSettingsText();

// The multi-rating and time unit chosen in the start-up form go into the
// table, are compared with the drive (`linkUp` as for AulTimeUnitCheck) and
// the capacity rules of the values the table then holds apply: the start
// of the program and New.
void SettleStartupSettings(bool linkUp);


// True while AulTimeUnitCheck runs. Its dialog and its waits let events
// run, among them the activation of a window when the dialog closes: an
// activation step meanwhile leaves the link alone (it would reopen or close
// the port under the check and the transfer that asked for it).
bool AulTimeUnitCheckRunning();

// Up to three reads, each one second after the previous step (events run
// meanwhile). True with *value on the first good read that equals
// `expected` (compared in 16 bits) or, without `expected`, that is not 0.
bool ReadParaRetry(const QString &comNo, qint16 *value, std::optional<qint16> expected = std::nullopt);

// Reads once a second until three reads in a row equal the one before
// them: 0 stable; -1 when the first read failed or no stable value came
// within ten rounds. A failed read starts the count again.
int WaitParaStable(const QString &comNo);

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
// number to write); the reason of the last failure is
// AulTimeUnitWriteFailure().
int AulTimeUnitWriteDrive(int kind, const QString &paraComNo, const QString &tableValue);
// Why the last AulTimeUnitWriteDrive failed; empty after one that did not.
QString AulTimeUnitWriteFailure();

} // namespace qvl
