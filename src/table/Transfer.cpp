/*
 * Runs the whole-table transfers between the parameter table, the drive and a parameter file:
 * import, export and the two comparisons. StBtnClick clears the state of the last run and picks
 * one run by Model.WorkMode. The runs against the drive exchange one row at a time, hand the
 * result to watchLink, sort out a failure and then call step, which lets events in and may stop
 * the loop. Counts gather in m_outcome and lines in the ResultReport, until finish sets the
 * closing status or closes the window. The free functions and SettingSteps also serve the
 * transfers of selected rows.
 */
#include "table/Transfer.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <limits>
#include <vector>

#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "files/ParaFile.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "identify/AulTimeUnit.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/ProcessSignals.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "table/ResultReport.h"

namespace qvl {

namespace {

const QString kWorking = QStringLiteral("Working");
const QString kWorkingRep = QStringLiteral("WorkingRep");

// Parameters count from 0 here, but their cells start at grid row 1: index 0 reads row 1. The
// result is a reference into the table, so Model.Parameters must not be null; StBtnClick checks
// this before it starts a run.
QString &pd(int column, int index)
{
    return Model.Parameters->ParaDat.Cells(column, index + 1);
}

// Uses the same row offset as pd. Callers assign through the reference, so a change made here goes
// straight into the table without passing StoreValue or its rules.
QString &up(int column, int index)
{
    return Model.Parameters->UPara.Cells(column, index + 1);
}

bool is32Bit(int index)
{
    return pd(PD::Byte, index).trimmed() == QLatin1String("4");
}

// A whole number as the table and the files write it.
std::optional<qint64> wholeNumber(const QString &text)
{
    qint64 v = 0;
    if (!ParseRawValue(text.trimmed(), &v))
        return std::nullopt;
    return v;
}

// Flag of ParaDat as a number; nullopt when it is none.
std::optional<int> flagOf(int index)
{
    bool ok = false;
    const int f = pd(PD::Flag, index).trimmed().toInt(&ok);
    return ok ? std::optional<int>(f) : std::nullopt;
}

// Bit 0 of Flag guards a row against writing: Flag 3 is guarded (3 & 1 = 1), Flag 2 is not. A Flag
// that is no number leaves the row writable.
bool neverWritten(int index)
{
    const std::optional<int> f = flagOf(index);
    return f && (*f & 1);
}

// The title may be empty; the parameter number then stands in for it, so that a report line names
// its row either way.
QString displayName(int index)
{
    const QString title = pd(PD::FTitle, index);
    return title.isEmpty() ? pd(PD::ComNo, index) : title;
}

// Rows whose number starts with a capital F, such as FE08, count as maintenance rows. The test is
// case-sensitive.
bool maintenanceOnly(int index)
{
    return pd(PD::ComNo, index).startsWith(QLatin1Char('F'));
}

QString padLeft(const QString &text, int width)
{
    // Pads but does not cut: a text longer than the width comes back whole and pushes the columns
    // after it to the right.
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char(' ')) + text;
}

// A difference is reported inside the user range, or anywhere in maintenance mode.
bool reportedDifference(int index)
{
    return index <= Model.UserParaLastIndex || Access.MaintenanceMode;
}

bool inCapacityLists(const QString &comNo)
{
    return MainData.CapPara.contains(comNo, Qt::CaseInsensitive)
           || MainData.CapParaR.contains(comNo, Qt::CaseInsensitive);
}

// The divisor of a row's raw value: by `scale` (a file's own) when given,
// else the table's; never 0.
double divisorOf(int index, const RowScale *scale)
{
    bool ok = false;
    const double mul = (scale ? scale->mul : pd(PD::Mul, index)).trimmed().toDouble(&ok);
    return ok && mul != 0 ? mul : 1;
}

// The rated currents of a file and the table when a current in percent of
// row `index` means other amps in each; none when it means the same.
std::optional<std::pair<double, double>> ampsOf(int index, double fileRated, double tableRated)
{
    // Both rated currents must be known (above 0) and differ, else the percentages already compare
    // as they are and the caller falls back to comparing by divisor.
    if (pd(PD::CurrentVoltIndex, index) != QLatin1String("C") || fileRated <= 0 || tableRated <= 0 ||
        fileRated == tableRated)
        return std::nullopt;
    return std::pair{fileRated, tableRated};
}

// A file's value means what the table's does: where the file is at other
// settings (`fileScale`), the same value over its own divisor (seconds), or
// for a current in percent the same amps to the hundredth; else the same
// number.
bool sameMeaning(int index, const QString &fileText, const QString &tableText, const RowScale *fileScale,
                 double fileRated, double tableRated)
{
    const std::optional<qint64> file = wholeNumber(fileText);
    const std::optional<qint64> table = wholeNumber(tableText);
    // Without a scale of its own the file speaks in the table's units, so equal text is equal
    // meaning. A text that is no whole number cannot be scaled and is compared the same way.
    if (!fileScale || !file || !table)
        return fileText == tableText;
    const double fileMul = divisorOf(index, fileScale);
    const double tableMul = divisorOf(index, nullptr);
    // Percent times rated amps gives hundredths of an ampere, so rounding to a whole number
    // compares to 0.01 A. With divisor 100, a file's 5000 at 10 A and a table's 2500 at 20 A both
    // give 500, that is 5.00 A, and count as equal.
    if (const auto rated = ampsOf(index, fileRated, tableRated))
        return qRound64(static_cast<double>(*file) / fileMul * rated->first) ==
               qRound64(static_cast<double>(*table) / tableMul * rated->second);
    // Cross-multiplied instead of divided, so that no quotient is rounded: a file's 100 with
    // divisor 10 and a table's 1000 with divisor 100 both give 10000 and mean the same 10.
    return static_cast<double>(*file) * tableMul == static_cast<double>(*table) * fileMul;
}


// The data text a write sends: the exchange takes a signed 32-bit number,
// so an unsigned 32-bit value of 2^31 and more goes as its signed twin (the
// same 32 bits).
QString wireText(int index, const QString &value)
{
    if (!is32Bit(index))
        return value;
    const std::optional<qint64> v = wholeNumber(value);
    // Example: 4294967295 goes out as -1, and 2147483648 as -2147483648. A value up to 2147483647,
    // one beyond 32 bits or one that is no number leaves unchanged.
    if (v && *v > std::numeric_limits<qint32>::max() && *v <= std::numeric_limits<quint32>::max())
        return QString::number(static_cast<qint32>(static_cast<quint32>(*v)));
    return value;
}

// The table text of the comparisons: Value as a whole number in decimal; a
// value that is none stays as it is (and differs from every number).
QString tableText(int index)
{
    const QString &value = up(UP::Value, index);
    const std::optional<qint64> v = wholeNumber(value);
    return v ? QString::number(*v) : value;
}

// The last row a run covers: WorkLastRow, within the loaded table.
int lastRunRow()
{
    // The smallest of the three bounds keeps every index the loops use inside the table. When it
    // is negative the row loops do not run at all.
    return std::min({Model.WorkLastRow, Model.ParaLastIndex, kMaxParameterRows - 1});
}


// A row's line followed by why it was not transferred.
QString withReason(const QString &line, const QString &reason)
{
    return reason.isEmpty() ? line : line + QStringLiteral("  (") + reason + u')';
}

// The line of a row in the comparison with the drive: every row by its function.
QString compareRowLine(int index, const QString &reason)
{
    return withReason(displayName(index) + QStringLiteral(": ") + pd(PD::FName, index), reason);
}

// A row the user does not see at this access level: counted, not named.
bool unseenRow(int index)
{
    return (maintenanceOnly(index) && !Access.MaintenanceMode) || IsParaHidden(index);
}

// The line of a row of an import or export that the user sees; empty for
// one that is counted, not named.
QString seenRowLine(int index)
{
    return unseenRow(index) ? QString() : FailedRowLine(index);
}

} // namespace

