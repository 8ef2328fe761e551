#pragma once
// One running program per user: a lock file in the user's runtime folder,
// held with flock() for the life of the process. The kernel releases the
// lock when the process ends in any way, so the file a crashed instance
// leaves behind never blocks the next start.

#include <QString>

namespace qvl {

class SingleInstance {
public:
    // The folder of the lock: XDG_RUNTIME_DIR when it names a folder, else a
    // folder of this user's own under the temporary folder.
    static QString lockFolder();
    // <lock folder>/QARVELT.lock
    static QString lockPath();

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    enum class Result { Acquired, HeldElsewhere, Unavailable };
    // Takes the lock at `path`. HeldElsewhere: another process holds it.
    // Unavailable: the lock file cannot be made (the reason is in error()).
    Result acquire(const QString &path = lockPath());
    void release();
    bool held() const { return m_fd >= 0; }
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

} // namespace qvl
