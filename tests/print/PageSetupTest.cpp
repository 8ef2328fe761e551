// The page setup state: what a missing [Page] gives, what is read back from
// a written one, the order of its keys, the field checks and the paper sizes.

#include <QFile>
#include <QPageSize>
#include <gtest/gtest.h>

#include "../model/TypeTestSupport.h"
#include "platform/IniFile.h"
#include "print/PageSetup.h"
#include "state/AppState.h"

using namespace qvl;
using qvl::test::ModelFolder;

namespace {

// Passed in as the installed fonts, so results do not depend on the machine. "Arial", the English
// default, is in the list, while the Japanese default is not.
const QStringList kFonts = {"DejaVu Sans", "Arial", "Liberation Serif"};

// Each test writes an ini and loads it into the global PageSetup, which outlives the fixture;
// calling load first keeps one test's settings from reaching the next. App.ProgramIniPath has to
// name the file that m writes.
class PageSetupIni : public ::testing::Test {
protected:
    void load(const QStringList &page, const QStringList &fonts = kFonts, const QString &language = "English",
              const QString &fallback = "DejaVu Sans")
    {
        QStringList lines = {"[Options]", "DF=\\dat"};
        // With no keys given the [Page] heading is left out too, so load({}) tests a missing
        // section and not an empty one.
        if (!page.isEmpty())
            lines << "[Page]" << page;
        m.write("QARVELT.ini", lines);
        LoadPageSetup(App.ProgramIniPath, fonts, language, fallback);
    }
    // The [Page] keys of the ini, in file order.
    QStringList pageKeys() const { return IniFile(App.ProgramIniPath).readSection("Page"); }

    ModelFolder m;
};

TEST_F(PageSetupIni, WithoutPageSectionEveryFieldTakesItsDefault)
{
    load({});
    const PageSetupState &s = PageSetup;
    EXPECT_TRUE(s.DayPrint);
    EXPECT_TRUE(s.TimePrint);
    EXPECT_TRUE(s.TypeFormPrint);
    EXPECT_TRUE(s.CpuPrint);
    EXPECT_TRUE(s.PageNoPrint);
    EXPECT_FALSE(s.CommentPrint);
    EXPECT_TRUE(s.Portrait);
    EXPECT_EQ(s.PaperIndex, 1);
    // List index 1 stands for paper code 9, which is A4.
    EXPECT_EQ(s.paperCode(), 9);
    EXPECT_EQ(s.TopMarg, "10");
    EXPECT_EQ(s.BottomMarg, "10");
    EXPECT_EQ(s.LeftMarg, "10");
    EXPECT_EQ(s.RightMarg, "10");
    EXPECT_EQ(s.CellHeight, "15");
    EXPECT_EQ(s.FontSize, "8");
    EXPECT_EQ(s.FontName, "Arial");
    EXPECT_EQ(s.ValueColor, 0);
}

TEST_F(PageSetupIni, FontFallsBackByLanguageAndInstalledFonts)
{
    struct Case {
        const char *name;
        // Empty means that no PSet2 key is written.
        QString stored;
        QStringList fonts;
        QString language;
        QString fallback;
        QString expected;
    };
    const Case cases[] = {
        {"stored name installed", "Liberation Serif", kFonts, "English", "DejaVu Sans", "Liberation Serif"},
        {"name found without regard to case", "liberation serif", kFonts, "English", "", "Liberation Serif"},
        {"an older index is no name: default", "2", kFonts, "English", "DejaVu Sans", "Arial"},
        {"no choice: default", "10000", kFonts, "English", "DejaVu Sans", "Arial"},
        {"Japanese default missing: installed fallback", "", kFonts, "Japanese", "DejaVu Sans", "DejaVu Sans"},
        {"Japanese default installed", "", {"ＭＳ ゴシック", "Arial"}, "Japanese", "Arial", "ＭＳ ゴシック"},
        {"nothing installed fits: empty", "Gone", {"Other"}, "English", "Missing", ""},
    };
    // The stored name is tried first, then the default of the language, then the fallback, and
    // each counts only if it is in the font list. In the last row "Gone", "Arial" and "Missing"
    // are all absent from {"Other"}, so the name stays empty. A match takes the spelling of the
    // list, not that of the ini.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.stored.isEmpty() ? QStringList{} : QStringList{"PSet2=" + c.stored}, c.fonts, c.language,
             c.fallback);
        EXPECT_EQ(PageSetup.FontName, c.expected);
    }
}