// The list has one slot for each ReportText entry, whatever the order of filling. The width must
// be the ValueColumnWidth that differenceLine pads its values to, or the headings no longer stand
// over their columns.
QStringList LoadReportTexts(int width)
{
    QStringList t(ReportText::Count);
    t[ReportText::CommErrorHeading] =
        LangText(kWorkingRep, QStringLiteral("Info1"), QStringLiteral("* Communication Error Parameters"));
    t[ReportText::DiffHeading] =
        LangText(kWorkingRep, QStringLiteral("Info2"), QStringLiteral("* Different Value Parameters"));
    t[ReportText::NotInTable] =
        LangText(kWorkingRep, QStringLiteral("Info4"), QStringLiteral("* Parameters not exist in Parameter Table"));
    t[ReportText::NotInDrive] =
        LangText(kWorkingRep, QStringLiteral("Info5"), QStringLiteral("* Parameters not exist in Inverter"));
    t[ReportText::MaintenanceName] = MaintenanceRowName();
    t[ReportText::Skipped] =
        LangText(kWorkingRep, QStringLiteral("Info6"), QStringLiteral("* Comparison skip Parameters"));
    t[ReportText::NoError] =
        LangText(kWorking, QStringLiteral("NoErrInfo"), QStringLiteral("Communication was finished without error."));
    t[ReportText::NoErrorCompare] =
        LangText(kWorking, QStringLiteral("NoErrInfo2"), QStringLiteral("No error in the comparison."));
    t[ReportText::Aborted] = LangText(kWorking, QStringLiteral("AbortInfo"), QStringLiteral("Processing was aborted."));
    t[ReportText::NoDifference] =
        LangText(kWorking, QStringLiteral("NoDiffInfo"), QStringLiteral("No Different Value."));
    t[ReportText::NoItem] = LangText(kWorkingRep, QStringLiteral("Info3"), QStringLiteral("No Item."));
    t[ReportText::InverterTitle] =
        padLeft(LangText(kWorkingRep, QStringLiteral("Result1"), QStringLiteral("Inverter")), width);
    t[ReportText::ProgramTitle] =
        padLeft(LangText(kWorkingRep, QStringLiteral("Result2"), QStringLiteral("QARVELT")), width);
    t[ReportText::TitleTitle] = LangText(kWorkingRep, QStringLiteral("Result3"), QStringLiteral("Title"));
    t[ReportText::FileTitle] = padLeft(LangText(kWorkingRep, QStringLiteral("Result4"), QStringLiteral("File")), width);
    // The gaps copy the layout of differenceLine: six places for a four-character name and ": ",
    // two for the " ," between the values. A change to one needs the same change to the other.
    const QString six(6, QLatin1Char(' '));
    const QString two(2, QLatin1Char(' '));
    t[ReportText::DriveColumns] = six + t[ReportText::InverterTitle] + two + t[ReportText::ProgramTitle] + two
                                  + t[ReportText::TitleTitle];
    t[ReportText::FileColumns] = six + t[ReportText::FileTitle] + two + t[ReportText::ProgramTitle] + two
                                 + t[ReportText::TitleTitle];
    t[ReportText::NotTransferred] =
        LangText(kWorkingRep, QStringLiteral("NotTransferred"), QStringLiteral("* Parameters not transferred"));
    t[ReportText::NotInFile] =
        LangText(kWorkingRep, QStringLiteral("NotInFile"), QStringLiteral("* Parameters not exist in File"));
    t[ReportText::NotReached] = LangText(kWorkingRep, QStringLiteral("NotReached"),
                                         QStringLiteral("* Parameters not reached (the link was lost)"));
    t[ReportText::NotReachedLate] =
        LangText(kWorkingRep, QStringLiteral("NotReachedLate"),
                 QStringLiteral("* Parameters not reached (the drive answers after the time-out)"));
    t[ReportText::DifferencesCompare] = LangText(kWorking, QStringLiteral("DiffInfo2"),
                                                 QStringLiteral("The comparison found %1 different value(s)."));
    return t;
}

// Modes other than 0 and 1 share the comparison caption, so the comparison with the drive and the
// one with a file look alike here.
QString TransferCaption(int workMode)
{
    if (workMode == 0)
        return LangText(kWorking, QStringLiteral("FormIm"), QStringLiteral("Parameter Import"));
    if (workMode == 1)
        return LangText(kWorking, QStringLiteral("FormEx"), QStringLiteral("Parameter Export"));
    return LangText(kWorking, QStringLiteral("FormComp"), QStringLiteral("Parameter Comparison"));
}

// Mind the order of the two texts: this function takes the command before the data,
// RowRequestCarriedWhole the data before the command. Both are strings, so the compiler does not
// notice a swap.
bool LinkCarriesWhole(int index, const QString &command, const QString &data)
{
    return RowRequestCarriedWhole(index, data, command, linkProtocol());
}

// Builds the order of an export: first the settings found in the rows to write, ascending, then
// the other candidates as given. With candidates 0 to 5 and settings 4 and 2 the order is 2, 4, 0,
// 1, 3, 5. Triggers missing from the table (index below 0) are left out.
SettingSteps::SettingSteps(const QList<int> &rows, const QList<int> &candidates)
{
    for (const QString &comNo : CapacityRuleTriggers()) {
        const int index = FindParameterIndex(comNo);
        if (index >= 0 && rows.contains(index) && !m_settings.contains(index))
            m_settings.append(index);
    }
    std::sort(m_settings.begin(), m_settings.end());
    m_order.assign(m_settings.cbegin(), m_settings.cend());
    for (int index : candidates)
        if (!m_settings.contains(index))
            m_order.push_back(index);
}

// Writes the rows that the setting governs and notes them as handled, so that the caller's loop
// does not send them a second time. To be called only after the drive has confirmed the setting
// itself. The returned step carries the failures, which the caller has to count and list.
SettingRowsWrite SettingSteps::settingWritten(int row, const QString &command, bool guardOpen)
{
    const QString comNo = pd(PD::ComNo, row);
    SettingRowsWrite step = WriteSettingRows(comNo, command, guardOpen);
    if (!m_written.contains(comNo))
        m_written.append(comNo);
    for (int index : std::as_const(step.written)) {
        m_handled.insert(index);
        if (!m_rowsWritten.contains(index))
            m_rowsWritten.append(index);
    }
    // Rows that failed here count as handled too: they are reported from the step, and the loop
    // must neither try nor list them again.
    for (const GovernedRowFailure &f : std::as_const(step.failed))
        m_handled.insert(f.index);
    return step;
}

// Blocks the rows governed by a setting that did not reach the drive, since their values are meant
// for that setting. Rows already handled stay out, as does the setting itself. The loop later asks
// blocked for the reason and lists the row with it instead of sending it.
void SettingSteps::settingFailed(int row)
{
    const QString comNo = pd(PD::ComNo, row);
    for (int index : RuleGovernedRows(comNo))
        if (index != row && !m_handled.contains(index))
            m_blocked.insert(index, SettingFailedReason(comNo));
}

// Sorts a copy, so the rows are named in table order although they were gathered in the order in
// which their settings were written.
QString SettingSteps::writtenText() const
{
    QList<int> rows = m_rowsWritten;
    std::sort(rows.begin(), rows.end());
    return SettingRowsWrittenText(m_written, rows);
}

