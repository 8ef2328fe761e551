// The value operations on the parameter model: lookup, limits, shipment
// values, display texts, hexadecimal, current/voltage and visibility.

#include <gtest/gtest.h>

#include "support/RatedBase.h"
#include "state/AppState.h"
#include "model/Datas.h"
#include "model/ValueHelpers.h"
#include "state/MonitorState.h"
#include "platform/MessageService.h"
#include "TypeTestSupport.h"

using namespace qvl;
using qvl::test::ModelFolder;

namespace {

// One parameter of a hand-made table (the columns the helpers read).
struct P {
    QString comNo;
    QString dIndex = "0";
    QString def = "0";
    QString hIndex = "0";
    QString high = "1000";
    QString lIndex = "0";
    QString low = "0";
    QString tmul = "#";
    QString mul = "1";
    QString flag = "0";
    QString cv = "";
    QString byte = "2";
    QString value = "0";
    QString lvalue = "0";
    QString hex = "0";
    QString hvalue = "";
};

class Values : public ::testing::Test {
protected:
    void load(const QList<P> &params)
    {
        TParameters *p = Model.Parameters;
        p->ParaDat.setRow(0, ParaDatHeadings);
        p->UPara.setRow(0, UParaHeadings);
        for (int i = 0; i < params.size(); ++i) {
            const P &x = params[i];
            const int r = i + 1;
            StringGrid &g = p->ParaDat;
            g.Cells(PD::ComNo, r) = x.comNo;
            g.Cells(PD::DIndex, r) = x.dIndex;
            g.Cells(PD::Default, r) = x.def;
            g.Cells(PD::HIndex, r) = x.hIndex;
            g.Cells(PD::High, r) = x.high;
            g.Cells(PD::LIndex, r) = x.lIndex;
            g.Cells(PD::Low, r) = x.low;
            g.Cells(PD::TMul, r) = x.tmul;
            g.Cells(PD::Mul, r) = x.mul;
            g.Cells(PD::Flag, r) = x.flag;
            g.Cells(PD::CurrentVoltIndex, r) = x.cv;
            g.Cells(PD::Byte, r) = x.byte;
            p->UPara.Cells(UP::Value, r) = x.value;
            p->UPara.Cells(UP::LValue, r) = x.lvalue;
            p->UPara.Cells(UP::HValue, r) = x.hvalue;
            p->UPara.Cells(UP::HexIndex, r) = x.hex;
            p->UPara.Cells(UP::ChangeIndex, r) = "0";
        }
        Model.ParaLastIndex = params.size() - 1;
        RebuildComNoList();
    }
    const ScriptedMessageService &boxes() const { return m.folder.boxes; }
    QStringList texts() const { return m.folder.boxes.texts(); }

