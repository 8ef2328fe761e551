// The capacity file's rule lines on a hand-made table: how a line reads,
// when a rule holds, and what each column written does to the table.
#include <gtest/gtest.h>

#include "model/CapacityRules.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "TypeTestSupport.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// Flattens the pairs into text in their parsed order, so that one list comparison catches a
// missing, extra or misplaced pair.
QStringList pairsOf(const CapacityRule &rule)
{
    QStringList pairs;
    for (const CapacityRule::Pair &p : rule.Pairs)
        pairs.append(QStringLiteral("%1:%2").arg(p.Column).arg(p.Text));
    return pairs;
}

TEST(CapacityRuleLine, FieldsAndPairs)
{
    // For a line that is no rule the text fields stay empty and are not compared, since the loop
    // moves on before reading them.
    struct Case {
        const char *line;
        bool rule;
        const char *trigger, *value, *target;
        QStringList pairs; // "<column>:<text>", column -1 left out
    };
    // Four fields are the least a rule needs: "xxxx,0311,1" is refused, while "xxxx,0311,1,0300"
    // is a rule without pairs. The marker is case sensitive, so "XXXX" is refused too. A column
    // that is no number, is negative or is 19 becomes -1 but keeps its place in the list, whereas
    // 18 is still a valid column.
    const Case cases[] = {
        {"xxxx,0311,1,0300,2,120,9,160", true, "0311", "1", "0300", {"2:120", "9:160"}},
        {" xxxx , 0519 , 2 , A006 , 12 , #.## ", true, "0519", "2", "A006", {"12:#.##"}},
        // A last field without its partner is ignored.
        {"xxxx,0311,1,0300,2,120,9", true, "0311", "1", "0300", {"2:120"}},
        {"xxxx,0311,1,0300", true, "0311", "1", "0300", {}},
        // Columns that are none of ParaDat's.
        {"xxxx,0311,1,0300,x,5,-1,6,19,7,18,8", true, "0311", "1", "0300", {"-1:5", "-1:6", "-1:7", "18:8"}},
        {"xxxx,0311,1", false, "", "", "", {}},
        {"FB05,1", false, "", "", "", {}},
        {"XXXX,0311,1,0300,2,5", false, "", "", "", {}},
        {"", false, "", "", "", {}},
    };
    for (const Case &c : cases) {
        const std::optional<CapacityRule> rule = ParseCapacityRule(QLatin1String(c.line));
        ASSERT_EQ(rule.has_value(), c.rule) << c.line;
        // An empty optional must not be dereferenced, and a refused line has nothing more to
        // compare.
        if (!rule)
            continue;
        EXPECT_EQ(rule->Trigger, c.trigger) << c.line;
        EXPECT_EQ(rule->TriggerValue, c.value) << c.line;
        EXPECT_EQ(rule->Target, c.target) << c.line;
        EXPECT_EQ(pairsOf(*rule), c.pairs) << c.line;
    }
}

// One parameter of the hand-made table.
struct Row {
    const char *comNo;
    // With "1" here the def field holds the number of another parameter; with "0" it holds a plain
    // value.
    const char *dIndex;
    const char *def;
    const char *value;
};

// 0311 triggers; 0301 refers to 0300, 0302 to 0301, 0303 to 0302; 0400 is
// a plain parameter that rules refer to.
const Row kTable[] = {
    {"0311", "0", "1", "1"},    {"0300", "0", "10", "10"}, {"0301", "1", "0300", "10"},
    {"0302", "1", "0301", "10"}, {"0303", "1", "0302", "10"}, {"0400", "0", "55", "55"},
};

