// The simulated drive on its pseudo-terminal, and its program.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "CommandLine.h"
#include "SimulatedDrive.h"

using namespace drivesim;

namespace {

// QVL_FIXTURES_DIR must be a string literal, since the compiler joins it with the text after it.
// The reads below rely on this type giving 04 D2 (1234) for numbers 0001 and 0003, so other values
// in its table would change the expected frames.
QString typeFolder()
{
    return QStringLiteral(QVL_FIXTURES_DIR "/comm/KXSIM_V100");
}

// Turns "2F 52 00 01 82" into five bytes: '/', 'R', the number 0001 and the sum 2F+52+00+01 = 82.
// Only the low byte of a sum is sent: with the value 04 D2 added it is 158, so that answer ends in
// 58.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The program's side of the line, opened by plain termios calls.
class Line {
public:
    // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_NONBLOCK lets
    // exchange() keep its own time limit. `odd` has an effect only together with `parity`.
    Line(const QString &path, speed_t speed, bool parity, bool odd = false)
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        // The terminal keeps its settings from one Line to the next, and cfmakeraw leaves INPCK
        // and PARODD alone. Without clearing them, the parity of an earlier Line would carry over
        // into this one.
        t.c_iflag &= ~INPCK;
        t.c_cflag &= ~(PARENB | PARODD);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        if (parity) {
            t.c_cflag |= PARENB | (odd ? PARODD : 0);
            // Linux drops PARENB on a pseudo-terminal, so INPCK is the flag that still shows that
            // parity was asked for.
            t.c_iflag |= INPCK;
        }
        ::tcsetattr(fd, TCSANOW, &t);
    }
    ~Line()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Sends a request and collects what comes back within `ms`.
    QByteArray exchange(const QByteArray &request, int wantBytes, int ms = 2000)
    {
        ::tcflush(fd, TCIFLUSH);
        // The flush before this drops answers that came in after the last call ended. An answer
        // still on its way is not affected and is collected by this call.
        [[maybe_unused]] const ssize_t w = ::write(fd, request.constData(), static_cast<size_t>(request.size()));
        QByteArray got;
        const auto until = QDeadlineTimer(ms);
        // Ends at the wanted size or at the deadline, so a short or empty result means the time
        // ran out. One read may take up to 64 bytes, so the result can also be longer than asked
        // for, and the comparisons then show the surplus.
        while (got.size() < wantBytes && !until.hasExpired()) {
            // Waits at least 1 ms, because the deadline may pass between the loop's test and this
            // call.
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(qMax<qint64>(1, until.remainingTime())));
            char buf[64];
            // With O_NONBLOCK this gives -1 when nothing is there, and the loop simply goes on.
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        }
        return got;
    }
    int fd = -1;
};

// GoogleTest builds a new fixture for each test, so values, faults and logged requests never pass
// from one test to another. `types` is declared before `drive`, so it is destroyed after the drive
// that was built from it.
class PtyDrive : public ::testing::Test {
protected:
    void start(const DriveConfig &config)
    {
        ASSERT_TRUE(types.load(typeFolder(), nullptr));
        drive = std::make_unique<SimulatedDrive>(config, types);
        QString error;
        ASSERT_TRUE(drive->start(&error)) << error.toStdString();
    }
    TypeTable types;
    std::unique_ptr<SimulatedDrive> drive;
};

// The drive answers one request at a time, as a drive busy with its EEPROM
// does: a request that comes while an answer is late is answered after it.
TEST_F(PtyDrive, ALateAnswerHoldsBackTheAnswersAfterIt)
{
    start(DriveConfig{});
    // The fault is tied to 0001. The request for 0003 has no delay of its own, so any wait it
    // shows comes from the one before it.
    drive->addFault(Fault::late(400).on(0x0001));
    Line line(drive->portPath(), B19200, true);
    EXPECT_EQ(line.exchange(hex("2F 52 00 01 82"), 7, 50), QByteArray()); // not yet
    // 14 bytes are two answers of 7. They must come in the order of the requests, the late one
    // first.
    const QByteArray both = line.exchange(hex("2F 52 00 03 84"), 14, 5000);
    EXPECT_EQ(both.toHex(' ').toStdString(), (hex("2F 52 00 01 04 D2 58") + hex("2F 52 00 03 04 D2 5A")).toHex(' ').toStdString());
}

