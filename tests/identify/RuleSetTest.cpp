// The capacity file's rule lines and the multi-rating value of a file.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "identify/AulTimeUnit.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/TypeTestSupport.h"
#include "model/ValueHelpers.h"

using namespace qvl;
using namespace qvl::test;
using ::testing::ElementsAre;

namespace {

// Loads a type with its capacity file, runs CapFileRuleSet on the shared tables and reads the
// outcome from ParaDat, which holds the definitions, and UPara, which holds the working values.
// The tables are global, so each test loads its own type before it looks at a cell.
class RuleSet : public ::testing::Test {
protected:
    void load(const QString &dir, const QString &typeForm, const QString &cpuVer, const QString &capaForm)
    {
        // The selection has to come first, since the loaders below take no arguments and work on
        // the selected type.
        m.select(dir, typeForm, cpuVer, capaForm);
        NewParameters()->FormCreate();
        LoadInvTable();
        LoadCapFile();
        ASSERT_TRUE(InitUParaTable());
        ASSERT_FALSE(App.StartupAbort);
    }
    void loadCapRules()
    {
        m.useFixtureRoot(QStringLiteral("loader"));
        load(QStringLiteral("CapRules"), QStringLiteral("KXR"), QStringLiteral("V100"), QStringLiteral("-0.4"));
    }
    QString cell(const QString &comNo, int column) const
    {
        // Rows start at 1. A number the table lacks has index -1 and would read row 0 instead of
        // failing, so a surprising value here can mean a missing parameter.
        return Model.Parameters->ParaDat.Cells(column, FindParameterIndex(comNo) + 1);
    }
    QString up(const QString &comNo, int column = UP::Value) const
    {
        return Model.Parameters->UPara.Cells(column, FindParameterIndex(comNo) + 1);
    }
    // (ParaDat and UPara of every row) as text, to see that nothing changed.
    QString snapshot() const
    {
        // One line for each parameter row, then a last line without a line break for the two
        // capacity lists. SampleRulesOfMultiRatingAndTimeUnit relies on this layout to cut the
        // lists off.
        QString s;
        for (int r = 1; r <= Model.ParaLastIndex + 1; ++r)
            s += Model.Parameters->ParaDat.Row(r).join(u',') + u'|' + Model.Parameters->UPara.Row(r).join(u',') + u'\n';
        return s + MainData.CapPara.join(u',') + u'|' + MainData.CapParaR.join(u',');
    }

    ModelFolder m;
};

TEST_F(RuleSet, EveryRuleWhoseConditionHoldsInItsOrder)
{
    loadCapRules();
    // An empty trigger considers the rules of all triggers; a parameter number limits the run to
    // the rules of that parameter.
    CapFileRuleSet(QString());
    EXPECT_EQ(cell("F410", PD::Default), "100");
    EXPECT_EQ(up("F410"), "100");
    EXPECT_EQ(cell("F410", PD::High), "600");
    EXPECT_EQ(up("F410", UP::HValue), "600");
    EXPECT_EQ(up("F410", UP::WriteIndex), "0");
    // Rows referring to F410, two levels deep; a third level keeps its value.
    EXPECT_EQ(up("F411"), "100");
    EXPECT_EQ(up("F412"), "100");
    EXPECT_EQ(up("F413"), "10");
    // A pair for column 8 after the one for column 9 resolves the new High.
    EXPECT_EQ(up("F420", UP::HValue), "120");
    EXPECT_EQ(up("F422", UP::LValue), "-120");
    EXPECT_EQ(up("F430"), "50"); // odd field count: the last field ignored
    EXPECT_EQ(up("F440"), "10");
    EXPECT_EQ(cell("F440", PD::DIndex), "1");
    EXPECT_EQ(up("F441"), "77");
    EXPECT_EQ(cell("F441", PD::DIndex), "0");
    EXPECT_EQ(up("F450"), "66"); // "05" never matches 5
    // This list is compared in full, order included, while CapPara below is only searched, so an
    // extra entry there would go unnoticed. F440 and F441 are in both lists: being in one does not
    // exclude the other.
    EXPECT_THAT(MainData.CapParaR, ElementsAre("F303", "F411", "F412", "F440", "F441"));
    for (const char *comNo : {"F410", "F430", "F440", "F441", "F450"})
        EXPECT_TRUE(MainData.CapPara.contains(comNo)) << comNo;
    EXPECT_TRUE(MainData.FileBuffer5.isEmpty());
}

TEST_F(RuleSet, OnlyTheRulesOfOneTrigger)
{
    loadCapRules();
    const QString before = snapshot();
    // The snapshot includes CapPara and CapParaR, so this run must leave the lists as they were
    // too.
    CapFileRuleSet(QStringLiteral("F410")); // a target, no trigger
    EXPECT_EQ(snapshot(), before);

    CapFileRuleSet(QStringLiteral("F520"));
    // F450 gets the 66 it also gets in a full run, while F410 stays at 10 instead of going to 100:
    // the rules of other triggers were not run.
    EXPECT_EQ(up("F450"), "66");
    EXPECT_EQ(up("F410"), "10");

    // F519 at 2: its value-1 rules do not apply, the value-2 rule does.
    Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex("F519") + 1) = "2";
    CapFileRuleSet(QStringLiteral("F519"));
    // The value-2 rule gives 200 and 700 where the full run in the test above gave 100 and 600.
    // F430 stays at 10, though the full run set it to 50.
    EXPECT_EQ(up("F410"), "200");
    EXPECT_EQ(up("F410", UP::HValue), "700");
    EXPECT_EQ(up("F430"), "10");
}

