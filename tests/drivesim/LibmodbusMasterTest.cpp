// libmodbus, an independent MODBUS-RTU master, reads and writes the
// simulated drive: the drive's frames and CRC are the standard ones.
#include <gtest/gtest.h>

#include <cerrno>
#include <modbus/modbus.h>

#include "SimulatedDrive.h"

using namespace drivesim;

namespace {

// Lets libmodbus talk to a SimulatedDrive over its port, so that framing and CRC are judged by
// code that shares nothing with the engine. SetUp() starts the drive first, because the port path
// is needed to open the master, and gives both ends station 1. Each test then compares what the
// master sees with the drive's memory or with an injected fault.
class LibmodbusMaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(types.load(QStringLiteral(QVL_FIXTURES_DIR "/comm/KXSIM_V100"), nullptr));
        DriveConfig config;
        config.protocol = Protocol::Modbus;
        config.station = 1;
        drive = std::make_unique<SimulatedDrive>(config, types);
        ASSERT_TRUE(drive->start(nullptr));
        const QByteArray path = drive->portPath().toLocal8Bit();
        ctx = modbus_new_rtu(path.constData(), 19200, 'E', 8, 1);
        ASSERT_NE(ctx, nullptr);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 2, 0);
        ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
    }
    void TearDown() override
    {
        // TearDown() also runs when an ASSERT in SetUp() failed, and ctx may then still be null.
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }
    TypeTable types;
    std::unique_ptr<SimulatedDrive> drive;
    modbus_t *ctx = nullptr;
};

TEST_F(LibmodbusMaster, ReadsShipmentValuesAndWrites)
{
    uint16_t regs[3] = {};
    ASSERT_EQ(modbus_read_registers(ctx, 0x0001, 3, regs), 3) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 1234);
    EXPECT_EQ(regs[1], 0xFFFB); // -5
    EXPECT_EQ(regs[2], 1234);

    ASSERT_EQ(modbus_write_register(ctx, 0x0001, 4321), 1) << modbus_strerror(errno);
    EXPECT_EQ(drive->ram(0x0001), 4321u);
    // The master's single-register write reaches both RAM and EEPROM, like the maker's W.
    EXPECT_EQ(drive->eeprom(0x0001), 4321u);
    ASSERT_EQ(modbus_read_registers(ctx, 0x0001, 1, regs), 1);
    EXPECT_EQ(regs[0], 4321);
}

TEST_F(LibmodbusMaster, LongReadGivesFiveRegisters)
{
    uint16_t regs[5] = {};
    ASSERT_EQ(modbus_read_registers(ctx, 0xFC10, 5, regs), 5) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 0);
    // The long value's ten bytes arrive as five registers, high byte first: 00 00, then 12 34.
    EXPECT_EQ(regs[1], 0x1234);
}

TEST_F(LibmodbusMaster, ExceptionAndBadCrcAreSeenAsSuch)
{
    uint16_t reg = 0;
    drive->addFault(Fault::exception(2));
    EXPECT_EQ(modbus_read_registers(ctx, 0x0001, 1, &reg), -1);
    // libmodbus turns exception code 2, illegal data address, into this errno value.
    EXPECT_EQ(errno, EMBXILADD);

    drive->addFault(Fault::badCheck());
    EXPECT_EQ(modbus_read_registers(ctx, 0x0001, 1, &reg), -1);
    // Discards input left from the refused frame, which could otherwise be taken for the start of
    // the next answer.
    modbus_flush(ctx);
    EXPECT_EQ(modbus_read_registers(ctx, 0x0001, 1, &reg), 1);
    EXPECT_EQ(reg, 1234);
}

} // namespace
