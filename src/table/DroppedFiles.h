#pragma once
// Files dropped on the parameter table window: one parameter file is opened
// as the Open command opens a chosen one, without the open dialog. The table
// decides whether a drop is admitted; the open itself is the main window's,
// reached through the function the window passes in.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace qvl {

// The addresses of a drag's address list ("text/uri-list": one address a
// line, "#" lines are comments) as its bytes give them. A byte that the
// source did not percent-encode is taken as that byte, as its "%XX" form
// would be, never read as text first: a name that is no UTF-8 text keeps
// its bytes.
QList<QUrl> UriListUrls(const QByteArray &list);

// The local files of a drag, as full paths; empty when it carries anything
// else. A "file:" address without a host, with "localhost" or with this
// machine's name is a local file; one of another host is not. `notText`
// gets those whose name is no UTF-8 text, and those whose name holds U+FFFD
// (where a drop could not carry a byte of the name): their text may name
// another file, or none (see decodeFileName).
QStringList DroppedLocalFiles(const QList<QUrl> &urls, QStringList *notText);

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
//   message 67 and ends; a name of `notText` is refused with the path and
//   kFileNameNotText, one that holds a backslash with kFileNameBackslash;
//   an admitted one is handed to `open` whole and as it is (the open names
//   a name of no file with the reason).
// True when `open` was called.
bool DropParaFiles(const QStringList &paths, int editCount, const std::function<void(const QString &)> &open,
                   const QStringList &notText = {});

} // namespace qvl
