// The selected parameter import and export (F3, F2): the marked rows of the
// table, or the value being typed, read from or written to the drive one
// transaction each. The rows' loop shows in the transfer window (status
// line, bar, Cancel) and lets events in between rows; a link that stops
// answering ends it with the link message, a drive that keeps answering
// after the time-out with its answer time. What failed is listed in boxes
// afterwards, as before; no result window.

#include <QAction>
#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "files/ParaFile.h"
#include "identify/AulTimeUnit.h"
#include "model/CapacityRules.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/ValueHelpers.h"
#include "platform/ProcessSignals.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "table/ParaEditSupport.h"
#include "table/ParaTable.h"
#include "table/Transfer.h"

namespace qvl {

using namespace edit;

namespace {

bool marked(int index)
{
    return up(UP::SelectIndex, index) == kOne || up(UP::OneSelectIndex, index) == kOne;
}

QString commandFor(int index, const QString &command)
{
    // A RAM parameter has no EEPROM copy to write.
    return pd(PD::Memory, index).trimmed() == QLatin1String("RAM") ? QStringLiteral("P") : command;
}

// A write the link carries whole (see LinkCarriesWhole).
bool writeCarried(int index, double raw, const QString &command)
{
    return LinkCarriesWhole(index, command, wireText(index, raw));
}

// One box about the rows `lines` (FailedRowLine), under `text`; none when
// there are none.
void rowsBox(const QString &text, MsgIcon icon, const QStringList &lines)
{
    if (!lines.isEmpty())
        box(text, icon, ListedRows(lines));
}

void rowsBox(int message, MsgIcon icon, const QStringList &lines)
{
    rowsBox(Msg(message), icon, lines);
}

// The box about the rows `lines` that the link cannot carry whole.
void notCarriedBox(const QStringList &lines)
{
    rowsBox(NotCarriedText() + u'.', MsgIcon::Warning, lines);
}

// The box about the writes that failed: the link itself may work, so it
// names each row with what went wrong.
void notWrittenBox(const QStringList &lines)
{
    rowsBox(LangText(QStringLiteral("Parameter"), QStringLiteral("NotWritten"),
                     QStringLiteral("Some parameters could not be confirmed as written.")),
            MsgIcon::Warning, lines);
}

// Writes `raw` to parameter `index`: empty when the drive answered with the
// value sent, else what went wrong.
QString writeValue(int index, double raw, const QString &command, ExchangeResult *result = nullptr)
{
    const ExchangeResult r = exchangeParameter(index, wireText(index, raw), commandFor(index, command));
    if (result)
        *result = r;
    Link.CommError = r.status;
    return WriteAnswerProblem(index, r, raw);
}

// A row whose exchange failed, named once the loop is over, with how late
// its answer came if it did (waited for as long as it may come in its time).
struct FailedExchange {
    int index = -1;
    QString reason;
    quint64 request = 0;
};

QStringList failedLines(const QList<FailedExchange> &rows)
{
    QStringList lines;
    for (const FailedExchange &f : rows) {
        // An answer still awaited is given the time it may take.
        awaitAnswerTo(f.request);
        lines.append(FailedRowLine(f.index, ReasonWithLateAnswer(f.reason, f.request)));
    }
    return lines;
}

// Why a whole value must not be sent to row `index` (the one check of the
// exports); empty when it may.
QString refusal(int index, double raw)
{
    return WriteRefusal(index, numberText(raw));
}

// The loop of a selected transfer over the grid's rows: shown in the
// transfer window while it runs, its steps let events in and take Cancel,
// and it watches the link. Once it stops (Cancel, or the link is lost) the
// marked rows still ahead are only gathered, to be named afterwards.
class SelectedLoop {
public:
    SelectedLoop(int workMode, int lastRow) : m_window(selectedTransferWindow()), m_lastRow(lastRow)
    {
        if (m_window)
            m_window->openSteps(workMode);
    }
    ~SelectedLoop() { close(); }
    SelectedLoop(const SelectedLoop &) = delete;
    SelectedLoop &operator=(const SelectedLoop &) = delete;

