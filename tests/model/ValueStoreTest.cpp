// The value store, the one place where the values of the set change: the
// rules of a setting (time unit 0519, multi-rating 0311 of the sample type)
// apply once to the value the set finally holds, the values a change gives
// stay whatever their order, the rows it does not give take the new
// shipment values, and a setting changed anywhere else is put back before
// it is shown, saved or passed on.

#include <functional>
#include <gtest/gtest.h>

#include "files/ParaFile.h"
#include "model/CapacityRules.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/TypeTestSupport.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "platform/Log.h"
#include "platform/TextFile.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// Each test starts from its own copy of the data files and freshly built tables, because the tests
// write straight into the global Model and would otherwise see each other's values.
class ValueStore : public ::testing::Test {
protected:
    // The order matters: the data has to be in place and the type selected before the tables are
    // loaded from it, and the rules are set only once the value table exists. A failed
    // InitUParaTable ends the set-up here, and the test body does not run.
    void SetUp() override
    {
        m.copyTree(QStringLiteral(QVL_DATA_DIR "/dat"), QStringLiteral("dat"));
        m.select(QStringLiteral("KX120_V101"), QStringLiteral("KX120"), QStringLiteral("V101"), QStringLiteral("-0.4"));
        NewParameters()->FormCreate();
        LoadInvTable();
        LoadCapFile();
        ASSERT_TRUE(InitUParaTable());
        CapFileRuleSet(QString());
        Model.DispLastIndex = Model.UserParaLastIndex;
    }
    // The index counts parameters from 0. In the grids the same parameter stands one row further
    // down, which is why the cell accesses here add 1.
    static int row(const QString &comNo) { return FindParameterIndex(comNo); }
    static QString value(const QString &comNo)
    {
        return Model.Parameters->UPara.Cells(UP::Value, row(comNo) + 1);
    }
    // Reads the definition grid (ParaDat), where a rule changes things such as the number pattern
    // of a row; value() reads the grid of the set itself (UPara).
    static QString definition(const QString &comNo, int column)
    {
        return Model.Parameters->ParaDat.Cells(column, row(comNo) + 1);
    }
    // Keeps the order of the rows, so comparing the result with a list checks the order as well as
    // the members.
    static QStringList numbers(const QList<int> &rows)
    {
        QStringList n;
        for (int i : rows)
            n << Model.Parameters->ParaDat.Cells(PD::ComNo, i + 1);
        return n;
    }

    ModelFolder m;
};

// One value handed to the store. Given means the value must survive a rule that resets its row;
// Shipment means it may be replaced by the shipment value of the new setting.
struct Stored {
    const char *comNo;
    const char *value;
    ValueOrigin origin = ValueOrigin::Given;
};

// triggers lists the settings that moved, and reset the rows the rules put to new shipment values,
// both in the order the effect reports them.
struct ChangeCase {
    const char *name;
    QList<Stored> stores;
    QList<std::pair<const char *, const char *>> values; // what the set holds after
    const char *pattern;                                  // of 0009 after
    QStringList triggers;
    QStringList reset;
};

