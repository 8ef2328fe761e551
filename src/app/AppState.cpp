/*
 * Defines the shared App and Access objects and derives App's paths; setProgramFolder must run
 * before setLanguage, which looks for its ini file in the LangFolder set there.
 */
#include "app/AppState.h"

#include "platform/Paths.h"

namespace qvl {

AppState App;
AccessState Access;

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

} // namespace qvl
