/*
 * Collects a run's report lines, supplies the result window's texts for each work mode and saves
 * the report as a text file. SaveResult is the centre: it either builds a path by itself from a
 * writable folder and the local time, or asks the user for one, then writes the lines and reports
 * a failure. The automatic path is used only when the option is on and the work mode is not 4.
 */
#include "table/ResultReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "model/Datas.h"
#include "model/Language.h"
#include "model/WaitCursor.h"
#include "platform/FileTypeRegistration.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

namespace {

const QString kRep = QStringLiteral("WorkingRep");

// An empty path counts as not writable, and so does a folder that does not exist, since access
// fails for it.
bool folderWritable(const QString &path)
{
    return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

// Empty parts are kept: "a\n\nb" adds three lines, a trailing line break adds an empty one, and an
// empty text adds one empty line.
void ResultReport::append(const QString &text)
{
    ResultDisp.append(text.split(QLatin1Char('\n')));
}

// Splits as append does but into the separate buffer; SaveResult writes ResultDisp alone, so these
// lines are not in the saved file.
void ResultReport::appendBuffer(const QString &text)
{
    ResultBuff.append(text.split(QLatin1Char('\n')));
}

void ResultReport::clear()
{
    ResultDisp.clear();
    ResultBuff.clear();
}

ResultTexts LoadResultTexts(int workMode)
{
    ResultTexts t;
    switch (workMode) {
    case 0:
        t.caption = LangText(kRep, QStringLiteral("FormIm"), QStringLiteral("Import Result"));
        break;
    case 1:
        t.caption = LangText(kRep, QStringLiteral("FormEx"), QStringLiteral("Export Result"));
        break;
    case 2:
    case 3:
        t.caption = LangText(kRep, QStringLiteral("FormComp"), QStringLiteral("Comparison Result"));
        break;
    case 4:
        t.caption = LangText(kRep, QStringLiteral("FormInfo"), QStringLiteral("Inverter Infomation"));
        break;
    // Takes every mode outside 0 to 4, so an unexpected value also gets the trip caption.
    default:
        t.caption = LangText(kRep, QStringLiteral("FormTrip"), QStringLiteral("Trip Information"));
        break;
    }
    t.printButton = LangText(kRep, QStringLiteral("Button1"), QStringLiteral("Print"));
    t.saveButton = LangText(kRep, QStringLiteral("Button2"), QStringLiteral("Save"));
    t.saveDialogTitle = LangText(QStringLiteral("Main"), QStringLiteral("Menu14"), QStringLiteral("Save As"));
    t.printTitle = LangText(kRep, QStringLiteral("Title"), QStringLiteral("QARVELT"));
    t.saveFilter = workMode == 4 ? LangText(kRep, QStringLiteral("SaveFile2"),
                                            QStringLiteral("Inverter Infomation (*.txt)|*.txt"))
                                 : LangText(kRep, QStringLiteral("SaveFile1"),
                                            QStringLiteral("Communication Result (*.txt)|*.txt"));
    return t;
}

// Numbers are not padded and month and year are left out: the 5th at 09:03:07 gives
// "5d9h3m7s.txt".
QString AutoResultFileName(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1d%2h%3m%4s.txt").arg(d.day()).arg(t.hour()).arg(t.minute()).arg(t.second());
}

// Prefers the program folder; otherwise makes a folder named after the product under the data
// home, with any missing parents, and logs the switch.
QString AutoResultFolder(const QString &programFolder)
{
    if (folderWritable(programFolder))
        return programFolder;
    const QString folder = joinPath(FileTypeRegistration::dataHome(), App.ProductTitle);
    QDir().mkpath(folder);
    logInfo(QStringLiteral("The program folder %1 is not writable: result files go to %2.")
                .arg(programFolder, folder));
    return folder;
}

QString AutoResultPath(const QString &folder, const QDateTime &local)
{
    const QString name = AutoResultFileName(local);
    QString path = joinPath(folder, name);
    // Two saves in the same second, or on the same day and time of another
    // month, would share a name: an earlier result is never replaced.
    const QString stem = name.left(name.size() - 4);
    // With "5d9h3m7s.txt" taken, tries "5d9h3m7s-2.txt", then "-3". The link test is needed
    // because exists() follows links and is false for one whose target is gone.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = joinPath(folder, QStringLiteral("%1-%2.txt").arg(stem).arg(n));
    return path;
}

bool WriteResultFile(const QString &path, const QStringList &lines, QString *error)
{
    return writeTextLines(path, lines, TextEncoding::Auto, error);
}

// The option must be both enabled and ticked; a ticked but disabled one counts as off.
bool AutoResultSaveOn()
{
    return QVLOption.ParaSkipSave.Enabled && QVLOption.ParaSkipSave.Checked();
}

// savedPath may be null and is set only on Saved; after Cancelled or Failed it keeps its old
// value.
SaveOutcome SaveResult(const ResultReport &report, int workMode, QString *savedPath)
{
    QString path;
    if (AutoResultSaveOn() && workMode != 4) {
        path = AutoResultPath(AutoResultFolder(App.AppDir), QDateTime::currentDateTime());
    } else {
        const ResultTexts texts = LoadResultTexts(workMode);
        FileDialogRequest request;
        request.title = texts.saveDialogTitle;
        request.folder = App.AppDir;
        request.filter = texts.saveFilter;
        request.defaultExtension = QStringLiteral("txt");
        path = messageService().saveFileName(request);
        // An empty path from the dialog means the user gave no name, so nothing is written and no
        // message appears.
        if (path.isEmpty())
            return SaveOutcome::Cancelled;
    }
    QString error;
    bool ok = false;
    {
        // Lives only in this block, so the wait cursor ends before the error message asks for a
        // click.
        WaitCursor wait;
        ok = WriteResultFile(path, report.ResultDisp, &error);
    }
    if (!ok) {
        logWarning(QStringLiteral("The result file %1 could not be written: %2").arg(path, error));
        showMessage(QStringLiteral("%1\n\n%2").arg(QDir::toNativeSeparators(path), error), App.ProductTitle,
                    MsgIcon::Error, MsgButtons::Ok);
        return SaveOutcome::Failed;
    }
    if (savedPath)
        *savedPath = path;
    return SaveOutcome::Saved;
}

} // namespace qvl
