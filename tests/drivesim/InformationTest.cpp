// What the simulated drive tells of itself: its past trips in the numbers its
// type names (moved on by each trip), the serial number parts the type names,
// the sub-CPU version and the operation time; read through its frames, and
// set from the command line.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "CommandLine.h"
#include "DriveEngine.h"
#include "DriveMonitor.h"
#include "DrivePanel.h"
#include "DriveProfile.h"
#include "TypeTable.h"

using namespace drivesim;

namespace {

// Checks the drive's data about itself by reading it back through the maker's 16-bit frames, and
// checks separately how that data is computed and taken from the command line. The fixture's
// start() loads a sample type, writes the profile into the engine and adds panel and monitor;
// read() then builds a frame, passes it to the engine and unpacks the word. Time is the fixture's
// clockMs, so a trip happens when a test moves that value. start() must run before any read, as
// the engine does not exist until then.
QString sampleType(const char *folder)
{
    return QStringLiteral(QVL_DATA_DIR "/dat/") + QLatin1String(folder);
}

quint16 address(const char *comNo)
{
    quint16 a = 0;
    // A number that cannot be converted is reported without ending the test, and 0 is returned.
    EXPECT_TRUE(addressOf(QLatin1String(comNo), &a));
    return a;
}

class DriveInformation : public ::testing::Test {
protected:
    // The profile is applied before the monitor is installed on the same engine. The clock is
    // replaced last, so that trip times count in the test's milliseconds from 0.
    void start(const char *type, const InformationProfile &profile = InformationProfile())
    {
        QString error;
        ASSERT_TRUE(table.load(sampleType(type), &error)) << error.toStdString();
        engine = std::make_unique<DriveEngine>(DriveConfig(), table);
        applyInformation(*engine, table, profile);
        panel = installPanel(*engine);
        monitor = installMonitor(*engine, table, panel);
        monitor->setClock([this] { return clockMs.load(); });
    }

    // One 16-bit read of the maker's protocol; -1 when the answer is not the
    // expected frame.
    qint64 read(const char *comNo)
    {
        const quint16 a = address(comNo);
        QByteArray request("/R");
        request.append(char(a >> 8)).append(char(a & 0xFF));
        // The sum covers the four bytes already in the request, so it has to be appended last.
        request.append(char(makerSum(request, 4)));
        QList<Emission> out;
        engine->handle(request, true, &out);
        QByteArray answer;
        for (const Emission &e : out)
            answer += e.bytes;
        // A good answer has seven bytes: the request's first four repeated, two data bytes and the
        // sum over the first six. A refusal or silence fails on the size alone.
        if (answer.size() != 7 || !answer.startsWith(request.left(4)) || quint8(answer[6]) != makerSum(answer, 6))
            return -1;
        // quint8 stops bytes above 7F from being sign-extended: 04 D2 gives 4 * 256 + 210 = 1234.
        return (quint8(answer[4]) << 8) | quint8(answer[5]);
    }
    QList<qint64> reads(std::initializer_list<const char *> numbers)
    {
        QList<qint64> values;
        for (const char *n : numbers)
            values.append(read(n));
        return values;
    }

