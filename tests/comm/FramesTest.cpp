// Request frames, answer lengths, checks and value parsing of both protocols.
#include <gtest/gtest.h>

#include "CommTestSupport.h"
#include "comm/CommState.h"
#include "comm/Frames.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// Picks how a builder is given its parameter: Row looks the number up with rowOf and passes the
// table row, Number passes the four-character text itself. The two families differ in side effects
// too, for example in how they treat NoStartChar.
enum class Family { Row, Number };
enum class Proto { Maker, Modbus };
// None sends no station byte in a maker frame and slave FB (251) in a MODBUS one. Number sends the
// configured station in both. Broadcast sends FF to the maker protocol but slave 00 to MODBUS.
enum class Mode { None, Number, Broadcast };

// The builders take the station from the global RSset, not from an argument, so this has to run
// before build. It also overwrites IdNmb, with "0" when no number is given.
void setStation(Mode mode, int number = 0)
{
    RSset.AppendNo = mode == Mode::Number;
    RSset.Douhou = mode == Mode::Broadcast;
    RSset.IdNmb = QString::number(number);
}

// Note the order: data comes before command, while FrameCase lists command before data. Both are
// QString, so swapped arguments would still compile.
QByteArray build(Family family, Proto proto, const QString &comNo, const QString &data, const QString &command)
{
    quint8 buf[kFrameBufferSize];
    int n = 0;
    if (family == Family::Row) {
        // A number without a row, such as "ABCD", is not caught here; the builder itself is
        // expected to refuse what rowOf returns for it.
        const int row = rowOf(comNo);
        n = proto == Proto::Maker ? BuildMakerFrame(row, data, buf, command) : BuildModbusFrame(row, data, buf, command);
    } else {
        n = proto == Proto::Maker ? BuildMakerFrameByNo(comNo, data, buf, command)
                                  : BuildModbusFrameByNo(comNo, data, buf, command);
    }
    // Only the first n bytes are copied, since the rest of buf was never initialised. A refused
    // request has to come back as 0, which gives an empty array: QByteArray takes a negative size
    // to mean a zero-terminated string and would read on through buf.
    return QByteArray(reinterpret_cast<const char *>(buf), n);
}

// One request with the settings in force when it is built. PrintTo and the test name generator
// both use name, so it must be unique even after its punctuation is replaced.
struct FrameCase {
    const char *name;
    Family family;
    Proto proto;
    Mode mode;
    int station;
    bool noStartChar;
    const char *comNo;
    const char *command;
    const char *data;
    const char *expected; // empty: the request is refused
};

