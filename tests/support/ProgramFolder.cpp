#include "support/ProgramFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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
