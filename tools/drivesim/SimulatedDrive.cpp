/*
 * Puts a drive engine behind pseudo-terminals, so that a program can talk to it as over a serial
 * line. One thread does the line work: it collects bytes, cuts them into frames, hands these to
 * the engine, queues the answers with a due time and writes them when that time comes. A second
 * thread looks after the terminals' exclusive mode. m_mutex guards the ports, the engine, the
 * queue and the log, and public calls take it too. stop() joins both threads before it closes any
 * descriptor they use.
 */
#include "SimulatedDrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace drivesim {

// The drive works on the master end. It keeps the slave end open as well, so the line does not
// hang up when the program closes its side, and lineMatches() can read the program's settings
// there.
struct SimulatedDrive::Port {
    int master = -1;
    int slave = -1;
    QString path;
    QByteArray rx;
    // The silence that ends an incomplete frame is measured from here.
    qint64 lastRxUs = 0;
    qint64 rxStartUs = 0;  // the first bytes of what rx holds came then
    qint64 lastTxUs = -1;  // the last answer went out then
    bool connected = true;
    // Requests that have not reached the drive yet (a `held` fault), in
    // order: the first one is acted on at actAtUs, those behind it after it.
    struct HeldRequest {
        QByteArray frame;
        // Taken when the frame arrived; settings changed while it is held do not alter it.
        bool lineOk;
        qint64 actAtUs; // -1: not yet at the head
    };
    std::deque<HeldRequest> held;
};

// One piece of an answer waiting for its time. With holdsBack set, later answers on the same port
// queue behind it. The port index stays valid because ports are only appended until stop() clears
// ports and queue together.
struct SimulatedDrive::Pending {
    size_t port;
    qint64 dueUs;
    QByteArray bytes;
    bool holdsBack = true;
};

namespace {

// A steady clock, so setting the system time cannot shift due times or silences. All times ending
// in Us that are points in time use it.
qint64 nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

speed_t speedCode(int baud)
{
    switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    // For an unlisted speed lineMatches() then succeeds only if the terminal itself reports B0.
    default: return B0;
    }
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The master does not block: when its buffer is full the write fails and the loop ends, instead of
// stopping the line thread while it holds m_mutex.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // nobody reads the line: the rest is lost, as on a wire
    }
}

// How long before an answer is due its thread stops sleeping and watches
// the clock instead.
constexpr qint64 kAnswerSpinUs = 200;

// How often the terminals' exclusive mode is looked at.
constexpr int kExclusiveCheckMs = 100;

// Whether process `pid` has terminal `rdev` open, leaving out descriptor
// `ownFd` of this process (the drive's own).
bool holdsTerminal(qint64 pid, dev_t rdev, int ownFd)
{
    const bool self = pid == ::getpid();
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    // QDir::System is needed because a descriptor's link leads to a device file here, which
    // QDir::Files alone leaves out. A process whose folder cannot be read gives an empty list and
    // counts as not holding the terminal.
    const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        // The number is compared for this process only; the same number in another process is an
        // unrelated descriptor.
        if (self && fd.toInt() == ownFd)
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(fdDir + u'/' + fd).constData(), &st) == 0 && S_ISCHR(st.st_mode) &&
            st.st_rdev == rdev)
            return true;
    }
    return false;
}

// A process (that we may look at) with terminal `rdev` open besides the
// drive's own descriptor: this process first, the cheap look; 0 for none.
qint64 terminalHolder(dev_t rdev, int ownFd)
{
    const qint64 self = ::getpid();
    if (holdsTerminal(self, rdev, ownFd))
        return self;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && pid != self && holdsTerminal(pid, rdev, ownFd))
            return pid;
    }
    return 0;
}

bool exclusiveMode(int fd)
{
    int exclusive = 0;
    return fd >= 0 && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

} // namespace

