/*
 * Turns a run's time base into sample deadlines and drive codes, and reads into table values. The
 * normal run fixes one grid at its start, stamps samples against it, and the last stamp is judged
 * afterwards. Only the grid holds state.
 */
#include "monitor/MonitorRun.h"

#include <cmath>

namespace qvl {

float SamplePeriodMs(float secondsPerDiv)
{
    return secondsPerDiv * 200.0f;
}

SampleDeadlines::SampleDeadlines(quint32 start, float periodMs) : m_start(start), m_period(periodMs)
{
    // The period as typed: a single-precision 0.35 s/div is 69.99999 ms, and
    // is meant as 70 ms.
    m_period = std::round(m_period * 1000.0) / 1000.0;
}

quint32 SampleDeadlines::deadline(int k) const
{
    // Rounds to the nearest ms: a 2.5 ms period gives offsets 3, 5, 8.
    const double offset = std::floor(k * m_period + 0.5);
    return m_start + static_cast<quint32>(static_cast<quint64>(offset));
}

qint64 SampleDeadlines::remaining(int k, quint32 now) const
{
    // The signed cast makes a passed deadline negative, valid while the two lie under 2^31 ms
    // apart.
    return static_cast<qint32>(deadline(k) - now);
}

bool SamplesFellBehind(float secondsPerDiv, int pointsTaken, qint64 lastStamp)
{
    if (pointsTaken < 1)
        return false;
    // The first sample is planned at 0, hence the minus one.
    const double planned =
        std::trunc(static_cast<double>(secondsPerDiv) * static_cast<double>(pointsTaken - 1) * 200.0);
    return static_cast<double>(lastStamp) - planned > 100.0;
}

int RunningCommandBase(float periodMs)
{
    // 70 ms gives 17 x 256 = 4352; the low byte stays free for the added 1 or 2.
    return static_cast<int>(std::trunc(static_cast<double>(periodMs) * 0.25)) * 256;
}

int IdleCommandBase(int readTime)
{
    return (readTime / 4) * 256;
}

bool SampleTableValue(const QString &readText, const MonitorSelect &item, int bitLevel, double *value)
{
    bool ok = false;
    const qint64 raw = readText.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    if (!item.BitNo.isEmpty()) {
        const int bit = item.BitNo.trimmed().toInt(&ok);
        if (!ok)
            return false;
        const QString bits = ToBitString16(readText);
        const int at = 16 - bit; // 1-based
        // Bit 0 is the 16th character; a bit number outside the string yields 0, not failure.
        const bool set = at >= 1 && at <= bits.size() && bits.at(at - 1) == u'1';
        *value = set ? bitLevel : 0;
        return true;
    }
    *value = static_cast<double>(raw) / static_cast<double>(item.Divisor);
    return true;
}

} // namespace qvl
