// The real port on a terminal pair: how its input wait and its reads treat
// an answer that comes in pieces. The test holds the other side of the pair
// and writes there as a drive would.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "comm/SerialPort.h"
#include "platform/Log.h"

using namespace qvl;

namespace {

class TermiosPortPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        char name[128];
        ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
        QString why;
        port = TermiosPort::open(QString::fromLocal8Bit(name), &why);
        ASSERT_TRUE(port) << why.toStdString();
        LineSettings line;
        line.baudRate = 9600;
        ASSERT_TRUE(port->setLineSettings(line));
    }
    void TearDown() override
    {
        if (writer.joinable())
            writer.join();
        if (port)
            port->close();
        if (master >= 0)
            ::close(master);
    }
    // The drive's side sends `bytes`.
    void send(const QByteArray &bytes) const
    {
        ASSERT_EQ(::write(master, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    }
    // Waits as the exchange does, at most `ms` for `want` bytes in all.
    int waitFor(int want, int ms)
    {
        int have = port->inputQueue();
        while (have >= 0 && have < want && rounds < 100) {
            port->waitInput(ms, have, want);
            have = port->inputQueue();
            ++rounds;
        }
        return have;
    }
    QByteArray readAll()
    {
        quint8 buf[64];
        const int n = port->read(buf, static_cast<int>(sizeof buf));
        return n < 0 ? QByteArray("error") : QByteArray(reinterpret_cast<const char *>(buf), n);
    }

    int master = -1;
    std::shared_ptr<SerialPort> port;
    std::thread writer;
    int rounds = 0;
};

// Part of the answer is here and the rest comes later than its line time
// (a USB adapter hands bytes over in bursts): the wait ends when the rest is
// there, not after a guess of its line time, and the bytes read are the
// answer's, in order.
TEST_F(TermiosPortPty, AWaitForTheRestOfAnAnswerEndsWhenItIsThere)
{
    send("\x01\x03\x02");
    // Let the first piece reach the port before the wait starts.
    ASSERT_EQ(waitFor(3, 2000), 3);
    writer = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send("\x04\xD2");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send("\xB9\x6A");
    });
    rounds = 0;
    port->waitInput(5000, 3, 7);
    EXPECT_GE(port->inputQueue(), 5) << "the first wait ended before more bytes came";
    EXPECT_EQ(waitFor(7, 5000), 7);
    EXPECT_EQ(readAll(), QByteArray("\x01\x03\x02\x04\xD2\xB9\x6A", 7));
    EXPECT_EQ(port->inputQueue(), 0);
}

// Bytes the wait took from the device are discarded with the input, and a
// read smaller than what waits leaves the rest for the next read.
TEST_F(TermiosPortPty, BytesTakenDuringAWaitAreReadOrPurgedLikeTheOthers)
{
    struct Case {
        const char *name;
        bool purgeAll; // purge (both queues) or purgeInput
    } cases[] = {{"purge", true}, {"purge input", false}};
    for (const Case &c : cases) {
        send("abc");
        ASSERT_EQ(waitFor(3, 2000), 3) << c.name;
        port->waitInput(1, 3, 7); // takes what is there, then times out
        send("de");
        ASSERT_EQ(waitFor(5, 2000), 5) << c.name;
        quint8 two[2];
        ASSERT_EQ(port->read(two, 2), 2) << c.name;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(two), 2), "ab") << c.name;
        EXPECT_EQ(port->inputQueue(), 3) << c.name;
        EXPECT_TRUE(c.purgeAll ? port->purge() : port->purgeInput()) << c.name;
        EXPECT_EQ(port->inputQueue(), 0) << c.name;
        EXPECT_EQ(readAll(), QByteArray()) << c.name;
    }
}

// The drive's end of a new terminal pair, and the name of the port's end.
int newTerminal(QString *name)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char path[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, path, sizeof path) != 0)
        return -1;
    *name = QString::fromLocal8Bit(path);
    return master;
}

// What reaches the drive's end within two seconds.
QByteArray receivedAt(int master, int want)
{
    QByteArray got;
    for (int round = 0; round < 200 && got.size() < want; ++round) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        char buf[64];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0)
            got.append(buf, static_cast<qsizetype>(n));
    }
    return got;
}

qsizetype logLinesWith(const char *words)
{
    qsizetype n = 0;
    for (const QString &line : loggedLines())
        n += line.contains(QLatin1String(words)) ? 1 : 0;
    return n;
}

// A USB adapter pulled out and plugged in again, as a terminal pair whose
// drive end closes and a new pair that the same path then leads to: the
// port lets go of the lost device, fails while it is away, and takes it up
// again at the same line settings once it is back, saying each once.
TEST(TermiosPortReplug, ADeviceThatGoesAndComesBackIsOpenedAgain)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyUSB0"));
    QString first;
    int master = newTerminal(&first);
    ASSERT_GE(master, 0);
    ASSERT_TRUE(QFile::link(first, link));
    QString why;
    const std::shared_ptr<SerialPort> port = TermiosPort::open(link, &why);
    ASSERT_TRUE(port) << why.toStdString();
    LineSettings line;
    line.baudRate = 9600;
    ASSERT_TRUE(port->setLineSettings(line));
    clearLog();
    const quint8 a = 'a', b = 'b';
    ASSERT_TRUE(port->purge());
    ASSERT_TRUE(port->write(&a, 1));
    EXPECT_EQ(receivedAt(master, 1), QByteArray("a"));

    // Pulled out.
    ::close(master);
    ASSERT_TRUE(QFile::remove(link));
    for (int exchange = 0; exchange < 3; ++exchange) {
        EXPECT_FALSE(port->purge()) << exchange;
        EXPECT_FALSE(port->write(&b, 1)) << exchange;
        EXPECT_LT(port->inputQueue(), 0) << exchange;
    }
    EXPECT_EQ(logLinesWith("is gone"), 1) << loggedLines().join(u'\n').toStdString();

    // Plugged in again.
    QString second;
    master = newTerminal(&second);
    ASSERT_GE(master, 0);
    ASSERT_TRUE(QFile::link(second, link));
    EXPECT_TRUE(port->purge());
    EXPECT_TRUE(port->write(&b, 1));
    EXPECT_EQ(receivedAt(master, 1), QByteArray("b"));
    LineSettings now;
    ASSERT_TRUE(port->getLineSettings(&now));
    EXPECT_EQ(now.baudRate, 9600);
    EXPECT_TRUE(port->purge());
    EXPECT_EQ(logLinesWith("is gone"), 1);
    EXPECT_EQ(logLinesWith("is back"), 1) << loggedLines().join(u'\n').toStdString();
    port->close();
    ::close(master);
}

} // namespace