TEST_F(PageSetupIni, StoredListIndexesSelectPaperAndSizeOrNothing)
{
    struct Case {
        // Both keys hold positions in a list, not the values: PSet5=12 is size "22" and PSet5=8 is
        // "14". Papers run from 0 to 4 and sizes from 0 to 12, so 5 and 13 are the first positions
        // outside.
        QString pset3, pset5;
        int paperIndex, paperCode;
        QString fontSize;
    };
    const Case cases[] = {
        {"0", "0", 0, 8, "5"},      // A3 and its code without a pick by hand
        {"3", "12", 3, 12, "22"},   // B4 (JIS)
        {"4", "8", 4, 13, "14"},    // B5 (JIS)
        {"5", "13", -1, 9, ""},     // outside both lists: nothing selected
        {"-1", "-1", -1, 9, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pset3.toStdString());
        load({"PSet3=" + c.pset3, "PSet5=" + c.pset5});
        EXPECT_EQ(PageSetup.PaperIndex, c.paperIndex);
        // With nothing selected the index stays -1, yet the paper code is still 9, so printing has
        // a paper to work with.
        EXPECT_EQ(PageSetup.paperCode(), c.paperCode);
        EXPECT_EQ(PageSetup.FontSize, c.fontSize);
    }
}

TEST_F(PageSetupIni, WritesSixteenKeysInOrderAndReadsThemBack)
{
    load({});
    // An alias of the global, so saving, resetting and loading below all act on s.
    PageSetupState &s = PageSetup;
    s.DayPrint = false;
    s.TimePrint = true;
    s.TypeFormPrint = false;
    s.PageNoPrint = false;
    s.CpuPrint = true;
    s.CommentPrint = true;
    s.ValueColor = 0x0000FF;
    s.Portrait = false;
    s.FontName = "Liberation Serif";
    s.PaperIndex = 4;
    s.TopMarg = "12.7";
    s.BottomMarg = "0";
    s.LeftMarg = "30";
    s.RightMarg = "5";
    s.CellHeight = "20";
    s.FontSize = "14";
    s.Comment = "not stored here";
    s.ClearValue = true;
    ASSERT_TRUE(SavePageSetup(App.ProgramIniPath));

    // The order matters, not just the set of keys: Item7 stands before Item5, and the list is
    // compared in file order.
    EXPECT_EQ(pageKeys(), QStringList({"Item1", "Item2", "Item3", "Item4", "Item7", "Item5", "ValCol", "PSet1",
                                       "PSet2", "PSet3", "PSetT", "PSetB", "PSetL", "PSetR", "PSet4", "PSet5"}));
    const IniFile ini(App.ProgramIniPath);
    EXPECT_EQ(ini.readString("Page", "Item1"), "0");
    EXPECT_EQ(ini.readString("Page", "PSet2"), "Liberation Serif");
    // Size "14" is stored as its list position, 8.
    EXPECT_EQ(ini.readString("Page", "PSet5"), "8");
    EXPECT_EQ(ini.readString("Options", "DF"), "\\dat"); // the rest of the file stays

    // Has to be a copy: a reference would be reset along with s, and the comparisons below would
    // prove nothing.
    const PageSetupState written = s;
    // Clears the values in memory, so what is compared afterwards must have come from the file.
    s.reset();
    LoadPageSetup(App.ProgramIniPath, kFonts, "English", "");
    EXPECT_EQ(s.DayPrint, written.DayPrint);
    EXPECT_EQ(s.TypeFormPrint, written.TypeFormPrint);
    EXPECT_EQ(s.PageNoPrint, written.PageNoPrint);
    EXPECT_EQ(s.CommentPrint, written.CommentPrint);
    EXPECT_EQ(s.ValueColor, written.ValueColor);
    EXPECT_EQ(s.Portrait, written.Portrait);
    EXPECT_EQ(s.FontName, written.FontName);
    EXPECT_EQ(s.PaperIndex, written.PaperIndex);
    EXPECT_EQ(s.TopMarg, written.TopMarg);
    EXPECT_EQ(s.LeftMarg, written.LeftMarg);
    EXPECT_EQ(s.CellHeight, written.CellHeight);
    EXPECT_EQ(s.FontSize, written.FontSize);
    // The comment has no key in [Page], so it does not survive a reload.
    EXPECT_TRUE(s.Comment.isEmpty());
}

