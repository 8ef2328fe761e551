/*
 * Compares the multi-rating and the time unit of the parameter table with the drive, one after the
 * other, and settles a difference by the user's answer from the installed dialog. The dialog's
 * write goes through AulTimeUnitWriteDrive, which leaves its failure reason in a shared text that
 * the check shows afterwards. A successful write is followed by a wait for the drive to settle and
 * by writing the dependent rows; the opposite choice stores the drive's value in the table. A
 * cancelled or failed change locks the transfers. The waits here let events run, so callers can be
 * re-entered.
 */
#include "identify/AulTimeUnit.h"

#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "comm/DriveAnswers.h"
#include "comm/Exchange.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "identify/DriveIdentity.h"
#include "identify/SettingRows.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "model/WaitCursor.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ResetForTests.h"

namespace qvl {

namespace {

AulTimeUnitDialog *g_dialog = nullptr;
// A depth and not a flag: if a check starts inside another one's waits, the end of the inner one
// must not report that none is running.
int g_checkDepth = 0;
// Filled by AulTimeUnitWriteDrive and read after the dialog has closed, so it has to outlive the
// write; the check and each new write clear it first, or an old reason would be shown.
QString g_writeFailure;
const ResetForTests dialogReset([] {
    g_dialog = nullptr;
    g_checkDepth = 0;
    g_writeFailure.clear();
});

// Counts a running check for AulTimeUnitCheckRunning.
struct CheckRunning {
    CheckRunning() { ++g_checkDepth; }
    ~CheckRunning() { --g_checkDepth; }
    CheckRunning(const CheckRunning &) = delete;
    CheckRunning &operator=(const CheckRunning &) = delete;
};

// Asked for at each write, so the setting and the rows that follow it obey the EEPROM option as it
// stands at that moment.
QString writeCommand()
{
    return QVLOption.EEPWriteEnable.Checked() ? QStringLiteral("W") : QStringLiteral("P");
}

// One read of a number; false when the exchange failed.
bool readNumber(const QString &comNo, qint16 *value)
{
    // The value is handed over even when the exchange failed; callers must look at the result
    // before they use it.
    const NumberRead read = readDriveNumber(comNo, linkExchangeOptions());
    *value = read.value;
    return read.ok;
}

} // namespace

void setAulTimeUnitDialog(AulTimeUnitDialog *dialog)
{
    g_dialog = dialog;
}

AulTimeUnitDialog *aulTimeUnitDialog()
{
    return g_dialog;
}

void SetTransferLockState()
{
    SharedActions &actions = SharedActions::instance();
    actions.setTransfersEnabled(false);
    actions.setDriveToolsEnabled(true);
}

bool AulTimeUnitCheckRunning()
{
    return g_checkDepth > 0;
}

int AulTimeUnitCheck(bool linkUp)
{
    // Held for the whole function, so every return, the early one included, takes the count back.
    const CheckRunning running;
    int result = AulCheckAgreed;
    if (!Model.Parameters || !linkUp)
        return result;
    // The table's settings as they passed the value store.
    VerifyRuleTriggers();

    for (int kind = 1; kind <= 2; ++kind) {
        const QString comNo = CurrentTypeParaNo(AulTimeUnitProperty(kind));
        const int index = FindParameterIndex(comNo);
        // A type without this setting, or a number the table does not list, skips this kind only;
        // the other kind is still compared.
        if (comNo.isEmpty() || index < 0)
            continue;
        // The grid row is one above the parameter index: index 0 is read from row 1.
        const QString tableText = Model.Parameters->UPara.Cells(UP::Value, index + 1);

        // An answer lost on its way does not stop the command: it is asked
        // for once more.
        const NumberRead read = readDriveNumberOnceMore(comNo, linkExchangeOptions());
        const qint16 driveValue = read.value;
        if (!read.ok) {
            // Nothing is known of the drive's setting: no transfer, no lock.
            result = AulCheckNotChecked;
            break;
        }
        if (AulValuesAgree(tableText, driveValue))
            continue;

        // The type is checked only once a setting differs. Any result but 0 ends the check before
        // the user is asked, so no value goes to a drive whose type is in doubt.
        const int typeChange = TypeChangeCheck();
        if (typeChange == TypeNotChecked) {
            // The drive's type could not be read: nothing is chosen or locked.
            result = AulCheckNotChecked;
            break;
        }
        result = AulCheckTableTaken;
        if (typeChange != 0) {
            result = AulCheckAborted;
            break;
        }

        // Starts as Choice 0, so without a dialog the switch below takes its default branch and
        // the check aborts.
        AulTimeUnitAnswer answer;
        g_writeFailure.clear();
        if (g_dialog)
            answer = g_dialog->ask({kind, comNo, tableText, driveValue});
        else
            logWarning(QStringLiteral("The %1 setting differs and no dialog can ask: cancelled.")
                           .arg(AulTimeUnitName(kind)));

        switch (answer.Choice) {
        case 1: {
            // The dialog has already tried the write by the time it answers; what remains here is
            // to act on its outcome.
            const bool written = answer.WriteResult == 0;
            result = written ? AulCheckAgreed : AulCheckAborted;
            // Declared outside the inner block because the box needs it after the wait cursor is
            // gone.
            SettingRowsWrite rows;
            {
                WaitCursor wait;
                SetTransferLockState();
                // The result is not looked at: once the wait ends, stable or not, the rows are
                // written.
                WaitParaStable(QStringLiteral("FB05"));
                // The drive's rows of this setting mean something else
                // until the table's values are written to them: they follow
                // the setting in the same step, whatever the command that
                // asked does next.
                if (written)
                    rows = WriteSettingRows(comNo, writeCommand());
            }
            CheckCommunication();
            if (written)
                SettingRowsBox(rows);
            else
                SettingNotWrittenBox(comNo, g_writeFailure);
            break;
        }
        case 2: {
            // The table takes the drive's setting through the value store:
            // its rules apply, and the table window shows the change, tells
            // the rows reset and makes it one undo step.
            ParameterChange change(ParameterChange::Report::Shown);
            StoreValue(index, QString::number(driveValue));
            break;
        }
        default:
            result = AulCheckAborted;
            break;
        }
        // An abort on the multi-rating leaves the time unit uncompared; after the other answers
        // the loop goes on to the next kind.
        if (result == AulCheckAborted)
            break;
    }

    if (result == AulCheckAborted) {
        RSset.SpDrv1 = true;
        MainData.DrvChkAct = false;
        SetTransferLockState();
    }
    return result;
}

// The order matters: the check may put a drive value into the table, and the capacity rules must
// see the table after that. They are applied whatever the check returned, an abort included.
void SettleStartupSettings(bool linkUp)
{
    AulTimeUnitSet();
    AulTimeUnitCheck(linkUp);
    CapFileRuleSet(QString());
}

QString TableTookDriveSettingsText()
{
    return Msg(168);
}

// The wait comes before each read, the first included, so a failing call takes at least three
// seconds. A failed read uses up one of the three attempts. On false the caller's value is left
// untouched.
bool ReadParaRetry(const QString &comNo, qint16 *value, std::optional<qint16> expected)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        programClock().wait(1000);
        qint16 v = 0;
        if (!readNumber(comNo, &v))
            continue;
        const bool good = expected ? static_cast<quint16>(v) == static_cast<quint16>(*expected) : v != 0;
        if (good) {
            if (value)
                *value = v;
            return true;
        }
    }
    return false;
}

