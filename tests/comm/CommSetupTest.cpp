// The communication settings without windows: the field checks with their
// boxes, closing refused while a check fails, and the presets of the drive
// type from [Def Comms].
#include <gtest/gtest.h>

#include "CommTestSupport.h"
#include "comm/CommSetup.h"
#include "comm/CommState.h"
#include "model/Datas.h"
#include "state/AppState.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// A number outside the range fails with message 41 and its text becomes the nearer bound: "300" in
// 0 to 255 turns into "255", "20" in 30 to 5000 into "30". Text that is no plain number, the empty
// one and "1e3" included, fails with 67 and stays as typed. An accepted number is cut to a whole
// one while its text keeps the blanks and decimals: " 12.7 " gives 12.
TEST(CommFieldCheck, NumbersAreBoundedAndTruncated)
{
    struct Case {
        const char *text;
        int low, high;
        bool ok;
        int message;
        const char *after;
        int value;
    } cases[] = {
        {"300", 0, 255, false, 41, "255", 0},
        {"-1", 0, 255, false, 41, "0", 0},
        {"abc", 0, 255, false, 67, "abc", 0},
        {"", 0, 255, false, 67, "", 0},
        {"1e3", 0, 255, false, 67, "1e3", 0},
        {" 12.7 ", 0, 255, true, 0, " 12.7 ", 12},
        {"255", 0, 255, true, 0, "255", 255},
        {"20", 30, 5000, false, 41, "30", 0},
        {"6000", 30, 5000, false, 41, "5000", 0},
        {"30", 30, 5000, true, 0, "30", 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const NumberFieldCheck r = checkNumberField(c.text, c.low, c.high);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.text, c.after);
        // The value counts only after a passed check; the zeros in the failing rows are fillers
        // and are not compared.
        if (c.ok) {
            EXPECT_EQ(r.value, c.value);
        }
    }
}

class CommFields : public ::testing::Test {
protected:
    // The port list has to be filled before LoadCommSettings, which selects the saved port in it;
    // a port that is not listed gets ItemIndex -1.
    void SetUp() override
    {
        RSset.ComboBox1.Items = {"COM1", "COM4"};
        RSset.PortCount = 2;
        LoadCommSettings();
    }
    // The position in the list is the number kept in CommSpeed, so 3 means 9600. Reordering the
    // entries would change what the tests select.
    QStringList speeds{"   1,200", "   2,400", "   4,800", "   9,600", " 19,200", " 38,400", " 57,600", "115,200"};
    QStringList parities{"Non", "Even", "Odd"};
    // Passes the texts that the current indexes select. CommSpeed must be within 0 to 7 and
    // CommParity within 0 to 2, or the list access itself fails before any check runs.
    bool closeAllowed() { return CheckAllFields(speeds[RSset.CommSpeed], speeds, parities[RSset.CommParity], parities); }
    LinkFixture fixture;
};

// A failed check does three things at once: it shows one error box, sets InputError and, for a
// number out of range, corrects the field.
TEST_F(CommFields, AFailingCheckShowsItsBoxAndSetsInputError)
{
    RSset.IdNmb = "300";
    EXPECT_FALSE(CheckIdNmb());
    EXPECT_EQ(RSset.IdNmb, "255");
    EXPECT_EQ(RSset.InputError, 1);
    ASSERT_EQ(fixture.folder.boxes.shown.size(), 1);
    const MessageRequest &box = fixture.folder.boxes.shown[0].request;
    EXPECT_EQ(box.text, Msg(41));
    EXPECT_EQ(box.icon, MsgIcon::Error);

    RSset.IdNmb = "abc";
    EXPECT_FALSE(CheckIdNmb());
    EXPECT_EQ(fixture.folder.boxes.shown.last().request.text, Msg(67));

    // A passing check copies the number to UpDown1 and puts InputError back to 0 after the two
    // failures above.
    RSset.IdNmb = "17";
    EXPECT_TRUE(CheckIdNmb());
    EXPECT_EQ(RSset.UpDown1, 17);
    EXPECT_EQ(RSset.InputError, 0);

    // The second number field has its own range, 30 to 5000, so 6000 comes back as the upper
    // bound.
    RSset.Edit1 = "6000";
    EXPECT_FALSE(CheckEdit1());
    EXPECT_EQ(RSset.Edit1, "5000");
}