// A maker frame ends in the low byte of the sum of all bytes before it: 2F + 52 = 81, and with
// station FF the sum 180 is cut to 80. A 32-bit parameter adds 4C and carries four data bytes, so
// 100000 becomes 00 01 86 A0. A 16-bit one keeps the low half: 70000 is 11170 in hex and goes out
// as 11 70. MODBUS frames end in a CRC, low byte first, and a long read asks for five registers
// instead of one.
const FrameCase kFrames[] = {
    {"maker read by number", Family::Number, Proto::Maker, Mode::None, 0, false, "0000", "R", "", "2F 52 00 00 81"},
    {"maker read with station 1", Family::Number, Proto::Maker, Mode::Number, 1, false, "0000", "R", "",
     "2F 01 52 00 00 82"},
    {"maker read broadcast", Family::Number, Proto::Maker, Mode::Broadcast, 0, false, "0000", "R", "",
     "2F FF 52 00 00 80"},
    {"maker read without start char", Family::Number, Proto::Maker, Mode::None, 0, true, "0000", "R", "",
     "52 00 00 52"},
    {"modbus ignores the start-char flag", Family::Number, Proto::Modbus, Mode::None, 0, true, "0000", "R", "",
     "FB 03 00 00 00 01 90 50"},
    {"modbus read, no station", Family::Number, Proto::Modbus, Mode::None, 0, false, "0000", "R", "",
     "FB 03 00 00 00 01 90 50"},
    {"modbus read with station 1", Family::Number, Proto::Modbus, Mode::Number, 1, false, "0000", "R", "",
     "01 03 00 00 00 01 84 0A"},
    {"modbus broadcast write", Family::Row, Proto::Modbus, Mode::Broadcast, 0, false, "0001", "W", "12",
     "00 06 00 01 00 0C D9 DE"},
    {"modbus number write", Family::Number, Proto::Modbus, Mode::None, 0, false, "FA10", "P", "1",
     "FB 06 FA 10 00 01 6D 4D"},
    {"row long read FC10, station 1", Family::Row, Proto::Modbus, Mode::Number, 1, false, "FC10", "R", "",
     "01 03 FC 10 00 05 B4 5C"},
    {"maker P by row", Family::Row, Proto::Maker, Mode::None, 0, false, "FA10", "P", "1", "2F 50 FA 10 00 01 8A"},
    {"maker P by number", Family::Number, Proto::Maker, Mode::None, 0, false, "FA10", "P", "1",
     "2F 50 FA 10 00 01 8A"},
    {"maker P with station 3", Family::Number, Proto::Maker, Mode::Number, 3, false, "FA10", "P", "1",
     "2F 03 50 FA 10 00 01 8D"},
    {"maker 32-bit write", Family::Row, Proto::Maker, Mode::None, 0, false, "0102", "W", "100000",
     "2F 4C 57 01 02 00 01 86 A0 FC"},
    {"maker 32-bit read", Family::Row, Proto::Maker, Mode::None, 0, false, "0102", "R", "", "2F 4C 52 01 02 D0"},
    {"16-bit write of -1", Family::Row, Proto::Maker, Mode::None, 0, false, "0001", "W", "-1",
     "2F 57 00 01 FF FF 85"},
    {"16-bit write keeps the low 16 bits", Family::Row, Proto::Maker, Mode::None, 0, false, "0001", "W", "70000",
     "2F 57 00 01 11 70 08"},
    {"value above the 32-bit range clamps", Family::Row, Proto::Maker, Mode::None, 0, false, "0102", "W",
     "99999999999", "2F 4C 57 01 02 7F FF FF FF 51"},
    {"value below the 32-bit range clamps", Family::Row, Proto::Maker, Mode::None, 0, false, "0102", "W",
     "-99999999999", "2F 4C 57 01 02 80 00 00 00 55"},
    {"text after the digits is ignored", Family::Row, Proto::Maker, Mode::None, 0, false, "0001", "W", "  -1x5",
     "2F 57 00 01 FF FF 85"},
    {"r300 maker", Family::Row, Proto::Maker, Mode::None, 0, false, "r300", "R", "", "2F 52 F3 00 74"},
    {"r300 modbus is a long read", Family::Row, Proto::Modbus, Mode::None, 0, false, "r300", "R", "",
     "FB 03 F3 00 00 05 A2 D7"},
    {"FC10 maker has no long marker", Family::Row, Proto::Maker, Mode::None, 0, false, "FC10", "R", "",
     "2F 52 FC 10 8D"},
    // Refused: the drive would store what was not meant.
    {"modbus write to a long-read number", Family::Row, Proto::Modbus, Mode::None, 0, false, "FC10", "P", "1", ""},
    {"modbus 32-bit write beyond 16 bits", Family::Row, Proto::Modbus, Mode::None, 0, false, "0102", "W", "100000",
     ""},
    {"modbus 32-bit negative write", Family::Row, Proto::Modbus, Mode::None, 0, false, "0102", "W", "-1", ""},
    {"modbus 32-bit read gives only the low half", Family::Row, Proto::Modbus, Mode::None, 0, false, "0102", "R", "",
     ""},
    {"modbus 32-bit write that fits", Family::Row, Proto::Modbus, Mode::None, 0, false, "0102", "W", "65535",
     "FB 06 01 02 FF FF 3C 1C"},
    {"number shorter than four characters", Family::Number, Proto::Maker, Mode::None, 0, false, "FC1", "R", "", ""},
    {"unknown row", Family::Row, Proto::Maker, Mode::None, 0, false, "ABCD", "R", "", ""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// FrameCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const FrameCase &c, std::ostream *os)
{
    *os << c.name;
}

class Frames : public ::testing::TestWithParam<FrameCase> {
protected:
    // GoogleTest creates a new test object for each case, so this member is constructed before
    // each body and destroyed after it. The bodies themselves do not put back what they write to
    // RSset and Link.
    LinkFixture fixture;
};

TEST_P(Frames, BuildsTheRequestBytes)
{
    const FrameCase &c = GetParam();
    setStation(c.mode, c.station);
    // Written for every case, also as 0, because a builder may consume the flag or leave it
    // standing. Like the station, it must be set before build reads it.
    RSset.NoStartChar = c.noStartChar ? 1 : 0;
    // An empty expected string turns into an empty array, which is what build returns for a
    // refused request. Comparing the hex text of both sides keeps a failure readable byte by byte.
    EXPECT_EQ(hexText(build(c.family, c.proto, c.comNo, c.data, c.command)), hexText(hex(c.expected)));
}

// GoogleTest allows only ASCII letters, digits and underscores in these names and wants them
// unique. "modbus read, no station" becomes "modbus_read__no_station"; two names that differ only
// in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Table, Frames, ::testing::ValuesIn(kFrames), [](const auto &info) {
    QString n = QString::fromLatin1(info.param.name);
    for (QChar &ch : n)
        if (!ch.isLetterOrNumber())
            ch = u'_';
    return n.toStdString();
});