// Puts the reason first and the rows not reached below it. Either part may be missing; with both
// empty no box appears, as after a Cancel that left no marked row behind.
void StoppedLoopBox(const QString &why, const QStringList &notReached)
{
    QString text = why;
    if (!notReached.isEmpty()) {
        if (!text.isEmpty())
            text += u'\n';
        text += LangText(QStringLiteral("Parameter"), QStringLiteral("NotReached"),
                         QStringLiteral("Stopped before these parameters; they were not transferred:")) +
                u'\n' + ListedRows(notReached);
    }
    if (!text.isEmpty())
        showMessage(text, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, Placement::mainWindow());
}

// The name is fixed and lies beside the program's ini file, so a later record replaces an earlier
// one.
QString CutExportRecordPath()
{
    return joinPath(folderOf(App.ProgramIniPath), App.ProductTitle + QStringLiteral("-cut-export.txt"));
}

// Writes the record in this order: the two summary lines, the report so far, the rows written, the
// rows not written. It runs while the program is ending, so a failure goes to the log and the
// return value, not to a box.
bool KeepCutExportRecord(const CutExport &cut)
{
    // The totals include rows that the access level hides from the lists: 10 rows named and 2
    // unseen are reported as 12 written.
    const qsizetype written = cut.written.size() + cut.writtenUnseen;
    const qsizetype notWritten = cut.notWritten.size() + cut.notWrittenUnseen;
    QStringList lines;
    lines << LangText(kWorkingRep, QStringLiteral("CutByEnd"),
                      QStringLiteral("The export to the drive was cut off by the end of the session on %1: %2 "
                                     "parameter(s) written, %3 not written."))
                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                 .arg(written)
                 .arg(notWritten)
          << LangText(kWorkingRep, QStringLiteral("CutHalfWritten"),
                      QStringLiteral("The drive holds the table's values only in the parameters written."));
    if (!cut.report.isEmpty())
        lines << QString() << cut.report;
    const QString unseen = LangText(kWorkingRep, QStringLiteral("UnlistedCut"),
                                    QStringLiteral("%1 more parameter(s) not shown at this access level."));
    // Adds a blank line, the heading and the rows, then the number of unseen rows if there are
    // any. The heading appears even with no rows, so an empty list reads as "none" rather than as
    // left out.
    const auto section = [&](const char *key, const char *heading, const QStringList &rows, int unseenRows) {
        lines << QString() << LangText(kWorkingRep, QString::fromLatin1(key), QString::fromLatin1(heading));
        lines << rows;
        if (unseenRows > 0)
            lines << unseen.arg(unseenRows);
    };
    section("CutWritten", "* Parameters written", cut.written, cut.writtenUnseen);
    section("CutNotWritten", "* Parameters not written (the export was cut off)", cut.notWritten,
            cut.notWrittenUnseen);
    const QString path = CutExportRecordPath();
    QString error;
    if (!WriteResultFile(path, lines, &error)) {
        logWarning(QStringLiteral("The record of the export cut off could not be written to %1: %2").arg(path, error));
        return false;
    }
    logWarning(QStringLiteral("An export was cut off by the end of the session: %1 parameter(s) written, %2 not "
                              "written; the record is in %3.")
                   .arg(written)
                   .arg(notWritten)
                   .arg(path));
    return true;
}

// Turns rows done into percent, rounded down: 5 of 40 gives 12. The runs pass a count of rows but
// the index of the last row, so after the last one 41 against 40 gives 102, which the clamp brings
// back to 100. A last row of 0 or less would divide by zero or go negative, hence the early
// answer.
int TransferProgress(qint64 index, int lastRow)
{
    if (lastRow <= 0)
        return index > 0 ? 100 : 0;
    return static_cast<int>(std::clamp<qint64>(index * 100 / lastRow, 0, 100));
}

namespace {
// Only a borrowed pointer, not deleted here. It is null while no window is set, and callers have
// to allow for that, as the loop of the selected transfer does.
StepWindow *g_selectedTransferWindow = nullptr;
} // namespace

void setSelectedTransferWindow(StepWindow *window)
{
    g_selectedTransferWindow = window;
}

StepWindow *selectedTransferWindow()
{
    return g_selectedTransferWindow;
}

// --- The run -------------------------------------------------------------------

TransferRun::TransferRun(TransferView &view, ResultReport *report) : m_view(view), m_report(report) {}

// An entry outside the list gives an empty text instead of an invalid access, for instance while
// the texts are not loaded yet.
QString TransferRun::text(int entry) const
{
    return entry >= 0 && entry < ReportTexts.size() ? ReportTexts[entry] : QString();
}

void TransferRun::append(const QString &line)
{
    if (m_report)
        m_report->append(line);
}

// Prepares the window before a run. The column width has to be set before the texts are loaded,
// because the headings are padded to it. The hint appears only for an export restricted to changed
// rows.
void TransferRun::FormShow()
{
    ValueColumnWidth = 10;
    ReportTexts = LoadReportTexts(ValueColumnWidth);
    const int mode = Model.WorkMode;
    m_view.setStatus(Msg(mode == 0 ? 61 : mode == 1 ? 62 : 63));
    if (mode == 1 && QVLOption.WriteNotChgPara.Checked())
        m_view.setHint(Msg(83), true);
    m_view.setProgress(0);
    Running = false;
    CancelRequested = false;
}

// Returns true when no run is going on. During a run it only records the wish to cancel; the loop
// sees it in step, after the current exchange, so an exchange is not cut in the middle.
bool TransferRun::Button1Click()
{
    if (Running) {
        CancelRequested = true;
        return false;
    }
    return true;
}

// Starts the run for the current mode and returns when it is over. Because step processes events,
// a second click can arrive while this is still on the stack; the test of Running turns it away
// before it resets the state of the run.
void TransferRun::StBtnClick()
{
    if (Running)
        return;
    // Covers a start without a FormShow before it; afterwards the list has its full length and
    // each ReportText entry can be looked up.
    if (ReportTexts.size() != ReportText::Count)
        ReportTexts = LoadReportTexts(ValueColumnWidth);
    // Everything a run adds to is emptied here, since the same object may run again: counts,
    // skipped rows, rows awaiting an answer, rows not reached. A new gathering member belongs in
    // this block too.
    m_outcome = Outcome();
    m_skipped = 0;
    m_notTransferred.clear();
    m_notTransferredUnseen = 0;
    m_link = LinkLossWatch();
    m_lastRequest = 0;
    m_awaitedRows.clear();
    m_lateText.clear();
    m_notReached.clear();
    m_notReachedUnseen = 0;
    Running = true;
    m_view.setRunning(true);
    Model.WorkStarted = true;
    const int mode = Model.WorkMode;
    m_view.setStatus(Msg(mode == 0 ? 64 : mode == 1 ? 65 : 66));
    m_view.repaintNow();

    // The cell accessors pd and up dereference Model.Parameters without a check, so no run may
    // start without a loaded table.
    if (Model.Parameters) {
        switch (mode) {
        case 0:
            runImport();
            break;
        case 1:
            runExport();
            break;
        case 2:
            runCompareDrive();
            break;
        case 3:
            runCompareFile();
            break;
        default:
            logWarning(QStringLiteral("The transfer window has no run for mode %1.").arg(mode));
            m_view.closeWindow();
            break;
        }
    }

    m_view.setRunning(false);
    Running = false;
}

// The argument is the number of rows done, not the index of the current row; callers advance their
// index first and pass that.
bool TransferRun::rowStep(qint64 index)
{
    return step(TransferProgress(index, Model.WorkLastRow));
}

