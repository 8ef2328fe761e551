// The simulated drive's live monitor values, read through its frames on a
// clock the test owns: shaped items, the output frequency after RUN and STOP,
// the alarm word and a trip; their command-line options; and the monitor
// sections of the sample types.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "CommandLine.h"
#include "DriveEngine.h"
#include "DriveMonitor.h"
#include "DrivePanel.h"
#include "TypeTable.h"
#include "platform/IniFile.h"

using namespace drivesim;

namespace {

QString sampleType(const char *folder)
{
    return QStringLiteral(QVL_DATA_DIR "/dat/") + QLatin1String(folder);
}

constexpr quint16 kFA01 = 0xFA01;
constexpr quint16 kFA10 = 0xFA10;
constexpr quint16 kFA11 = 0xFA11;
constexpr quint16 kFD00 = 0xFD00;
constexpr quint16 kFD01 = 0xFD01;
constexpr quint16 kFD02 = 0xFD02;
constexpr quint16 kFC90 = 0xFC90;
constexpr quint16 kFC91 = 0xFC91;

// A KX120 drive without its line, with the panel and the live values, on a
// clock that the test sets.
class LiveDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(table.load(sampleType("KX120_V101"), &error)) << error.toStdString();
        engine = std::make_unique<DriveEngine>(DriveConfig(), table);
        panel = installPanel(*engine);
        monitor = installMonitor(*engine, table, panel);
        monitor->setClock([this] { return clockMs.load(); });
    }

    void at(double seconds) { clockMs = static_cast<qint64>(seconds * 1000); }

    QByteArray exchange(Protocol protocol, const QByteArray &request)
    {
        DriveConfig c = engine->config();
        c.protocol = protocol;
        engine->setConfig(c);
        QList<Emission> out;
        EXPECT_EQ(engine->frameLength(request), request.size());
        engine->handle(request, true, &out);
        QByteArray answer;
        for (const Emission &e : out)
            answer += e.bytes;
        return answer;
    }

    // One read as the program sends it; -1 when the answer is not the
    // expected frame.
    qint64 read(quint16 address, Protocol protocol = Protocol::Maker)
    {
        if (protocol == Protocol::Maker) {
            QByteArray request("/R");
            request.append(char(address >> 8)).append(char(address & 0xFF));
            request.append(char(makerSum(request, 4)));
            const QByteArray a = exchange(protocol, request);
            if (a.size() != 7 || !a.startsWith(request.left(4)) || quint8(a[6]) != makerSum(a, 6))
                return -1;
            return (quint8(a[4]) << 8) | quint8(a[5]);
        }
        QByteArray request;
        request.append(char(0xFB)).append(char(3)).append(char(address >> 8)).append(char(address & 0xFF));
        request.append(char(0)).append(char(1));
        const quint16 crc = modbusCrc(request, 6);
        request.append(char(crc & 0xFF)).append(char(crc >> 8));
        const QByteArray a = exchange(protocol, request);
        if (a.size() != 7 || quint8(a[1]) != 3 || modbusCrc(a, 5) != (quint8(a[5]) | (quint8(a[6]) << 8)))
            return -1;
        return (quint8(a[3]) << 8) | quint8(a[4]);
    }

    // A 32-bit read of the maker's protocol.
    qint64 readLong(quint16 address)
    {
        QByteArray request("/LR");
        request.append(char(address >> 8)).append(char(address & 0xFF));
        request.append(char(makerSum(request, 5)));
        const QByteArray a = exchange(Protocol::Maker, request);
        if (a.size() != 10 || quint8(a[9]) != makerSum(a, 9))
            return -1;
        return (qint64(quint8(a[5])) << 24) | (quint8(a[6]) << 16) | (quint8(a[7]) << 8) | quint8(a[8]);
    }

    // A RAM write ("P"); true when the drive echoed it.
    bool write(quint16 address, quint16 value)
    {
        QByteArray request("/P");
        request.append(char(address >> 8)).append(char(address & 0xFF));
        request.append(char(value >> 8)).append(char(value & 0xFF));
        request.append(char(makerSum(request, 6)));
        return exchange(Protocol::Maker, request) == request;
    }

    // The run (low byte 1) or stop (low byte 2) command as the monitoring
    // window sends it outside a run: FA11 cleared, strobe, key, strobe off.
    void command(quint16 code)
    {
        ASSERT_TRUE(write(kFA11, 0));
        ASSERT_TRUE(write(kFA10, 1));
        ASSERT_TRUE(write(kFA11, code));
        ASSERT_TRUE(write(kFA10, 0));
    }
    void run() { command(1536 + 1); }
    void stop() { command(1536 + 2); }

    TypeTable table;
    std::unique_ptr<DriveEngine> engine;
    std::shared_ptr<DrivePanel> panel;
    std::shared_ptr<DriveMonitor> monitor;
    std::atomic<qint64> clockMs{0};
};

