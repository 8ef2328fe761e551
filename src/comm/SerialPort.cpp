#include "comm/SerialPort.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Log.h"

namespace qvl {

namespace {

struct SpeedEntry {
    int baud;
    speed_t code;
};
constexpr SpeedEntry kSpeeds[] = {
    {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200},
    {230400, B230400},
};

speed_t speedCode(int baud)
{
    for (const SpeedEntry &e : kSpeeds)
        if (e.baud == baud)
            return e.code;
    return B0;
}

int baudOf(speed_t code)
{
    for (const SpeedEntry &e : kSpeeds)
        if (e.code == code)
            return e.baud;
    return 0;
}

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// Why a device that exists may not be opened by this user.
void logNoRights(const QString &device, int e)
{
    QString detail;
    struct stat st {};
    if (::stat(device.toLocal8Bit().constData(), &st) == 0) {
        const struct group *g = ::getgrgid(st.st_gid);
        const QString group = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
        detail = QStringLiteral(" The device belongs to the group \"%1\" (mode %2); a user who is not in "
                                "that group cannot open it.")
                     .arg(group)
                     .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    }
    logWarningOnce(QStringLiteral("serial-rights:") + device,
                   QStringLiteral("Serial device %1 cannot be opened: %2.%3").arg(device, errnoText(e), detail));
}

// Waits for an event on fd, at most `us` microseconds.
void pollFor(Clock &clock, int fd, short events, long us)
{
    pollfd p{fd, events, 0};
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    const int r = ::ppoll(&p, 1, &ts, nullptr);
    // A hung-up line reports at once: do not spin on it.
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        clock.sleepMicroseconds(qMin(us, 1000L));
}

// True when a descriptor other than `own` (of this process) is open on the
// terminal device `rdev`, in this process or another that we may look at.
bool deviceHeldElsewhere(dev_t rdev, int own)
{
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        const QString fdDir = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            if (pid == self && fd.toInt() == own)
                continue;
            struct stat st {};
            if (::stat(QFile::encodeName(fdDir + u'/' + fd).constData(), &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == rdev)
                return true;
        }
    }
    return false;
}

// What tells a link apart from an earlier one at the same path: its node
// and the moment it was made.
quint64 linkStamp(const struct stat &link)
{
    return static_cast<quint64>(link.st_ino) * 1000003u ^
           (static_cast<quint64>(link.st_ctim.tv_sec) * 1000000000u + static_cast<quint64>(link.st_ctim.tv_nsec));
}

} // namespace

std::shared_ptr<SerialPort> TermiosPort::open(const QString &device, QString *why)
{
    const int fd = openDevice(device, why);
    if (fd < 0)
        return nullptr;
    auto port = std::shared_ptr<TermiosPort>(new TermiosPort(fd, device));
    port->getLineSettings(&port->m_settings);
    port->noteDevice();
    return port;
}

void TermiosPort::noteDevice()
{
    struct stat st {};
    // Unix98 pseudo-terminal slaves have the majors 136 to 143.
    m_pty = ::fstat(m_fd, &st) == 0 && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
    struct stat link {};
    m_viaLink = ::lstat(m_device.toLocal8Bit().constData(), &link) == 0 && S_ISLNK(link.st_mode);
    m_linkStamp = m_viaLink ? linkStamp(link) : 0;
}

bool TermiosPort::mayComeBack() const
{
    // A device comes back under its name (a USB adapter plugged in again).
    // A pseudo-terminal does not: its number goes to the next terminal that
    // any program opens, so only a link put in place anew (the simulated
    // drive started again on the same link) leads to it again.
    if (!m_pty)
        return true;
    struct stat link {};
    return m_viaLink && ::lstat(m_device.toLocal8Bit().constData(), &link) == 0 && S_ISLNK(link.st_mode) &&
           linkStamp(link) != m_linkStamp;
}