// Opens the window for a loop that lives outside this class but uses step for progress and Cancel.
// Running must be true for Button1Click to record a cancel, and CancelRequested is cleared so that
// an old request does not stop the new loop. Pair it with endSteps.
void TransferRun::beginSteps()
{
    m_outcome = Outcome();
    CancelRequested = false;
    Running = true;
    m_view.setRunning(true);
    m_view.repaintNow();
}

void TransferRun::endSteps()
{
    m_view.setRunning(false);
    Running = false;
    CancelRequested = false;
}

// The pause between two rows; true means go on. Events come first, so that a click on Cancel is
// seen in this same call. The program's end is tested before the cancel question, and a cancel
// takes effect only after the user confirms it.
bool TransferRun::step(int percent)
{
    m_view.processEvents();
    m_view.setProgress(percent);
    // Nobody answers at the program's end: the run stops here, between two
    // rows, and asks nothing.
    if (programEnding()) {
        // Kept apart from cancelled: only cutByEnd makes an export write its record, and it also
        // rules out the completion text.
        m_outcome.cutByEnd = true;
        return false;
    }
    if (!CancelRequested)
        return true;
    const int answer = showMessage(Msg(120), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::OkCancel,
                                   Placement::mainWindow());
    if (answer == IdOk) {
        m_outcome.cancelled = true;
        return false;
    }
    // Any answer but OK takes the request back. Left set, it would bring the question up again at
    // every following row.
    CancelRequested = false;
    return true;
}

// The Abort/Retry/Ignore question about a row: its heading message, the
// message before the row's name, then the three answers explained.
int TransferRun::askAboutRow(int heading, int lead, int index)
{
    const QString body = Msg(heading) + u'\n' + Msg(lead) + u' ' + displayName(index) + QStringLiteral("\n\n") +
                         Msg(69) + u'\n' + Msg(70) + u'\n' + Msg(71);
    const int answer = showMessage(body, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::AbortRetryIgnore,
                                   Placement::mainWindow());
    m_view.processEvents();
    // A question that the program's end took away is no Abort: the row is
    // listed and the run stops at its next step.
    if (programEnding())
        return IdIgnore;
    return answer;
}

int TransferRun::askTransferError(int index)
{
    return askAboutRow(67, 68, index);
}

int TransferRun::askDifference(int index)
{
    return askAboutRow(72, 73, index);
}

// Ends a run without its closing part: finish is not reached, so there is no completion text and
// no automatic save. The caller has to return at once after this.
void TransferRun::abortRun()
{
    m_outcome.aborted = true;
    Model.ShowWorkResult = false;
    m_view.closeWindow();
}

namespace {

// A row whose transfer failed: silver (Flag bit 1), and its value is not
// the drive's (CommErrIndex) until it is read or written again.
void markTransferFailed(int index)
{
    SetTransferFailedMark(index, true);
    up(UP::CommErrIndex, index) = QStringLiteral("1");
}

} // namespace

// Leaves m_outcome.failures to the caller. The unlisted rows are part of those failures, not an
// addition to them.
void TransferRun::listFailedRow(int index, const QString &reason)
{
    // A row the user does not see at this access level is counted, not
    // named: the list ends with their number.
    if (unseenRow(index)) {
        ++m_outcome.unlisted;
        return;
    }
    listFailure(index, reason, false);
}

// Ties the row to m_lastRequest, so watchLink must already have seen the row's own result; before
// that the reason would be paired with an earlier request.
void TransferRun::listFailure(int index, const QString &reason, bool compared)
{
    // A row whose answer did not come in time is listed once it has come
    // late or can no longer come; the rows after it wait behind it.
    m_awaitedRows.push_back(AwaitedRow{index, reason, m_lastRequest, compared});
    listAwaitedRows(false);
}

// Works strictly from the front to keep the report in the order of the exchanges. If row A is
// still awaited and row B behind it is settled, neither is listed until A is settled. With
// waitForAnswers set it waits for each in turn and leaves the queue empty.
void TransferRun::listAwaitedRows(bool waitForAnswers)
{
    while (!m_awaitedRows.empty()) {
        // A copy, because pop_front below destroys the entry while the row is still needed for its
        // line.
        const AwaitedRow row = m_awaitedRows.front();
        if (answerHeard(row.request).kind == AnswerHeard::Kind::Awaited) {
            if (!waitForAnswers)
                return;
            awaitAnswerTo(row.request);
        }
        m_awaitedRows.pop_front();
        const QString reason = ReasonWithLateAnswer(row.reason, row.request);
        if (!row.compared)
            append(FailedRowLine(row.index, reason));
        else if (m_report)
            m_report->appendBuffer(compareRowLine(row.index, reason));
    }
}

// Maps a loop position to a table row. Only the export fills m_order; for the other runs it is
// empty and the position is the row. With the order 2, 4, 0 position 0 means row 2.
int TransferRun::rowAt(int position) const
{
    return position >= 0 && static_cast<size_t>(position) < m_order.size() ? m_order[static_cast<size_t>(position)]
                                                                            : position;
}

// Records a row for which no request is sent and moves on; false means the loop should stop. Index
// is a position and is advanced before the step, so when the run stops there this row is not
// counted again as not reached.
bool TransferRun::skipRow(int &index, const QString &reason, bool notCarried)
{
    const int row = rowAt(index);
    ++m_outcome.failures;
    // A subset of failures. The comparison with the drive subtracts the two in effect, to tell
    // whether the link itself failed on any row.
    ++m_skipped;
    if (notCarried)
        ++m_outcome.notCarried;
    // No request went out: listed apart from the communication errors.
    if (Model.WorkMode == 2) {
        // The comparison keeps the table's value: only the row's transfer failed.
        SetTransferFailedMark(row, true);
        m_notTransferred.append(compareRowLine(row, reason));
    } else {
        markTransferFailed(row);
        if (unseenRow(row)) {
            // Counted twice on purpose: unlisted holds all unseen failures, and finishRowTransfer
            // takes m_notTransferredUnseen off again so that each row appears in one sentence of
            // the report only.
            ++m_outcome.unlisted;
            ++m_notTransferredUnseen;
        } else {
            m_notTransferred.append(FailedRowLine(row, reason));
        }
    }
    ++index;
    return rowStep(index);
}

// A section with neither lines nor unseen rows is dropped together with its heading. The
// unseenText must contain %1 for the number.
void TransferRun::appendSection(int heading, const QStringList &lines, int unseen, const QString &unseenText)
{
    if (lines.isEmpty() && unseen == 0)
        return;
    append(QString());
    append(text(heading));
    for (const QString &line : lines)
        append(line);
    if (unseen > 0)
        append(unseenText.arg(unseen));
}

void TransferRun::appendNotTransferred()
{
    appendSection(ReportText::NotTransferred, m_notTransferred, m_notTransferredUnseen,
                  LangText(kWorkingRep, QStringLiteral("UnlistedNotTransferred"),
                           QStringLiteral("%1 more parameter(s) not shown at this access level are not transferred "
                                          "either.")));
}

// Turns the user's answer into what the loop does next. Again leaves index where it is, so the
// same row is exchanged once more; Next advances it. The link is tested before rowStep, so a run
// already stopped does not raise the cancel question as well.
TransferRun::Flow TransferRun::afterFailedRow(int &index, const QString &reason)
{
    const Step step = failedRow(rowAt(index), reason);
    if (step == Step::Abort) {
        abortRun();
        return Flow::Aborted;
    }
    if (step == Step::Next)
        ++index;
    if (stoppedByLink())
        return Flow::Stop;
    return rowStep(index) ? Flow::Go : Flow::Stop;
}