// A program that opened the terminal in exclusive mode and was killed could
// not clear the mode, and every later open but root's would fail while the
// drive keeps its side open. A watch of its own (apart from the line, which
// it must never slow down) clears the mode once no one that could have set
// it holds the terminal any more.
void SimulatedDrive::watchExclusive()
{
    std::map<int, qint64> holders; // per terminal: a process seen holding it (0: none known)
    while (!m_stop) {
        {
            // Sleeps for one interval, or less if stop() signals; the predicate also covers a stop
            // set before the wait began.
            std::unique_lock<std::mutex> lock(m_watchMutex);
            m_watchWake.wait_for(lock, std::chrono::milliseconds(kExclusiveCheckMs), [this] { return m_stop.load(); });
        }
        if (m_stop)
            break;
        std::vector<int> slaves;
        {
            // Only the descriptors are copied under the lock, so the slow search through /proc
            // does not hold up the line thread. They stay open because stop() joins this thread
            // before closing them.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto &p : m_ports)
                slaves.push_back(p->slave);
        }
        for (int fd : slaves) {
            qint64 &seen = holders[fd];
            struct stat st {};
            if (!exclusiveMode(fd) || ::fstat(fd, &st) != 0) {
                seen = 0;
                continue;
            }
            // As long as the process seen last still has the terminal open, one look at it is
            // enough and the full search is spared.
            if (seen != 0 && holdsTerminal(seen, st.st_rdev, fd))
                continue;
            seen = terminalHolder(st.st_rdev, fd);
            if (seen == 0)
                ::ioctl(fd, TIOCNXCL);
        }
    }
}

SimulatedDrive::SimulatedDrive(const DriveConfig &config, const TypeTable &table) : m_engine(config, table) {}

SimulatedDrive::~SimulatedDrive()
{
    stop();
}

// The caller holds m_mutex. On failure the descriptors opened so far are closed and no port is
// added.
bool SimulatedDrive::openPort(QString *error)
{
    auto port = std::make_unique<Port>();
    port->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (port->master < 0 || ::grantpt(port->master) != 0 || ::unlockpt(port->master) != 0) {
        if (error)
            *error = QStringLiteral("pseudo-terminal: %1").arg(errnoText());
        if (port->master >= 0)
            ::close(port->master);
        return false;
    }
    char name[128];
    if (::ptsname_r(port->master, name, sizeof name) != 0) {
        if (error)
            *error = QStringLiteral("pseudo-terminal name: %1").arg(errnoText());
        ::close(port->master);
        return false;
    }
    ::fcntl(port->master, F_SETFL, ::fcntl(port->master, F_GETFL) | O_NONBLOCK);
    port->path = QString::fromLocal8Bit(name);
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    port->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (port->slave < 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(port->path, errnoText());
        ::close(port->master);
        return false;
    }
    // Raw mode is needed for binary frames: otherwise the terminal would echo the drive's answers
    // back to it as input, and would edit or translate some bytes.
    termios t{};
    if (::tcgetattr(port->slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(port->slave, TCSANOW, &t);
    }
    m_ports.push_back(std::move(port));
    return true;
}

bool SimulatedDrive::start(QString *error)
{
    // Calling it on a running drive changes nothing and reports success.
    if (m_thread.joinable())
        return true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ports made by addPort() before the start are kept; one is opened here only if there is
        // none.
        if (m_ports.empty() && !openPort(error))
            return false;
    }
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        if (error)
            *error = QStringLiteral("eventfd: %1").arg(errnoText());
        return false;
    }
    // Set before the threads start, since they read both: the start time is the zero of the log's
    // times, and a stop flag left from an earlier run would end them at once.
    m_startUs = nowUs();
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    m_exclusiveWatch = std::thread([this] { watchExclusive(); });
    return true;
}

QString SimulatedDrive::addPort(QString *error)
{
    QString path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!openPort(error))
            return QString();
        path = m_ports.back()->path;
    }
    // The line thread polls a list made before this port existed. Waking it makes it build a new
    // one now rather than after its timeout of up to a second.
    wake();
    return path;
}

