#pragma once
// The whole-table transfers without their window: import (read every
// parameter from the drive into the table), export (write the table to the
// drive), the comparison of the table with the drive and the comparison of a
// parameter file (MainData.FileBuffer1) with the table. Model.WorkMode picks
// the operation, rows 0 .. Model.WorkLastRow take part.
//
// One TransferRun serves the transfer window for the program's life. The
// window implements TransferView and forwards its events:
//
//     show:     run.FormShow()              texts, status line, flags
//     Start:    run.StBtnClick()            the whole run, events let in
//                                           between rows through the view
//     Cancel:   if (run.Button1Click()) close();   (only asks during a run)
//     close box during a run: run.Button1Click()
//
// The run reports into a ResultReport (the communication result window's
// content) and asks its questions through the message service. It sets
// Model.WorkStarted at Start and clears Model.ShowWorkResult where the
// outcome needs no result window.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "comm/DriveAnswers.h"
#include "comm/LinkCheck.h"
#include "comm/TransferGuard.h"
#include "identify/SettingRows.h"
#include "model/CapacityRules.h"

namespace qvl {

class ResultReport;

// What the run needs of the transfer window. Every call comes from the run,
// on the user-interface thread.
class TransferView {
public:
    virtual ~TransferView() = default;
    // The status line (Label1).
    virtual void setStatus(const QString &text) = 0;
    // The hint line (Label2): its text, shown or hidden.
    virtual void setHint(const QString &text, bool visible) = 0;
    // The progress bar, 0 to 100.
    virtual void setProgress(int percent) = 0;
    // true at Start: Start disabled. false at the run's very end: Start and
    // Cancel enabled again.
    virtual void setRunning(bool running) = 0;
    // Draw the window now (after the start texts, before the first row).
    virtual void repaintNow() = 0;
    // Let pending events run once: between rows and after each question, so
    // that Cancel and the close box reach Button1Click.
    virtual void processEvents() = 0;
    // The completion display: Start and Cancel hidden, OK shown and enabled;
    // the window stays open until OK.
    virtual void showCompletion() = 0;
    // Close the window: the modal show returns to the caller.
    virtual void closeWindow() = 0;
};

// Entries of TransferRun::ReportTexts.
namespace ReportText {
enum : int {
    CommErrorHeading,  // "* Communication Error Parameters"
    DiffHeading,       // "* Different Value Parameters"
    DriveColumns,      // column heading of the comparison with the drive
    NotInTable,        // "* Parameters not exist in Parameter Table"
    FileColumns,       // column heading of the file comparison
    NotInDrive,        // "* Parameters not exist in Inverter"
    MaintenanceName,   // "Maintenance Parameter"
    Skipped,           // "* Comparison skip Parameters"
    NoError,           // "Communication was finished without error."
    NoErrorCompare,    // "No error in the comparison."
    Aborted,           // "Processing was aborted."
    NoDifference,      // "No Different Value."
    NoItem,            // "No Item."
    InverterTitle,     // "Inverter"
    ProgramTitle,      // "QARVELT"
    TitleTitle,        // "Title"
    FileTitle,         // "File"
    NotTransferred,    // "* Parameters not transferred": rows no request went out for
    NotInFile,         // "* Parameters not exist in File": the table rows a compared file lacks
    NotReached,        // "* Parameters not reached (the link was lost)"
    NotReachedLate,    // "* Parameters not reached (the drive answers after the time-out)"
    DifferencesCompare, // "The comparison found %1 different value(s).": the file comparison's last word
    Count
};
}

// The report's fixed texts from the current language file ([WorkingRep],
// [Working]), the column headings built with titles padded on the left to
// `valueColumnWidth`.
QStringList LoadReportTexts(int valueColumnWidth);
// The transfer window's caption in a mode ([Working] FormIm, FormEx, FormComp).
QString TransferCaption(int workMode);

// The transfer guard written to FB91 before every whole-table transfer
// (WriteTransferGuard): comm/TransferGuard.

// The link carries the request about parameter `index` whole (a read, or a
// write of the decimal `data`): a 32-bit parameter in MODBUS-RTU is never
// read, since one register holds only its low half, and is written only with
// a value of 0 to 65535.
bool LinkCarriesWhole(int index, const QString &command, const QString &data = QString());
// Why such a row was not transferred (NotCarriedText), how a row that was
// not is listed (FailedRowLine) and why a value is not written
// (WriteRefusal): comm/DriveAnswers.

// What an export does with the settings whose rules change the meaning of
// other rows (the time unit, the multi-rating): the settings it writes go
// first, and each written setting takes every row it governs to the drive
// in the same step (WriteSettingRows), whatever the export's range, so that
// the drive ends with what the table shows and a Cancel cannot come between
// a setting and its rows. A governed row the step wrote, or could not
// write, is not written again; one whose setting could not be written is
// not written at all.
class SettingSteps {
public:
    // `rows`: the rows the export writes, in table order; `candidates`: the
    // rows it may write (up to its last row).
    SettingSteps(const QList<int> &rows, const QList<int> &candidates);

