// The drive-information and trip reports against the simulated drive's
// engine in process, on the fake port: the shipped layout of the language
// file, the layout rules (empty lines, headings, numbers the table lacks),
// the identification's "Err.", the past trips and the serial number by what
// the type data names, and the monitor values of the trip report.
#include <QByteArray>
#include <QHash>
#include <gtest/gtest.h>
#include <QSet>
#include <functional>
#include <memory>

#include "DriveEngine.h"
#include "DriveProfile.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "monitor/InverterInfo.h"
#include "monitor/MonitorCatalogue.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "state/AppState.h"
#include "support/FakePort.h"
#include "support/ProgramFolder.h"
#include "table/ResultReport.h"

using namespace qvl;

namespace {

// The tests rewrite this section to choose the report's lines. The first key's value becomes the
// heading, the second key's value becomes the trip report's heading, and later keys are captions
// whose values are parameter numbers.
const QString kSection = QStringLiteral("InverterInfo");

// Builds both ends of the link in one process. The program side lives in the globals App, Model
// and Link, the drive side in an engine that answers inside the port's write callback. A test
// calls load first, then adjusts the drive with set, silent or answerMs and the text with layout,
// and then compares what info returns. WriteAllMonitorValues comes after info because it works on
// the report and lists that info filled.
class InverterInfoReport : public ::testing::Test {
protected:
    // A drive type of the shipped data, loaded as the program loads it.
    void load(const QString &typeFolder, const QString &cpuVer, const QString &cpuNo)
    {
        setLanguage(QStringLiteral("English"));
        App.TypeFolder = folder.file(QStringLiteral("dat/") + typeFolder);
        App.CapFolder = App.TypeFolder;
        App.TypeInfoIniPath = App.TypeFolder + QStringLiteral("/Info.ini");
        // A reference, so the assignments below fill the program's current drive in place. They
        // describe the same drive the engine is given further down, which is why the
        // identification succeeds until a test spoils it.
        inverter &inv = Model.CurrentInverter;
        inv.TypeForm = QStringLiteral("KX120");
        inv.CpuVer = cpuVer;
        inv.CapaForm = QStringLiteral("-0.4");
        inv.TypeNo = QStringLiteral("120");
        inv.AreaNo = QStringLiteral("1");
        inv.CpuNo = cpuNo;
        inv.CapaNo = QStringLiteral("1");
        inv.CapaArea = QStringLiteral("0");
        NewParameters()->FormCreate();
        LoadInvTable();
        LoadCapFile();
        // A fatal assertion here leaves load only. The test body that called it still goes on, so
        // a failed load can bring further failures after the first one.
        ASSERT_TRUE(InitUParaTable());
        Model.DispLastIndex = Model.UserParaLastIndex;
        catalogue = ReadMonitorCatalogue(IniFile(App.TypeInfoIniPath), inv.TypeForm, App.LanguageCode);
        ASSERT_FALSE(catalogue.fc90BuffNo.isEmpty());

        // The engine gets its own type table, read from the same folder as the program's tables,
        // so both sides agree on which parameter numbers exist.
        QString error;
        ASSERT_TRUE(types.load(App.TypeFolder, &error)) << error.toStdString();
        // Each load makes a new engine, so values written by an earlier set are gone. Loops that
        // spoil the drive rely on this to start each case afresh.
        engine = std::make_unique<drivesim::DriveEngine>(drivesim::DriveConfig(), types);
        drivesim::IdentityProfile identity;
        identity.capacity = QStringLiteral("-0.4");
        ASSERT_TRUE(drivesim::applyIdentity(*engine, types, identity, &error)) << error.toStdString();
        // The information profile is applied here, so a test that changes it must do so before
        // load. Single values go the other way: set needs the engine and comes after load.
        drivesim::applyInformation(*engine, types, information);

        port = std::make_shared<FakePort>(folder.fakeClock);
        Link.CommHandle = port;
        Link.CommPortOpen = 1;
        // Milliseconds on the fake clock. The default answer time of 2 is well inside it, and the
        // late-drive test's 500 is beyond it.
        Link.CommTimeout = 200;
        // The callback looks at silent and answerMs on each request, so a test may change either
        // after load and the next request follows it.
        port->onWrite = [this](const QByteArray &request) {
            QList<drivesim::Emission> out;
            const drivesim::LoggedRequest entry = engine->handle(request, true, &out);
            // A silenced request has already been handled by the engine, but it returns before the
            // recording below, so it shows up neither in writes nor in reads.
            if (silent.contains(entry.number()))
                return;
            if (entry.command != 'R')
                writes.append(QStringLiteral("%1 %2=%3").arg(QLatin1Char(entry.command)).arg(entry.number()).arg(entry.value));
            else
                reads.append(entry.number());
            QByteArray answer;
            for (const drivesim::Emission &e : out)
                answer += e.bytes;
            // The emissions are joined and delivered as one block once answerMs has passed. The
            // request is recorded before that, so reads also counts requests whose answer comes
            // too late.
            port->feed(answer, answerMs);
        };
    }
    // Writes straight into the engine, past the link, so it leaves no trace in writes or reads.
    // The number must be one that addressOf can parse, or the value stays unset.
    void set(const QString &comNo, quint32 value)
    {
        quint16 address = 0;
        ASSERT_TRUE(drivesim::addressOf(comNo, &address));
        engine->setValue(address, value);
    }
    // The section [InverterInfo] of the language file, replaced.
    void layout(const QList<QPair<QString, QString>> &keys)
    {
        IniFile lang(App.LangIniPath);
        // Without the erase, the shipped keys would stay among the new ones and add their own
        // lines. The order of the pairs matters, since the first two are headings.
        lang.eraseSection(kSection);
        for (const auto &k : keys)
            ASSERT_TRUE(lang.writeString(kSection, k.first, k.second));
    }
    QStringList info(bool *done = nullptr)
    {
        // Only the report is emptied between calls. The writes, reads and boxes keep adding up, so
        // a test that counts them over several reports clears them or compares with an earlier
        // count.
        report.clear();
        const bool d = WriteInverterInfo(report, lists, catalogue.fc90BuffNo, catalogue.fc90Buff,
                                         Placement::mainWindow());
        if (done)
            *done = d;
        return report.ResultDisp;
    }

