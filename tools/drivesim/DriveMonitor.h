#pragma once
// The drive's live values as the monitoring window reads them: the output
// frequency that follows the run and stop commands with an acceleration
// ramp, the set frequency, the status word, the alarm word FC91 and the trip
// code FC90, and any parameter of the type table given a shape of its own
// (a ramp, a sine, steps). Every value is computed for the drive's own clock
// at the moment of the read, so a test that owns the clock knows each answer.
//
// Each live value is a parameter of the type table and is read through the
// drive's ordinary frames in both protocols; a write to it is answered as
// any write is, but leaves the live value as it is.

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "TypeTable.h"

namespace drivesim {

class DriveEngine;
class DrivePanel;
class SimulatedDrive;

// The value of a live item over time (raw values as the drive answers them,
// e.g. 5000 for 50.00 Hz of a parameter shown with two decimals).
//   const:V                 always V
//   ramp:FROM:TO:SECONDS    from FROM up (or down) to TO in SECONDS, again and again
//   sine:MEAN:AMP:SECONDS   MEAN + AMP x sin(2 pi t / SECONDS)
//   step:SECONDS:V0,V1,...  V0 for SECONDS, then V1, ..., then V0 again
// Whole values may be written in hexadecimal ("0x0405").
struct LiveShape {
    enum class Kind { Constant, Ramp, Sine, Step };
    Kind kind = Kind::Constant;
    double first = 0;  // Constant: the value; Ramp: FROM; Sine: MEAN
    double second = 0; // Ramp: TO; Sine: AMP
    double seconds = 1;
    QList<qint64> steps;

    // The value at `ms` milliseconds of the drive's clock (before 0: at 0).
    qint64 valueAt(qint64 ms) const;
};

// "FD03=sine:500:200:4" and its parts. False with the reason.
bool parseLiveShape(const QString &text, LiveShape *shape, QString *error);
struct LiveItem {
    QString comNo;
    LiveShape shape;
};
bool parseLiveItem(const QString &text, LiveItem *item, QString *error);

// From `atMs` on the alarm word holds `bits` (until the next such change).
struct AlarmChange {
    qint64 atMs = 0;
    quint32 bits = 0;
};
// "SECONDS=BITS", e.g. "5=0x0008".
bool parseAlarmChange(const QString &text, AlarmChange *change, QString *error);

// At `atMs` the drive trips with `code`: FC90 answers the code, the alarm
// word gets `alarmBits` as well, and the output stops at once.
struct TripEvent {
    qint64 atMs = 0;
    quint32 code = 0;
    quint32 alarmBits = 0x0001;
};
// "SECONDS=CODE" or "SECONDS=CODE:ALARMBITS", e.g. "12.5=16:0x0008".
bool parseTripEvent(const QString &text, TripEvent *trip, QString *error);

class DriveMonitor {
public:
    // Milliseconds on the drive's clock.
    using Clock = std::function<qint64()>;

    // Communication numbers served by the drive itself.
    static constexpr quint16 kOutputFrequency = 0xFD00;
    static constexpr quint16 kStatus = 0xFD01;
    static constexpr quint16 kFrequencyCommand = 0xFD02;
    static constexpr quint16 kTripCode = 0xFC90;
    static constexpr quint16 kAlarmWord = 0xFC91;
    // Status word bits.
    static constexpr quint32 kStatusRunning = 0x0001;

    // Default acceleration and deceleration: 10.00 Hz per second.
    static constexpr int kDefaultRampRate = 1000;

    explicit DriveMonitor(const TypeTable &table);

    // The clock; the default counts from the monitor's creation. A new clock
    // starts the output's ramp from its present reading.
    void setClock(Clock clock);
    qint64 now() const;

    // A shape for a parameter of the type table. False with the reason when
    // the number is not in the table.
    bool setLive(const QString &comNo, const LiveShape &shape, QString *error);
    void addAlarmChange(const AlarmChange &change);
    void addTrip(const TripEvent &trip);
    // Acceleration and deceleration in 0.01 Hz per second (at least 1).
    void setRampRate(int hundredthsPerSecond);
    // Bits of the status word besides the running bit (e.g. bit 10).
    void setStatusBits(quint32 bits);
    // Where the set frequency (0.01 Hz) comes from: the operation panel.
    void setFrequencySource(std::function<int()> source);

    // --- Commands, as the panel's key strobe and key code carry them -------
    void writeStrobe(quint32 value);
    void writeKey(quint32 value);
    // A change of the set frequency is coming: the ramp so far is kept.
    void beforeFrequencyChange();

    // --- State at the clock's present reading ------------------------------
    bool runCommanded();
    int outputFrequency(); // 0.01 Hz
    quint32 tripCode();
    quint32 alarmWord();
    quint32 statusWord();

    // The numbers answered live (the served numbers the table has, and every
    // shaped number), and the value of one of them now.
    QList<quint16> liveAddresses() const;
    std::optional<quint32> read(quint16 address);

    // The past trips, latest first, kept in the numbers type.xml names
    // "PastTrip0", "PastTrip1", ... (those of the type table, in that
    // order); each trip moves them on by one and takes the first place.
    QList<quint16> pastTripAddresses() const;
    void setPastTrips(const QList<quint32> &codes);
    QList<quint32> pastTrips() const;
    // A write of one of them is kept as any write is.
    void writePastTrip(quint16 address, quint32 code);

    // Told when a trip stops the drive (the panel's RUN goes out). Called
    // with the monitor locked: it must not call the monitor back.
    void setTripListener(std::function<void()> listener);

    // Called for a number that became live after the installation.
    void setHookInstaller(std::function<void(quint16)> installer);

private:
    void advance(qint64 nowMs);
    void moveOutput(qint64 toMs);
    int target() const;
    quint32 alarmAt(qint64 nowMs) const;

    mutable std::mutex m_mutex;
    TypeTable m_table;
    Clock m_clock;
    QHash<quint16, LiveShape> m_live;
    QList<AlarmChange> m_alarms;
    QList<TripEvent> m_trips; // by time
    qsizetype m_nextTrip = 0;
    std::function<int()> m_frequencySource;
    std::function<void(quint16)> m_installer;
    std::function<void()> m_tripListener;
    int m_rampRate = kDefaultRampRate;
    quint32 m_statusBits = 0;
    bool m_strobe = false;
    bool m_run = false;
    double m_output = 0;
    qint64 m_lastMs = 0;
    std::optional<TripEvent> m_tripped;
    QList<quint16> m_pastTripAddresses;
    QList<quint32> m_pastTrips;
};

// Puts the live values into a drive whose panel is installed: the served
// numbers and the shaped ones answer live, and the panel's key strobe, key
// code, frequency command and image go through the monitor first (a trip
// stops the panel's RUN, a stop command resets a trip). The past trips
// start from the values the drive holds and answer from the monitor.
std::shared_ptr<DriveMonitor> installMonitor(SimulatedDrive &drive, const TypeTable &table,
                                             const std::shared_ptr<DrivePanel> &panel);
std::shared_ptr<DriveMonitor> installMonitor(DriveEngine &engine, const TypeTable &table,
                                             const std::shared_ptr<DrivePanel> &panel);

} // namespace drivesim
