#pragma once
// The serial port as the link uses it: line settings, purge, RTS, a write
// that is not waited for, the output and input queue counts, reads, and short
// waits on the port. TermiosPort is the real device; in tests of the timing
// rules the test support's FakePort stands for it.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace qvl {

class Clock;

struct LineSettings {
    enum class StopBits { One, OneAndHalf, Two };
    enum class Parity { None, Even, Odd };

    int baudRate = 19200;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;
    Parity parity = Parity::Even;

    bool operator==(const LineSettings &) const = default;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    virtual QString device() const = 0;
    // The clock the port's waits run on; the transaction measures its
    // time-outs with it.
    virtual Clock &clock() = 0;

    // The driver's queue sizes (a no-op where the driver has no such setting).
    virtual bool setQueueSizes(int input, int output) = 0;
    virtual bool getLineSettings(LineSettings *settings) = 0;
    virtual bool setLineSettings(const LineSettings &settings) = 0;
    // Discards what waits in the output queue, then what waits in the input queue.
    virtual bool purge() = 0;
    // Discards what waits in the input queue.
    virtual bool purgeInput() = 0;
    virtual bool setRts(bool on) = 0;
    // Starts sending; does not wait. False when the port refused the bytes.
    virtual bool write(const quint8 *bytes, int count) = 0;
    // Bytes not yet sent, or -1 on error.
    virtual int outputQueue() = 0;
    // Bytes received and waiting, or -1 on error.
    virtual int inputQueue() = 0;
    // Reads up to `max` waiting bytes; the number read, or -1 on error.
    virtual int read(quint8 *bytes, int max) = 0;
    // Waits at most `ms` milliseconds for the output queue to empty: for the
    // driver to take what the port still holds, or for the line time of what
    // the driver holds.
    virtual void waitOutput(int ms) = 0;
    // Waits at most `ms` milliseconds for more input; `have` bytes are
    // waiting and `want` are needed.
    virtual void waitInput(int ms, int have, int want) = 0;
    virtual void close() = 0;
};

// A port that hands every call on to another; a port that looks at or
// changes what passes overrides only those calls.
class ForwardingPort : public SerialPort {
public:
    explicit ForwardingPort(std::shared_ptr<SerialPort> inner) : m_inner(std::move(inner)) {}

    QString device() const override { return m_inner->device(); }
    Clock &clock() override { return m_inner->clock(); }
    bool setQueueSizes(int input, int output) override { return m_inner->setQueueSizes(input, output); }
    bool getLineSettings(LineSettings *s) override { return m_inner->getLineSettings(s); }
    bool setLineSettings(const LineSettings &s) override { return m_inner->setLineSettings(s); }
    bool purge() override { return m_inner->purge(); }
    bool purgeInput() override { return m_inner->purgeInput(); }
    bool setRts(bool on) override { return m_inner->setRts(on); }
    bool write(const quint8 *bytes, int count) override { return m_inner->write(bytes, count); }
    int outputQueue() override { return m_inner->outputQueue(); }
    int inputQueue() override { return m_inner->inputQueue(); }
    int read(quint8 *bytes, int max) override { return m_inner->read(bytes, max); }
    void waitOutput(int ms) override { m_inner->waitOutput(ms); }
    void waitInput(int ms, int have, int want) override { m_inner->waitInput(ms, have, want); }
    void close() override { m_inner->close(); }

private:
    std::shared_ptr<SerialPort> m_inner;
};

// Opens a device (a path such as /dev/ttyUSB0) for reading and writing,
// exclusively. On failure returns nullptr and the reason in *why.
using PortOpener = std::function<std::shared_ptr<SerialPort>(const QString &device, QString *why)>;

// The real serial device through termios.
class TermiosPort final : public SerialPort {
public:
    ~TermiosPort() override;

    // Opens with O_NOCTTY|O_NONBLOCK and takes exclusive use (TIOCEXCL); a
    // device that another program holds exclusively is refused. Asks for
    // low-latency mode where the driver offers it. A device that exists but
    // may not be opened by this user is logged with the reason.
    static std::shared_ptr<SerialPort> open(const QString &device, QString *why);

    QString device() const override { return m_device; }
    Clock &clock() override;
    bool setQueueSizes(int input, int output) override;
    bool getLineSettings(LineSettings *settings) override;
    bool setLineSettings(const LineSettings &settings) override;
    // Each exchange purges first: a device that went away under the open
    // port (a USB adapter pulled out, a pseudo-terminal's other end closed)
    // is let go here, and opened again by the same path with the same line
    // settings at the first purge after it is back (a pseudo-terminal only
    // through a link put in place anew). The log says once that it went and
    // once that it came back.
    bool purge() override;
    bool purgeInput() override;
    bool setRts(bool on) override;
    bool write(const quint8 *bytes, int count) override;
    int outputQueue() override;
    int inputQueue() override;
    int read(quint8 *bytes, int max) override;
    void waitOutput(int ms) override;
    void waitInput(int ms, int have, int want) override;
    // Clears the exclusive mode (TIOCNXCL) before closing: the device may
    // stay open elsewhere and would refuse every later open but root's.
    void close() override;

    int fd() const { return m_fd; }

private:
    TermiosPort(int fd, QString device) : m_fd(fd), m_device(std::move(device)) {}
    // Opens and readies the device (exclusive, low latency); -1 with *why.
    static int openDevice(const QString &device, QString *why);
    // Lets go of a device that went away, opens it again once it is back;
    // true with the device open.
    bool takeUpAgain();
    // Notes what the open device is: a pseudo-terminal, reached through a link.
    void noteDevice();
    // Whether the path may lead to the lost device again.
    bool mayComeBack() const;
    void closeDevice();
    void flushPending();
    int charTimeUs() const;
    int readDevice(quint8 *bytes, int max);

    int m_fd = -1;
    QString m_device;
    QByteArray m_pending;  // bytes the driver did not take yet
    QByteArray m_received; // bytes taken from the driver during a wait, not read yet
    bool m_noModemLines = false; // RTS was refused as a device without modem lines refuses it
    bool m_lost = false;         // the device went away; it is opened again once it is back
    bool m_pty = false;          // a pseudo-terminal
    bool m_viaLink = false;      // opened through a symbolic link...
    quint64 m_linkStamp = 0;     // ...this one (its node and when it was made)
    LineSettings m_settings;
};

} // namespace qvl

