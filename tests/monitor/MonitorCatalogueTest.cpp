// The monitor item catalogue of a type's Info.ini and the [Monitor] settings
// of the program ini.
#include <gtest/gtest.h>

#include "MonitorTestSupport.h"
#include "monitor/MonitorCatalogue.h"
#include "platform/IniFile.h"
#include "support/FileReplacements.h"

using namespace qvl;
using qvl::test::MonitorFolder;

namespace {

// Checks how item codes are split, how a type's items and select records come out of its Info.ini,
// and how the [Monitor] section is written, kept or erased. The catalogue tests only read, with
// type and language choosing the sections. The settings tests write through one IniFile and read
// back through the same object, so what they check is the round trip. Both fixtures build a
// MonitorFolder first and take their file paths from App afterwards. A select record that cannot
// be used has ParaIndex -1.
TEST(MonitorItemCodes, WordAndBitItems)
{
    // A refused code still gives its parts, so callers have to look at valid. The bit part is cut
    // to two characters: "FD01-123" yields "12", which would pass as bit 12 if only the number
    // were tested. "FD01+3" shows that the first four characters are the number even when no dash
    // follows.
    const struct {
        const char *code;
        const char *comNo;
        const char *bitNo;
        bool valid;
    } cases[] = {
        {"FD00", "FD00", "", true},     {"FD01-0", "FD01", "0", true},   {"FD01-15", "FD01", "15", true},
        {"FD01-16", "FD01", "16", false}, {"FD01-x", "FD01", "x", false}, {"FD01-", "FD01", "", false},
        {"FD01-123", "FD01", "12", false}, {"FD1", "FD1", "", false},     {"FD01+3", "FD01", "", false},
    };
    for (const auto &c : cases) {
        const MonitorItemCode r = ParseMonitorItemCode(QString::fromLatin1(c.code));
        EXPECT_EQ(r.comNo.toStdString(), c.comNo) << c.code;
        EXPECT_EQ(r.bitNo.toStdString(), c.bitNo) << c.code;
        EXPECT_EQ(r.valid, c.valid) << c.code;
    }
}

class MonitorCatalogueTest : public ::testing::Test {
protected:
    // A member rather than a local, so it is built before a test body reads App.TypeInfoIniPath
    // and lives until that body is done.
    MonitorFolder folder;
};

TEST_F(MonitorCatalogueTest, ItemsUnitsAlarmAndTripInFileOrder)
{
    const MonitorCatalogue c = ReadMonitorCatalogue(IniFile(App.TypeInfoIniPath), QStringLiteral("MX10"),
                                                    QStringLiteral("Eng"));
    ASSERT_EQ(c.AryMonNo.size(), 8);
    // value() gives an empty string for an index past the end, so a short list fails the
    // comparison and does not stop the program.
    EXPECT_EQ(c.AryMonNo.value(3), QStringLiteral("FD01-0"));
    EXPECT_EQ(c.Captions.value(1), QStringLiteral("Output current"));
    // A bit number outside 0..15, a number the table lacks and a bad bit are
    // listed but cannot be read.
    const QList<bool> available{true, true, true, true, true, false, false, false};
    // Entries that cannot be read keep their place in the list. Dropping them would shift the
    // captions and units, which are looked up by the same index.
    EXPECT_EQ(c.Available, available);
    EXPECT_TRUE(c.HasUnitSection);
    EXPECT_EQ(c.UnitBuff1.value(1), QStringLiteral("(%)"));
    EXPECT_EQ(c.UnitBuff2.value(1), QStringLiteral("(A)"));
    EXPECT_EQ(c.fc91Buff, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The trip numbers have gaps, so a name is found through the position of its number: 16 stands
    // at index 2, and its name is at index 2 of the name list.
    EXPECT_EQ(c.fc90BuffNo, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("16")}));
}