// Works on a drive that was never started too: the joins are skipped and ports from addPort() are
// closed. Answers still waiting are dropped, and a later start() opens a new terminal, while the
// request log stays.
void SimulatedDrive::stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        wake();
        m_thread.join();
    }
    if (m_exclusiveWatch.joinable()) {
        {
            // The flag is set under the watch's mutex so that the signal cannot fall between its
            // check of the flag and its going to sleep, where it would be missed.
            std::lock_guard<std::mutex> lock(m_watchMutex);
            m_stop = true;
        }
        m_watchWake.notify_all();
        m_exclusiveWatch.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &p : m_ports) {
        ::close(p->master);
        ::close(p->slave);
    }
    m_ports.clear();
    m_pending.clear();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
    m_logFile.reset();
}

// The event counter ends the line thread's poll, and stays set if the thread is not polling just
// then. Before start() there is no descriptor and nothing to do.
void SimulatedDrive::wake()
{
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

QString SimulatedDrive::portPath(int port) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return port >= 0 && static_cast<size_t>(port) < m_ports.size() ? m_ports[static_cast<size_t>(port)]->path
                                                                  : QString();
}

// The descriptor still belongs to the drive, which closes it in stop(); the caller must not close
// it.
int SimulatedDrive::slaveFd(int port) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return port >= 0 && static_cast<size_t>(port) < m_ports.size() ? m_ports[static_cast<size_t>(port)]->slave : -1;
}

bool SimulatedDrive::setLogFile(const QString &path, QString *error)
{
    // Opened before the old file is replaced, so a failure leaves the current log in use. Existing
    // content is kept and appended to.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file->errorString());
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logFile = std::move(file);
    return true;
}

// Acts on the ports that exist now; one added later starts connected.
void SimulatedDrive::setConnected(bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &p : m_ports)
        p->connected = connected;
}

void SimulatedDrive::setPortConnected(int port, bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (port >= 0 && static_cast<size_t>(port) < m_ports.size())
        m_ports[static_cast<size_t>(port)]->connected = connected;
}

void SimulatedDrive::setConfig(const DriveConfig &config)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.setConfig(config);
}

DriveConfig SimulatedDrive::config() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_engine.config();
}

void SimulatedDrive::addFault(const Fault &fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.addFault(fault);
}

void SimulatedDrive::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.clearFaults();
}

// The engine is used under m_mutex, which is not recursive: a hook it runs must not call this
// class's locking methods, or the line thread would block on itself.
void SimulatedDrive::setHook(quint16 address, const RegisterHook &hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.setHook(address, hook);
}

void SimulatedDrive::setWriteEffect(quint16 address, const WriteEffect &effect)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.setWriteEffect(address, effect);
}

void SimulatedDrive::queueReads(quint16 address, const QList<quint32> &values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.queueReads(address, values);
}

quint32 SimulatedDrive::ram(quint16 address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_engine.ram(address);
}

quint32 SimulatedDrive::eeprom(quint16 address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_engine.eeprom(address);
}

void SimulatedDrive::setValue(quint16 address, quint32 value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.setValue(address, value);
}

// Takes no lock itself because addFault() does.
void SimulatedDrive::failRead(quint16 address, int times)
{
    addFault(Fault::silence(times).on(address).reads());
}

void SimulatedDrive::failWrite(quint16 address, int times)
{
    addFault(Fault::silence(times).on(address).writes());
}

// Keeps the write requests ('W' and 'P') with the verdict "answered", so a write that a fault
// swallowed is not among them.
QList<LoggedRequest> SimulatedDrive::writes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<LoggedRequest> out;
    for (const LoggedRequest &r : m_log)
        if ((r.command == 'W' || r.command == 'P') && r.verdict == QLatin1String("answered"))
            out.append(r);
    return out;
}