// To be called right after each exchange, before the row is listed. Earlier rows are listed first,
// as their late answers may have come in during this exchange; only then does m_lastRequest move
// on. The first cause that stops the run stays, and later results do not replace it.
void TransferRun::watchLink(const ExchangeResult &result)
{
    listAwaitedRows(false);
    m_lastRequest = result.request;
    if (stoppedByLink())
        return;
    if (m_link.lost(result)) {
        m_outcome.linkLost = true;
    } else if (m_link.answersLate()) {
        m_outcome.answersLate = true;
        m_lateText = m_link.answersLateText();
    }
}

void TransferRun::stopOnLink(int from, const std::function<bool(int)> &takesPart,
                             const std::function<QString(int)> &line)
{
    // The loops have already advanced past the row on which the link gave out, and that row is
    // among the failures. Counting therefore starts at the position given and does not name it
    // twice.
    const int last = lastRunRow();
    for (int r = std::max(from, 0); r <= last; ++r) {
        if (!takesPart(r))
            continue;
        ++m_outcome.notReached;
        const QString l = line(r);
        // An empty line is the sign for a row that may not be named at this access level. It still
        // counts towards notReached.
        if (l.isEmpty())
            ++m_notReachedUnseen;
        else
            m_notReached.append(l);
    }
    StoppedLoopBox(m_outcome.linkLost ? Msg(3) : m_lateText, m_notReached);
}

void TransferRun::keepCutRecord(int from, const std::function<bool(int)> &writes, const QList<int> &written)
{
    // The end does not wait for answers still to come: the rows awaited are
    // listed as they stand.
    listAwaitedRows(false);
    // The exchange empties the queue while its rows are listed, so a later listAwaitedRows finds
    // nothing to list again.
    for (const AwaitedRow &row : std::exchange(m_awaitedRows, {}))
        append(FailedRowLine(row.index, ReasonWithLateAnswer(row.reason, row.request)));
    CutExport cut;
    // Taken after the awaited rows were appended, so that the record contains them as well.
    if (m_report)
        cut.report = m_report->ResultDisp;
    const auto add = [](int row, QStringList *lines, int *unseen) {
        const QString line = seenRowLine(row);
        if (line.isEmpty())
            ++*unseen;
        else
            lines->append(line);
    };
    for (int row : written)
        add(row, &cut.written, &cut.writtenUnseen);
    for (int position = std::max(from, 0); position <= lastRunRow(); ++position)
        if (writes(position))
            add(rowAt(position), &cut.notWritten, &cut.notWrittenUnseen);
    KeepCutExportRecord(cut);
}

void TransferRun::appendNotReached()
{
    appendSection(m_outcome.linkLost ? ReportText::NotReached : ReportText::NotReachedLate, m_notReached,
                  m_notReachedUnseen,
                  LangText(kWorkingRep, QStringLiteral("UnlistedNotReached"),
                           QStringLiteral("%1 more parameter(s) not shown at this access level were not reached "
                                          "either.")));
}

// The common end of import and export. It first waits for the outstanding answers, because every
// failure line has to be in the report before the sections that follow and before it is saved.
void TransferRun::finishRowTransfer(const QString &hint)
{
    listAwaitedRows(true);
    if (!m_outcome.cancelled && !stoppedByLink())
        m_view.setProgress(100);
    // Example: with 5 unlisted rows, 2 of them never sent, this sentence speaks of 3; the other 2
    // are counted under the heading of the rows not transferred.
    if (const int unseen = m_outcome.unlisted - m_notTransferredUnseen; unseen > 0)
        append(LangText(kWorkingRep, QStringLiteral("Unlisted"),
                        QStringLiteral("%1 more parameter(s) not shown at this access level failed as well."))
                   .arg(unseen));
    appendNotTransferred();
    appendNotReached();
    // A cancelled run without failures still counts as complete here; finish then shows the text
    // for an aborted run instead of the one for success.
    const bool completion =
        QVLOption.ParaResult.Checked() && m_outcome.failures < 1 && !stoppedByLink() && !m_outcome.cutByEnd;
    if (completion)
        Model.ShowWorkResult = false;
    finish(completion, hint, !hint.isEmpty(), ReportText::NoError, m_outcome.failures > 0 || stoppedByLink());
}

// Marks the row before asking, so the mark stands whatever the answer. The failure is counted and
// listed only when the row is given up: a retry that succeeds leaves no trace in the report.
TransferRun::Step TransferRun::failedRow(int index, const QString &reason)
{
    markTransferFailed(index);
    // A link that stopped the run is not asked about row by row.
    if (QVLOption.ParaErrDisp.Checked() && !stoppedByLink()) {
        const int answer = askTransferError(index);
        if (answer == IdAbort)
            return Step::Abort;
        if (answer == IdRetry)
            return Step::Again;
    }
    ++m_outcome.failures;
    listFailedRow(index, reason);
    return Step::Next;
}

// Asks about a difference if the option wants it. Retry adds neither a count nor a line, so a row
// read again from the drive is not reported twice.
TransferRun::Step TransferRun::difference(int index, const QString &line)
{
    if (QVLOption.CompMsgDisp.Checked() && !stoppedByLink()) {
        const int answer = askDifference(index);
        if (answer == IdAbort)
            return Step::Abort;
        if (answer == IdRetry)
            return Step::Again;
    }
    ++m_outcome.differences;
    append(line);
    return Step::Next;
}

QString TransferRun::differenceLine(int index, const QString &otherText, const QString &tableText,
                                    const RowScale *otherScale, std::optional<std::pair<double, double>> rated) const
{
    // Names of two or three characters are filled up to four, the width the column headings allow
    // for. Other lengths stay as they are.
    QString name = displayName(index);
    if (name.size() == 2)
        name.prepend(QStringLiteral("  "));
    else if (name.size() == 3)
        name.prepend(u' ');
    bool ok = false;
    double mul = pd(PD::Mul, index).trimmed().toDouble(&ok);
    if (!ok || mul == 0)
        mul = 1;
    const auto column = [&](const QString &raw, const RowScale *scale) {
        const std::optional<qint64> v = wholeNumber(raw);
        if (!v)
            return padLeft(raw, ValueColumnWidth);
        if (rated) {
            // A current in percent is shown as amps when the two sides rest on different rated
            // currents: raw 5000 with divisor 100 is 50 %, and at 10 A this reads 5.00A. A scale
            // marks the file's column and selects its rated current; the table's column passes
            // none.
            const double amps = static_cast<double>(*v) / divisorOf(index, scale) *
                                (scale ? rated->first : rated->second) / 100.0;
            return padLeft(LocalizeDecimalPoint(QString::number(amps, 'f', 2)) + u'A', ValueColumnWidth);
        }
        if (!scale)
            return padLeft(FormatParaValue(index, static_cast<double>(*v) / mul), ValueColumnWidth);
        // The file's column uses the divisor and the pattern of the file's own settings, so it
        // shows the value as the file means it, not as the table would read the same number.
        double own = scale->mul.trimmed().toDouble(&ok);
        if (!ok || own == 0)
            own = 1;
        return padLeft(FormatPatternValue(scale->pattern, static_cast<double>(*v) / own), ValueColumnWidth);
    };
    return name + QStringLiteral(": ") + column(otherText, otherScale) + QStringLiteral(" ,") +
           column(tableText, nullptr)
           + QStringLiteral("  (") + pd(PD::FName, index) + u')';
}