TEST_F(MonitorCatalogueTest, SectionsFollowTypeAndLanguage)
{
    const MonitorCatalogue other = ReadMonitorCatalogue(IniFile(App.TypeInfoIniPath), QStringLiteral("MX10"),
                                                        QStringLiteral("Jpn"));
    // A language without a section gives empty lists; the English texts are not taken in its
    // place.
    EXPECT_TRUE(other.AryMonNo.isEmpty());
    EXPECT_TRUE(other.fc91Buff.isEmpty());
    // The unit section has no language.
    EXPECT_EQ(other.UnitBuff2.size(), 8);
}

TEST_F(MonitorCatalogueTest, SelectRecordFromTheTable)
{
    MonitorSelect s = MonitorSelectFor(QStringLiteral("FD03"));
    EXPECT_EQ(s.ParaIndex, 2);
    EXPECT_EQ(s.ByteSize, 2);
    // The lower limit of a signed two-byte value. A limit of 0 here would mean that the item is
    // treated as unsigned.
    EXPECT_EQ(s.LowLimit, -32768);
    EXPECT_EQ(s.Divisor, 10.0f);
    EXPECT_TRUE(s.BitNo.isEmpty());

    s = MonitorSelectFor(QStringLiteral("FD01-15"));
    // A bit item takes the table index of its word, FD01, and carries the bit beside it; the table
    // has no entry of its own for each bit.
    EXPECT_EQ(s.ParaIndex, 1);
    EXPECT_EQ(s.BitNo, QStringLiteral("15"));

    // Two different reasons give the same -1: here the number is known but the bit is above 15,
    // and in the next line the number is not in the table.
    EXPECT_EQ(MonitorSelectFor(QStringLiteral("FD01-16")).ParaIndex, -1);
    EXPECT_EQ(MonitorSelectFor(QStringLiteral("FD99")).ParaIndex, -1);
}

class MonitorSettingsTest : public ::testing::Test {
protected:
    MonitorFolder folder;
    // Members are built in the order they are declared, so the folder has to stay above this line:
    // App.ProgramIniPath is read while the fixture is being built.
    IniFile ini{App.ProgramIniPath};
};

TEST_F(MonitorSettingsTest, KeysWrittenInOrder)
{
    MonitorSettings s;
    s.Bi[2] = QStringLiteral("1.50");
    // Has to exist before the write, because it counts the replacements made from here on.
    test::FileReplacements replacements(App.ProgramIniPath);
    ASSERT_TRUE(WriteMonitorSettings(ini, s, QStringLiteral("MX10"), QStringLiteral("4.0"), QStringLiteral("V100"),
                                     true));
    EXPECT_EQ(replacements.count(), 1); // every key in one replacement of the ini
    QStringList expected{QStringLiteral("Inv1"), QStringLiteral("Inv2"), QStringLiteral("Inv3")};
    // All ten keys of a group come before the next group starts. With the three Inv keys in front
    // and the ten single keys behind, that makes 3 + 60 + 10 = 73 keys.
    for (const char *group : {"Select", "Item", "Unit", "Bi", "Plus", "MonCh"})
        for (int n = 1; n <= 10; ++n)
            expected.append(QString::fromLatin1(group) + QString::number(n));
    expected << QStringLiteral("Min") << QStringLiteral("Max") << QStringLiteral("Zoom") << QStringLiteral("Trig")
             << QStringLiteral("TrigCh") << QStringLiteral("TrigSlope") << QStringLiteral("TrigLv")
             << QStringLiteral("TrigPos") << QStringLiteral("Time") << QStringLiteral("Scope");
    EXPECT_EQ(ini.readSection(QStringLiteral("Monitor")), expected);
    // Keys count from 1 and the arrays from 0: Select6 is Select[5], the first channel that is off
    // by default. Colours are stored as decimal text, so 0xFF0000 reads 16711680.
    EXPECT_EQ(ini.readString(QStringLiteral("Monitor"), QStringLiteral("Select6")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("Monitor"), QStringLiteral("MonCh2")), QStringLiteral("16711680"));
}