class FrameRules : public ::testing::Test {
protected:
    LinkFixture fixture;
};

TEST_F(FrameRules, CrcCheckValueAndHexPairs)
{
    // 4B37 is the standard check value of the MODBUS CRC over the nine ASCII digits. In a frame it
    // would be sent low byte first, as 37 4B.
    EXPECT_EQ(ModbusCrc16(reinterpret_cast<const quint8 *>("123456789"), 9), 0x4B37);
    EXPECT_EQ(HexPairToByte(u'F', u'C'), 0xFC);
    EXPECT_EQ(HexPairToByte(u'r', u'3'), 0xF3); // -1 * 16 + 3
    // Lower-case hex digits count like upper-case ones: 10 * 16 + 15 = 175. Only a letter outside
    // the hex digits, like the r above, takes the value -1.
    EXPECT_EQ(HexPairToByte(u'a', u'f'), 0xAF);
}

TEST_F(FrameRules, NoStartCharIsOneShotAndModbusClearsIt)
{
    RSset.NoStartChar = 1;
    // Leaving out the start character also takes it out of the sum, so the last byte is 52 and not
    // 81. The build resets the flag, and the same request right after it starts with 2F again.
    EXPECT_EQ(hexText(build(Family::Number, Proto::Maker, "0000", "", "R")), "52 00 00 52");
    EXPECT_EQ(RSset.NoStartChar, 0);
    EXPECT_EQ(hexText(build(Family::Number, Proto::Maker, "0000", "", "R")), "2F 52 00 00 81");

    RSset.NoStartChar = 1;
    // The frame is not looked at; the call is made for its side effect. MODBUS has no start
    // character to drop, yet it uses up the flag, so the flag cannot leak into a later maker
    // request.
    build(Family::Number, Proto::Modbus, "0000", "", "R");
    EXPECT_EQ(RSset.NoStartChar, 0);

    // The row family ignores the flag.
    RSset.NoStartChar = 1;
    EXPECT_EQ(hexText(build(Family::Row, Proto::Maker, "0000", "", "R")), "2F 52 00 00 81");
    EXPECT_EQ(RSset.NoStartChar, 1);
}

TEST_F(FrameRules, BuildersSetThePerRequestStateAndTheSlaveAddress)
{
    build(Family::Row, Proto::Maker, "0102", "", "R");
    EXPECT_EQ(RSset.DataBytes, 4);
    EXPECT_EQ(RSset.LongRead, 0);
    build(Family::Row, Proto::Modbus, "r300", "", "R");
    EXPECT_EQ(RSset.LongRead, 1);
    // The build before this one left LongRead at 1, so the 0 expected next shows that the flag is
    // set afresh for each request and not merely left alone.
    build(Family::Row, Proto::Maker, "FC11", "", "R");
    EXPECT_EQ(RSset.LongRead, 0);
    EXPECT_EQ(RSset.DataBytes, 2);

    // The station number as the field's check reads it; a text the check
    // refuses gives the number it last took.
    RSset.UpDown1 = 7;
    const struct {
        const char *text;
        const char *sent;
        int address;
    } numbers[] = {{"44", "2C", 44}, {"3.", "03", 3}, {" 3.9 ", "03", 3}, {"300", "07", 7}, {"abc", "07", 7}};
    for (const auto &n : numbers) {
        // Must come before the next line, because setStation writes its own number into IdNmb and
        // would overwrite the text under test.
        setStation(Mode::Number);
        RSset.IdNmb = QString::fromLatin1(n.text);
        // hexText gives two digits and a space per byte, so left(2) is the first byte, the slave
        // address. " 3.9 " is cut to 3, not rounded, and 44 appears as 2C.
        EXPECT_EQ(hexText(build(Family::Number, Proto::Modbus, "0000", "", "R")).left(2), n.sent) << n.text;
        EXPECT_EQ(Link.ModbusSlaveAddr, n.address) << n.text;
        // In a maker frame the station follows the start byte 2F, so its digits begin at position
        // 3. This holds only while NoStartChar is 0.
        EXPECT_EQ(hexText(build(Family::Number, Proto::Maker, "0000", "", "R")).mid(3, 2), n.sent) << n.text;
    }
    setStation(Mode::Broadcast);
    build(Family::Number, Proto::Modbus, "0000", "", "R");
    EXPECT_EQ(Link.ModbusSlaveAddr, 0);
    setStation(Mode::None);
    build(Family::Number, Proto::Modbus, "0000", "", "R");
    // 251 is the FB seen at the front of the MODBUS frames built without a station. The address is
    // stored on each build, replacing the 0 that the broadcast left there.
    EXPECT_EQ(Link.ModbusSlaveAddr, 251);
}

