/*
 * Turns a data root name and a catalogue folder into a loaded type.xml, and supplies the element
 * walks and error boxes used on it. TypeDataRoot places the root under the program folder,
 * lookupTypeFolder gives the type's folder, and loadTypeXml joins the two and reports the outcome
 * as a status instead of showing a box. Callers check that status before they touch the document,
 * and pass failures to reportXmlFailure or word them themselves.
 */
#include "model/TypeXmlFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "state/AppState.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

namespace qvl {

QString readDataFolderSetting()
{
    const QString def = QStringLiteral("\\dat");
    if (App.ProgramIniPath.isEmpty())
        return def;
    return IniFile(App.ProgramIniPath).readString(QStringLiteral("Options"), QStringLiteral("DF"), def);
}

// An empty result means there is no usable root, and callers must test for it before they join a
// folder to it.
QString TypeDataRoot(const QString &dataRootName)
{
    if (App.AppDir.isEmpty())
        return QString();
    // The setting is taken as relative to the program folder even when it starts with a slash:
    // "/dat/" becomes "dat". A setting of slashes alone, or an empty one, means the program folder
    // itself.
    QString rel = toInternalPath(dataRootName);
    while (rel.startsWith(u'/'))
        rel.remove(0, 1);
    while (rel.endsWith(u'/'))
        rel.chop(1);
    if (rel.isEmpty())
        return App.AppDir;
    return confinedPath(App.AppDir, rel);
}

QString TypeXmlLoad::parseErrorText() const
{
    return toInternalPath(path) + QStringLiteral("\n\n") + error;
}

// The status starts as Missing, so the early return needs no assignment; path is then still empty.
TypeXmlLoad loadTypeXml(const QString &dataRootName, const QString &folder)
{
    TypeXmlLoad r;
    const QString root = TypeDataRoot(dataRootName);
    if (root.isEmpty() || !isPlainFileName(folder))
        return r;
    r.path = confinedPath(root, folder + QStringLiteral("/type.xml"));
    if (r.path.isEmpty() || !QFileInfo(r.path).isFile()) {
        r.status = TypeXmlLoad::Missing;
        return r;
    }
    QFile f(r.path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.status = TypeXmlLoad::ReadError;
        r.error = f.errorString();
        return r;
    }
    // The parser gets the raw bytes, so it can apply the encoding named in the XML declaration.
    const QByteArray bytes = f.readAll();
    QString msg;
    int line = 0;
    int column = 0;
    if (!r.doc.setContent(bytes, &msg, &line, &column)) {
        r.status = TypeXmlLoad::ParseError;
        r.error = QStringLiteral("%1 (line %2, column %3)").arg(msg).arg(line).arg(column);
        return r;
    }
    // With this check, status Ok guarantees a document element, which the queries walk without
    // testing it.
    if (r.doc.documentElement().isNull()) {
        r.status = TypeXmlLoad::ParseError;
        r.error = QStringLiteral("no document element");
        return r;
    }
    r.status = TypeXmlLoad::Ok;
    return r;
}

// A null node gives an empty list, so callers can chain lookups without a null check.
QList<QDomElement> childElements(const QDomNode &node)
{
    QList<QDomElement> out;
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        out.append(e);
    return out;
}

QString elementText(const QDomElement &e)
{
    return e.text().trimmed();
}

QString boxCaption()
{
    return Model.MsgBoxCaption.isEmpty() ? Msg(0) : Model.MsgBoxCaption;
}

void reportRoutineError(const QString &text, const QString &routine)
{
    showMessage(text, routine, MsgIcon::Error, MsgButtons::Ok, Placement::mainWindow());
}

// Missing is silent on purpose of the switch: the query's result of -1 is then the only sign.
void reportXmlFailure(const TypeXmlLoad &load, const QString &routine)
{
    switch (load.status) {
    case TypeXmlLoad::ParseError:
        showMessage(load.parseErrorText(), boxCaption(), MsgIcon::Warning, MsgButtons::Ok,
                    Placement::mainWindow());
        break;
    case TypeXmlLoad::ReadError:
        reportRoutineError(toInternalPath(load.path) + QStringLiteral(": ") + load.error, routine);
        break;
    case TypeXmlLoad::Missing:
    case TypeXmlLoad::Ok:
        break;
    }
}

QString missingAttributeText(const QString &attribute, const QDomElement &e, const QString &path)
{
    return QStringLiteral("%1: the element \"%2\" in line %3 has no attribute \"%4\".")
        .arg(toInternalPath(path), e.tagName())
        .arg(e.lineNumber())
        .arg(attribute);
}

QStringList capacityFileNames(const QString &folder, const QString &typeForm)
{
    QStringList out;
    if (folder.isEmpty() || typeForm.isEmpty())
        return out;
    const QDir dir(folder);
    if (!dir.exists())
        return out;
    // Hidden and system files are named in the filter because entryList would otherwise leave them
    // out.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString &n : names) {
        // The length test keeps the type form and the extension from overlapping: for type form
        // "x.cap" the file "x.cap" passes both tests below, but has 5 characters where 9 are
        // needed.
        if (n.size() < typeForm.size() + 4)
            continue;
        if (!n.startsWith(typeForm, Qt::CaseInsensitive))
            continue;
        if (!n.endsWith(QLatin1String(".cap"), Qt::CaseInsensitive))
            continue;
        out.append(n);
    }
    return out;
}

// Both parts must match exactly, case included; with duplicate entries the first one decides.
QString lookupTypeFolder(const CatalogueLists &lists, const QString &typeForm, const QString &cpuVer)
{
    for (const typeFolderInf &t : lists.TypeFolderList)
        if (t.TypeForm == typeForm && t.CpuVer == cpuVer)
            return t.Folder;
    return QString();
}

} // namespace qvl
