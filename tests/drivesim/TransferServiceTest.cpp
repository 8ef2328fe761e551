// What the whole-table transfers need of the simulated drive: every row of
// the sample types read and written in both protocols at its width, and one
// read or one write of a named number failed on request (library and
// command line). Frames are built here by hand, apart from the program's.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "DriveEngine.h"
#include "TypeTable.h"

using namespace drivesim;

namespace {

// Builds '/', an 'L' for 32 bits, the command, the number and the value, high bytes first, then
// the sum over all of these. Number 0001 with 'W' and 6 gives 2F 57 00 01 00 06 and the sum. The
// same frame serves as the expected answer to a write, which the drive echoes.
QByteArray makerFrame(char cmd, quint16 address, bool is32, qint64 value)
{
    QByteArray f("/");
    if (is32)
        f.append('L');
    f.append(cmd);
    f.append(static_cast<char>(address >> 8));
    f.append(static_cast<char>(address & 0xFF));
    // A read request carries no value, so `value` is ignored for 'R'.
    if (cmd != 'R') {
        for (int b = is32 ? 3 : 1; b >= 0; --b)
            f.append(static_cast<char>((value >> (8 * b)) & 0xFF));
    }
    f.append(static_cast<char>(makerSum(f, static_cast<int>(f.size()))));
    return f;
}

// `word` is the value to write for function 6 and the count of registers for function 3.
QByteArray modbusFrame(int fc, quint16 address, quint16 word)
{
    QByteArray f;
    f.append(static_cast<char>(251));
    f.append(static_cast<char>(fc));
    f.append(static_cast<char>(address >> 8));
    f.append(static_cast<char>(address & 0xFF));
    f.append(static_cast<char>(word >> 8));
    f.append(static_cast<char>(word & 0xFF));
    const quint16 crc = modbusCrc(f, static_cast<int>(f.size()));
    // The CRC goes low byte first, unlike the number and the word before it.
    f.append(static_cast<char>(crc & 0xFF));
    f.append(static_cast<char>(crc >> 8));
    return f;
}

// Joins everything the engine sends for one request and leaves its timing aside. An empty result
// means that the drive stayed silent.
QByteArray answerTo(DriveEngine &engine, const QByteArray &request, LoggedRequest *log = nullptr)
{
    QList<Emission> out;
    const LoggedRequest l = engine.handle(request, true, &out);
    if (log)
        *log = l;
    QByteArray all;
    for (const Emission &e : out)
        all += e.bytes;
    return all;
}

quint32 bigEndian(const QByteArray &b, int at, int count)
{
    quint32 v = 0;
    // The cast to quint8 comes first because char may be signed: a byte 80 would otherwise be
    // extended with ones and spoil the higher bits. The caller checks the size before, as at()
    // needs a valid index.
    for (int i = 0; i < count; ++i)
        v = (v << 8) | static_cast<quint8>(b.at(at + i));
    return v;
}

TEST(DriveTransferService, EveryRowOfTheSampleTypesInBothProtocols)
{
    for (const char *folder : {"KX120_V100", "KX120_V101", "KX90A_V200"}) {
        TypeTable table;
        QString error;
        ASSERT_TRUE(table.load(QStringLiteral(QVL_DATA_DIR "/dat/") + QLatin1String(folder), &error))
            << error.toStdString();
        // A table that loaded with hardly any rows would let the loop below pass without testing
        // much.
        ASSERT_GT(table.entries.size(), 50);
        for (Protocol protocol : {Protocol::Maker, Protocol::Modbus}) {
            DriveConfig config;
            config.protocol = protocol;
            // A new engine for each protocol, so a value left by the maker run can't make a Modbus
            // read look right.
            DriveEngine engine(config, table);
            for (const TypeEntry &e : table.entries) {
                SCOPED_TRACE(std::string(folder) + " " + e.comNo.toStdString()
                             + (protocol == Protocol::Maker ? " maker" : " modbus"));
                const bool is32 = e.bytes == 4;
                const bool longRead = DriveEngine::isLongReadAddress(e.address);
                // A value that needs the whole width where the frame carries it.
                const quint32 value = is32 && protocol == Protocol::Maker ? 0x80000001u : 0x8001u;
                QByteArray answer;
                if (protocol == Protocol::Maker) {
                    answer = answerTo(engine, makerFrame('W', e.address, is32, value));
                    ASSERT_EQ(answer, makerFrame('W', e.address, is32, value));
                    answer = answerTo(engine, makerFrame('R', e.address, is32, 0));
                    // The value follows '/', the command and two bytes of number, so it starts at
                    // 4, or at 5 behind an 'L'.
                    const int at = is32 ? 5 : 4;
                    // With the sum, a plain answer has 4+2+1 = 7 bytes and a 32-bit one 5+4+1 =
                    // 10. A 16-bit long read has 15: five registers make 10 bytes in place of 2,
                    // and the written value is the first of them.
                    ASSERT_EQ(answer.size(), longRead && !is32 ? 15 : at + (is32 ? 4 : 2) + 1);
                    EXPECT_EQ(bigEndian(answer, at, is32 ? 4 : 2), value);
                } else {
                    if (longRead)
                        continue; // read as five registers, never written
                    const QByteArray write = modbusFrame(6, e.address, static_cast<quint16>(value));
                    ASSERT_EQ(answerTo(engine, write), write);
                    answer = answerTo(engine, modbusFrame(3, e.address, 1));
                    // Station, function, byte count, two bytes of value and two of CRC: the value
                    // starts at 3.
                    ASSERT_EQ(answer.size(), 7);
                    EXPECT_EQ(bigEndian(answer, 3, 2), value);
                }
                // A 32-bit row written by Modbus holds 0x8001 here, as function 6 carries a single
                // word.
                EXPECT_EQ(engine.ram(e.address), value);
            }
        }
    }
}

TEST(DriveTransferService, AFailedReadOrWriteOfOneNumberOnly)
{
    TypeTable table;
    QString error;
    ASSERT_TRUE(table.load(QStringLiteral(QVL_DATA_DIR "/dat/KX120_V101"), &error)) << error.toStdString();
    // The flags hold for a read followed by a write. In the last case the read uses up the fault,
    // so the write after it is answered.
    struct Case {
        const char *name;
        Fault fault;
        bool readAnswered, writeAnswered, otherAnswered;
    } cases[] = {
        {"a read of 0009", Fault::silence().on(0x0009).reads(), false, true, true},
        {"a write of 0009", Fault::silence().on(0x0009).writes(), true, false, true},
        {"any request about 0009", Fault::silence().on(0x0009), false, true, true},
    };
    for (Protocol protocol : {Protocol::Maker, Protocol::Modbus}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (protocol == Protocol::Maker ? " maker" : " modbus"));
            DriveConfig config;
            config.protocol = protocol;
            // The fault is used up by one request, so each case needs an engine of its own.
            DriveEngine engine(config, table);
            engine.addFault(c.fault);
            const bool maker = protocol == Protocol::Maker;
            const auto read = [&](quint16 a) {
                return !answerTo(engine, maker ? makerFrame('R', a, false, 0) : modbusFrame(3, a, 1)).isEmpty();
            };
            const auto write = [&](quint16 a) {
                return !answerTo(engine, maker ? makerFrame('P', a, false, 5) : modbusFrame(6, a, 5)).isEmpty();
            };
            // Comes before the requests for 0009, to show that requests for another number are
            // answered and don't use up the fault.
            EXPECT_TRUE(read(0x0001) && write(0x0001)) << "another number";
            EXPECT_EQ(read(0x0009), c.readAnswered);
            EXPECT_EQ(write(0x0009), c.writeAnswered);
            // One request only: the next ones are answered.
            EXPECT_TRUE(read(0x0009) && write(0x0009));
        }
    }
}

