#include "app/FileCommands.h"
#include "app/MonitorCommands.h"
#include "app/PrintCommands.h"
#include "app/PcToolMenu.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTableView>
#include <QTemporaryFile>

#include "app/QVL_Main.h"
#include "app/QVL_Top.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "comm/QVL_COM.h"
#include "files/DriveTypeSwitch.h"
#include "files/FileState.h"
#include "files/KeypadFile.h"
#include "files/ParaFile.h"
#include "files/ParaOpen.h"
#include "files/PclFile.h"
#include "files/SaveTargets.h"
#include "files/WriterUnitFile.h"
#include "identify/AulTimeUnit.h"
#include "model/AulTimeUnitValues.h"
#include "model/CapacityRules.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/ValueHelpers.h"
#include "model/WaitCursor.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/ProcessSignals.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/MaintenanceAccess.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "table/QVL_ParaTable.h"
#include "table/QVL_Rep.h"
#include "table/Transfer.h"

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

// The rows a configuration file could not hold: their values do not fit its
// 16 bits, or their number is no hexadecimal number.
void reportLeftOut(const QString &path, const QStringList &leftOut)
{
    if (leftOut.isEmpty())
        return;
    box(path + u'\n' +
        mainText("CfgLeftOut", "These parameters could not be written to the file and are not in it:") + u'\n' +
        ListedRows(leftOut));
}

// The caption after a save that made the written file current.
void setSavedCaption(TMain &main)
{
    main.setWindowTitle(DriveCaption() + u' ' + Msg(1) + App.SaveFileName);
}

// Rows whose last transfer with the drive failed hold values that were not
// read from it: a save says so once, with their number, and the user
// decides. True when the save goes on.
bool saveWithUnreadRows()
{
    const int unread = CountUnreadValues();
    if (unread == 0)
        return true;
    return box(mainText("UnreadRows", "%1 parameter(s) hold values that were not read from the drive (their last "
                                      "transfer failed; they are shown in silver). Save these values all the same?")
                   .arg(unread),
               MsgButtons::YesNo) == IdYes;
}

