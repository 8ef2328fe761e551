/*
 * Finds out from the shared MIME data of the user and the system whether ".qvl" is free, and
 * writes or removes a MIME package and a desktop entry in the user's data folder. Registering and
 * removing both start with currentOwner(), which takes the presence of our package file as the
 * sign of our registration. Once the files are changed, desktop tools bring their databases up to
 * date; a tool's failure does not change the result.
 */
#include "platform/FileTypeRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "platform/Log.h"
#include "platform/TextFile.h"

namespace qvl {

namespace {

// desktopEntry() writes this line into the entry, and removeOurs() looks for it before it deletes
// that file.
const QString kMarker = QStringLiteral("X-QARVELT-Registration=1");

// Runs a desktop tool with an argument list (never through a shell). A tool
// that is missing or fails is noted in the log; registration goes on.
void runTool(const QString &program, const QStringList &args)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return;
    QProcess p;
    p.setProgram(path);
    p.setArguments(args);
    // A tool that reads its input gets the end of the file at once instead of waiting for a user.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    // The wait also fails when the program could not start. Only after a timeout of 15 seconds is
    // there still a process to kill.
    if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        logInfo(QStringLiteral("%1 did not complete: %2").arg(program, QString::fromLocal8Bit(p.readAllStandardError())));
        if (p.state() != QProcess::NotRunning)
            p.kill();
    }
}

// Gives the MIME type of the first claim found; `type` is written only when the result is true.
// The line "50:application/x-foo:*.qvl" gives "application/x-foo".
bool claimsQvl(const QString &text, QString *type)
{
    // globs2 lines: "weight:type:pattern"; package files: <glob pattern="*.qvl"/>.
    static const QRegularExpression globLine(QStringLiteral("^\\d+:([^:]+):\\*\\.qvl(:.*)?$"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::MultilineOption);
    // The pattern may not run past a closing mime-type tag, so the type found belongs to the same
    // element as the glob and not to an earlier one.
    static const QRegularExpression pkgType(
        QStringLiteral("<mime-type[^>]*type=\"([^\"]+)\"(?:(?!</mime-type>).)*pattern=\"\\*\\.qvl\""),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch m = globLine.match(text);
    if (!m.hasMatch())
        m = pkgType.match(text);
    if (!m.hasMatch())
        return false;
    *type = m.captured(1);
    return true;
}

QString desktopEntry(const QString &programPath)
{
    // One arg() call puts in all three values, so a "%2" within the program path is not taken for
    // a place marker.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=QARVELT\n"
                          "Comment=KELMARO Parameter data\n"
                          "Exec=%1\n"
                          "MimeType=%2;\n"
                          "NoDisplay=true\n"
                          "%3\n")
        .arg(FileTypeRegistration::execValue(programPath), FileTypeRegistration::mimeType(), kMarker);
}

} // namespace