// A request held on its way reaches the drive late: the drive reads the
// value only then (a write meanwhile is not yet in it), and the requests
// behind it wait for it.
TEST_F(PtyDrive, AHeldRequestIsActedOnLateAndHoldsBackTheRequestsBehindIt)
{
    start(DriveConfig{});
    drive->addFault(Fault::held(400).on(0x0001));
    Line line(drive->portPath(), B19200, true);
    EXPECT_EQ(line.exchange(hex("2F 52 00 01 82"), 7, 50), QByteArray()); // not yet acted on
    // A held request is not logged either until the drive acts on it.
    EXPECT_TRUE(drive->requests().isEmpty());
    // 0x0102 differs from the 1234 of the table, so the answer tells at which moment the value was
    // read.
    drive->setValue(0x0001, 0x0102); // before the held request reaches the drive
    const QByteArray both = line.exchange(hex("2F 52 00 03 84"), 14, 5000);
    EXPECT_EQ(both.toHex(' ').toStdString(),
              (hex("2F 52 00 01 01 02 85") + hex("2F 52 00 03 04 D2 5A")).toHex(' ').toStdString());
    ASSERT_EQ(drive->requests().size(), 2);
    EXPECT_EQ(drive->requests()[0].address, 0x0001);
    EXPECT_EQ(drive->requests()[1].address, 0x0003);
}

TEST_F(PtyDrive, AnswersOnlyAtItsOwnLineSettings)
{
    start(DriveConfig{});
    {
        Line line(drive->portPath(), B19200, true);
        EXPECT_EQ(line.exchange(hex("2F 52 00 01 82"), 7), hex("2F 52 00 01 04 D2 58"));
    }
    // Each case differs from the drive's 19200 baud and even parity in one setting only, so a
    // failure names the setting that was not compared.
    struct Case {
        const char *name;
        speed_t speed;
        bool parity;
        bool odd;
    } wrong[] = {{"other baud rate", B9600, true, false}, {"no parity", B19200, false, false},
                 {"odd parity", B19200, true, true}};
    for (const Case &c : wrong) {
        // Without this, first() below would return the request of an earlier case.
        drive->clearRequests();
        Line line(drive->portPath(), c.speed, c.parity, c.odd);
        EXPECT_TRUE(line.exchange(hex("2F 52 00 01 82"), 7, 300).isEmpty()) << c.name;
        // A pseudo-terminal carries the bytes whatever the line settings are. Silence alone could
        // also mean a lost request; the log entry shows that it arrived and why it was refused.
        ASSERT_TRUE(drive->waitForRequests(1, 2000)) << c.name;
        EXPECT_EQ(drive->requests().first().verdict, "line settings differ") << c.name;
    }
}

