/*
 * Changes the drive type the program works with, as one step that either completes or is undone.
 * ChangeDriveType finds the type's folder, copies the global state into a ParameterSetBackup and
 * lets switchType overwrite the globals in place. When switchType returns false they may be half
 * changed, and the backup puts them back; after a success the backup is committed instead.
 * ApplyFileAulTimeUnit runs near the end, once the new table is loaded, and takes two settings
 * over from the file's lines.
 */
#include "files/DriveTypeSwitch.h"

#include <QLocale>

#include "files/ParaFile.h"
#include "model/AulTimeUnitValues.h"
#include "model/CapacityRules.h"
#include "model/Language.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "model/TypeXmlFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

// Every field of the model but the data window itself.
struct ParameterSetBackup::ModelFields {
    // Kept to recognise the window that was current, by comparing addresses; put does not write it
    // back.
    TParameters *parameters = nullptr;
    int ParaLastIndex = -1, UserParaLastIndex = 0, DispLastIndex = 0, QuickCount = 0;
    int WorkLastRow = 0, WorkMode = 0;
    bool WorkStarted = false, ShowWorkResult = false;
    int CompareStartLine = 0;
    bool CompareCapaParams = false;
    QByteArray ComNoList;
    QHash<QString, int> ComNoIndex;
    inverter CurrentInverter;
    bool BlindMode = false;
    int BlindCount = 0;
    QString MsgBoxCaption, InvalidInputMessage, InvTablePath, CapFilePath;

    // A field added to ModelState has to be added to the members, here and in put; left out of one
    // of them, it would keep the new type's value after a failed switch.
    void take(const ModelState &m)
    {
        parameters = m.Parameters;
        ParaLastIndex = m.ParaLastIndex;
        UserParaLastIndex = m.UserParaLastIndex;
        DispLastIndex = m.DispLastIndex;
        QuickCount = m.QuickCount;
        WorkLastRow = m.WorkLastRow;
        WorkMode = m.WorkMode;
        WorkStarted = m.WorkStarted;
        ShowWorkResult = m.ShowWorkResult;
        CompareStartLine = m.CompareStartLine;
        CompareCapaParams = m.CompareCapaParams;
        ComNoList = m.ComNoList;
        ComNoIndex = m.ComNoIndex;
        CurrentInverter = m.CurrentInverter;
        BlindMode = m.BlindMode;
        BlindCount = m.BlindCount;
        MsgBoxCaption = m.MsgBoxCaption;
        InvalidInputMessage = m.InvalidInputMessage;
        InvTablePath = m.InvTablePath;
        CapFilePath = m.CapFilePath;
    }
    void put(ModelState &m) const
    {
        m.ParaLastIndex = ParaLastIndex;
        m.UserParaLastIndex = UserParaLastIndex;
        m.DispLastIndex = DispLastIndex;
        m.QuickCount = QuickCount;
        m.WorkLastRow = WorkLastRow;
        m.WorkMode = WorkMode;
        m.WorkStarted = WorkStarted;
        m.ShowWorkResult = ShowWorkResult;
        m.CompareStartLine = CompareStartLine;
        m.CompareCapaParams = CompareCapaParams;
        m.ComNoList = ComNoList;
        m.ComNoIndex = ComNoIndex;
        m.CurrentInverter = CurrentInverter;
        m.BlindMode = BlindMode;
        m.BlindCount = BlindCount;
        m.MsgBoxCaption = MsgBoxCaption;
        m.InvalidInputMessage = InvalidInputMessage;
        m.InvTablePath = InvTablePath;
        m.CapFilePath = CapFilePath;
    }
};

ParameterSetBackup::ParameterSetBackup()
    : m_model(std::make_unique<ModelFields>()), m_app(App), m_mainData(MainData),
      m_monitorFolder(Monitor.MonitorFolder), m_monitorFileName(Monitor.MonitorFileName)
{
    // This copies the window's contents, not the pointer, so the backup survives the window being
    // changed or replaced. With no window, m_parameters stays null, which tells restore to leave
    // none behind.
    if (Model.Parameters)
        m_parameters = std::make_unique<TParameters>(*Model.Parameters);
    m_model->take(Model);
}

ParameterSetBackup::~ParameterSetBackup()
{
    // Covers the exits that neither commit nor restore, an exception among them; after either call
    // this does nothing.
    restore();
}