    // The settings among the rows first, then the other candidates in table order.
    const std::vector<int> &order() const { return m_order; }
    bool isSetting(int row) const { return m_settings.contains(row); }
    // The setting `row` was written: its rows follow it, written with
    // `command` (`guardOpen`: the transfer guard's access value is written
    // already). What the step did.
    SettingRowsWrite settingWritten(int row, const QString &command, bool guardOpen = false);
    // The setting `row` could not be written: the rows it governs are not
    // written either.
    void settingFailed(int row);
    // The row was written, or failed, in a setting's step.
    bool handled(int row) const { return m_handled.contains(row); }
    // Why the row is not written (its setting was not); empty when it may be.
    QString blocked(int row) const { return m_blocked.value(row); }
    // The export's word on the rows written with the settings; empty when none.
    QString writtenText() const;

private:
    std::vector<int> m_order;
    QList<int> m_settings;
    QStringList m_written;
    QList<int> m_rowsWritten;
    QSet<int> m_handled;
    QHash<int, QString> m_blocked;
};
// The box of a loop over rows that stopped before its end: why it stopped
// (the link message when the link was lost, the drive's answer time when it
// answers after the time-out; empty after Cancel), then the rows
// `notReached` (FailedRowLine) that it did not reach, the first twenty and
// how many more. None when there is nothing to say.
void StoppedLoopBox(const QString &why, const QStringList &notReached);
// An export that the program's end (the end of the session) cut off between
// two writes leaves the drive half-written: a record of it is kept beside the
// program ini for the next start to show. It says when, how many parameters
// were written and how many not, what the export listed so far (`report`:
// its failed rows), then the parameters written and those not written, each
// named (FailedRowLine) or, where the user does not see it, counted.
QString CutExportRecordPath();
struct CutExport {
    QStringList report;
    QStringList written;
    int writtenUnseen = 0;
    QStringList notWritten;
    int notWrittenUnseen = 0;
};
// Writes the record (its first two lines say what happened); false, logged,
// when it could not be written.
bool KeepCutExportRecord(const CutExport &cut);
// Progress of a run at `index` of 0 .. lastRow: index * 100 / lastRow,
// kept within 0 to 100 (lastRow 0: 100 once the index is past it).
int TransferProgress(qint64 index, int lastRow);

// Where a selected transfer (F3, F2) shows its progress and takes Cancel:
// the transfer window installs itself. Without one the loop still lets the
// pending events run at each step.
class StepWindow {
public:
    virtual ~StepWindow() = default;
    // Shows the window for a loop of `workMode` (0 import, 1 export): its
    // status line, progress bar and Cancel; Start is not offered.
    virtual void openSteps(int workMode) = 0;
    // One step: events let in, the bar at `percent`, the cancel question
    // after Cancel. False when the loop is to stop.
    virtual bool step(int percent) = 0;
    // The loop is over: the window hides.
    virtual void closeSteps() = 0;
};
void setSelectedTransferWindow(StepWindow *window);
StepWindow *selectedTransferWindow();

class TransferRun {
public:
    // Runs report into `report` (not owned; it may be changed between runs).
    explicit TransferRun(TransferView &view, ResultReport *report = nullptr);

