/*
 * Holds the clock that programClock() gives out and implements the system clock on Qt and Linux
 * timers. The pointer is looked at on each programClock() call, so setClock() takes effect from
 * the next one. Both time readings come from one elapsed timer and so share a start. The waits run
 * events in a local event loop if there is an application object, while the sleeps block the
 * thread.
 */
#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

#include "platform/ResetForTests.h"

namespace qvl {

namespace {
Clock *g_clock = nullptr;
const ResetForTests clockReset([] { g_clock = nullptr; });

SystemClock &systemClock()
{
    static SystemClock c;
    return c;
}
} // namespace

Clock &programClock()
{
    return g_clock ? *g_clock : systemClock();
}

void setClock(Clock *c)
{
    g_clock = c;
}

namespace {
const QElapsedTimer &systemStart()
{
    // The timer starts at the first reading, which is therefore close to 0, and is never
    // restarted.
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
} // namespace

quint32 SystemClock::tickCount()
{
    return static_cast<quint32>(systemStart().elapsed());
}

qint64 SystemClock::microseconds()
{
    return systemStart().nsecsElapsed() / 1000;
}

void SystemClock::sleepMicroseconds(qint64 us)
{
    if (us <= 0)
        return;
    // These are the line's silences: the thread wakes when asked, not up to
    // the 50 us later that the system may otherwise let a timer run over.
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    // The slack is in nanoseconds. A failed query gives -1, which leaves the setting alone here
    // and at the end.
    if (slack > 1000)
        ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    // With 700000000 ns on the clock and us = 2500000, ns is 1200000000: 2 + 1 seconds are added
    // and 200000000 ns remain.
    const qint64 ns = end.tv_nsec + (us % 1000000) * 1000;
    end.tv_sec += static_cast<time_t>(us / 1000000 + ns / 1000000000);
    end.tv_nsec = static_cast<long>(ns % 1000000000);
    // The end is an absolute time, so going on after a signal does not lengthen the sleep.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
    }
    if (slack > 1000)
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0UL, 0UL, 0UL);
}

void SystemClock::wait(int ms)
{
    if (ms <= 0) {
        processEvents();
        return;
    }
    if (!QCoreApplication::instance()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void SystemClock::waitUntil(int ms, const std::function<bool()> &done)
{
    if (ms <= 0 || !QCoreApplication::instance() || !QAbstractEventDispatcher::instance()) {
        Clock::waitUntil(ms, done);
        return;
    }
    if (done())
        return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is about to sleep once the events that came have run.
    const QMetaObject::Connection asked =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                         [&loop, &done] {
                             if (done())
                                 loop.quit();
                         });
    deadline.start(ms);
    loop.exec();
    // The lambda refers to locals of this call, and the dispatcher outlives them.
    QObject::disconnect(asked);
}

void SystemClock::processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void SystemClock::sleep(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace qvl