TEST_F(PageSetupIni, TypedFontSizeOutsideTheListIsKeptAsTheNextListedSizeBelow)
{
    load({});
    // checkFontSize accepts 13, but the ini stores a list position and 13 has none, so the size
    // comes back as 12.
    PageSetup.FontSize = "13";
    ASSERT_TRUE(SavePageSetup(App.ProgramIniPath));
    PageSetup.reset();
    LoadPageSetup(App.ProgramIniPath, kFonts, "English", "");
    EXPECT_EQ(PageSetup.FontSize, "12");
}

TEST_F(PageSetupIni, AnIniThatCannotBeWrittenIsReported)
{
    load({});
    // The parent folders do not exist, so the file cannot be created there.
    const QString path = m.path("no/such/folder/QARVELT.ini");
    QString error;
    EXPECT_FALSE(SavePageSetup(path, &error));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(PageSetupChecks, FieldsAreCheckedWithTheirMessagesAndBounds)
{
    struct Case {
        const char *field;
        QString text;
        // -1 means accepted. 41 is a number out of bounds, with the nearest bound as replacement:
        // margin "30.5" gives "30". 67 is an empty or unreadable field, 18 a font and 17 a paper
        // that is not listed; these three offer no replacement. A height must be whole, so "12.5"
        // gives 67.
        int message;
        QString replacement;
    };
    const Case cases[] = {
        {"margin", "30", -1, ""},      {"margin", "0", -1, ""},        {"margin", "12.7", -1, ""},
        {"margin", "30.5", 41, "30"},  {"margin", "-0.1", 41, "0"},    {"margin", "", 67, ""},
        {"margin", "1O", 67, ""},      {"height", "10", -1, ""},       {"height", "30", -1, ""},
        {"height", "9", 41, "10"},     {"height", "31", 41, "30"},     {"height", "12.5", 67, ""},
        {"height", "", 67, ""},        {"size", "13", -1, ""},         {"size", "5", -1, ""},
        {"size", "4", 41, "5"},        {"size", "23", 41, "22"},       {"size", "x", 67, ""},
        {"font", "", 67, ""},          {"font", "Arial", -1, ""},      {"font", "Nowhere Sans", 18, ""},
        {"paper", "", 67, ""},         {"paper", "B5", -1, ""},        {"paper", "Letter", 17, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.text.toStdString() + "'");
        PageFieldCheck r;
        const std::string f = c.field;
        // The last branch takes whatever is left, so a new field name in the table needs its own
        // branch or it would be checked as a paper.
        if (f == "margin")
            r = checkMargin(c.text);
        else if (f == "height")
            r = checkCellHeight(c.text);
        else if (f == "size")
            r = checkFontSize(c.text);
        else if (f == "font")
            r = checkFont(c.text, kFonts);
        else
            r = checkPaper(c.text);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.replacement, c.replacement);
    }
}

TEST(PageSetupChecks, MarginsWithTheDecimalCommaAndTheirWholeMillimetres)
{
    App.DecimalComma = true;
    EXPECT_TRUE(checkMargin("12,7").ok());
    EXPECT_EQ(wholeMillimetres("12,7"), 12);
    // Global state: it must go back to the point, both for the next line and for tests that run
    // later.
    App.DecimalComma = false;
    // Cut, not rounded: 12.7 gives 12. Text that is no number gives 0.
    EXPECT_EQ(wholeMillimetres("12.7"), 12);
    EXPECT_EQ(wholeMillimetres("x"), 0);
}

TEST(PageSetupPaper, CodesMapToPageSizesWithJisB4AndB5)
{
    struct Case {
        int code;
        QSizeF mm;
    };
    // Codes 12 and 13 must give the JIS sizes, 257 x 364 and 182 x 257, which are larger than the
    // ISO B4 and B5 of 250 x 353 and 176 x 250. Code 1 is not among the listed papers and falls
    // back to A4.
    const Case cases[] = {{8, {297, 420}}, {9, {210, 297}}, {11, {148, 210}},
                          {12, {257, 364}}, {13, {182, 257}}, {1, {210, 297}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(pageSizeOfCode(c.code).size(QPageSize::Millimeter), c.mm);
    }
    EXPECT_EQ(paperIndexOfCode(13), 4);
    // A code outside the list falls back to index 1, A4, in agreement with the page size above.
    EXPECT_EQ(paperIndexOfCode(5), 1);
    EXPECT_EQ(paperCodeOfIndex(2), 11);
}

} // namespace