    bool stopped() const { return m_stopped; }
    // After the exchange of grid row `row`: the link watched, then the step.
    void exchanged(int row, const ExchangeResult &result)
    {
        if (m_link.lost(result)) {
            m_linkLost = true;
            m_stopped = true;
            return;
        }
        if (m_link.answersLate()) {
            m_lateText = m_link.answersLateText();
            m_stopped = true;
            return;
        }
        if (m_window) {
            if (!m_window->step(TransferProgress(row, m_lastRow)))
                m_stopped = true;
        } else {
            QCoreApplication::processEvents();
        }
    }
    // A marked row the loop did not reach.
    void notReached(int index) { m_notReached.append(FailedRowLine(index)); }
    const QStringList &notReachedLines() const { return m_notReached; }
    // The window hides (before the boxes).
    void close()
    {
        if (m_window)
            m_window->closeSteps();
        m_window = nullptr;
    }
    // The box of a loop that stopped: the link message when the link was
    // lost, the drive's answer time when it answers after the time-out, and
    // the marked rows it did not reach.
    void stoppedBox() const
    {
        if (m_stopped)
            StoppedLoopBox(m_linkLost ? Msg(3) : m_lateText, m_notReached);
    }

private:
    StepWindow *m_window;
    int m_lastRow;
    LinkLossWatch m_link;
    bool m_stopped = false;
    bool m_linkLost = false;
    QString m_lateText;
    QStringList m_notReached;
};

} // namespace

bool ParaTable::linkGate()
{
    // A drive that answers after the time-out is named, not taken for a lost link.
    const LinkLossWatch link;
    const bool linkUp = CheckCommunication();
    const int settings = AulTimeUnitCheck(linkUp);
    if (settings == AulCheckNotChecked) {
        box(LinkFailureText(link));
        return false;
    }
    if (settings == AulCheckTableTaken)
        box(TableTookDriveSettingsText(), MsgIcon::Information);
    if (settings != AulCheckAgreed)
        return false;
    if (!linkUp) {
        box(LinkFailureText(link));
        return false;
    }
    return true;
}

void ParaTable::PopDownLoadClick()
{
    if (!SharedActions::instance().PopDownLoad2->isEnabled() || Monitor.MonitorRunning || RSset.SpDrv1)
        return;
    const SharedActions::DriveOperation operation;
    // The read rewrites the value cells: an entry being typed ends first.
    cancelTyping();
    ImportSelectedParameters();
    if (Link.CommPortOpen)
        CloseCommPort();
    Q_EMIT focusGrid();
}

void ParaTable::PopUpLoadClick()
{
    if (!SharedActions::instance().PopUpLoad2->isEnabled() || Monitor.MonitorRunning || RSset.SpDrv1)
        return;
    const SharedActions::DriveOperation operation;
    WriteCommand = QVLOption.EEPWriteEnable.Checked() ? QStringLiteral("W") : QStringLiteral("P");
    if (TypedLength != 0)
        ExportEditedParameter(WriteCommand);
    else
        ExportSelectedParameters(WriteCommand);
    TypedText.clear();
    TypedLength = 0;
    if (Link.CommPortOpen)
        CloseCommPort();
    Q_EMIT focusGrid();
}

bool ParaTable::beginSelectedTransfer(bool commandEnabled)
{
    if (!Model.Parameters || !commandEnabled || Monitor.MonitorRunning)
        return false;
    LastGridIndex = StringGrid1.RowCount() - 2;
    GridSearchStart = 0;
    if (!linkGate()) {
        clearOneSelect();
        return false;
    }
    MarkSelectedRows();
    return true;
}

void ParaTable::ImportSelectedParameters()
{
    if (!beginSelectedTransfer(SharedActions::instance().PopDownLoad2->isEnabled()))
        return;
    // The drive's values are the drive's: the rules they trigger keep them.
    ValueChange change(*this);
    QList<FailedExchange> failed;
    QStringList notCarried;
    SelectedLoop loop(0, LastGridIndex + 1);
    for (int r = 1; r <= LastGridIndex + 1; ++r) {
        const int i = FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, r));
        if (i < 0)
            continue;
        if (marked(i) && loop.stopped()) {
            // Not read: the table keeps its value.
            loop.notReached(i);
        } else if (marked(i) && !LinkCarriesWhole(i, QStringLiteral("R"))) {
            // Not read: the table keeps its value.
            markTransfer(i, true);
            notCarried.append(FailedRowLine(i));
        } else if (marked(i)) {
            const ExchangeResult read = exchangeParameter(i, QString(), QStringLiteral("R"));
            Link.CommError = read.status;
            if (!read.ok()) {
                // The table keeps its value, and a value not yet written
                // stays marked so.
                failed.append({i, ExchangeFailureText(read), read.request});
                markTransfer(i, true);
            } else {
                markTransfer(i, false);
                const QString text = DriveValueText(i, read.value);
                double v = 0;
                parseCellNumber(text, &v);
                const int changed = UpdateChangedFlag(pd(PD::ComNo, i), v);
                StringGrid1.Cells(GridCol::Changed, r) = changed == 1 ? Msg(30) : kNoMark;
                double old = 0;
                const bool differs = !parseCellNumber(up(UP::Value, i), &old) || old != v;
                storeValue(i, text);
                setValueCell(r, i, v);
                up(UP::WriteIndex, i) = kZero;
                // The set now differs from the file it came from.
                if (differs)
                    noteEdit();
            }
            loop.exchanged(r, read);
        }
        up(UP::OneSelectIndex, i) = kZero;
    }
    loop.close();
    clearOneSelect();
    UpdateLimitColumns();
    Q_EMIT cellsChanged();
    loop.stoppedBox();
    rowsBox(149, MsgIcon::Warning, failedLines(failed));
    notCarriedBox(notCarried);
}

