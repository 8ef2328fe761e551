// The live monitor values of the simulated drive on its pseudo-terminal: a
// shape given after the drive started answers on the line, and the run
// command written over the line makes the output frequency ramp.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "DriveMonitor.h"
#include "DrivePanel.h"
#include "SimulatedDrive.h"

using namespace drivesim;

namespace {

// The program's side of the line at the drive's settings (19200 bps, even parity).
class EvenLine {
public:
    explicit EvenLine(const QString &path)
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B19200);
        ::cfsetospeed(&t, B19200);
        t.c_cflag |= PARENB;
        t.c_iflag |= INPCK;
        ::tcsetattr(fd, TCSANOW, &t);
    }
    ~EvenLine()
    {
        if (fd >= 0)
            ::close(fd);
    }
    QByteArray exchange(QByteArray request, int wantBytes)
    {
        request.append(char(makerSum(request, static_cast<int>(request.size()))));
        ::tcflush(fd, TCIFLUSH);
        [[maybe_unused]] const ssize_t w = ::write(fd, request.constData(), static_cast<size_t>(request.size()));
        QByteArray got;
        const QDeadlineTimer until(5000);
        while (got.size() < wantBytes && !until.hasExpired()) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(qMax<qint64>(1, until.remainingTime())));
            char buf[64];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        }
        return got;
    }
    // A 16-bit read; -1 without a good answer.
    int read(quint16 address)
    {
        const QByteArray a = exchange(QByteArray("/R") + char(address >> 8) + char(address & 0xFF), 7);
        return a.size() == 7 ? (quint8(a[4]) << 8) | quint8(a[5]) : -1;
    }
    bool write(quint16 address, quint16 value)
    {
        const QByteArray r = QByteArray("/P") + char(address >> 8) + char(address & 0xFF) + char(value >> 8)
                             + char(value & 0xFF);
        return exchange(r, 7).left(6) == r;
    }
    int fd = -1;
};

TEST(LivePtyDrive, LiveValuesAndTheRunCommandOnTheLine)
{
    TypeTable table;
    QString error;
    ASSERT_TRUE(table.load(QStringLiteral(QVL_DATA_DIR "/dat/KX120_V101"), &error)) << error.toStdString();
    SimulatedDrive drive(DriveConfig{}, table);
    const auto panel = installPanel(drive);
    const auto monitor = installMonitor(drive, table, panel);
    std::atomic<qint64> ms{0};
    monitor->setClock([&ms] { return ms.load(); });
    ASSERT_TRUE(drive.start(&error)) << error.toStdString();
    EvenLine line(drive.portPath());

    // Given while the drive serves.
    LiveShape shape;
    ASSERT_TRUE(parseLiveShape("step:1:11,22", &shape, &error));
    ASSERT_TRUE(monitor->setLive("FD09", shape, &error));
    EXPECT_EQ(line.read(0xFD09), 11);
    ms = 1000;
    EXPECT_EQ(line.read(0xFD09), 22);

    ASSERT_TRUE(line.write(0xFA01, 4000));
    ASSERT_TRUE(line.write(0xFA10, 1));
    ASSERT_TRUE(line.write(0xFA11, 1537));
    ASSERT_TRUE(line.write(0xFA10, 0));
    ms = 3000;
    EXPECT_EQ(line.read(0xFD00), 2000);
    EXPECT_EQ(line.read(0xFD01) & 1, 1);
    EXPECT_TRUE(panel->running());
    drive.stop();
}

} // namespace