TEST_F(LiveDrive, ShapedItemsAnswerTheirValueAtTheClocksTimeInBothProtocols)
{
    struct Case {
        const char *spec;
        double seconds;
        qint64 expected; // the 16-bit word answered
    };
    const Case cases[] = {
        // A ramp from 0 to 1000 in 10 s, starting again after that.
        {"FD03=ramp:0:1000:10", 0, 0},
        {"FD03=ramp:0:1000:10", 2.5, 250},
        {"FD03=ramp:0:1000:10", 9.9, 990},
        {"FD03=ramp:0:1000:10", 12, 200},
        // A falling ramp.
        {"FD05=ramp:1000:500:5", 1, 900},
        // A sine around 500 with amplitude 200 and a period of 4 s.
        {"FE35=sine:500:200:4", 0, 500},
        {"FE35=sine:500:200:4", 1, 700},
        {"FE35=sine:500:200:4", 2, 500},
        {"FE35=sine:500:200:4", 3, 300},
        // A negative value of a signed item goes out as its 16-bit pattern.
        {"FD08=sine:0:1000:4", 3, 0x10000 - 1000},
        // Steps of 2 s through a status word's bits, then again from the first.
        {"FD06=step:2:0x0001,0x0003,0x0002", 1.999, 1},
        {"FD06=step:2:0x0001,0x0003,0x0002", 2, 3},
        {"FD06=step:2:0x0001,0x0003,0x0002", 4.5, 2},
        {"FD06=step:2:0x0001,0x0003,0x0002", 6, 1},
        {"FD09=const:77", 100, 77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " at " + std::to_string(c.seconds) + " s");
        LiveItem item;
        QString error;
        ASSERT_TRUE(parseLiveItem(QLatin1String(c.spec), &item, &error)) << error.toStdString();
        ASSERT_TRUE(monitor->setLive(item.comNo, item.shape, &error)) << error.toStdString();
        quint16 address = 0;
        ASSERT_TRUE(addressOf(item.comNo, &address));
        at(c.seconds);
        EXPECT_EQ(read(address, Protocol::Maker), c.expected);
        EXPECT_EQ(read(address, Protocol::Modbus), c.expected);
    }
}

TEST_F(LiveDrive, AThirtyTwoBitItemAnswersItsWholeValueInALongRead)
{
    QString error;
    LiveItem item;
    ASSERT_TRUE(parseLiveItem("FD18=ramp:0:4000000:100", &item, &error));
    ASSERT_TRUE(monitor->setLive(item.comNo, item.shape, &error)) << error.toStdString();
    at(50);
    EXPECT_EQ(readLong(0xFD18), 2000000);
}

TEST_F(LiveDrive, WritesToLiveItemsAreAnsweredButChangeNothing)
{
    LiveShape shape;
    QString error;
    ASSERT_TRUE(parseLiveShape("const:123", &shape, &error));
    ASSERT_TRUE(monitor->setLive("FD03", shape, &error));
    at(1);
    EXPECT_TRUE(write(0xFD03, 9));
    EXPECT_EQ(read(0xFD03), 123);
    EXPECT_EQ(engine->ram(0xFD03), 0u);
    // The served items too: the output frequency, the trip code, the alarm word.
    for (quint16 address : {kFD00, kFC90, kFC91}) {
        EXPECT_TRUE(write(address, 7));
        EXPECT_EQ(read(address), 0) << std::hex << address;
        EXPECT_EQ(engine->ram(address), 0u) << std::hex << address;
    }
}

TEST_F(LiveDrive, OnlyParametersOfTheTypeTableCanBeLive)
{
    LiveShape shape;
    QString error;
    EXPECT_FALSE(monitor->setLive("FD99", shape, &error));
    EXPECT_TRUE(error.contains("FD99")) << error.toStdString();
}