TEST_F(CommFields, ClosingIsRefusedWhileAFieldFails)
{
    EXPECT_TRUE(closeAllowed());
    EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());

    // 20 is below the lower bound of 30. The refused attempt has already put 30 in the field,
    // which is why the same call succeeds right after it.
    RSset.Edit1 = "20";
    EXPECT_FALSE(closeAllowed());
    EXPECT_EQ(RSset.Edit1, "30"); // the next try passes
    EXPECT_TRUE(closeAllowed());

    // A saved port that is not listed leaves no selection: message 67 until
    // a port is chosen.
    fixture.writeIni("Comms", {"Commport=COM9"});
    LoadCommSettings();
    EXPECT_EQ(RSset.ComboBox1.ItemIndex, -1);
    // The refusal of 20 left a box in the record; without clearing it the count of one below would
    // not hold.
    fixture.folder.boxes.clear();
    EXPECT_FALSE(closeAllowed());
    ASSERT_EQ(fixture.folder.boxes.shown.size(), 1);
    EXPECT_EQ(fixture.folder.boxes.shown[0].request.text, Msg(67));
    // Index 1 is COM4 in the list set up by the fixture.
    RSset.ComboBox1.ItemIndex = 1;
    EXPECT_TRUE(closeAllowed());
}

// An ItemIndex of -1 is refused with message 67 while two ports are counted. Here the same index
// passes without a box, since there is no port to choose.
TEST_F(CommFields, WithoutAnyPortThePortIsNotChecked)
{
    RSset.ComboBox1.ItemIndex = -1;
    RSset.PortCount = 0;
    RSset.ComboBox1.Enabled = false;
    EXPECT_TRUE(closeAllowed());
    EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
}

TEST_F(CommFields, DetectionWithoutPortSaysSo)
{
    RSset.PortCount = 0;
    EXPECT_FALSE(DetectDriveSettings());
    ASSERT_EQ(fixture.folder.boxes.shown.size(), 1);
    EXPECT_EQ(fixture.folder.boxes.shown[0].request.text, Msg(2));
}

// --- Presets ----------------------------------------------------------------------

class CommPresets : public ::testing::Test {
protected:
    // TypeInfoIniPath must name the same file that writeDefComms writes, or the presets would be
    // read from elsewhere.
    void SetUp() override
    {
        App.TypeInfoIniPath = fixture.folder.file("dat/KXSIM/Info.ini");
        RSset.ComboBox1.Items = {"COM1"};
        LoadCommSettings();
    }
    void writeDefComms(const QByteArray &lines)
    {
        fixture.folder.write("dat/KXSIM/Info.ini", "[Info]\r\nType=KXSIM\r\n[Def Comms]\r\n" + lines);
    }
    // rowOf counts parameters from 0 while row 0 of the table lies above the first one, hence the
    // + 1. The number must exist in the loaded table: for an unknown one rowOf is negative and the
    // value would miss the parameter rows.
    void setTableValue(const char *comNo, int value)
    {
        Model.Parameters->UPara.Cells(UP::Value, rowOf(comNo) + 1) = QString::number(value);
    }
    LinkFixture fixture;
};

