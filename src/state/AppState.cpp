/*
 * Holds the program-wide state and derives the paths kept in it. setProgramFolder has to run
 * first: setLanguage searches the language folder it sets, and useWritableProgramIni tests its
 * program folder and ini path.
 */
#include "state/AppState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "platform/FileTypeRegistration.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ResetForTests.h"

namespace qvl {

AppState App;
AccessState Access;
static const ResetForTests appReset([] { App.reset(); });
static const ResetForTests accessReset([] { Access.reset(); });

void setProgramFolder(const QString &appDir)
{
    App.AppDir = toInternalPath(appDir);
    App.ProgramIniPath = findPathNoCase(joinPath(App.AppDir, App.ProductTitle + QStringLiteral(".ini")));
    App.LangFolder = findPathNoCase(joinPath(App.AppDir, QStringLiteral("lng")));
}

void setLanguage(const QString &languageName)
{
    App.LanguageName = languageName;
    App.LanguageCode = languageName.left(3);
    App.LangIniPath = findPathNoCase(joinPath(App.LangFolder, languageName + QStringLiteral(".ini")));
}

namespace {
bool writable(const QString &path)
{
    // Also false for a path that does not exist, which is why the caller checks separately whether
    // the ini exists.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}
} // namespace

QString useWritableProgramIni()
{
    const QString shipped = App.ProgramIniPath;
    const bool iniExists = QFileInfo::exists(shipped);
    // A missing ini counts as writable when the folder is, since it can then be created there.
    if (writable(App.AppDir) && (!iniExists || writable(shipped)))
        return shipped;

    const QString folder = joinPath(FileTypeRegistration::dataHome(), App.ProductTitle);
    const QString copy = joinPath(folder, App.ProductTitle + QStringLiteral(".ini"));
    // An existing copy is never overwritten, so the user's settings survive, and later changes to
    // the shipped ini do not reach them.
    if (!QFileInfo::exists(copy)) {
        // Without a copy the shipped settings are still read; what cannot be
        // written is reported when it is written.
        if (!QDir().mkpath(folder) || (iniExists && !QFile::copy(shipped, copy))) {
            logWarning(QStringLiteral("The program folder %1 is not writable and the program ini could not be "
                                      "copied to %2: settings cannot be kept.")
                           .arg(App.AppDir, copy));
            return shipped;
        }
        // QFile::copy carries the source's permissions over, so a read-only shipped ini would
        // otherwise give a copy that cannot be written.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }
    logInfo(QStringLiteral("The program folder %1 is not writable: settings are kept in %2.")
                .arg(App.AppDir, copy));
    App.ProgramIniPath = copy;
    return copy;
}

} // namespace qvl
