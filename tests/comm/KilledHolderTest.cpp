// A program killed while it holds the drive's port cannot clear the port's
// exclusive mode: the next start must still find and use the drive. The
// holder is a child process that opens the terminal as the port layer does
// (exclusive mode on) and is killed with SIGKILL.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CommTestSupport.h"
#include "SimulatedDrive.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "comm/SerialPort.h"

using namespace qvl;
using namespace qvl::test;
using drivesim::DriveConfig;
using drivesim::SimulatedDrive;

namespace {

// A child that holds `path` open in exclusive mode until it is killed; -1
// when it could not take the port.
pid_t holdInChild(const QByteArray &path)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls here: the parent has threads.
        ::close(ready[0]);
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char answer = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    const bool told = pid > 0 && ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    if (pid > 0 && (!told || answer != 'y')) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void killHolder(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool exclusive(int fd)
{
    int on = 0;
    return ::ioctl(fd, TIOCGEXCL, &on) == 0 && on != 0;
}

// Polls until `done` holds; false after a generous time.
template <typename F>
bool eventually(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

class KilledHolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(types.load(commTypeFolder(), nullptr)); }
    void TearDown() override
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }
    void startDrive()
    {
        drive = std::make_unique<SimulatedDrive>(DriveConfig(), types);
        QString error;
        ASSERT_TRUE(drive->start(&error)) << error.toStdString();
        fixture.writeIni("Ports", {"COM1=" + drive->portPath()});
        fixture.writeIni("Comms", {"Prtocol=0", "Baudrate=4", "Parity=1", "Delay=1000"});
        ListCommPorts();
        LoadCommSettings();
    }

    LinkFixture fixture;
    drivesim::TypeTable types;
    std::unique_ptr<SimulatedDrive> drive;
};

TEST_F(KilledHolder, NextStartFindsAndUsesTheSimulatedDrive)
{
    startDrive();
    const pid_t holder = holdInChild(drive->portPath().toLocal8Bit());
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(exclusive(drive->slaveFd()));
    // While the holder lives, its port stays its own.
    QThread::msleep(300);
    EXPECT_TRUE(exclusive(drive->slaveFd()));
    QString why;
    EXPECT_FALSE(TermiosPort::open(drive->portPath(), &why));

    killHolder(holder);
    EXPECT_TRUE(eventually([&] { return !exclusive(drive->slaveFd()); }));
    EXPECT_TRUE(CheckCommunication());
    EXPECT_EQ(Link.CommPortOpen, 1);
    // ...and holds the port as its own again.
    EXPECT_TRUE(exclusive(drive->slaveFd()));
}

TEST_F(KilledHolder, PortLayerTakesADeviceNoOneHoldsAnyMore)
{
    // A device that nothing else keeps open (a terminal pair whose other
    // side is ours, not a drive's): only root can open it while the mode is
    // set, and the port layer then clears the stale mode.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can open a terminal left in exclusive mode";
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QByteArray path = ::ptsname(master);
    const pid_t holder = holdInChild(path);
    ASSERT_GT(holder, 0);
    QString why;
    EXPECT_FALSE(TermiosPort::open(QString::fromLocal8Bit(path), &why)) << "taken from a living holder";

    killHolder(holder);
    std::shared_ptr<SerialPort> port = TermiosPort::open(QString::fromLocal8Bit(path), &why);
    EXPECT_TRUE(port) << why.toStdString();
    if (port)
        port->close();
    ::close(master);
}

} // namespace