TEST_F(LiveDrive, RunRampsTheOutputToTheSetFrequencyAndStopRampsItDown)
{
    ASSERT_TRUE(write(kFA01, 5000)); // 50.00 Hz
    at(1);
    EXPECT_EQ(read(kFD02), 5000);
    EXPECT_EQ(read(kFD00), 0);
    EXPECT_EQ(read(kFD01) & 1, 0);
    run();
    EXPECT_TRUE(panel->running());
    // 10 Hz per second.
    at(3);
    EXPECT_EQ(read(kFD00), 2000);
    EXPECT_EQ(read(kFD01) & 1, 1);
    at(6);
    EXPECT_EQ(read(kFD00), 5000);
    at(7);
    EXPECT_EQ(read(kFD00, Protocol::Modbus), 5000);

    // A lower set frequency while running: down to it at the same rate.
    ASSERT_TRUE(write(kFA01, 3000));
    at(8);
    EXPECT_EQ(read(kFD00), 4000);
    at(10);
    EXPECT_EQ(read(kFD00), 3000);

    stop();
    EXPECT_FALSE(panel->running());
    at(11.5);
    EXPECT_EQ(read(kFD00), 1500);
    EXPECT_EQ(read(kFD01) & 1, 1); // still running down
    at(13);
    EXPECT_EQ(read(kFD00), 0);
    EXPECT_EQ(read(kFD01) & 1, 0);
    EXPECT_EQ(read(kFD02), 3000);
}

TEST_F(LiveDrive, ThePanelShowsTheRampingOutputFrequency)
{
    ASSERT_TRUE(write(kFA01, 5000));
    run();
    command(16); // MON: the output frequency
    at(2);
    QByteArray request("/R");
    request.append(char(0xFC)).append(char(0x10));
    request.append(char(makerSum(request, 4)));
    const QByteArray a = exchange(Protocol::Maker, request);
    ASSERT_EQ(a.size(), 15);
    // The characters of "20.00" in the panel's order: 2, 1, 4, 3.
    const QByteArray c = DrivePanel::encodeText("20.00");
    EXPECT_EQ(a.mid(4, 4).toHex(), (QByteArray() + c[1] + c[0] + c[3] + c[2]).toHex());
}

TEST_F(LiveDrive, ARunCommandWithoutTheStrobeOrAKeyReleaseStartsNothing)
{
    ASSERT_TRUE(write(kFA01, 5000));
    ASSERT_TRUE(write(kFA11, 1537)); // strobe down
    ASSERT_TRUE(write(kFA10, 1));
    ASSERT_TRUE(write(kFA11, 260)); // the release value of UP
    at(2);
    EXPECT_EQ(read(kFD00), 0);
    EXPECT_FALSE(panel->running());
}

TEST_F(LiveDrive, ATripAtItsTimeSetsTheTripCodeAndAlarmWordAndStopsTheOutput)
{
    monitor->addAlarmChange({2000, 0x0004});
    monitor->addAlarmChange({4000, 0x0000});
    monitor->addTrip({8000, 16, 0x0008});
    ASSERT_TRUE(write(kFA01, 5000));
    run();
    at(3);
    EXPECT_EQ(read(kFC91), 0x0004);
    at(7.999);
    EXPECT_EQ(read(kFD00), 5000);
    EXPECT_EQ(read(kFC90), 0);
    EXPECT_EQ(read(kFC91), 0);

    at(8);
    EXPECT_EQ(read(kFC90), 16);
    EXPECT_EQ(read(kFC91, Protocol::Modbus), 0x0008);
    EXPECT_EQ(read(kFD00), 0);
    EXPECT_EQ(read(kFD01) & 1, 0);
    EXPECT_FALSE(panel->running()); // the panel's RUN lamp goes out

    // A tripped drive does not run; STOP resets the trip, and RUN then starts it.
    run();
    at(9);
    EXPECT_EQ(read(kFD00), 0);
    EXPECT_EQ(read(kFC90), 16);
    stop();
    EXPECT_EQ(read(kFC90), 0);
    EXPECT_EQ(read(kFC91), 0);
    run();
    at(10);
    EXPECT_EQ(read(kFD00), 1000);
}

