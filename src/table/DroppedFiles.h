#pragma once
// Files dropped on the parameter table window: one parameter file is opened
// as the Open command opens a chosen one, without the open dialog. The table
// decides whether a drop is admitted; the open itself is the main window's,
// reached through the function the window passes in.

#include <QString>
#include <QStringList>
#include <functional>

namespace qvl {

// The extension key of a dropped name: its last four characters, upper case.
QString DropExtensionKey(const QString &path);
// The keys a drop admits: ".QVL", ".DAT", ".CFG" and ".PCL". The key only
// admits the file; its content decides how it is read.
bool IsAdmittedDropKey(const QString &key);

// Files are taken only while the commands that open files are (not while
// the busy lock of a monitoring run holds them).
bool DropsAdmitted();

// Runs a drop of `paths` (full local paths, as dropped); nothing at all
// while drops are not admitted (a drop that was on its way when a run
// started):
//   more than one file: message 79, nothing else;
//   unsaved edits (`editCount` above 0): message 119, anything but OK ends;
//   then, under the hourglass, a name without an admitted extension gives
//   message 67 and ends; an admitted one is handed to `open` whole.
// True when `open` was called.
bool DropParaFiles(const QStringList &paths, int editCount, const std::function<void(const QString &)> &open);

} // namespace qvl
