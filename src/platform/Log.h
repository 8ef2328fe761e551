#pragma once
// The program's log: warnings and notes that are not for a message box go to
// the standard error stream (Qt's log) and are kept in memory for tests.

#include <QString>
#include <QStringList>

namespace qvl {

void logWarning(const QString &text);
void logInfo(const QString &text);
// Logs `text` once per `key` for the process's life.
void logWarningOnce(const QString &key, const QString &text);

// What was logged since the last clear (tests).
QStringList loggedLines();
void clearLog();

} // namespace qvl
