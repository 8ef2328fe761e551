#pragma once
// A serial port for tests of the link's timing rules, on a fake clock: it
// records what is written and when RTS rises and falls, lets a test feed the
// answer in pieces at chosen times, hold the output queue, or make a call
// fail. Its waits move the fake clock to the next thing that happens.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

#include "comm/SerialPort.h"
#include "support/FakeClock.h"

namespace qvl {

class FakePort final : public SerialPort {
public:
    enum class Call { SetQueueSizes, GetLineSettings, SetLineSettings, Purge, SetRts, Write, OutputQueue, InputQueue, Read };

    explicit FakePort(FakeClock &clock, QString device = QStringLiteral("fake"));

    // --- Script ---------------------------------------------------------------
    // Every later call of that kind fails.
    void failCall(Call call, bool fail = true);
    // Bytes that arrive `afterMs` milliseconds from now.
    void feed(const QByteArray &bytes, int afterMs = 0);
    // Runs at each write with the bytes written; a test answers from here.
    std::function<void(const QByteArray &request)> onWrite;
    // Milliseconds the output queue needs to empty after a write; -1: never.
    int drainMs = 0;
    // A pseudo-terminal refuses RTS.
    bool rtsSupported = true;

    // --- Record ---------------------------------------------------------------
    struct Event {
        quint32 at;
        QString what; // "write", "rts on", "rts off", "purge", "read", "close"
        QByteArray bytes;
        qint64 atUs; // the clock's microseconds
    };
    QList<Event> events;
    QList<QByteArray> writes;
    LineSettings lineSettings;
    bool closed = false;
    // Time of the n-th event of that name; -1 (as quint32) when there is none.
    quint32 timeOf(const QString &what, int nth = 0) const;
    // The same in the clock's microseconds; -1 when there is none.
    qint64 microsecondsOf(const QString &what, int nth = 0) const;
    bool hasEvent(const QString &what) const { return timeOf(what) != quint32(-1); }

    // --- SerialPort -----------------------------------------------------------
    QString device() const override { return m_device; }
    Clock &clock() override;
    bool setQueueSizes(int input, int output) override;
    bool getLineSettings(LineSettings *settings) override;
    bool setLineSettings(const LineSettings &settings) override;
    bool purge() override;
    bool purgeInput() override;
    bool setRts(bool on) override;
    bool write(const quint8 *bytes, int count) override;
    int outputQueue() override;
    int inputQueue() override;
    int read(quint8 *bytes, int max) override;
    void waitOutput(int ms) override;
    void waitInput(int ms, int have, int want) override;
    void close() override;

private:
    struct Arrival {
        quint32 at;
        QByteArray bytes;
    };
    quint32 now() const;
    void record(const QString &what, const QByteArray &bytes = QByteArray());
    void takeArrivals();
    bool failing(Call c) const { return m_failing.contains(static_cast<int>(c)); }

    FakeClock &m_clock;
    QString m_device;
    QSet<int> m_failing;
    QList<Arrival> m_arrivals;
    QByteArray m_input;
    int m_outputPending = 0;
    quint32 m_drainAt = 0;
};

} // namespace qvl