TEST_F(ValueStore, AChangeKeepsWhatItGivesAndTheRestTakesTheNewShipmentValues)
{
    // 0009 is governed by 0519 too, but is left out here because it is reset only when the change
    // does not store it.
    const QStringList timeRows = {"0010", "0500", "0501", "0510", "0511", "A006"};
    // Moving 0519 from 1 to 2 adds a decimal place: the shipment value 100 under "#.#" becomes
    // 1000 under "#.##". A given 2000 in 0009 stays, whichever of the two is stored first. Stored
    // as a shipment value, 0009 ends at 1000 instead of 100, yet is not listed in reset. With the
    // setting alone, 0009 heads the reset list. Storing the 1 that 0519 already holds moves
    // nothing, so 0010 keeps 100.
    const ChangeCase cases[] = {
        {"a governed row before its setting",
         {{"0009", "2000"}, {"0519", "2"}},
         {{"0009", "2000"}, {"0010", "1000"}, {"0500", "1000"}},
         "#.##",
         {"0519"},
         timeRows},
        {"the setting before the row",
         {{"0519", "2"}, {"0009", "2000"}},
         {{"0009", "2000"}, {"0010", "1000"}},
         "#.##",
         {"0519"},
         timeRows},
        {"a shipment value follows the new setting",
         {{"0009", "100", ValueOrigin::Shipment}, {"0519", "2", ValueOrigin::Shipment}},
         {{"0009", "1000"}, {"0010", "1000"}},
         "#.##",
         {"0519"},
         timeRows},
        {"the setting alone",
         {{"0519", "2"}},
         {{"0009", "1000"}, {"A006", "1000"}},
         "#.##",
         {"0519"},
         QStringList{"0009"} + timeRows},
        {"the multi-rating with one of its rows",
         {{"0601", "1300"}, {"0311", "2"}},
         {{"0601", "1300"}, {"0300", "40"}, {"FE70", "35"}, {"A005", "1200"}},
         "#.#",
         {"0311"},
         {"0300", "A005", "FE70"}},
        {"a setting that keeps its value applies nothing",
         {{"0519", "1"}, {"0009", "2000"}},
         {{"0009", "2000"}, {"0010", "100"}},
         "#.#",
         {},
         {}},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the set anew, since the case before may have left 0519 at 2 and other rows reset.
        ASSERT_TRUE(InitUParaTable());
        CapFileRuleSet(QString());
        ParameterChange change;
        // The values are not passed to the change: StoreValue joins the ParameterChange that is
        // open at that moment.
        for (const Stored &s : c.stores)
            StoreValue(row(s.comNo), s.value, s.origin);
        const ValueChangeEffect effect = change.commit();
        for (const auto &[comNo, v] : c.values)
            EXPECT_EQ(value(comNo), v) << comNo;
        EXPECT_EQ(definition("0009", PD::TMul), c.pattern);
        QStringList triggers;
        for (const TriggerMove &t : effect.triggers)
            triggers << Model.Parameters->ParaDat.Cells(PD::ComNo, t.index + 1);
        EXPECT_EQ(triggers, c.triggers);
        EXPECT_EQ(numbers(effect.reset), c.reset);
        // A row at the shipment value of the new setting is no changed row.
        EXPECT_EQ(Model.Parameters->UPara.Cells(UP::ChangeIndex, row("0010") + 1), "0");
    }
}

TEST_F(ValueStore, ASettingChangedOutsideTheStoreIsPutBackWhereverTheSetGoes)
{
    const QString saved = m.path("set.qvl");
    // Each entry is a point where the set is used after a cell was written behind the store's
    // back. The third also writes 0311 directly while a change is open, so commit has to look
    // beyond the rows that were stored.
    const struct {
        const char *name;
        std::function<void()> passOn;
    } checkpoints[] = {
        {"the next change of another row", [] { StoreValue(row("0001"), "2"); }},
        {"Save", [&saved] { ASSERT_TRUE(SaveParaFile(saved, QString(), false).ok); }},
        {"the end of a change that did not store it",
         [] {
             ParameterChange change;
             StoreValue(row("0001"), "3");
             Model.Parameters->UPara.Cells(UP::Value, row("0311") + 1) = "2";
             change.commit();
             EXPECT_EQ(value("0311"), "1");
         }},
    };
    for (const auto &c : checkpoints) {
        SCOPED_TRACE(c.name);
        // A plain cell write changes only the setting. The pattern and the value of 0009 still
        // belong to setting 1, so putting 0519 back to 1 makes the set consistent again.
        Model.Parameters->UPara.Cells(UP::Value, row("0519") + 1) = "2";
        c.passOn();
        EXPECT_EQ(value("0519"), "1");
        EXPECT_EQ(definition("0009", PD::TMul), "#.#");
        EXPECT_EQ(value("0009"), "100");
        EXPECT_TRUE(loggedLines().join('|').contains("0519 was changed to 2 outside the value store"))
            << loggedLines().join('|').toStdString();
    }
    // Save ran while the cell held 2, so the 1 in the file shows that the setting was put back
    // before the lines were written.
    QStringList lines;
    ASSERT_TRUE(readTextLines(saved, &lines));
    EXPECT_TRUE(lines.contains("0519,1,0,1")) << lines.join('|').toStdString();

    // Through the store the same value is taken.
    StoreValue(row("0519"), "2");
    // An empty list means that nothing had to be corrected: the store knows this 2 as its own.
    EXPECT_TRUE(VerifyRuleTriggers().isEmpty());
    EXPECT_EQ(value("0519"), "2");
    EXPECT_EQ(definition("0009", PD::TMul), "#.##");
}