QStringList SimulatedDrive::writeLog() const
{
    QStringList lines;
    // writes() takes the lock and returns a copy, so this method must not hold it.
    for (const LoggedRequest &r : writes())
        lines.append(QStringLiteral("%1 %2=%3").arg(QLatin1Char(r.command)).arg(r.number()).arg(r.value));
    return lines;
}

QList<LoggedRequest> SimulatedDrive::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void SimulatedDrive::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
    m_lateness = Lateness();
}

SimulatedDrive::Lateness SimulatedDrive::answerLateness() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lateness;
}

// `count` is the size of the whole log, not the number of new requests: call clearRequests() first
// to count from zero. The wait releases m_mutex, without which the line thread could not log.
// False means the time ran out.
bool SimulatedDrive::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_logged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return m_log.size() >= count; });
}

// Three and a half characters in microseconds, but at least 2000. At 9600 baud with 10 bits a
// character this is 35 * 10 * 100000 / 9600 = 3645; at 38400 it would be 911, so 2000 holds. The
// caller holds m_mutex.
qint64 SimulatedDrive::silenceUs() const
{
    const DriveConfig &c = m_engine.config();
    const qint64 threeAndHalf = c.baud > 0 ? 35LL * c.bitsPerChar() * 100000 / c.baud : 0;
    return qMax<qint64>(2000, threeAndHalf);
}

