#include "platform/SpreadsheetLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include "platform/Log.h"
#include "platform/ResetForTests.h"

namespace qvl {

namespace {

// What the desktop entry of an application says about starting it.
struct DesktopEntry {
    QString exec;
    QStringList categories;
    QString name;
    QString icon;
    bool usable = false; // a [Desktop Entry] of an application that is not hidden
};

DesktopEntry readDesktopEntry(const QString &path)
{
    DesktopEntry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    bool inEntry = false;
    bool hidden = false;
    QString type;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Categories"))
            entry.categories = value.split(u';', Qt::SkipEmptyParts);
        else if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    entry.usable = type == QLatin1String("Application") && !hidden && !entry.exec.isEmpty();
    return entry;
}

// The arguments of an Exec value: blanks part them, double quotes keep
// them together, a backslash in quotes escapes the next character. The
// field codes take the file (%f %F %u %U), the icon, the name and the entry
// file; the others go. False for an Exec value that cannot be read.
bool execArguments(const DesktopEntry &entry, const QString &entryPath, const QString &file, QStringList *args)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    const QString &exec = entry.exec;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size())
                word += exec[++i];
            else if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u'"') {
            quoted = inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return false;
    if (inWord)
        words << word;

    bool fileGiven = false;
    for (const QString &w : std::as_const(words)) {
        if (w == QLatin1String("%f") || w == QLatin1String("%F") || w == QLatin1String("%u") ||
            w == QLatin1String("%U")) {
            *args << file;
            fileGiven = true;
        } else if (w == QLatin1String("%i")) {
            if (!entry.icon.isEmpty())
                *args << QStringLiteral("--icon") << entry.icon;
        } else if (w == QLatin1String("%c")) {
            *args << entry.name;
        } else if (w == QLatin1String("%k")) {
            *args << entryPath;
        } else if (w.size() == 2 && w[0] == u'%') {
            continue; // a field code this program has nothing for
        } else {
            QString plain = w;
            plain.replace(QLatin1String("%%"), QLatin1String("%"));
            *args << plain;
        }
    }
    if (args->isEmpty())
        return false;
    if (!fileGiven)
        *args << file;
    return true;
}

// The desktop's application for a type of file: its entry id as the desktop
// names it (xdg-mime), without a shell. Empty when there is none.
QString defaultApplication(const QString &mimeType)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return QString();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(10000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return QString();
    }
    return QString::fromUtf8(query.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

// The entry file of an entry id: applications/<id>, or with the id's first
// "-" standing for a folder.
QString entryFile(const QString &id)
{
    if (id.isEmpty() || id.contains(QLatin1String("..")) || id.startsWith(u'/'))
        return QString();
    QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    if (path.isEmpty() && id.contains(u'-')) {
        QString nested = id;
        nested.replace(nested.indexOf(u'-'), 1, u'/');
        path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, nested);
    }
    return path;
}

// Starts the desktop's spreadsheet program for the workbook. Only a program
// that the desktop has for the workbook's type and that calls itself a
// spreadsheet program is started; true when its process started.
class DesktopSpreadsheetLauncher final : public SpreadsheetLauncher {
public:
    bool openWorkbook(const QString &path) override
    {
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile())
            return false;
        const QString file = info.absoluteFilePath();
        const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
        const QString id = defaultApplication(mime);
        const QString entryPath = entryFile(id);
        if (entryPath.isEmpty()) {
            logWarning(QStringLiteral("The desktop has no program for %1 (%2)").arg(file, mime));
            return false;
        }
        const DesktopEntry entry = readDesktopEntry(entryPath);
        if (!entry.usable || !entry.categories.contains(QLatin1String("Spreadsheet"))) {
            logWarning(QStringLiteral("%1, the desktop's program for %2, is no spreadsheet program").arg(id, mime));
            return false;
        }
        QStringList args;
        if (!execArguments(entry, entryPath, file, &args)) {
            logWarning(QStringLiteral("The start line of %1 cannot be read").arg(entryPath));
            return false;
        }
        const QString program = args.takeFirst();
        // The program stays open for the user after this program ends.
        if (QProcess::startDetached(program, args))
            return true;
        logWarning(QStringLiteral("%1 could not be started for %2").arg(program, file));
        return false;
    }
};

SpreadsheetLauncher *g_launcher = nullptr;
const ResetForTests launcherReset([] { g_launcher = nullptr; });

} // namespace

SpreadsheetLauncher &spreadsheetLauncher()
{
    static DesktopSpreadsheetLauncher desktop;
    return g_launcher ? *g_launcher : desktop;
}

void setSpreadsheetLauncher(SpreadsheetLauncher *launcher)
{
    g_launcher = launcher;
}

} // namespace qvl
