// The multi-rating and time-unit settings as the sample types and the table
// hold them: their numbers, the names of their values, the table's values.
#include <gtest/gtest.h>

#include "model/AulTimeUnitValues.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "TypeTestSupport.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// The table's text is compared in the drive's 16 bits: 65535 and -1 are the same bit pattern, so
// they agree.
TEST(AulValuesAgree, TableTextAgainstTheDrivesSixteenBits)
{
    struct Case {
        const char *table;
        qint16 drive;
        bool agree;
    };
    const Case cases[] = {
        {"1", 1, true}, {"2", 1, false}, {"-1", -1, true}, {"65535", -1, true},
        // A cell without a number agrees with nothing, not even 0.
        {"", 0, false}, {"x", 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AulValuesAgree(QLatin1String(c.table), c.drive), c.agree) << c.table << " / " << c.drive;
}

// Works on a copy of the sample types. select only chooses type and capacity, which is enough for
// looking up numbers and value names; load also builds the parameter tables, which a test needs
// before it reads or sets cells.
class SampleSettings : public ::testing::Test {
protected:
    SampleSettings() { m.copyTree(QStringLiteral(QVL_DATA_DIR "/dat"), QStringLiteral("dat")); }
    void select(const char *cpu, const char *capa)
    {
        m.select(QStringLiteral("KX120_") + QLatin1String(cpu), QStringLiteral("KX120"), QLatin1String(cpu),
                 QLatin1String(capa));
    }
    void load(const char *cpu, const char *capa)
    {
        select(cpu, capa);
        NewParameters()->FormCreate();
        LoadInvTable();
        LoadCapFile();
        ASSERT_TRUE(InitUParaTable());
    }

    ModelFolder m;
};

TEST_F(SampleSettings, TheNumbersOfTheSettings)
{
    struct Case {
        const char *cpu, *property, *comNo;
    };
    // On V101 the plain property and its "set" form lead to the same parameter. A setting the type
    // lacks gives an empty text, as TimeUnit does on V100.
    const Case cases[] = {
        {"V101", "AUL", "0311"},     {"V101", "AULset", "0311"}, {"V101", "TimeUnit", "0519"},
        {"V101", "TimeUnitset", "0519"}, {"V100", "AUL", "0311"}, {"V100", "TimeUnit", ""},
    };
    for (const Case &c : cases) {
        select(c.cpu, "-0.4");
        EXPECT_EQ(CurrentTypeParaNo(QLatin1String(c.property)), c.comNo) << c.cpu << ' ' << c.property;
    }
    // Depends on the loop having ended with V100 selected: kind 1 finds the multi-rating number
    // there, and kind 2, the time unit, finds none.
    EXPECT_EQ(CurrentTypeParaNo(AulTimeUnitProperty(1)), "0311");
    EXPECT_EQ(CurrentTypeParaNo(AulTimeUnitProperty(2)), "");
}

TEST_F(SampleSettings, ValueNamesOfTheCapacity)
{
    struct Case {
        const char *cpu, *capa;
        int kind;
        const char *table;
        qint16 drive;
        const char *tableName, *driveName;
    };
    const char *hd = "HD (heavy duty, 150% 60 s)";
    const char *nd = "ND (normal duty, 120% 60 s)";
    const char *ld = "LD (light duty, 110% 60 s)";
    // The table's and the drive's value are named independently. For V101 with -1.5, table value 3
    // is LD, which ends at -0.75, so it reads as inhibited, while drive value 2 is ND, which
    // reaches -2.2, and gets its name. An unknown number such as 7 and a text such as "x" give the
    // inhibited text too, worded according to the kind.
    const Case cases[] = {
        {"V101", "-0.4", 1, "3", 2, ld, nd},
        {"V101", "-0.4", 1, "1", 7, hd, "AUL=Inhibited"},
        // ND is offered up to -2.2, LD up to -0.75.
        {"V101", "-3.7", 1, "2", 1, "AUL=Inhibited", hd},
        {"V101", "-1.5", 1, "3", 2, "AUL=Inhibited", nd},
        {"V100", "-1.5", 1, "2", 1, "AUL=Inhibited", hd},
        {"V101", "-0.4", 2, "1", 2, "0.1 s", "0.01 s"},
        {"V101", "-0.4", 2, "x", 1, "F519=Inhibited", "0.1 s"},
        // The older CPU has no time unit.
        {"V100", "-0.4", 2, "1", 1, "F519=Inhibited", "F519=Inhibited"},
    };
    for (const Case &c : cases) {
        select(c.cpu, c.capa);
        const AulValueNames names = AulTimeUnitValueNames(c.kind, QLatin1String(c.table), c.drive);
        EXPECT_EQ(names.tableName, c.tableName) << c.cpu << c.capa << " kind " << c.kind << ' ' << c.table;
        EXPECT_EQ(names.driveName, c.driveName) << c.cpu << c.capa << " kind " << c.kind << ' ' << c.drive;
    }
}

TEST_F(SampleSettings, AulTimeUnitSetPutsTheChosenValuesIntoTheTable)
{
    // AulTimeUnitSet writes into table cells, so select alone would not do here.
    load("V101", "-0.4");
    Model.CurrentInverter.AulNo = "3";
    Model.CurrentInverter.TimeUnitNo = "2";
    AulTimeUnitSet();
    EXPECT_EQ(GetParaValueText("0311"), "3");
    EXPECT_EQ(GetParaValueText("0519"), "2");

    // A value not chosen leaves the cell.
    Model.CurrentInverter.AulNo = "";
    Model.CurrentInverter.TimeUnitNo = "1";
    AulTimeUnitSet();
    // The 3 comes from the first call; the empty AulNo neither cleared the cell nor put the
    // shipment value back.
    EXPECT_EQ(GetParaValueText("0311"), "3");
    EXPECT_EQ(GetParaValueText("0519"), "1");

    // The older CPU has no time unit.
    load("V100", "-0.4");
    // Loading V100 has rebuilt the table, so the 2 expected below can only come from the next
    // call.
    Model.CurrentInverter.AulNo = "2";
    Model.CurrentInverter.TimeUnitNo = "2";
    AulTimeUnitSet();
    EXPECT_EQ(GetParaValueText("0311"), "2");
    // The chosen time unit has no row to go to, and the call must not add one.
    EXPECT_EQ(FindParameterIndex("0519"), -1);
}

} // namespace
