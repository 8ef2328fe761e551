/*
 * Gathers the installed drive type names and the memory figures for display. The names come from
 * walking the data folder, parsing each type.xml through firstTypeName and filtering the result.
 * The memory figures come from ReadMemoryStatus, which only reads the file and leaves the parsing
 * to MemoryStatusFrom, so that part works on any text. Failures raise no message box: a folder is
 * left out, or `ok` stays false.
 */
#include "app/AboutInfo.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <cmath>

#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "state/AppState.h"

namespace qvl {

namespace {

// The first "Type" child of the document element and its "Name"; empty
// when the file cannot be read or parsed or has none.
QString firstTypeName(const QString &typeXmlPath, QString *why)
{
    QFile f(typeXmlPath);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return QString();
    }
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    if (!doc.setContent(&f, &error, &line, &column)) {
        *why = QStringLiteral("%1 (line %2, column %3)").arg(error).arg(line).arg(column);
        return QString();
    }
    // Only direct children of the root count, and the first Type ends the search even if a later
    // one has a Name.
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.tagName() == QLatin1String("Type"))
            return e.attribute(QStringLiteral("Name"));
    *why = QStringLiteral("no Type element");
    return QString();
}

} // namespace

QStringList ListInstalledTypeNames()
{
    QStringList names;
    const QString df = IniFile(App.ProgramIniPath).readString(QStringLiteral("Options"), QStringLiteral("DF"),
                                                              QStringLiteral("\\dat"));
    QString relative = toInternalPath(df);
    // The setting is taken relative to the program folder, so a leading separator must go: "/dat"
    // becomes "dat".
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    // A setting of separators alone means the program folder itself; an empty result from
    // confinedPath lists nothing.
    const QString root = relative.isEmpty() ? App.AppDir : confinedPath(App.AppDir, relative);
    if (root.isEmpty())
        return names;
    const QDir dir(findPathNoCase(root));
    for (const QString &folder : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        const QString folderPath = dir.filePath(folder);
        const QString xml = findPathNoCase(joinPath(folderPath, QStringLiteral("type.xml")));
        QString why;
        const QString name = firstTypeName(xml, &why);
        if (name.isEmpty()) {
            // Only this case is logged; the two filters below skip a folder silently.
            logWarning(QStringLiteral("Type folder %1 not listed: %2").arg(folderPath, why));
            continue;
        }
        if (name.left(2).toUpper() != QLatin1String("KX"))
            continue;
        if (!QFileInfo::exists(findPathNoCase(joinPath(folderPath, QStringLiteral("Info.ini")))))
            continue;
        names << name;
    }
    return names;
}

MemoryStatus MemoryStatusFrom(const QByteArray &meminfo)
{
    QHash<QByteArray, quint64> kb;
    for (const QByteArray &line : meminfo.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // "MemTotal:   8000 kB" is stored as MemTotal = 8000; simplified() removes the padding, so
        // the number is the first part.
        const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const quint64 v = parts.value(0).toULongLong(&ok);
        if (ok)
            kb.insert(line.left(colon), v);
    }
    MemoryStatus s;
    const quint64 total = kb.value("MemTotal");
    // A missing MemTotal also reads as 0; leaving here keeps `ok` false and avoids the division by
    // zero below.
    if (total == 0)
        return s;
    quint64 available = 0;
    if (kb.contains("MemAvailable"))
        available = kb.value("MemAvailable");
    else
        available = kb.value("MemFree") + kb.value("Buffers") + kb.value("Cached");
    // Without this limit an available figure above the total would wrap the unsigned subtraction
    // below.
    available = qMin(available, total);
    s.ok = true;
    s.totalKb = total;
    s.freeKb = available;
    // With total 8000 and available 2900, used is 63.75: physicalPercent becomes 63 and
    // loadPercent 64.
    const double used = static_cast<double>(total - available) * 100.0 / static_cast<double>(total);
    s.physicalPercent = static_cast<int>(used);
    s.loadPercent = static_cast<int>(std::lround(used));
    return s;
}

MemoryStatus ReadMemoryStatus(const QString &meminfoPath)
{
    QFile f(meminfoPath);
    if (!f.open(QIODevice::ReadOnly))
        return MemoryStatus();
    return MemoryStatusFrom(f.readAll());
}

} // namespace qvl
