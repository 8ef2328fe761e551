#include "app/FileCommands.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTableView>

#include "app/QVL_Main.h"
#include "app/QVL_Top.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "comm/QVL_COM.h"
#include "files/DriveTypeSwitch.h"
#include "files/FileState.h"
#include "files/ParaFile.h"
#include "files/ParaOpen.h"
#include "files/PclFile.h"
#include "files/SaveTargets.h"
#include "identify/AulTimeUnit.h"
#include "model/AulTimeUnitValues.h"
#include "model/CapacityRules.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/WaitCursor.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "table/QVL_ParaTable.h"

namespace qvl {

namespace {

const QString kMain = QStringLiteral("Main");

QString mainText(const char *key, const char *english)
{
    return LangText(kMain, QString::fromLatin1(key), QString::fromLatin1(english));
}

int box(const QString &text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::Warning)
{
    return showMessage(text, boxCaption(), icon, buttons, TMain::boxPlacement());
}

// Unsaved edits: message 119; true when the user lets them go.
bool mayDiscardEdits()
{
    if (!Parameter || Parameter->Table.EditCount <= 0)
        return true;
    return box(Msg(119), MsgButtons::OkCancel) == IdOk;
}

bool writerUnitFilter()
{
    return IniFile(App.TypeInfoIniPath).readBool(QStringLiteral("Setup"), QStringLiteral("MLD_flt"), false);
}

bool keypadFilter()
{
    const inverter &inv = Model.CurrentInverter;
    QString value;
    GetXmlPara(QStringLiteral("MIRVANT_CFG"), inv.TypeForm, inv.CpuVer, &value);
    return value == QLatin1String("1");
}

bool blindViewOn()
{
    return Parameter && Parameter->Table.PopBlind && Parameter->Table.PopBlind->isChecked();
}

void setSaveEnabled(TMain &main, bool enabled)
{
    main.setCommandEnabled(main.ParaSaveOverWrite, enabled);
}

// Configuration files (".cfg") are neither read nor written yet.
void refuseConfigurationFile(const QString &name)
{
    box(name + u'\n' +
        mainText("CfgNotYet", "Configuration files (*.cfg) cannot be opened or saved by this version."));
}

// The caption after a save that made the written file current.
void setSavedCaption(TMain &main)
{
    main.setWindowTitle(DriveCaption() + u' ' + Msg(1) + App.SaveFileName);
}

// Runs the writer the choice selected; false after its failure box.
bool runWriter(SaveWriter writer, const QString &path, TMain &main)
{
    FileWriteResult result;
    {
        WaitCursor wait;
        switch (writer) {
        case SaveWriter::ParaFile:
            result = SaveParaFile(path, main.CommentsBuff, blindViewOn());
            break;
        case SaveWriter::TableCsv:
            if (!Parameter) {
                result.error = QStringLiteral("The parameter table is not open.");
                break;
            }
            result = SaveTableCsv(path, Parameter->Table.StringGrid1, QVLOption.ParaShipment.Checked(),
                                  App.DecimalComma);
            break;
        case SaveWriter::WriterUnitCfg:
        case SaveWriter::KeypadCfg:
            refuseConfigurationFile(nameOf(path));
            return false;
        case SaveWriter::NoCfgFilter:
            box(nameOf(path) + u'\n' +
                mainText("CfgNoFilter",
                         "This drive type offers no configuration file (*.cfg). The file is not saved."));
            return false;
        }
    }
    if (!result.ok)
        box(Msg(16) + u'\n' + path + u'\n' + result.error, MsgButtons::Ok, MsgIcon::Error);
    return result.ok;
}

// After a completed write: a written ".qvl" or ".cfg" becomes the current
// file; the grid takes the focus.
void afterWrite(TMain &main, const QString &extUpper)
{
    if (extUpper == QLatin1String(".CFG") || extUpper == ParaFileExtUpper) {
        App.CurrentFileName = App.SaveFileName;
        App.LoadFolder = App.SaveFolder;
        setSavedCaption(main);
        setSaveEnabled(main, true);
    }
    main.focusTableGrid();
}

QString hexToText(const QString &hex)
{
    QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    return QString::fromLatin1(bytes);
}

// Step 5 of New: the maintenance user's level under the new type.
void settleUserLevel(TMain &main)
{
    if (Access.UserLevel == -1)
        return;
    const IniFile info(App.TypeInfoIniPath);
    main.UserList = info.readSection(QStringLiteral("User"));
    const QString current = Parameter ? Parameter->Table.CurrentUser : QString();
    bool matched = false;
    int level = 0;
    for (const QString &key : std::as_const(main.UserList)) {
        const QStringList fields = info.readString(QStringLiteral("User"), key).split(u',');
        if (!current.isEmpty() && hexToText(fields.value(0)) == current) {
            matched = true;
            level = fields.value(1).trimmed().toInt();
        }
    }
    if (matched) {
        Access.UserLevel = level;
    } else {
        if (Parameter)
            Parameter->Table.CurrentUser.clear();
        Access.UserLevel = 0;
    }
}

void settleDisplayRange()
{
    if (Access.MaintenanceMode && QVLOption.MainteClear.Checked()) {
        Access.MaintenanceMode = false;
        Access.MasterMode = false;
        QVLOption.DispBuffer.init(false);
        Model.DispLastIndex = Model.UserParaLastIndex;
    } else if (Access.MaintenanceMode) {
        Model.DispLastIndex = Model.ParaLastIndex;
    } else {
        Model.DispLastIndex = Model.UserParaLastIndex;
    }
}

// The shipment set of the drive chosen in the start-up form; false when the
// form was cancelled or the type's data cannot be loaded (then the previous
// set and type are back).
bool chooseAndLoadType(TMain &main)
{
    ParameterSetBackup backup;
    int result = Ttype::ResultNone;
    {
        Ttype form(&main);
        type = &form;
        form.LangForm->setEnabled(false);
        form.exec();
        result = form.Result;
    }
    QCoreApplication::processEvents();
    if (result != Ttype::ResultOk || App.StartupAbort) {
        backup.restore();
        return false;
    }
    const inverter chosen = Model.CurrentInverter;
    bool loaded = false;
    NewParameters()->FormCreate();
    if (!App.StartupAbort) {
        LoadInvTable();
        if (!App.StartupAbort)
            LoadCapFile();
        loaded = !App.StartupAbort && InitUParaTable();
    }
    if (!loaded) {
        backup.restore();
        box(Msg(6) + u'\n' + chosen.TypeForm + chosen.CapaForm + QStringLiteral(" (CPU Ver.") + chosen.CpuVer +
            u')' + QStringLiteral("\n\n") +
            mainText("TypeKept", "The program goes on with the drive type it had."));
        return false;
    }
    backup.commit();
    return true;
}

} // namespace

QString DriveCaption()
{
    const inverter &inv = Model.CurrentInverter;
    return App.ProductTitle + u' ' + inv.TypeForm + inv.CapaForm + QStringLiteral(" (CPU Ver.") + inv.CpuVer + u')';
}

// --- New ------------------------------------------------------------------------

void ParaMakeNewClick(TMain &main)
{
    if (!main.ParaMakeNew->isEnabled())
        return;
    if (!mayDiscardEdits())
        return;

    I_TypeFormSet();
    I_TypeNoSet();
    Link.PortErrorShown = 0;

    // The file state survives New.
    const QString loadFolder = App.LoadFolder, currentName = App.CurrentFileName;
    const QString saveFolder = App.SaveFolder, saveName = App.SaveFileName;
    if (!chooseAndLoadType(main))
        return;
    App.LoadFolder = loadFolder;
    App.CurrentFileName = currentName;
    App.SaveFolder = saveFolder;
    App.SaveFileName = saveName;

    settleUserLevel(main);
    main.setWindowTitle(DriveCaption());
    main.ApplyMainLanguage();
    setSaveEnabled(main, false);
    App.FileLoaded = false;
    settleDisplayRange();
    if (!QVLOption.StartInv.Checked())
        LoadCommSettings();

    MainData.DrvChkAct = true;
    MainData.DrvChkd = false;
    main.CommentsChk = false;
    main.CommentsBuff.clear();
    FileState.FileBlindView = 0;
    Model.BlindMode = false;
    Model.BlindCount = 0;
    RSset.SpDrv1 = false;

    const bool linkUp = CheckCommunication();
    AulTimeUnitSet();
    AulTimeUnitCheck(linkUp);
    CapFileRuleSet(QString());
    if (Link.CommPortOpen)
        CloseCommPort();

    if (Parameter)
        Parameter->InitParaTable(true, true, false);
    if (main.ParameterEditor->isEnabled())
        main.ParameterEditorClick();
    main.focusTableGrid();
    main.SetCvMenuEnable();
    main.SetQuickMenuVisible();
    main.SetParaHelpFile();
}

// --- Open -----------------------------------------------------------------------

void ParaOpenClick(TMain &main)
{
    if (!main.ParaOpen->isEnabled())
        return;
    if (!mayDiscardEdits())
        return;
    MainData.ParaNoList.clear();
    MainData.ParaValueList.clear();

    main.ApplyMainLanguage();
    FileDialogRequest request = main.OpenDialog1;
    request.folder = App.LoadFolder;
    request.fileName.clear();
    const QString path = toInternalPath(messageService().openFileName(request));
    QCoreApplication::processEvents();
    if (path.isEmpty() || nameOf(path).isEmpty())
        return;
    OpenParaFile(main, path);
}

bool OpenParaFile(TMain &main, const QString &path)
{
    const QString name = nameOf(path);
    QStringList lines;
    QString error;
    if (!readTextLines(path, &lines, &error)) {
        box(path + QStringLiteral("\n\n") + error, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    if (MainData.I_TypeBase.isEmpty())
        I_TypeFormSet();

    const OpenedKind kind = RecogniseParaFile(name, lines);
    if (kind == OpenedKind::Keypad || kind == OpenedKind::WriterUnit) {
        refuseConfigurationFile(name);
        return false;
    }
    // Read and checked before anything changes.
    const OpenPlan plan = PlanTextFileOpen(kind, lines);
    if (!plan.proceed)
        return false;

    ParameterSetBackup backup;
    const bool assOp = main.AssOp;
    if (plan.switchType) {
        if (ChangeDriveType(plan.fileType, plan.fileCapa, plan.fileCpu, lines) != 0)
            return false;
        main.AssOp = true;
    }
    OpenPlan load = plan;
    if (plan.switchType)
        load.capacity = load.cpu = load.revision = true;
    if (!LoadPlannedValues(load, lines)) {
        backup.restore();
        main.AssOp = assOp;
        return false;
    }
    backup.commit();

    // The open is complete: the file becomes current.
    FileState.KeypadFileOpen = false;
    main.CommentsChk = false;
    if (plan.kind != OpenedKind::ParameterList) {
        main.CommentsBuff = plan.header.comment;
        main.CommentsChk = true;
        if (plan.header.blindView)
            FileState.FileBlindView = *plan.header.blindView;
    }
    App.LoadFolder = folderOf(path);
    App.CurrentFileName = name;
    main.setWindowTitle(DriveCaption() + u' ' + Msg(1) + App.CurrentFileName + QStringLiteral(" (") +
                        plan.fileType + plan.fileCapa + u')');
    if (Parameter)
        Parameter->InitParaTable(true, true, false);
    setSaveEnabled(main, false);
    App.FileLoaded = true;
    if (plan.switchType) {
        main.ApplyMainLanguage();
        main.SetCvMenuEnable();
        main.SetQuickMenuVisible();
        main.SetParaHelpFile();
    }
    main.focusTableGrid();
    return true;
}

// --- Save -----------------------------------------------------------------------

void ParaSaveOverWriteClick(TMain &main)
{
    if (!main.ParaSaveOverWrite->isEnabled())
        return;
    const QString saveFolder = App.SaveFolder, saveName = App.SaveFileName;
    App.SaveFolder = App.LoadFolder;
    App.SaveFileName = App.CurrentFileName;
    if (App.SaveFileName.isEmpty()) {
        box(Msg(15), MsgButtons::Ok, MsgIcon::None);
        return;
    }
    main.SaveDialog1.title = mainText("ToolB4", "Save");
    const QString ext = FileExtUpper(App.SaveFileName);
    const QString path = joinPath(App.SaveFolder, App.SaveFileName);
    if (!runWriter(SaveWriterFor(ext, FileState.KeypadFileOpen), path, main)) {
        // Nothing was written: the last save folder stays the one to offer.
        App.SaveFolder = saveFolder;
        App.SaveFileName = saveName;
        return;
    }
    afterWrite(main, ext);
    if (Parameter)
        Parameter->Table.EditCount = 0;
}

void ParaSaveChangeNameClick(TMain &main)
{
    if (!main.ParaSaveChangeName->isEnabled())
        return;
    main.SaveDialog1.title = mainText("ToolB5", "Save As");
    const bool writerUnit = writerUnitFilter();
    const bool keypad = keypadFilter();

    const QString saveFolder = App.SaveFolder, saveName = App.SaveFileName;
    FileDialogRequest &dialog = main.SaveDialog1;
    dialog.folder = App.LoadFolder;
    dialog.fileName.clear();
    if (dialog.defaultExtension.isEmpty())
        dialog.defaultExtension = QStringLiteral("qvl");
    App.SaveFileName = App.CurrentFileName;
    dialog.filterIndex = SaveAsPresetIndex(FileExtUpper(App.SaveFileName), writerUnit, keypad,
                                           FileState.KeypadFileOpen, dialog.filterIndex);

    const QString chosen = toInternalPath(messageService().saveFileName(dialog));
    QCoreApplication::processEvents();
    if (chosen.isEmpty() || nameOf(chosen).isEmpty())
        return;
    App.SaveFolder = folderOf(chosen);
    // The dialog asked about the name it returned; a name that gets its
    // extension only now is asked about here.
    const QString name = WithSaveExtension(nameOf(chosen), dialog.filterIndex);
    const QString path = joinPath(App.SaveFolder, name);
    if (name != nameOf(chosen) && QFileInfo::exists(path)) {
        const QString text = mainText("Overwrite", "%1 already exists.\nDo you want to replace it?").arg(name);
        if (box(text, MsgButtons::YesNo) != IdYes)
            return;
    }
    App.SaveFileName = name;
    const QString ext = FileExtUpper(name);
    const SaveWriter writer = SaveAsWriterFor(ext, writerUnit, keypad, dialog.filterIndex);
    if (!runWriter(writer, path, main)) {
        App.SaveFolder = saveFolder;
        App.SaveFileName = saveName;
        return;
    }
    afterWrite(main, ext);
    // The table export is no save of the set: its unsaved edits stay.
    if (Parameter && writer != SaveWriter::TableCsv)
        Parameter->Table.EditCount = 0;
}

// --- Parameter list -------------------------------------------------------------

void PclFileMerge(TMain &main, const QString &path)
{
    const PclMergeResult result = PclFileRead(path);
    if (!result.read || result.cancelled)
        return;
    if (Parameter) {
        Parameter->InitParaTable(false, true, true);
        // The merged values are edits that no file holds yet.
        if (result.merged > 0)
            Parameter->Table.EditCount = qMax(Parameter->Table.EditCount, result.merged);
    }
    if (result.merged > 0 && App.FileLoaded)
        setSaveEnabled(main, true);
    main.focusTableGrid();
}

} // namespace qvl