void ParaTable::ExportSelectedParameters(const QString &command)
{
    if (!beginSelectedTransfer(SharedActions::instance().PopUpLoad2->isEnabled()))
        return;
    QList<int> marked;
    for (int r = 1; r <= LastGridIndex + 1; ++r) {
        const int i = FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, r));
        if (i >= 0 && up(UP::OneSelectIndex, i) == kOne)
            up(UP::OneSelectIndex, i) = kZero;
        else if (i < 0 || up(UP::SelectIndex, i) != kOne)
            continue;
        if (!marked.contains(i))
            marked.append(i);
    }
    std::sort(marked.begin(), marked.end());
    exportRows(marked, command);
    clearOneSelect();
    Q_EMIT cellsChanged();
}

void ParaTable::exportRows(const QList<int> &rows, const QString &command)
{
    ValueChange change(*this);
    // The rows not written, by reason: one box for each.
    QStringList guarded;
    QStringList notNumbers;
    QStringList outside;
    QList<FailedExchange> failures;
    QStringList notCarried;
    QStringList notWithSetting;
    QList<SettingRowsWrite> steps;
    QList<int> writtenRows;
    SettingSteps settings(rows, rows);
    const QList<int> toWrite(settings.order().cbegin(), settings.order().cend());
    SelectedLoop loop(1, static_cast<int>(toWrite.size()));
    int step = 0;
    for (int i : toWrite) {
        ++step;
        if (settings.handled(i))
            continue;
        if (loop.stopped()) {
            // Not written: the drive keeps its value.
            loop.notReached(i);
            continue;
        }
        if (neverWritten(i)) {
            guarded.append(FailedRowLine(i));
            continue;
        }
        if (const QString why = settings.blocked(i); !why.isEmpty()) {
            notWithSetting.append(FailedRowLine(i, why));
            continue;
        }
        // The table's own value, not the rounded or 16-bit text the cell shows.
        double raw = 0;
        if (!parseCellNumber(up(UP::Value, i), &raw)) {
            notNumbers.append(FailedRowLine(i));
            if (settings.isSetting(i))
                settings.settingFailed(i);
            continue;
        }
        raw = std::round(raw);
        if (const QString why = refusal(i, raw); !why.isEmpty()) {
            Clamped = true;
            outside.append(FailedRowLine(i, why));
            if (settings.isSetting(i))
                settings.settingFailed(i);
            continue;
        }
        const bool carried = writeCarried(i, raw, command);
        ExchangeResult written;
        const QString failure = carried ? writeValue(i, raw, command, &written) : QString();
        const bool ok = carried && failure.isEmpty();
        up(UP::WriteIndex, i) = ok ? kZero : kOne;
        markTransfer(i, !ok);
        if (ok)
            storeValue(i, numberText(raw));
        else if (carried)
            failures.append({i, failure, written.request});
        else
            notCarried.append(FailedRowLine(i));
        if (ok)
            writtenRows.append(i);
        GridSearchStart = 0;
        if (const int r = shownRowOf(i); r > 0)
            setValueCell(r, i, raw);
        if (settings.isSetting(i)) {
            // The rows of the setting follow it at once, or not at all.
            if (ok) {
                steps.append(settings.settingWritten(i, command));
                writtenRows.append(steps.last().written);
            } else
                settings.settingFailed(i);
        }
        if (carried)
            loop.exchanged(step, written);
    }
    loop.close();
    Q_EMIT cellsChanged();
    // Cut off by the program's end: the drive is half-written, and the next
    // start says so.
    if (loop.stopped() && programEnding()) {
        CutExport cut;
        for (const QStringList &lines : {guarded, notNumbers, outside, failedLines(failures), notCarried})
            cut.report << lines;
        for (const SettingRowsWrite &s : std::as_const(steps))
            cut.report << SettingRowsFailedLines(s.failed);
        for (int i : std::as_const(writtenRows))
            cut.written.append(FailedRowLine(i));
        cut.notWritten = loop.notReachedLines();
        KeepCutExportRecord(cut);
    }
    loop.stoppedBox();
    rowsBox(46, MsgIcon::Error, guarded);
    rowsBox(42, MsgIcon::Warning, notNumbers);
    rowsBox(41, MsgIcon::Warning, outside);
    notWrittenBox(failedLines(failures));
    notCarriedBox(notCarried);
    for (const SettingRowsWrite &s : std::as_const(steps))
        SettingRowsBox(s);
    rowsBox(LangText(QStringLiteral("Parameter"), QStringLiteral("NotWithSetting"),
                     QStringLiteral("These parameters were not written: the setting they depend on was not.")),
            MsgIcon::Warning, notWithSetting);
}

