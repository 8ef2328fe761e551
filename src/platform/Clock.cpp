#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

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

quint32 SystemClock::tickCount()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<quint32>(timer.elapsed());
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
