#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <ctime>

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
    timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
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