class RuleLines : public ::testing::Test {
protected:
    // The member m is built before this body runs, so the table is written over whatever
    // ModelFolder set up. Only the number, the reference flag, the default and the value differ
    // between rows. All other cells start alike, so a difference seen after a rule comes from that
    // rule.
    RuleLines()
    {
        TParameters *p = Model.Parameters;
        // Row 0 of both grids holds the headings. Parameter index 0 therefore sits in row 1, which
        // is why the helpers below add 1 to each index they look up.
        p->ParaDat.setRow(0, ParaDatHeadings);
        p->UPara.setRow(0, UParaHeadings);
        int r = 0;
        for (const Row &row : kTable) {
            ++r;
            p->ParaDat.setRow(r, {row.comNo, row.dIndex, row.def, "F", "Title", "", "2", "0", "0", "100", "0", "0",
                                  "#", "1", "EEP", "0"});
            p->UPara.setRow(r, {row.value, "100", "0", "0", "1"});
        }
        // The last index counts from 0: six parameters fill rows 1 to 6 and give 5. The list of
        // numbers is rebuilt only after the rows and this index are in place.
        Model.ParaLastIndex = r - 1;
        RebuildComNoList();
        // Rules add numbers to these two lists, so a test that compares them has to start with
        // both empty.
        MainData.CapPara.clear();
        MainData.CapParaR.clear();
    }
    // Does not check for a number that is not found, so callers must pass one from kTable.
    static QString pd(const char *comNo, int column)
    {
        return Model.Parameters->ParaDat.Cells(column, FindParameterIndex(QLatin1String(comNo)) + 1);
    }
    static QString up(const char *comNo, int column = UP::Value)
    {
        return Model.Parameters->UPara.Cells(column, FindParameterIndex(QLatin1String(comNo)) + 1);
    }
    // Writes the one cell through the reference that Cells returns. Rows referring to this
    // parameter are not updated, so a test sees just the value it set.
    static void setValue(const char *comNo, const QString &value)
    {
        Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex(QLatin1String(comNo)) + 1) = value;
    }
    // Every cell of both tables, to see that nothing changed.
    static QString snapshot()
    {
        // The two lists are part of the text as well, so a rule that merely recorded a number
        // without changing a cell would still show up.
        QString s;
        for (int r = 1; r <= Model.ParaLastIndex + 1; ++r)
            s += Model.Parameters->ParaDat.Row(r).join(u',') + u'|' + Model.Parameters->UPara.Row(r).join(u',') +
                 u'\n';
        return s + MainData.CapPara.join(u',') + u'|' + MainData.CapParaR.join(u',');
    }

    ModelFolder m;
};

TEST_F(RuleLines, ATriggerValueComparedIn16Bits)
{
    struct Case {
        const char *tableValue, *ruleValue;
        bool holds;
    };
    // The table's value is read as a signed 16-bit number and the rule's value is matched as text.
    // So 65535 in the table equals "-1", but "01" does not equal "1". Text that is no number, or
    // an empty cell, does not count as 0.
    const Case cases[] = {
        {"1", "1", true},       {"2", "1", false},  {"65535", "-1", true}, {"-1", "-1", true},
        {"1", "01", false},     {"x", "0", false},  {"", "0", false},
    };
    for (const Case &c : cases) {
        setValue("0311", QLatin1String(c.tableValue));
        CapacityRule rule;
        rule.Trigger = "0311";
        rule.TriggerValue = QLatin1String(c.ruleValue);
        EXPECT_EQ(CapacityRuleHolds(rule), c.holds) << c.tableValue << " / " << c.ruleValue;
    }
    // A trigger missing from the table does not hold, not even for the value "0".
    CapacityRule absent;
    absent.Trigger = "0999";
    absent.TriggerValue = "0";
    EXPECT_FALSE(CapacityRuleHolds(absent));
}

// A cell of either table after a rule: ParaDat (pd) or UPara.
struct Cell {
    const char *comNo;
    bool pd;
    int column;
    const char *text;
};

