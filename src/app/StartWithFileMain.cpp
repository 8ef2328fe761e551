/*
 * Turns the outcome of the file start into window state. An aborted start leaves the window
 * untouched; otherwise the file's comment is handed over first, then either the start-up form
 * takes over or the opened file gets its caption, Save and the report of values not taken.
 */
#include "app/StartWithFileMain.h"

#include <QMenu>

#include "app/QVL_Main.h"
#include "app/StartWithFile.h"
#include "files/ParaFile.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/Paths.h"
#include "state/AppState.h"

namespace qvl {

void StartWithFileArgument(TMain &main, const QString &argument)
{
    Model.BlindMode = false;
    const FileStartResult r = StartWithFile(argument);
    if (r.outcome == FileStartResult::Outcome::Aborted)
        return;
    // The identity came from a file: the start-up form offers it.
    main.AssOp = true;
    main.CommentsChk = r.commentStaged;
    main.CommentsBuff = r.comment;
    if (r.outcome == FileStartResult::Outcome::ToStartupForm) {
        main.StartTypeSelect();
        return;
    }
    // Read only after StartWithFile, which sets CurrentInverter. The caption names this drive
    // first and the file's own type and capacity in the last brackets, as the two can differ.
    const inverter &inv = Model.CurrentInverter;
    main.setWindowTitle(App.ProductTitle + u' ' + inv.TypeForm + inv.CapaForm + QStringLiteral(" (CPU Ver.") +
                        inv.CpuVer + QStringLiteral(") ") + Msg(1) + App.CurrentFileName + QStringLiteral(" (") +
                        r.fileType + r.fileCapa + u')');
    main.setCommandEnabled(main.ParaSaveOverWrite, true);
    main.ToolsFixedCount = static_cast<int>(main.option->actions().size());
    ReportRefusedValues(toInternalPath(argument), r.refusedValues, r.notReadLines);
}

} // namespace qvl