// A row a setting governs that holds the limits and the value of another
// setting (put back whole from before the setting changed) is held to the
// present setting where the set is shown, saved or sent: its own limits
// again, and its shipment value for a value outside them; it is named. A
// value within its own limits stays.
TEST_F(ValueStore, ARowHoldingAnotherSettingsLimitsTakesThoseOfThePresentOne)
{
    StoreValue(row("0311"), "2"); // ND: 0300 at most 8.0 kHz
    ASSERT_EQ(definition("0300", PD::High), "80");
    const QString saved = m.path(QStringLiteral("saved.qvl"));
    // Save does not return the corrected rows, so its entry supplies the expected list itself to
    // pass the comparison shared with the check.
    const struct {
        const char *name;
        std::function<QStringList()> passOn;
    } checkpoints[] = {
        {"the check", [] { return VerifyRuleTriggers(); }},
        {"Save",
         [&saved] {
             EXPECT_TRUE(SaveParaFile(saved, QString(), false).ok);
             return QStringList{"0300 = 120"};
         }},
    };
    const int r0300 = row("0300") + 1;
    for (const auto &c : checkpoints) {
        SCOPED_TRACE(c.name);
        // Makes each round produce its own message.
        clearLog();
        // Limit and value are both from the other setting: 120 fits under 160 but not under the
        // present 80, so the row falls back to its shipment value 40.
        Model.Parameters->UPara.Cells(UP::HValue, r0300) = "160";
        Model.Parameters->UPara.Cells(UP::Value, r0300) = "120";
        EXPECT_EQ(c.passOn(), QStringList{"0300 = 120"});
        EXPECT_EQ(value("0300"), "40");
        EXPECT_EQ(Model.Parameters->UPara.Cells(UP::HValue, r0300), "80");
        EXPECT_TRUE(loggedLines().join('|').contains("0300 held the limits 20 .. 160 of another setting"))
            << loggedLines().join('|').toStdString();
    }
    QStringList lines;
    ASSERT_TRUE(readTextLines(saved, &lines));
    EXPECT_TRUE(lines.contains("0300,40,0,1")) << lines.join('|').toStdString();

    // Here 60 also lies within the present limits 20 to 80, so only the upper limit is put right,
    // the value stays and the row is not named.
    Model.Parameters->UPara.Cells(UP::HValue, r0300) = "160";
    Model.Parameters->UPara.Cells(UP::Value, r0300) = "60";
    EXPECT_TRUE(VerifyRuleTriggers().isEmpty());
    EXPECT_EQ(value("0300"), "60");
    EXPECT_EQ(Model.Parameters->UPara.Cells(UP::HValue, r0300), "80");
}

TEST_F(ValueStore, AnInnerChangeJoinsTheOuterOneWhoseEndAppliesTheRulesOnce)
{
    ParameterChange outer;
    {
        ParameterChange inner;
        StoreValue(row("0519"), "2");
        // Ending the inner change applies nothing; the pattern of 0009 is still the old one until
        // the outer change commits.
        EXPECT_FALSE(inner.commit().rulesApplied());
        EXPECT_EQ(definition("0009", PD::TMul), "#.#");
    }
    // Stored after the inner change has ended, yet part of the same outer change, so it counts as
    // given and 0010 alone of the two is reset.
    StoreValue(row("0009"), "2000");
    const ValueChangeEffect effect = outer.commit();
    ASSERT_EQ(effect.triggers.size(), 1);
    EXPECT_EQ(effect.triggers[0].before, "1");
    EXPECT_EQ(effect.triggers[0].after, "2");
    EXPECT_EQ(value("0009"), "2000");
    // The value before is known both for a row that was given and for one the rules reset.
    EXPECT_EQ(effect.valueBefore(row("0009")), "100");
    EXPECT_EQ(effect.valueBefore(row("0010")), "100");
    EXPECT_EQ(value("0010"), "1000");
}

TEST_F(ValueStore, TheTableIsToldOfTheChangesItShowsOnly)
{
    QList<ValueChangeEffect> told;
    setShownChangeHandler([&told](const ValueChangeEffect &e) { told.append(e); });
    {
        // No commit is called: leaving the scope ends the change, applies the rules and reports
        // it.
        ParameterChange change(ParameterChange::Report::Shown);
        StoreValue(row("0519"), "2");
    }
    {
        // This change does move 0519 back to 1, but was not opened as Shown, so the handler hears
        // nothing of it.
        ParameterChange change;
        StoreValue(row("0519"), "1");
    }
    {
        // Nothing moved: nothing to show.
        ParameterChange change(ParameterChange::Report::Shown);
        StoreValue(row("0519"), "1");
    }
    // The handler refers to the local list told and has to be removed before that list goes away.
    setShownChangeHandler(nullptr);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].shownInTable);
    EXPECT_TRUE(told[0].rulesApplied());
}

// The list depends on the setting alone, not on its present value or on a change. The setting is
// not part of its own list, and a row that governs nothing gives an empty one.
TEST_F(ValueStore, TheRowsASettingGovernsWhateverItsValue)
{
    EXPECT_EQ(numbers(RuleGovernedRows("0519")), QStringList({"0009", "0010", "0500", "0501", "0510", "0511", "A006"}));
    EXPECT_EQ(numbers(RuleGovernedRows("0311")), QStringList({"0300", "0601", "A005", "FE70"}));
    EXPECT_TRUE(RuleGovernedRows("0001").isEmpty());
}

} // namespace
