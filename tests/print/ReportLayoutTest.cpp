// The parameter report's layout in report units (1/96 inch): the printable
// width, the column lines, the centred captions and cells, the function
// column with and without the standard column, and the rows of a page.

#include <gtest/gtest.h>

#include "print/PageSetup.h"
#include "print/ParameterReport.h"
#include "print/ReportLayout.h"

using namespace qvl;

namespace {

// Every character 4 units wide, bold ones 5: narrow enough for every
// caption and sample to fit the designed columns on these papers.
double fixedWidth(const QString &text, bool bold)
{
    return text.size() * (bold ? 5.0 : 4.0);
}

const QStringList kCaptions = {"Title", "Comm. No.", "Function", "Set Val.", "Default",
                               "Low limit.", "Up limit.", "Unit", "Notes"};

PageSetupState page(int paperIndex, bool portrait, const QString &margin = "10")
{
    PageSetupState s;
    s.PaperIndex = paperIndex;
    s.Portrait = portrait;
    s.TopMarg = s.BottomMarg = s.LeftMarg = s.RightMarg = margin;
    return s;
}

// Texts broken into lines of at most 40 units (ten characters): at blanks,
// and a word longer than a line between its characters.
TEST(ReportLayout, TextsAreBrokenIntoLinesThatFitTheWidth)
{
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"short", {"short"}},
        {"two words here", {"two words", "here"}},
        {"a\nb c", {"a", "b c"}},
        {"abcdefghijklmnopqrstuvwxyz", {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        {"ab abcdefghijklm no", {"ab", "abcdefghij", "klm no"}},
        // A character of two code units is not split.
        {QString("abcdefghi") + QChar(0xD83D) + QChar(0xDE00) + "x",
         {"abcdefghi", QString(QChar(0xD83D)) + QChar(0xDE00) + "x"}},
    };
    for (const auto &c : cases) {
        const QStringList lines = WrapReportText(c.text, 40, fixedWidth);
        EXPECT_EQ(lines, c.lines) << c.text.toStdString();
    }
}

TEST(ReportLayout, PrintableWidthAndColumnLinesForPaperAndOrientation)
{
    struct Case {
        const char *name;
        PageSetupState setup;
        int width;
        std::array<int, 10> x;
    };
    const Case cases[] = {
        {"A4 portrait", page(1, true), 718, {0, 56, 112, 355, 420, 484, 547, 612, 668, 718}},
        {"A4 landscape", page(1, false), 1047, {0, 81, 163, 519, 612, 705, 799, 892, 974, 1047}},
        {"JIS B5 portrait", page(4, true), 612, {0, 47, 95, 303, 358, 412, 467, 521, 569, 612}},
        {"A4 portrait, fractional margins cut to whole millimetres", page(1, true, "10.9"), 718,
         {0, 56, 112, 355, 420, 484, 547, 612, 668, 718}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReportLayout l = LayoutParameterReport(c.setup, true, kCaptions, fixedWidth);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.x, c.x);
    }
}

TEST(ReportLayout, LinesKeepTheirFractions)
{
    const ReportLayout l = LayoutParameterReport(page(1, true), true, kCaptions, fixedWidth);
    EXPECT_DOUBLE_EQ(l.lines[3], 718 * 0.4958);
    EXPECT_DOUBLE_EQ(l.lines[9], 718);
}

TEST(ReportLayout, CaptionsAndCellsAreCentredOnTheirColumns)
{
    const ReportLayout l = LayoutParameterReport(page(1, true), true, kCaptions, fixedWidth);
    struct Case {
        int column;
        int captionCentre, dataCentre;
    };
    const Case cases[] = {
        {RepCol::Title, 28, 27},      {RepCol::ComNo, 84, 84},   {RepCol::Value, 387, 387},
        {RepCol::Shipment, 453, 452}, {RepCol::Low, 515, 515},   {RepCol::High, 579, 579},
        {RepCol::Unit, 640, 640},     {RepCol::Notes, 693, 693}, {RepCol::Name, 233, 117},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(l.captionCentre[c.column], c.captionCentre);
        EXPECT_EQ(l.dataCentre[c.column], c.dataCentre);
    }
    // A centred box: its left is the centre less half its measured width.
    EXPECT_DOUBLE_EQ(l.caption[RepCol::Low].left, 515 - 10 * 4 * 0.5);
    EXPECT_DOUBLE_EQ(l.caption[RepCol::Value].width, 8 * 5.0);
    EXPECT_DOUBLE_EQ(l.data[RepCol::High].left, 579 - 8 * 4 * 0.5);
    EXPECT_DOUBLE_EQ(l.data[RepCol::Unit].width, 7 * 4.0);
    // The function name runs from x2 + 5 to x3 - 5.
    EXPECT_DOUBLE_EQ(l.data[RepCol::Name].left, 117);
    EXPECT_DOUBLE_EQ(l.data[RepCol::Name].width, 233);
}

TEST(ReportLayout, WithoutStandardColumnTheSetValueTakesItsPlace)
{
    const ReportLayout l = LayoutParameterReport(page(1, true), false, kCaptions, fixedWidth);
    EXPECT_FALSE(l.shipment);
    EXPECT_DOUBLE_EQ(l.data[RepCol::Name].left, 117);
    EXPECT_DOUBLE_EQ(l.data[RepCol::Name].width, 298);
    EXPECT_EQ(l.captionCentre[RepCol::Name], 266);
    EXPECT_EQ(l.captionCentre[RepCol::Value], 453);
    EXPECT_EQ(l.dataCentre[RepCol::Value], 452);
}

TEST(ReportLayout, HeaderItemsAndRowsPerPage)
{
    PageSetupState s = page(1, true);
    s.CellHeight = "15";
    const ReportLayout l = LayoutParameterReport(s, true, kCaptions, fixedWidth);
    EXPECT_DOUBLE_EQ(l.headerLeft, 718 * 0.0111);
    EXPECT_DOUBLE_EQ(l.dateLeft, 718 * 0.86);
    EXPECT_DOUBLE_EQ(l.timeLeft, 718 * 0.96);
    EXPECT_DOUBLE_EQ(l.pageNoLeft, 718 * 0.454);
    EXPECT_EQ(l.height, 1047);                     // 277 mm
    EXPECT_EQ(l.firstRowTop(), 33);                // page header 15, column header 18
    EXPECT_EQ(l.rowsPerPage, (1047 - 15 - 18 - 30) / 15);
    EXPECT_EQ(l.pageCount(0), 1);
    EXPECT_EQ(l.pageCount(l.rowsPerPage), 1);
    EXPECT_EQ(l.pageCount(l.rowsPerPage + 1), 2);

    s.CellHeight = "30";
    s.Portrait = false;
    const ReportLayout wide = LayoutParameterReport(s, true, kCaptions, fixedWidth);
    EXPECT_EQ(wide.height, 718);                   // 190 mm
    EXPECT_EQ(wide.rowsPerPage, (718 - 30 - 33 - 30) / 30);
}

// A cell height page setup would refuse (a hand-edited ini) draws and counts
// the rows with the default 15, on screen and on paper alike.
TEST(ReportLayout, ACellHeightPageSetupRefusesGivesTheDefault)
{
    const struct {
        const char *stored;
        int height;
    } cases[] = {{"10", 10}, {"30", 30}, {"0", 15}, {"-5", 15}, {"500", 15}, {"x", 15}, {"", 15}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        PageSetupState s = page(1, true);
        s.CellHeight = QString::fromLatin1(c.stored);
        const ReportLayout l = LayoutParameterReport(s, true, kCaptions, fixedWidth);
        EXPECT_EQ(l.cellHeight, c.height);
        EXPECT_EQ(l.rowsPerPage, (1047 - c.height - (c.height + 3) - 30) / c.height);
    }
}

} // namespace