    TypeTable table;
    std::unique_ptr<DriveEngine> engine;
    std::shared_ptr<DrivePanel> panel;
    std::shared_ptr<DriveMonitor> monitor;
    std::atomic<qint64> clockMs{0};
};

TEST_F(DriveInformation, AnswersTheNumbersItsTypeNames)
{
    start("KX120_V101");
    EXPECT_EQ(reads({"FE10", "FE11", "FE12", "FE13"}), QList<qint64>({16, 13, 1, 0}));
    EXPECT_EQ(reads({"FB80", "FB81", "FB82", "FB83"}), QList<qint64>({0x00AB, 0x1234, 0x0C0F, 0x2026}));
    // The sub-CPU version of the type's table; 37 hundred hours of operation.
    EXPECT_EQ(read("FE73"), 258);
    EXPECT_EQ(read("FE14"), 37);
}

TEST_F(DriveInformation, APartTheTypeDoesNotNameKeepsItsTableValue)
{
    InformationProfile profile;
    profile.serialParts = {0x00AB, 0x5555, 0x1234, 0x7777};
    profile.pastTrips = {27, 16, 13};
    // KX120 V100 names Serial1 and Serial3, PastTrip0 and PastTrip1 only.
    start("KX120_V100", profile);
    // Parts keep their position and are not packed together: the third part goes to FB82, while
    // the second and fourth have no number here and leave 0.
    EXPECT_EQ(reads({"FB80", "FB81", "FB82", "FB83"}), QList<qint64>({0x00AB, 0, 0x1234, 0}));
    // The third trip, 13, has no number in this type, so FE12 stays 0.
    EXPECT_EQ(reads({"FE10", "FE11", "FE12"}), QList<qint64>({27, 16, 0}));
}

TEST_F(DriveInformation, ATripBecomesTheLatestPastTrip)
{
    start("KX120_V101");
    monitor->addTrip({5000, 24, 0x0001});
    clockMs = 4999;
    EXPECT_EQ(reads({"FE10", "FE11", "FE12", "FE13"}), QList<qint64>({16, 13, 1, 0}));
    // A trip counts from its exact millisecond on; at 4999 the list was still unchanged.
    clockMs = 5000;
    EXPECT_EQ(read("FC90"), 24);
    // The new code 24 goes in front, the others move back one place, and the oldest entry, 0,
    // drops out of the four.
    EXPECT_EQ(reads({"FE10", "FE11", "FE12", "FE13"}), QList<qint64>({24, 16, 13, 1}));
    EXPECT_EQ(monitor->pastTrips(), QList<quint32>({24, 16, 13, 1}));
}

TEST(DriveInformationValues, SubCpuVersionFallsBackToTheCpuNumber)
{
    TypeTable table;
    table.entries = {{"FE73", 0xFE73, 2, 0}, {"FE14", 0xFE14, 2, 0}};
    table.properties.insert(QStringLiteral("CPU"), {QStringLiteral("FE08"), QStringLiteral("205")});
    InformationProfile profile;
    // The profile gives no version here, so FE73 takes 205 from the CPU property, read as decimal.
    EXPECT_EQ(informationValues(table, profile), (QList<QPair<quint16, quint32>>{{0xFE73, 205}, {0xFE14, 37}}));
    profile.subCpuVersion = 0x0310;
    profile.operationHundredHours = 0;
    // A version in the profile wins over the CPU property, and 0 hours is a real value that is not
    // replaced by the default 37.
    EXPECT_EQ(informationValues(table, profile), (QList<QPair<quint16, quint32>>{{0xFE73, 0x0310}, {0xFE14, 0}}));
}

TEST(DriveInformationCommandLine, TakesPastTripsAndSerialParts)
{
    const QString folder = QStringLiteral("x");
    // Trips are decimal, so 0x10 is refused; serial parts are hex and end at FFFF, so 10000 is
    // refused. A given list replaces the whole default and is not filled up: two serial parts stay
    // two.
    struct Case {
        QStringList args;
        bool ok;
        QList<quint32> trips;
        QList<quint32> serial;
    } cases[] = {
        {{}, true, {16, 13, 1, 0}, {0x00AB, 0x1234, 0x0C0F, 0x2026}},
        {{"--past-trips", "24,0,16"}, true, {24, 0, 16}, {0x00AB, 0x1234, 0x0C0F, 0x2026}},
        {{"--serial", "00ab,FFFF"}, true, {16, 13, 1, 0}, {0x00AB, 0xFFFF}},
        {{"--serial", "10000"}, false, {}, {}},
        {{"--past-trips", "16,x"}, false, {}, {}},
        {{"--past-trips", "0x10"}, false, {}, {}},
        {{"--serial"}, false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // New options for each case, so that the defaults are not covered by values of the case
        // before.
        Options o;
        QString error;
        const bool ok = parseCommandLine(QStringList({"--type-folder", folder}) + c.args, &o, &error);
        EXPECT_EQ(ok, c.ok);
        if (!ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(o.information.pastTrips, c.trips);
        EXPECT_EQ(o.information.serialParts, c.serial);
    }
}

} // namespace
