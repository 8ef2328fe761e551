#pragma once
// The communication result window's content without the window: the report
// lines (ResultDisp) and the hidden second part of the comparisons
// (ResultBuff) that the whole-table runs fill, the window's texts by mode,
// and its Save: to a file the user chooses, or, with the option "Save
// Comm./Comp. Result" (ParaSkipSave) enabled and checked, at once to a
// file named by the day and time.
//
// The window holds one ResultReport, shows ResultDisp and calls SaveResult
// from its Save button; the transfer run calls SaveResult for its automatic
// save in the same way.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qvl {

class ResultReport {
public:
    // The report, one entry per line.
    QStringList ResultDisp;
    // The comparisons' second part, one entry per line.
    QStringList ResultBuff;

    // Appends a text to the report; each line feed in it starts a new line.
    void append(const QString &text);
    // The same for the hidden second part.
    void appendBuffer(const QString &text);
    void clear();
    // The report as one text, lines joined with line feeds.
    QString text() const { return ResultDisp.join(QLatin1Char('\n')); }
};

// The window's texts in a mode (0 import ... 5 trip information).
struct ResultTexts {
    QString caption;
    QString printButton;
    QString saveButton;
    QString saveDialogTitle;
    QString saveFilter; // "Communication Result (*.txt)|*.txt"
    QString printTitle;
};
ResultTexts LoadResultTexts(int workMode);

// The automatic save's file name for a local time: day of the month, "d",
// hour, "h", minute, "m", second, "s.txt", without leading zeros
// ("5d9h3m7s.txt").
QString AutoResultFileName(const QDateTime &local);
// The folder of automatic saves: the program folder, or the user's data
// folder (<data home>/QARVELT) when the program folder cannot be written.
QString AutoResultFolder(const QString &programFolder);
// A free path for that name in `folder`: the name itself, or with "-2",
// "-3" ... before ".txt" when an earlier save took it.
QString AutoResultPath(const QString &folder, const QDateTime &local);

// Writes the lines as a text file (CR LF after each line), replacing the
// file only when the whole write succeeded.
bool WriteResultFile(const QString &path, const QStringList &lines, QString *error = nullptr);

// The automatic save is on: ParaSkipSave enabled and checked.
bool AutoResultSaveOn();

enum class SaveOutcome { Saved, Cancelled, Failed };
// The Save button: with the automatic save on (and mode other than 4) the
// report goes to AutoResultPath(AutoResultFolder(AppDir), now) without a
// dialog; otherwise the save dialog opens in the program folder and the
// report goes to the chosen file. A failed write is shown in an error box.
// `savedPath` gets the file written.
SaveOutcome SaveResult(const ResultReport &report, int workMode, QString *savedPath = nullptr);

} // namespace qvl