void ParameterSetBackup::restore()
{
    if (m_done)
        return;
    // Marks the backup as used, so that an explicit restore followed by the destructor writes the
    // state back once.
    m_done = true;
    if (m_parameters) {
        // The data window that was current gets its contents back: in place
        // when it is still the current one, else as a new owned window.
        const bool sameWindow = Model.Parameters && Model.Parameters == m_model->parameters;
        if (!sameWindow)
            NewParameters();
        *Model.Parameters = *m_parameters;
    } else {
        // There was no window when the backup was made, so one created since is released and the
        // pointer cleared with it, lest it point to a deleted object.
        Model.ownedParameters.reset();
        Model.Parameters = nullptr;
    }
    // The fields go back after the window is settled, so that the saved values are the last ones
    // written.
    m_model->put(Model);
    // App is put back whole, StartupAbort included: an abort raised while loading the new type
    // does not outlast the failed switch.
    App = m_app;
    MainData = m_mainData;
    Monitor.MonitorFolder = m_monitorFolder;
    Monitor.MonitorFileName = m_monitorFileName;
}

void ParameterSetBackup::commit()
{
    m_done = true;
    // The window copy is freed at once, as it can be no longer needed; from here the new state
    // stands.
    m_parameters.reset();
}

namespace {

bool containsNoCase(const QStringList &list, const QString &text, qsizetype *at)
{
    // The first match wins, and *at is written on a match alone, so callers may use it only after
    // true.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].compare(text, Qt::CaseInsensitive) == 0) {
            *at = i;
            return true;
        }
    return false;
}

void warn(const QString &text)
{
    showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::Ok);
}

// The type's identity, paths and data; false when the data cannot be loaded.
bool switchType(const QString &typeForm, const QString &capaForm, const QString &cpuVer, const QString &folder,
                const QStringList &fileLines)
{
    // This is a reference into the global model: each assignment takes effect at once, and a later
    // return of false leaves it for the caller to undo.
    inverter &inv = Model.CurrentInverter;
    inv.TypeForm = typeForm;
    inv.CapaForm = capaForm;
    inv.CpuVer = cpuVer;
    qsizetype at = -1;
    // The position found in the list of names picks the entries of the matching lists. An unknown
    // name is no failure: the placeholders are set and the switch goes on.
    if (containsNoCase(MainData.I_TypeForm, typeForm, &at)) {
        inv.TypeNo = MainData.I_TypeNo.value(at);
        inv.AreaNo = MainData.I_AreaNo.value(at);
    } else {
        inv.TypeNo = QStringLiteral("Not_Support_Type");
        inv.AreaNo = QStringLiteral("Not_Support_Area");
    }
    // This call comes before the search in I_CapaForm, so that the search sees what it leaves
    // there for the new type; the same holds for I_CpuFormSet and I_CpuForm.
    I_CapaChk(typeForm, cpuVer);
    if (containsNoCase(MainData.I_CapaForm, capaForm, &at)) {
        inv.CapaNo = MainData.I_CapaNo.value(at);
        inv.CapaArea = MainData.I_CapaArea.value(at);
    } else {
        inv.CapaNo = QStringLiteral("Not_Support_Form");
        inv.CapaArea = QStringLiteral("Not_Support_Form");
    }
    I_CpuFormSet(typeForm);
    if (containsNoCase(MainData.I_CpuForm, cpuVer, &at)) {
        inv.CpuNo = MainData.I_CpuNo.value(at);
        inv.CpuRev = MainData.I_CpuRev.value(at);
    } else {
        inv.CpuNo.clear();
        inv.CpuRev.clear();
    }

    // A system decimal sign other than comma or point leaves DecimalComma as it was.
    const QString point = QLocale::system().decimalPoint();
    if (point == QLatin1String(","))
        App.DecimalComma = true;
    else if (point == QLatin1String("."))
        App.DecimalComma = false;

    setLanguage(App.LanguageName);
    // Built after setLanguage because the name contains the language code: the title, then the
    // code in brackets, then .chm.
    App.HelpFilePath = joinPath(App.AppDir, App.ProductTitle + u'(' + App.LanguageCode + QStringLiteral(").chm"));
    const QString root = TypeDataRoot(MainData.DataFolderName);
    const QString typeFolder = root.isEmpty() ? QString() : confinedPath(root, folder);
    // Without a usable folder the switch ends before the App paths to the type's data are changed.
    if (typeFolder.isEmpty())
        return false;
    App.TypeFolder = typeFolder;
    App.CapFolder = typeFolder;
    App.TypeInfoIniPath = findPathNoCase(joinPath(typeFolder, QStringLiteral("Info.ini")));

    TParameters *p = NewParameters();
    p->FormCreate();
    // The loading steps report failure through this flag, so it is checked after each one before
    // the next builds on its result. It is not cleared in this function: a flag already set
    // beforehand can end the switch here.
    if (App.StartupAbort)
        return false;
    LoadInvTable();
    if (App.StartupAbort)
        return false;
    LoadCapFile();
    if (App.StartupAbort)
        return false;
    if (!InitUParaTable())
        return false;

    // The rules of the new table's own settings, then those of the file's.
    CapFileRuleSet(QString());
    ApplyFileAulTimeUnit(ParaDataLines(fileLines, 8));
    // Set last, as both limits must be those of the new table.
    Model.DispLastIndex = QVLOption.SUMode.Checked() ? Model.ParaLastIndex : Model.UserParaLastIndex;
    return true;
}

} // namespace