    ModelFolder m;
};

TEST_F(Values, FindParameterIndexAcceptsExactFourCharacterNumbersOnly)
{
    load({{.comNo = "0001"}, {.comNo = "0002"}, {.comNo = "FB05"}, {.comNo = "FB07"}, {.comNo = "FB07"}});
    struct Case {
        const char *comNo;
        int index;
    };
    const Case cases[] = {
        {"FB07", 3}, {"0001", 0}, {"FB05", 2}, {"", -1}, {"FB08", -1},
        {"B07", -1}, {"FB0", -1}, {"07,0", -1}, {"fb07", -1}, {"FB07,", -1}, {" FB07", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindParameterIndex(c.comNo), c.index) << c.comNo;
}

TEST_F(Values, GetParaValuePadsShortNumbersWithZeros)
{
    load({{.comNo = "0007", .value = "42"}, {.comNo = "FB07", .value = "120"}, {.comNo = "0008", .value = "x"}});
    struct Case {
        const char *comNo;
        int result, value;
    };
    const Case cases[] = {
        {"7", 1, 42}, {"007", 1, 42}, {"0007", 1, 42}, {"FB07", 1, 120},
        {"", 0, -5}, {"9", 0, -5}, {"B07", 0, -5}, {"8", 0, -5},
    };
    for (const Case &c : cases) {
        int v = -5;
        EXPECT_EQ(GetParaValue(c.comNo, &v), c.result) << c.comNo;
        EXPECT_EQ(v, c.value) << c.comNo;
    }
}

TEST_F(Values, LimitParaValueClampsToTheLimitsUpperFirst)
{
    load({
        {.comNo = "0000", .high = "100", .low = "0", .value = "37"},
        {.comNo = "0001", .hIndex = "1", .high = "0003", .lIndex = "-1", .low = "0004", .value = "0"},
        {.comNo = "0002", .high = "100", .lIndex = "1", .low = "0004", .value = "12abc"},
        {.comNo = "0003", .value = "80"},
        {.comNo = "0004", .value = "50"},
        {.comNo = "0005", .high = "100", .lIndex = "2", .low = "0004", .value = "1"},
        {.comNo = "0006", .hIndex = "1", .high = "ZZZZ", .value = "-7"},
        {.comNo = "0007", .high = "10", .low = "20"},
    });
    struct Case {
        const char *text;
        int index;
        double result;
        int hit;
    };
    const Case cases[] = {
        {"150", 0, 100, 1},  {"100", 0, 100, 0}, {"-5", 0, 0, 1},    {"50", 0, 50, 0},   {" 12.5 ", 0, 12.5, 0},
        {"90", 1, 80, 1},    {"-70", 1, -50, 1}, {"-50", 1, -50, 0}, {"40", 2, 50, 1},
        {"-900", 5, 0, 1}, // no lower limit, but an unsigned row holds nothing below 0
        {"15", 7, 10, 1}, // the upper limit is tested first
    };
    for (const Case &c : cases) {
        TableView.LimitHit = 0;
        EXPECT_DOUBLE_EQ(LimitParaValue(c.text, c.index), c.result) << c.text << " @" << c.index;
        EXPECT_EQ(TableView.LimitHit, c.hit) << c.text << " @" << c.index;
    }
    EXPECT_TRUE(boxes().shown.isEmpty());

    struct Bad {
        const char *text;
        int index;
        double current;
    };
    const Bad bad[] = {{"abc", 0, 37}, {"", 0, 37}, {"1e", 2, 12}, {"5", 6, -7}, {"12,5", 0, 37}};
    for (const Bad &c : bad) {
        m.folder.boxes.clear();
        TableView.LimitHit = 7;
        EXPECT_DOUBLE_EQ(LimitParaValue(c.text, c.index), c.current) << c.text;
        EXPECT_EQ(TableView.LimitHit, 7) << c.text;
        EXPECT_EQ(texts(), QStringList({Msg(42)})) << c.text;
    }

    App.DecimalComma = true;
    EXPECT_DOUBLE_EQ(LimitParaValue("12,5", 0), 12.5);
    EXPECT_DOUBLE_EQ(LimitParaValue("12.5", 0), 12.5);
}

TEST_F(Values, ARowHoldsWhatItsLimitsAllowWithinItsSizeAndSign)
{
    load({
        {.comNo = "0008", .value = "40000"},
        // 16 bits, signed: limits that follow 0008 reach beyond the size.
        {.comNo = "0211", .hIndex = "1", .high = "0008", .lIndex = "-1", .low = "0008", .lvalue = "-40000",
         .hvalue = "40000"},
        // 16 bits, unsigned, an upper limit beyond them.
        {.comNo = "0100", .high = "70000", .hvalue = "70000"},
        // 32 bits, signed and unsigned.
        {.comNo = "0452", .high = "2000000000", .low = "-2000000000", .byte = "4", .lvalue = "-2000000000",
         .hvalue = "2000000000"},
        {.comNo = "0453", .high = "5000000000", .byte = "4", .hvalue = "5000000000"},
    });
    struct Case {
        int index;
        qint64 value;
        double entered;   // LimitParaValue of the value typed
        RowValueFault fault;
        std::optional<quint16> word; // in a configuration file
    };
    using F = RowValueFault;
    const std::optional<quint16> none;
    const Case cases[] = {
        {1, 35000, 32767, F::Size, none},
        {1, -35000, -32768, F::Size, none},
        {1, 45000, 32767, F::Limits, none},
        {1, 32767, 32767, F::None, 0x7FFF},
        {1, -30536, -30536, F::None, 0x88B8},
        {1, -1, -1, F::None, 0xFFFF},
        {2, 70000, 65535, F::Size, none},
        {2, 65535, 65535, F::None, 0xFFFF},
        {2, -1, 0, F::Limits, none},
        // A 32-bit row holds what its 16-bit word in a file cannot.
        {3, 40000, 40000, F::None, none},
        {3, 32768, 32768, F::None, none},
        {3, -32769, -32769, F::None, none},
        {3, -32768, -32768, F::None, 0x8000},
        {3, 2000000001, 2000000000, F::Limits, none},
        {4, 4294967296, 4294967295.0, F::Size, none},
        {4, 65536, 65536, F::None, none},
        {4, 65535, 65535, F::None, 0xFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 @%2").arg(c.value).arg(c.index).toStdString());
        TableView.LimitHit = 0;
        EXPECT_DOUBLE_EQ(LimitParaValue(QString::number(c.value), c.index), c.entered);
        EXPECT_EQ(TableView.LimitHit, c.entered != static_cast<double>(c.value) ? 1 : 0);
        EXPECT_EQ(CheckRowValue(c.index, c.value), c.fault);
        EXPECT_EQ(RowWord16(c.index, c.value), c.word);
        if (c.word) {
            EXPECT_EQ(RowValueOfWord16(c.index, *c.word), c.value);
        }
    }
    EXPECT_TRUE(boxes().shown.isEmpty()) << texts().join("|").toStdString();

    // The limit columns show what the row can hold.
    struct Limits {
        int index;
        const char *high, *low;
    };
    for (const Limits &l : {Limits{1, "32767", "-32768"}, Limits{2, "65535", "0"},
                            Limits{3, "2000000000", "-2000000000"}, Limits{4, "4294967295", "0"}}) {
        SCOPED_TRACE(l.index);
        EXPECT_EQ(HeldLimitText(l.index, Model.Parameters->UPara.Cells(UP::HValue, l.index + 1)), l.high);
        EXPECT_EQ(HeldLimitText(l.index, Model.Parameters->UPara.Cells(UP::LValue, l.index + 1)), l.low);
    }
    EXPECT_EQ(HeldLimitText(2, ""), "0");
    EXPECT_EQ(HeldLimitText(2, "abc"), "abc");
    // The sign follows the limit as it is now: 0008 at 0 leaves 0211 unsigned.
    Model.Parameters->UPara.Cells(UP::Value, 1) = "0";
    EXPECT_FALSE(RowSizeOf(1).isSigned);
    EXPECT_EQ(RowValueOfWord16(1, 0x88B8), 0x88B8);
}

TEST_F(Values, GetShipmentValueFollowsReferencesAndStopsOnBrokenOnes)
{
    load({
        {.comNo = "000A", .dIndex = "1", .def = "000B"},
        {.comNo = "000B", .dIndex = "0", .def = "60"},
        {.comNo = "000C", .dIndex = "1", .def = "000A"},
        {.comNo = "000D", .dIndex = "1", .def = "000E"},
        {.comNo = "000E", .dIndex = "1", .def = "000D"},
        {.comNo = "000F", .dIndex = "1", .def = "000F"},
        {.comNo = "0010", .dIndex = "1", .def = "ZZZZ"},
        {.comNo = "0011", .dIndex = "2", .def = "5"},
    });
    EXPECT_EQ(GetShipmentValue("000A"), "60");
    EXPECT_EQ(GetShipmentValue("000C"), "60");
    EXPECT_EQ(GetShipmentValue("000B"), "60");
    EXPECT_TRUE(boxes().shown.isEmpty());

    for (const char *comNo : {"000D", "000F", "0010", "0011", "ZZZZ", ""}) {
        m.folder.boxes.clear();
        EXPECT_EQ(GetShipmentValue(comNo), "Error.") << comNo;
        ASSERT_EQ(boxes().shown.size(), 1) << comNo;
        EXPECT_EQ(boxes().shown[0].request.text, Msg(32));
        EXPECT_EQ(boxes().shown[0].request.caption, "Confirmation");
        EXPECT_TRUE(boxes().shown[0].request.placement.isDefault());
    }
}

TEST_F(Values, UpdateChangedFlagComparesWithTheShipmentValue)
{
    load({{.comNo = "0001", .def = "60"}, {.comNo = "0002", .dIndex = "1", .def = "0001"},
          {.comNo = "0003", .dIndex = "1", .def = "0003"}});
    const StringGrid &up = Model.Parameters->UPara;
    EXPECT_EQ(UpdateChangedFlag("0001", 61), 1);
    EXPECT_EQ(up.Cells(UP::ChangeIndex, 1), "1");
    EXPECT_EQ(UpdateChangedFlag("0001", 60), 0);
    EXPECT_EQ(up.Cells(UP::ChangeIndex, 1), "0");
    EXPECT_EQ(UpdateChangedFlag("0002", 59.5), 1);
    EXPECT_EQ(up.Cells(UP::ChangeIndex, 2), "1");

    // A number not in the table leaves every row alone, the headings included.
    EXPECT_EQ(UpdateChangedFlag("ZZZZ", 1), 0);
    EXPECT_EQ(up.Row(0), UParaHeadings);
    EXPECT_EQ(GetParaValueText("ZZZZ"), "");
    EXPECT_TRUE(boxes().shown.isEmpty());

    // A shipment value that cannot be found changes nothing either.
    EXPECT_EQ(UpdateChangedFlag("0003", 1), 0);
    EXPECT_EQ(up.Cells(UP::ChangeIndex, 3), "0");
}

TEST_F(Values, FormatParaValueUsesTheDisplayPattern)
{
    struct Case {
        const char *tmul;
        double value;
        bool comma;
        const char *text;
    };
    const Case cases[] = {
        {"#.#", 1234.5, false, "  1234.5"},   {"#", 5, false, "       5"},       {"#.##", 0.5, true, "    0,50"},
        {"#.###", 1.2346, false, "   1.235"}, {"#.x", 2, false, "     2.0"},      {"#.xx", 2, false, "    2.00"},
        {"#.xxx", 2, false, "   2.000"},      {"#.#x", 2, false, "    2.00"},     {"#.#xx", 2, false, "   2.000"},
        {"#.##x", 2, false, "   2.000"},      {"#.X", 2, false, "       2"},      {"", 2.6, false, "       3"},
        {"#.#", 123456789.5, false, "123456789.5"}, {"#.#", -0.26, true, "    -0,3"},
    };
    for (const Case &c : cases) {
        load({{.comNo = "0001", .tmul = c.tmul}});
        App.DecimalComma = c.comma;
        EXPECT_EQ(FormatParaValue(0, c.value), c.text) << c.tmul << " " << c.value;
    }
}

TEST_F(Values, ValueToHexTextShowsTheLow16BitsOrAll32ForA32BitParameter)
{
    load({{.comNo = "0001", .byte = "2"}, {.comNo = "0002", .byte = "4"}});
    struct Case {
        double value;
        int index;
        const char *text;
    };
    const Case cases[] = {
        {255, -1, "FF"},        {0, -1, "0"},        {65535, -1, "FFFF"},    {65537, -1, "1"},
        {65536, -1, "0"},       {-1, 0, "FFFF"},     {43981, 0, "ABCD"},     {65536, 0, "0"},
        {65536, 1, "00010000"}, {0, 1, "00000000"}, {-1, 1, "FFFFFFFF"}, {4294967295.0, 1, "FFFFFFFF"},
        {2147483648.0, 1, "80000000"}, {-2147483648.0, 1, "80000000"},
        {1.0000000000000002, -1, "1"},
    };
    for (const Case &c : cases) {
        bool ok = false;
        EXPECT_EQ(ValueToHexText(c.value, c.index, &ok), c.text) << c.value << " @" << c.index;
        EXPECT_TRUE(ok);
    }
    for (double bad : {1.5, 4294967296.0, -2147483649.0}) {
        bool ok = true;
        EXPECT_EQ(ValueToHexText(bad, 1, &ok), "") << bad;
        EXPECT_FALSE(ok) << bad;
    }
}

TEST_F(Values, HexTextToValueIsSignedWhenTheLowerLimitIsNegative)
{
    load({{.comNo = "0001", .lvalue = "-100"},
          {.comNo = "0002", .lvalue = "0"},
          {.comNo = "0003", .byte = "4", .lvalue = "-100"}});
    struct Case {
        const char *text;
        int index;
        double value;
    };
    // A signed 16-bit row reads its own 16 bits as ValueToHexText writes
    // them; a signed 32-bit row and an unsigned row do not.
    const Case cases[] = {
        {"8000", 0, -32768},     {"8000", 1, 32768},     {"FFFF", 0, -1},    {"FFFF", 1, 65535},
        {"FC18", 0, -1000},      {"7FFF", 0, 32767},     {"10000", 0, 65536}, {"FFFF", 2, 65535},
        {"FFFFFFFF", 0, -1},     {"FFFFFFFF", 1, 4294967295.0}, {"ff", 1, 255},  {"000000001", 1, 1},
        {"80000000", 0, -2147483648.0}, {"FFFFFC18", 2, -1000},
    };
    for (const Case &c : cases) {
        bool ok = false;
        EXPECT_DOUBLE_EQ(HexTextToValue(c.text, c.index, &ok), c.value) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }
    for (const char *bad : {"", "xyz", "100000000", "-1", "0x10"}) {
        bool ok = true;
        HexTextToValue(bad, 1, &ok);
        EXPECT_FALSE(ok) << bad;
    }
}

TEST_F(Values, FormatParaDisplayShowsCurrentVoltageHexOrDecimals)
{
    load({
        {.comNo = "0001", .tmul = "#.#", .mul = "10", .cv = "C", .value = "500"},
        {.comNo = "0002", .tmul = "#", .mul = "1", .cv = "V", .value = "500"},
        {.comNo = "0003", .tmul = "#.##", .mul = "100", .value = "1234", .hex = "1"},
        {.comNo = "0004", .tmul = "#.##", .mul = "100", .byte = "4", .value = "-1", .hex = "1"},
        {.comNo = "0005", .tmul = "#.##", .mul = "100"},
    });
    struct Case {
        bool cvView;
        double current, voltage;
        const char *value;
        int index;
        const char *text;
    };
    const Case cases[] = {
        {true, 10, 0, "500", 0, "5.00A"},
        {true, 200, 0, "500", 0, "100.0A"},
        {true, 0, 200, "500", 1, "1000.0V"},
        {true, 0, 200, "15", 1, "30.0V"},
        {false, 10, 200, "500", 0, "    50.0"},
        {false, 10, 200, "500", 1, "     500"},
        {false, 0, 0, "1234", 2, "h4D2"},
        {true, 0, 0, "1234", 2, "h4D2"},
        {false, 0, 0, "-1", 3, "hFFFFFFFF"},
        {false, 0, 0, "1234", 4, "   12.34"},
        {false, 0, 0, "-5", 4, "   -0.05"},
        {false, 0, 0, "", 4, ""},
        {false, 0, 0, "abc", 4, "abc"},
    };
    for (const Case &c : cases) {
        TableView.PopCVDisp = c.cvView;
        qvl::test::setRatedCurrent(c.current);
        qvl::test::setRatedVoltage(c.voltage);
        EXPECT_EQ(FormatParaDisplay(c.value, c.index), c.text) << c.value << " @" << c.index;
    }
    EXPECT_TRUE(boxes().shown.isEmpty());

    App.DecimalComma = true;
    TableView.PopCVDisp = true;
    qvl::test::setRatedCurrent(10);
    EXPECT_EQ(FormatParaDisplay("500", 0), "5,00A");
}

TEST_F(Values, AZeroMulShowsMessage42AndLeavesTheTextAsItIs)
{
    load({{.comNo = "0001", .mul = "0", .cv = "C"}, {.comNo = "0002", .mul = "0"}, {.comNo = "0003", .mul = "x"}});
    qvl::test::setRatedCurrent(10);
    for (bool cvView : {true, false}) {
        for (int index : {0, 1, 2}) {
            m.folder.boxes.clear();
            TableView.PopCVDisp = cvView;
            EXPECT_EQ(FormatParaDisplay("500", index), "500");
            EXPECT_EQ(texts(), QStringList({Msg(42)}));
        }
    }
}

TEST_F(Values, ParseCVTextTurnsAmpsAndVoltsIntoThePercentage)
{
    load({
        {.comNo = "0001", .mul = "10", .cv = "C"},
        {.comNo = "0002", .mul = "1", .cv = "V"},
        {.comNo = "0003", .mul = "100", .cv = "C"},
        {.comNo = "0004", .mul = "1000", .cv = "C"},
        {.comNo = "0005", .mul = "10"},
    });
    qvl::test::setRatedCurrent(10);
    qvl::test::setRatedVoltage(200);
    struct Case {
        const char *text;
        int index;
        const char *result;
    };
    const Case cases[] = {
        {"5A", 0, "50.0"},   {"5", 0, "50.0"},     {"2.5A", 0, "25.0"},  {"100V", 1, "50"},  {"100", 1, "50"},
        {"5A", 2, "50.00"},  {"5A", 3, "50.000"},  {"5A", 4, "5A"},      {"5V", 0, "5V"},    {"xA", 0, "xA"},
        {"5A", 1, "5A"},     {"", 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseCVText(c.text, c.index), c.result) << c.text << " @" << c.index;
    EXPECT_TRUE(boxes().shown.isEmpty());

    App.DecimalComma = true;
    EXPECT_EQ(ParseCVText("2,5A", 0), "25.0");

    qvl::test::setRatedCurrent(0);
    EXPECT_EQ(ParseCVText("5A", 0), "5A");
    EXPECT_EQ(texts(), QStringList({Msg(42)}));
}

TEST_F(Values, IsParaHiddenFollowsTheAccessLevelAndGroup)
{
    struct Case {
        int userLevel;
        const char *flag;
        bool hidden;
    };
    const Case cases[] = {
        {0, "0", false},  {0, "1", false},  {0, "2", false},  {0, "3", false},  {0, "4", true},
        {0, "32", true},  {0, "31", true},  {8, "8", false},  {8, "12", true},  {8, "40", true},
        {8, "0", false},  {8, "1", false},  {8, "2", false},  {8, "4", false},  {40, "40", false},
        {40, "8", true},  {40, "1", false}, {-1, "12", false}, {-1, "9999", false}, {-2, "4", true},
        {0, "", false},
        // The marks of bits 0 and 1 (never written, last transfer failed)
        // never hide a row: only its level and group do.
        {40, "2", false}, {40, "3", false}, {40, "42", false}, {40, "10", true}, {8, "3", false},
    };
    for (const Case &c : cases) {
        load({{.comNo = "0001", .flag = c.flag}});
        Access.UserLevel = c.userLevel;
        EXPECT_EQ(IsParaHidden(0), c.hidden) << "level " << c.userLevel << " flag " << c.flag;
    }
}

TEST_F(Values, LocalizeDecimalPointReplacesTheFirstPointOnly)
{
    EXPECT_EQ(LocalizeDecimalPoint("1.5.2"), "1.5.2");
    App.DecimalComma = true;
    EXPECT_EQ(LocalizeDecimalPoint("1.5.2"), "1,5.2");
    EXPECT_EQ(LocalizeDecimalPoint("15"), "15");
}

} // namespace
