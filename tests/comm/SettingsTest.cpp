// The link settings store and the program ini [Comms].
#include <gtest/gtest.h>

#include "CommTestSupport.h"
#include "state/AppState.h"
#include "comm/CommState.h"
#include "platform/IniFile.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// The link settings store is global, so these tests set fields on it, load or save, and read the
// same object back. The program ini in the fixture's folder is the other side of each check.
class CommSettings : public ::testing::Test {
protected:
    // A saved port name is looked up in this list, so it must be filled before a load: COM1 is
    // index 0, COM4 index 1.
    void SetUp() override { RSset.ComboBox1.Items = {"COM1", "COM4"}; }
    LinkFixture fixture;
};

TEST_F(CommSettings, FreshIniGivesTheDefaults)
{
    LoadCommSettings();
    EXPECT_EQ(RSset.ProtocolGr1, 0);
    EXPECT_EQ(RSset.CommSpeed, 4);
    EXPECT_EQ(RSset.CommParity, 1);
    EXPECT_EQ(RSset.CommSize, 1);
    EXPECT_EQ(RSset.CommStop, 0);
    EXPECT_FALSE(RSset.AppendNo);
    EXPECT_FALSE(RSset.Douhou);
    EXPECT_FALSE(RSset.IdNmbEnabled);
    EXPECT_EQ(RSset.IdNmb, "0");
    EXPECT_EQ(Link.CommTimeout, 200);
    EXPECT_EQ(RSset.Edit1, "200");
    EXPECT_EQ(RSset.ComboBox1.Text(), "COM1");
    // The gap follows the baud rate index: the default 4 gives 2 in the table checked by the last
    // test.
    EXPECT_EQ(Link.ModbusFrameGap, 2);
}

// An index out of range falls back to its default, while a numeric time-out is brought to the
// nearer limit, 30 or 5000; only text that is no number gives 200. The 70000 row also guards
// against narrowing before the limit is applied: cut to 16 bits it would be 4464, which looks
// valid.
TEST_F(CommSettings, ValuesAreReadAndOutOfRangeOnesTakeTheirDefaults)
{
    struct Case {
        const char *key;
        const char *value;
        // A function, not a value, so that the setting is read after the load and not when the
        // table is built.
        std::function<int()> read;
        int expected;
    } cases[] = {
        {"Prtocol", "1", [] { return RSset.ProtocolGr1; }, 1},
        {"Prtocol", "2", [] { return RSset.ProtocolGr1; }, 0},
        {"Prtocol", "-1", [] { return RSset.ProtocolGr1; }, 0},
        {"Baudrate", "7", [] { return RSset.CommSpeed; }, 7},
        {"Baudrate", "8", [] { return RSset.CommSpeed; }, 4},
        {"Parity", "2", [] { return RSset.CommParity; }, 2},
        {"Parity", "3", [] { return RSset.CommParity; }, 1},
        {"Stopbits", "2", [] { return RSset.CommStop; }, 2},
        {"Stopbits", "9", [] { return RSset.CommStop; }, 0},
        {"Bytesize", "0", [] { return RSset.CommSize; }, 0},
        {"Bytesize", "2", [] { return RSset.CommSize; }, 1},
        {"ID", "255", [] { return RSset.UpDown1; }, 255},
        {"ID", "256", [] { return RSset.UpDown1; }, 0},
        {"Delay", "30", [] { return int(Link.CommTimeout); }, 30},
        {"Delay", "5000", [] { return int(Link.CommTimeout); }, 5000},
        {"Delay", "0", [] { return int(Link.CommTimeout); }, 30},
        {"Delay", "29", [] { return int(Link.CommTimeout); }, 30},
        {"Delay", "40000", [] { return int(Link.CommTimeout); }, 5000},
        {"Delay", "70000", [] { return int(Link.CommTimeout); }, 5000},
        {"Delay", "abc", [] { return int(Link.CommTimeout); }, 200},
    };
    for (const Case &c : cases) {
        // Clears what the row before loaded, so that a load which skips a key cannot pass on an
        // old value.
        RSset.reset();
        fixture.writeIni("Comms", {QStringLiteral("%1=%2").arg(c.key, c.value)});
        LoadCommSettings();
        EXPECT_EQ(c.read(), c.expected) << c.key << "=" << c.value;
        // Writing a section keeps its other keys, so the key is removed to let the next row load
        // alone.
        IniFile(App.ProgramIniPath).deleteKey("Comms", c.key);
    }
}