void ParaTable::ExportEditedParameter(const QString &command)
{
    if (!Model.Parameters || !SharedActions::instance().PopUpLoad2->isEnabled() || Monitor.MonitorRunning)
        return;
    Clamped = false;
    const QString comNo = StringGrid1.Cells(GridCol::ComNo, CurrentRow);
    const int i = FindParameterIndex(comNo);
    if (i < 0)
        return;
    const bool cv = PopCVDisp->isChecked();
    double raw = 0;
    bool hexEntry = false;
    switch (readEntry(StringGrid1.Cells(GridCol::Value, CurrentRow), i, cv, &raw, &hexEntry)) {
    case Entry::Empty:
        box(40);
        restorePriorText();
        Q_EMIT cellsChanged();
        return;
    case Entry::NotNumber:
        box(42);
        restorePriorText();
        Q_EMIT cellsChanged();
        return;
    case Entry::Ok:
        break;
    }
    // Unlike Enter, the export does not clamp: a value outside the limits
    // is not sent, and the cell keeps the typed text.
    if (const QString why = refusal(i, raw); !why.isEmpty()) {
        Clamped = true;
        box(41, MsgIcon::Warning, why);
        return;
    }
    if (!linkGate())
        return;
    if (neverWritten(i)) {
        box(46, MsgIcon::Error);
        return;
    }
    const bool carried = writeCarried(i, raw, command);
    const QString failure = carried ? writeValue(i, raw, command) : QString();
    const bool ok = carried && failure.isEmpty();

    // The typed value becomes the table's value either way; a failed write
    // leaves it marked as not yet written.
    {
        ValueChange change(*this);
        Model.Parameters->UndoComNo.append(comNo);
        PushUndo(i);
        storeValue(i, numberText(raw));
        if (hexEntry)
            up(UP::HexIndex, i) = kOne;
        else if (!cv)
            up(UP::HexIndex, i) = kZero;
        up(UP::WriteIndex, i) = ok ? kZero : kOne;
        markTransfer(i, !ok);
        setValueCell(CurrentRow, i, raw);
        noteEdit();
        TypedText.clear();
        TypedLength = 0;
        UpdateLimitColumns();
        Typing = false;
        const int changed = UpdateChangedFlag(pd(PD::ComNo, i), raw);
        StringGrid1.Cells(GridCol::Changed, CurrentRow) = changed == 1 ? Msg(30) : kNoMark;
        Q_EMIT cellsChanged();
    }
    if (!carried)
        notCarriedBox({FailedRowLine(i)});
    else if (!ok)
        notWrittenBox({FailedRowLine(i, failure)});
    // A setting written: the rows it governs follow it at once, in its unit.
    if (ok && CapacityRuleTriggers().contains(comNo)) {
        const SettingRowsWrite step = WriteSettingRows(comNo, command);
        Q_EMIT cellsChanged();
        SettingRowsBox(step);
    }
}

} // namespace qvl
