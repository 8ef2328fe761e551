#include "files/PcTools.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ResetForTests.h"
#include "platform/SpreadsheetLauncher.h"
#include "state/AppState.h"

namespace qvl {

PcToolState PcTools;
static const ResetForTests pcToolsReset([] { PcTools.reset(); });

namespace {

const QString kRoutine = QStringLiteral("TMain::PclPctAdd");
const QString kMain = QStringLiteral("Main");

void warn(const QString &text)
{
    showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::Ok);
}

// "PC_TOOL.xml" of the program folder, found without regard to case.
QString pcToolXmlPath()
{
    return findPathNoCase(joinPath(App.AppDir, QStringLiteral("PC_TOOL.xml")));
}

// A tool name or a folder that the program ini can hold as it stands: no
// line break could end its line and start a section or key of its own.
bool fitsIniLine(const QString &text)
{
    return !text.isEmpty() && !text.contains(u'\r') && !text.contains(u'\n') && !text.contains(QChar(0));
}

bool fitsIniSection(const QString &name)
{
    return fitsIniLine(name) && !name.contains(u'[') && !name.contains(u']');
}

// The kind of a tool: a decimal whole number of 16 bits.
bool parseToolType(const QString &text, qint16 *type)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!decimal.match(t).hasMatch())
        return false;
    bool ok = false;
    const short v = t.toShort(&ok, 10);
    if (ok)
        *type = v;
    return ok;
}

// Fills the entry from the elements of PC_TOOL.xml whose Name is its tool
// name (a later element sets again what it holds). False after a box.
bool readToolElements(const QString &path, const QString &lang, PcToolXmlInf *entry)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        reportRoutineError(toInternalPath(path) + QStringLiteral(": ") + f.errorString(), kRoutine);
        return false;
    }
    QDomDocument doc;
    QString msg;
    int line = 0;
    int column = 0;
    if (!doc.setContent(f.readAll(), &msg, &line, &column)) {
        warn(toInternalPath(path) + QStringLiteral("\n\n") +
             QStringLiteral("%1 (line %2, column %3)").arg(msg).arg(line).arg(column));
        return false;
    }
    if (doc.documentElement().isNull()) {
        warn(toInternalPath(path) + QStringLiteral("\n\nno document element"));
        return false;
    }

    const QString name = QStringLiteral("Name");
    const QString typeKey = QStringLiteral("Type");
    const QString menuKey = QStringLiteral("MENU_") + lang;
    const QString macroKey = QStringLiteral("MACRO_") + lang;
    const QString fileKey = QStringLiteral("FILE_") + lang;
    for (const QDomElement &tool : childElements(doc.documentElement())) {
        if (!tool.hasAttribute(name)) {
            reportRoutineError(missingAttributeText(name, tool, path), kRoutine);
            return false;
        }
        if (tool.attribute(name) != entry->ToolName)
            continue;
        if (!tool.hasAttribute(typeKey)) {
            reportRoutineError(missingAttributeText(typeKey, tool, path), kRoutine);
            return false;
        }
        if (!parseToolType(tool.attribute(typeKey), &entry->ToolType)) {
            reportRoutineError(QStringLiteral("%1: the attribute \"Type\" of the element \"%2\" in line %3 is no "
                                              "whole number of 16 bits: \"%4\".")
                                   .arg(toInternalPath(path), tool.tagName())
                                   .arg(tool.lineNumber())
                                   .arg(tool.attribute(typeKey)),
                               kRoutine);
            return false;
        }
        for (const QDomElement &property : childElements(tool)) {
            if (property.nodeName() != QLatin1String("Property"))
                continue;
            if (!property.hasAttribute(name)) {
                reportRoutineError(missingAttributeText(name, property, path), kRoutine);
                return false;
            }
            const QString key = property.attribute(name);
            QString *field = nullptr;
            if (key == menuKey)
                field = &entry->MenuCaption;
            else if (key == macroKey)
                field = &entry->MacroName;
            else if (key == fileKey && entry->ToolType == 2)
                field = &entry->WorkbookFile;
            if (!field)
                continue;
            const QString text = property.text().trimmed();
            if (text.isEmpty()) {
                reportRoutineError(QStringLiteral("%1: the property \"%2\" in line %3 has no text.")
                                       .arg(toInternalPath(path), key)
                                       .arg(property.lineNumber()),
                                   kRoutine);
                return false;
            }
            *field = text;
        }
    }
    return true;
}

QString iniKey()
{
    return QStringLiteral("PATH_") + PcToolLanguageKey();
}

