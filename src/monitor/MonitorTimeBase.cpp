#include "monitor/MonitorTimeBase.h"

#include <QLocale>

#include "comm/Exchange.h"
#include "platform/Clock.h"

namespace qvl {

namespace {

// The baud rates of the settings' speed list, by index.
int baudOfSpeedIndex(int index)
{
    static const int rates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return index >= 0 && index < 8 ? rates[index] : 9600;
}

int lineTime(int speedIndex)
{
    // As the settings show the rate ("19,200").
    return ReadTimeFromBaudText(QLocale(QLocale::English).toString(baudOfSpeedIndex(speedIndex)));
}

} // namespace

ReadTimeMeasure MeasureItemReadTime(bool linkUp, const MonitorSelect &item, int times, int speedIndex)
{
    ReadTimeMeasure m;
    if (!linkUp || item.ParaIndex < 0) {
        m.readTime = lineTime(speedIndex);
        return m;
    }
    const int wanted = qMax(1, times);
    const int most = 2 * wanted + 1;
    Clock &clock = programClock();
    qint64 spent = 0;
    int good = 0;
    QString text;
    bool lastFailed = false;
    while (good < wanted && m.reads < most) {
        // After a failed exchange (an earlier one of the program's, or a read
        // here) its late answer may still come: the line is drained first,
        // and that wait is not read time.
        if (m.reads == 0 || lastFailed)
            awaitLineSilence();
        const quint32 t0 = clock.tickCount();
        const bool ok = ReadMonitorItemText(item, &text);
        const quint32 t1 = clock.tickCount();
        ++m.reads;
        lastFailed = !ok;
        if (!ok) {
            ++m.failed;
            continue;
        }
        spent += static_cast<qint64>(t1 - t0);
        ++good;
    }
    if (good == 0) {
        m.source = ReadTimeMeasure::NoReadSucceeded;
        m.readTime = lineTime(speedIndex);
        return m;
    }
    m.source = ReadTimeMeasure::Measured;
    m.readTime = static_cast<int>(spent / good);
    return m;
}

TimeBaseLimit LimitTimeBase(int minTimePerDiv, int minimum, int maximum, int position)
{
    TimeBaseLimit l;
    l.minimum = minimum;
    l.position = position;
    if (minTimePerDiv == 0 || minTimePerDiv == minimum)
        return l;
    l.changed = true;
    l.minimum = qMin(minTimePerDiv, maximum);
    l.position = TimeBaseAfterMinimum(position, minTimePerDiv);
    return l;
}

} // namespace qvl