void ApplyFileAulTimeUnit(const QStringList &dataLines)
{
    const QString aul = CurrentTypeParaNo(QStringLiteral("AUL"));
    const QString timeUnit = CurrentTypeParaNo(QStringLiteral("TimeUnit"));
    // One known number is enough to go on; with neither, or without a data window, there is
    // nothing to set.
    if ((aul.isEmpty() && timeUnit.isEmpty()) || !Model.Parameters)
        return;
    QStringList fields;
    ParameterChange change;
    for (const QString &line : dataLines) {
        SplitCsvLine(line, fields);
        const QString comNo = CsvField(fields, 1);
        // The empty test matters when the type has just one of the two settings: the other name is
        // then empty and would match a line without a number.
        if (comNo.isEmpty() || (comNo != aul && comNo != timeUnit))
            continue;
        // Lines are handled in file order, so if a number occurs twice, the last value that passes
        // the checks stays.
        const int index = FindParameterIndex(comNo);
        qint64 value = 0;
        // A value that is no number, or one the row cannot hold, stays out;
        // the data lines' own load asks about it or names it.
        if (index >= 0 && ParseRawValue(CsvField(fields, 2), &value) &&
            CheckRowValue(index, value) == RowValueFault::None)
            StoreValue(index, QString::number(value));
    }
}

int ChangeDriveType(const QString &typeForm, const QString &capaForm, const QString &cpuVer,
                    const QStringList &fileLines)
{
    const QString folder = GetTypeFolder(typeForm, cpuVer);
    // The text "0" stands for no folder found. This exit comes before the backup, since no
    // switching has begun.
    if (folder == QLatin1String("0")) {
        warn(Msg(122) + QStringLiteral("\n\n") + Msg(123) + typeForm + capaForm + QStringLiteral(", CPU Ver.") +
             cpuVer + u'\n' + Msg(124) + typeForm + u'(' + cpuVer + u')');
        return -1;
    }

    // Must be made before switchType is called, as it records the globals as they are at this
    // moment.
    ParameterSetBackup backup;
    if (!switchType(typeForm, capaForm, cpuVer, folder, fileLines)) {
        // Called by hand because the destructor would run after the box is closed; this way the
        // old type is back before the message is put together and shown.
        backup.restore();
        warn(Msg(6) + u'\n' + typeForm + capaForm + QStringLiteral(" (CPU Ver.") + cpuVer + u')' +
             QStringLiteral("\n\n") +
             LangText(QStringLiteral("Main"), QStringLiteral("TypeKept"),
                      QStringLiteral("The program goes on with the drive type it had.")));
        return -1;
    }
    backup.commit();
    // Reached after a successful switch only: the save and monitor file names of the former type
    // are dropped and both folders return to the program's own. A failed switch keeps them.
    App.SaveFolder = App.AppDir;
    App.SaveFileName.clear();
    Monitor.MonitorFolder = App.AppDir;
    Monitor.MonitorFileName.clear();
    return 0;
}

} // namespace qvl