TEST_F(PtyDrive, LogsEveryRequestAlsoToItsFile)
{
    QTemporaryDir dir;
    start(DriveConfig{});
    ASSERT_TRUE(drive->setLogFile(dir.filePath("drive.log"), nullptr));
    Line line(drive->portPath(), B19200, true);
    line.exchange(hex("2F 57 00 01 00 06 8D"), 7);
    line.exchange(hex("52 00 00 52"), 1, 200); // no start character: no answer
    ASSERT_TRUE(drive->waitForRequests(2, 2000));
    const QList<LoggedRequest> log = drive->requests();
    EXPECT_EQ(log[0].command, 'W');
    EXPECT_EQ(log[0].number(), "0001");
    EXPECT_EQ(log[0].value, 6u);
    EXPECT_EQ(log[0].verdict, "answered");
    EXPECT_EQ(log[1].verdict, "no start");
    // Stopped before the file is read, so that no further line can be added to it.
    drive->stop();
    QFile f(dir.filePath("drive.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // trimmed() takes off the last line end, which would otherwise give an empty third entry.
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("maker station=- W 0001 value=6 answered")) << lines[0].toStdString();
}

TEST_F(PtyDrive, PulledCableAndSeveralPortsOfOneDrive)
{
    start(DriveConfig{});
    QString error;
    const QString second = drive->addPort(&error);
    ASSERT_FALSE(second.isEmpty()) << error.toStdString();
    {
        Line a(drive->portPath(0), B19200, true);
        a.exchange(hex("2F 50 00 01 00 05 85"), 7); // P 5 on the first port
        // Both ports are open at once. The 5 written through the first is read through the second,
        // so the ports share one set of values.
        Line b(second, B19200, true);
        EXPECT_EQ(b.exchange(hex("2F 52 00 01 82"), 7), hex("2F 52 00 01 00 05 87"));
    }
    drive->setConnected(false);
    // Opened while the cable is out and kept open across the reconnection: the program's side need
    // not open the port again.
    Line a(drive->portPath(0), B19200, true);
    EXPECT_TRUE(a.exchange(hex("2F 52 00 01 82"), 7, 300).isEmpty());
    drive->setConnected(true);
    EXPECT_EQ(a.exchange(hex("2F 52 00 01 82"), 7).size(), 7);
}

TEST_F(PtyDrive, LateAndSplitAnswersArriveInTime)
{
    start(DriveConfig{});
    Line line(drive->portPath(), B19200, true);
    // exchange() joins whatever arrives until it has 7 bytes, so an answer in pieces must equal a
    // whole one.
    drive->addFault(Fault::pieces(2, 30));
    EXPECT_EQ(line.exchange(hex("2F 52 00 01 82"), 7), hex("2F 52 00 01 04 D2 58"));
    drive->addFault(Fault::late(50));
    EXPECT_EQ(line.exchange(hex("2F 52 00 01 82"), 7), hex("2F 52 00 01 04 D2 58"));
}

TEST(DriveCommandLine, ParsesTheOptions)
{
    Options o;
    QString error;
    ASSERT_TRUE(parseCommandLine({"--type-folder", "/t", "--protocol", "modbus", "--baud", "9600", "--parity", "none",
                                  "--station", "3", "--broadcast", "--link", "/tmp/x", "--line-time", "--log", "l"},
                                 &o, &error));
    EXPECT_EQ(o.typeFolder, "/t");
    EXPECT_EQ(o.drive.protocol, Protocol::Modbus);
    EXPECT_EQ(o.drive.baud, 9600);
    EXPECT_EQ(o.drive.parity, Parity::None);
    EXPECT_EQ(o.drive.station, 3);
    EXPECT_TRUE(o.drive.broadcast);
    EXPECT_TRUE(o.drive.lineTime);
    EXPECT_EQ(o.linkPath, "/tmp/x");
    EXPECT_EQ(o.logFile, "l");
    EXPECT_TRUE(o.programIni.isEmpty());
    EXPECT_EQ(o.portName, "COM1");
    ASSERT_TRUE(parseCommandLine({"--type-folder", "/t", "--program-ini", "/p/QARVELT.ini", "--port-name", "com12"}, &o,
                                 &error));
    EXPECT_EQ(o.programIni, "/p/QARVELT.ini");
    EXPECT_EQ(o.portName, "COM12");

    // `o` has been filled by the calls before, the first of which set modbus, 9600, no parity and
    // station 3. Finding the defaults here shows that a parse does not keep what an earlier one
    // left.
    ASSERT_TRUE(parseCommandLine({"--type-folder", "/t"}, &o, &error));
    EXPECT_EQ(o.drive.protocol, Protocol::Maker);
    EXPECT_EQ(o.drive.baud, 19200);
    EXPECT_EQ(o.drive.parity, Parity::Even);
    EXPECT_EQ(o.drive.station, -1);

    // The empty list fails because the type folder is required. Most others hold one value just
    // outside what is accepted, such as station 256, or an option without its value.
    const QStringList bad[] = {
        {}, {"--type-folder"}, {"--type-folder", "/t", "--baud", "12345"}, {"--type-folder", "/t", "--station", "256"},
        {"--type-folder", "/t", "--protocol", "rtu"}, {"--type-folder", "/t", "--parity", "mark"}, {"--what"},
        {"--type-folder", "/t", "--program-ini"}, {"--type-folder", "/t", "--port-name", "COM16"},
        {"--type-folder", "/t", "--port-name", "/dev/ttyS0"},
    };
    for (const QStringList &args : bad)
        EXPECT_FALSE(parseCommandLine(args, &o, &error)) << args.join(' ').toStdString();
}

TEST(DriveProgram, PrintsItsTerminalOncePlacedAndMappedServesAndUnmapsWhenStopped)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("drive");
    // A program ini whose other lines (and line ends) must stay as they are.
    const QString ini = dir.filePath("QARVELT.ini");
    const QByteArray before = "[Language]\r\nEnglish=1\r\n[ports]\r\nCOM3=/dev/ttyUSB0\r\n[Options]\r\nDF=\\dat\r\n";
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    // Opened without the Text flag, so line ends are compared byte for byte. A file that can't be
    // opened gives an empty array, which matches neither expected content.
    const auto iniBytes = [&ini] {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QProcess program;
    program.start(QStringLiteral(QVL_DRIVESIM_PROGRAM), {"--type-folder", typeFolder(), "--protocol", "modbus",
                                                         "--station", "1", "--link", link, "--program-ini", ini});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The printed path is the sign that the program is ready: the link and the ini are checked
    // right after it without any further wait.
    ASSERT_TRUE(program.waitForReadyRead(10000));
    const QString path = QString::fromLocal8Bit(program.readLine()).trimmed();
    EXPECT_TRUE(path.startsWith("/dev/pts/")) << path.toStdString();
    // The link is in place before the terminal is printed.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), path);
    // Mapped in the section that exists, the rest of the file untouched.
    QByteArray mapped = before;
    // No port name was given, so the default COM1 is mapped. Its line goes at the end of [ports],
    // with the same \r\n as the others.
    mapped.replace("COM3=/dev/ttyUSB0\r\n", "COM3=/dev/ttyUSB0\r\nCOM1=" + link.toLocal8Bit() + "\r\n");
    EXPECT_EQ(iniBytes(), mapped);
    {
        Line line(link, B19200, true);
        // Station 01, function 03, first register 0001, one register, then the CRC. The answer
        // carries a byte count of 02 and the value 04 D2.
        EXPECT_EQ(line.exchange(hex("01 03 00 01 00 01 D5 CA"), 7), hex("01 03 02 04 D2 3A D9"));
    }
    // Sends SIGTERM. The exit code 0 shows that the program ends in its own way, and so gets to
    // remove its link and its ini line.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(iniBytes(), before);
}

} // namespace
