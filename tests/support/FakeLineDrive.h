#pragma once
// The simulated drive's engine behind the fake port, on the fake clock, with
// the line rules of the simulated drive on a pseudo-terminal: the answer
// comes after the line time of request and answer (and a fault's delay), one
// request at a time (a late answer holds back the answers after it, a
// `delayed` one does not), and a request held on its way (a `held` fault)
// holds back the requests behind it. Each request's times are kept, so that a
// test knows exactly how late the drive answered it.
//
// Header only: a test program that includes it links the simulated drive.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "DriveEngine.h"
#include "TypeTable.h"
#include "comm/Link.h"
#include "support/FakeClock.h"
#include "support/FakePort.h"

namespace qvl::test {

class FakeLineDrive {
public:
    // What became of one request.
    struct Request {
        drivesim::LoggedRequest log;
        QByteArray frame;
        qint64 sentUs = 0;      // written (the fake port's clock)
        qint64 answeredUs = -1; // the last byte of its answer arrives; -1: none
        // Milliseconds from its sending to its answer; -1: none.
        int answerMs() const { return answeredUs < 0 ? -1 : static_cast<int>((answeredUs - sentUs + 999) / 1000); }
    };

    FakeLineDrive(FakeClock &clock, const drivesim::DriveConfig &config, const drivesim::TypeTable &table)
        : engine(config, table), m_clock(clock)
    {
        drivesim::DriveConfig c = config;
        c.lineTime = true;
        engine.setConfig(c);
    }

    // Every open of a port gives the one fake port wired to this drive, as
    // a pseudo-terminal is the same line each time it is opened: what the
    // drive still sends arrives after an open too.
    void serveEveryPort()
    {
        setPortOpener([this](const QString &device, QString *) -> std::shared_ptr<SerialPort> {
            if (!port) {
                port = std::make_shared<FakePort>(m_clock, device);
                port->onWrite = [this](const QByteArray &frame) { received(frame); };
            }
            return port;
        });
    }

    void clearRequests() { requests.clear(); }

    drivesim::DriveEngine engine;
    std::shared_ptr<FakePort> port;
    QList<Request> requests;

private:
    struct Pending {
        qint64 dueUs;
        bool holdsBack;
    };

    void received(const QByteArray &frame)
    {
        const qint64 now = m_clock.microseconds();
        // Behind a held request this one waits its turn; a `held` fault holds
        // it from then on.
        const qint64 start = qMax(now, m_heldUntilUs);
        const int holdMs = engine.takeHold(frame);
        const qint64 actAt = start + holdMs * 1000LL;
        if (holdMs > 0 || m_heldUntilUs > now)
            m_heldUntilUs = actAt;

        QList<drivesim::Emission> out;
        Request r;
        r.log = engine.handle(frame, true, &out);
        r.frame = frame;
        r.sentUs = now;
        // One request at a time: an answer still to go out goes first.
        qint64 busyUntil = 0;
        for (const Pending &p : m_pending)
            if (p.holdsBack && p.dueUs > actAt)
                busyUntil = qMax(busyUntil, p.dueUs);
        const qint64 heldUs = out.isEmpty() ? 0 : qMax<qint64>(0, busyUntil - (actAt + out.first().delayUs));
        for (const drivesim::Emission &e : out) {
            // The fake port counts whole milliseconds.
            const qint64 dueMs = (actAt + e.delayUs + heldUs + 999) / 1000;
            m_pending.append({dueMs * 1000, e.holdsBack});
            port->feed(e.bytes, static_cast<int>(dueMs - m_clock.tickCount()));
            r.answeredUs = qMax(r.answeredUs, dueMs * 1000);
        }
        m_pending.removeIf([now](const Pending &p) { return p.dueUs <= now; });
        requests.append(r);
    }

    FakeClock &m_clock;
    QList<Pending> m_pending;
    qint64 m_heldUntilUs = 0;
};

} // namespace qvl::test
