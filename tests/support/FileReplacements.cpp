/*
 * Watches the file's folder through inotify, not the file, because a rename puts another inode
 * under the name and a watch on the file would stay with the old one. Events queue in the kernel
 * from the constructor on, and each `count` call drains them into a running total.
 */
#include "support/FileReplacements.h"

#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace qvl::test {

FileReplacements::FileReplacements(const QString &filePath) : m_name(QFile::encodeName(QFileInfo(filePath).fileName()))
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        throw std::runtime_error("inotify_init1 failed");
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    if (inotify_add_watch(m_fd, folder.constData(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(m_fd);
        throw std::runtime_error("inotify_add_watch failed");
    }
}

FileReplacements::~FileReplacements()
{
    ::close(m_fd);
}

int FileReplacements::count()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // The name is padded with null bytes that `len` includes, so its length comes from
            // `strlen`, while the step to the next event uses `len`.
            if (event->len > 0 && m_name == QByteArray(event->name, int(std::strlen(event->name))))
                ++m_count;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    return m_count;
}

} // namespace qvl::test
