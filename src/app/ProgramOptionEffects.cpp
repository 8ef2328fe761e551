/*
 * Carries out what a change of the environment options asks of the program: a link check, new
 * table row limits, a message about something not kept, or the deletion of the blind list. The
 * methods work on the shared Model, Access and App, and programOptionEffects hands out one static
 * object made at its first call.
 */
#include "app/ProgramOptionEffects.h"

#include <QFile>
#include <QFileInfo>

#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "state/AppState.h"

namespace qvl {

namespace {
const QString kOptions = QStringLiteral("Options");

// The boxes of the options dialog's close.
void optionsBox(const QString &text, MsgIcon icon)
{
    showMessage(text, Model.MsgBoxCaption.isEmpty() ? Msg(0) : Model.MsgBoxCaption, icon, MsgButtons::Ok,
                Placement::screen640());
}
} // namespace

void ProgramOptionEffects::checkCommunication()
{
    qvl::CheckCommunication();
}

void ProgramOptionEffects::setTableRows()
{
    // Maintenance mode works on rows up to ParaLastIndex, otherwise they end at UserParaLastIndex;
    // the displayed range ends at the same row.
    Model.WorkLastRow = Access.MaintenanceMode ? Model.ParaLastIndex : Model.UserParaLastIndex;
    Model.DispLastIndex = Model.WorkLastRow;
}

void ProgramOptionEffects::passwordNotKept(const QString &error)
{
    optionsBox(LangText(kOptions, QStringLiteral("NoSecretStore"),
                        QStringLiteral("The password cannot be kept: no secret store of the desktop is available.")) +
               u'\n' + error,
               MsgIcon::Error);
}

void ProgramOptionEffects::settingsNotKept(const QString &path, const QString &error)
{
    ShowNotSaved(path, error, Placement::screen640());
}

void ProgramOptionEffects::removeBlindList()
{
    const QString df = IniFile(App.ProgramIniPath).readString(kOptions, QStringLiteral("DF"), QStringLiteral("\\dat"));
    QString name;
    const inverter &inv = Model.CurrentInverter;
    // GetXmlPara must answer 1 and fill in a name, or nothing is deleted.
    if (GetXmlPara(QStringLiteral("PARA_DISP"), inv.TypeForm, inv.CpuVer, nullptr, &name) != 1 || name.isEmpty())
        return;
    // The name comes from the type data: it must stay inside the data root.
    const QString path = confinedPath(TypeDataRoot(df), name);
    // An empty path, a missing file or a folder is left alone.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        QFile::remove(path);
}

ProgramOptionEffects &programOptionEffects()
{
    static ProgramOptionEffects effects;
    return effects;
}

} // namespace qvl