TEST_F(FrameRules, EncoderTakesTheDescriptionAloneAndGivesTheAnswerRule)
{
    // Settings every builder of the link would follow.
    setStation(Mode::Number, 5);
    // Chosen to show up if the encoder looked at them: the first case would then carry a station
    // byte 05 and lose its 2F, and no longer match "2F 52 00 01 82".
    RSset.NoStartChar = 1;
    RSset.ProtocolGr1 = 1;
    Link.ModbusSlaveAddr = 9;

    using Tune = void (*)(FrameRequest &);
    // The encoder does not derive anything from the number: 0102 is 32-bit and FC10 a long read
    // only because tune says so. A null tune keeps what frameRequest filled in, and as a plain
    // function pointer it accepts only lambdas without captures.
    struct Case {
        const char *name;
        FrameProtocol protocol;
        const char *comNo;
        const char *command;
        const char *data;
        Tune tune; // the rest of the description
        const char *bytes; // empty: refused
        // For maker answers this counts the start byte, an optional station and L, the letter, two
        // address bytes, the data and the sum: 2F 03 4C 57 01 02, four data bytes and the sum make
        // 11. Clearing leadByte shortens the request only; the answer is still 7 bytes long.
        int answerLength;
        bool checkSum;
        // True only for a maker request with a station. A MODBUS answer starts with its slave
        // address in any case, so it is not counted as an extra byte.
        bool stationByte;
    } cases[] = {
        {"maker read", FrameProtocol::Maker, "0001", "R", "", nullptr, "2F 52 00 01 82", 7, true, false},
        {"maker 32-bit write to station 3", FrameProtocol::Maker, "0102", "W", "100000",
         [](FrameRequest &r) {
             r.is32Bit = true;
             r.station = 3;
         },
         "2F 03 4C 57 01 02 00 01 86 A0 FF", 11, true, true},
        {"maker long read", FrameProtocol::Maker, "FC10", "R", "", [](FrameRequest &r) { r.longRead = true; },
         "2F 52 FC 10 8D", 15, false, false},
        {"maker read without start character", FrameProtocol::Maker, "0000", "R", "",
         [](FrameRequest &r) { r.leadByte = false; }, "52 00 00 52", 7, true, false},
        {"MODBUS long read of slave 1", FrameProtocol::Modbus, "FC10", "R", "",
         [](FrameRequest &r) {
             r.longRead = true;
             r.slaveAddress = 1;
         },
         "01 03 FC 10 00 05 B4 5C", 15, false, false},
        {"MODBUS read without slave byte", FrameProtocol::Modbus, "0000", "R", "",
         [](FrameRequest &r) { r.leadByte = false; }, "03 00 00 00 01 01 B8", 7, true, false},
        {"MODBUS write to a long-read number", FrameProtocol::Modbus, "FC10", "P", "1",
         [](FrameRequest &r) { r.longRead = true; }, "", 0, true, false},
        {"no command", FrameProtocol::Maker, "0001", "", "", nullptr, "", 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrameRequest request = frameRequest(c.protocol, c.comNo, c.data, c.command);
        if (c.tune)
            c.tune(request);
        const EncodedFrame f = encodeRequest(request);
        EXPECT_EQ(hexText(QByteArray(reinterpret_cast<const char *>(f.bytes.data()), f.length)),
                  hexText(hex(c.bytes)));
        // A refused request has no answer to describe, so the answer columns of those rows are
        // fillers that are not compared.
        if (f.length == 0)
            continue;
        EXPECT_EQ(f.answer.length, c.answerLength);
        EXPECT_EQ(f.answer.checkSum, c.checkSum);
        EXPECT_EQ(f.answer.stationByte, c.stationByte);
        EXPECT_EQ(f.answer.modbus, c.protocol == FrameProtocol::Modbus);
    }
    // Nothing of the link state was read or changed.
    EXPECT_EQ(RSset.NoStartChar, 1);
    EXPECT_EQ(Link.ModbusSlaveAddr, 9);
}

// A plain maker answer has 7 bytes; a station adds one, and a 32-bit parameter adds three, the L
// and two more data bytes, so 0102 with a station gives 7 + 1 + 3 = 11. A long read is 15 with or
// without a station, but a write to FC10 has the ordinary length.
TEST_F(FrameRules, ExpectedAnswerLengths)
{
    struct Case {
        Mode mode;
        const char *comNo;
        const char *command;
        int maker;
    } cases[] = {
        {Mode::None, "0001", "R", 7},   {Mode::Number, "0001", "R", 8},    {Mode::Broadcast, "0001", "W", 8},
        {Mode::None, "0102", "R", 10},  {Mode::Number, "0102", "P", 11},   {Mode::None, "FC10", "R", 15},
        {Mode::Number, "FC10", "R", 15}, {Mode::Number, "FC10", "P", 8},
    };
    for (const Case &c : cases) {
        setStation(c.mode, 1);
        EXPECT_EQ(MakerAnswerLength(rowOf(c.comNo), c.command), c.maker) << c.comNo << " " << c.command;
    }
    setStation(Mode::None);
    EXPECT_EQ(MakerAnswerLengthByNo(), 7);
    setStation(Mode::Broadcast);
    EXPECT_EQ(MakerAnswerLengthByNo(), 8);
    // A MODBUS read answer is slave, function, byte count, data and a two-byte CRC: 5 + 2 = 7 for
    // one register and 5 + 10 = 15 for five. A write is echoed whole, which makes 8.
    EXPECT_EQ(ModbusAnswerLength("R", false), 7);
    EXPECT_EQ(ModbusAnswerLength("R", true), 15);
    EXPECT_EQ(ModbusAnswerLength("W", false), 8);
    EXPECT_EQ(ModbusAnswerLength("P", false), 8);
}

TEST_F(FrameRules, MakerAnswerCheckAndValue)
{
    QByteArray good = hex("2F 52 00 00 12 34 C7");
    auto *bytes = reinterpret_cast<quint8 *>(good.data());
    // The two flags at the end are easily swapped: the first says that the answer is 32-bit and
    // carries an L, the second that the sum is to be checked.
    EXPECT_TRUE(CheckMakerAnswer(bytes, 7, 0x0000, 'R', false, true));
    EXPECT_EQ(ParseMakerAnswerByNo(bytes, 0, "R"), 4660u);
    // A non-zero second argument makes the value 0 although the bytes are good, so a result of 0
    // alone does not tell a failure from a real zero.
    EXPECT_EQ(ParseMakerAnswerByNo(bytes, 1, "R"), 0u);

    for (int i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        // Flipping one bit shifts the sum by 16, so a damaged byte in any position, the sum byte
        // included, no longer fits.
        bad[i] = static_cast<char>(bad[i] ^ 0x10);
        EXPECT_FALSE(CheckMakerAnswer(reinterpret_cast<quint8 *>(bad.data()), 7, 0x0000, 'R', false, true)) << i;
    }
    // An answer about another number, with a right sum, is not this answer.
    QByteArray stale = hex("2F 52 00 01 12 34 C8");
    EXPECT_FALSE(CheckMakerAnswer(reinterpret_cast<quint8 *>(stale.data()), 7, 0x0000, 'R', false, true));
    // Without the sum (long read) the address still counts.
    EXPECT_FALSE(CheckMakerAnswer(reinterpret_cast<quint8 *>(stale.data()), 7, 0x0000, 'R', false, false));

    // A lower-case command letter is accepted and made upper case.
    QByteArray lower = hex("2F 72 00 00 12 34 E7");
    // The sum E7 was formed with the 72 as received. It has to be checked before the letter is
    // changed, because with 52 the bytes add up to C7.
    EXPECT_TRUE(CheckMakerAnswer(reinterpret_cast<quint8 *>(lower.data()), 7, 0x0000, 'R', false, true));
    EXPECT_EQ(ParseMakerAnswerByNo(reinterpret_cast<quint8 *>(lower.data()), 0, "R"), 4660u);
    // The change is made in the caller's buffer, not in a copy, so afterwards the stored sum E7 no
    // longer matches the bytes.
    EXPECT_EQ(lower.at(1), 'R');
}

// What a maker answer must look like besides its sum and its address: the
// start byte "/", "L" exactly where a 32-bit request put it, and the letter
// of the request (a lower-case one is the same letter). Each answer below
// has a right sum, so that only its form decides.
TEST_F(FrameRules, MakerAnswerFormOfTheRequest)
{
    struct Case {
        const char *name;
        FrameRequest request;
        const char *answer; // without its sum
        bool accepted;
    };
    // A station of -1 means no station byte, and 0xFF a broadcast, whose answer may carry any
    // station, here 03. The number is picked to suit the flags, but the flags have to be set as
    // well.
    const auto req = [](const char *command, const char *data, int station, bool is32Bit, bool longRead = false) {
        FrameRequest r = frameRequest(FrameProtocol::Maker, longRead ? "FC10" : is32Bit ? "0102" : "0001",
                                      QString::fromLatin1(data), QString::fromLatin1(command));
        r.station = station;
        r.is32Bit = is32Bit;
        r.longRead = longRead;
        return r;
    };
    const Case cases[] = {
        {"read", req("R", "", -1, false), "2F 52 00 01 04 D2", true},
        {"read, letter in lower case", req("R", "", -1, false), "2F 72 00 01 04 D2", true},
        {"read answered with the drive's wrong letter", req("R", "", -1, false), "2F 58 00 01 04 D2", false},
        {"read answered as a write", req("R", "", -1, false), "2F 57 00 01 04 D2", false},
        {"read answered without the start byte", req("R", "", -1, false), "00 52 00 01 04 D2", false},
        {"read answered with another start byte", req("R", "", -1, false), "2E 52 00 01 04 D2", false},
        {"EEPROM write", req("W", "12", -1, false), "2F 57 00 01 00 0C", true},
        {"EEPROM write, lower case", req("W", "12", -1, false), "2F 77 00 01 00 0C", true},
        {"EEPROM write answered as a RAM write", req("W", "12", -1, false), "2F 50 00 01 00 0C", false},
        {"RAM write", req("P", "12", -1, false), "2F 50 00 01 00 0C", true},
        {"RAM write answered as a read", req("P", "12", -1, false), "2F 52 00 01 00 0C", false},
        {"read of station 5", req("R", "", 5, false), "2F 05 52 00 01 04 D2", true},
        {"broadcast read, the drive names its station", req("R", "", 0xFF, false), "2F 03 52 00 01 04 D2", true},
        {"read of station 5 with a wrong letter", req("R", "", 5, false), "2F 05 58 00 01 04 D2", false},
        {"32-bit read", req("R", "", -1, true), "2F 4C 52 01 02 00 01 86 A0", true},
        {"32-bit read, lower case", req("R", "", -1, true), "2F 4C 72 01 02 00 01 86 A0", true},
        {"32-bit read answered without L", req("R", "", -1, true), "2F 4D 52 01 02 00 01 86 A0", false},
        {"32-bit write of station 5", req("W", "100000", 5, true), "2F 05 4C 57 01 02 00 01 86 A0", true},
        {"32-bit write answered as a read", req("W", "100000", 5, true), "2F 05 4C 52 01 02 00 01 86 A0", false},
        {"long read (no sum)", req("R", "", -1, false, true), "2F 52 FC 10 00 01 02 03 04 05 06 07 08 09", true},
        {"long read with a wrong letter", req("R", "", -1, false, true),
         "2F 58 FC 10 00 01 02 03 04 05 06 07 08 09", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EncodedFrame frame = encodeRequest(c.request);
        // Without a frame there is no answer rule to test. ASSERT leaves the whole test function,
        // so the cases after a failing one are not run.
        ASSERT_GT(frame.length, 0);
        QByteArray answer = withSum(hex(c.answer));
        // Makes sure that a rejected case is rejected for its form and not for its length. It must
        // come before the padding, which changes the size. The long read also gets a sum from
        // withSum, which fills its 15th byte although the rule does not check it.
        ASSERT_EQ(answer.size(), frame.answer.length);
        // answerMeetsRule is given no buffer size, only the length inside the frame, so the answer
        // is filled up with zeros to a full frame buffer.
        answer.append(QByteArray(kFrameBufferSize - answer.size(), '\0'));
        EXPECT_EQ(answerMeetsRule(reinterpret_cast<const quint8 *>(answer.constData()), frame), c.accepted);
    }
}

TEST_F(FrameRules, MakerRowAnswersStepOverStationAndLongMarker)
{
    // ParseMakerAnswer has no station argument and takes from RSset whether there is a station
    // byte to skip. With 2F 05 4C 52 01 02 in front, the value starts at index 6; without station
    // and L it starts at index 4.
    setStation(Mode::Number, 5);
    QByteArray a = hex("2F 05 4C 52 01 02 00 01 86 A0 00");
    EXPECT_EQ(ParseMakerAnswer(reinterpret_cast<quint8 *>(a.data()), rowOf("0102"), 0, "R"), 100000u);
    // The last byte is 00 where the sum would be FC, so the check passes only because the sum is
    // switched off here.
    EXPECT_TRUE(CheckMakerAnswer(reinterpret_cast<quint8 *>(a.data()), 11, 0x0102, 'R', true, false));
    setStation(Mode::None);
    QByteArray b = hex("2F 52 00 01 FF FB 00");
    // The value is not sign-extended: FF FB comes back as 65531, not as -5. Reading it as signed
    // is left to the caller.
    EXPECT_EQ(ParseMakerAnswer(reinterpret_cast<quint8 *>(b.data()), rowOf("0001"), 0, "R"), 0xFFFBu);
}

TEST_F(FrameRules, ModbusAnswerCheckAndValue)
{
    const QByteArray request = hex("FB 03 00 00 00 01 90 50");
    const auto *req = reinterpret_cast<const quint8 *>(request.constData());

    QByteArray read = withCrc(hex("FB 03 02 12 34"));
    quint8 status = 0;
    EXPECT_TRUE(CheckModbusAnswer(reinterpret_cast<quint8 *>(read.data()), 7, req, true));
    // In a read answer the value follows the byte count, at indexes 3 and 4. In a write echo it
    // follows the register, at indexes 4 and 5.
    EXPECT_EQ(ParseModbusAnswer(reinterpret_cast<quint8 *>(read.data()), "R", status), 0x1234u);
    EXPECT_EQ(status, 0);

    QByteArray badCrc = read;
    badCrc[6] = static_cast<char>(badCrc[6] ^ 1);
    EXPECT_FALSE(CheckModbusAnswer(reinterpret_cast<quint8 *>(badCrc.data()), 7, req, true));

    // The CRC is right, so only the comparison with the slave byte of the request can reject this
    // answer.
    QByteArray otherSlave = withCrc(hex("01 03 02 12 34"));
    EXPECT_FALSE(CheckModbusAnswer(reinterpret_cast<quint8 *>(otherSlave.data()), 7, req, true));

    const QByteArray write = hex("FB 06 FA 10 00 01 6D 4D");
    QByteArray echo = write;
    EXPECT_TRUE(CheckModbusAnswer(reinterpret_cast<quint8 *>(echo.data()), 8,
                                  reinterpret_cast<const quint8 *>(write.constData()), true));
    EXPECT_EQ(ParseModbusAnswer(reinterpret_cast<quint8 *>(echo.data()), "P", status), 1u);
    QByteArray otherRegister = withCrc(hex("FB 06 FA 11 00 01"));
    EXPECT_FALSE(CheckModbusAnswer(reinterpret_cast<quint8 *>(otherRegister.data()), 8,
                                   reinterpret_cast<const quint8 *>(write.constData()), true));

    QByteArray wrongFunction = withCrc(hex("FB 04 02 12 34"));
    // The parser does not get the request; it holds the function code against the command, and R
    // expects 03. A mismatch gives 0 and sets status to 1.
    EXPECT_EQ(ParseModbusAnswer(reinterpret_cast<quint8 *>(wrongFunction.data()), "R", status), 0u);
    EXPECT_EQ(status, 1);
    // The same good answer gave 1234 in hex above, but status is still 1 from the previous call
    // and forces a 0. The caller has to clear status before parsing the next answer.
    EXPECT_EQ(ParseModbusAnswer(reinterpret_cast<quint8 *>(read.data()), "R", status), 0u);
}

// Everything a MODBUS answer can be held against its request by: a read
// answer names no register, so its slave, function code and byte count are
// all that tells another request's answer; a write echo carries register
// and value. An exception answer names the slave and the request's
// function with the high bit set.
TEST_F(FrameRules, ModbusAnswerMismatchCases)
{
    const char *const read1 = "FB 03 00 05 00 01";   // one register of 0005
    const char *const read5 = "FB 03 FC 10 00 05";   // the long read: five registers
    const char *const write = "FB 06 01 02 00 0C";   // 12 to 0102
    struct Case {
        const char *name;
        const char *request; // without its CRC
        const char *answer;  // without its CRC
        // The first difference found, in the order CRC, slave, then function: "01 83 02" differs
        // in slave and function but is reported as Slave. Answers that should fail on their
        // content are cut or filled to the expected length, such as "FB 03 04 12 34", which claims
        // four data bytes but holds two.
        ModbusMismatch mismatch;
        // True only if the function is the request's own with 80 added, 03 to 83 or 06 to 86, and
        // the slave matches. Such an answer still counts as a Function mismatch.
        bool exception;
    } cases[] = {
        {"read answered", read1, "FB 03 02 12 34", ModbusMismatch::None, false},
        {"read answered by another slave", read1, "01 03 02 12 34", ModbusMismatch::Slave, false},
        {"read answered with function 4", read1, "FB 04 02 12 34", ModbusMismatch::Function, false},
        {"read answered by a write echo", read1, "FB 06 00 05 00", ModbusMismatch::Function, false},
        {"read answered with four data bytes", read1, "FB 03 04 12 34", ModbusMismatch::ByteCount, false},
        {"long read answered", read5, "FB 03 0A 00 01 00 02 00 03 00 04 00 05", ModbusMismatch::None, false},
        {"long read answered with one register's count", read5, "FB 03 02 00 01 00 02 00 03 00 04 00 05",
         ModbusMismatch::ByteCount, false},
        {"write echoed", write, "FB 06 01 02 00 0C", ModbusMismatch::None, false},
        {"write echo of another register", write, "FB 06 01 03 00 0C", ModbusMismatch::Register, false},
        {"write echo of another value", write, "FB 06 01 02 00 0D", ModbusMismatch::Value, false},
        {"write echo from another slave", write, "FA 06 01 02 00 0C", ModbusMismatch::Slave, false},
        {"write answered by a read answer", write, "FB 03 02 00 0C 00", ModbusMismatch::Function, false},
        {"exception to the read", read1, "FB 83 02", ModbusMismatch::Function, true},
        {"exception to a write, not this read", read1, "FB 86 02", ModbusMismatch::Function, false},
        {"exception from another slave", read1, "01 83 02", ModbusMismatch::Slave, false},
        {"exception to the write", write, "FB 86 03", ModbusMismatch::Function, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray request = withCrc(hex(c.request));
        const auto *req = reinterpret_cast<const quint8 *>(request.constData());
        QByteArray answer = withCrc(hex(c.answer));
        // Taken before the padding, because the CRC is found from the real length of the answer,
        // in its last two bytes.
        const int length = static_cast<int>(answer.size());
        answer.append(QByteArray(kFrameBufferSize - length, '\0'));
        // Fetched after the append, which may move the storage. The byte changed further down is
        // seen through this pointer too, since no other QByteArray shares the data and writing to
        // it makes no copy.
        const auto *a = reinterpret_cast<const quint8 *>(answer.constData());
        EXPECT_EQ(modbusAnswerMismatch(a, length, req, true), c.mismatch);
        EXPECT_EQ(CheckModbusAnswer(a, length, req, true), c.mismatch == ModbusMismatch::None);
        EXPECT_EQ(isModbusExceptionTo(a, length, req), c.exception);
        // A spoilt CRC is found before anything else.
        answer[length - 1] = static_cast<char>(answer[length - 1] ^ 1);
        EXPECT_EQ(modbusAnswerMismatch(a, length, req, true), ModbusMismatch::Check);
        // An exception needs a right CRC as well, so noise that looks like one is not taken for
        // the drive's reply.
        EXPECT_FALSE(isModbusExceptionTo(a, length, req));
    }
}

// Leading blanks and one sign are skipped, then digits are read up to the first other character.
// "- 5" gives 0 because no digit follows the sign directly. Values out of range stop at the
// nearest limit, while leading zeros do no harm, however many there are. The lowest value is
// written as -2147483647 - 1 because 2147483648 does not fit an int.
TEST_F(FrameRules, DataTextReading)
{
    struct Case {
        const char *text;
        qint32 value;
    } cases[] = {
        {"123", 123},          {"  \t-42", -42},       {"+7", 7},
        {"12abc", 12},         {"abc", 0},             {"", 0},
        {"- 5", 0},            {"2147483647", 2147483647}, {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"-2147483649", -2147483647 - 1}, {"00000000000000000000012", 12},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DataTextToInt32(QString::fromLatin1(c.text)), c.value) << c.text;
}

} // namespace