    // Declared first, so it is built before the other members and destroyed after them. The port
    // runs on its clock.
    test::ProgramFolder folder;
    drivesim::InformationProfile information;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::DriveEngine> engine;
    // Shared with Link.CommHandle. The write callback feeds its answers through this member, so
    // both must name the same port.
    std::shared_ptr<FakePort> port;
    MonitorCatalogue catalogue;
    ResultReport report;
    InverterInfoLists lists;
    QStringList writes, reads;
    QSet<QString> silent;
    // The drive's answer time.
    int answerMs = 2;
};

TEST_F(InverterInfoReport, ShippedLayoutOnTheSimulatedDrive)
{
    load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
    const QStringList lines = info();
    // CPU2 "H": the sub-CPU version 258 in hexadecimal; FE14 in hours.
    // The type names no PastTrip4..7: the FD10..FD13 lines are left out.
    EXPECT_EQ(lines, QStringList({"Inverter Information", "Type form:KX120", "Capacity:-0.4", "CPU version:101",
                                  "Sub-CPU version:102", "", "Past trip 0:OH Overheat",
                                  "Past trip 1:OL1 Inverter overload", "Past trip 2:OC1 Overcurrent during acceleration",
                                  "Past trip 3:No trip", "", "Serial number:00AB 1234 0C0F 2026",
                                  "Cumulative operation time (h):3700"}));
    // The guard's access value goes first, as before a transfer, and only once.
    EXPECT_EQ(writes, QStringList({"P FB91=1"}));
    // The two lists run in parallel: an index gives a key in one and that key's value in the
    // other. The trip report later takes its heading from this pair.
    ASSERT_EQ(lists.InvInfItem.size(), lists.InvInfComNo.size());
    EXPECT_EQ(lists.InvInfItem.value(1), "TripTitle");
    EXPECT_EQ(lists.InvInfComNo.value(1), "Inverter Data at Trip");
}

TEST_F(InverterInfoReport, DecimalSubCpuAndTheTwoSerialPartsATypeNames)
{
    // KX120 V100 has no CPU2 (decimal) and names Serial1 and Serial3 only.
    information.serialParts = {0xAB, 0x5555, 0x1234, 0x7777};
    // The serial parts are set before this call because load copies them into the engine. 0x5555
    // and 0x7777 stand in the second and fourth places, which this type does not name, so they
    // must not appear in the text.
    load(QStringLiteral("KX120_V100"), QStringLiteral("V100"), QStringLiteral("100"));
    layout({{"Title", "Head"}, {"TripTitle", "Trip"}, {"CPU:", "FE08"}, {"Sub:", "FE73"}, {"SN:", "F025"}});
    // The same sub-CPU value 258 is shown as 102 for V101, since 258 is 0x102, but stays decimal
    // here.
    EXPECT_EQ(info(), QStringList({"Head", "CPU:100", "Sub:258", "SN:00AB 1234"}));
}

TEST_F(InverterInfoReport, LayoutRules)
{
    load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
    // The keys are the whole section, and the lines are the whole report. In the past-trip cases
    // the digit in the caption picks the trip, not the number beside it: "Trip 1:" with FD11 shows
    // trip 1, and "Trip 0:" with FE13 shows trip 0.
    struct Case {
        const char *name;
        QList<QPair<QString, QString>> keys;
        QStringList lines;
    } cases[] = {
        {"key 1 alone: the heading", {{"Title", "Only the heading"}}, {"Only the heading"}},
        {"\"cr\" gives an empty line, \"Cr\" and \"CR\" do not",
         {{"Title", "H"}, {"TripTitle", "T"}, {"cr1", "FB07"}, {"Cr2", "FB07"}, {"CRx", "FB05"}, {"crumb", ""}},
         {"H", "", "Cr2KX120", "CRx-0.4", ""}},
        {"caption written as it stands, no separator",
         {{"Title", "H"}, {"TripTitle", "T"}, {"Type (form) ->", "FB07"}},
         {"H", "Type (form) ->KX120"}},
        {"a number the table lacks, and a key without value",
         {{"Title", "H"}, {"TripTitle", "T"}, {"Nothing:", "ZZ99"}, {"Empty:", ""}},
         {"H", "Nothing:-", "Empty:-"}},
        {"a first-group past trip the type does not name is written unread, the second group left out",
         {{"Title", "H"}, {"TripTitle", "T"}, {"Trip 9:", "FE12"}, {"Trip 4:", "FD10"}, {"Trip 1:", "FD11"}},
         {"H", "Trip 9:-", "Trip 1:OL1 Inverter overload"}},
        {"the past trip is the caption's next-to-last character",
         {{"Title", "H"}, {"TripTitle", "T"}, {"Trip 0:", "FE13"}, {"Trip 2x", "FE10"}},
         {"H", "Trip 0:OH Overheat", "Trip 2xOC1 Overcurrent during acceleration"}},
        {"FE14 times 100, other numbers with their decimals",
         {{"Title", "H"}, {"TripTitle", "T"}, {"Hours:", "FE14"}, {"Freq:", "FD00"}},
         {"H", "Hours:3700", "Freq:12.34"}},
        {"a parameter without a multiplier is shown as read",
         {{"Title", "H"}, {"TripTitle", "T"}, {"Revision:", "FE09"}},
         {"H", "Revision:3"}},
    };
    set(QStringLiteral("FD00"), 1234);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        layout(c.keys);
        // Cleared for each case because the check below expects exactly one guard write per
        // report, even when the layout holds nothing but a heading.
        writes.clear();
        EXPECT_EQ(info(), c.lines);
        EXPECT_EQ(writes, QStringList({"P FB91=1"}));
    }
}

