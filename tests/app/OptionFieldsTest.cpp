// The numeric fields of the options dialog, without the window: what a typed
// text gives for the up-down, the box the user sees and what the field shows.

#include <gtest/gtest.h>

#include "state/OptionFields.h"

using namespace qvl;
using Verdict = OptionFieldCheck::Verdict;

namespace {

TEST(OptionFields, IntegerFieldsTakeTruncatedNumbersAndPutOutOfRangeBackToTheBound)
{
    struct Case {
        const char *text;
        int minimum, maximum;
        bool decimalComma;
        Verdict verdict;
        int position; // the previous position is 7
        const char *fieldText;
        int message;
    };
    const Case cases[] = {
        {"", 0, 100, false, Verdict::Empty, 7, "", 67},
        {"  ", 0, 100, false, Verdict::Empty, 7, "", 67},
        {"abc", 0, 100, false, Verdict::NotANumber, 7, "", 67},
        {"1e2", 0, 100, false, Verdict::NotANumber, 7, "", 67},
        {"12,9", 10, 300, false, Verdict::NotANumber, 7, "", 67},     // not the user's separator
        {"12.9", 10, 300, false, Verdict::Accepted, 12, "", -1},
        {"12,9", 10, 300, true, Verdict::Accepted, 12, "", -1},
        {"5000", 0, 1000, false, Verdict::AboveMaximum, 1000, "1000", 41},
        {"29.5", 30, 1440, false, Verdict::BelowMinimum, 30, "30", 41}, // below before truncation
        {"-1", 0, 100, false, Verdict::BelowMinimum, 0, "0", 41},
        {"100", 0, 100, false, Verdict::Accepted, 100, "", -1},
        {"99999999999999", 0, 100, false, Verdict::AboveMaximum, 100, "100", 41},
    };
    for (const Case &c : cases) {
        const OptionFieldCheck r = checkIntegerField(c.text, 7, c.minimum, c.maximum, c.decimalComma);
        EXPECT_EQ(r.verdict, c.verdict) << c.text;
        EXPECT_EQ(r.position, c.position) << c.text;
        EXPECT_EQ(r.fieldText, QString::fromLatin1(c.fieldText)) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
        EXPECT_EQ(r.focusBack, r.failed()) << c.text;
    }
}

TEST(OptionFields, TheFreeUnitFactorIsKeptAsAHundredfoldWholeNumber)
{
    struct Case {
        const char *text;
        Verdict verdict;
        int position; // the previous position is 100
        const char *fieldText;
        bool focusBack;
    };
    const Case cases[] = {
        {"0.29", Verdict::Accepted, 29, "", false},   // 28.999... a hundredfold
        {"0.57", Verdict::Accepted, 57, "", false},   // 56.999... a hundredfold
        {"1.234", Verdict::Accepted, 123, "", false},
        {"200", Verdict::Accepted, 20000, "", false},
        {"250", Verdict::AboveMaximum, 20000, "200.00", false}, // the focus moves on
        {"0.004", Verdict::BelowMinimum, 1, "0.01", true},
        {"0.005", Verdict::Accepted, 1, "", false},   // rounds to 1, never kept as 0
        {"x", Verdict::NotANumber, 100, "", true},
    };
    for (const Case &c : cases) {
        const OptionFieldCheck r = checkFactorField(c.text, 100, false);
        EXPECT_EQ(r.verdict, c.verdict) << c.text;
        EXPECT_EQ(r.position, c.position) << c.text;
        EXPECT_EQ(r.fieldText, QString::fromLatin1(c.fieldText)) << c.text;
        EXPECT_EQ(r.focusBack, c.focusBack) << c.text;
    }
    EXPECT_EQ(factorText(28, false), "0.28");
    EXPECT_EQ(factorText(20000, true), "200,00");
}

} // namespace
