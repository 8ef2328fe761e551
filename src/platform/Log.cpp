/*
 * Keeps each logged line, prefixed by its level, in a process-wide list and then hands the bare
 * text to Qt's log.
 */
#include "platform/Log.h"

#include <QLoggingCategory>
#include <QSet>

#include "platform/ResetForTests.h"

Q_LOGGING_CATEGORY(qvlLog, "qarvelt")

namespace qvl {

namespace {
QStringList &lines()
{
    static QStringList l;
    return l;
}
QSet<QString> &onceKeys()
{
    static QSet<QString> k;
    return k;
}
const ResetForTests logReset([] { clearLog(); }, ResetPhase::Log);

void keep(const QString &line)
{
    QStringList &l = lines();
    l.append(line);
    // Only the newest 1000 lines stay; the append that makes 1001 drops the oldest.
    if (l.size() > 1000)
        l.removeFirst();
}
} // namespace

void logWarning(const QString &text)
{
    keep(QStringLiteral("warning: ") + text);
    qCWarning(qvlLog).noquote() << text;
}

void logInfo(const QString &text)
{
    keep(QStringLiteral("info: ") + text);
    qCInfo(qvlLog).noquote() << text;
}

void logWarningOnce(const QString &key, const QString &text)
{
    if (onceKeys().contains(key))
        return;
    // Keys are held apart from the lines, so a repeat stays silent even after its line was
    // dropped.
    onceKeys().insert(key);
    logWarning(text);
}

QStringList loggedLines()
{
    return lines();
}

void clearLog()
{
    lines().clear();
    onceKeys().clear();
}

} // namespace qvl
