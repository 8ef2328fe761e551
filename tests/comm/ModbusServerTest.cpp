// A libmodbus server, an independent MODBUS-RTU slave, answers the link's
// transactions over a pair of pseudo-terminals joined back to back.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "CommTestSupport.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// Two pseudo-terminals whose master sides copy to each other: a null-modem
// cable between their two slave devices.
class PtyPair {
public:
    PtyPair()
    {
        for (End &e : ends) {
            e.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::grantpt(e.master);
            ::unlockpt(e.master);
            char name[128];
            ::ptsname_r(e.master, name, sizeof name);
            e.path = QString::fromLocal8Bit(name);
            ::fcntl(e.master, F_SETFL, ::fcntl(e.master, F_GETFL) | O_NONBLOCK);
            // Held open so that the far side never sees a hang-up.
            e.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
            // Raw mode, because MODBUS frames are binary: with the default settings the terminal
            // would echo bytes to their sender, hold them until a newline and act on values such
            // as 0x03 or 0x0D.
            termios t{};
            ::tcgetattr(e.slave, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(e.slave, TCSANOW, &t);
        }
        // The relay polls without a time-out and returns only when this eventfd is readable. It
        // has to exist before the thread starts, since the thread copies it into its poll list.
        stopFd = ::eventfd(0, EFD_CLOEXEC);
        relay = std::thread([this] {
            pollfd fds[3] = {{ends[0].master, POLLIN, 0}, {ends[1].master, POLLIN, 0}, {stopFd, POLLIN, 0}};
            for (;;) {
                ::poll(fds, 3, -1);
                if (fds[2].revents)
                    return;
                for (int i = 0; i < 2; ++i) {
                    if (!(fds[i].revents & POLLIN))
                        continue;
                    char buf[256];
                    // A frame may cross in several pieces; what does not fit the buffer stays
                    // readable for the next poll. Bytes read from end i go to end 1 - i.
                    const ssize_t n = ::read(ends[i].master, buf, sizeof buf);
                    if (n > 0)
                        [[maybe_unused]] ssize_t w = ::write(ends[1 - i].master, buf, static_cast<size_t>(n));
                }
            }
        });
    }
    ~PtyPair()
    {
        // An eventfd takes an eight-byte count, and 1 makes it readable, which wakes the relay.
        // The join comes before the closes, or the thread could still be using closed descriptors.
        const quint64 one = 1;
        [[maybe_unused]] ssize_t w = ::write(stopFd, &one, sizeof one);
        relay.join();
        for (End &e : ends) {
            ::close(e.master);
            ::close(e.slave);
        }
        ::close(stopFd);
    }
    struct End {
        int master = -1;
        int slave = -1;
        QString path;
    } ends[2];

private:
    int stopFd = -1;
    std::thread relay;
};

class LibmodbusServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Holding registers only, all 65536 of them and zeroed, so no 16-bit address is refused as
        // out of range.
        mapping = modbus_mapping_new(0, 0, 0x10000, 0);
        mapping->tab_registers[0x0000] = 7;
        mapping->tab_registers[0x0001] = 1234;
        mapping->tab_registers[0xFC10] = 0xA1B2;
        const QByteArray path = pair.ends[1].path.toLocal8Bit();
        ctx = modbus_new_rtu(path.constData(), 19200, 'E', 8, 1);
        modbus_set_slave(ctx, 1);
        ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
        // After 50 ms without a request modbus_receive returns -1, which lets the loop look at
        // stop again. Without this the join in TearDown could wait for good on a silent line.
        modbus_set_indication_timeout(ctx, 0, 50000);
        server = std::thread([this] {
            uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!stop) {
                const int n = modbus_receive(ctx, query);
                if (n > 0)
                    modbus_reply(ctx, query, n, mapping);
            }
        });

        fixture.writeIni("Ports", {"COM1=" + pair.ends[0].path});
        fixture.writeIni("Comms", {"Prtocol=1", "Baudrate=4", "Parity=1", "AppendNo=1", "ID=1", "Delay=1000"});
        ListCommPorts();
        LoadCommSettings();
    }
    void TearDown() override
    {
        CloseCommPort();
        stop = true;
        // When modbus_connect fails, SetUp returns before the thread starts and TearDown still
        // runs; joining a thread that never started would throw. The thread uses ctx and mapping,
        // so they are freed only after the join.
        if (server.joinable())
            server.join();
        modbus_close(ctx);
        modbus_free(ctx);
        modbus_mapping_free(mapping);
    }

    LinkFixture fixture;
    PtyPair pair;
    modbus_t *ctx = nullptr;
    modbus_mapping_t *mapping = nullptr;
    std::thread server;
    std::atomic<bool> stop{false};
};

TEST_F(LibmodbusServer, AnswersOurReadsAndWrites)
{
    ASSERT_TRUE(CheckCommunication());
    EXPECT_EQ(TransactParameter(rowOf("0001"), QString(), Link.CommError, "R"), 1234u);
    EXPECT_EQ(Link.CommError, 0);

    EXPECT_EQ(TransactParameter(rowOf("0001"), "4321", Link.CommError, "W"), 4321u);
    EXPECT_EQ(Link.CommError, 0);
    // Looked up in the server's own mapping, so the value must have reached the register and not
    // just come back as the result.
    EXPECT_EQ(mapping->tab_registers[0x0001], 4321);

    EXPECT_EQ(TransactCommNo("FA10", "9", Link.CommError, 1, "P"), 9u);
    EXPECT_EQ(Link.CommError, 0);
    EXPECT_EQ(mapping->tab_registers[0xFA10], 9);

    // The long read asks for five registers and takes the first.
    EXPECT_EQ(TransactParameter(rowOf("FC10"), QString(), Link.CommError, "R"), 0xA1B2u);
    EXPECT_EQ(Link.CommError, 0);
}

TEST_F(LibmodbusServer, AnotherStationIsNotAnswered)
{
    // The server is station 1 and ignores requests for station 2, so the probe meets silence, not
    // an error answer.
    RSset.IdNmb = "2";
    EXPECT_FALSE(CheckCommunication());
}

} // namespace