TEST_F(RuleSet, SampleRulesOfMultiRatingAndTimeUnit)
{
    m.copyTree(QStringLiteral(QVL_DATA_DIR "/dat"), QStringLiteral("dat"));
    load(QStringLiteral("KX120_V101"), QStringLiteral("KX120"), QStringLiteral("V101"), QStringLiteral("-0.4"));
    const QString before = snapshot();
    CapFileRuleSet(QString()); // 0311 = 1, 0519 = 1: the values the file gave already
    // Section 0 to -2 drops the last line, so only the parameter rows have to be equal; the
    // capacity lists may differ.
    EXPECT_EQ(snapshot().section(u'\n', 0, -2), before.section(u'\n', 0, -2));

    Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex("0311") + 1) = "2";
    Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex("0519") + 1) = "2";
    // Both settings were written straight into their cells, which runs no rules by itself; this
    // one call applies the rules for both.
    CapFileRuleSet(QString());
    // Rules can change several columns of one target: 0009 gets a new default, display format,
    // factor and upper limit.
    EXPECT_EQ(cell("0009", PD::Default), "1000");
    EXPECT_EQ(cell("0009", PD::TMul), "#.##");
    EXPECT_EQ(cell("0009", PD::Mul), "100");
    EXPECT_EQ(up("0009", UP::HValue), "60000");
    for (const char *comNo : {"0009", "0010", "0500", "0501", "0510", "0511", "A006"})
        EXPECT_EQ(up(comNo), "1000") << comNo;
    EXPECT_EQ(up("0300"), "40");
    EXPECT_EQ(up("0300", UP::HValue), "80");
    EXPECT_EQ(up("FE70"), "35");
    EXPECT_EQ(up("0601"), "1200");
    EXPECT_EQ(up("A005"), "1200");
    for (const char *comNo : {"0300", "0601"})
        EXPECT_TRUE(MainData.CapPara.contains(comNo)) << comNo;
    // These rows are recorded as changed in CapParaR rather than looked for in CapPara.
    for (const char *comNo : {"A005", "0501", "0511"})
        EXPECT_TRUE(MainData.CapParaR.contains(comNo)) << comNo;
}

