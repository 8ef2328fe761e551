/*
 * Binds the catalogue matching to the main window's lists and the open link, and turns its outcome
 * into the two checks. Both checks rescan the catalogue, preset the three indexes to -1, identify
 * the drive with a reader that collects failed reads, and have the result compared with
 * Model.CurrentInverter. The check before a transfer stores its verdict in MainData and may ask
 * the user; the other one answers by its return value and sets none of those flags itself. The
 * start-up variant gets its lists, data root and reader from the caller instead of MainData.
 */
#include "identify/DriveIdentity.h"

#include "state/QVL_EnvOp.h"
#include "comm/CommState.h"
#include "comm/DriveAnswers.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeXmlFile.h"
#include "platform/MessageService.h"
#include "platform/ResetForTests.h"

namespace qvl {

// Holds no functions until the windows install them, so DriveTypeCheck tests the function before
// it calls it.
DriveCheckWindows DriveCheckUi;
static const ResetForTests driveCheckUiReset([] { DriveCheckUi = DriveCheckWindows(); });

namespace {

// An answer lost on its way is asked for once more: one late or spoilt
// answer does not make the drive unknown.
bool readFromLink(const QString &comNo, qint16 *value, QString *why)
{
    const NumberRead read = readDriveNumberOnceMore(comNo, linkExchangeOptions());
    *value = read.value;
    if (!read.ok && why)
        *why = ExchangeFailureText(read.failure);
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

// The main window's identification; the drive reads that failed are noted
// in *failedReads ("FB05: no answer") when it is given.
int identifyOnMainLists(int *typeIdx, int *capaIdx, int *cpuIdx, int source, QStringList *failedReads)
{
    // A list that is already filled is reused; the folders are read only when it is empty.
    if (MainData.TypeFolderList.isEmpty())
        TypeFolderRead();
    // Notes a failed read in the list and passes value, reason and result on unchanged, so the
    // matching behaves the same whether or not a list is given.
    const IdDriveReader read = [failedReads](const QString &comNo, qint16 *value, QString *why) {
        QString how;
        const bool ok = readFromLink(comNo, value, &how);
        if (!ok && failedReads)
            failedReads->append(comNo + QStringLiteral(": ") + how);
        if (why)
            *why = how;
        return ok;
    };
    IdentifyRun run{MainData, MainData.DataRootName, source, read, false, QStringLiteral("TMain::TypeXmlCheck"),
                    mainCapaListStyle()};
    return IdentifyInCatalogue(run, typeIdx, capaIdx, cpuIdx);
}

} // namespace

int TypeXmlCheck(int *typeIdx, int *capaIdx, int *cpuIdx, int source)
{
    return identifyOnMainLists(typeIdx, capaIdx, cpuIdx, source, nullptr);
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
    // Cleared before the identification, so that a match from an earlier check cannot outlast a
    // drive that is no longer found.
    MainData.TypeCheck = false;
    MainData.FormCheck = false;
    MainData.CPUCheck = false;
    rescanCatalogue();

    int typeIdx = -1;
    int capaIdx = -1;
    int cpuIdx = -1;
    QStringList failedReads;
    const int r = identifyOnMainLists(&typeIdx, &capaIdx, &cpuIdx, IdFromDrive, &failedReads);
    const IdentifiedDrive found = IdentifiedIn(MainData, r, typeIdx, capaIdx, cpuIdx);
    const DriveCheckVerdict verdict = CompareIdentity(inv, found, checkCpu);
    MainData.TypeCheck = verdict.TypeCheck;
    MainData.FormCheck = verdict.FormCheck;

    // The flags are already stored here: with the option off a mismatch still shows in MainData,
    // only the box is left out.
    if (verdict.reasons.isEmpty() || !QVLOption.TypCapChk.Checked())
        return;

    QString head = Msg(78) + IdentityText(found) + QStringLiteral("\n\n");
    // What was not identified because an answer failed is the link's doing.
    if (!failedReads.isEmpty())
        head += Msg(164) + u'\n' + failedReads.join(u'\n') + QStringLiteral("\n\n");
    // A CPU difference alone gives one reason and a box with just OK. A CPU difference together
    // with another one gives two reasons, so the question below follows, unless WorkMode is 2,
    // where the reasons are only listed.
    if ((verdict.CpuDiffers && verdict.reasons.size() == 1) || Model.WorkMode == 2) {
        QString text = head;
        for (int reason : verdict.reasons)
            text += Msg(reason) + u'\n';
        warningBox(text, MsgButtons::Ok);
        return;
    }
    int answer = IdCancel;
    warningBox(head + Msg(108) + QStringLiteral("\n\n") + Msg(109), MsgButtons::OkCancel, &answer);
    // Any answer other than OK sets ComCancel. After OK the link check runs, but the
    // identification is not repeated here.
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
    QStringList failedReads;
    const int r = identifyOnMainLists(&typeIdx, &capaIdx, &cpuIdx, IdFromDrive, &failedReads);
    // The comparison comes before the look at failed reads: if one read failed and the identity
    // still agrees, the result is 0. Only when it seems changed does a failed read turn the answer
    // into TypeNotChecked, which spares the user a warning about a type nobody could read.
    if (!TypeChanged(inv, IdentifiedIn(MainData, r, typeIdx, capaIdx, cpuIdx), checkCpu))
        return 0;
    // An answer failed: nothing is known of the drive's type.
    if (!failedReads.isEmpty())
        return TypeNotChecked;
    warningBox(Msg(128) + u'\n' + Msg(129), MsgButtons::Ok);
    return 1;
}

} // namespace qvl