TEST_F(MonitorSettingsTest, CloseWritesNoScope)
{
    ASSERT_TRUE(WriteMonitorSettings(ini, MonitorSettings(), QStringLiteral("MX10"), QStringLiteral("4.0"),
                                     QStringLiteral("V100"), false));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("Monitor"), QStringLiteral("Scope")));
    EXPECT_TRUE(ini.valueExists(QStringLiteral("Monitor"), QStringLiteral("Time")));
}

TEST_F(MonitorSettingsTest, SameTypeAndCpuKeepEverythingAnotherCapacityIncluded)
{
    // Each value differs from its default (Item[4] would be 4 and Time "25"), so a read that fell
    // back to defaults could not pass.
    MonitorSettings s;
    s.Item[4] = 7;
    s.Select[9] = true;
    s.Plus[0] = QStringLiteral("-12");
    s.MonCh[3] = 42;
    s.Time = QStringLiteral("1.0");
    WriteMonitorSettings(ini, s, QStringLiteral("MX10"), QStringLiteral("7.5"), QStringLiteral("V100"), true);
    // Starts as the opposite of what is expected, which proves that the read sets it in this case
    // too.
    bool erased = true;
    const MonitorSettings r = ReadMonitorSettings(ini, QStringLiteral("MX10"), QStringLiteral("V100"), &erased);
    EXPECT_FALSE(erased);
    EXPECT_EQ(r.Item[4], 7);
    EXPECT_TRUE(r.Select[9]);
    EXPECT_EQ(r.Plus[0], QStringLiteral("-12"));
    EXPECT_EQ(r.MonCh[3], 42);
    EXPECT_EQ(r.Time, QStringLiteral("1.0"));
}

TEST_F(MonitorSettingsTest, AnotherTypeOrCpuErasesTheSection)
{
    for (const char *cpu : {"V100", "V200"}) {
        for (const char *type : {"MX10", "MX20"}) {
            if (QLatin1String(cpu) == QLatin1String("V100") && QLatin1String(type) == QLatin1String("MX10"))
                continue;
            // Written anew in each round, because the read of the round before erased the section.
            MonitorSettings s;
            s.Item[0] = 5;
            WriteMonitorSettings(ini, s, QStringLiteral("MX10"), QStringLiteral("4.0"), QStringLiteral("V100"),
                                 true);
            // A key that WriteMonitorSettings does not write. It shows that the whole section
            // goes, not only the keys of the settings.
            ini.writeString(QStringLiteral("Monitor"), QStringLiteral("MonPath"), QStringLiteral("/tmp"));
            bool erased = false;
            const MonitorSettings r =
                ReadMonitorSettings(ini, QString::fromLatin1(type), QString::fromLatin1(cpu), &erased);
            EXPECT_TRUE(erased) << type << " " << cpu;
            EXPECT_EQ(r.Item[0], 0);
            EXPECT_FALSE(ini.sectionExists(QStringLiteral("Monitor")));
        }
    }
}

TEST_F(MonitorSettingsTest, DefaultsWithoutASection)
{
    // The erased flag is left out here; the argument is optional.
    const MonitorSettings r = ReadMonitorSettings(ini, QStringLiteral("MX10"), QStringLiteral("V100"));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(r.Select[i], i < 5);
        EXPECT_EQ(r.Item[i], i);
        EXPECT_EQ(r.Bi[i], QStringLiteral("1"));
        EXPECT_EQ(r.Plus[i], QStringLiteral("0"));
        EXPECT_EQ(r.MonCh[i], DefaultChannelColor(i));
    }
    EXPECT_EQ(r.Time, QStringLiteral("25"));
    EXPECT_EQ(r.Max, QStringLiteral("100.00"));
}

} // namespace