TEST_F(InverterInfoReport, PastTripCodes)
{
    load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
    layout({{"Title", "H"}, {"TripTitle", "T"}, {"Trip 0:", "FE10"}});
    // A code the type data has a name for gives that name, and 0 gives "No trip". Others keep
    // their number in the text, so 99 becomes "Unknown=99" and the reader can still look it up.
    struct Case {
        quint32 code;
        const char *line;
    } cases[] = {
        {16, "Trip 0:OH Overheat"},
        {0, "Trip 0:No trip"},
        {99, "Trip 0:Unknown=99"},
        {255, "Trip 0:Unknown=255"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        set(QStringLiteral("FE10"), c.code);
        EXPECT_EQ(info(), QStringList({"H", c.line}));
    }
}

TEST_F(InverterInfoReport, UnidentifiedDriveGivesErrForTypeCapacityAndCpu)
{
    load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
    layout({{"Title", "H"}, {"TripTitle", "T"}, {"Type:", "FB07"}, {"Capacity:", "FB05"}, {"CPU:", "FE08"},
            {"Hours:", "FE14"}});
    struct Case {
        const char *name;
        std::function<void()> spoil;
    } cases[] = {
        {"a type number no type has", [this] { set(QStringLiteral("FB07"), 999); }},
        {"the type number unanswered", [this] { silent.insert(QStringLiteral("FB07")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reload brings back a valid type number after the first case wrote 999. It leaves the
        // layout written above in place, and it does not empty silent, hence the separate clear
        // before spoil.
        load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
        silent.clear();
        c.spoil();
        // Type, capacity and CPU all depend on the one identification, so they fail together. The
        // hours come from a read of their own and still show 3700.
        EXPECT_EQ(info(), QStringList({"H", "Type:Err.", "Capacity:Err.", "CPU:Err.", "Hours:3700"}));
    }
}

TEST_F(InverterInfoReport, AnotherCpuVersionIsNotIdentified)
{
    load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
    layout({{"Title", "H"}, {"TripTitle", "T"}, {"Type:", "FB07"}, {"CPU:", "FE08"}});
    set(QStringLiteral("FE08"), 777);
    const QStringList lines = info();
    // Fatal, because the next line indexes the third entry. Only the CPU line is checked here, and
    // the type line is left open.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], "CPU:Err.");
}

TEST_F(InverterInfoReport, NoKeysShowsMessage8AndTalksToNobody)
{
    load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
    IniFile(App.LangIniPath).eraseSection(kSection);
    folder.boxes.clear();
    // A leftover entry shows that the lists are emptied even when the report gives up early. In
    // the same way, done starts as true so that the false can only come from the call.
    lists.InvInfItem = QStringList({"stale"});
    bool done = true;
    EXPECT_TRUE(info(&done).isEmpty());
    EXPECT_FALSE(done);
    EXPECT_TRUE(lists.InvInfItem.isEmpty());
    // Not even the guard's access value is sent: the missing layout is noticed before any exchange
    // with the drive.
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(folder.boxes.texts(), QStringList({Msg(8)}));
}

TEST_F(InverterInfoReport, AFailedGuardWriteIsNotExaminedNorItsValueLogged)
{
    load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
    layout({{"Title", "H"}, {"TripTitle", "T"}, {"Type:", "FB07"}});
    silent.insert(QStringLiteral("FB91"));
    // Cleared after load, so the lines examined below come from the report alone.
    clearLog();
    // The unanswered guard write does not stop the report, and the type is still identified and
    // shown.
    EXPECT_EQ(info(), QStringList({"H", "Type:KX120"}));
    for (const QString &line : loggedLines()) {
        EXPECT_FALSE(line.contains(QLatin1String("FB91=")) || line.contains(QLatin1String("value 1")))
            << line.toStdString();
    }
}

TEST_F(InverterInfoReport, TripReportReplacesTheHeadingAndListsTheMonitorItems)
{
    load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
    layout({{"Title", "Information"}, {"TripTitle", "At the trip"}, {"Type:", "FB07"}});
    set(QStringLiteral("FD00"), 5000);
    set(QStringLiteral("FD03"), 1234);
    set(QStringLiteral("FD01"), 0x1401); // bits 0, 10 and 12
    // The returned lines are not needed. The call fills report and lists, and the next call
    // replaces the first line and appends an empty line and the items.
    info();
    // A suffix after the hyphen picks one bit of the word. 0x1401 is 0x1000 + 0x400 + 0x1, so bits
    // 12, 10 and 0 read ON and bit 1 reads OFF. Plain codes get their parameter's decimals: 5000
    // becomes 50.00 and 1234 becomes 123.4.
    WriteAllMonitorValues(report, lists,
                          {{"FD00", "Output frequency"},
                           {"FD03", "Output current"},
                           {"FD01-0", "Running"},
                           {"FD01-1", "Reverse run"},
                           {"FD01-10", "Panel lost"},
                           {"FD01-12", "Bit twelve"},
                           {"ZZ99-1", "Nothing"}});
    EXPECT_EQ(report.ResultDisp,
              QStringList({"At the trip", "Type:KX120", "", "Output frequency : 50.00", "Output current : 123.4",
                           "Running : ON", "Reverse run : OFF", "Panel lost : ON", "Bit twelve : ON",
                           "Nothing : -"}));
}

// A read the drive does not answer is shown as failed, never as the 0 the
// failed exchange leaves: in each read of the information and in the trip
// report's monitor values.
TEST_F(InverterInfoReport, AFailedReadIsShownAsFailedNotAsAValue)
{
    // The report of the healthy drive. The line numbers in the cases below count from 0 in this
    // list, empty lines included, so a change of the shipped layout moves them.
    const QStringList shipped = {"Inverter Information", "Type form:KX120", "Capacity:-0.4", "CPU version:101",
                                 "Sub-CPU version:102", "", "Past trip 0:OH Overheat",
                                 "Past trip 1:OL1 Inverter overload",
                                 "Past trip 2:OC1 Overcurrent during acceleration", "Past trip 3:No trip", "",
                                 "Serial number:00AB 1234 0C0F 2026", "Cumulative operation time (h):3700"};
    struct Case {
        const char *silent;
        int line;          // the line that shows the failure
        const char *shown; // what it shows
    } cases[] = {
        {"FE10", 6, "Past trip 0:Err."},
        {"FB81", 11, "Serial number:Err."},
        {"FE14", 12, "Cumulative operation time (h):Err."},
        {"FE73", 4, "Sub-CPU version:Err."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.silent);
        load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
        silent = {QString::fromLatin1(c.silent)};
        QStringList expected = shipped;
        expected[c.line] = QString::fromLatin1(c.shown);
        // Comparing the whole report shows that one failed read spoils its own line and no other.
        // For FB81, a single missing part is enough to fail the whole serial number instead of
        // printing the rest.
        EXPECT_EQ(info(), expected);
    }

    // A parameter value and the trip report's word and bit items.
    load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
    layout({{"Title", "H"}, {"TripTitle", "T"}, {"Freq:", "FD00"}, {"Revision:", "FE09"}});
    set(QStringLiteral("FD03"), 1234);
    // FD01 is silenced as a word, so the item for its bit 0 must fail too, not read as OFF. FD03
    // still answers, which shows that the reading goes on after a failure.
    silent = {QStringLiteral("FD00"), QStringLiteral("FD01")};
    EXPECT_EQ(info(), QStringList({"H", "Freq:Err.", "Revision:3"}));
    WriteAllMonitorValues(report, lists,
                          {{"FD00", "Output frequency"}, {"FD03", "Output current"}, {"FD01-0", "Running"}});
    EXPECT_EQ(report.ResultDisp, QStringList({"T", "Freq:Err.", "Revision:3", "", "Output frequency : Err.",
                                              "Output current : 123.4", "Running : Err."}));
}

// A drive that answers every request later than the time-out: the report
// stops reading once that is the rule, every line it did not read shows the
// failure, and one box names the drive's answer time and the time-out, as
// the other windows do.
TEST_F(InverterInfoReport, ADriveThatAnswersLateIsNamedWithItsAnswerTime)
{
    load(QStringLiteral("KX120_V101"), QStringLiteral("V101"), QStringLiteral("101"));
    answerMs = 500;
    const QStringList lines = info();
    // The report keeps all 13 lines of the shipped layout although reading stops early. The loop
    // starts at 1 to pass over the heading, which needs no read, and skips the empty lines.
    ASSERT_EQ(lines.size(), 13);
    for (qsizetype k = 1; k < lines.size(); ++k) {
        if (!lines[k].isEmpty()) {
            EXPECT_TRUE(lines[k].endsWith(QStringLiteral(":Err."))) << lines[k].toStdString();
        }
    }
    // Comparing the complete list of boxes also proves that the message came once, not once for
    // each failed line.
    EXPECT_EQ(folder.boxes.texts(),
              QStringList{"The drive answers in about 500 ms, later than the time-out of 200 ms. Set a longer "
                          "time-out in the communication settings."});
    // Asked no more once the drive answered late as a rule.
    EXPECT_LE(reads.size(), 10) << reads.join(u' ').toStdString();

    // The trip report's monitor values after it read nothing more either.
    const qsizetype before = reads.size();
    WriteAllMonitorValues(report, lists, {{"FD00", "Output frequency"}, {"FD03", "Output current"}});
    EXPECT_EQ(report.ResultDisp.mid(report.ResultDisp.size() - 2),
              QStringList({"Output frequency : Err.", "Output current : Err."}));
    // The count is taken as a difference because reads still holds the information report's
    // requests. Up to three further requests are tolerated.
    EXPECT_LE(reads.size(), before + 3);
}

TEST(InverterInfoRules, SerialNumberText)
{
    // Each part becomes four upper-case hexadecimal digits, with a space between parts. Only the
    // low 16 bits count, so 0x10000 gives 0000, and an empty list gives an empty text.
    struct Case {
        QList<SerialPart> parts;
        const char *text;
    } cases[] = {
        {{{0xAB, -1}, {0x1234, -1}}, "00AB 1234"},
        {{{0, -1}}, "0000"},
        {{{0xFFFF, -1}, {0x10000, -1}}, "FFFF 0000"},
        {{}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SerialNumberText(c.parts), c.text);
}

TEST(InverterInfoRules, BitItemText)
{
    // The value arrives as decimal text. 4096 is bit 12 alone, while 4095 has bits 0 to 11 set and
    // so reads OFF at bit 12. Bits outside the 16-bit word, such as 16 and -1, read OFF even when
    // the word is all ones.
    struct Case {
        const char *value;
        int bit;
        const char *text;
    } cases[] = {
        {"4096", 12, "ON"}, {"4095", 12, "OFF"}, {"1", 0, "ON"}, {"32768", 15, "ON"}, {"0", 3, "OFF"},
        {"65535", 16, "OFF"}, {"65535", -1, "OFF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " bit " + std::to_string(c.bit));
        EXPECT_EQ(BitItemText(QString::fromLatin1(c.value), c.bit), c.text);
    }
}

} // namespace

namespace {

TEST(InverterInfoRules, GeneralNumberText)
{
    // 0.1 + 0.2 is slightly more than 0.3 in binary, so the text must be rounded to hide that. The
    // 15-digit case checks that rounding does not go so far as to lose digits or switch to an
    // exponent.
    struct Case {
        double value;
        bool decimalComma;
        const char *text;
    } cases[] = {
        {3700, false, "3700"}, {12.5, false, "12.5"}, {12.5, true, "12,5"},
        {0.1 + 0.2, false, "0.3"}, {-258, true, "-258"}, {123456789012345.0, false, "123456789012345"},
    };
    // The decimal sign is a program-wide setting, so it is put back after the loop. The checks
    // inside are non-fatal, so a failed case does not skip the restore.
    const bool kept = App.DecimalComma;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        App.DecimalComma = c.decimalComma;
        EXPECT_EQ(GeneralNumberText(c.value), c.text);
    }
    App.DecimalComma = kept;
}

} // namespace