// The type's defaults are offered only when protocol, speed, parity and station number are all
// given; leaving out InvNo is enough to lose them. The table settings depend on the Para_ keys
// instead, and a single one will do.
TEST_F(CommPresets, TheButtonsFollowWhatTheTypeOffers)
{
    struct Case {
        const char *name;
        QByteArray lines;
        bool defaults, table;
    } cases[] = {
        {"all numbers", "Protocol=0\r\nBaudrate=4\r\nParity=1\r\nInvNo=0\r\n", true, false},
        {"a number missing", "Protocol=0\r\nBaudrate=4\r\nParity=1\r\n", false, false},
        {"only Para_ keys", "Para_Baudrate=0001\r\n", false, true},
        {"no section", "", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeDefComms(c.lines);
        const PresetButtons b = LoadDriveCommPresets();
        EXPECT_EQ(b.typeDefaults, c.defaults);
        EXPECT_EQ(b.tableSettings, c.table);
    }
}

TEST_F(CommPresets, TypeDefaultsSetTheStationModeByTheNumber)
{
    // Baudrate_B is added to Baudrate, so 1 + 2 selects speed 3. InvNo=1 also switches the station
    // number on, with UpDown1 and the text IdNmb both set to it.
    writeDefComms("Protocol=1\r\nBaudrate=1\r\nParity=0\r\nInvNo=1\r\nBaudrate_B=2\r\n");
    ApplyTypeDefaultComms();
    EXPECT_EQ(RSset.ProtocolGr1, 1);
    EXPECT_EQ(RSset.CommSpeed, 3);
    EXPECT_EQ(RSset.CommParity, 0);
    EXPECT_EQ(RSset.UpDown1, 1);
    EXPECT_EQ(RSset.IdNmb, "1");
    EXPECT_TRUE(RSset.AppendNo);
    EXPECT_TRUE(RSset.IdNmbEnabled);

    // InvNo=0 means working without a station number: AppendNo goes off and the field is disabled.
    writeDefComms("Protocol=0\r\nBaudrate=4\r\nParity=1\r\nInvNo=0\r\n");
    ApplyTypeDefaultComms();
    EXPECT_EQ(RSset.UpDown1, 0);
    EXPECT_FALSE(RSset.AppendNo);
    EXPECT_FALSE(RSset.IdNmbEnabled);

    // An offset that leaves the list changes nothing.
    writeDefComms("Protocol=0\r\nBaudrate=6\r\nParity=1\r\nInvNo=0\r\nBaudrate_B=3\r\n");
    // 6 + 3 = 9 lies past the last speed index, 7. The speed starts at 2, which neither preset
    // would give, so a change would show.
    RSset.CommSpeed = 2;
    ApplyTypeDefaultComms();
    EXPECT_EQ(RSset.CommSpeed, 2);
}

// A Para_ key either names the parameter whose table value is taken, or says Fixed, and then the
// number comes from the plain key. Parameter 0001 holds 1, so with Baudrate_B=3 the speed becomes
// 4. A setting that yields no usable number keeps what it had, and the others are still applied.
TEST_F(CommPresets, TableSettingsFromParametersOrFixedNumbers)
{
    setTableValue("0001", 1);
    setTableValue("0002", 0);
    setTableValue("0003", 7);
    struct Case {
        const char *name;
        QByteArray lines;
        int protocol, speed, parity, station;
    } cases[] = {
        // Starting from protocol 1, 9600 (3), odd (2), station 9.
        {"a parameter plus its offset", "Para_Baudrate=0001\r\nBaudrate_B=3\r\n", 1, 4, 2, 9},
        {"Fixed parity 2", "Para_Parity=Fixed\r\nParity=2\r\n", 1, 3, 2, 9},
        {"Fixed 0 is applied", "Para_Parity=Fixed\r\nParity=0\r\nPara_Protocol=Fixed\r\nProtocol=0\r\n", 0, 3, 0, 9},
        {"Fixed without its number", "Para_Parity=Fixed\r\n", 1, 3, 2, 9},
        {"station from a parameter", "Para_InvNo=0003\r\n", 1, 3, 2, 7},
        {"a number the table lacks", "Para_Baudrate=0800\r\nPara_Parity=0002\r\n", 1, 3, 0, 9},
        {"an index pushed out of range", "Para_Baudrate=0001\r\nBaudrate_B=9\r\n", 1, 3, 2, 9},
        {"all \"-\"", "Para_Baudrate=-\r\n", 1, 3, 2, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Settings that a case does not touch keep their values, so each case has to start from
        // the same ones or it would inherit the results of the case before.
        RSset.ProtocolGr1 = 1;
        RSset.CommSpeed = 3;
        RSset.CommParity = 2;
        RSset.UpDown1 = 9;
        RSset.IdNmb = "9";
        RSset.setAppendNo(true);
        writeDefComms(c.lines);
        ApplyTableComms();
        EXPECT_EQ(RSset.ProtocolGr1, c.protocol);
        EXPECT_EQ(RSset.CommSpeed, c.speed);
        EXPECT_EQ(RSset.CommParity, c.parity);
        EXPECT_EQ(RSset.UpDown1, c.station);
        // The station is held twice, as a number and as text, and both must agree after the
        // presets.
        EXPECT_EQ(RSset.IdNmb, QString::number(c.station));
    }
}

} // namespace
