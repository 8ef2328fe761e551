#include "identify/DriveIdentity.h"

#include "state/QVL_EnvOp.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeXmlFile.h"
#include "platform/MessageService.h"
#include "platform/ResetForTests.h"

namespace qvl {

DriveCheckWindows DriveCheckUi;
static const ResetForTests driveCheckUiReset([] { DriveCheckUi = DriveCheckWindows(); });

namespace {

bool readFromLink(const QString &comNo, qint16 *value)
{
    const NumberRead read = readDriveNumber(comNo, linkExchangeOptions());
    *value = read.value;
    return read.ok;
}

void rescanCatalogue()
{
    I_TypeFormSet();
    I_TypeNoSet();
}

void warningBox(const QString &text, MsgButtons buttons, int *answer = nullptr)
{
    const int a = showMessage(text, boxCaption(), MsgIcon::Warning, buttons, Placement::mainWindow());
    if (answer)
        *answer = a;
}

} // namespace

int TypeXmlCheck(int *typeIdx, int *capaIdx, int *cpuIdx, int source)
{
    if (MainData.TypeFolderList.isEmpty())
        TypeFolderRead();
    IdentifyRun run{MainData,
                    MainData.DataRootName,
                    source,
                    readFromLink,
                    false,
                    QStringLiteral("TMain::TypeXmlCheck"),
                    mainCapaListStyle()};
    return IdentifyInCatalogue(run, typeIdx, capaIdx, cpuIdx);
}

int StartupTypeXmlCheck(CatalogueLists &lists, const QString &dataRootName, const CapaListStyle &capaStyle,
                        const IdDriveReader &read, int *typeIdx, int *capaIdx, int *cpuIdx, const Placement &placement)
{
    IdentifyRun run{lists,     dataRootName, IdFromDrive, read, true, QStringLiteral("Ttype::TypeXmlCheck"),
                    capaStyle, placement};
    return IdentifyInCatalogue(run, typeIdx, capaIdx, cpuIdx);
}

void DriveTypeCheck()
{
    const inverter &inv = Model.CurrentInverter;
    const bool checkCpu = CheckCpuVersion();
    MainData.TypeCheck = false;
    MainData.FormCheck = false;
    MainData.CPUCheck = false;
    rescanCatalogue();

    int typeIdx = -1;
    int capaIdx = -1;
    int cpuIdx = -1;
    const int r = TypeXmlCheck(&typeIdx, &capaIdx, &cpuIdx, IdFromDrive);
    const IdentifiedDrive found = IdentifiedIn(MainData, r, typeIdx, capaIdx, cpuIdx);
    const DriveCheckVerdict verdict = CompareIdentity(inv, found, checkCpu);
    MainData.TypeCheck = verdict.TypeCheck;
    MainData.FormCheck = verdict.FormCheck;

    if (verdict.reasons.isEmpty() || !QVLOption.TypCapChk.Checked())
        return;

    const QString head = Msg(78) + IdentityText(found) + QStringLiteral("\n\n");
    if ((verdict.CpuDiffers && verdict.reasons.size() == 1) || Model.WorkMode == 2) {
        QString text = head;
        for (int reason : verdict.reasons)
            text += Msg(reason) + u'\n';
        warningBox(text, MsgButtons::Ok);
        return;
    }
    int answer = IdCancel;
    warningBox(head + Msg(108) + QStringLiteral("\n\n") + Msg(109), MsgButtons::OkCancel, &answer);
    if (answer == IdOk) {
        if (DriveCheckUi.ShowOptionsDialog)
            DriveCheckUi.ShowOptionsDialog();
        CheckCommunication();
    } else {
        MainData.ComCancel = true;
    }
}

int TypeChangeCheck()
{
    const inverter &inv = Model.CurrentInverter;
    const bool checkCpu = CheckCpuVersion();
    rescanCatalogue();
    int typeIdx = -1;
    int capaIdx = -1;
    int cpuIdx = -1;
    const int r = TypeXmlCheck(&typeIdx, &capaIdx, &cpuIdx, IdFromDrive);
    if (!TypeChanged(inv, IdentifiedIn(MainData, r, typeIdx, capaIdx, cpuIdx), checkCpu))
        return 0;
    warningBox(Msg(128) + u'\n' + Msg(129), MsgButtons::Ok);
    return 1;
}

} // namespace qvl
