/*
 * Writes the rows that a setting governs to the drive and words the outcome for the user.
 * WriteSettingRows files each row it takes on under either `written` or `failed` and marks the
 * table row to match; the text functions work from these lists. When the link is lost or answers
 * late, the loop goes on without sending and files the remaining rows as not reached, so none goes
 * missing from the report. The boxes are separate from the writing, so a caller may use the texts
 * on their own.
 */
#include "identify/SettingRows.h"

#include "comm/CommState.h"
#include "comm/DriveAnswers.h"
#include "comm/Exchange.h"
#include "comm/Frames.h"
#include "comm/LinkCheck.h"
#include "comm/TransferGuard.h"
#include "model/CapacityRules.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

namespace {

const QString kSection = QStringLiteral("AULTimeUnit");

// Parameter indexes start at 0 while the grid's parameter rows start at 1: index 0 is grid row 1.
// The reference allows a cell to be assigned. Model.Parameters must not be null, here and in `up`.
QString &pd(int column, int index)
{
    return Model.Parameters->ParaDat.Cells(column, index + 1);
}

QString &up(int column, int index)
{
    return Model.Parameters->UPara.Cells(column, index + 1);
}

// Flag bit 0: the row is never written.
bool writeProtected(int index)
{
    bool ok = false;
    const int flag = pd(PD::Flag, index).trimmed().toInt(&ok);
    // Flag "3" has bit 0 set and protects the row; "2" does not. A cell that is empty or not a
    // number leaves the row writable.
    return ok && (flag & 1);
}

// A row the user does not see at this access level: counted, not named.
bool unseen(int index)
{
    return (pd(PD::ComNo, index).startsWith(QLatin1Char('F')) && !Access.MaintenanceMode) || IsParaHidden(index);
}

// Keeps the failed mark and the CommErrIndex cell in step. WriteIndex is reset only on success;
// after a failure it stays as it was.
void markRow(int index, bool failed)
{
    SetTransferFailedMark(index, failed);
    up(UP::CommErrIndex, index) = failed ? QStringLiteral("1") : QStringLiteral("0");
    if (!failed)
        up(UP::WriteIndex, index) = QStringLiteral("0");
}

} // namespace

SettingRowsWrite WriteSettingRows(const QString &comNo, const QString &command, bool guardOpen)
{
    SettingRowsWrite step;
    step.setting = comNo;
    // Without a table the step comes back with no rows and not stopped, which looks the same as a
    // setting that governs nothing.
    if (!Model.Parameters)
        return step;
    QList<int> rows;
    // Rows past the last parameter and protected rows drop out here, so they appear neither as
    // written nor as failed.
    for (int index : RuleGovernedRows(comNo))
        if (index <= Model.ParaLastIndex && !writeProtected(index))
            rows.append(index);

    LinkLossWatch link;
    bool guardOpened = false;
    for (int index : std::as_const(rows)) {
        // No exchange is tried any more, but each remaining row still gets its reason and its
        // mark.
        if (step.stopped()) {
            step.failed.append({index, NotReachedReason(step.lateText), 0});
            markRow(index, true);
            continue;
        }
        const QString value = up(UP::Value, index).trimmed();
        // Has to come before the parsing, whose result is not tested: the code below relies on a
        // value that passed here.
        if (const QString why = WriteRefusal(index, value); !why.isEmpty()) {
            step.failed.append({index, why, 0});
            markRow(index, true);
            continue;
        }
        qint64 raw = 0;
        ParseRawValue(value, &raw);
        // A RAM row takes "P" whatever command the caller chose; other rows take the caller's.
        const QString rowCommand =
            pd(PD::Memory, index).trimmed() == QLatin1String("RAM") ? QStringLiteral("P") : command;
        const QString data = WireValueText(index, raw);
        // Tested before the guard is touched, so a row that is not sent does not cause the access
        // value to be written.
        if (!RowRequestCarriedWhole(index, data, rowCommand, linkProtocol())) {
            step.failed.append({index, NotCarriedText(), 0});
            markRow(index, true);
            continue;
        }
        // A row beyond the user range is taken with the access value only.
        if (index > Model.UserParaLastIndex && !guardOpen && !guardOpened) {
            WriteTransferGuard(kTransferGuardAccess);
            guardOpened = true;
        }
        const ExchangeResult write = exchangeParameter(index, data, rowCommand);
        Link.CommError = write.status;
        // When an answer came but its echo differs, it is judged against the raw value just like a
        // good answer. The other failures have nothing to compare and give their own text.
        const QString problem = write.ok() || write.failure == ExchangeFailure::EchoDiffers
                                    ? WriteAnswerProblem(index, write, static_cast<double>(raw))
                                    : WriteFailureText(write);
        if (problem.isEmpty()) {
            step.written.append(index);
            markRow(index, false);
        } else {
            // Only a time-out keeps its request number, because only then can an answer still
            // arrive that SettingRowsFailedLines may mention.
            step.failed.append(
                {index, problem, write.failure == ExchangeFailure::TimeOut ? write.request : quint64(0)});
            markRow(index, true);
        }
        // Judged after the row has been filed, so a stop takes effect from the next row. If the
        // link is lost at the third of five rows, the first two stay written, the third carries
        // its own reason and the last two are filed as not reached.
        if (link.lost(write))
            step.linkLost = true;
        else if (link.answersLate())
            step.lateText = link.answersLateText();
    }
    // Releases only what was opened in this call; a guard opened by the caller stays the caller's
    // to release. It runs after a stopped step too.
    if (guardOpened && !QVLOption.SUMode.Checked())
        WriteTransferGuard(kTransferGuardRelease);

    // The log names each failed row, including those the user would not see at this access level.
    QStringList failed;
    for (const GovernedRowFailure &f : std::as_const(step.failed))
        failed << pd(PD::ComNo, f.index) + QStringLiteral(" (") + f.reason + u')';
    logInfo(QStringLiteral("%1 written to the drive: the rows it governs written %2%3")
                .arg(comNo)
                .arg(step.written.size())
                .arg(failed.isEmpty() ? QString() : QStringLiteral(", not written: ") + failed.join(QStringLiteral(", "))));
    return step;
}

