// The value rules of the monitoring window without a window or a link.
#include <gtest/gtest.h>

#include "monitor/MonitorValues.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// Turns the text into a std::string, which compares with a plain literal and which gtest prints
// readably when a check fails.
std::string s(const QString &t)
{
    return t.toStdString();
}

TEST(MonitorBits, ToBitString16)
{
    // The digits are remainders of a division by 2. For -5 they are -1, 0 and -1, written as
    // -10-1, and zeros in front fill up to 16 characters, so each minus sign takes the place of
    // one zero.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"0", "0000000000000000"},
        {"1", "0000000000000001"},
        {"5", "0000000000000101"},
        {"65535", "1111111111111111"},
        // A negative word keeps its sign in every remainder.
        {"-1", "00000000000000-1"},
        {"-5", "00000000000-10-1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(ToBitString16(QString::fromLatin1(c.in))), c.out) << c.in;
    // Bit 0 is the 16th character.
    EXPECT_EQ(ToBitString16(QStringLiteral("1")).at(15), u'1');
}

TEST(MonitorBits, AlarmWordNamesTheSetBits)
{
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // 5 is binary 101: bits 0 and 2 are set, which name A and C, each followed by a comma, the
    // last one too. In 9 the bits are 0 and 3, and there is no fourth name.
    EXPECT_EQ(s(AlarmWordText(5, names)), "A,C,");
    EXPECT_EQ(s(AlarmWordText(0, names)), "");
    // A bit beyond the list leaves its comma alone.
    EXPECT_EQ(s(AlarmWordText(0x9, names)), "A,,");
}

TEST(MonitorBits, TripCodeText)
{
    // The two lists belong together by position. The code 1 stands in it twice, and the first
    // entry, OC1, has to win over the second.
    const QStringList codes{QStringLiteral("1"), QStringLiteral("16"), QStringLiteral("1")};
    const QStringList names{QStringLiteral("OC1"), QStringLiteral("OH"), QStringLiteral("second")};
    const QString unknown = QStringLiteral("Unknown");
    // Zero and negative codes mean no text at all, while a positive code missing from the list is
    // shown with its number behind the text for unknown codes.
    EXPECT_EQ(s(TripCodeText(QStringLiteral("0"), codes, names, unknown)), "");
    EXPECT_EQ(s(TripCodeText(QStringLiteral("-3"), codes, names, unknown)), "");
    EXPECT_EQ(s(TripCodeText(QStringLiteral("1"), codes, names, unknown)), "OC1");
    EXPECT_EQ(s(TripCodeText(QStringLiteral("16"), codes, names, unknown)), "OH");
    EXPECT_EQ(s(TripCodeText(QStringLiteral("12"), codes, names, unknown)), "Unknown=12");
}

TEST(MonitorReads, RawValueBySizeAndSign)
{
    // A size of 2 keeps only the lower 16 bits, so 0x0001FFFF becomes 0xFFFF. The lower limit
    // decides the sign: below zero the bits are read as -1, with a limit of 0 as 65535.
    const struct {
        quint32 raw;
        int byteSize;
        int low;
        const char *text;
    } cases[] = {
        {0xFFFFFFFFu, 4, -1, "-1"},
        {0xFFFFFFFFu, 4, 0, "4294967295"},
        {0x0001FFFFu, 2, -1, "-1"},
        {0x0001FFFFu, 2, 0, "65535"},
        {1234, 2, 0, "1234"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(FormatMonitorRead(c.raw, c.byteSize, c.low)), c.text) << c.raw << " " << c.byteSize;
}

TEST(MonitorReads, ReadPeriod)
{
    // The period is the next multiple of 20 strictly above the sum: 26 + 30 = 56 gives 60, but 30
    // + 30 = 60 gives 80 and not 60. Even a sum of 0 gives 20, so the period is never zero.
    const struct {
        int readTime, margin, period;
    } cases[] = {{26, 30, 60}, {30, 30, 80}, {0, 0, 20}, {19, 0, 20}, {20, 0, 40}, {2, 30, 40}};
    for (const auto &c : cases) {
        EXPECT_EQ(MinReadPeriodFor(c.readTime, c.margin), c.period) << c.readTime << "+" << c.margin;
        EXPECT_EQ(MinReadPeriodFor(c.readTime, c.margin) % 20, 0);
    }
    // Leading blanks and the comma between the thousands are accepted; a text without a number
    // gives 0.
    EXPECT_EQ(ReadTimeFromBaudText(QStringLiteral("   9,600")), 26);
    EXPECT_EQ(ReadTimeFromBaudText(QStringLiteral("115,200")), 2);
    EXPECT_EQ(ReadTimeFromBaudText(QStringLiteral("fast")), 0);
}

// The value is a percentage of the base its unit picks: 50 % of 52 is 26 and 50 % of 400 is 200. A
// unit that is neither, or the unit change switched off, leaves 50 as it is. The factor 2.0 counts
// only with the free unit, where 50 x 2 = 100.
TEST(MonitorScale, ConvertByUnit)
{
    // current base 52 A, voltage base 400 V
    EXPECT_DOUBLE_EQ(ConvertMonitorValue(50, false, 2.0, true, QStringLiteral("(A)"), 52, 400), 26.0);
    EXPECT_DOUBLE_EQ(ConvertMonitorValue(50, false, 2.0, true, QStringLiteral("(V)"), 52, 400), 200.0);
    EXPECT_DOUBLE_EQ(ConvertMonitorValue(50, false, 2.0, true, QStringLiteral("(-)"), 52, 400), 50.0);
    EXPECT_DOUBLE_EQ(ConvertMonitorValue(50, false, 2.0, false, QStringLiteral("(A)"), 52, 400), 50.0);
    // The free unit wins over the unit change.
    EXPECT_DOUBLE_EQ(ConvertMonitorValue(50, true, 2.0, true, QStringLiteral("(A)"), 52, 400), 100.0);
}

class MonitorDecimalCommaTest : public ::testing::Test {
protected:
    test::ProgramFolder folder{false};
};

TEST_F(MonitorDecimalCommaTest, FormatAndParse)
{
    // The divisor's text sets the decimals: 1 gives none, 10 one, 100 two and 1000 three. A
    // divisor that is no number counts like 1.
    EXPECT_EQ(s(FormatMonitorValue(QStringLiteral("100"), 12.3456)), "12.35");
    EXPECT_EQ(s(FormatMonitorValue(QStringLiteral("1"), 12.6)), "13");
    EXPECT_EQ(s(FormatMonitorValue(QStringLiteral("x"), 12.3)), "12");
    EXPECT_EQ(s(FormatMonitorValue(QStringLiteral("1000"), 1.5)), "1.500");
    float v = 0;
    // While the point is the decimal sign a comma is refused, not read as a separator of
    // thousands.
    EXPECT_FALSE(ParseDecimal(QStringLiteral("1,25"), &v));
    EXPECT_TRUE(ParseDecimal(QStringLiteral("0.1"), &v));
    EXPECT_EQ(v, 0.1f);

    App.DecimalComma = true;
    EXPECT_EQ(s(FormatMonitorValue(QStringLiteral("10"), 1.5)), "1,5");
    // With the comma as the decimal sign the point is still accepted, so either way of typing
    // gives 1.25.
    EXPECT_TRUE(ParseDecimal(QStringLiteral("1.25"), &v));
    EXPECT_EQ(v, 1.25f);
    EXPECT_TRUE(ParseDecimal(QStringLiteral("1,25"), &v));
    EXPECT_EQ(v, 1.25f);
    EXPECT_FALSE(ParseDecimal(QStringLiteral("abc"), &v));
}

TEST(TriggerMarker, PositionOnTheValueAxis)
{
    // Plot from 15 to 262: half height 123, centre 138; marker half height 7.
    const struct {
        float hi, lo, level;
        int top;
    } cases[] = {
        {100, 0, 50, 131}, {100, 0, 100, 8}, {100, 0, 0, 254}, {100, -100, 0, 131}, {50, 50, 10, 8},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkerTopFor(c.hi, c.lo, c.level, 15, 262, 7), c.top) << c.lo << ".." << c.hi << " @" << c.level;
}

TEST(ChannelFields, Multiplier)
{
    // The position counts hundredths and runs from 1 to 10000. A value out of range still returns
    // the nearest limit as position and text, so 0 gives 1 and "0.01" along with the refusal.
    const struct {
        const char *in;
        FieldCheck::Status status;
        int position;
        const char *text;
    } cases[] = {
        {"1.5", FieldCheck::Ok, 150, "1.50"},
        // Rounded to the step, not cut: 0.29 x 100 is 28.999... in binary.
        {"0.29", FieldCheck::Ok, 29, "0.29"},
        {"1.15", FieldCheck::Ok, 115, "1.15"},
        {"2.555", FieldCheck::Ok, 256, "2.56"},
        {"0", FieldCheck::OutOfRange, 1, "0.01"},
        {"100.01", FieldCheck::OutOfRange, 10000, "100.00"},
        {"100", FieldCheck::Ok, 10000, "100.00"},
    };
    for (const auto &c : cases) {
        const FieldCheck r = CheckMultiplierText(QString::fromLatin1(c.in));
        EXPECT_EQ(r.status, c.status) << c.in;
        EXPECT_EQ(r.position, c.position) << c.in;
        EXPECT_EQ(s(r.text), c.text) << c.in;
    }
    EXPECT_EQ(CheckMultiplierText(QStringLiteral("x1")).status, FieldCheck::NotNumber);
}

TEST(ChannelFields, OffsetShowsWhatIsKept)
{
    // Unlike the multiplier, the offset is cut towards zero: 12.6 gives 12 and -12.6 gives -12.
    // The range is checked before the cut: -500.5 is refused although cutting it would give the
    // permitted -500.
    const struct {
        const char *in;
        FieldCheck::Status status;
        int position;
        const char *text;
    } cases[] = {
        {"12.6", FieldCheck::Ok, 12, "12"},
        {"-12.6", FieldCheck::Ok, -12, "-12"},
        {"0", FieldCheck::Ok, 0, "0"},
        {"600", FieldCheck::OutOfRange, 500, "500"},
        {"-500.5", FieldCheck::OutOfRange, -500, "-500"},
    };
    for (const auto &c : cases) {
        const FieldCheck r = CheckOffsetText(QString::fromLatin1(c.in));
        EXPECT_EQ(r.status, c.status) << c.in;
        EXPECT_EQ(r.position, c.position) << c.in;
        EXPECT_EQ(s(r.text), c.text) << c.in;
    }
    // An empty field is no number, not an offset of 0.
    EXPECT_EQ(CheckOffsetText(QString()).status, FieldCheck::NotNumber);
}

TEST(MonitorChannelCounts, AlarmWordAndTripCodeTakeAChannel)
{
    const bool four[10] = {true, true, true, true, false, false, false, false, false, false};
    // The alarm word is sampled like a fifth channel: it takes one of the ten places, leaving 9,
    // and the 3000 points are shared by five, 600 each.
    ChannelCounts c = CountChannels(four, true, false, 3000, 40);
    EXPECT_EQ(c.SelectedCount, 4);
    EXPECT_EQ(c.SampledCount, 5);
    EXPECT_EQ(c.UsableChannels, 9);
    EXPECT_EQ(c.PointsPerChannel, 600);
    EXPECT_EQ(c.GrowthStep, 3050);
    EXPECT_EQ(c.MinTimePerDiv, 1000);

    // The trip code takes one more: six share the 3000 points, 500 each, and 8 places are left.
    c = CountChannels(four, true, true, 3000, 40);
    EXPECT_EQ(c.SampledCount, 6);
    EXPECT_EQ(c.UsableChannels, 8);
    EXPECT_EQ(c.PointsPerChannel, 500);

    const bool none[10] = {};
    // With nothing to sample there is nothing to share the points among; the figures are 0 instead
    // of a division by zero.
    c = CountChannels(none, false, false, 3000, 40);
    EXPECT_EQ(c.SampledCount, 0);
    EXPECT_EQ(c.PointsPerChannel, 0);
    EXPECT_EQ(c.MinTimePerDiv, 0);
}

TEST(MonitorChannelCounts, TimeBaseRaisedOnlyBelowTheMinimum)
{
    // The minimum only ever raises: a longer time base stays, and one equal to the minimum is left
    // alone.
    EXPECT_EQ(TimeBaseAfterMinimum(25000, 1000), 25000);
    EXPECT_EQ(TimeBaseAfterMinimum(500, 1000), 1000);
    EXPECT_EQ(TimeBaseAfterMinimum(1000, 1000), 1000);
}

} // namespace