TEST(DriveTransferService, CommandLineFailsNamedRequests)
{
    Options o;
    QString error;
    ASSERT_TRUE(parseCommandLine({"--type-folder", "/t", "--fail-read", "0009", "--fail-write", "FB91:3"}, &o, &error))
        << error.toStdString();
    // Faults are kept in the order of their options. The number is hexadecimal without 0x, and a
    // count may follow a colon; without one the fault applies once.
    ASSERT_EQ(o.faults.size(), 2);
    EXPECT_EQ(o.faults[0].address, 0x0009);
    EXPECT_EQ(o.faults[0].request, Fault::Request::Read);
    EXPECT_EQ(o.faults[0].count, 1);
    EXPECT_EQ(o.faults[0].kind, Fault::Kind::Silence);
    EXPECT_EQ(o.faults[1].address, 0xFB91);
    EXPECT_EQ(o.faults[1].request, Fault::Request::Write);
    EXPECT_EQ(o.faults[1].count, 3);
    // The number needs exactly four digits, and a count must be a number of at least 1.
    for (const char *bad : {"", "009", "0009:0", "0009:x", "00090"})
        EXPECT_FALSE(parseCommandLine({"--type-folder", "/t", "--fail-read", bad}, &o, &error)) << bad;
    EXPECT_FALSE(parseCommandLine({"--type-folder", "/t", "--fail-write"}, &o, &error));
}

} // namespace