    void setReport(ResultReport *report) { m_report = report; }
    ResultReport *report() const { return m_report; }

    // A run is in progress.
    bool Running = false;
    // The user asked to stop the run; seen at the next row step.
    bool CancelRequested = false;
    // Width of the comparison's value columns (10 at every show).
    int ValueColumnWidth = 10;
    // The report's fixed texts (ReportText entries), reloaded at every show.
    QStringList ReportTexts;

    // The window is shown: texts reloaded, status line by the mode, the
    // export's hint in mode 1 with WriteNotChgPara, progress 0, flags clear.
    void FormShow();
    // Start: runs the operation of Model.WorkMode to its end.
    void StBtnClick();
    // Cancel (and the close box): during a run only asks to stop and gives
    // false; otherwise true, and the window closes.
    bool Button1Click();

    // A loop of its own in this run's frame (the selected transfers): from
    // beginSteps to endSteps the window behaves as during a run (Start off,
    // Cancel only asks to stop), and each step is the row step: events, the
    // bar at `percent`, the cancel question (false: the loop is to stop).
    void beginSteps();
    bool step(int percent);
    void endSteps();

    // --- What the last run did (for the window's tests and the callers) ------
    struct Outcome {
        int failures = 0;       // rows that failed (import, export, mode 2)
        int notCarried = 0;     // of them, rows the link cannot carry whole
        int unlisted = 0;       // of them, rows counted but not named (not shown at this access level)
        int differences = 0;    // differences listed (modes 2 and 3)
        int notInTable = 0;     // mode 3: file numbers the table lacks
        int notInFile = 0;      // mode 3: table rows the file lacks
        int skipped = 0;        // mode 3: capacity rows left out
        bool aborted = false;   // Abort in a question
        bool cancelled = false; // OK to the cancel question
        bool linkLost = false;  // the link counted as lost: the run stopped
        // Answers kept coming after the time-out (LinkLossWatch): the run
        // stopped, as on a lost link.
        bool answersLate = false;
        // The program's end stopped the run between two rows (an export
        // keeps the record of what it wrote, CutExportRecordPath).
        bool cutByEnd = false;
        int notReached = 0;     // the rows a run stopped by the link did not reach
        bool completion = false; // ended in the completion display
        bool autoSaved = false;
        QString savedPath;      // the automatic save's file
    };
    const Outcome &outcome() const { return m_outcome; }

private:
    enum class Step { Next, Again, Abort };

    void runImport();
    void runExport();
    void runCompareDrive();
    void runCompareFile();