int TermiosPort::openDevice(const QString &device, QString *why)
{
    const QByteArray path = device.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == EACCES || e == EPERM)
            logNoRights(device, e);
        if (why)
            *why = errnoText(e);
        return -1;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        if (why)
            *why = QStringLiteral("not a serial device");
        return -1;
    }
    // Another program holds the device exclusively (only root gets this far).
    // A program that was killed could not clear its exclusive mode: where no
    // one else has the device open any more, the mode is stale and goes.
    int exclusive = 0;
    struct stat st {};
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive && ::fstat(fd, &st) == 0 &&
        !deviceHeldElsewhere(st.st_rdev, fd)) {
        logInfo(QStringLiteral("%1 was left in exclusive mode by a program that has ended; the mode is cleared.")
                    .arg(device));
        ::ioctl(fd, TIOCNXCL);
        exclusive = 0;
    }
    if (exclusive) {
        ::close(fd);
        if (why)
            *why = errnoText(EBUSY);
        return -1;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int e = errno;
        ::close(fd);
        if (why)
            *why = errnoText(e);
        return -1;
    }
    // USB adapters hold received bytes for a while unless asked not to.
    struct serial_struct ss {};
    if (::ioctl(fd, TIOCGSERIAL, &ss) == 0 && !(ss.flags & ASYNC_LOW_LATENCY)) {
        ss.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd, TIOCSSERIAL, &ss);
    }
    return fd;
}

bool TermiosPort::takeUpAgain()
{
    if (m_fd >= 0) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return true;
        // The device went away under the open port (a USB adapter pulled, the
        // other end of a pseudo-terminal closed). Its descriptor is given up
        // at once, so that the device, when it comes back, gets its old name.
        logWarning(m_pty && !m_viaLink
                       ? QStringLiteral("Serial device %1 is gone; a pseudo-terminal does not come back under "
                                        "its name.")
                             .arg(m_device)
                       : QStringLiteral("Serial device %1 is gone; it is opened again when it comes back.")
                             .arg(m_device));
        closeDevice();
        m_lost = true;
    }
    if (!m_lost || !mayComeBack())
        return false;
    QString why;
    const int fd = openDevice(m_device, &why);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_noModemLines = false;
    const LineSettings wanted = m_settings;
    if (!setLineSettings(wanted)) {
        closeDevice();
        return false;
    }
    m_lost = false;
    noteDevice();
    logInfo(QStringLiteral("Serial device %1 is back and open again.").arg(m_device));
    return true;
}

TermiosPort::~TermiosPort()
{
    close();
}

Clock &TermiosPort::clock()
{
    static SystemClock realTime;
    return realTime;
}

bool TermiosPort::setQueueSizes(int, int)
{
    // The tty layer sizes its own buffers.
    return m_fd >= 0;
}

bool TermiosPort::getLineSettings(LineSettings *s)
{
    termios t{};
    if (m_fd < 0 || ::tcgetattr(m_fd, &t) != 0)
        return false;
    s->baudRate = baudOf(::cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5:
        s->dataBits = 5;
        break;
    case CS6:
        s->dataBits = 6;
        break;
    case CS7:
        s->dataBits = 7;
        break;
    default:
        s->dataBits = 8;
        break;
    }
    s->stopBits = (t.c_cflag & CSTOPB) ? LineSettings::StopBits::Two : LineSettings::StopBits::One;
    // A pseudo-terminal clears PARENB (and forces 8 data bits) whatever was
    // set; the input parity check that goes with the parity stays.
    if (!(t.c_cflag & PARENB) && !(t.c_iflag & INPCK))
        s->parity = LineSettings::Parity::None;
    else
        s->parity = (t.c_cflag & PARODD) ? LineSettings::Parity::Odd : LineSettings::Parity::Even;
    return true;
}

bool TermiosPort::setLineSettings(const LineSettings &s)
{
    termios t{};
    if (m_fd < 0 || ::tcgetattr(m_fd, &t) != 0)
        return false;
    const speed_t speed = speedCode(s.baudRate);
    if (speed == B0 || (s.dataBits != 7 && s.dataBits != 8))
        return false;

    // Raw bytes both ways; the sum and the CRC catch what the line spoils.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    t.c_cflag |= CLOCAL | CREAD | (s.dataBits == 7 ? CS7 : CS8);
    if (s.parity != LineSettings::Parity::None) {
        // A byte with a parity error is read as 0, which the checks catch.
        t.c_cflag |= PARENB | (s.parity == LineSettings::Parity::Odd ? PARODD : 0);
        t.c_iflag |= INPCK;
    }
    // The line has no one and a half stop bits: two are sent, which every
    // receiver accepts.
    if (s.stopBits != LineSettings::StopBits::One)
        t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // A request of which the device can take nothing new is refused with
    // EINVAL by some kernels (a pseudo-terminal has no parity or data size
    // to set): what counts is what the port runs at afterwards.
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0 && errno != EINVAL)
        return false;

    // Drivers take the speeds they can and say nothing: compare. The data
    // size is not compared: a pseudo-terminal always reports 8 bits.
    LineSettings back;
    if (!getLineSettings(&back))
        return false;
    const auto stop = s.stopBits == LineSettings::StopBits::One ? LineSettings::StopBits::One
                                                                : LineSettings::StopBits::Two;
    if (back.baudRate != s.baudRate || back.parity != s.parity || back.stopBits != stop)
        return false;
    back.dataBits = s.dataBits;
    m_settings = back;
    return true;
}

