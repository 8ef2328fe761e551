/*
 * Turns paths written with either slash into the "/" form, and joins, splits, looks up and
 * confines them. The other path functions normalise through `toInternalPath`, so callers may pass
 * either spelling. `confinedPath` brings the rest together: it checks the text of a relative path,
 * joins it to the folder, finds the spelling on disk with `findPathNoCase`, then compares resolved
 * links. No state is kept; the answers of the lookups depend on the disk at the time of the call.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qvl {

QString decodeFileName(const QByteArray &bytes, bool *exact)
{
    const QString text = QFile::decodeName(bytes);
    *exact = QFile::encodeName(text) == bytes;
    return text;
}

QString toInternalPath(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

QString joinPath(const QString &folder, const QString &relative)
{
    QString a = toInternalPath(folder);
    QString b = toInternalPath(relative);
    // The size test keeps a root folder: "//" is cut to "/", not to nothing.
    while (a.endsWith(u'/') && a.size() > 1)
        a.chop(1);
    while (b.startsWith(u'/'))
        b.remove(0, 1);
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    if (a == QLatin1String("/"))
        return a + b;
    return a + u'/' + b;
}

QString findPathNoCase(const QString &path)
{
    const QString p = toInternalPath(path);
    if (p.isEmpty() || QFileInfo::exists(p))
        return p;
    const bool absolute = p.startsWith(u'/');
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        const QString direct = current.isEmpty() ? part : joinPath(current, part);
        // An exact spelling wins over one that differs in case, and saves listing the folder.
        if (QFileInfo::exists(direct)) {
            current = direct;
            continue;
        }
        // The listing below leaves these two out, so they could never match there.
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return p;
        const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
        QString match;
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The first match is kept and never revisited: if "DAT" is taken and lacks the next
        // component, a sibling "Dat" is not tried.
        for (const QString &e : entries) {
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                match = e;
                break;
            }
        }
        if (match.isEmpty())
            return p;
        current = current.isEmpty() ? match : joinPath(current, match);
    }
    return current;
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() == 0)
            return false;
    return true;
}

QString confinedPath(const QString &folder, const QString &relative)
{
    const QString rel = toInternalPath(relative);
    if (rel.isEmpty() || rel.startsWith(u'/') || rel.contains(QChar(0)))
        return QString();
    // "C:/x" and similar drive forms are absolute too.
    if (rel.size() >= 2 && rel[1] == u':')
        return QString();
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    // Counted before `cleanPath` folds the ".." away: "a/../b" runs 1, 0, 1 and passes,
    // "a/../../b" reaches -1 and is refused.
    int depth = 0;
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            --depth;
        else if (part != QLatin1String("."))
            ++depth;
        if (depth < 0)
            return QString();
    }
    const QString base = QDir::cleanPath(toInternalPath(folder));
    const QString joined = findPathNoCase(QDir::cleanPath(joinPath(base, rel)));
    // A link inside the folder must not lead out of it.
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    if (!canonicalBase.isEmpty()) {
        QString probe = joined;
        // A missing file has no canonical path, so the nearest existing folder above it is checked
        // instead.
        while (!probe.isEmpty() && !QFileInfo::exists(probe) && probe != base)
            probe = folderOf(probe);
        const QString canonical = QFileInfo(probe).canonicalFilePath();
        if (!canonical.isEmpty() && canonical != canonicalBase &&
            !canonical.startsWith(canonicalBase + u'/'))
            return QString();
    }
    return joined;
}

QString folderOf(const QString &path)
{
    const QString p = toInternalPath(path);
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return p.left(slash);
}

QString nameOf(const QString &path)
{
    const QString p = toInternalPath(path);
    // Without a slash `lastIndexOf` gives -1, so the whole text is the name; "a/b/" gives an empty
    // one.
    return p.mid(p.lastIndexOf(u'/') + 1);
}

} // namespace qvl