void TransferRun::finish(bool completion, const QString &hintText, bool hintVisible, int completionText,
                         bool autoSave)
{
    // Completion keeps the window open with a last status; otherwise the window closes at the end
    // of this function, after the save.
    if (completion) {
        m_outcome.completion = true;
        // CancelRequested is still set after a confirmed cancel, since only a declined one clears
        // it. That is how a cut run gets the aborted text here.
        QString status = text(CancelRequested ? ReportText::Aborted : completionText);
        // Only the text that counts differences has a place for a number; QString::arg on a text
        // without one would print a warning.
        if (status.contains(QLatin1String("%1")))
            status = status.arg(m_outcome.differences);
        m_view.setStatus(status);
        m_view.setHint(hintText, hintVisible);
        m_view.showCompletion();
    }
    if (autoSave && AutoResultSaveOn() && m_report) {
        // A failed save is reported by the save itself; the run still ends.
        QString path;
        // SaveResult would open a dialog if the automatic save were off, so the test of
        // AutoResultSaveOn before it has to stay.
        if (SaveResult(*m_report, Model.WorkMode, &path) == SaveOutcome::Saved) {
            m_outcome.autoSaved = true;
            m_outcome.savedPath = path;
        }
    }
    if (!completion)
        m_view.closeWindow();
}

// --- Import and export -----------------------------------------------------------

void TransferRun::runImport()
{
    append(text(ReportText::CommErrorHeading));
    const int last = lastRunRow();
    // The value of each row read so far; none keeps the row's Value (a
    // fallback that is no number).
    std::vector<std::optional<qint64>> values(static_cast<size_t>(std::max(last + 1, 0)));
    // Kept beside values because a fallback also fills a value. Such a row gets the fallback
    // stored but must keep its failed marks, which only a real read clears.
    std::vector<bool> read(values.size(), false);
    int i = 0;
    while (i <= last) {
        if (!LinkCarriesWhole(i, QStringLiteral("R"))) {
            // Not read: the row keeps its value.
            if (!skipNotCarried(i))
                break;
            continue;
        }
        const ExchangeResult got = exchangeParameter(i, up(UP::Value, i), QStringLiteral("R"));
        Link.CommError = got.status;
        watchLink(got);
        if (got.ok()) {
            // The row counts as read when its value is stored, below: an
            // aborted run stores nothing and keeps the row's marks.
            values[i] = got.value;
            read[static_cast<size_t>(i)] = true;
            ++i;
            if (stoppedByLink() || !rowStep(i))
                break;
            continue;
        }
        // Chooses what a failed row will hold: its present value if the option says so, else the
        // shipment value, taken from Default directly when DIndex is 0 and through
        // GetShipmentValue otherwise. It is set before the user is asked; a retry that succeeds
        // overwrites it.
        if (QVLOption.ReadError.Checked()) {
            values[i] = wholeNumber(up(UP::Value, i));
        } else {
            const QString shipment = pd(PD::DIndex, i).trimmed() == QLatin1String("0")
                                         ? pd(PD::Default, i)
                                         : GetShipmentValue(pd(PD::Default, i));
            values[i] = wholeNumber(shipment);
        }
        if (!values[i])
            logWarning(QStringLiteral("No fallback value for %1: it keeps %2.").arg(pd(PD::ComNo, i), up(UP::Value, i)));
        if (IsParaHidden(i)) {
            // Not asked about; it failed all the same.
            markTransferFailed(i);
            ++m_outcome.failures;
            ++m_outcome.unlisted;
            ++i;
            if (stoppedByLink())
                break;
            continue;
        }
        const Flow flow = afterFailedRow(i, ExchangeFailureText(got));
        if (flow == Flow::Aborted)
            return;
        if (flow == Flow::Stop)
            break;
    }

    // Store the rows the loop completed: 0 .. i - 1, as one change of
    // values: a setting read with the rows it governs keeps their values.
    ParameterChange change;
    // Here i is the first row not completed. After a full pass it is last + 1, after a stop it is
    // smaller, and the rows from i on are left to the loop below.
    for (int r = 0; r < i && r <= last; ++r) {
        if (read[static_cast<size_t>(r)]) {
            SetTransferFailedMark(r, false);
            up(UP::WriteIndex, r) = QStringLiteral("0");
            up(UP::CommErrIndex, r) = QStringLiteral("0");
        }
        if (!values[r])
            continue;
        const QString t = DriveValueText(r, *values[r]);
        StoreValue(r, t);
        UpdateChangedFlag(pd(PD::ComNo, r), t.toDouble());
    }
    change.commit();
    // A cancelled run did not read the rows after the cut: their values are
    // not the drive's, as those of failed rows.
    for (int r = std::max(i, 0); r <= last; ++r)
        markTransferFailed(r);
    listAwaitedRows(true);
    // An import concerns every row, so each row from i on counts as not reached; seenRowLine
    // decides which of them are named.
    if (stoppedByLink())
        stopOnLink(i, [](int) { return true; }, seenRowLine);

    // The KX90's CPU versions below 300 keep 0630 at 0 (not asked of a
    // link that stopped the run).
    if (Model.CurrentInverter.TypeForm == QLatin1String("KX90") && !stoppedByLink()) {
        const int fe08 = FindParameterIndex(QStringLiteral("FE08"));
        const int p0630 = FindParameterIndex(QStringLiteral("0630"));
        if (fe08 >= 0 && p0630 >= 0) {
            // FE08 is asked for again because the table may hold a fallback for it after a failed
            // read. With 299 the row 0630 is set to 0; with 300 or more, or without a valid
            // answer, it stays as imported.
            quint8 status = 0;
            const quint32 answer = TransactParameter(fe08, up(UP::Value, fe08), status, QStringLiteral("R"));
            Link.CommError = status;
            if (status == 0) {
                StoreValue(fe08, DriveValueText(fe08, answer));
                const std::optional<qint64> cpu = wholeNumber(up(UP::Value, fe08));
                if (cpu && *cpu < 300)
                    StoreValue(p0630, QStringLiteral("0"));
            } else {
                logWarning(QStringLiteral("FE08 could not be read again: 0630 stays as imported."));
            }
        }
    }

    finishRowTransfer();
}

