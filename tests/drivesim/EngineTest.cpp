// The simulated drive without its line: its type table, its frames, its
// values and its faults.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "DriveEngine.h"
#include "TypeTable.h"

using namespace drivesim;

namespace {

// Feeds hand-computed request frames straight into DriveEngine and compares the reply bytes, the
// log entry and the delays, with no serial port in between. The engine tests build their engine
// from table(), and answerTo() is the common path: it asks frameLength() how long the frame is,
// passes it to handle() and joins the emitted pieces. Settings come in through DriveConfig, faults
// through addFault() and replaced behaviour through setHook(), each ahead of the requests it
// should affect. RAM, EEPROM and the remaining fault counts live in the engine, so the order of
// requests inside a test matters.
QString typeFolder()
{
    return QStringLiteral(QVL_FIXTURES_DIR "/comm/KXSIM_V100");
}

TypeTable table()
{
    TypeTable t;
    QString error;
    // A non-fatal EXPECT, because a function that returns a value cannot use ASSERT. If the
    // fixture fails to load, the caller goes on with whatever t holds and reports further
    // mismatches.
    EXPECT_TRUE(t.load(typeFolder(), &error)) << error.toStdString();
    return t;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

std::string hexText(const QByteArray &b)
{
    return b.toHex(' ').toUpper().toStdString();
}

// The bytes that go out for one request, all pieces joined.
QByteArray answerTo(DriveEngine &engine, const QByteArray &request, LoggedRequest *log = nullptr,
                    QList<Emission> *pieces = nullptr)
{
    QList<Emission> out;
    // The framing must claim exactly the bytes given: 2F 52 00 01 82 has to yield 5. Requests with
    // a bad sum or for another station pass here too; those show up later, as a verdict of
    // handle().
    EXPECT_EQ(engine.frameLength(request), request.size()) << hexText(request);
    // The true says that both ends use the same line settings; with false the engine stays silent.
    const LoggedRequest l = engine.handle(request, true, &out);
    if (log)
        *log = l;
    if (pieces)
        *pieces = out;
    QByteArray all;
    // Joining hides where the answer was split and how long each piece waits, so the timing tests
    // ask for the pieces as well.
    for (const Emission &e : out)
        all += e.bytes;
    return all;
}

TEST(DriveTypeTable, ReadsNumbersWidthsAndShipmentValues)
{
    const TypeTable t = table();
    EXPECT_EQ(t.typeName, "KXSIM(V100)");
    ASSERT_EQ(t.entries.size(), 13);
    // Returns a copy, or an empty entry for an unknown number, so a missing row shows up as a
    // failed comparison of its value.
    const auto find = [&](const char *comNo) {
        for (const TypeEntry &e : t.entries)
            if (e.comNo == QLatin1String(comNo))
                return e;
        return TypeEntry{};
    };
    EXPECT_EQ(find("0001").shipment, 1234);
    EXPECT_EQ(find("0002").shipment, -5);
    EXPECT_EQ(find("0002").bytes, 2); // the quoted title with a comma does not shift the columns
    EXPECT_EQ(find("0003").shipment, 1234); // a reference to 0001
    EXPECT_EQ(find("0102").bytes, 4);
    EXPECT_EQ(find("0102").shipment, 100000);
    // A leading r takes the place of the hex digit F, so r300 is 0xF300, while FC10 is read as
    // plain hex.
    EXPECT_EQ(find("r300").address, 0xF300);
    EXPECT_EQ(find("FC10").address, 0xFC10);

    TypeTable missing;
    QString error;
    // The parent of the type folder is no type folder itself: load() has to return false and fill
    // in the message.
    EXPECT_FALSE(missing.load(QStringLiteral(QVL_FIXTURES_DIR "/comm"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DriveTypeTable, ADefaultCellThatIsNoIntegerOfTheTableGivesZero)
{
    struct Case {
        const char *cell;
        qint64 shipment;
    };
    // Values beyond 64 bits, non-finite values and plain text give 0 instead of a clamped number.
    // The two limits must come back exactly, which rules out reading them through a double:
    // 9223372036854775807 would round up to 2^63. Exponents and fractions are still accepted, and
    // 12.7 loses its fraction.
    const Case cases[] = {
        {"22222222222222222222", 0},   {"-22222222222222222222", 0},
        {"9223372036854775808", 0},    {"9.3e18", 0},
        {"1e300", 0},                  {"nan", 0},
        {"inf", 0},                    {"-inf", 0},
        {"abc", 0},                    {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN}, {"-9.2e18", -9200000000000000000},
        {"12.7", 12},                  {"-3", -3},
    };
    QTemporaryDir dir;
    QFile inv(dir.path() + "/T(Eng).inv");
    ASSERT_TRUE(inv.open(QIODevice::WriteOnly));
    int number = 0;
    for (const Case &c : cases)
        inv.write(QStringLiteral("%1,0,%2,P,Title,,4,0,0,1,0,0,#,1,-,0\r\n")
                      .arg(number++, 4, 16, QLatin1Char('0'))
                      .arg(QLatin1String(c.cell))
                      .toLatin1());
    // Closing writes the buffered rows to disk; load() opens the file by itself and could
    // otherwise read a short table.
    inv.close();
    TypeTable t;
    QString error;
    ASSERT_TRUE(t.load(dir.path(), &error)) << error.toStdString();
    // Fatal, since the loop below indexes cases by the position of the entry. It also shows that a
    // cell without a usable value does not drop its row.
    ASSERT_EQ(t.entries.size(), std::size(cases));
    for (qsizetype i = 0; i < t.entries.size(); ++i)
        EXPECT_EQ(t.entries[i].shipment, cases[i].shipment) << cases[i].cell;
}

TEST(DriveTypeTable, LineSplittingAndAddresses)
{
    EXPECT_EQ(splitTableLine("a,\"b,c\",d"), QStringList({"a", "b,c", "d"}));
    // A doubled quote inside a quoted field becomes one quote, and a trailing comma yields an
    // empty last field.
    EXPECT_EQ(splitTableLine("\"say \"\"hi\"\"\",x,"), QStringList({"say \"hi\"", "x", ""}));
    quint16 a = 0;
    ASSERT_TRUE(addressOf("fa11", &a));
    EXPECT_EQ(a, 0xFA11);
    // Three digits are refused, not padded to four.
    EXPECT_FALSE(addressOf("FA1", &a));
}

struct Exchange {
    const char *name;
    Protocol protocol;
    // With -1 the maker's frames carry no station byte and MODBUS requests reach the drive at
    // slave FB. With 3 the byte follows 2F in the maker's frames and comes first in MODBUS.
    int station;
    // Lets an unnumbered drive accept the maker's FF byte, and a MODBUS drive slave 0. A maker
    // drive with station 3 answers FF even when this is false.
    bool broadcast;
    const char *request;
    const char *answer; // empty: no answer
    // The reason logged by handle(). An empty answer alone could not tell a bad sum from a frame
    // for another station.
    const char *verdict;
};

// The maker's check byte is the low byte of the sum of all bytes before it, 2F included. Reading
// 0001 sends 2F + 52 + 00 + 01 = 82; the answer adds 04 and D2, the value 1234, which makes 158
// and leaves 58. A 16-bit read of the 32-bit value 100000 (000186A0) returns its low word, 86A0.
// In MODBUS, quantity 0 is refused with function 83, which is 03 with the top bit set, and code
// 03.
const Exchange kExchanges[] = {
    {"maker read", Protocol::Maker, -1, false, "2F 52 00 01 82", "2F 52 00 01 04 D2 58", "answered"},
    {"maker signed shipment value", Protocol::Maker, -1, false, "2F 52 00 02 83", "2F 52 00 02 FF FB 7D", "answered"},
    {"maker referenced shipment value", Protocol::Maker, -1, false, "2F 52 00 03 84", "2F 52 00 03 04 D2 5A",
     "answered"},
    {"maker 32-bit read", Protocol::Maker, -1, false, "2F 4C 52 01 02 D0", "2F 4C 52 01 02 00 01 86 A0 F7",
     "answered"},
    {"maker 32-bit register read as 16 bits", Protocol::Maker, -1, false, "2F 52 01 02 84", "2F 52 01 02 86 A0 AA",
     "answered"},
    {"maker long read", Protocol::Maker, -1, false, "2F 52 FC 10 8D",
     "2F 52 FC 10 00 00 12 34 00 00 00 00 00 00 D3", "answered"},
    {"maker write echoes the value", Protocol::Maker, -1, false, "2F 57 00 01 01 F4 7C", "2F 57 00 01 01 F4 7C",
     "answered"},
    {"maker own station", Protocol::Maker, 3, false, "2F 03 52 00 01 85", "2F 03 52 00 01 04 D2 5B", "answered"},
    {"maker FF reaches a numbered drive", Protocol::Maker, 3, false, "2F FF 52 00 01 81", "2F FF 52 00 01 04 D2 57",
     "answered"},
    {"maker broadcast drive", Protocol::Maker, -1, true, "2F FF 52 00 01 81", "2F FF 52 00 01 04 D2 57", "answered"},
    {"maker other station", Protocol::Maker, 3, false, "2F 04 52 00 01 86", "", "other station"},
    {"maker bad sum", Protocol::Maker, -1, false, "2F 52 00 01 83", "", "bad sum"},
    {"modbus read", Protocol::Modbus, -1, false, "FB 03 00 01 00 01 C1 90", "FB 03 02 04 D2 E2 CD", "answered"},
    {"modbus own slave", Protocol::Modbus, 3, false, "03 03 00 01 00 01 D4 28", "03 03 02 04 D2 43 19", "answered"},
    {"modbus slave 0 with broadcast on", Protocol::Modbus, -1, true, "00 03 00 01 00 01 D4 1B", "00 03 02 04 D2 07 19",
     "answered"},
    {"modbus slave 0 ignored by default", Protocol::Modbus, 3, false, "00 03 00 01 00 01 D4 1B", "", "other station"},
    {"modbus other slave", Protocol::Modbus, -1, false, "03 03 00 01 00 01 D4 28", "", "other station"},
    {"modbus long read", Protocol::Modbus, -1, false, "FB 03 FC 10 00 05 A0 06",
     "FB 03 0A 00 00 12 34 00 00 00 00 00 00 89 5B", "answered"},
    {"modbus several registers", Protocol::Modbus, -1, false, "FB 03 00 01 00 03 40 51",
     "FB 03 06 04 D2 FF FB 04 D2 21 3F", "answered"},
    {"modbus write echo", Protocol::Modbus, -1, false, "FB 06 00 01 01 F4 CC 47", "FB 06 00 01 01 F4 CC 47",
     "answered"},
    {"modbus quantity 0", Protocol::Modbus, -1, false, "FB 03 00 01 00 00 00 50", "FB 83 03 21 00",
     "illegal quantity"},
    {"modbus bad CRC", Protocol::Modbus, -1, false, "FB 03 00 01 00 01 C1 91", "", "bad CRC"},
};

// GoogleTest finds this function through the namespace of Exchange and prints the row's name;
// without it a failure would show the struct as raw bytes.
void PrintTo(const Exchange &x, std::ostream *os)
{
    *os << x.name;
}

class DriveExchanges : public ::testing::TestWithParam<Exchange> {};

TEST_P(DriveExchanges, AnswersByItsOwnSettings)
{
    const Exchange &x = GetParam();
    DriveConfig c;
    c.protocol = x.protocol;
    c.station = x.station;
    c.broadcast = x.broadcast;
    // A new engine for each row, so a write in one row cannot change the answer of another.
    DriveEngine engine(c, table());
    LoggedRequest log;
    EXPECT_EQ(hexText(answerTo(engine, hex(x.request), &log)), hexText(hex(x.answer)));
    EXPECT_EQ(log.verdict.toStdString(), x.verdict);
}

// GoogleTest names take only letters, digits and underscores, and must be unique: "maker 32-bit
// read" becomes maker_32_bit_read. Two rows that differ only in punctuation would therefore clash.
INSTANTIATE_TEST_SUITE_P(Table, DriveExchanges, ::testing::ValuesIn(kExchanges), [](const auto &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// The steps build on each other. P 5 leaves the shipment value 1234 in the EEPROM, and W 6 then
// replaces both copies.
TEST(DriveEngineRules, WriteGoesToEepromAndRamPToRamOnly)
{
    DriveEngine engine(DriveConfig{}, table());
    answerTo(engine, hex("2F 50 00 01 00 05 85")); // P 5
    EXPECT_EQ(engine.ram(0x0001), 5u);
    EXPECT_EQ(engine.eeprom(0x0001), 1234u);
    answerTo(engine, hex("2F 57 00 01 00 06 8D")); // W 6
    EXPECT_EQ(engine.ram(0x0001), 6u);
    EXPECT_EQ(engine.eeprom(0x0001), 6u);
    // The L form carries four value bytes: 00 01 86 A0 is 100000.
    answerTo(engine, hex("2F 4C 57 01 02 00 01 86 A0 FC")); // 32-bit W 100000
    EXPECT_EQ(engine.eeprom(0x0102), 100000u);
    EXPECT_EQ(engine.width(0x0102), 4);
}

// A NAK (MODBUS: an exception) refuses the request: a write is not kept.
TEST(DriveEngineRules, ARefusedWriteIsNotKept)
{
    for (const Protocol protocol : {Protocol::Maker, Protocol::Modbus}) {
        DriveConfig config;
        config.protocol = protocol;
        DriveEngine engine(config, table());
        // Queued before the write, because a fault acts on requests that come after it.
        engine.addFault(Fault::exception());
        const QByteArray write = protocol == Protocol::Maker ? hex("2F 57 00 01 00 06 8D") // W 6
                                                             : hex("FB 06 00 01 00 06 4C 52");
        const QByteArray answer = answerTo(engine, write);
        // The maker's refusal is the single byte 15, without address or sum. MODBUS sets the top
        // bit of the function, 06 to 86, and adds code 02, the default of exception().
        EXPECT_EQ(hexText(answer), protocol == Protocol::Maker ? "15" : "FB 86 02 E3 90");
        EXPECT_EQ(engine.ram(0x0001), 1234u);
        EXPECT_EQ(engine.eeprom(0x0001), 1234u);
    }
}

// frameLength() returns the full length as soon as it can be told, 0 while more bytes are needed,
// and -1 when the bytes cannot begin a frame. Bytes that form no frame go to handleLeftover(),
// whose verdict gives the reason.
TEST(DriveEngineRules, LeftoversAndFramingNeedTheRightStart)
{
    DriveConfig c;
    DriveEngine engine(c, table());
    EXPECT_EQ(engine.frameLength(hex("52 00 00 52")), -1);
    EXPECT_EQ(engine.handleLeftover(hex("52 00 00 52")).verdict, "no start");
    EXPECT_EQ(engine.frameLength(hex("2F")), 0);
    EXPECT_EQ(engine.frameLength(hex("2F 4C")), 0);
    // Start, L, W, two address bytes, four value bytes and the sum make 10. Two bytes were not
    // enough, as the letter after L is still open.
    EXPECT_EQ(engine.frameLength(hex("2F 4C 57")), 10);
    EXPECT_EQ(engine.frameLength(hex("2F 01 52")), -1); // a station byte this drive does not expect
    EXPECT_EQ(engine.handleLeftover(hex("2F 52 00")).verdict, "incomplete");

    c.station = 1;
    engine.setConfig(c);
    // The station byte makes a read 6 bytes long instead of 5. The same three bytes gave -1 while
    // the drive had no station.
    EXPECT_EQ(engine.frameLength(hex("2F 01 52")), 6);
    EXPECT_EQ(engine.frameLength(hex("2F 52 00 00 81")), -1); // the station byte missing

    c.protocol = Protocol::Modbus;
    engine.setConfig(c);
    // Without its slave byte the frame shifts by one: 03 sits in the slave's place and 00 in the
    // function's.
    EXPECT_EQ(engine.frameLength(hex("03 00 00 00 01")), -1); // a frame without its slave byte
    // Slave, function, two address bytes, two quantity bytes and the CRC make 8, known from the
    // first two bytes.
    EXPECT_EQ(engine.frameLength(hex("FB 03")), 8);
}

TEST(DriveEngineRules, LineSettingsMismatchGetsNoAnswer)
{
    DriveEngine engine(DriveConfig{}, table());
    QList<Emission> out;
    // The frame itself is good, so the refusal comes from the second argument alone.
    EXPECT_EQ(engine.handle(hex("2F 52 00 01 82"), false, &out).verdict, "line settings differ");
    EXPECT_TRUE(out.isEmpty());
}

TEST(DriveEngineRules, FaultsChangeTheNextAnswers)
{
    // A fault that changes a field also recomputes the check, so that the field is the only
    // defect: r instead of R adds 20 and moves the sum from 58 to 78, and station 7 moves it to
    // 5F. badCheck() raises the last byte by one instead. cut(4) keeps four bytes, while cut(0)
    // keeps half of the answer, 7 / 2 = 3.
    struct Case {
        const char *name;
        Protocol protocol;
        Fault fault;
        const char *answer;
    } cases[] = {
        {"silence", Protocol::Maker, Fault::silence(), ""},
        {"bad sum", Protocol::Maker, Fault::badCheck(), "2F 52 00 01 04 D2 59"},
        {"lower case", Protocol::Maker, Fault::lowerCase(), "2F 72 00 01 04 D2 78"},
        {"wrong command letter", Protocol::Maker, Fault::wrongFunction(), "2F 58 00 01 04 D2 5E"},
        {"wrong address", Protocol::Maker, Fault::wrongAddress(), "2F 52 00 00 04 D2 57"},
        {"extra bytes", Protocol::Maker, Fault::extra(hex("AA BB")), "2F 52 00 01 04 D2 58 AA BB"},
        {"leading garbage", Protocol::Maker, Fault::garbage(hex("00")), "00 2F 52 00 01 04 D2 58"},
        {"extra station", Protocol::Maker, Fault::extraStation(7), "2F 07 52 00 01 04 D2 5F"},
        {"cut short", Protocol::Maker, Fault::cut(4), "2F 52 00 01"},
        {"cut in half", Protocol::Maker, Fault::cut(0), "2F 52 00"},
        {"NAK", Protocol::Maker, Fault::exception(), "15"},
        {"bad CRC", Protocol::Modbus, Fault::badCheck(), "FB 03 02 04 D2 E2 CE"},
        {"wrong function", Protocol::Modbus, Fault::wrongFunction(4), "FB 04 02 04 D2 E3 B9"},
        {"exception", Protocol::Modbus, Fault::exception(2), "FB 83 02 E0 C0"},
        {"wrong slave", Protocol::Modbus, Fault::wrongAddress(), "FA 03 02 04 D2 DF 0D"},
        {"cut MODBUS", Protocol::Modbus, Fault::cut(5), "FB 03 02 04 D2"},
    };
    for (const Case &c : cases) {
        DriveConfig config;
        config.protocol = c.protocol;
        DriveEngine engine(config, table());
        engine.addFault(c.fault);
        const QByteArray request = c.protocol == Protocol::Maker ? hex("2F 52 00 01 82") : hex("FB 03 00 01 00 01 C1 90");
        EXPECT_EQ(hexText(answerTo(engine, request)), hexText(hex(c.answer))) << c.name;
        // Used up: the next answer is good again.
        const QByteArray good = c.protocol == Protocol::Maker ? hex("2F 52 00 01 04 D2 58") : hex("FB 03 02 04 D2 E2 CD");
        EXPECT_EQ(hexText(answerTo(engine, request)), hexText(good)) << c.name;
    }
}

// A fault on every n-th request counts every request addressed to the drive,
// whatever it is about; a fault on a number takes every request about it.
TEST(DriveEngineRules, FaultsOnEveryNthRequestOrOnNumbers)
{
    DriveEngine engine(DriveConfig{}, table());
    // Added first, so it wins where both faults apply. Requests 3, 6 and 9 are late; request 6
    // also concerns 0002 but keeps its good sum.
    engine.addFault(Fault::late(230).everyNth(3));
    // The count of -1 keeps the fault in force: it acts on request 4 and again on request 8, where
    // the default count would be used up after the first.
    engine.addFault(Fault::badCheck(-1).on(0x0002));
    const QByteArray read1 = hex("2F 52 00 01 82");
    const QByteArray read2 = hex("2F 52 00 02 83");
    struct Step {
        // Refers to read1 or read2 above, which must outlive the table of steps.
        const QByteArray &request;
        const char *fault; // the log's name of the fault applied, "" none
    } steps[] = {
        {read1, ""}, {read1, ""}, {read1, "late"}, {read2, "bad-check"}, {read1, ""},
        {read2, "late"}, // the first fault that applies counts
        {read1, ""}, {read2, "bad-check"}, {read1, "late"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i + 1);
        LoggedRequest log;
        QList<Emission> pieces;
        answerTo(engine, steps[i].request, &log, &pieces);
        EXPECT_EQ(log.fault.toStdString(), steps[i].fault);
        ASSERT_EQ(pieces.size(), 1);
        // late() takes milliseconds while delayUs counts microseconds, so 230 becomes 230000.
        EXPECT_EQ(pieces[0].delayUs, log.fault == "late" ? 230000 : 0);
        EXPECT_EQ(log.toLine().contains(QLatin1String("fault late")), log.fault == "late");
    }
}

TEST(DriveEngineRules, StationByteFaults)
{
    DriveConfig c;
    c.station = 3;
    DriveEngine engine(c, table());
    engine.addFault(Fault::missingStation());
    // The sum is recomputed without the station byte, 5B - 3 = 58. The second request then gets
    // the complete answer, because the fault is used up.
    EXPECT_EQ(hexText(answerTo(engine, hex("2F 03 52 00 01 85"))), hexText(hex("2F 52 00 01 04 D2 58")));
    EXPECT_EQ(hexText(answerTo(engine, hex("2F 03 52 00 01 85"))), hexText(hex("2F 03 52 00 01 04 D2 5B")));
}

TEST(DriveEngineRules, TimingFaultsAndLineTime)
{
    DriveConfig c;
    DriveEngine engine(c, table());
    QList<Emission> pieces;
    engine.addFault(Fault::pieces(3, 40));
    answerTo(engine, hex("2F 52 00 01 82"), nullptr, &pieces);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(hexText(pieces[0].bytes), "2F 52 00");
    // Both delays count from the same start, not from the piece before, so the gap of 40 ms is
    // their difference. The seven bytes split into three and four.
    EXPECT_EQ(pieces[1].delayUs - pieces[0].delayUs, 40000);

    engine.addFault(Fault::late(250));
    answerTo(engine, hex("2F 52 00 01 82"), nullptr, &pieces);
    EXPECT_EQ(pieces.first().delayUs, 250000);

    // Silence for two requests, then recovery.
    engine.addFault(Fault::silence(2));
    EXPECT_TRUE(answerTo(engine, hex("2F 52 00 01 82")).isEmpty());
    EXPECT_TRUE(answerTo(engine, hex("2F 52 00 01 82")).isEmpty());
    EXPECT_FALSE(answerTo(engine, hex("2F 52 00 01 82")).isEmpty());

    // Line time: 5 + 7 characters of 11 bits at 19200 bps.
    c.lineTime = true;
    engine.setConfig(c);
    answerTo(engine, hex("2F 52 00 01 82"), nullptr, &pieces);
    // The request's characters count as well as the answer's: 12 characters of 11 bits are 132
    // bits, which take 6875 microseconds.
    EXPECT_EQ(pieces.first().delayUs, 12 * 11 * 1000000LL / 19200);
}

TEST(DriveEngineRules, HooksOverrideReadsWritesAndLongReads)
{
    DriveEngine engine(DriveConfig{}, table());
    QList<quint32> written;
    RegisterHook hook;
    hook.read = [](quint16) -> std::optional<quint32> { return 0x00AB; };
    hook.write = [&written](quint16, quint32 v, bool) {
        written.append(v);
        // Returning true tells the engine that the write is done. The master still gets its
        // answer, but the stored value stays as it was.
        return true;
    };
    engine.setHook(0x0001, hook);
    // 00AB replaces the stored 1234 in the answer, and the sum follows it: 82 + AB = 12D, so 2D.
    EXPECT_EQ(hexText(answerTo(engine, hex("2F 52 00 01 82"))), "2F 52 00 01 00 AB 2D");
    answerTo(engine, hex("2F 57 00 01 00 06 8D"));
    EXPECT_EQ(written, QList<quint32>({6}));
    EXPECT_EQ(engine.ram(0x0001), 1234u); // handled by the hook, not stored

    RegisterHook panel;
    panel.longRead = [](quint16) -> std::optional<QByteArray> { return QByteArray("0123456789"); };
    engine.setHook(0xFC10, panel);
    // The ten data bytes start after 2F, 52 and two address bytes, hence offset 4; the sum behind
    // them is left out.
    EXPECT_EQ(answerTo(engine, hex("2F 52 FC 10 8D")).mid(4, 10), QByteArray("0123456789"));
}

} // namespace