bool SimulatedDrive::lineMatches(const Port &port) const
{
    termios t{};
    if (::tcgetattr(port.slave, &t) != 0)
        return false;
    const DriveConfig &c = m_engine.config();
    if (::cfgetospeed(&t) != speedCode(c.baud))
        return false;
    // A pseudo-terminal keeps the speed, but forces 8 data bits and clears
    // the parity enable bit of whatever the program set; the parity check
    // of the input (INPCK), which programs switch on with the parity, and the
    // odd-parity bit stay as set. So the data size cannot be seen here.
    if ((t.c_cflag & CSIZE) != (c.dataBits == 7 ? CS7 : CS8))
        return false;
    const bool parityOn = (t.c_cflag & PARENB) || (t.c_iflag & INPCK);
    // The odd bit counts only when parity is on: INPCK set with PARODD clear reads as even, and
    // PARODD alone as none.
    const Parity parity = !parityOn ? Parity::None : (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    return parity == c.parity; // a second stop bit does not disturb a receiver
}

// The caller holds m_mutex. The file is flushed line by line so that it can be followed while the
// drive runs.
void SimulatedDrive::logRequest(LoggedRequest log)
{
    log.msecs = (nowUs() - m_startUs) / 1000;
    if (m_logFile) {
        m_logFile->write(log.toLine().toUtf8() + '\n');
        m_logFile->flush();
    }
    m_log.append(log);
    // Trimming in large steps keeps it rare: at 20001 entries the oldest 10001 go and 10000 stay.
    if (m_log.size() > 20000)
        m_log.remove(0, m_log.size() - 10000);
    m_logged.notify_all();
}

// Cuts as many whole frames from the buffer as it holds, since one read may bring several. An
// incomplete rest stays until more bytes come or run() finds the line silent.
void SimulatedDrive::takeFrames(size_t index, qint64 now)
{
    Port &port = *m_ports[index];
    for (;;) {
        const int length = m_engine.frameLength(port.rx);
        if (length <= 0 || port.rx.size() < length)
            return;
        const QByteArray frame = port.rx.left(length);
        port.rx.remove(0, length);
        const bool lineOk = lineMatches(port);
        // A request behind a held one must wait even without a fault of its own, or it would
        // overtake. Its own hold is asked for when it reaches the head.
        if (!port.held.empty()) {
            port.held.push_back({frame, lineOk, -1});
            continue;
        }
        // Asked only for a request with matching line settings, so a garbled one does not use up a
        // hold.
        const int holdMs = lineOk ? m_engine.takeHold(frame) : 0;
        if (holdMs > 0)
            port.held.push_back({frame, lineOk, now + holdMs * 1000LL});
        else
            actOn(index, frame, lineOk, now);
    }
}

// Acts on held requests in order until one has to wait. A hold of 50 ms found for the new head at
// 1000000 us sets its time to 1050000, and the later call that finds this time passed acts on it
// without asking again.
void SimulatedDrive::releaseHeld(size_t index, qint64 now)
{
    Port &port = *m_ports[index];
    while (!port.held.empty()) {
        Port::HeldRequest &head = port.held.front();
        if (head.actAtUs < 0) {
            const int holdMs = head.lineOk ? m_engine.takeHold(head.frame) : 0;
            if (holdMs > 0) {
                head.actAtUs = now + holdMs * 1000LL;
                return;
            }
        } else if (head.actAtUs > now) {
            return;
        }
        // Copied because removing the head ends the life of the object `head` refers to.
        const Port::HeldRequest request = head;
        port.held.pop_front();
        actOn(index, request.frame, request.lineOk, now);
    }
}

void SimulatedDrive::actOn(size_t index, const QByteArray &frame, bool lineOk, qint64 now)
{
    Port &port = *m_ports[index];
    QList<Emission> out;
    LoggedRequest log = m_engine.handle(frame, lineOk, &out);
    // The pause the program left: from the last answer sent to the first bytes of this request.
    // Before any answer was sent there is no such pause to record.
    if (port.lastTxUs >= 0)
        log.silenceUs = port.rxStartUs - port.lastTxUs;
    // One request at a time: an answer still to go out on this line (a
    // late one) goes first, and this answer keeps its own timing after it.
    qint64 busyUntilUs = 0;
    for (const Pending &p : m_pending)
        if (p.port == index && p.holdsBack)
            busyUntilUs = qMax(busyUntilUs, p.dueUs);
    // All parts of an answer move by the same amount, which keeps their spacing. With an earlier
    // answer due at 5000, now at 1000 and delays of 2000 and 2500, the shift is 2000 and the parts
    // are due at 5000 and 5500.
    const qint64 heldUs = out.isEmpty() ? 0 : qMax<qint64>(0, busyUntilUs - (now + out.first().delayUs));
    for (const Emission &e : out)
        m_pending.push_back({index, now + e.delayUs + heldUs, e.bytes, e.holdsBack});
    logRequest(log);
}

void SimulatedDrive::receive(size_t index, qint64 now)
{
    Port &port = *m_ports[index];
    char buf[512];
    QByteArray got;
    // Reads until nothing is left; the master does not block, so an empty line ends the loop with
    // an error code.
    for (;;) {
        const ssize_t n = ::read(port.master, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (got.isEmpty())
        return;
    // Bytes sent to an unplugged port are logged raw and dropped before the frame buffer, so they
    // cannot join up with bytes that come after it is plugged in again.
    if (!port.connected) {
        LoggedRequest log;
        log.protocol = m_engine.config().protocol;
        log.raw = got;
        log.verdict = QStringLiteral("not connected");
        logRequest(log);
        return;
    }
    // Set for the first piece only; a frame that arrives in several reads keeps the time it began.
    if (port.rx.isEmpty())
        port.rxStartUs = now;
    port.rx.append(got);
    port.lastRxUs = now;
    takeFrames(index, now);
}

void SimulatedDrive::run()
{
    // The thread's timers expire when asked, not up to 50 us later as the
    // system may otherwise let them.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::vector<pollfd> fds;
    while (!m_stop) {
        // Without anything due the thread still looks around once a second. Each case below can
        // only shorten the wait.
        qint64 timeoutUs = 1000000;
        qint64 answerDueUs = std::numeric_limits<qint64>::max();
        bool answerSoon = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const qint64 now = nowUs();
            for (const Pending &p : m_pending)
                answerDueUs = qMin(answerDueUs, p.dueUs);
            answerSoon = !m_pending.empty() && answerDueUs - now <= kAnswerSpinUs;
            if (!m_pending.empty())
                timeoutUs = qMin(timeoutUs, answerDueUs - now - kAnswerSpinUs);
            for (const auto &p : m_ports) {
                if (!p->rx.isEmpty())
                    timeoutUs = qMin(timeoutUs, p->lastRxUs + silenceUs() - now);
                if (!p->held.empty() && p->held.front().actAtUs >= 0)
                    timeoutUs = qMin(timeoutUs, p->held.front().actAtUs - now);
            }
            // Built anew each round because ports may have been added. The event descriptor has
            // place 0, so port i is at place i + 1.
            fds.clear();
            fds.push_back({m_wakeFd, POLLIN, 0});
            for (const auto &p : m_ports)
                fds.push_back({p->master, POLLIN, 0});
        }
        // The thread wakes a little before an answer is due and waits out
        // the rest on the clock: a wake-up comes late by tens of
        // microseconds, which would lengthen the line's time.
        if (answerSoon) {
            // The mutex is free during this wait, so other threads are not held up by it.
            while (nowUs() < answerDueUs && !m_stop) {
            }
        }
        // A time already past gives a negative wait. An answer due in 150 us gives 150 - 200 =
        // -50: the loop above waits it out, then the poll returns at once.
        timeoutUs = qMax<qint64>(0, timeoutUs);
        timespec ts{static_cast<time_t>(timeoutUs / 1000000), static_cast<long>((timeoutUs % 1000000) * 1000)};
        const int ready = ::ppoll(fds.data(), fds.size(), &ts, nullptr);
        if (ready < 0 && errno != EINTR)
            break;

        std::lock_guard<std::mutex> lock(m_mutex);
        if (fds[0].revents & POLLIN) {
            // Reading resets the counter; left set, it would end every following poll immediately.
            quint64 value = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &value, sizeof value);
        }
        const qint64 now = nowUs();
        // A port added during the poll has no entry in `fds` yet and is served in the next round.
        for (size_t i = 1; i < fds.size() && i - 1 < m_ports.size(); ++i) {
            if (fds[i].revents & POLLIN)
                receive(i - 1, now);
        }
        // Checked after reading, so bytes that have just arrived restart the silence. What is left
        // is too short for a frame and goes to the engine as a broken request.
        for (auto &p : m_ports) {
            if (!p->rx.isEmpty() && now - p->lastRxUs >= silenceUs()) {
                logRequest(m_engine.handleLeftover(p->rx));
                p->rx.clear();
            }
        }
        for (size_t i = 0; i < m_ports.size(); ++i)
            releaseHeld(i, now);
        // Read again because handling the requests took time; an answer without delay can still
        // leave in this round.
        const qint64 sendAt = nowUs();
        // Erasing in place keeps the queue's order, so parts due at the same time leave in the
        // order they were queued.
        for (size_t i = 0; i < m_pending.size();) {
            if (m_pending[i].dueUs <= sendAt) {
                if (m_pending[i].port < m_ports.size()) {
                    Port &port = *m_ports[m_pending[i].port];
                    writeAll(port.master, m_pending[i].bytes);
                    port.lastTxUs = sendAt;
                    // Lateness is how far past its due time each piece was sent; answerLateness()
                    // hands out the sum and the count.
                    m_lateness.totalUs += sendAt - m_pending[i].dueUs;
                    ++m_lateness.answers;
                }
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
}

bool placeLink(const QString &linkPath, const QString &target, QString *error)
{
    const QFileInfo info(linkPath);
    // Tested before exists(), which follows the link and is false for one whose target is gone. A
    // link left from an earlier run is thus replaced, while a real file or folder is left alone.
    if (info.isSymLink()) {
        QFile::remove(linkPath);
    } else if (info.exists()) {
        if (error)
            *error = QStringLiteral("%1 exists and is not a link").arg(linkPath);
        return false;
    }
    if (::symlink(target.toLocal8Bit().constData(), linkPath.toLocal8Bit().constData()) != 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(linkPath, errnoText());
        return false;
    }
    return true;
}

} // namespace drivesim
