#pragma once
// The simulated drive on pseudo-terminals: a thread of its own reads the
// requests from each terminal's master side, answers by the drive's settings
// and keeps a log. The drive holds a descriptor of each terminal's slave side
// open, so that a program opening and closing the terminal never hangs it
// up, and reads there the line settings that program set: a frame sent at
// another baud rate, data size or parity gets no answer, as on a real line.
// It answers one request at a time on each line: an answer that is late
// holds back the answers to the requests after it, and a request held on
// its way (a `held` fault) the requests behind it.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DriveEngine.h"

namespace drivesim {

class SimulatedDrive {
public:
    SimulatedDrive(const DriveConfig &config, const TypeTable &table);
    ~SimulatedDrive();
    SimulatedDrive(const SimulatedDrive &) = delete;
    SimulatedDrive &operator=(const SimulatedDrive &) = delete;

    // Opens the first pseudo-terminal and starts serving.
    bool start(QString *error);
    // Another pseudo-terminal served by the same drive; its path, or empty.
    QString addPort(QString *error);
    void stop();

    QString portPath(int port = 0) const;
    // The drive's own descriptor on the slave side (tests read its flags).
    int slaveFd(int port = 0) const;

    // Every request is also written to this file, one line each.
    bool setLogFile(const QString &path, QString *error);

    // A pulled cable: nothing reaches the drive.
    void setConnected(bool connected);
    void setPortConnected(int port, bool connected);

    void setConfig(const DriveConfig &config);
    DriveConfig config() const;

    void addFault(const Fault &fault);
    void clearFaults();
    void setHook(quint16 address, const RegisterHook &hook);
    void setWriteEffect(quint16 address, const WriteEffect &effect);
    void queueReads(quint16 address, const QList<quint32> &values);

    quint32 ram(quint16 address) const;
    quint32 eeprom(quint16 address) const;
    void setValue(quint16 address, quint32 value);

    // The next `times` reads (or writes) of a number get no answer.
    void failRead(quint16 address, int times = 1);
    void failWrite(quint16 address, int times = 1);

    QList<LoggedRequest> requests() const;
    // The writes the drive answered, in order: "W" (EEPROM and RAM) and "P"
    // (RAM only) apart. MODBUS-RTU has one write (function 6), logged as "W".
    QList<LoggedRequest> writes() const;
    // The same as "W 0001=5" / "P FB91=1" lines.
    QStringList writeLog() const;
    void clearRequests();
    // How late the drive's own thread sent its answers: the microseconds
    // past the moment each was due (the end of its line time, or the time a
    // fault named), summed, and their number (each piece of an answer in
    // pieces counts); cleared with the log.
    struct Lateness {
        qint64 totalUs = 0;
        int answers = 0;
    };
    Lateness answerLateness() const;
    // Waits until at least `count` requests are logged; false at the time-out.
    bool waitForRequests(int count, int timeoutMs) const;

private:
    struct Port;
    struct Pending;

    bool openPort(QString *error);
    void run();
    void wake();
    void receive(size_t port, qint64 nowUs);
    void takeFrames(size_t port, qint64 nowUs);
    void releaseHeld(size_t port, qint64 nowUs);
    void actOn(size_t port, const QByteArray &frame, bool lineOk, qint64 nowUs);
    bool lineMatches(const Port &port) const;
    void watchExclusive();
    void logRequest(LoggedRequest log);
    qint64 silenceUs() const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_logged;
    DriveEngine m_engine;
    std::vector<std::unique_ptr<Port>> m_ports;
    std::vector<Pending> m_pending;
    QList<LoggedRequest> m_log;
    Lateness m_lateness;
    std::unique_ptr<QFile> m_logFile;
    std::thread m_thread;
    std::thread m_exclusiveWatch;
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    std::atomic<bool> m_stop{false};
    int m_wakeFd = -1;
    qint64 m_startUs = 0;
};

// A symbolic link at `linkPath` to `target`, replacing an older link (never
// another kind of file).
bool placeLink(const QString &linkPath, const QString &target, QString *error);

} // namespace drivesim