TEST_F(RuleSet, RowsReferringToATargetThatRefersOnGetItsValue)
{
    m.writeType(QStringLiteral("KXW_V100"), QStringLiteral("KXW(V100)"),
                {paraNo("CapaInit", "0", "FB05"), paraNo("CapaDrive", "0", "FB05")});
    m.write(QStringLiteral("dat/KXW_V100/KXW(Eng).inv"),
            QStringList{invLine("0001"), "0002,0,42,F0002,Source,,2,0,0,100,0,0,#,1,EEP,0",
                        "0003,0,10,F0003,Target,,2,0,0,100,0,0,#,1,EEP,0",
                        "0004,1,0003,F0004,Refers to the target,,2,0,0,100,0,0,#,1,EEP,0",
                        "FB05,0,0,FB05,Capacity,,2,0,0,65535,0,0,#,1,EEP,1"});
    // The rule makes the target refer to 0002 (shipment 42); unparsable lines change nothing.
    m.write(QStringLiteral("dat/KXW_V100/KXW-0.4.cap"),
            QStringList{"FB05,1", "xxxx,0001,10,0003,1,1,2,0002", "xxxx,0001", "xxxx,0001,10,0003,x,5",
                        "xxxx,0001,10,0003,99,5", "xxxx,0001,10"});
    load(QStringLiteral("KXW_V100"), QStringLiteral("KXW"), QStringLiteral("V100"), QStringLiteral("-0.4"));
    // The first rule reads: if 0001 is 10, set column 1 of 0003 to 1 and column 2 to 0002. Column
    // 1 marks the default as a reference, so 0003 takes the 42 of 0002, and 0004, which refers to
    // 0003, has to follow it to 42.
    CapFileRuleSet(QString());
    EXPECT_EQ(cell("0003", PD::DIndex), "1");
    EXPECT_EQ(up("0003"), "42");
    EXPECT_EQ(up("0004"), "42"); // not the reference "0002"
    // The definition keeps the reference text; only the working value in UPara is resolved.
    EXPECT_EQ(cell("0003", PD::Default), "0002");
}

TEST_F(RuleSet, AFileMultiRatingValueNotAllowedForTheCapacity)
{
    m.copyTree(QStringLiteral(QVL_DATA_DIR "/dat"), QStringLiteral("dat"));
    struct Case {
        const char *dir, *cpu, *capa, *value;
        int result;
        const char *substitute;
    };
    // Result 1 means the value is refused and a substitute is given; 0 leaves the substitute
    // empty. On V101, -1.5 refuses 3 but takes 2, and -3.7 refuses both. The 7 gives 0 as well, so
    // 0 does not prove that a value is offered. V100 refuses 3 even for -0.4.
    const Case cases[] = {
        {"KX120_V101", "V101", "-1.5", "3", 1, "1"},  {"KX120_V101", "V101", "-3.7", "3", 1, "1"},
        {"KX120_V101", "V101", "-3.7", "2", 1, "1"},  {"KX120_V101", "V101", "-1.5", "2", 0, ""},
        {"KX120_V101", "V101", "-0.4", "3", 0, ""},   {"KX120_V101", "V101", "-3.7", "1", 0, ""},
        {"KX120_V101", "V101", "-3.7", "7", 0, ""},   {"KX120_V100", "V100", "-1.5", "2", 1, "1"},
        {"KX120_V100", "V100", "-0.4", "3", 1, "1"},
    };
    for (const Case &c : cases) {
        m.select(QLatin1String(c.dir), QStringLiteral("KX120"), QLatin1String(c.cpu), QLatin1String(c.capa));
        NewParameters()->FormCreate();
        LoadInvTable();
        // A new string for each case, so that a substitute from the case before cannot pass for
        // this one's.
        QString substitute;
        EXPECT_EQ(GetAulVal(QStringLiteral("0311"), QLatin1String(c.value), &substitute), c.result)
            << c.cpu << c.capa << " " << c.value;
        EXPECT_EQ(substitute, QLatin1String(c.substitute)) << c.cpu << c.capa << " " << c.value;
    }
    // Not the multi-rating parameter of the table: nothing.
    QString substitute;
    // The last case leaves V100 with -0.4 selected, where 3 is refused for 0311. The 0 here thus
    // comes from the parameter number alone.
    EXPECT_EQ(GetAulVal(QStringLiteral("9999"), QStringLiteral("3"), &substitute), 0);
}

} // namespace
