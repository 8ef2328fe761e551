#pragma once
// Path helpers. Paths arrive written the Windows way ("\dat\KX120"): the
// program uses "/" inside. Data files are looked up without regard to case,
// as on the systems the data come from, and any path built from outside input
// stays inside the folder it belongs to.

#include <QByteArray>
#include <QString>

namespace qvl {

// A file name as the system's bytes (a command line, a dropped file's
// address) made text. `*exact` is false when the text does not give those
// bytes back: a name that is no UTF-8 text, whose text (the bytes it could
// not read made U+FFFD) names another file or none. Such a name opens
// nothing.
QString decodeFileName(const QByteArray &bytes, bool *exact);
// Below the name in the box of a name that `decodeFileName` cannot give exactly.
inline const QString kFileNameNotText =
    QStringLiteral("The file's name is not valid UTF-8 text: the file cannot be opened by that name. Rename it "
                   "and open it again.");

// Below the name in the box of a dropped name that holds a backslash, which
// the program's paths take for a separator (a file name of the system may
// hold it): read or saved by that name, it would be another file.
inline const QString kFileNameBackslash =
    QStringLiteral("The file's name holds a backslash (\\), which the program reads as a folder separator: the "
                   "file cannot be opened by that name. Rename it and open it again.");

// Backslashes become slashes.
QString toInternalPath(const QString &path);
// Joins a folder and a relative path with exactly one "/" between them.
QString joinPath(const QString &folder, const QString &relative);

// Finds an existing file or folder whose path equals `path` without regard to
// case, component by component. Returns the path as it is on disk, or `path`
// itself (slash-normalised) when nothing matches.
QString findPathNoCase(const QString &path);

// A single file or folder name taken from outside input: not empty, no path
// separator, not "." or "..", no NUL.
bool isPlainFileName(const QString &name);

// Resolves `relative` (slashes or backslashes) under `folder` and returns the
// resulting path when it stays inside `folder`: no absolute path, no ".."
// leading out, and no symbolic link that leads out. Returns an empty text
// otherwise. The file itself need not exist; the found spelling is looked up
// without regard to case.
QString confinedPath(const QString &folder, const QString &relative);

// Folder part of a path (without the final "/"), and the name part.
QString folderOf(const QString &path);
QString nameOf(const QString &path);

} // namespace qvl
