#pragma once
// The start with a parameter file as the program's argument: language, drive
// type, capacity and CPU version come from the header of a "###" file in
// place of the start-up form, the type's data are loaded and the file's
// values applied. Widget-free: the main window's part (its caption, Save,
// the hidden check boxes, the start-up form) follows the outcome.
//
// The file is read and checked whole before anything changes: a name that
// does not end in ".qvl", a file that cannot be read, a header mark other
// than "###", a blind line that is no whole number, a value that is no whole
// number of 32 bits or a capacity that is no plain name end the start with
// a box and change neither the model nor the program ini. A name that is no
// UTF-8 text (its text would name another file) is refused before any file
// is read, with that reason in the box (kFileNameNotText below the path).

#include <QString>
#include <QStringList>

#include "platform/Paths.h"

namespace qvl {

// The fixed English texts of the refused files (no language file is read yet).
inline const QString kFileStartRefused = QStringLiteral("Data is incorrect.");
inline const QString kFileTypeErrorCaption = QStringLiteral("Confirmation (File-type error)");
inline const QString kDataErrorCaption = QStringLiteral("Confirmation (Data error)");
inline const QString kLanguageErrorCaption = QStringLiteral("Confirmation (Language error)");

// The capacity line of a file whose capacity is found from its values.
inline const QString kCapacityLeftOpen = QStringLiteral("-xxxxP");

struct FileStartResult {
    enum class Outcome {
        Opened,        // the file's values are loaded
        Aborted,       // StartupAbort is set: the program ends
        ToStartupForm, // a number the type does not know: the start-up form follows
    };
    Outcome outcome = Outcome::Aborted;
    // No installed folder served the file's type: the first type was loaded.
    bool typeReplaced = false;
    // What the file names (after the identification of a "-xxxxP" capacity).
    QString fileType, fileCapa, fileCpu;
    // The file's comment for the page setup; empty with "No Comments.".
    bool commentStaged = false;
    QString comment;
    // The file's name without its folder.
    QString fileName;
    // Values outside their row's size or limits, not taken: "ComNo = value".
    QStringList refusedValues;
    // The lines of the file not read as they stand (ParaDataLines).
    QStringList notReadLines;
};

// Runs the start with the file `argument` (a path with "/" or "\").
// Sets OpenedWithFile, the language, the type paths, CurrentInverter,
// BlindCount, DecimalComma, the load, save and monitor folders and
// [Default] LangNo; makes the data window and loads the type's data and the
// file's values; a value outside its row's size or limits is not taken.
FileStartResult StartWithFile(const QString &argument);

// The first argument of the command line names a file to open; empty when
// there is none.
QString FileArgument(const QStringList &arguments);

// The command line as the system gave it, each argument made text as a file
// name. A file argument whose text does not give its bytes back (no UTF-8
// text, see decodeFileName) is refused by the start before any file is read.
QStringList ProgramArguments(int argc, const char *const *argv);
// The last ProgramArguments found such a file argument.
bool FileArgumentNotText();

} // namespace qvl