TEST_F(LiveDrive, ATripPassedWhileNobodyAskedStillCutsTheOutputAtItsTime)
{
    monitor->addTrip({3000, 5, 0x0001});
    ASSERT_TRUE(write(kFA01, 5000));
    run();
    // Read only long after the trip: the output was cut at 3 s, not ramped on.
    at(20);
    EXPECT_EQ(read(kFD00), 0);
    EXPECT_EQ(read(kFC90), 5);
    EXPECT_EQ(read(kFC91), 1);
}

TEST(LiveCommandLine, TakesTheLiveItemsAlarmsTripsAndRampRate)
{
    Options o;
    QString error;
    ASSERT_TRUE(parseCommandLine({"--type-folder", "/t", "--live", "FD03=sine:500:200:4", "--live",
                                  "FD06=step:0.5:1,0x0003", "--alarm", "5=0x0008", "--trip-at", "12.5=16:0x0010",
                                  "--trip-at", "30=17", "--ramp-rate", "2.5"},
                                 &o, &error))
        << error.toStdString();
    ASSERT_EQ(o.live.size(), 2);
    EXPECT_EQ(o.live[0].comNo, "FD03");
    EXPECT_EQ(o.live[0].shape.valueAt(1000), 700);
    EXPECT_EQ(o.live[1].shape.valueAt(600), 3);
    ASSERT_EQ(o.alarms.size(), 1);
    EXPECT_EQ(o.alarms[0].atMs, 5000);
    EXPECT_EQ(o.alarms[0].bits, 8u);
    ASSERT_EQ(o.trips.size(), 2);
    EXPECT_EQ(o.trips[0].atMs, 12500);
    EXPECT_EQ(o.trips[0].code, 16u);
    EXPECT_EQ(o.trips[0].alarmBits, 0x10u);
    EXPECT_EQ(o.trips[1].alarmBits, 0x0001u); // the default
    EXPECT_EQ(o.rampRate, 250);

    ASSERT_TRUE(parseCommandLine({"--type-folder", "/t"}, &o, &error));
    EXPECT_TRUE(o.live.isEmpty());
    EXPECT_EQ(o.rampRate, DriveMonitor::kDefaultRampRate);
}

TEST(LiveCommandLine, ABadSpecificationIsRefusedWithItsReason)
{
    struct Case {
        QStringList args;
        const char *reason; // part of the message
    };
    const Case cases[] = {
        {{"--live"}, "--live needs NUMBER=SHAPE"},
        {{"--live", "FD03"}, "is not NUMBER=SHAPE"},
        {{"--live", "FD3=const:1"}, "is not NUMBER=SHAPE"},
        {{"--live", "FD03=square:1:2:3"}, "unknown shape \"square\""},
        {{"--live", "FD03=const:x"}, "const needs one whole value"},
        {{"--live", "FD03=ramp:0:10"}, "ramp needs ramp:FROM:TO:SECONDS"},
        {{"--live", "FD03=sine:0:10:0"}, "the period of sine must be at least 0.001 seconds"},
        {{"--live", "FD03=sine:0:10:-2"}, "the period of sine must be at least 0.001 seconds"},
        {{"--live", "FD03=ramp:0:10:1e-300"}, "the period of ramp must be at least 0.001 seconds"},
        {{"--live", "FD03=ramp:0:1e300:10"}, "ramp needs ramp:FROM:TO:SECONDS"},
        {{"--live", "FD03=sine:nan:1:10"}, "sine needs sine:MEAN:AMP:SECONDS"},
        {{"--live", "FD03=step:1:"}, "is no whole value"},
        {{"--live", "FD03=step:0:1,2"}, "the time of each step must be at least 0.001 seconds"},
        {{"--alarm", "5"}, "is not SECONDS=BITS"},
        {{"--alarm", "5=0x10000"}, "is not SECONDS=BITS"},
        {{"--alarm", "-1=1"}, "is not SECONDS=BITS"},
        {{"--trip-at", "10=0"}, "is not SECONDS=CODE[:ALARMBITS]"},
        {{"--trip-at", "10=256"}, "is not SECONDS=CODE[:ALARMBITS]"},
        {{"--trip-at", "x=16"}, "is not SECONDS=CODE[:ALARMBITS]"},
        {{"--trip-at", "10=16:zz"}, "is not SECONDS=CODE[:ALARMBITS]"},
        {{"--ramp-rate", "0"}, "--ramp-rate needs Hz per second"},
        {{"--ramp-rate", "fast"}, "--ramp-rate needs Hz per second"},
    };
    for (const Case &c : cases) {
        Options o;
        QString error;
        EXPECT_FALSE(parseCommandLine(QStringList{"--type-folder", "/t"} + c.args, &o, &error))
            << c.args.join(' ').toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason)))
            << c.args.join(' ').toStdString() << ": " << error.toStdString();
    }
}