bool TermiosPort::purge()
{
    m_pending.clear();
    m_received.clear();
    // Every exchange begins here: a device that went away is looked for.
    return takeUpAgain() && ::tcflush(m_fd, TCIOFLUSH) == 0;
}

bool TermiosPort::purgeInput()
{
    m_received.clear();
    return m_fd >= 0 && ::tcflush(m_fd, TCIFLUSH) == 0;
}

bool TermiosPort::setRts(bool on)
{
    if (m_fd < 0 || m_noModemLines)
        return false;
    int bits = TIOCM_RTS;
    if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return true;
    // A device without modem lines (a pseudo-terminal) will not get them.
    if (errno == ENOTTY || errno == EINVAL)
        m_noModemLines = true;
    return false;
}

void TermiosPort::flushPending()
{
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, static_cast<qsizetype>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
}

bool TermiosPort::write(const quint8 *bytes, int count)
{
    if (m_fd < 0)
        return false;
    m_pending.append(reinterpret_cast<const char *>(bytes), count);
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, static_cast<qsizetype>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            m_pending.clear();
            return false;
        }
        break; // the rest goes out while the output queue is watched
    }
    return true;
}

int TermiosPort::outputQueue()
{
    if (m_fd < 0)
        return -1;
    flushPending();
    int queued = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0)
        queued = 0;
    return queued + static_cast<int>(m_pending.size());
}

int TermiosPort::inputQueue()
{
    int waiting = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &waiting) != 0)
        return -1;
    return static_cast<int>(m_received.size()) + waiting;
}

int TermiosPort::readDevice(quint8 *bytes, int max)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, bytes, static_cast<size_t>(max));
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return 0;
        return -1;
    }
}

int TermiosPort::read(quint8 *bytes, int max)
{
    if (m_fd < 0)
        return -1;
    const int kept = static_cast<int>(qMin<qsizetype>(max, m_received.size()));
    std::memcpy(bytes, m_received.constData(), static_cast<size_t>(kept));
    m_received.remove(0, kept);
    if (kept == max)
        return kept;
    const int n = readDevice(bytes + kept, max - kept);
    return n < 0 ? (kept > 0 ? kept : -1) : kept + n;
}

int TermiosPort::charTimeUs() const
{
    const int baud = m_settings.baudRate > 0 ? m_settings.baudRate : 9600;
    const int bits = 1 + m_settings.dataBits + (m_settings.parity == LineSettings::Parity::None ? 0 : 1)
                     + (m_settings.stopBits == LineSettings::StopBits::One ? 1 : 2);
    return bits * 1000000 / baud;
}

void TermiosPort::waitOutput(int ms)
{
    if (ms <= 0 || m_fd < 0)
        return;
    const long limit = static_cast<long>(ms) * 1000;
    if (!m_pending.isEmpty()) {
        // Until the driver takes the rest.
        pollFor(clock(), m_fd, POLLOUT, limit);
        return;
    }
    // What the driver holds leaves at the line's pace: one wait for all of
    // it, not one a character. (tcdrain would wait without a time-out.)
    int queued = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
        return;
    clock().sleepMicroseconds(qMin(limit, qMax(100L, static_cast<long>(queued) * charTimeUs())));
}

void TermiosPort::waitInput(int ms, int have, int want)
{
    if (ms <= 0 || m_fd < 0)
        return;
    // What came is taken from the device and kept for the next read, so
    // that the wait ends with the next bytes, not at once.
    if (have > 0 && have < want) {
        quint8 buf[256];
        const int n = readDevice(buf, static_cast<int>(sizeof buf));
        if (n > 0)
            m_received.append(reinterpret_cast<const char *>(buf), n);
        if (m_received.size() >= want)
            return;
    }
    pollFor(clock(), m_fd, POLLIN, static_cast<long>(ms) * 1000);
}

void TermiosPort::closeDevice()
{
    if (m_fd < 0)
        return;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
    m_received.clear();
}

void TermiosPort::close()
{
    closeDevice();
    m_lost = false;
}

} // namespace qvl
