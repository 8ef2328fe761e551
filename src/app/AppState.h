#pragma once
// Program-wide state of the start-up: the abort flag, the product name and
// the paths of the program folder, the program ini, the language file and the
// selected drive type's data.

#include <QString>

namespace qvl {

struct AppState {
    // Set by any fatal start-up failure and never cleared: every later
    // start-up step returns and the program ends when the main window shows.
    bool StartupAbort = false;
    QString ProductTitle = QStringLiteral("QARVELT");

    QString AppDir;          // the program folder (the executable's folder)
    QString ProgramIniPath;  // <AppDir>/QARVELT.ini
    QString LangFolder;      // <AppDir>/lng
    QString LanguageName;    // a key of [Language], e.g. "English"
    QString LanguageCode;    // its first three characters, e.g. "Eng"
    QString LangIniPath;     // <LangFolder>/<LanguageName>.ini

    QString TypeFolder;      // folder of the selected type's data
    QString CapFolder;       // folder of its capacity files
    QString TypeInfoIniPath; // <TypeFolder>/Info.ini

    // The decimal separator of the user's locale is a comma.
    bool DecimalComma = false;

    void reset() { *this = AppState(); }
};

extern AppState App;

// Maintenance access: UserLevel 0 is none, -1 unrestricted; otherwise bits
// 2-4 are the access level and bits 5 and up the group.
struct AccessState {
    int UserLevel = 0;
    bool MaintenanceMode = false;
    bool MasterMode = false;
    void reset() { *this = AccessState(); }
};

extern AccessState Access;

// Sets AppDir and the paths that follow from it (program ini, language folder).
void setProgramFolder(const QString &appDir);
// Sets LanguageName, LanguageCode and LangIniPath (looked up without regard to case).
void setLanguage(const QString &languageName);

} // namespace qvl