void TransferRun::runExport()
{
    append(text(ReportText::CommErrorHeading));
    // A setting changed on the drive shows in its values only.
    VerifyRuleTriggers();
    const int last = lastRunRow();
    const bool changedOnly = QVLOption.WriteNotChgPara.Checked();
    const QString defaultCommand = QVLOption.EEPWriteEnable.Checked() ? QStringLiteral("W") : QStringLiteral("P");
    // The rows the export writes, and the settings first with the rows they
    // govern after them.
    const auto takesPart = [changedOnly](int index) {
        // Leaves out guarded rows and, when only changed rows are to go, those whose ChangeIndex
        // is 0. Rows left out are not failures and appear nowhere in the report.
        return !neverWritten(index) && !(changedOnly && up(UP::ChangeIndex, index) == QLatin1String("0"));
    };
    // All rows up to last are candidates, even those not to be written. The order thus has exactly
    // last + 1 entries, and the loop below can run over positions and meet each row once.
    QList<int> candidates;
    QList<int> rows;
    for (int r = 0; r <= last; ++r) {
        candidates.append(r);
        if (takesPart(r))
            rows.append(r);
    }
    SettingSteps settings(rows, candidates);
    m_order = settings.order();
    // Evaluated anew at each call, as the handled rows grow during the run. A row written along
    // with its setting therefore drops out of the loop and also out of the rows later counted as
    // not reached or not written.
    const auto writes = [&](int position) {
        const int row = rowAt(position);
        return takesPart(row) && !settings.handled(row);
    };
    // A setting that is not written takes nothing it governs along.
    const auto settingNotWritten = [&](int row) {
        if (settings.isSetting(row))
            settings.settingFailed(row);
    };
    QList<int> writtenRows;
    int i = 0;
    while (i <= last) {
        const int row = rowAt(i);
        if (!writes(i)) {
            ++i;
            continue;
        }
        if (const QString why = settings.blocked(row); !why.isEmpty()) {
            if (!skipRow(i, why, false))
                break;
            continue;
        }
        const QString &value = up(UP::Value, row);
        // A value the row cannot hold never leaves for the drive: the row is
        // not written and is listed with the reason.
        if (const QString why = WriteRefusal(row, value); !why.isEmpty()) {
            settingNotWritten(row);
            if (!skipRow(i, why, false))
                break;
            continue;
        }
        // A row held in RAM takes P whatever the option says; the other rows follow the option.
        const QString command =
            pd(PD::Memory, row).trimmed() == QLatin1String("RAM") ? QStringLiteral("P") : defaultCommand;
        const QString data = wireText(row, value);
        if (!LinkCarriesWhole(row, command, data)) {
            settingNotWritten(row);
            if (!skipNotCarried(i))
                break;
            continue;
        }
        const ExchangeResult write = exchangeParameter(row, data, command);
        Link.CommError = write.status;
        watchLink(write);
        // The echo is compared as text: a table value "07" is not what the
        // drive's "7" says.
        const QString echo = DriveValueText(row, write.value);
        // An accepted write is not enough: the value that came back must also read the same as the
        // table's. Only then are the row's marks cleared and the row noted as written.
        if (write.ok() && value == echo) {
            SetTransferFailedMark(row, false);
            up(UP::WriteIndex, row) = QStringLiteral("0");
            up(UP::CommErrIndex, row) = QStringLiteral("0");
            writtenRows.append(row);
            // The governed rows get defaultCommand rather than the setting's own command, so a
            // setting held in RAM does not impose P on them. If the link has just stopped the run
            // nothing more is sent, and the branch below blocks those rows.
            if (settings.isSetting(row) && !stoppedByLink()) {
                // The rows of the setting follow it at once.
                // An export over every row runs with the guard's access value.
                const SettingRowsWrite step =
                    settings.settingWritten(row, defaultCommand, last >= Model.ParaLastIndex);
                writtenRows.append(step.written);
                // These failures are counted and listed without a question to the user, as the
                // rows were written in one go with their setting.
                for (const GovernedRowFailure &f : step.failed) {
                    ++m_outcome.failures;
                    listFailedRow(f.index, ReasonWithLateAnswer(f.reason, f.request));
                }
                // The rows were exchanged outside watchLink, so what that step found out about the
                // link has to be carried over here, or the loop would go on against a link that no
                // longer answers.
                if (step.linkLost) {
                    m_outcome.linkLost = true;
                } else if (!step.lateText.isEmpty()) {
                    m_outcome.answersLate = true;
                    m_lateText = step.lateText;
                }
            } else if (settings.isSetting(row)) {
                settingNotWritten(row);
            }
            ++i;
            if (stoppedByLink() || !rowStep(i))
                break;
            continue;
        }
        // Separates two failures for the report: the drive answered but with another value, or the
        // write itself failed.
        const bool echoed = write.ok() || write.failure == ExchangeFailure::EchoDiffers;
        // Remembered to tell a retry from giving up: afterFailedRow moves i only when the row is
        // given up, and only then are the rows governed by this setting blocked.
        const int at = i;
        const Flow flow = afterFailedRow(i, echoed ? EchoDiffersText(row, value, echo) : WriteFailureText(write));
        if (flow == Flow::Aborted) {
            // StBtnClick does not clear the order, so every way out of the export must. Left
            // filled, it would make rowAt send the next run's positions to the wrong rows.
            m_order.clear();
            return;
        }
        // Given up (not asked again): what the setting governs stays as it is.
        if (i != at)
            settingNotWritten(row);
        if (flow == Flow::Stop)
            break;
    }
    listAwaitedRows(true);
    // Not reached: the drive keeps its value, the table row its marks.
    if (stoppedByLink())
        stopOnLink(i, writes, [this](int position) { return seenRowLine(rowAt(position)); });
    if (m_outcome.cutByEnd)
        keepCutRecord(i, writes, writtenRows);
    // Has to come after stopOnLink and keepCutRecord, which still translate positions into rows
    // through this order.
    m_order.clear();
    const QString withSettings = settings.writtenText();
    if (!withSettings.isEmpty()) {
        append(QString());
        append(withSettings);
    }
    finishRowTransfer(withSettings);
}

// --- Comparisons -------------------------------------------------------------------

void TransferRun::runCompareDrive()
{
    // What is compared is the set as it may be shown.
    VerifyRuleTriggers();
    append(text(ReportText::DiffHeading));
    append(text(ReportText::DriveColumns));
    // Failed rows go to the hidden second part under their own heading while the loop runs, so
    // that they do not mix with the lines of differences in the first part.
    if (m_report)
        m_report->appendBuffer(text(ReportText::CommErrorHeading));
    const int last = lastRunRow();
    int i = 0;
    while (i <= last) {
        if (IsParaHidden(i)) {
            ++i;
            continue;
        }
        if (!LinkCarriesWhole(i, QStringLiteral("R"))) {
            // Listed, not compared: one register holds only part of it.
            if (!skipNotCarried(i))
                break;
            continue;
        }
        const ExchangeResult read = exchangeParameter(i, up(UP::Value, i), QStringLiteral("R"));
        Link.CommError = read.status;
        watchLink(read);
        Step step = Step::Next;
        if (!read.ok()) {
            // Sets only the transfer mark and not CommErrIndex, as failedRow would: a comparison
            // leaves the table's value alone, so a failed read says nothing against that value.
            SetTransferFailedMark(i, true);
            if (QVLOption.ParaErrDisp.Checked() && !stoppedByLink()) {
                const int a = askTransferError(i);
                step = a == IdAbort ? Step::Abort : a == IdRetry ? Step::Again : Step::Next;
            }
            if (step == Step::Next) {
                ++m_outcome.failures;
                listFailure(i, ExchangeFailureText(read), true);
            }
        } else {
            const QString driveText = DriveValueText(i, read.value);
            const QString table = tableText(i);
            if (driveText != table && reportedDifference(i))
                step = difference(i, differenceLine(i, driveText, table));
        }
        if (step == Step::Abort) {
            abortRun();
            return;
        }
        // After Retry i stays, and the next pass reads the same row from the drive again. Equal
        // rows and differences outside the reported range also arrive here as Next.
        if (step == Step::Next)
            ++i;
        if (stoppedByLink() || !rowStep(i))
            break;
    }
    listAwaitedRows(true);
    if (stoppedByLink())
        stopOnLink(i, [](int index) { return !IsParaHidden(index); },
                   [](int index) { return compareRowLine(index, QString()); });
    else if (!m_outcome.cancelled)
        m_view.setProgress(100);

    const int failures = m_outcome.failures;
    const int differences = m_outcome.differences;
    if (differences == 0)
        append(text(ReportText::NoItem));
    // The rows the link failed, then the rows no request went out for.
    if (failures > m_skipped && m_report) {
        // Reached only when some failure came from the link. With 3 failures that were all skipped
        // rows the second part holds nothing but its heading and is left out.
        m_report->ResultDisp.append(QString());
        m_report->ResultDisp.append(m_report->ResultBuff);
    }
    appendNotTransferred();
    appendNotReached();
    const bool lost = stoppedByLink();
    bool completion = false;
    QString hint;
    bool hintVisible = false;
    // The window stays open in two cases: nothing differs and nothing failed, or only differences
    // were found and ParaResult is checked. In the second case the result window is suppressed
    // unless CompResult is checked. Otherwise the window closes.
    if (failures == 0 && differences == 0 && !lost) {
        completion = true;
        hintVisible = QVLOption.CompResult.Checked();
        hint = text(ReportText::NoDifference);
        Model.ShowWorkResult = false;
    } else if (failures == 0 && !lost && QVLOption.ParaResult.Checked()) {
        completion = true;
        if (!QVLOption.CompResult.Checked())
            Model.ShowWorkResult = false;
    }
    finish(completion, hint, hintVisible, ReportText::NoError, failures > 0 || differences > 0 || lost);
}