// One rule line and what it should leave behind. capPara lists the target when its shipment value
// changed, and capParaR the parameters that followed it by reference. Both stay empty for rules
// that touch only limits or display columns.
struct ColumnCase {
    const char *name;
    const char *line;
    QList<Cell> cells;
    QStringList capPara, capParaR;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes instead of by name.
void PrintTo(const ColumnCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each case is a test of its own and gets a newly filled table, so no case sees the changes of
// another.
class RuleColumns : public RuleLines, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(RuleColumns, WhatEachColumnWrittenDoes)
{
    const ColumnCase &c = GetParam();
    // No trigger is named here, so the rule counts whatever its trigger is, as long as it holds.
    ApplyCapacityRules({QLatin1String(c.line)}, QString(), "KXR-0.4.cap");
    for (const Cell &cell : c.cells)
        EXPECT_EQ(cell.pd ? pd(cell.comNo, cell.column) : up(cell.comNo, cell.column), cell.text)
            << cell.comNo << (cell.pd ? " ParaDat " : " UPara ") << cell.column;
    EXPECT_EQ(MainData.CapPara, c.capPara);
    EXPECT_EQ(MainData.CapParaR, c.capParaR);
}

// In the first case 0300 becomes 40, then 0301 and 0302 follow, but 0303 lies three steps away and
// keeps 10. The order of pairs matters: "2,0400,1,1" first writes the text 0400 and then turns it
// into a reference, which gives 55. A limit works the same way, and the flag -1 negates the value
// referred to, giving -55. Column 99 is dropped, yet the pair "9,70" after it still applies.
const ColumnCase kColumnCases[] = {
    // A new shipment value reaches the rows referring to it, two levels deep.
    {"shipment value of a plain row",
     "xxxx,0311,1,0300,2,40",
     {{"0300", true, PD::Default, "40"},
      {"0300", false, UP::Value, "40"},
      {"0300", false, UP::WriteIndex, "0"},
      {"0301", false, UP::Value, "40"},
      {"0301", false, UP::WriteIndex, "0"},
      {"0302", false, UP::Value, "40"},
      {"0303", false, UP::Value, "10"}},
     {"0300"},
     {"0301", "0302"}},
    {"a referring row to another parameter",
     "xxxx,0311,1,0301,2,0400",
     {{"0301", true, PD::DIndex, "1"}, {"0301", false, UP::Value, "55"}, {"0302", false, UP::Value, "55"}},
     {"0301"},
     {"0302", "0303"}},
    {"a referring row to a number the table lacks refers no more",
     "xxxx,0311,1,0301,2,77",
     {{"0301", true, PD::DIndex, "0"}, {"0301", false, UP::Value, "77"}, {"0303", false, UP::Value, "77"}},
     {"0301"},
     {"0302", "0303"}},
    {"made a reference after its new shipment value",
     "xxxx,0311,1,0300,2,0400,1,1",
     {{"0300", true, PD::DIndex, "1"}, {"0300", false, UP::Value, "55"}},
     {"0300"},
     {"0301", "0302"}},
    {"upper limit", "xxxx,0311,1,0300,9,500", {{"0300", true, PD::High, "500"}, {"0300", false, UP::HValue, "500"}},
     {}, {}},
    {"upper limit by reference",
     "xxxx,0311,1,0300,9,0400,8,1",
     {{"0300", true, PD::HIndex, "1"}, {"0300", false, UP::HValue, "55"}},
     {},
     {}},
    {"lower limit", "xxxx,0311,1,0300,11,3", {{"0300", false, UP::LValue, "3"}}, {}, {}},
    {"lower limit by negated reference",
     "xxxx,0311,1,0300,11,0400,10,-1",
     {{"0300", false, UP::LValue, "-55"}},
     {},
     {}},
    {"a column without follow-up", "xxxx,0311,1,0300,12,#.##", {{"0300", true, PD::TMul, "#.##"}}, {}, {}},
    {"a bad column is left out, the rest applies",
     "xxxx,0311,1,0300,99,5,9,70",
     {{"0300", false, UP::HValue, "70"}},
     {},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RuleColumns, ::testing::ValuesIn(kColumnCases));

TEST_F(RuleLines, RulesThatDoNotApply)
{
    // The snapshot is taken before any rule runs, so one comparison covers all four lines and both
    // tables.
    const QString before = snapshot();
    ApplyCapacityRules({"xxxx,0311,2,0300,2,40",   // the trigger holds 1
                        "xxxx,0999,1,0300,2,40",   // no such trigger
                        "xxxx,0311,1,0999,2,40",   // no such target
                        "0300,1"},
                       QString(), "KXR-0.4.cap");
    EXPECT_EQ(snapshot(), before);

    // Only the rules of the trigger asked for; the data end at the first empty line.
    setValue("0400", "1");
    // 0311 still holds 1, so its rule would apply if it were asked for; the lower limit staying
    // "0" shows that it was passed over. The upper limit stays at 500 because the line of blanks
    // ends the data before the 600 rule.
    ApplyCapacityRules({"xxxx,0400,1,0300,9,500", "xxxx,0311,1,0300,11,3", "  ", "xxxx,0400,1,0300,9,600"},
                       QStringLiteral("0400"), "KXR-0.4.cap");
    EXPECT_EQ(up("0300", UP::HValue), "500");
    EXPECT_EQ(up("0300", UP::LValue), "0");
}

TEST_F(RuleLines, LaterPairsSeeEarlierOnes)
{
    // The second rule's reference resolves the first rule's new shipment value.
    ApplyCapacityRules({"xxxx,0311,1,0400,2,70", "xxxx,0311,1,0300,9,0400,8,1"}, QString(), "KXR-0.4.cap");
    // Had the reference been resolved from the table as it stood before the first rule, the limit
    // would be 55.
    EXPECT_EQ(up("0300", UP::HValue), "70");
}

} // namespace
