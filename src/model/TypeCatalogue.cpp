// The catalogue of installed type folders: the scan of the type data root,
// the folder lookup and the CPU list of one type form.

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "state/AppState.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace qvl {

namespace {

bool containsNoCase(const QStringList &list, const QString &text)
{
    return list.contains(text, Qt::CaseInsensitive);
}

} // namespace

// This is text order, not number order: a folder "V2" comes before "V10".
bool FolderDescending(const typeFolderInf &a, const typeFolderInf &b)
{
    return QString::compare(a.Folder, b.Folder, Qt::CaseSensitive) > 0;
}

// Appends to `lists` without emptying them, so a caller that scans again has to clear them first
// or the folders are listed twice. False means only that there is no root folder; a root without a
// usable type gives true.
bool TypeFolderScan(CatalogueLists &lists, const QString &dataRootName, bool withTypeBase)
{
    const QString root = TypeDataRoot(dataRootName);
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;

    const QStringList folders =
        QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &folder : folders) {
        const TypeXmlLoad load = loadTypeXml(dataRootName, folder);
        // One unusable folder does not stop the scan. A missing type.xml is passed over silently,
        // other failures are logged.
        if (load.status != TypeXmlLoad::Ok) {
            if (load.status != TypeXmlLoad::Missing)
                logWarning(QStringLiteral("Type folder %1 skipped: %2")
                               .arg(joinPath(root, folder), load.status == TypeXmlLoad::ParseError
                                                                ? load.parseErrorText()
                                                                : load.error));
            continue;
        }

        // The first Type element alone names the folder's type, while IdentifyInCatalogue judges
        // the entries of all of them.
        QDomElement type;
        for (const QDomElement &e : childElements(load.doc.documentElement())) {
            if (e.tagName() == QLatin1String("Type")) {
                type = e;
                break;
            }
        }
        if (type.isNull() || !type.hasAttribute(QStringLiteral("Name"))) {
            logWarning(QStringLiteral("Type folder %1 skipped: type.xml names no type.")
                           .arg(joinPath(root, folder)));
            continue;
        }
        const QString typeName = type.attribute(QStringLiteral("Name"));
        QString cpuNo, cpuRevText, cpuRev;
        // When a property occurs twice, the last one counts.
        for (const QDomElement &p : childElements(type)) {
            if (p.tagName() != QLatin1String("ParaNo"))
                continue;
            const QString property = p.attribute(QStringLiteral("Property"));
            if (property == QLatin1String("CPU")) {
                cpuNo = p.attribute(QStringLiteral("Value"));
            } else if (property == QLatin1String("CPUrev")) {
                cpuRevText = elementText(p);
                cpuRev = p.attribute(QStringLiteral("Value"));
            }
        }

        // Nothing has been added to `lists` up to here, so a folder dropped by this test or for
        // want of Info.ini leaves no trace in them.
        if (typeName.left(2).toUpper() != QLatin1String("KX"))
            continue;
        const QString info = findPathNoCase(joinPath(joinPath(root, folder), QStringLiteral("Info.ini")));
        if (!QFileInfo(info).isFile())
            continue;

        // "KX10(A)(V2)" splits at the last "(V" into the form "KX10(A)" and the CPU version "V2";
        // its base is "KX10". Without "(V" the whole name is the form and the version stays empty.
        const qsizetype v = typeName.lastIndexOf(QLatin1String("(V"));
        const QString typeForm = v >= 0 ? typeName.left(v) : typeName;
        // Folders can share a type form and differ in CPU version: the form is listed once, while
        // each folder gets its own TypeFolderList entry.
        if (!containsNoCase(lists.I_TypeForm, typeForm))
            lists.I_TypeForm.append(typeForm);
        if (withTypeBase) {
            const qsizetype paren = typeForm.indexOf(u'(');
            const QString base = paren >= 0 ? typeForm.left(paren) : typeForm;
            if (!containsNoCase(lists.I_TypeBase, base))
                lists.I_TypeBase.append(base);
        }
        QString cpuVer;
        if (v >= 0) {
            cpuVer = typeName.mid(v + 1);
            const qsizetype close = cpuVer.indexOf(u')');
            if (close >= 0)
                cpuVer.remove(close, 1);
        }
        lists.TypeFolderList.append({typeForm, cpuVer, cpuNo, cpuRevText, cpuRev, folder});
    }

    // CpuFormSetIn keeps this order, so for one type IdentifyInCatalogue tries the CPU of the last
    // folder name first. I_TypeForm keeps the order of the scan.
    std::stable_sort(lists.TypeFolderList.begin(), lists.TypeFolderList.end(), FolderDescending);
    return true;
}

// A pair without a folder gives "0" here, where lookupTypeFolder gives an empty text.
QString TypeFolderOf(const CatalogueLists &lists, const QString &typeForm, const QString &cpuVer)
{
    const QString folder = lookupTypeFolder(lists, typeForm, cpuVer);
    return folder.isEmpty() ? QStringLiteral("0") : folder;
}

// The three lists are filled in step, so one index serves them all. They are replaced at each
// call, which makes a CPU index taken for another type meaningless; an unknown type form leaves
// them empty.
void CpuFormSetIn(CatalogueLists &lists, const QString &typeForm)
{
    lists.I_CpuForm.clear();
    lists.I_CpuNo.clear();
    lists.I_CpuRev.clear();
    for (const typeFolderInf &t : lists.TypeFolderList) {
        if (t.TypeForm != typeForm)
            continue;
        lists.I_CpuForm.append(t.CpuVer);
        lists.I_CpuNo.append(t.CpuNo);
        lists.I_CpuRev.append(t.CpuRev);
        MainData.I_CpuForm_M.append(t.CpuVer);
        MainData.I_CpuNo_M.append(t.CpuNo);
    }
}

// Adds to what MainData already holds: I_TypeFormSet empties the lists first, and GetTypeFolder
// calls this only while TypeFolderList is empty.
void TypeFolderRead()
{
    MainData.DataFolderName = readDataFolderSetting();
    // The list routines find the catalogue's folders under the same root.
    MainData.DataRootName = MainData.DataFolderName;
    TypeFolderScan(MainData, MainData.DataFolderName, true);
}

void I_TypeFormSet()
{
    // I_TypeNo and I_AreaNo are looked up with the same index as I_TypeForm, so they are emptied
    // together with it; the scan does not fill them.
    MainData.I_TypeForm.clear();
    MainData.I_TypeNo.clear();
    MainData.I_AreaNo.clear();
    MainData.I_TypeBase.clear();
    MainData.TypeFolderList.clear();
    MainData.DataFolderName = readDataFolderSetting();
    TypeFolderRead();
}

QString GetTypeFolder(const QString &typeForm, const QString &cpuVer)
{
    // The first use loads the catalogue. While the scan finds no folder, each call scans again.
    if (MainData.TypeFolderList.isEmpty())
        TypeFolderRead();
    return TypeFolderOf(MainData, typeForm, cpuVer);
}

void I_CpuFormSet(const QString &typeForm)
{
    CpuFormSetIn(MainData, typeForm);
}

} // namespace qvl