// Runs the writer the choice selected; false after its failure box, or
// when the user keeps values that were not read from being saved.
bool runWriter(SaveWriter writer, const QString &path, TMain &main)
{
    if (writer != SaveWriter::NoCfgFilter && !saveWithUnreadRows())
        return false;
    FileWriteResult result;
    QStringList leftOut;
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
        case SaveWriter::WriterUnitCfg: {
            const WriterCfgWriteResult written = SaveWriterCfgXml(path);
            result.ok = written.ok;
            result.error = written.error;
            leftOut = written.leftOut;
            break;
        }
        case SaveWriter::KeypadCfg: {
            const KeypadWriteResult written = SaveKeypadCfgFile(path);
            result.ok = written.ok;
            result.error = written.error;
            leftOut = written.leftOut;
            break;
        }
        case SaveWriter::NoCfgFilter:
            box(nameOf(path) + u'\n' +
                mainText("CfgNoFilter",
                         "This drive type offers no configuration file (*.cfg). The file is not saved."));
            return false;
        }
    }
    if (!result.ok) {
        box(Msg(16) + u'\n' + path + u'\n' + result.error, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    reportLeftOut(path, leftOut);
    return true;
}

// After a completed write: a written ".qvl" or ".cfg" becomes the current
// file, and whether it is a keypad file follows the writer, so that the
// next Save writes it in its own layout; the grid takes the focus.
void afterWrite(TMain &main, const QString &extUpper, SaveWriter writer)
{
    if (extUpper == QLatin1String(".CFG") || extUpper == ParaFileExtUpper) {
        App.CurrentFileName = App.SaveFileName;
        App.LoadFolder = App.SaveFolder;
        FileState.KeypadFileOpen = writer == SaveWriter::KeypadCfg;
        setSavedCaption(main);
        setSaveEnabled(main, true);
    }
    main.focusTableGrid();
}

// Step 5 of New: the maintenance user's level under the new type.
void settleUserLevel(TMain &main)
{
    if (Access.UserLevel == -1)
        return;
    main.UserList = IniFile(App.TypeInfoIniPath).readSection(QStringLiteral("User"));
    const QString current = Parameter ? Parameter->Table.CurrentUser : QString();
    const UserMatch m = MatchCurrentUser(current, ReadUserList(App.TypeInfoIniPath));
    if (m.matched) {
        Access.UserLevel = m.level;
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

bool mayDiscardEdits()
{
    if (!Parameter || Parameter->Table.EditCount <= 0)
        return true;
    return box(Msg(119), MsgButtons::OkCancel) == IdOk;
}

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
    // Asked first: Cancel leaves everything as it was, the previews included.
    if (!mayDiscardEdits())
        return;
    ClosePrintWindows();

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

    SettleStartupSettings(CheckCommunication());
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
    PclPctAdd(main, *main.option);
    ReloadMonitorCatalogue();
}

// --- Open -----------------------------------------------------------------------

void ParaOpenClick(TMain &main)
{
    if (!main.ParaOpen->isEnabled())
        return;
    // Asked first: Cancel leaves everything as it was, the previews included.
    if (!mayDiscardEdits())
        return;
    ClosePrintWindows();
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

namespace {

// The end of every completed open: the file becomes current, the caption
// names it and what the table took of it (its capacity only where its
// capacity parameters were loaded), the table is refilled and Save waits for
// the first edit.
void completeOpen(TMain &main, const QString &path, const QString &fileType, const QString &fileCapa,
                  bool capacityTaken)
{
    const QString capa = capacityTaken ? fileCapa : QString();
    App.LoadFolder = folderOf(path);
    App.CurrentFileName = nameOf(path);
    main.setWindowTitle(DriveCaption() + u' ' + Msg(1) + App.CurrentFileName + QStringLiteral(" (") + fileType +
                        capa + u')');
    if (Parameter)
        Parameter->InitParaTable(true, true, false);
    setSaveEnabled(main, false);
    App.FileLoaded = true;
    // The monitor offers the items of the (perhaps new) type.
    ReloadMonitorCatalogue();
}

// After a switch of drive type the windows follow the new type.
void followTypeSwitch(TMain &main)
{
    main.ApplyMainLanguage();
    main.SetCvMenuEnable();
    main.SetQuickMenuVisible();
    main.SetParaHelpFile();
    // The Tools menu offers the new type's PC tools.
    PclPctAdd(main, *main.option);
}

bool readFileBytes(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// The writer-unit configuration file: checksum, items, identity with its
// question, a switch of drive type where the user wants it, and the load.
bool openWriterUnitFile(TMain &main, const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    QString error;
    if (!readFileBytes(path, &bytes, &error)) {
        box(path + QStringLiteral("\n\n") + error, MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    WriterCfgItems items;
    const OpenPlan plan = PlanWriterUnitOpen(lines, bytes, &items);
    if (!plan.proceed)
        return false;

    ParameterSetBackup backup;
    if (plan.switchType) {
        if (ChangeDriveType(plan.fileType, plan.fileCapa, plan.fileCpu, QStringList()) != 0)
            return false;
        main.AssOp = true;
    }
    QStringList refused;
    QStringList notes;
    {
        WaitCursor wait;
        refused = LoadWriterCfgValues(items, plan.switchType || plan.capacity, &notes);
    }
    backup.commit();

    FileState.KeypadFileOpen = false;
    main.CommentsChk = false;
    completeOpen(main, path, plan.fileType, plan.fileCapa, plan.switchType || plan.capacity);
    if (plan.switchType)
        followTypeSwitch(main);
    main.focusTableGrid();
    ReportRefusedValues(path, refused, notes);
    return true;
}

} // namespace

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

    // The keypad reader decides first whether the file is its own.
    const KeypadOpenResult keypad = OpenKeypadCfgFile(path, lines);
    if (keypad.result == -1)
        return false;
    if (keypad.result == 0) {
        FileState.KeypadFileOpen = true;
        main.CommentsChk = false;
        completeOpen(main, path, keypad.fileType, keypad.fileCapa, keypad.capacityTaken);
        main.focusTableGrid();
        ReportRefusedValues(path, keypad.refused);
        return true;
    }

    const OpenedKind kind = RecogniseParaFile(name, lines);
    if (kind == OpenedKind::WriterUnit)
        return openWriterUnitFile(main, path, lines);
    if (kind == OpenedKind::Keypad)
        return false; // the keypad reader has declined it already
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
    QStringList refused;
    QStringList notes;
    if (!LoadPlannedValues(load, lines, &refused, &notes)) {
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
    completeOpen(main, path, plan.fileType, plan.fileCapa, load.capacity);
    if (plan.switchType)
        followTypeSwitch(main);
    main.focusTableGrid();
    ReportRefusedValues(path, refused, notes);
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
    QString ext = FileExtUpper(App.SaveFileName);
    if (ext == QLatin1String(".CFG") && !FileState.KeypadFileOpen) {
        // A writer-unit file is confirmed in the save dialog first, which
        // shows the file where it is: not in the folder of the last dialog.
        FileDialogRequest &dialog = main.SaveDialog1;
        dialog.filterIndex = SaveFilterFirstCfg;
        dialog.folder = App.SaveFolder;
        dialog.fileName = App.SaveFileName;
        const QString chosen = toInternalPath(messageService().saveFileName(dialog));
        QCoreApplication::processEvents();
        if (chosen.isEmpty() || nameOf(chosen).isEmpty()) {
            App.SaveFolder = saveFolder;
            App.SaveFileName = saveName;
            return;
        }
        App.SaveFolder = folderOf(chosen);
        App.SaveFileName = nameOf(chosen);
        ext = FileExtUpper(App.SaveFileName);
    }
    const QString path = joinPath(App.SaveFolder, App.SaveFileName);
    const SaveWriter writer = SaveWriterFor(ext, FileState.KeypadFileOpen);
    if (!runWriter(writer, path, main)) {
        // Nothing was written: the last save folder stays the one to offer.
        App.SaveFolder = saveFolder;
        App.SaveFileName = saveName;
        return;
    }
    afterWrite(main, ext, writer);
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
    const QString currentExt = FileExtUpper(App.SaveFileName);
    dialog.filterIndex =
        SaveAsPresetIndex(currentExt, writerUnit, keypad, FileState.KeypadFileOpen, dialog.filterIndex);
    if (currentExt == QLatin1String(".CFG") && keypad && (!writerUnit || FileState.KeypadFileOpen)) {
        // The keypad's own naming: the first free number in the save folder.
        QString proposal;
        if (MakeKeypadCfgName(App.SaveFolder, &proposal) != 1) {
            App.SaveFileName = saveName;
            return;
        }
        dialog.fileName = proposal;
    }

    const QString chosen = toInternalPath(messageService().saveFileName(dialog));
    QCoreApplication::processEvents();
    if (chosen.isEmpty() || nameOf(chosen).isEmpty())
        return;
    // The dialog keeps the filter the user left it on, as the next Save As
    // starts from it and the writer follows it.
    if (dialog.chosenFilterIndex > 0)
        dialog.filterIndex = dialog.chosenFilterIndex;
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
    // The keypad knows its files by their names only: under another name
    // the file would not be opened again as this drive's.
    if (writer == SaveWriter::KeypadCfg && !KeypadNameFitsCurrent(name)) {
        const inverter &inv = Model.CurrentInverter;
        const QString stem = KeypadTypeBase(inv.TypeForm) + inv.CapaForm + u'#';
        const QString text =
            mainText("KeypadName", "The keypad and this program know a keypad file by its name, %1<n>.cfg "
                                   "(such as %2). Saved as %3, the file would not be opened again as a keypad "
                                   "file of this drive.\nSave it under this name all the same?")
                .arg(stem, stem + QStringLiteral("0.cfg"), name);
        if (box(text, MsgButtons::YesNo) != IdYes) {
            App.SaveFolder = saveFolder;
            App.SaveFileName = saveName;
            return;
        }
    }
    if (!runWriter(writer, path, main)) {
        App.SaveFolder = saveFolder;
        App.SaveFileName = saveName;
        return;
    }
    afterWrite(main, ext, writer);
    // The table export is no save of the set: its unsaved edits stay.
    if (Parameter && writer != SaveWriter::TableCsv)
        Parameter->Table.EditCount = 0;
}

// --- The table kept at the end of a session --------------------------------------

QString KeptTablePath()
{
    return joinPath(folderOf(App.ProgramIniPath), App.ProductTitle + QStringLiteral("-unsaved.qvl"));
}

bool KeepUnsavedTable(TMain &main, bool *kept, QString *error)
{
    *kept = false;
    if (!Parameter || Parameter->Table.EditCount <= 0 || !Model.Parameters)
        return true;
    const QString path = KeptTablePath();
    // Every parameter, so that the set comes back as it is and a file cut
    // short shows by what it lacks.
    const FileWriteResult result = SaveParaFile(path, main.CommentsBuff, blindViewOn(), true);
    if (!result.ok) {
        *error = result.error;
        logWarning(QStringLiteral("The unsaved table could not be kept in %1: %2").arg(path, result.error));
        return false;
    }
    *kept = true;
    logInfo(QStringLiteral("The unsaved table is kept in %1.").arg(path));
    return true;
}

void OfferKeptFile(const QString &path, const QString &what, const QString &question,
                   const std::function<bool(const QString &)> &open)
{
    if (!QFileInfo(path).isFile())
        return;
    const QString text = what + u'\n' + path + QStringLiteral("\n\n") + question;
    const int answer = box(text, MsgButtons::YesNo, MsgIcon::Question);
    // A box that the program's end took away is no answer: the file stays
    // for the next start.
    if (programEnding())
        return;
    if (answer == IdYes && !open(path))
        return;
    if (!QFile::remove(path))
        logWarning(QStringLiteral("The kept file %1 could not be removed.").arg(path));
}

namespace {

// A kept table is written whole, every parameter on a line of its own: one
// cut short lacks parameters, or ends in the middle of a line.
struct KeptTableCut {
    QByteArray whole; // the file up to its last whole line
    bool lineCut = false;
};

KeptTableCut readKeptTable(const QString &path)
{
    KeptTableCut k;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return k;
    k.whole = file.readAll();
    if (!k.whole.isEmpty() && !k.whole.endsWith('\n')) {
        k.lineCut = true;
        k.whole.truncate(k.whole.lastIndexOf('\n') + 1);
    }
    return k;
}

// The parameters of the table that the kept file at `path` (whole lines
// only) has no line for.
QStringList parametersNotKept(const QString &path)
{
    QStringList lines;
    if (!readTextLines(path, &lines) || !Model.Parameters)
        return {};
    const ParaFileHeader header = ReadParaFileHeader(lines);
    QSet<QString> kept;
    for (qsizetype n = header.firstDataLine; n < lines.size(); ++n)
        kept.insert(lines[n].section(u',', 0, 0).trimmed().toCaseFolded());
    QStringList missing;
    for (int i = 0; i <= Model.ParaLastIndex; ++i)
        if (!kept.contains(Model.Parameters->ParaDat.Cells(PD::ComNo, i + 1).trimmed().toCaseFolded()))
            missing.append(FailedRowLine(i));
    return missing;
}

} // namespace

void OfferKeptTable(TMain &main)
{
    const QString path = KeptTablePath();
    const KeptTableCut cut = readKeptTable(path);
    QString what = mainText("KeptTable", "When the program was last ended by the end of the session, the "
                                         "parameter table held changes that were not saved. They were kept "
                                         "in this file:");
    if (cut.lineCut)
        what = mainText("KeptTableCutShort", "The file is cut short: it ends in the middle of a line.") + u'\n' +
               what;
    const QString question = mainText("KeptTableOpen", "Open them now? (No deletes the file.)");
    OfferKeptFile(path, what, question, [&main, &cut](const QString &path) {
        // A line cut in its middle is not read: its value may be cut too.
        QTemporaryFile whole(QDir::tempPath() + QStringLiteral("/kept-XXXXXX.qvl"));
        QString openPath = path;
        if (cut.lineCut) {
            if (!whole.open() || whole.write(cut.whole) != cut.whole.size() || !whole.flush()) {
                box(path + QStringLiteral("\n\n") + whole.errorString(), MsgButtons::Ok, MsgIcon::Error);
                return false;
            }
            openPath = whole.fileName();
        }
        // The user's folders stay theirs; the kept set is saved under no name.
        const QString loadFolder = App.LoadFolder, saveFolder = App.SaveFolder;
        const QString currentName = App.CurrentFileName, saveName = App.SaveFileName;
        const bool opened = OpenParaFile(main, openPath);
        App.LoadFolder = loadFolder;
        App.SaveFolder = saveFolder;
        App.SaveFileName = saveName;
        if (!opened) {
            App.CurrentFileName = currentName;
            return false;
        }
        App.CurrentFileName.clear();
        App.FileLoaded = false;
        setSaveEnabled(main, false);
        main.setWindowTitle(DriveCaption());
        if (Parameter)
            Parameter->Table.EditCount = 1;
        // Cut short: what it lacks keeps the values the start gave it.
        const QStringList missing = parametersNotKept(openPath);
        if (cut.lineCut || !missing.isEmpty()) {
            const int all = Model.ParaLastIndex + 1;
            box(path + QStringLiteral("\n\n") +
                    mainText("KeptTableCut", "This file is cut short: it holds %1 of the table's %2 parameters. "
                                             "The parameters it lacks keep the values they had before it was "
                                             "opened:")
                        .arg(all - missing.size())
                        .arg(all) +
                    u'\n' + ListedRows(missing),
                MsgButtons::Ok, MsgIcon::Warning);
        }
        return true;
    });
}

void OfferCutExportRecord(TMain &main)
{
    const QString path = CutExportRecordPath();
    if (!QFileInfo(path).isFile())
        return;
    QStringList lines;
    QString error;
    if (!readTextLines(path, &lines, &error)) {
        logWarning(QStringLiteral("The record of an export cut off could not be read from %1: %2").arg(path, error));
        lines.clear();
    }
    // The record's first two lines say what happened.
    const QString happened =
        lines.size() >= 2 ? lines[0] + u'\n' + lines[1]
                          : mainText("CutExport", "When the program was last ended by the end of the session, an "
                                                  "export to the drive was cut off: the drive is half-written.");
    const QString what = happened + u'\n' +
                         mainText("CutExportFile", "The parameters written and those not written are listed in "
                                                   "this file:");
    const QString question = mainText("CutExportShow", "Show the list now? (No deletes the file.)");
    OfferKeptFile(path, what, question, [&main, &lines](const QString &) {
        const int mode = Model.WorkMode;
        Model.WorkMode = 1;
        TResultForm1 result(&main);
        result.DockUnder = &main;
        result.Report.ResultDisp = lines;
        ResultForm1 = &result;
        result.exec();
        ResultForm1 = nullptr;
        Model.WorkMode = mode;
        return true;
    });
}

// --- Parameter list -------------------------------------------------------------

void PclFileMerge(TMain &main, const QString &path)
{
    ClosePrintWindows();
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
    ReportRefusedValues(path, result.refused, result.notes, result.ruleText);
}

} // namespace qvl