    // The row step: events, progress at `index`, the cancel question. False
    // when the loop is to stop (cancelled).
    bool rowStep(qint64 index);
    // The failed-row handling of import and export (question, count, list
    // with the `reason`).
    Step failedRow(int index, const QString &reason);
    // After a failed row: the answer repeats the row or moves `index` on,
    // and the row step runs. Aborted: the run has ended; Stop: cancelled.
    enum class Flow { Go, Stop, Aborted };
    Flow afterFailedRow(int &index, const QString &reason);
    // The end of an import or export: progress, completion box (with
    // `hint` on its second line), result.
    void finishRowTransfer(const QString &hint = QString());
    // After each exchange: the link watched by the link check's rule and for
    // answers that keep coming after the time-out. Once it counts as lost
    // (Outcome::linkLost) or late (Outcome::answersLate), the run stops after
    // this row and asks nothing more.
    void watchLink(const ExchangeResult &result);
    // Lists the failed rows, in order, whose answer is no longer awaited;
    // `waitForAnswers`: the others too, once their answer has come or can
    // no longer come (the end of a run).
    void listAwaitedRows(bool waitForAnswers);
    // A failed row's line with `reason`, the last exchange's: listed once its
    // answer is no longer awaited, with how late it came if it did.
    // `compared`: the comparison's list of failed reads.
    void listFailure(int index, const QString &reason, bool compared);
    bool stoppedByLink() const { return m_outcome.linkLost || m_outcome.answersLate; }
    // The run stopped on the link before row `from`: the rows from there to
    // the end that `takesPart` would have transferred are named (counted,
    // where the user does not see them), and the box says why it stopped.
    // `line` gives a row's line.
    void stopOnLink(int from, const std::function<bool(int)> &takesPart, const std::function<QString(int)> &line);
    // The rows not reached, after an empty line under their own heading
    // (nothing when the link did not stop the run).
    void appendNotReached();
    // The export that the program's end cut off before position `from`: the
    // record of the rows `written` and of those from `from` on that `writes`
    // would have written (CutExportRecordPath).
    void keepCutRecord(int from, const std::function<bool(int)> &writes, const QList<int> &written);
    // The difference handling of the comparisons; `line` is what is listed.
    Step difference(int index, const QString &line);
    int askAboutRow(int heading, int lead, int index);
    int askTransferError(int index);
    int askDifference(int index);
    void abortRun();
    // The failed row's line, with what went wrong; a row the user does not
    // see at this access level is counted, not named.
    void listFailedRow(int index, const QString &reason);
    // A row that is not transferred for `reason` (a value the row cannot
    // hold, or a request the link cannot carry whole): its value kept, marked
    // failed, counted and listed with the reason among the rows not
    // transferred (counted only, where the user does not see it). Moves
    // `index` on and runs the row step: false when the run is to stop.
    bool skipRow(int &index, const QString &reason, bool notCarried);
    bool skipNotCarried(int &index) { return skipRow(index, NotCarriedText(), true); }
    // `otherScale` (when given) is the pattern and divisor that the other
    // side's value is written in (a file at another time unit); with
    // `rated` (the file's and the table's rated current), a current in
    // percent is written in amps on both sides.
    QString differenceLine(int index, const QString &otherText, const QString &tableText,
                           const RowScale *otherScale = nullptr,
                           std::optional<std::pair<double, double>> rated = std::nullopt) const;
    // The end of a run: progress, completion display or close, automatic save.
    void finish(bool completion, const QString &hintText, bool hintVisible, int completionText, bool autoSave);
    // A section of the report after an empty line: the `heading` entry of
    // ReportTexts, the `lines`, and `unseenText` with the number of rows
    // counted, not named; nothing when there are none.
    void appendSection(int heading, const QStringList &lines, int unseen, const QString &unseenText);
    // The rows not transferred, after an empty line under their own heading
    // (nothing when there are none).
    void appendNotTransferred();
    // The row the run is at: `position` itself, or where the export's
    // order puts it.
    int rowAt(int position) const;

    void append(const QString &line);
    QString text(int entry) const;

    TransferView &m_view;
    ResultReport *m_report = nullptr;
    Outcome m_outcome;
    // The rows skipped (of Outcome::failures), their lines and how many of
    // them are counted only (of Outcome::unlisted).
    int m_skipped = 0;
    // The export's order of rows (empty: table order).
    std::vector<int> m_order;
    QStringList m_notTransferred;
    int m_notTransferredUnseen = 0;
    // The link of this run, what it says of a drive that answers late, and
    // the rows the run did not reach once the link stopped it (their lines,
    // and how many of them are counted only).
    LinkLossWatch m_link;
    // The last exchange's request; the failed rows waiting for word of
    // their answer, and those behind them, in order.
    quint64 m_lastRequest = 0;
    struct AwaitedRow {
        int index = -1;
        QString reason;
        quint64 request = 0;
        bool compared = false; // a comparison's failed read (its own list)
    };
    std::deque<AwaitedRow> m_awaitedRows;
    QString m_lateText;
    QStringList m_notReached;
    int m_notReachedUnseen = 0;
};

} // namespace qvl
