/*
 * Plays a serial line from a script on the fake clock. Fed bytes wait in a list ordered by due
 * time and move to the input buffer when a purge, a queue query or a read finds them due. Writes
 * are logged and handed to the test's callback, which may feed the answer. The two wait calls
 * advance the shared clock, and that is what makes bytes due and lets the output queue empty.
 */
#include "support/FakePort.h"

#include <algorithm>
#include <cstring>

#include "support/FakeClock.h"

namespace qvl {

FakePort::FakePort(FakeClock &clock, QString device) : m_clock(clock), m_device(std::move(device)) {}

Clock &FakePort::clock()
{
    return m_clock;
}

quint32 FakePort::now() const
{
    return m_clock.tickCount();
}

void FakePort::failCall(Call call, bool fail)
{
    if (fail)
        m_failing.insert(static_cast<int>(call));
    else
        m_failing.remove(static_cast<int>(call));
}

void FakePort::feed(const QByteArray &bytes, int afterMs)
{
    m_arrivals.append({now() + static_cast<quint32>(qMax(0, afterMs)), bytes});
    // The stable sort keeps pieces due at the same millisecond in the order they were fed.
    std::stable_sort(m_arrivals.begin(), m_arrivals.end(),
                     [](const Arrival &a, const Arrival &b) { return a.at < b.at; });
}

quint32 FakePort::timeOf(const QString &what, int nth) const
{
    // `nth` counts down on matching names alone, because the name is compared first: with 1, the
    // first match is skipped and the second returned.
    for (const Event &e : events) {
        if (e.what == what && nth-- == 0)
            return e.at;
    }
    return quint32(-1);
}

qint64 FakePort::microsecondsOf(const QString &what, int nth) const
{
    for (const Event &e : events) {
        if (e.what == what && nth-- == 0)
            return e.atUs;
    }
    return -1;
}

void FakePort::record(const QString &what, const QByteArray &bytes)
{
    events.append({now(), what, bytes, m_clock.microseconds()});
}

void FakePort::takeArrivals()
{
    while (!m_arrivals.isEmpty() && m_arrivals.first().at <= now())
        m_input += m_arrivals.takeFirst().bytes;
}

bool FakePort::setQueueSizes(int, int)
{
    return !failing(Call::SetQueueSizes);
}

bool FakePort::getLineSettings(LineSettings *settings)
{
    if (failing(Call::GetLineSettings))
        return false;
    *settings = lineSettings;
    return true;
}

bool FakePort::setLineSettings(const LineSettings &settings)
{
    if (failing(Call::SetLineSettings))
        return false;
    lineSettings = settings;
    return true;
}

bool FakePort::purge()
{
    record(QStringLiteral("purge"));
    if (failing(Call::Purge))
        return false;
    m_outputPending = 0;
    // Bytes already due are taken in first so that they are dropped too; those due later still
    // arrive after the purge.
    takeArrivals();
    m_input.clear();
    return true;
}

bool FakePort::purgeInput()
{
    takeArrivals();
    m_input.clear();
    return true;
}

bool FakePort::setRts(bool on)
{
    if (!rtsSupported || failing(Call::SetRts))
        return false;
    record(on ? QStringLiteral("rts on") : QStringLiteral("rts off"));
    return true;
}

bool FakePort::write(const quint8 *bytes, int count)
{
    if (failing(Call::Write))
        return false;
    const QByteArray request(reinterpret_cast<const char *>(bytes), count);
    record(QStringLiteral("write"), request);
    writes.append(request);
    // Set before the callback runs, so that a callback asking for the output queue sees this
    // request. With a negative `drainMs` the drain time is now, but `outputQueue` tests the sign
    // and keeps the count.
    m_outputPending = count;
    m_drainAt = now() + static_cast<quint32>(qMax(0, drainMs));
    if (onWrite)
        onWrite(request);
    return true;
}

int FakePort::outputQueue()
{
    if (failing(Call::OutputQueue))
        return -1;
    if (m_outputPending && drainMs >= 0 && now() >= m_drainAt)
        m_outputPending = 0;
    return m_outputPending;
}

int FakePort::inputQueue()
{
    if (failing(Call::InputQueue))
        return -1;
    takeArrivals();
    return static_cast<int>(m_input.size());
}

int FakePort::read(quint8 *bytes, int max)
{
    if (failing(Call::Read))
        return -1;
    takeArrivals();
    const int n = qMin(max, static_cast<int>(m_input.size()));
    std::memcpy(bytes, m_input.constData(), static_cast<size_t>(n));
    record(QStringLiteral("read"), m_input.left(n));
    m_input.remove(0, n);
    return n;
}

void FakePort::waitOutput(int ms)
{
    if (ms <= 0)
        return;
    quint32 until = now() + static_cast<quint32>(ms);
    if (m_outputPending && drainMs >= 0 && m_drainAt > now())
        until = std::min(until, m_drainAt);
    m_clock.setNow(until);
}

void FakePort::waitInput(int ms, int, int)
{
    if (ms <= 0)
        return;
    quint32 until = now() + static_cast<quint32>(ms);
    // Stops at the first arrival if that comes sooner: at 1000, with a wait of 50 and bytes due at
    // 1020, the clock goes to 1020. An overdue arrival gives the current tick, so the tick count
    // does not go back.
    if (!m_arrivals.isEmpty())
        until = std::min(until, std::max(now(), m_arrivals.first().at));
    m_clock.setNow(until);
}

void FakePort::close()
{
    record(QStringLiteral("close"));
    closed = true;
}

} // namespace qvl
