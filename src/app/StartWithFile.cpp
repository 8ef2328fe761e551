/*
 * Opens the parameter file named on the command line in place of the normal start-up. It first
 * checks the file as text, then settles type, capacity, CPU version and language, loads the
 * matching type data, and last writes the file's values into the parameter table. The results go
 * partly into the returned FileStartResult and partly into the shared App, MainData, Model and
 * Monitor. ProgramArguments must have run on the same command line before, since it notes whether
 * the file name could be decoded exactly.
 */
#include "app/StartWithFile.h"

#include <QLocale>

#include "files/DriveTypeSwitch.h"
#include "files/ParaFile.h"
#include "identify/DriveIdentity.h"
#include "model/CapacityRules.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "model/WaitCursor.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/ResetForTests.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"

namespace qvl {

namespace {

const QString kZero = QStringLiteral("0");
const QString kOne = QStringLiteral("1");
// Marks a part of the identity that TypeXmlCheck did not find.
const QString kErr = QStringLiteral("Err.");

// `shown`, when given, follows "Data is incorrect." in the box.
FileStartResult refuse(FileStartResult r, const QString &caption, const QString &why,
                       const QString &shown = QString())
{
    // The reason goes to the log; the box shows only the general text and `shown`. `r` comes in by
    // value and goes back, so what was already filled in reaches the caller.
    logWarning(QStringLiteral("The file given at start-up is refused: %1").arg(why));
    showMessage(shown.isEmpty() ? kFileStartRefused : kFileStartRefused + QStringLiteral("\n\n") + shown, caption,
                MsgIcon::Warning, MsgButtons::Ok, Placement::mainWindow());
    App.StartupAbort = true;
    r.outcome = FileStartResult::Outcome::Aborted;
    return r;
}

// Gives the first match when entries differ only in case, and -1 when there is none.
qsizetype positionNoCase(const QStringList &list, const QString &text)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Every value line holds a whole number. One that its row cannot hold (in
// size or limits) is refused with the others after the values are in.
bool valuesAreNumbers(const QStringList &dataLines, QString *why)
{
    // Runs before the shared lists are touched, so a bad line refuses the whole file instead of
    // leaving half of it loaded. A file without value lines passes.
    QStringList fields;
    for (const QString &line : dataLines) {
        SplitCsvLine(line, fields);
        qint64 value = 0;
        if (!ParseRawValue(CsvField(fields, 2), &value)) {
            *why = QStringLiteral("the value line \"%1\" holds no whole number").arg(QuotedField(line));
            return false;
        }
    }
    return true;
}

// A capacity form goes into a file name only when the type lists it; until
// then it must at least be a plain part of a name.
bool plainCapacity(const QString &capa)
{
    // Single dots are allowed, so "5.5" passes while "../5" does not. An empty form passes too.
    return !capa.contains(u'/') && !capa.contains(u'\\') && !capa.contains(QLatin1String("..")) &&
           !capa.contains(QChar(0));
}

// The three lists run in parallel: with `text` found at position 1, entry 1 of `firsts` and of
// `seconds` is taken. A parallel list that is too short gives an empty string, not `missing`.
void identityFrom(const QStringList &list, const QString &text, QString *first, QString *second,
                  const QStringList &firsts, const QStringList &seconds, const QString &missing)
{
    const qsizetype at = positionNoCase(list, text);
    if (at >= 0) {
        *first = firsts.value(at);
        *second = seconds.value(at);
    } else {
        *first = missing;
        *second = missing;
    }
}

// Messages 123 to 125: the file's drive has no installed type data.
void missingTypeBox(const FileStartResult &r)
{
    // Names the drive from the result's file fields, not from the current inverter, which may
    // already hold the replacement type. Type KX120 with CPU version V101 is asked for as
    // "KX120(V101)".
    showMessage(LangMessageByKey(122, QStringLiteral("Not found corresponded Inverter Type data file. Please add "
                                                     "Inverter Type data in Add/Remove type.")) +
                    QStringLiteral("\n\n") + LangMessageByKey(123, QStringLiteral("Inverter Info. of file :")) +
                    r.fileType + r.fileCapa + QStringLiteral(", CPU Ver.") + r.fileCpu + u'\n' +
                    LangMessageByKey(124, QStringLiteral("Necessary Type data :")) + r.fileType + u'(' + r.fileCpu +
                    u')',
                boxCaption(), MsgIcon::Warning);
}

} // namespace

// Entry 0 is the program itself; entries after the first argument are ignored.
QString FileArgument(const QStringList &arguments)
{
    return arguments.size() > 1 ? arguments[1] : QString();
}

namespace {
// The file argument's bytes are no UTF-8 text (see ProgramArguments).
bool g_fileArgumentNotText = false;
const ResetForTests fileArgumentReset([] { g_fileArgumentNotText = false; });
} // namespace

QStringList ProgramArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    g_fileArgumentNotText = false;
    for (int i = 0; i < argc; ++i) {
        bool exact = true;
        arguments << decodeFileName(QByteArray(argv[i]), &exact);
        // Index 1 is the entry FileArgument returns, so the flag speaks of that name alone.
        if (i == 1)
            g_fileArgumentNotText = !exact;
    }
    return arguments;
}

bool FileArgumentNotText()
{
    return g_fileArgumentNotText;
}

// Opened means the values are in the table. Aborted means the start-up must end, with
// App.StartupAbort set. ToStartupForm means the type data loaded but lacks one of the file's
// parameters. The order of the steps matters, as many pass their results on through MainData and
// Model.
FileStartResult StartWithFile(const QString &argument)
{
    FileStartResult r;
    App.OpenedWithFile = true;

    // The program folder, its ini and language folder are those of the
    // executable (set by the program entry).
    const QStringList languages = IniFile(App.ProgramIniPath).readSection(QStringLiteral("Language"));
    // The position in this list is what is later saved as LangNo.
    MainData.ListBuff = languages;

    const QString path = toInternalPath(argument);
    const QString name = nameOf(path);
    if (name.right(4).toUpper() != ParaFileExtUpper)
        return refuse(r, kFileTypeErrorCaption, QStringLiteral("%1 is no parameter file").arg(path));

    // A name that is no UTF-8 text: its text names another file, or none,
    // and that file is neither read nor later saved over.
    if (g_fileArgumentNotText)
        return refuse(r, kDataErrorCaption, QStringLiteral("%1: the name given is no UTF-8 text").arg(path),
                      path + u'\n' + kFileNameNotText);
    QStringList lines;
    QString readError;
    if (!readTextLines(path, &lines, &readError))
        return refuse(r, kDataErrorCaption, QStringLiteral("%1 cannot be read: %2").arg(path, readError));
    const ParaFileHeader header = ReadParaFileHeader(lines);
    if (header.layout != ParaFileLayout::ThreeHash)
        return refuse(r, kDataErrorCaption, QStringLiteral("%1 has no \"###\" header").arg(path));
    if (!header.error.isEmpty())
        return refuse(r, kDataErrorCaption, header.error);
    const QStringList dataLines = ParaDataLines(lines, 8, false, &r.notReadLines);
    QString why;
    if (!valuesAreNumbers(dataLines, &why))
        return refuse(r, kDataErrorCaption, why);
    if (!plainCapacity(header.capaForm))
        return refuse(r, kDataErrorCaption, QStringLiteral("the capacity line is no plain name"));

    // The file's own checks end here. A file refused above leaves the load folder, the current
    // file name and the parameter lists as they were.
    App.LoadFolder = folderOf(path);
    App.CurrentFileName = name;
    r.fileName = name;

    MainData.ParaNoList.clear();
    MainData.ParaValueList.clear();
    QStringList fields;
    for (const QString &line : dataLines) {
        SplitCsvLine(line, fields);
        MainData.ParaNoList << CsvField(fields, 1);
        MainData.ParaValueList << CsvField(fields, 2);
    }

    QString typeForm = header.typeForm;
    QString capaForm = header.capaForm;
    QString cpuVer = header.cpuVer;

    I_TypeFormSet();
    I_TypeNoSet();

    // The file leaves its capacity open, so the drive is looked up instead. The header's three
    // values are replaced together or not at all: indexes 2, 0 and -1 give "Err." for the CPU
    // version, and the header's values stay.
    if (capaForm == kCapacityLeftOpen) {
        int t = -1, c = -1, p = -1;
        const int found = TypeXmlCheck(&t, &c, &p, 1);
        const auto entry = [found](const QStringList &list, int i) {
            return found == -1 || i < 0 || i >= list.size() ? kErr : list[i];
        };
        const QString idType = entry(MainData.I_TypeForm, t);
        const QString idCapa = entry(MainData.I_CapaForm, c);
        const QString idCpu = entry(MainData.I_CpuForm, p);
        if (idType != kErr && idCapa != kErr && idCpu != kErr) {
            typeForm = idType;
            capaForm = idCapa;
            cpuVer = idCpu;
        }
    }
    // Kept before any replacement below, so that the messages name what the file asked for.
    r.fileType = typeForm;
    r.fileCapa = capaForm;
    r.fileCpu = cpuVer;

    // The fifth line of the file names the language; it must be one of the ini's entries, in any
    // letter case.
    const QString language = lines.value(4).trimmed();
    const qsizetype languageNo = positionNoCase(languages, language);
    if (languageNo < 0)
        return refuse(r, kLanguageErrorCaption, QStringLiteral("the language \"%1\" is not offered").arg(language));

    r.comment = header.comment;
    r.commentStaged = !header.comment.isEmpty();
    Model.BlindCount = header.blindCount.value_or(0);

    inverter &inv = Model.CurrentInverter;
    inv.TypeCount = static_cast<int>(MainData.I_TypeForm.size());
    inv.TypeForm = typeForm;
    inv.CapaForm = capaForm;
    inv.CpuVer = cpuVer;

    QString folder = GetTypeFolder(inv.TypeForm, inv.CpuVer);
    // "0" means that no folder serves this type and CPU version. The first listed type then takes
    // its place, with the first CPU version that I_CpuFormSet lists for it.
    if (folder == QLatin1String("0") && !MainData.I_TypeForm.isEmpty()) {
        r.typeReplaced = true;
        inv.TypeForm = MainData.I_TypeForm.first();
        I_CpuFormSet(inv.TypeForm);
        inv.CpuVer = MainData.I_CpuForm.value(0);
        folder = GetTypeFolder(inv.TypeForm, inv.CpuVer);
    }
    identityFrom(MainData.I_TypeForm, inv.TypeForm, &inv.TypeNo, &inv.AreaNo, MainData.I_TypeNo,
                 MainData.I_AreaNo, QString());
    if (positionNoCase(MainData.I_TypeForm, inv.TypeForm) < 0) {
        // Overwrites the empty strings identityFrom just left, as number and area have different
        // markers here.
        inv.TypeNo = QStringLiteral("Not_Support_Type");
        inv.AreaNo = QStringLiteral("Not_Support_Area");
    }
    // Comes before the capacity lookups, which need the list for the type now chosen, not the one
    // in the file.
    I_CapaChk(inv.TypeForm, inv.CpuVer);
    if (r.typeReplaced)
        inv.CapaForm = MainData.I_CapaForm.value(0);
    identityFrom(MainData.I_CapaForm, inv.CapaForm, &inv.CapaNo, &inv.CapaArea, MainData.I_CapaNo,
                 MainData.I_CapaArea, QStringLiteral("Not_Support_Form"));
    // Taken now, because LoadCapFile may change the capacity; the answer is needed both before and
    // after that call.
    const bool capacityListed = positionNoCase(MainData.I_CapaForm, inv.CapaForm) >= 0;
    I_CpuFormSet(inv.TypeForm);
    identityFrom(MainData.I_CpuForm, inv.CpuVer, &inv.CpuNo, &inv.CpuRev, MainData.I_CpuNo, MainData.I_CpuRev,
                 QString());

    setLanguage(language);
    const QString point = QLocale::system().decimalPoint();
    // A system separator other than comma or point leaves the setting as it is.
    if (point == QLatin1String(","))
        App.DecimalComma = true;
    else if (point == QLatin1String("."))
        App.DecimalComma = false;
    IniFile ini(App.ProgramIniPath);
    // A failed write is only logged; the language is already set for this run.
    if (!ini.writeInteger(QStringLiteral("Default"), QStringLiteral("LangNo"), static_cast<int>(languageNo)))
        logWarning(QStringLiteral("[Default] LangNo not written: %1").arg(ini.lastError()));
    App.HelpFilePath = joinPath(App.AppDir, App.ProductTitle + u'(' + App.LanguageCode + QStringLiteral(").chm"));

    const QString root = TypeDataRoot(MainData.DataFolderName);
    // An empty root, a missing folder or an empty result of confinedPath all end in the same
    // message and abort.
    const QString typeFolder = root.isEmpty() || folder == QLatin1String("0") ? QString() : confinedPath(root, folder);
    if (typeFolder.isEmpty()) {
        logWarning(QStringLiteral("No type data folder serves %1 (CPU Ver.%2)").arg(inv.TypeForm, inv.CpuVer));
        missingTypeBox(r);
        App.StartupAbort = true;
        r.outcome = FileStartResult::Outcome::Aborted;
        return r;
    }
    App.TypeFolder = typeFolder;
    App.CapFolder = typeFolder;
    App.TypeInfoIniPath = findPathNoCase(joinPath(typeFolder, QStringLiteral("Info.ini")));

    // Set ahead for the early returns below. The loading steps report failure through
    // App.StartupAbort, and it is tested after each one so that the next does not run on
    // incomplete data.
    r.outcome = FileStartResult::Outcome::Aborted;
    TParameters *parameters = NewParameters();
    parameters->FormCreate();
    if (App.StartupAbort)
        return r;
    LoadInvTable();
    if (App.StartupAbort)
        return r;
    // A capacity the type does not list names no file: the capacity file is
    // asked for, and the chosen file's capacity is taken.
    if (!capacityListed)
        inv.CapaForm.clear();
    LoadCapFile();
    if (App.StartupAbort)
        return r;
    if (!capacityListed) {
        // The lookup above gave "Not_Support_Form"; it is repeated for the capacity that
        // LoadCapFile settled.
        identityFrom(MainData.I_CapaForm, inv.CapaForm, &inv.CapaNo, &inv.CapaArea, MainData.I_CapaNo,
                     MainData.I_CapaArea, QStringLiteral("Not_Support_Form"));
    }
    InitUParaTable();

    if (r.typeReplaced)
        missingTypeBox(r);

    // Saving starts again in the program folder without a file name, while App.LoadFolder keeps
    // the opened file's folder.
    App.SaveFolder = App.AppDir;
    Monitor.MonitorFolder = App.AppDir;
    App.SaveFileName.clear();
    Monitor.MonitorFileName.clear();

    // The rules of the new table's own settings; those of the file's follow
    // with its values, in one change that keeps the file's own values.
    CapFileRuleSet(QString());
    Model.DispLastIndex = Model.UserParaLastIndex;
    WaitCursor wait;
    ParameterChange change;
    // Comes before the file's values, so a parameter the file does not mention keeps what this
    // call gives it.
    ResetToShipmentValues();

    StringGrid &up = Model.Parameters->UPara;
    FileValueCheck check;
    for (const QString &line : dataLines) {
        SplitCsvLine(line, fields);
        const QString comNo = CsvField(fields, 1);
        const int index = FindParameterIndex(comNo);
        if (index < 0) {
            logWarning(QStringLiteral("%1: the type has no parameter %2").arg(name, comNo));
            // With a replaced type, missing parameters are to be expected and the user has already
            // had a message. Either way the loop ends at the first unknown number, without
            // reaching commit().
            if (!r.typeReplaced)
                showMessage(Msg(67), boxCaption(), MsgIcon::Warning);
            r.outcome = FileStartResult::Outcome::ToStartupForm;
            return r;
        }
        qint64 value = 0;
        ParseRawValue(CsvField(fields, 2), &value); // checked with the header
        // Parameter indexes count from 0 and their grid rows from 1: index 0 is row 1.
        const int row = index + 1;
        check.take(index, CsvField(fields, 2));
        // Stores the parsed number written out afresh, not the file's own spelling.
        StoreValue(index, QString::number(value));
        const QString select = CsvField(fields, 3);
        up.Cells(UP::SelectIndex, row) = select.isEmpty() ? kZero : select;
        // The table's mark is the reverse of the file's. With a blind count of 3, a file mark of
        // "1" gives "0", and any other gives "1". With a count below 1 every row gets "0".
        const QString &blind = Model.BlindCount < 1 || CsvField(fields, 4) == kOne ? kZero : kOne;
        up.Cells(UP::BlindIndex, row) = blind;
        // The snapshot gets the same mark as the grid; a row beyond its size is skipped.
        if (static_cast<size_t>(row) < Model.Parameters->BlindSnapshot.size())
            Model.Parameters->BlindSnapshot[static_cast<size_t>(row)] = blind;
        UpdateChangedFlag(comNo, static_cast<double>(value));
        ClearValueMarks(index);
    }
    change.commit();
    // Follows the commit, since the limits are judged with all the file's values in place.
    r.refusedValues = check.refuseOutOfRange();
    r.outcome = FileStartResult::Outcome::Opened;
    return r;
}

} // namespace qvl
