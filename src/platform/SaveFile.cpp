#include "platform/SaveFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/ResetForTests.h"

namespace qvl {

namespace {

std::function<void(const QString &)> g_hook;
const ResetForTests hookReset([] { g_hook = nullptr; });

constexpr int kRandomLength = 6;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The file a save of `target` replaces: a link is followed to the file it
// names (also when that file does not exist yet).
QFileInfo savedFile(const QString &target)
{
    QFileInfo file(target);
    int depth = 128;
    while (--depth > 0 && file.isSymLink())
        file.setFile(file.symLinkTarget());
    return depth > 0 ? file : QFileInfo(target);
}

QString temporaryPrefix(const QFileInfo &saved)
{
    return u'.' + saved.fileName() + QStringLiteral(".qarvelt-");
}

bool isTemporaryOf(const QString &name, const QString &prefix)
{
    if (name.size() != prefix.size() + kRandomLength || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

// Removes what saves of `saved` that were killed before their rename left:
// regular files of this user only, never a link.
void removeLeftOverTemporaries(const QFileInfo &saved)
{
    const QString prefix = temporaryPrefix(saved);
    const QDir dir(saved.absolutePath());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isTemporaryOf(name, prefix))
            continue;
        const QString path = dir.filePath(name);
        struct stat st {};
        if (::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlink(native(path).constData()) == 0)
            logInfo(QStringLiteral("Removed %1, left by a save that did not end").arg(path));
    }
}

} // namespace

SaveTemporary::SaveTemporary(const QString &target)
{
    const QFileInfo saved = savedFile(target);
    m_saved = saved.absoluteFilePath();
    if (saved.isDir()) {
        m_error = QStringLiteral("Filename refers to a directory");
        return;
    }
    struct stat old {};
    const bool replaces = ::stat(native(m_saved).constData(), &old) == 0;
    if (replaces && !saved.isWritable()) {
        m_error = QStringLiteral("Existing file %1 is not writable").arg(m_saved);
        return;
    }
    removeLeftOverTemporaries(saved);
    const QString prefix = saved.absolutePath() + u'/' + temporaryPrefix(saved);
    static const char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int code = EEXIST;
    for (int attempt = 0; attempt < 64; ++attempt) {
        QString path = prefix;
        for (int i = 0; i < kRandomLength; ++i)
            path += QLatin1Char(characters[QRandomGenerator::global()->bounded(int(sizeof characters) - 1)]);
        const int fd =
            ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            code = errno;
            break;
        }
        // A new file's mode is what the umask leaves of 0666; a replaced
        // file keeps its own.
        if (replaces && ::fchmod(fd, old.st_mode & 07777) != 0) {
            code = errno;
            ::close(fd);
            ::unlink(native(path).constData());
            break;
        }
        m_path = path;
        m_fd = fd;
        return;
    }
    m_error = systemError(code);
}

SaveTemporary::~SaveTemporary()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_path.isEmpty())
        ::unlink(native(m_path).constData());
}

bool SaveTemporary::replaceTarget(QString *error)
{
    if (m_path.isEmpty()) {
        setError(error, m_error);
        return false;
    }
    // A write the system held back fails here at the latest (a full disk,
    // a lost share), before the old file is given up.
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        setError(error, systemError(errno));
        return false;
    }
    ::close(m_fd);
    m_fd = -1;
    if (g_hook)
        g_hook(m_saved);
    if (::rename(native(m_path).constData(), native(m_saved).constData()) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    m_path.clear();
    return true;
}

bool saveFile(const QString &target, const std::function<bool(QIODevice &, QString *)> &write, QString *error)
{
    SaveTemporary temporary(target);
    if (temporary.path().isEmpty()) {
        setError(error, temporary.error());
        return false;
    }
    {
        // The whole content first, then to the file: a write the system
        // takes only in part (a disk that fills up, a file-size limit) is
        // told by the system's own reason.
        QBuffer content;
        content.open(QIODevice::WriteOnly);
        QString why;
        if (!write(content, &why)) {
            setError(error, why.isEmpty() ? content.errorString() : why);
            return false;
        }
        const QByteArray &bytes = content.data();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(temporary.handle(), bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                setError(error, systemError(n < 0 ? errno : EIO));
                return false;
            }
            done += n;
        }
    }
    return temporary.replaceTarget(error);
}

ScopedSaveHook::ScopedSaveHook(std::function<void(const QString &)> hook)
{
    g_hook = std::move(hook);
}

ScopedSaveHook::~ScopedSaveHook()
{
    g_hook = nullptr;
}

} // namespace qvl
