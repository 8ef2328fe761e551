#pragma once
// Program-wide state of the start-up: the abort flag, the product name and
// the paths of the program folder, the program ini, the language file and the
// selected drive type's data.

#include <QString>

namespace qvl {

// The program opens a parameter file given on its command line, so the
// ".qvl" type may be registered to open with it (the option "Regist
// file-type").
inline constexpr bool kOpensFileArgument = true;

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

    QString HelpFilePath;     // program help: <AppDir>/QARVELT(<LanguageCode>).chm
    QString ParaHelpFilePath; // parameter help of the selected type and language

    // Last folders of the file dialogs ([File] SavePath, LoadPath) and the
    // current parameter file names.
    QString SaveFolder;
    QString LoadFolder;
    QString SaveFileName;
    QString CurrentFileName;

    // The parameter set came from a file: its first change makes Save available.
    bool FileLoaded = false;

    // The program was started with a parameter file as its argument.
    bool OpenedWithFile = false;
    // The program opens a parameter file given as its argument, so the
    // parameter-file type may be registered to open with it (see
    // kOpensFileArgument).
    bool OpensFileArgument = kOpensFileArgument;
    // 0 before the main window's first activation, 1 during its
    // first-activation steps, 2 after them.
    int MainActivationStage = 0;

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

// Extension of the program's own parameter files, and in upper case.
inline const QString ParaFileExt = QStringLiteral(".qvl");
inline const QString ParaFileExtUpper = QStringLiteral(".QVL");

// When the program folder cannot be written, the program ini moves to the
// user's data folder (<data home>/QARVELT/QARVELT.ini), starting as a copy of
// the shipped one: ProgramIniPath then names that copy. Returns the path used.
QString useWritableProgramIni();

} // namespace qvl
