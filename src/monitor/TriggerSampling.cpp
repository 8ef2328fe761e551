#include "monitor/TriggerSampling.h"

#include <cmath>
#include <deque>

#include "model/CellNumbers.h"
#include "monitor/MonitorValues.h"
#include "platform/Clock.h"

namespace qvl {

namespace {

constexpr qint64 kFixedOne = 10000;

// a / b rounded to the nearest whole number, ties to even (b > 0).
qint64 divideRoundingToEven(__int128 a, qint64 b)
{
    __int128 q = a / b;
    __int128 r = a % b;
    if (r < 0) {
        r = -r;
        const __int128 twice = 2 * r;
        if (twice > b || (twice == b && (q & 1) != 0))
            --q;
    } else {
        const __int128 twice = 2 * r;
        if (twice > b || (twice == b && (q & 1) != 0))
            ++q;
    }
    return static_cast<qint64>(q);
}

} // namespace

qint64 FixedPoint4(double x)
{
    if (!std::isfinite(x))
        return 0;
    // Beyond what any monitor value or level can be: held at the bound.
    const double scaled = std::nearbyint(x * static_cast<double>(kFixedOne));
    constexpr double bound = 9.0e18;
    if (scaled >= bound)
        return static_cast<qint64>(bound);
    if (scaled <= -bound)
        return -static_cast<qint64>(bound);
    return static_cast<qint64>(scaled);
}

qint64 FixedProduct4(qint64 a, qint64 b)
{
    return divideRoundingToEven(static_cast<__int128>(a) * b, kFixedOne);
}

TriggerDetector::TriggerDetector(double multiplier, qint16 offset)
    : m_multiplier(FixedPoint4(multiplier)), m_offset(static_cast<qint64>(offset) * kFixedOne)
{
}

bool TriggerDetector::test(double value, float level, int slope)
{
    const qint64 y = FixedProduct4(FixedPoint4(value), m_multiplier) + m_offset;
    const qint64 l = FixedPoint4(static_cast<double>(level));
    if (y > l) {
        if (m_seen)
            m_downArmed = true;
        else
            m_upArmed = false;
        m_seen = true;
    } else if (y < l) {
        if (m_seen)
            m_upArmed = true;
        else
            m_downArmed = false;
        m_seen = true;
    }
    if (m_upArmed && y > l && (slope == SlopeUp || slope == SlopeBoth))
        return true;
    return m_downArmed && y < l && (slope == SlopeDown || slope == SlopeBoth);
}

int PreTriggerCount(int delayPercent, int points)
{
    const qint64 share = qBound(0, delayPercent, 100);
    return static_cast<int>(share * qMax(0, points) / 100);
}

LevelTriggerRun::LevelTriggerRun(const TriggerRunSettings &settings, TriggerSampleSource &source)
    : m_settings(settings), m_source(source)
{
}

TriggerRunResult LevelTriggerRun::run()
{
    Clock &clock = programClock();
    TriggerRunResult r;
    const int points = qMax(0, m_settings.points);
    const int capacity = PreTriggerCount(m_settings.delayPercent, points);
    const int channel = qBound(0, m_settings.triggerChannel, 9);
    TriggerDetector detector(m_settings.multiplier, m_settings.offset);

    // Waiting: every sample goes to the pre-trigger buffer, which keeps the
    // `capacity` samples before the current one.
    struct Buffered {
        qint64 stamp;
        ChannelSample sample;
    };
    std::deque<Buffered> buffer;
    ChannelSample current;
    int shift = 0;
    const quint32 waitStart = clock.tickCount();
    const SampleDeadlines waitGrid(waitStart, m_settings.periodMs);
    for (int k = 1;; ++k) {
        const quint32 began = clock.tickCount();
        m_source.readSample(&current);
        buffer.push_back({static_cast<qint64>(began - waitStart), current});
        if (WaitForSample(waitGrid, k, m_source))
            break;
        // A sample without a fresh value of the trigger channel decides
        // nothing.
        if (current.fresh[channel] &&
            detector.test(current.value[channel], m_source.triggerLevel(), m_source.triggerSlope())) {
            r.triggered = true;
            buffer.back().stamp = 0;
            // Time 0 marks the trigger sample alone, so that a file of the
            // run finds it after a larger time: a sample taken in the wait's
            // first millisecond counts 1.
            for (Buffered &b : buffer)
                if (&b != &buffer.back())
                    b.stamp = qMax<qint64>(1, b.stamp);
            break;
        }
        if (++shift > capacity) {
            buffer.pop_front();
            shift = capacity;
        }
    }
    // A buffer of P + 1 samples leaves no room to record: the run keeps the
    // P latest, so that every sample it holds (the trigger sample last) is
    // among the P that it takes.
    const bool full = points > 0 && static_cast<int>(buffer.size()) > points;
    if (full)
        buffer.pop_front();
    shift = static_cast<int>(buffer.size());
    r.triggerShift = shift;
    m_source.recordingStarts(shift, r.triggered);

    // Recording: samples X = shift .. P. Each sample stamps the one before
    // it with the time since the trigger sample.
    const int slotCount = qMax(points, shift - 1) + 1;
    r.stamps.resize(slotCount);
    r.samples.resize(slotCount);
    const quint32 recordStart = clock.tickCount();
    const SampleDeadlines recordGrid(recordStart, m_settings.periodMs);
    bool took = false;
    quint32 began = recordStart;
    int i = shift;
    for (int n = 1; !full && i <= points; ++i, ++n) {
        began = clock.tickCount();
        took = true;
        r.stamps[i - 1] = static_cast<qint64>(began - recordStart);
        m_source.readSample(&current);
        r.samples[i] = current;
        m_source.recorded(i, current);
        if (WaitForSample(recordGrid, n, m_source))
            break;
    }
    int last = shift - 1;
    if (took) {
        last = i <= points ? i : points;
        r.stamps[last] = static_cast<qint64>(began - recordStart) +
                         static_cast<qint64>(std::trunc(static_cast<double>(m_settings.periodMs)));
    }
    // The buffered samples in front, the trigger sample last among them.
    for (int d = 0; d < shift; ++d) {
        r.stamps[d] = buffer[static_cast<size_t>(d)].stamp;
        r.samples[d] = buffer[static_cast<size_t>(d)].sample;
    }
    r.stamps.resize(last + 1);
    r.samples.resize(last + 1);
    r.pointsTaken = i < points ? i + 1 : points;
    return r;
}

// --- The trigger controls ----------------------------------------------------

TriggerLevelCheck CheckTriggerLevelText(const QString &text)
{
    TriggerLevelCheck c;
    float level = 0;
    if (!ParseDecimal(text, &level)) {
        c.status = TriggerLevelCheck::NotNumber;
        return c;
    }
    const double thousandths = std::round(static_cast<double>(level) * 1000.0);
    if (thousandths < -500000 || thousandths > 500000) {
        c.status = TriggerLevelCheck::OutOfRange;
        c.text = TwoDecimals(thousandths < 0 ? -500.0 : 500.0);
        return c;
    }
    c.level = level;
    c.position = static_cast<int>(std::trunc(static_cast<double>(level) * 1000.0));
    c.text = TwoDecimals(static_cast<double>(level));
    return c;
}

QString TriggerLevelStepText(int position)
{
    return TwoDecimals(position * 0.001);
}

TriggerDelayCheck CheckTriggerDelayText(const QString &text)
{
    TriggerDelayCheck c;
    double typed = 0;
    if (!parseTypedNumber(text, &typed) || !std::isfinite(static_cast<float>(typed))) {
        c.status = TriggerDelayCheck::NotNumber;
        return c;
    }
    const float v = static_cast<float>(typed);
    if (v < 0 || v > 100) {
        c.status = TriggerDelayCheck::OutOfRange;
        c.position = v < 0 ? 0 : 100;
        c.text = QString::number(c.position);
        return c;
    }
    c.position = static_cast<int>(std::trunc(v));
    return c;
}

int MarkerTopForLevel(const MarkerGeometry &g, float level)
{
    return MarkerTopFor(g.hi, g.lo, level, g.plotTop, g.plotBottom, g.halfHeight);
}

float LevelForMarkerTop(const MarkerGeometry &g, int top)
{
    const float half = (g.hi - g.lo) * 0.5f;
    const int h = (g.plotBottom - g.plotTop) / 2;
    if (h == 0)
        return g.hi - half;
    const int centre = g.plotTop + h;
    const int below = top + g.halfHeight - centre;
    const float d = static_cast<float>(below) * half / static_cast<float>(h);
    return g.hi - (std::trunc(d) + half);
}

int LimitMarkerTop(const MarkerGeometry &g, int top)
{
    if (top > g.plotBottom - g.halfHeight)
        return g.plotBottom - g.halfHeight;
    if (top < g.plotTop - g.halfHeight)
        return g.plotTop - g.halfHeight;
    return top;
}

} // namespace qvl
