#pragma once
// Registration of the parameter-file type ".qvl" with the desktop: a MIME
// type of our own with the glob "*.qvl" and a desktop entry that opens such a
// file with this program, both in the user's data folder (XDG_DATA_HOME).
// Nothing is registered over another program's claim on ".qvl", and only our
// own registration is ever removed.

#include <QString>
#include <QStringList>

namespace qvl {

class FileTypeRegistration {
public:
    enum class Owner { None, Ours, Other };

    static QString mimeType();        // "application/x-qarvelt-parameters"
    static QString packageFileName(); // under <data home>/mime/packages
    static QString desktopFileName(); // under <data home>/applications

    // The user's data folder and the system's, by the XDG rules.
    static QString dataHome();
    static QStringList dataDirs();

    // Who claims "*.qvl" now.
    static Owner currentOwner();
    // Registers when nobody claims ".qvl" yet; an existing claim stays. Our
    // own registration is brought up to `programPath` (the program that runs
    // now). Returns true when the registration is in place afterwards (ours).
    static bool registerIfFree(const QString &programPath);
    // The value of the desktop entry's Exec key that opens a file with the
    // program at `programPath`, quoted and escaped as desktop entries are.
    static QString execValue(const QString &programPath);
    // Removes our registration; another program's claim is left alone.
    static void removeOurs();
};

} // namespace qvl