void TransferRun::runCompareFile()
{
    // What is compared is the set as it may be shown.
    VerifyRuleTriggers();
    const QString disp = IniFile(App.TypeInfoIniPath).readString(QStringLiteral("Setup"), QStringLiteral("Disp"),
                                                                  QStringLiteral("0*"));
    append(text(ReportText::DiffHeading));
    append(text(ReportText::FileColumns));
    // Each of the three sections starts with its heading and grows by one line per entry; its
    // count decides at the end whether it is used at all.
    QString notInTable = text(ReportText::NotInTable);
    // The comparison is with a file: what the table has besides is missing
    // from the file.
    QString notInFile = text(ReportText::NotInFile);
    QString skipped = text(ReportText::Skipped);
    const bool capa = Model.CompareCapaParams;
    const bool suMode = QVLOption.SUMode.Checked();
    const int last = lastRunRow();
    QSet<QString> fileNumbers;
    const QStringList &file = MainData.FileBuffer1;
    QStringList fields;

    // The file's values are in its own scale: where it gives a rule's
    // trigger (the time unit, the multi-rating) another value than the
    // table, its values mean what that value's rules make of them (seconds,
    // percent of its own rated current), and are written so.
    QList<RowScale> fileScales;
    double fileRated = 0;
    const double tableRated = TableRatedBase().current;
    {
        const QStringList triggers = CapacityRuleTriggers();
        QHash<QString, QString> fileTriggers;
        QHash<QString, QString> fileRatedValues;
        for (const QString &line : ParaDataLines(file, Model.CompareStartLine)) {
            SplitCsvLine(line, fields);
            const QString comNo = CsvField(fields, 1);
            const int index = FindParameterIndex(comNo);
            // Only a trigger whose value differs from the table's matters. If none does,
            // fileScales stays empty and the rows are compared by their text.
            if (index >= 0 && triggers.contains(comNo) && CsvField(fields, 2) != tableText(index))
                fileTriggers.insert(comNo, CsvField(fields, 2));
            // The file's own rated current, where its capacity is compared.
            if (index >= 0 && capa && (comNo == QLatin1String("FE70") || comNo == QLatin1String("FB58")))
                fileRatedValues.insert(comNo, CsvField(fields, 2));
        }
        if (!fileTriggers.isEmpty())
            fileScales = RowScalesWith(fileTriggers, fileRatedValues, &fileRated);
    }

    // The data lines as the open reads them.
    const QStringList dataLines = ParaDataLines(file, Model.CompareStartLine);
    for (const QString &line : dataLines) {
        SplitCsvLine(line, fields);
        const QString comNo = CsvField(fields, 1);
        const QString fileValue = CsvField(fields, 2);
        // Skipped before the number is noted in fileNumbers. The loop over the table below
        // therefore misses it there and lists it among the skipped parameters, which is where it
        // belongs.
        if (!capa && inCapacityLists(comNo))
            continue;
        // Noted before the tests that follow, so a row that is hidden or beyond the range is not
        // later reported as missing from the file.
        fileNumbers.insert(comNo);
        const int index = FindParameterIndex(comNo);
        qint64 progressIndex = 0;
        if (index < 0) {
            // Compares the first two characters as text: with Disp at 05 the unknown number 0630
            // is passed over, as 06 sorts after 05. The value 0* or SUMode lifts this limit.
            if (!suMode && disp != QLatin1String("0*") && comNo.left(2) > disp)
                continue;
            ++m_outcome.notInTable;
            notInTable += u'\n' + comNo + QStringLiteral(": ") + fileValue;
        } else {
            if (index > Model.WorkLastRow || IsParaHidden(index))
                continue;
            const QString table = tableText(index);
            // The scales are indexed by table row, so the list must cover every row once it is not
            // empty. A null scale means the file uses the table's own units.
            const RowScale *scale = fileScales.isEmpty() ? nullptr : &fileScales[index];
            if (!sameMeaning(index, fileValue, table, scale, fileRated, tableRated) && reportedDifference(index)) {
                const Step step = difference(
                    index, differenceLine(index, fileValue, table, scale,
                                          scale ? ampsOf(index, fileRated, tableRated) : std::nullopt));
                if (step == Step::Abort) {
                    abortRun();
                    return;
                }
            }
            progressIndex = index + 1;
        }
        if (!rowStep(progressIndex))
            break;
    }
    if (!m_outcome.cancelled)
        m_view.setProgress(100);

    for (int i = 0; i <= last; ++i) {
        const QString &comNo = pd(PD::ComNo, i);
        if (fileNumbers.contains(comNo))
            continue;
        const QString entry = u'\n' + comNo + QStringLiteral(": ") + up(UP::Value, i);
        if (capa || !inCapacityLists(comNo)) {
            ++m_outcome.notInFile;
            notInFile += entry;
        } else {
            ++m_outcome.skipped;
            skipped += entry;
        }
    }
    QString second;
    // Joins the sections in use with an empty line between them, and none before the first.
    const auto add = [&second](int count, const QString &section) {
        if (count <= 0)
            return;
        if (!second.isEmpty())
            second += QStringLiteral("\n\n");
        second += section;
    };
    add(m_outcome.notInTable, notInTable);
    add(m_outcome.notInFile, notInFile);
    add(m_outcome.skipped, skipped);
    if (m_report)
        m_report->appendBuffer(second);
    // The name file refers to this same buffer, so the clearing has to come after its last use.
    // Another comparison needs the buffer filled again.
    MainData.FileBuffer1.clear();

    const int differences = m_outcome.differences;
    // Any section prevents the completion text, but the automatic save below looks only at
    // differences and at numbers missing from the table. Rows that are merely absent from the file
    // do not start it.
    const bool sections = m_outcome.notInTable > 0 || m_outcome.notInFile > 0 || m_outcome.skipped > 0;
    if (differences == 0)
        append(text(ReportText::NoItem));
    if (sections && m_report) {
        m_report->ResultDisp.append(QString());
        m_report->ResultDisp.append(m_report->ResultBuff);
    }
    bool completion = false;
    QString hint;
    bool hintVisible = false;
    if (differences == 0 && !sections) {
        completion = true;
        hintVisible = QVLOption.CompResult.Checked();
        hint = text(ReportText::NoDifference);
        Model.ShowWorkResult = false;
    } else if (!sections && QVLOption.ParaResult.Checked()) {
        // Differences alone, with no section, end in the completion text, which then gives their
        // number: 3 differences fill the %1 of that text with 3.
        completion = true;
        if (!QVLOption.CompResult.Checked())
            Model.ShowWorkResult = false;
    }
    // With differences the last word says how many, not that there was no error.
    finish(completion, hint, hintVisible, differences > 0 ? ReportText::DifferencesCompare : ReportText::NoErrorCompare,
           m_outcome.notInTable > 0 || differences > 0);
}

} // namespace qvl