TEST(LiveCommandLine, TheProgramNamesABadSpecificationAndEndsWithCode2)
{
    struct Case {
        QStringList args;
        const char *reason;
    };
    const Case cases[] = {
        {{"--live", "FD03=wobble:1"}, "unknown shape \"wobble\""},
        // A number the type's table does not have.
        {{"--live", "FD99=const:1"}, "FD99 is not a parameter of"},
    };
    for (const Case &c : cases) {
        QProcess program;
        program.start(QStringLiteral(QVL_DRIVESIM_PROGRAM),
                      QStringList{"--type-folder", sampleType("KX120_V101")} + c.args);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2) << c.args.join(' ').toStdString();
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(err.contains(QLatin1String(c.reason))) << err.toStdString();
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty()); // no terminal was served
    }
}

// The monitor sections of every sample type are complete, and every item,
// the alarm word, the trip code, the run and stop commands and the rated
// values the window reads are numbers of the type's table.
class SampleMonitorSections : public ::testing::TestWithParam<const char *> {};

TEST_P(SampleMonitorSections, AreCompleteAndNameNumbersOfTheTypeTable)
{
    TypeTable t;
    QString error;
    ASSERT_TRUE(t.load(sampleType(GetParam()), &error)) << error.toStdString();
    const QString form = t.typeForm();
    const qvl::IniFile ini(sampleType(GetParam()) + "/Info.ini");

    const QList<QPair<QString, QString>> items = ini.readSectionValues(form + " Monitor (Eng)");
    ASSERT_FALSE(items.isEmpty()) << form.toStdString();
    const QRegularExpression code(QStringLiteral("^([0-9A-Fa-f]{4})(?:-([0-9]{1,2}))?$"));
    for (const auto &[key, caption] : items) {
        const QRegularExpressionMatch m = code.match(key);
        ASSERT_TRUE(m.hasMatch()) << key.toStdString();
        const TypeEntry *entry = t.find(m.captured(1));
        ASSERT_NE(entry, nullptr) << key.toStdString() << " is not in the table";
        EXPECT_FALSE(caption.isEmpty()) << key.toStdString();
        if (m.hasCaptured(2)) {
            EXPECT_LE(m.captured(2).toInt(), 15) << key.toStdString();
            EXPECT_EQ(entry->bytes, 2) << key.toStdString() << ": a bit item of a 16-bit word";
        }
    }

    // One unit per item: two characters, then the unit; the unit change.
    const QList<QPair<QString, QString>> units = ini.readSectionValues(form + " Monitor Unit");
    ASSERT_EQ(units.size(), items.size());
    for (const auto &[key, change] : units) {
        EXPECT_GT(key.size(), 2) << key.toStdString();
        EXPECT_TRUE(change == "(A)" || change == "(V)" || change == "(-)") << change.toStdString();
    }

    const QList<QPair<QString, QString>> alarms = ini.readSectionValues(form + " Alarm (Eng)");
    EXPECT_EQ(alarms.size(), 16);
    for (const auto &[key, name] : alarms)
        EXPECT_FALSE(name.isEmpty()) << key.toStdString();

    const QList<QPair<QString, QString>> trips = ini.readSectionValues(form + " Trip (Eng)");
    ASSERT_FALSE(trips.isEmpty());
    for (const auto &[key, name] : trips) {
        bool ok = false;
        const int n = key.toInt(&ok);
        EXPECT_TRUE(ok && n >= 0 && n <= 255 && QString::number(n) == key) << key.toStdString();
        EXPECT_FALSE(name.isEmpty()) << key.toStdString();
    }

    for (const char *number : {"FC90", "FC91", "FA10", "FA11"})
        EXPECT_NE(t.find(QLatin1String(number)), nullptr) << number;
    EXPECT_TRUE(t.find("FE70") || t.find("FB58")) << "no rated current";
}

INSTANTIATE_TEST_SUITE_P(SampleTypes, SampleMonitorSections,
                         ::testing::Values("KX120_V100", "KX120_V101", "KX90A_V200"));

} // namespace
