/*
 * Carries SIGTERM and SIGHUP from the signal handler to the event loop, and holds the flag that
 * says the program is ending. The handler writes one byte into a pipe, a notifier wakes on the
 * read end, and `readSignals` passes each number to the callback. The pipe ends are globals
 * because a handler receives no object, which is why one object at a time can own them. The flag
 * is separate: nothing here sets it when a signal arrives.
 */
#include "platform/ProcessSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/ResetForTests.h"

namespace qvl {

namespace {
bool g_programEnding = false;
const ResetForTests endingReset([] { g_programEnding = false; });
} // namespace

bool programEnding()
{
    return g_programEnding;
}

void setProgramEnding(bool ending)
{
    g_programEnding = ending;
}

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

// The pipe's write end for the handler; -1 while no object takes the signals.
volatile sig_atomic_t g_writeEnd = -1;
int g_readEnd = -1;

extern "C" void writeSignalNumber(int signal)
{
    // Only what a handler may do: one write that never blocks.
    const int saved = errno;
    // Read once, so that the test and the write use the same descriptor.
    const int fd = g_writeEnd;
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &number, 1);
    }
    errno = saved;
}

void setHandler(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A system call the signal interrupts goes on.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void SetUpProgramSignals()
{
    setHandler(SIGXFSZ, SIG_IGN);
}

EndRequestSignals::EndRequestSignals(std::function<void(int)> ended) : m_ended(std::move(ended))
{
    int fds[2];
    // A second object stops here without a notifier, and its destructor then leaves the first
    // one's pipe and handlers alone.
    if (g_readEnd >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        logWarning(QStringLiteral("The end of the session cannot be taken in order: no signal pipe."));
        return;
    }
    g_readEnd = fds[0];
    g_writeEnd = fds[1];
    m_notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndRequestSignals::readSignals);
    // Last, so that no signal reaches the handler before the pipe and its reader are ready.
    for (int s : kEndSignals)
        setHandler(s, writeSignalNumber);
}

EndRequestSignals::~EndRequestSignals()
{
    if (!m_notifier)
        return;
    // The reverse order of the set-up: handlers go first, then the descriptor is withdrawn, and
    // only then is the pipe closed.
    for (int s : kEndSignals)
        setHandler(s, SIG_DFL);
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
}

void EndRequestSignals::readSignals()
{
    unsigned char numbers[16];
    const ssize_t n = ::read(g_readEnd, numbers, sizeof numbers);
    // A failed read gives -1 and runs no turn; bytes beyond 16 stay in the pipe and wake the
    // notifier again.
    for (ssize_t i = 0; i < n; ++i) {
        logInfo(QStringLiteral("Signal %1 received: the program ends.").arg(numbers[i]));
        if (m_ended)
            m_ended(numbers[i]);
    }
}

} // namespace qvl
