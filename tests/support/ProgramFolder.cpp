#include "support/ProgramFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "app/ProgramOptionEffects.h"
#include "comm/PortDirectory.h"
#include "platform/ResetForTests.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl::test {

namespace {
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = to + u'/' + rel;
        QDir().mkpath(QFileInfo(dst).path());
        QFile::copy(src, dst);
    }
}

// Tests never reach the machine's own serial devices.
void hideSystemSerialDevices()
{
    setSystemSerialDeviceLister([] { return QStringList(); });
}

// The desktop's folders a program folder points into itself.
constexpr const char *kDesktopVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"};

} // namespace

void resetLinkGlobals()
{
    resetForTests(ResetPhase::Link);
    hideSystemSerialDevices();
}

void resetGlobals()
{
    // The registry resets the link first: it may hold a port open.
    resetAllForTests();
    hideSystemSerialDevices();
}

ProgramFolder::ProgramFolder(bool copyData)
{
    resetGlobals();
    if (copyData)
        copyTree(QStringLiteral(QVL_DATA_DIR), m_dir.path());
    setProgramFolder(m_dir.path());
    setMessageService(&boxes);
    setClock(&fakeClock);
    setSecretStore(&secrets);
    setOptionEffects(&programOptionEffects());
    // Qt's file dialogs start from Qt's defaults, not from the folders and
    // the view that an earlier test of this run left in Qt's own settings.
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
    for (const char *name : kDesktopVariables)
        m_desktop.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.xdg/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.xdg/config")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", (m_dir.path() + QStringLiteral("/.xdg/system")).toLocal8Bit());
}

ProgramFolder::~ProgramFolder()
{
    setMessageService(nullptr);
    setClock(nullptr);
    setSecretStore(nullptr);
    setOptionEffects(nullptr);
    resetGlobals();
    // What comes after this test finds the desktop it had before, not
    // folders that are gone with this one.
    for (const Variable &v : std::as_const(m_desktop)) {
        if (v.wasSet)
            qputenv(v.name, v.value);
        else
            qunsetenv(v.name);
    }
}

QString ProgramFolder::file(const QString &relative) const
{
    return m_dir.path() + u'/' + relative;
}

void ProgramFolder::write(const QString &relative, const QByteArray &bytes) const
{
    const QString p = file(relative);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

} // namespace qvl::test
