/*
 * Runs a comparison between a parameter file and the table's set, passing its state through
 * globals. The command resets the start index and buffer, reads the chosen file, and lets the
 * header check turn the mark into a start index, where 0 means stop. Only then does it set the
 * start line, row limit and work mode that the modal transfer window runs with. The result window
 * must exist and be reachable through ResultForm1 before that run, since it is shown only
 * afterwards.
 */
#include "app/FileCompare.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>

#include "app/QVL_Main.h"
#include "files/ParaFile.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "table/QVL_Rep.h"
#include "table/Working.h"

namespace qvl {

namespace {

const QString kMain = QStringLiteral("Main");

QString mainText(const char *key, const char *english)
{
    return LangText(kMain, QString::fromLatin1(key), QString::fromLatin1(english));
}

int box(const QString &text, MsgButtons buttons, MsgIcon icon = MsgIcon::Warning,
        const Placement &placement = TMain::boxPlacement())
{
    return showMessage(text, boxCaption(), icon, buttons, placement);
}

// Returns 0, the "do not compare" index, so that a failed check can show its box and leave in one
// statement.
int refuse()
{
    box(Model.InvalidInputMessage.isEmpty() ? Msg(67) : Model.InvalidInputMessage, MsgButtons::Ok);
    return 0;
}

} // namespace

int CheckCompareFile(const QStringList &lines)
{
    // For an empty list value(0) yields an empty string, which matches no mark, so an empty file
    // is refused without an index out of range.
    const QString mark = lines.value(0);
    int startLine = 0;
    int headerLines = 0; // the header lines the checks read after the mark
    if (mark == QLatin1String("###")) {
        startLine = 8;
        headerLines = 3;
    } else if (mark == QLatin1String("##")) {
        startLine = 6;
        headerLines = 2;
    } else if (mark == QLatin1String("#")) {
        startLine = 4;
        headerLines = 2;
    } else {
        return refuse();
    }
    // Guards the direct indexing below: a "###" file needs at least four lines because lines[3] is
    // read, the other marks at least three.
    if (lines.size() <= headerLines)
        return refuse();

    const bool full = startLine == 8;
    const inverter &inv = Model.CurrentInverter;
    // A header line is short in every layout: only that much is read.
    const QString fileType = LineToRead(lines[1]);
    const QString fileCapa = LineToRead(lines[2]);
    const QString fileCpu = full ? LineToRead(lines[3]) : QString();
    // The file's identity as the boxes name it.
    const QString identity = fileType + fileCapa + (full ? QStringLiteral(" (") + fileCpu + QStringLiteral(") ")
                                                         : QStringLiteral(" "));

    if (fileType != inv.TypeForm) {
        box(Msg(9) + u'\n' + identity + Msg(86), MsgButtons::Ok);
        return 0;
    }
    // Set again on each check that gets past the type, so that a No from an earlier file does not
    // carry over to this one.
    Model.CompareCapaParams = true;
    if (startLine != 4 && fileCapa != inv.CapaForm) {
        // This question goes where the system puts it.
        const int answer = box(Msg(10) + QStringLiteral("\n* ") + identity + Msg(87) + QStringLiteral("\n\n") +
                                   Msg(11) + u'\n' + Msg(12) + u'\n' + Msg(13),
                               MsgButtons::YesNoCancel, MsgIcon::Warning, Placement());
        if (answer == IdCancel)
            return 0;
        // No still lets the comparison go on, so a "##" file of another capacity returns 6 with
        // either Yes or No; only this flag differs.
        if (answer == IdNo)
            Model.CompareCapaParams = false;
    }
    if (full && fileCpu != inv.CpuVer) {
        if (box(Msg(14) + QStringLiteral("\n* ") + identity + Msg(87), MsgButtons::OkCancel) != IdOk)
            return 0;
    }
    return startLine;
}

void PopFileCompClick(TMain &main)
{
    // Cleared before the dialog, so that leaving early cannot keep the start index or lines of an
    // earlier file.
    Model.CompareStartLine = 0;
    MainData.FileBuffer1.clear();

    // Works on a copy, so the filter, title and folder set here do not alter the main window's own
    // open dialog.
    FileDialogRequest request = main.OpenDialog1;
    request.filter = mainText("OpenFile1", "Parameter Datas (*.qvl)|*.qvl|TOLBREX Config Data (*.cfg)|*.cfg|"
                                           "MIRVANT Parameter Data (*.cfg)|*.cfg") +
                     u'|' + mainText("File0", "All Files (*.*)|*.*");
    request.title = mainText("Menu2n", "File to Compare");
    request.fileName.clear();
    request.folder = App.LoadFolder;
    const QString path = toInternalPath(messageService().openFileName(request));
    QCoreApplication::processEvents();
    if (path.isEmpty() || nameOf(path).isEmpty())
        return;

    QStringList lines;
    QString error;
    if (!readTextLines(path, &lines, &error)) {
        box(path + QStringLiteral("\n\n") + error, MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    MainData.FileBuffer1 = lines;
    const int startLine = CheckCompareFile(MainData.FileBuffer1);
    if (startLine == 0 || !WorkBar)
        return;
    Model.CompareStartLine = startLine;

    Model.ShowWorkResult = true;
    auto *result = new TResultForm1(&main);
    result->DockUnder = &main;
    ResultForm1 = result;
    Model.WorkLastRow = QVLOption.SUMode.Checked() ? Model.ParaLastIndex : Model.UserParaLastIndex;
    Model.WorkMode = 3;

    // No command acts while the comparison runs.
    const SharedActions::DriveOperation operation(SharedActions::DriveWork::Comparison);
    WorkBar->CentreOver = &main;
    WorkBar->Label2->hide();
    WorkBar->exec();
    QCoreApplication::processEvents();
    // ShowWorkResult was set to true before the run, so false here means that it was cleared in
    // the meantime and the result window stays closed.
    if (Model.WorkStarted && Model.ShowWorkResult &&
        (QVLOption.CompResult.Checked() || QVLOption.ParaResult.Checked()))
        result->exec();
    // The global pointer is cleared before the delete, so that it never points to a destroyed
    // window.
    ResultForm1 = nullptr;
    delete result;
    Model.WorkStarted = false;
    main.focusTableGrid();
}

QAction *FileCompMenuAdd(TMain &main)
{
    auto *item = new QAction(mainText("Menu2m", "Parameter File Comparison"), &main);
    item->setObjectName(QStringLiteral("PopFileComp"));
    TMain *m = &main;
    main.connectCommand(item, [m] { PopFileCompClick(*m); });
    // Directly after "Parameter Comparison".
    const QList<QAction *> items = main.ParameterMenu->actions();
    const qsizetype at = items.indexOf(main.PopComp);
    // If PopComp is the last of five items, at is 4 and value(5) gives a null pointer;
    // insertAction then appends the item, as it also does when PopComp is not in the menu.
    QAction *before = at >= 0 ? items.value(at + 1) : nullptr;
    main.ParameterMenu->insertAction(before, item);
    return item;
}

} // namespace qvl