// The file dialog of a tool: starts in its folder (the program folder when
// that is gone) with the pattern as file name and the language file's filter.
// The chosen file's folder becomes the tool's folder, also in the program
// ini. Empty when cancelled.
QString pickFile(PcToolXmlInf &tool, FileDialogRequest &dialog, const QString &pattern, const QString &filterKey,
                 const QString &filterDefault)
{
    QString start = tool.Folder;
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = App.AppDir;
    if (!start.endsWith(u'/'))
        start += u'/';
    // The dialog starts in `folder` and offers `fileName` there.
    dialog.folder = start;
    dialog.fileName = pattern;
    dialog.filterIndex = 1;
    dialog.filter = LangText(kMain, filterKey, filterDefault);
    const QString chosen = toInternalPath(messageService().openFileName(dialog));
    if (chosen.isEmpty() || nameOf(chosen).isEmpty())
        return QString();

    tool.Folder = folderOf(chosen);
    if (fitsIniSection(tool.ToolName) && fitsIniLine(tool.Folder)) {
        IniFile ini(App.ProgramIniPath);
        if (!ini.writeString(tool.ToolName, iniKey(), tool.Folder))
            logWarning(QStringLiteral("%1: %2").arg(App.ProgramIniPath, ini.lastError()));
    }
    return chosen;
}

QString pickWorkbook(PcToolXmlInf &tool, FileDialogRequest &dialog)
{
    return pickFile(tool, dialog, QStringLiteral("*.xls*"), QStringLiteral("File3"),
                    QStringLiteral("Excel Files (*.xls;*.xlsm)|*.xls;*.xlsm"));
}

// Opens the workbook in the desktop's spreadsheet program, then tells the
// user which macro of it to run.
void openWorkbook(const QString &path, const QString &macro)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        warn(path + QStringLiteral("\n\n") + Msg(133));
        return;
    }
    // The macro is named only when a spreadsheet program has the workbook.
    if (!spreadsheetLauncher().openWorkbook(path)) {
        warn(path + QStringLiteral("\n\n") +
             LangText(kMain, QStringLiteral("PcToolNotOpened"),
                      QStringLiteral("No spreadsheet program opened the workbook.")));
        return;
    }
    if (macro.isEmpty())
        return;
    showMessage(path + QStringLiteral("\n\n") +
                    LangText(kMain, QStringLiteral("PcToolMacro"),
                             QStringLiteral("Run this macro of the workbook in the spreadsheet program:")) +
                    u'\n' + macro,
                boxCaption(), MsgIcon::Information, MsgButtons::Ok);
}

} // namespace

QString PcToolLanguageKey()
{
    return QLocale().toUpper(App.LanguageCode);
}

void PcToolListRead()
{
    PcTools.PcToolList.clear();
    const QString lang = PcToolLanguageKey();
    const inverter &inv = Model.CurrentInverter;
    for (int n = 1;; ++n) {
        QString name;
        const QString key = QStringLiteral("PC_TOOL%1_NAME").arg(n);
        if (GetXmlPara(key, inv.TypeForm, inv.CpuVer, nullptr, &name) != 1)
            break;
        PcToolXmlInf entry;
        entry.ToolName = name;

        const QString path = pcToolXmlPath();
        if (!QFileInfo(path).isFile()) {
            warn(Msg(132));
            break;
        }
        if (!readToolElements(path, lang, &entry))
            break;
        // A name that cannot be a section of the program ini has no folder there.
        entry.Folder = App.AppDir;
        if (fitsIniSection(entry.ToolName))
            entry.Folder = toInternalPath(IniFile(App.ProgramIniPath).readString(entry.ToolName, iniKey(), App.AppDir));
        PcTools.PcToolList.append(entry);
    }
}

void PcToolRun(int index, FileDialogRequest &dialog, const std::function<void(const QString &)> &mergeList)
{
    if (index < 0 || index >= PcTools.PcToolList.size())
        return;
    PcToolXmlInf &tool = PcTools.PcToolList[index];
    switch (tool.ToolType) {
    case 3: {
        const QString list = pickFile(tool, dialog, QStringLiteral("*.pcl"), QStringLiteral("File4"),
                                      QStringLiteral("PCL Files (*.pcl)|*.pcl"));
        if (!list.isEmpty() && mergeList)
            mergeList(list);
        return;
    }
    case 1: {
        const QString workbook = pickWorkbook(tool, dialog);
        if (!workbook.isEmpty())
            openWorkbook(workbook, tool.MacroName);
        return;
    }
    case 2: {
        // The workbook's name comes from PC_TOOL.xml: it stays inside the
        // tool's folder.
        const QString fixed = tool.WorkbookFile.isEmpty() ? QString() : confinedPath(tool.Folder, tool.WorkbookFile);
        if (!fixed.isEmpty() && QFileInfo(fixed).isFile()) {
            openWorkbook(fixed, tool.MacroName);
            return;
        }
        const QString workbook = pickWorkbook(tool, dialog);
        if (!workbook.isEmpty())
            openWorkbook(workbook, tool.MacroName);
        return;
    }
    default:
        // PC_TOOL.xml does not say what the tool is: nothing to open.
        warn(tool.ToolName + QStringLiteral("\n\n") + Msg(134));
        return;
    }
}

} // namespace qvl