TEST_F(CommSettings, StationModeFollowsTheClickRules)
{
    fixture.writeIni("Comms", {"AppendNo=1", "Douhou=1", "ID=12"});
    LoadCommSettings();
    EXPECT_TRUE(RSset.Douhou);
    EXPECT_FALSE(RSset.AppendNo);
    EXPECT_FALSE(RSset.IdNmbEnabled);
    EXPECT_EQ(RSset.IdNmb, "12");

    // Only this key changes. AppendNo=1 is still in the ini, which shows that the load above
    // cleared it in the store without writing that back.
    fixture.writeIni("Comms", {"Douhou=0"});
    LoadCommSettings();
    EXPECT_TRUE(RSset.AppendNo);
    EXPECT_TRUE(RSset.IdNmbEnabled);

    RSset.setDouhou(true);
    EXPECT_FALSE(RSset.AppendNo);
    EXPECT_FALSE(RSset.IdNmbEnabled);
    RSset.setAppendNo(true);
    EXPECT_FALSE(RSset.Douhou);
    EXPECT_TRUE(RSset.IdNmbEnabled);
}

TEST_F(CommSettings, SavedPortThatIsNotListedLeavesNoSelection)
{
    fixture.writeIni("Comms", {"Commport=COM4"});
    LoadCommSettings();
    EXPECT_EQ(RSset.ComboBox1.Text(), "COM4");
    // Index 1 is still selected from COM4 here, so the load has to clear the selection actively.
    fixture.writeIni("Comms", {"Commport=COM9"});
    LoadCommSettings();
    EXPECT_EQ(RSset.ComboBox1.ItemIndex, -1);
}

TEST_F(CommSettings, SaveWritesEveryKeyAndTakesTheTimeOut)
{
    // Each value set here differs from its default, so the reload below cannot pass by falling
    // back to defaults.
    RSset.ProtocolGr1 = 1;
    RSset.ComboBox1.ItemIndex = 1;
    RSset.CommSpeed = 0;
    RSset.CommParity = 2;
    RSset.CommStop = 1;
    RSset.CommSize = 0;
    RSset.IdNmb = "17";
    RSset.setAppendNo(true);
    RSset.Edit1 = " 450 ";
    SaveCommSettings();
    EXPECT_EQ(Link.CommTimeout, 450);
    EXPECT_EQ(Link.ModbusFrameGap, 24);

    const IniFile ini(App.ProgramIniPath);
    const QStringList keys = ini.readSection("Comms");
    // The list comparison fixes the order of the keys too, and fails on an extra one.
    EXPECT_EQ(keys, QStringList({"Prtocol", "Commport", "Baudrate", "Parity", "Stopbits", "Bytesize", "ID",
                                 "AppendNo", "Douhou", "Delay"}));
    EXPECT_EQ(ini.readString("Comms", "Commport"), "COM4");
    EXPECT_EQ(ini.readString("Comms", "AppendNo"), "1");
    EXPECT_EQ(ini.readString("Comms", "Douhou"), "0");
    EXPECT_EQ(ini.readString("Comms", "Delay"), "450");

    RSset.reset();
    // Without the list the saved COM4 would find no entry to select.
    RSset.ComboBox1.Items = {"COM1", "COM4"};
    LoadCommSettings();
    EXPECT_EQ(RSset.ProtocolGr1, 1);
    EXPECT_EQ(RSset.ComboBox1.Text(), "COM4");
    EXPECT_EQ(RSset.CommSpeed, 0);
    EXPECT_EQ(RSset.CommParity, 2);
    EXPECT_EQ(RSset.CommStop, 1);
    EXPECT_EQ(RSset.CommSize, 0);
    EXPECT_EQ(RSset.IdNmb, "17");
    EXPECT_TRUE(RSset.AppendNo);
}

TEST(CommTables, FrameGapAndLineSettingsByIndex)
{
    const int gaps[] = {24, 12, 6, 3, 2, 1, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ModbusFrameGapFor(i), gaps[i]) << i;
    LineSettings s;
    // The arguments are the indexes of speed, data bits, stop bits and parity, in that order.
    ASSERT_TRUE(lineSettingsAt(4, 1, 0, 1, &s));
    EXPECT_EQ(s, (LineSettings{19200, 8, LineSettings::StopBits::One, LineSettings::Parity::Even}));
    ASSERT_TRUE(lineSettingsAt(0, 0, 1, 0, &s));
    EXPECT_EQ(s, (LineSettings{1200, 7, LineSettings::StopBits::OneAndHalf, LineSettings::Parity::None}));
    // Each refused call has just one index outside its table, so every limit is checked
    // separately.
    EXPECT_FALSE(lineSettingsAt(8, 1, 0, 1, &s));
    EXPECT_FALSE(lineSettingsAt(4, 2, 0, 1, &s));
    EXPECT_FALSE(lineSettingsAt(4, 1, 3, 1, &s));
    EXPECT_FALSE(lineSettingsAt(4, 1, 0, -1, &s));
}

} // namespace
