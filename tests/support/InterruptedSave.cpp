/*
 * Forks the test process and lets the child run the save with a hook that kills it at the given
 * file, while the parent polls for its end. Death by SIGKILL counts as the interruption; any other
 * end gives false with a reason.
 */
#include "support/InterruptedSave.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/SaveFile.h"

namespace qvl::test {

bool killSaveBeforeItsRename(const QString &file, const std::function<void()> &save, QString *why)
{
    const QString killedAt = QFileInfo(file).absoluteFilePath();
    const pid_t child = ::fork();
    if (child < 0) {
        *why = QStringLiteral("no child process: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (child == 0) {
        // The hook compares absolute paths, so saves of other files go on.
        const ScopedSaveHook killed([&killedAt](const QString &saved) {
            if (saved == killedAt)
                ::raise(SIGKILL);
        });
        // If the save returns, the child leaves through `_exit`, which skips the exit handlers and
        // stream buffers inherited from the test program.
        save();
        ::_exit(3);
    }
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0) {
            *why = QStringLiteral("the child is lost: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // The child is killed and reaped here, so that a hung save neither blocks the test nor
        // leaves a zombie.
        if (waited.elapsed() > 60000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            *why = QStringLiteral("the save did not reach its rename within a minute");
            return false;
        }
        ::usleep(5000);
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return true;
    *why = WIFEXITED(status) && WEXITSTATUS(status) == 3
               ? QStringLiteral("the save ended without reaching its rename")
               : QStringLiteral("the child ended otherwise (status %1)").arg(status);
    return false;
}

} // namespace qvl::test