// Counts repeats, not reads: 5, then 5, 5, 5 gives 0 after three rounds, while 5, then 7, 7, 7, 7
// needs four, because the first 7 only sets the new value to compare with.
int WaitParaStable(const QString &comNo)
{
    qint16 previous = 0;
    if (!readNumber(comNo, &previous))
        return -1;
    bool havePrevious = true;
    int equalRun = 0;
    for (int round = 0; round < 10; ++round) {
        programClock().wait(1000);
        qint16 v = 0;
        if (!readNumber(comNo, &v)) {
            // Drops the value from before the failure, so the next good read starts a new
            // comparison even if it is equal; three more equal reads must then follow it.
            havePrevious = false;
            equalRun = 0;
            continue;
        }
        if (havePrevious && v == previous) {
            if (++equalRun >= 3)
                return 0;
        } else {
            previous = v;
            havePrevious = true;
            equalRun = 0;
        }
    }
    return -1;
}

// Writes through one number and reads back through another: setComNo takes the value, paraComNo
// shows whether the drive adopted it.
int AulTimeUnitWriteDrive(int kind, const QString &paraComNo, const QString &tableValue)
{
    WaitCursor wait;
    g_writeFailure.clear();
    const QString setComNo = CurrentTypeParaNo(kind == 1 ? QStringLiteral("AULset") : QStringLiteral("TimeUnitset"));
    if (setComNo.isEmpty()) {
        // Nothing can be written: the drive keeps its other setting.
        logWarning(QStringLiteral("%1: the type names no number to change the drive's setting.")
                       .arg(AulTimeUnitName(kind)));
        g_writeFailure = LangText(QStringLiteral("AULTimeUnit"), QStringLiteral("NoSetNumber"),
                                  QStringLiteral("the drive type names no number to write it"));
        return -1;
    }
    const ExchangeResult write = exchangeNumber(setComNo, tableValue, writeCommand(), linkExchangeOptions());
    // Stored on success too, so the link's error state reflects this exchange and not an earlier
    // one.
    Link.CommError = write.status;
    if (!write.ok()) {
        g_writeFailure = WriteFailureText(write);
        return -1;
    }
    // Brought to signed 16 bits, the form a drive read has: a table value of 65535 becomes -1 and
    // matches a read of -1.
    const qint16 written = static_cast<qint16>(DataTextToInt32(tableValue));
    qint16 readBack = 0;
    if (ReadParaRetry(paraComNo, &readBack, written))
        return 0;
    g_writeFailure = LangText(QStringLiteral("AULTimeUnit"), QStringLiteral("NotReadBack"),
                              QStringLiteral("the drive did not give the value written back within three reads"));
    return -1;
}

QString AulTimeUnitWriteFailure()
{
    return g_writeFailure;
}

} // namespace qvl