QString SettingWithValue(const QString &comNo)
{
    const int index = FindParameterIndex(comNo);
    // An unknown setting or a missing table gives an empty value, so the number still appears in
    // the text.
    const QString value = index >= 0 && Model.Parameters ? up(UP::Value, index) : QString();
    return comNo + QStringLiteral(" (") + SettingValueName(comNo, value) + u')';
}

QString SettingRowsWrittenText(const QStringList &settings, const QList<int> &written)
{
    QStringList rows;
    for (int index : written)
        if (!unseen(index))
            rows << pd(PD::ComNo, index);
    if (rows.isEmpty())
        return QString();
    QStringList named;
    for (const QString &comNo : settings)
        named << SettingWithValue(comNo);
    // Both texts go in through a single arg call, so a percent sign with a digit inside a value's
    // name is not taken for a place marker.
    return LangText(QStringLiteral("WorkingRep"), QStringLiteral("WrittenWithSettings"),
                    QStringLiteral("%1 written: %2 written with it, as the table shows them"))
        .arg(named.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")));
}

QStringList SettingRowsFailedLines(const QList<GovernedRowFailure> &failed)
{
    // Rows are not filtered by access level here, unlike the written ones: a row that the drive
    // lacks is listed in any case.
    QStringList lines;
    for (const GovernedRowFailure &f : failed)
        lines << FailedRowLine(f.index, ReasonWithLateAnswer(f.reason, f.request));
    return lines;
}

QString SettingRowsFailedText(const QStringList &settings)
{
    QStringList named;
    for (const QString &comNo : settings)
        named << SettingWithValue(comNo);
    return LangText(kSection, QStringLiteral("RowsNotWritten"),
                    QStringLiteral("The drive does not hold what the table shows: these parameters that %1 "
                                   "governs were not written:"))
        .arg(named.join(QStringLiteral(", ")));
}

// An empty `lateText` is read as a lost link, so this makes sense only for a step that has
// stopped.
QString NotReachedReason(const QString &lateText)
{
    return lateText.isEmpty() ? LangText(kSection, QStringLiteral("LinkLost"),
                                         QStringLiteral("not written: the link was lost"))
                              : LangText(kSection, QStringLiteral("AnswersLate"),
                                         QStringLiteral("not written: the drive answers after the time-out"));
}

QString SettingFailedReason(const QString &comNo)
{
    return LangText(kSection, QStringLiteral("SettingFailed"), QStringLiteral("not written: %1 was not written"))
        .arg(comNo);
}

void SettingRowsBox(const SettingRowsWrite &step)
{
    const QString written = SettingRowsWrittenText({step.setting}, step.written);
    if (step.failed.isEmpty()) {
        // The text is empty when nothing was written or when none of the written rows may be
        // named; success then passes without a box.
        if (!written.isEmpty())
            showMessage(written, boxCaption(), MsgIcon::Information, MsgButtons::Ok, Placement::mainWindow());
        return;
    }
    QString text = written.isEmpty() ? QString() : written + QStringLiteral("\n\n");
    // WriteSettingRows sets at most one of the two causes, since it sends nothing more after the
    // first.
    if (step.linkLost)
        text += Msg(3) + QStringLiteral("\n\n");
    else if (!step.lateText.isEmpty())
        text += step.lateText + QStringLiteral("\n\n");
    text += SettingRowsFailedText({step.setting}) + u'\n' +
            SettingRowsFailedLines(step.failed).join(u'\n');
    showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::Ok, Placement::mainWindow());
}

void SettingNotWrittenBox(const QString &comNo, const QString &reason)
{
    // An empty reason is replaced by a general one, so the sentence does not break off after the
    // colon.
    const QString why =
        reason.isEmpty() ? LangText(kSection, QStringLiteral("NotTaken"), QStringLiteral("the drive did not take it"))
                         : reason;
    showMessage(LangText(kSection, QStringLiteral("SettingNotWritten"),
                         QStringLiteral("%1 could not be written to the drive: %2. Nothing that it governs was "
                                        "written."))
                    .arg(SettingWithValue(comNo), why),
                boxCaption(), MsgIcon::Warning, MsgButtons::Ok, Placement::mainWindow());
}

} // namespace qvl
