/*
 * Looks up window texts and numbered messages in the language file set in App, with the caller's
 * default to fall back on.
 */
#include "model/Language.h"

#include <memory>

#include "state/AppState.h"
#include "platform/IniFile.h"

namespace qvl {

namespace {
const IniFile &languageFile()
{
    // Kept between calls and replaced once App.LangIniPath names another file.
    static std::unique_ptr<IniFile> file;
    if (!file || file->fileName() != App.LangIniPath)
        file = std::make_unique<IniFile>(App.LangIniPath);
    return *file;
}
} // namespace

QString LangText(const QString &section, const QString &key, const QString &def)
{
    if (App.LangIniPath.isEmpty())
        return def;
    return languageFile().readString(section, key, def);
}

QString LangMessageByKey(int n, const QString &def)
{
    // The key is one higher than n: 136 reads Message137.
    return LangText(QStringLiteral("General"), QStringLiteral("Message%1").arg(n + 1), def);
}

} // namespace qvl
