/*
 * Models a drive's run state, ramping output, alarms and trips, and answers register reads from
 * them. No timer runs: commands and state reads take the mutex, read the clock and call advance,
 * which replays the due trips in time order and moves the output up to that moment. The parse
 * functions turn text into shapes, alarm changes and trips that the monitor's setters then store.
 * The install template hooks a monitor into a drive, so that key and frequency writes reach the
 * monitor before the panel and live registers are computed when read.
 */
#include "DriveMonitor.h"

#include "DriveEngine.h"
#include "DrivePanel.h"
#include "SimulatedDrive.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace drivesim {

namespace {

constexpr quint16 kStrobe = 0xFA10;
constexpr quint16 kKey = 0xFA11;
constexpr quint16 kSetFrequency = 0xFA01;
constexpr quint16 kImage = 0xFC10;

// Key codes: bit 0 RUN, bit 1 STOP; 260 and 264 release UP and DOWN.
constexpr quint32 kKeyRun = 0x01;
constexpr quint32 kKeyStop = 0x02;

// Infinity and NaN are refused because they would slip past or spoil the range checks of the
// callers. On failure the target keeps its old value.
bool parseNumber(const QString &text, double *value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// A whole number, decimal (with a sign) or hexadecimal with "0x".
bool parseWhole(const QString &text, qint64 *value)
{
    const QString t = text.trimmed();
    bool ok = false;
    qint64 v = 0;
    // The prefix is cut off before conversion, so "0x0405" is read as "0405" in base 16 and gives
    // 1029. A sign before the prefix, as in "-0x10", falls to the decimal branch and fails.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    *value = v;
    return true;
}

// Seconds as milliseconds of the drive's clock.
bool parseSeconds(const QString &text, qint64 *ms)
{
    double s = 0;
    // The upper bound keeps the milliseconds at or below 1e12, far inside 64 bits. "12.5" becomes
    // 12500.
    if (!parseNumber(text, &s) || s < 0 || s > 1e9)
        return false;
    *ms = std::llround(s * 1000.0);
    return true;
}

// Returns false in every case, so a parser can report and leave in one statement. A null error
// pointer just drops the text.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The steady clock does not jump when the system time is set, so differences between two readings
// can drive the ramp.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

qint64 LiveShape::valueAt(qint64 ms) const
{
    const double t = std::max<qint64>(ms, 0) / 1000.0;
    switch (kind) {
    case Kind::Constant:
        return std::llround(first);
    case Kind::Ramp: {
        // The phase runs from 0 up to but not including 1, then wraps. For ramp:0:100:4 at 5000
        // ms, fmod(5, 4) is 1, the phase 0.25 and the value 25.
        const double phase = std::fmod(t, seconds) / seconds;
        return std::llround(first + (second - first) * phase);
    }
    case Kind::Sine:
        return std::llround(first + second * std::sin(2.0 * std::numbers::pi * t / seconds));
    case Kind::Step: {
        // The parser cannot produce an empty list, but a shape filled in by hand can, and the
        // modulo below would then divide by zero.
        if (steps.isEmpty())
            return 0;
        // For step:2:10,20,30 at 7000 ms, floor(3.5) is 3 and 3 % 3 is 0, so the first value, 10,
        // is answered again.
        const qint64 index = static_cast<qint64>(std::floor(t / seconds)) % steps.size();
        return steps[index];
    }
    }
    return 0;
}

// Fills a local shape and copies it out only at the end, so a failure leaves the caller's shape
// untouched.
bool parseLiveShape(const QString &text, LiveShape *shape, QString *error)
{
    // Splitting yields at least one part even for empty text, so taking the first is valid; empty
    // text then ends as an unknown shape.
    const QStringList parts = text.split(u':');
    const QString kind = parts.first().trimmed();
    LiveShape s;
    // Periods from a millisecond, values within what a 32-bit word can carry
    // and then some: every value at every time stays a whole 64-bit number.
    const auto seconds = [&](const QString &t) {
        return parseNumber(t, &s.seconds) && s.seconds >= 0.001 && s.seconds <= 1e9;
    };
    const auto level = [](const QString &t, double *v) { return parseNumber(t, v) && std::abs(*v) <= 1e12; };
    if (kind == QLatin1String("const")) {
        qint64 v = 0;
        if (parts.size() != 2 || !parseWhole(parts[1], &v))
            return fail(error, QStringLiteral("\"%1\": const needs one whole value (const:V)").arg(text));
        s.kind = LiveShape::Kind::Constant;
        s.first = static_cast<double>(v);
    } else if (kind == QLatin1String("ramp") || kind == QLatin1String("sine")) {
        const bool ramp = kind == QLatin1String("ramp");
        const QString form = ramp ? QStringLiteral("ramp:FROM:TO:SECONDS") : QStringLiteral("sine:MEAN:AMP:SECONDS");
        if (parts.size() != 4 || !level(parts[1], &s.first) || !level(parts[2], &s.second))
            return fail(error, QStringLiteral("\"%1\": %2 needs %3").arg(text, kind, form));
        if (!seconds(parts[3]))
            return fail(error, QStringLiteral("\"%1\": the period of %2 must be at least 0.001 seconds").arg(text, kind));
        s.kind = ramp ? LiveShape::Kind::Ramp : LiveShape::Kind::Sine;
    } else if (kind == QLatin1String("step")) {
        if (parts.size() != 3)
            return fail(error, QStringLiteral("\"%1\": step needs step:SECONDS:V0,V1,...").arg(text));
        if (!seconds(parts[1]))
            return fail(error, QStringLiteral("\"%1\": the time of each step must be at least 0.001 seconds").arg(text));
        // An empty part, as after a trailing comma, is not a number and rejects the whole shape,
        // so an accepted step shape has at least one value.
        for (const QString &v : parts[2].split(u',')) {
            qint64 n = 0;
            if (!parseWhole(v, &n))
                return fail(error, QStringLiteral("\"%1\": \"%2\" is no whole value").arg(text, v));
            s.steps.append(n);
        }
        s.kind = LiveShape::Kind::Step;
    } else {
        return fail(error, QStringLiteral("\"%1\": unknown shape \"%2\" (const, ramp, sine or step)").arg(text, kind));
    }
    *shape = s;
    return true;
}

bool parseLiveItem(const QString &text, LiveItem *item, QString *error)
{
    const int eq = text.indexOf(u'=');
    const QString number = eq < 0 ? QString() : text.left(eq).trimmed();
    quint16 address = 0;
    // The address is converted here only to check the text. The item keeps the four characters,
    // and setLive looks them up in the type table later.
    if (number.size() != 4 || !addressOf(number, &address))
        return fail(error, QStringLiteral("\"%1\" is not NUMBER=SHAPE").arg(text));
    LiveItem it;
    it.comNo = number;
    if (!parseLiveShape(text.mid(eq + 1), &it.shape, error))
        return false;
    *item = it;
    return true;
}

bool parseAlarmChange(const QString &text, AlarmChange *change, QString *error)
{
    const int eq = text.indexOf(u'=');
    AlarmChange c;
    qint64 bits = 0;
    // The order matters: left(eq) is meaningful only once the "=" was found, and the range of the
    // bits is tested only after they were parsed.
    if (eq < 0 || !parseSeconds(text.left(eq), &c.atMs) || !parseWhole(text.mid(eq + 1), &bits) || bits < 0
        || bits > 0xFFFF)
        return fail(error, QStringLiteral("\"%1\" is not SECONDS=BITS (bits 0 to 0xFFFF)").arg(text));
    c.bits = static_cast<quint32>(bits);
    *change = c;
    return true;
}

bool parseTripEvent(const QString &text, TripEvent *trip, QString *error)
{
    const int eq = text.indexOf(u'=');
    const QString what = eq < 0 ? QString() : text.mid(eq + 1);
    const int colon = what.indexOf(u':');
    TripEvent t;
    qint64 code = 0;
    // Starts from the default alarm bits, which stay when no colon follows the code. "12.5=16"
    // gives bits 1, while "12.5=16:0x0008" gives bits 8.
    qint64 bits = t.alarmBits;
    const bool ok = eq >= 0 && parseSeconds(text.left(eq), &t.atMs)
                    && parseWhole(colon < 0 ? what : what.left(colon), &code)
                    && (colon < 0 || parseWhole(what.mid(colon + 1), &bits));
    // Code 0 is refused because tripCode answers 0 for a drive that has not tripped.
    if (!ok || code < 1 || code > 255 || bits < 0 || bits > 0xFFFF)
        return fail(error, QStringLiteral("\"%1\" is not SECONDS=CODE[:ALARMBITS] (code 1 to 255, bits 0 to 0xFFFF)")
                               .arg(text));
    t.code = static_cast<quint32>(code);
    t.alarmBits = static_cast<quint32>(bits);
    *trip = t;
    return true;
}

DriveMonitor::DriveMonitor(const TypeTable &table)
    : m_table(table)
{
    const qint64 start = steadyMs();
    // Capturing the start makes the drive's clock begin at about 0, the scale on which trip and
    // alarm times are given.
    m_clock = [start] { return steadyMs() - start; };
    m_lastMs = 0;
    for (int i = 0; i < 10; ++i) {
        const auto it = m_table.properties.constFind(QStringLiteral("PastTrip") + QString::number(i));
        quint16 address = 0;
        // The first missing, unknown, unreadable or repeated number ends the list instead of being
        // skipped. A position in the list therefore equals the age of the trip: index 0 is the
        // latest.
        if (it == m_table.properties.constEnd() || !m_table.find(it->number.trimmed())
            || !addressOf(it->number.trimmed(), &address) || m_pastTripAddresses.contains(address))
            break;
        m_pastTripAddresses.append(address);
    }
    // One code per address; later changes keep this length, so the same index fits both lists.
    m_pastTrips = QList<quint32>(m_pastTripAddresses.size(), 0);
}

QList<quint16> DriveMonitor::pastTripAddresses() const
{
    std::lock_guard lock(m_mutex);
    return m_pastTripAddresses;
}

void DriveMonitor::setPastTrips(const QList<quint32> &codes)
{
    std::lock_guard lock(m_mutex);
    // Missing codes become 0 and surplus ones are ignored, which keeps the list as long as the
    // address list.
    for (qsizetype i = 0; i < m_pastTrips.size(); ++i)
        m_pastTrips[i] = codes.value(i, 0);
}

QList<quint32> DriveMonitor::pastTrips() const
{
    std::lock_guard lock(m_mutex);
    return m_pastTrips;
}

void DriveMonitor::writePastTrip(quint16 address, quint32 code)
{
    std::lock_guard lock(m_mutex);
    const qsizetype at = m_pastTripAddresses.indexOf(address);
    if (at >= 0)
        m_pastTrips[at] = code;
}

void DriveMonitor::setClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
    // The two clocks need not share a zero point. Without this the next ramp step would span the
    // difference between them. Output and passed trips stay as they are; waiting trips and alarm
    // changes are from now on compared with the new clock.
    m_lastMs = m_clock();
}

qint64 DriveMonitor::now() const
{
    std::lock_guard lock(m_mutex);
    return m_clock();
}

bool DriveMonitor::setLive(const QString &comNo, const LiveShape &shape, QString *error)
{
    const TypeEntry *entry = m_table.find(comNo);
    if (!entry)
        return fail(error, QStringLiteral("%1 is not a parameter of %2")
                               .arg(comNo, m_table.typeName.isEmpty() ? m_table.tablePath : m_table.typeName));
    std::function<void(quint16)> installer;
    {
        std::lock_guard lock(m_mutex);
        m_live.insert(entry->address, shape);
        // The installer is copied and called after the lock is released, because the mutex is not
        // recursive and an installer that called the monitor would deadlock.
        installer = m_installer;
    }
    if (installer)
        installer(entry->address);
    return true;
}

void DriveMonitor::addAlarmChange(const AlarmChange &change)
{
    std::lock_guard lock(m_mutex);
    m_alarms.append(change);
    // A stable sort keeps changes of equal time in the order they were added, and alarmAt takes
    // the last due one, so the later addition wins.
    std::stable_sort(m_alarms.begin(), m_alarms.end(),
                     [](const AlarmChange &a, const AlarmChange &b) { return a.atMs < b.atMs; });
}

void DriveMonitor::addTrip(const TripEvent &trip)
{
    std::lock_guard lock(m_mutex);
    // Trips already passed stay passed; a new one takes its place among those to come.
    auto from = m_trips.begin() + m_nextTrip;
    // The search starts at the first trip still to come, so m_nextTrip stays valid. A trip whose
    // time is already past lands at that spot and fires on the next advance.
    m_trips.insert(std::upper_bound(from, m_trips.end(), trip,
                                    [](const TripEvent &a, const TripEvent &b) { return a.atMs < b.atMs; }),
                   trip);
}

void DriveMonitor::setRampRate(int hundredthsPerSecond)
{
    std::lock_guard lock(m_mutex);
    // The time already elapsed is settled at the old rate before the new one applies.
    advance(m_clock());
    m_rampRate = std::max(1, hundredthsPerSecond);
}

void DriveMonitor::setStatusBits(quint32 bits)
{
    std::lock_guard lock(m_mutex);
    m_statusBits = bits & 0xFFFF;
}

// The source is called with the monitor locked, so it must not call the monitor back. Time up to
// the switch is settled against the old source.
void DriveMonitor::setFrequencySource(std::function<int()> source)
{
    std::lock_guard lock(m_mutex);
    advance(m_clock());
    m_frequencySource = std::move(source);
}

void DriveMonitor::setHookInstaller(std::function<void(quint16)> installer)
{
    std::lock_guard lock(m_mutex);
    m_installer = std::move(installer);
}

void DriveMonitor::setTripListener(std::function<void()> listener)
{
    std::lock_guard lock(m_mutex);
    m_tripListener = std::move(listener);
}

void DriveMonitor::writeStrobe(quint32 value)
{
    std::lock_guard lock(m_mutex);
    // Any value other than 1 closes the strobe, and writeKey then ignores key codes.
    m_strobe = value == 1;
}

void DriveMonitor::writeKey(quint32 value)
{
    std::lock_guard lock(m_mutex);
    // Comes before the strobe test and the key: the past ramp must use the old run state, and a
    // trip already due must strike before a STOP can reset it.
    advance(m_clock());
    if (!m_strobe || value == 260 || value == 264)
        return;
    const quint32 code = value & 0xFF;
    if (code & kKeyStop) {
        // STOP also resets a trip.
        m_run = false;
        m_tripped.reset();
    }
    // STOP wins when both bits are set: code 3 clears a trip but does not start the drive. While a
    // trip stands, RUN alone has no effect.
    if ((code & kKeyRun) && !(code & kKeyStop) && !m_tripped)
        m_run = true;
}

// moveOutput asks the source for its goal when it runs, so time not yet settled would be ramped
// towards the new frequency. Call this before the source's value changes.
void DriveMonitor::beforeFrequencyChange()
{
    std::lock_guard lock(m_mutex);
    advance(m_clock());
}

bool DriveMonitor::runCommanded()
{
    std::lock_guard lock(m_mutex);
    advance(m_clock());
    return m_run;
}

int DriveMonitor::outputFrequency()
{
    std::lock_guard lock(m_mutex);
    advance(m_clock());
    return static_cast<int>(std::lround(m_output));
}

quint32 DriveMonitor::tripCode()
{
    std::lock_guard lock(m_mutex);
    advance(m_clock());
    // Taken straight from the trip state, so a shape set on FC90 changes what read answers but not
    // this.
    return m_tripped ? m_tripped->code : 0;
}

quint32 DriveMonitor::alarmWord()
{
    // read takes the lock itself; holding it here as well would deadlock.
    const std::optional<quint32> v = read(kAlarmWord);
    return v.value_or(0);
}

quint32 DriveMonitor::statusWord()
{
    const std::optional<quint32> v = read(kStatus);
    return v.value_or(0);
}

// Numbers of past trips are not added here, since install hooks them separately with a write that
// is stored.
QList<quint16> DriveMonitor::liveAddresses() const
{
    std::lock_guard lock(m_mutex);
    QList<quint16> addresses;
    for (quint16 a : {kOutputFrequency, kStatus, kFrequencyCommand, kTripCode, kAlarmWord}) {
        for (const TypeEntry &e : m_table.entries) {
            if (e.address == a) {
                addresses.append(a);
                break;
            }
        }
    }
    for (auto it = m_live.constBegin(); it != m_live.constEnd(); ++it)
        if (!addresses.contains(it.key()))
            addresses.append(it.key());
    return addresses;
}

// A shape comes first, then a past trip, then the served numbers, so a shape can override any of
// them. One clock reading serves both the advance and the value, so they belong to the same
// instant.
std::optional<quint32> DriveMonitor::read(quint16 address)
{
    std::lock_guard lock(m_mutex);
    const qint64 nowMs = m_clock();
    advance(nowMs);
    const auto live = m_live.constFind(address);
    // A negative value wraps to its two's complement form: -1 is answered as 0xFFFFFFFF.
    if (live != m_live.constEnd())
        return static_cast<quint32>(live->valueAt(nowMs));
    const qsizetype past = m_pastTripAddresses.indexOf(address);
    if (past >= 0)
        return m_pastTrips.value(past, 0);
    switch (address) {
    case kOutputFrequency:
        return static_cast<quint32>(std::lround(m_output));
    case kFrequencyCommand:
        return static_cast<quint32>(m_frequencySource ? std::max(0, m_frequencySource()) : 0);
    case kStatus:
        // The running bit stays on after STOP until the output has ramped down to 0. A trip clears
        // both conditions at once.
        return m_statusBits | (m_run || m_output > 0 ? kStatusRunning : 0);
    case kTripCode:
        return m_tripped ? m_tripped->code : 0;
    case kAlarmWord:
        return alarmAt(nowMs) | (m_tripped ? m_tripped->alarmBits : 0);
    default:
        return std::nullopt;
    }
}

// The output's goal in 0.01 Hz, never negative. Like the other private helpers it expects the
// caller to hold the lock.
int DriveMonitor::target() const
{
    if (!m_run || m_tripped)
        return 0;
    return m_frequencySource ? std::max(0, m_frequencySource()) : 0;
}

quint32 DriveMonitor::alarmAt(qint64 nowMs) const
{
    quint32 bits = 0;
    for (const AlarmChange &c : m_alarms) {
        // Relies on addAlarmChange keeping the list sorted: the first change still to come ends
        // the search.
        if (c.atMs > nowMs)
            break;
        bits = c.bits;
    }
    return bits;
}

void DriveMonitor::moveOutput(qint64 toMs)
{
    // Time only moves forward, so a trip added late with an earlier time cannot undo the ramp.
    if (toMs <= m_lastMs)
        return;
    // At 1000 per second, 1500 ms give a step of 1500: from 0 towards 5000 the output reaches
    // 1500, or 15.00 Hz. The output is a double so that the fractions of short steps add up
    // between frequent reads.
    const double step = m_rampRate * (toMs - m_lastMs) / 1000.0;
    const double goal = target();
    if (m_output < goal)
        m_output = std::min(goal, m_output + step);
    else if (m_output > goal)
        m_output = std::max(goal, m_output - step);
    m_lastMs = toMs;
}

// Requires the lock. Each due trip is played at its own time, not at the time of the call. With a
// trip at 2 s and a read at 5 s, the output ramps for 2 s, drops to 0 and stays there for the
// other 3 s.
void DriveMonitor::advance(qint64 nowMs)
{
    while (m_nextTrip < m_trips.size() && m_trips[m_nextTrip].atMs <= nowMs) {
        const TripEvent &trip = m_trips[m_nextTrip++];
        moveOutput(trip.atMs);
        // A trip cuts the output at once.
        m_tripped = trip;
        // Clearing the run command means that a STOP which resets the trip does not restart the
        // drive; a new RUN is needed.
        m_run = false;
        m_output = 0;
        if (!m_pastTrips.isEmpty()) {
            // The latest code goes in front and the oldest drops out, so [5, 3, 0] with code 16
            // becomes [16, 5, 3].
            m_pastTrips.prepend(trip.code);
            m_pastTrips.removeLast();
        }
        if (m_tripListener)
            m_tripListener();
    }
    moveOutput(nowMs);
}

namespace {

// The target type only has to offer setHook and ram. The order is deliberate: hooks for live
// numbers, then past trips, then the panel's commands.
template <typename Target>
std::shared_ptr<DriveMonitor> install(Target &target, const TypeTable &table,
                                      const std::shared_ptr<DrivePanel> &panel)
{
    auto monitor = std::make_shared<DriveMonitor>(table);
    // The monitor's callbacks hold the panel weakly, so the monitor does not keep it alive; once
    // it is gone the set frequency reads as 0.
    std::weak_ptr<DrivePanel> weakPanel = panel;
    monitor->setFrequencySource([weakPanel] {
        const std::shared_ptr<DrivePanel> p = weakPanel.lock();
        return p ? p->frequency() : 0;
    });

    // A live number answers its value now; a write is answered but changes nothing.
    const auto hookLive = [&target, weak = std::weak_ptr<DriveMonitor>(monitor)](quint16 address) {
        RegisterHook hook;
        hook.read = [weak](quint16 a) -> std::optional<quint32> {
            const std::shared_ptr<DriveMonitor> m = weak.lock();
            return m ? m->read(a) : std::nullopt;
        };
        hook.write = [](quint16, quint32, bool) { return true; };
        target.setHook(address, hook);
    };
    // Covers what is live already; shapes added later are hooked through the installer set below.
    for (quint16 address : monitor->liveAddresses())
        hookLive(address);
    monitor->setHookInstaller(hookLive);
    // The past trips go on from what the drive holds.
    QList<quint32> pastTrips;
    for (quint16 address : monitor->pastTripAddresses()) {
        // Read before the hook goes in, as the hook would answer from the monitor, whose list is
        // not filled yet. The codes keep the address order that setPastTrips expects.
        pastTrips.append(target.ram(address));
        RegisterHook hook;
        hook.read = [weak = std::weak_ptr<DriveMonitor>(monitor)](quint16 a) -> std::optional<quint32> {
            const std::shared_ptr<DriveMonitor> m = weak.lock();
            return m ? m->read(a) : std::nullopt;
        };
        hook.write = [weak = std::weak_ptr<DriveMonitor>(monitor)](quint16 a, quint32 value, bool) {
            if (const std::shared_ptr<DriveMonitor> m = weak.lock())
                m->writePastTrip(a, value);
            return false;
        };
        target.setHook(address, hook);
    }
    monitor->setPastTrips(pastTrips);

    // The panel sees the commands after the monitor, and runs as the monitor says.
    monitor->setTripListener([weakPanel] {
        if (const std::shared_ptr<DrivePanel> p = weakPanel.lock())
            p->setRunning(false);
    });
    RegisterHook strobe;
    // The command hooks hold the monitor and the panel by shared pointer, so both live at least as
    // long as these hooks.
    strobe.write = [monitor, panel](quint16, quint32 value, bool) {
        monitor->writeStrobe(value);
        panel->writeStrobe(value);
        return false;
    };
    target.setHook(kStrobe, strobe);
    RegisterHook key;
    key.write = [monitor, panel](quint16, quint32 value, bool) {
        monitor->writeKey(value);
        // Settles the ramp once more right before the panel handles the key, in case the key
        // changes the panel's set frequency.
        monitor->beforeFrequencyChange();
        panel->writeKey(value);
        // Comes last so that the monitor's decision stands on the panel, for instance when RUN was
        // refused during a trip.
        panel->setRunning(monitor->runCommanded());
        return false;
    };
    target.setHook(kKey, key);
    RegisterHook frequency;
    frequency.write = [monitor, panel](quint16, quint32 value, bool) {
        monitor->beforeFrequencyChange();
        // Limited while still unsigned: a value such as 0xFFFFFFFF would turn negative if it were
        // cast to int first.
        panel->setFrequency(static_cast<int>(qMin<quint32>(value, DrivePanel::kMaxFrequency)));
        return false;
    };
    target.setHook(kSetFrequency, frequency);
    RegisterHook image;
    image.longRead = [monitor, panel](quint16) -> std::optional<QByteArray> {
        // Taken before the panel is asked: the monitor may tell the panel of a trip.
        const bool running = monitor->runCommanded();
        const int output = monitor->outputFrequency();
        panel->setRunning(running);
        panel->setOutputFrequency(output);
        return panel->image();
    };
    target.setHook(kImage, image);
    return monitor;
}

} // namespace

std::shared_ptr<DriveMonitor> installMonitor(SimulatedDrive &drive, const TypeTable &table,
                                             const std::shared_ptr<DrivePanel> &panel)
{
    return install(drive, table, panel);
}

std::shared_ptr<DriveMonitor> installMonitor(DriveEngine &engine, const TypeTable &table,
                                             const std::shared_ptr<DrivePanel> &panel)
{
    return install(engine, table, panel);
}

} // namespace drivesim