QString FileTypeRegistration::execValue(const QString &programPath)
{
    // The path as one argument in double quotes, in which a backslash goes
    // before '"', '`', '$' and '\'; "%" is doubled, as it would begin a
    // field code. Then the value's own escapes, which a reader undoes
    // first: "\\" for a backslash and "\n", "\t", "\r" for the controls.
    QString quoted = QStringLiteral("\"");
    for (QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    // Added after the loop so that its "%" stays single and remains the field code for the file to
    // open.
    quoted += QStringLiteral("\" %f");
    // The path /opt/a$b is "/opt/a\$b" %f by now and becomes "/opt/a\\$b" %f here. A backslash in
    // the path ends up as four.
    QString value;
    for (QChar c : std::as_const(quoted)) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QString FileTypeRegistration::mimeType()
{
    return QStringLiteral("application/x-qarvelt-parameters");
}

QString FileTypeRegistration::packageFileName()
{
    return QStringLiteral("qarvelt-qvl.xml");
}

QString FileTypeRegistration::desktopFileName()
{
    return QStringLiteral("qarvelt-qvl.desktop");
}

QString FileTypeRegistration::dataHome()
{
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative path does not count and gives the default folder, as the XDG rules ask.
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return env;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList FileTypeRegistration::dataDirs()
{
    QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    // An unset variable and one that holds nothing but colons both lead to the default folders.
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    return dirs;
}

FileTypeRegistration::Owner FileTypeRegistration::currentOwner()
{
    // Our package file decides before any other claim is looked at, so the answer stays Ours even
    // if another program claims the type as well.
    const QString ours = dataHome() + QStringLiteral("/mime/packages/") + packageFileName();
    if (QFileInfo::exists(ours))
        return Owner::Ours;
    // The user's packages are read besides the globs2 files, since a package can be in place
    // before the database was rebuilt from it. For the system folders the built globs2 files alone
    // are read.
    QStringList files;
    const QDir packages(dataHome() + QStringLiteral("/mime/packages"));
    for (const QString &f : packages.entryList({QStringLiteral("*.xml")}, QDir::Files))
        files.append(packages.filePath(f));
    files.append(dataHome() + QStringLiteral("/mime/globs2"));
    for (const QString &d : dataDirs())
        files.append(d + QStringLiteral("/mime/globs2"));
    for (const QString &f : files) {
        const TextReadResult r = readTextFile(f);
        QString type;
        // A file that cannot be read counts as no claim. Our own type can still stand in a globs2
        // file after our package is gone, and must not pass for another program's.
        if (r.ok && claimsQvl(r.text, &type) && type != mimeType())
            return Owner::Other;
    }
    return Owner::None;
}

bool FileTypeRegistration::registerIfFree(const QString &programPath)
{
    const Owner owner = currentOwner();
    if (owner == Owner::Other)
        return false;

    const QString mimeDir = dataHome() + QStringLiteral("/mime");
    const QString appDir = dataHome() + QStringLiteral("/applications");
    const QString entry = appDir + u'/' + desktopFileName();
    const QString desktop = desktopEntry(programPath);
    QString error;
    if (owner == Owner::Ours) {
        // An earlier registration may name another copy of the program: the
        // entry follows the one that runs now.
        const TextReadResult r = readTextFile(entry);
        // An entry that is already right is not written again, and no tool has to run.
        if (r.ok && r.text == desktop)
            return true;
        QDir().mkpath(appDir);
        if (!writeTextFile(entry, desktop, TextEncoding::Utf8, &error)) {
            logInfo(QStringLiteral("The file type .qvl could not be registered: ") + error);
            return false;
        }
        runTool(QStringLiteral("update-desktop-database"), {appDir});
        return true;
    }

    QDir().mkpath(mimeDir + QStringLiteral("/packages"));
    QDir().mkpath(appDir);
    const QString package = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"%1\">\n"
        "    <comment>KELMARO Parameter data</comment>\n"
        "    <glob pattern=\"*.qvl\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n").arg(mimeType());
    // The entry is written before the package, because the package is what makes currentOwner()
    // answer Ours. If either write fails, the next call still finds no registration of ours and
    // writes both again.
    if (!writeTextFile(entry, desktop, TextEncoding::Utf8, &error) ||
        !writeTextFile(mimeDir + QStringLiteral("/packages/") + packageFileName(), package, TextEncoding::Utf8,
                       &error)) {
        logInfo(QStringLiteral("The file type .qvl could not be registered: ") + error);
        return false;
    }
    // The databases are rebuilt first, so that the type and the entry are known when the entry
    // becomes the type's default.
    runTool(QStringLiteral("update-mime-database"), {mimeDir});
    runTool(QStringLiteral("update-desktop-database"), {appDir});
    runTool(QStringLiteral("xdg-mime"), {QStringLiteral("default"), desktopFileName(), mimeType()});
    return true;
}

void FileTypeRegistration::removeOurs()
{
    if (currentOwner() != Owner::Ours)
        return;
    const QString mimeDir = dataHome() + QStringLiteral("/mime");
    const QString appDir = dataHome() + QStringLiteral("/applications");
    // Once this file is gone currentOwner() no longer answers Ours, so the entry has to be dealt
    // with in the same call.
    QFile::remove(mimeDir + QStringLiteral("/packages/") + packageFileName());
    const QString entry = appDir + u'/' + desktopFileName();
    const TextReadResult r = readTextFile(entry);
    // An entry of this name without the marker line is kept.
    if (r.ok && r.text.contains(kMarker))
        QFile::remove(entry);
    runTool(QStringLiteral("update-mime-database"), {mimeDir});
    runTool(QStringLiteral("update-desktop-database"), {appDir});
}

} // namespace qvl
