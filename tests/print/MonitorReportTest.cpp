// The monitor report's content and layout: one row per active channel with
// its values unscaled, the settings block, the time range of the print
// window and its chart labels, the positions over the printable width, and
// the report on paper (PDF text and a rendered page).

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

#include "PrintTestSupport.h"
#include "print/MonitorReport.h"
#include "print/PageSetup.h"

using namespace qvl;
using qvl::test::PrintFolder;

namespace {

// Formatter handed to MonitorReportRows and MonitorReportCell in these tests. It ignores its int
// argument and gives one decimal, so expected texts such as "-100.0" or "-0.5" depend on this
// rounding; changing it changes the tables below.
QString oneDecimal(int, double x)
{
    return QString::number(x, 'f', 1);
}

// Ten channels with title, texts, unit and colour, but without samples. The constructor leaves
// active, monMulti and monOffset at their defaults, so a test switches on what it needs.
// SamplesNotReadGiveNoValue relies on those defaults leaving plotted values unchanged.
class MonitorChannels : public ::testing::Test {
protected:
    MonitorChannels() : ch(10)
    {
        for (int i = 0; i < 10; ++i) {
            ch[i].title = QString("Item %1").arg(i + 1);
            ch[i].multiText = "1";
            ch[i].offsetText = "0";
            ch[i].unitCaption = "(Hz)";
            // Hue steps of 36 run from 0 to 324, so the ten colours differ and a row carrying
            // another channel's colour would be noticed.
            ch[i].color = QColor::fromHsv(i * 36, 255, 200);
        }
    }
    QList<MonitorReportChannel> ch;
};

TEST_F(MonitorChannels, RowsFollowTheActiveChannelsInOrderAndColour)
{
    ch[3].active = true;
    ch[7].active = true;
    ch[3].y = {1, 2};
    ch[7].y = {5};
    const auto rows = MonitorReportRows(ch, 2, oneDecimal);
    // Must stop the test on failure, because the lines below index rows[0] and rows[1].
    ASSERT_EQ(rows.size(), 2);
    // Cell 0 is the channel number counted from 1: list index 3 gives "4", index 7 gives "8". The
    // row's own position in the list plays no part.
    EXPECT_EQ(rows[0].cells[0], "4");
    EXPECT_EQ(rows[1].cells[0], "8");
    EXPECT_EQ(rows[0].color, ch[3].color);
    EXPECT_EQ(rows[1].color, ch[7].color);
    for (const auto &r : rows) {
        EXPECT_EQ(r.cells[1], "ON");
        EXPECT_EQ(r.cells[9], "Hz");
    }
    EXPECT_EQ(rows[0].cells[2], "Item 4");
}

TEST_F(MonitorChannels, NoActiveChannelGivesNoRow)
{
    // Samples alone do not make a row; the active flag decides.
    ch[0].y = {1, 2, 3};
    EXPECT_TRUE(MonitorReportRows(ch, 3, oneDecimal).isEmpty());
    // An inactive channel's value cells read "-".
    EXPECT_EQ(MonitorReportCell(8, 0, ch, 3, oneDecimal), "-");
    // MonitorReportRows leaves such a channel out, but MonitorReportCell can still be asked for it
    // directly and then says "OFF" in column 1.
    EXPECT_EQ(MonitorReportCell(1, 0, ch, 3, oneDecimal), "OFF");
}

// The report undoes the monitor scaling with (y - monOffset) / monMulti. Point 0 is plotted at (0
// - 100) * 2 + 10 = -190 and reported as (-190 - 10) / 2 = -100; point 499 is plotted at 808 and
// reported as 399.
TEST_F(MonitorChannels, ValuesOfARunAreUnscaled)
{
    MonitorReportChannel &c = ch[2];
    c.active = true;
    c.monMulti = 2;
    c.monOffset = 10;
    // Plotted values of 500 points: value x 2 + 10, value i - 100.
    for (int i = 0; i < 500; ++i)
        c.y.append((i - 100) * 2.0 + 10);
    struct Case {
        const char *name;
        int column;
        // Works as a count of points, despite its name: the final value is read at lastSampleIndex
        // - 1. A count of 10 reads point 9, which is 9 - 100 = -91, and 501 would point past the
        // 500 samples, so the cell reads "-".
        int lastSampleIndex;
        const char *text;
    } cases[] = {
        {"minimum over all points", 5, 500, "-100.0"},
        {"maximum over all points", 6, 500, "399.0"},
        {"start value is point 0", 7, 500, "-100.0"},
        {"final value is point 499", 8, 500, "399.0"},
        {"final value of a shorter run", 8, 10, "-91.0"},
        {"no point counted: no final value", 8, 0, "-"},
        {"start value even without a count", 7, 0, "-100.0"},
        {"count beyond the series: no final value", 8, 501, "-"},
        {"negative count: no value", 5, -1, "-"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(MonitorReportCell(k.column, 2, ch, k.lastSampleIndex, oneDecimal), k.text);
    }
}

// A sample not read is drawn with a stand-in value (the last one, or 0);
// the report shows only what was read, and "Err." where that is nothing.
TEST_F(MonitorChannels, SamplesNotReadGiveNoValue)
{
    MonitorReportChannel &c = ch[1];
    c.active = true;
    // Scaling stays at its defaults, so the expected texts are these numbers themselves. The
    // lowest and highest values each occur twice, so marking one of the pair as unread still
    // leaves the other to be found.
    c.y = {5, 0, 40, 40, -3, -3};
    struct Case {
        const char *name;
        // Runs parallel to y: true at an index means that sample was not read. An empty list
        // counts as everything read.
        QList<bool> unread;
        const char *min, *max, *start, *stop;
    } cases[] = {
        {"all read", {}, "-3.0", "40.0", "5.0", "-3.0"},
        {"stand-ins at both ends", {true, false, false, true, false, true}, "-3.0", "40.0", "Err.", "Err."},
        {"the extremes were stand-ins", {false, true, false, true, true, true}, "5.0", "40.0", "5.0", "Err."},
        {"only the ends read", {false, true, true, true, true, false}, "-3.0", "5.0", "5.0", "-3.0"},
        {"nothing read", {true, true, true, true, true, true}, "Err.", "Err.", "Err.", "Err."},
    };
    // Unread samples drop out of minimum and maximum, while start and final value look at the
    // first and last sample alone. In the third case indexes 0 and 2 remain, with values 5 and 40,
    // so the minimum is 5.0 rather than -3.0, and the final value at index 5 is "Err.".
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.unread = k.unread;
        // The count 6 equals the length of y, so column 8 looks at the last sample. Columns 5 to 8
        // are minimum, maximum, start and final value, the order of the expected texts.
        const QStringList cells{MonitorReportCell(5, 1, ch, 6, oneDecimal), MonitorReportCell(6, 1, ch, 6, oneDecimal),
                                MonitorReportCell(7, 1, ch, 6, oneDecimal), MonitorReportCell(8, 1, ch, 6, oneDecimal)};
        EXPECT_EQ(cells, QStringList({k.min, k.max, k.start, k.stop}));
    }
}

TEST_F(MonitorChannels, AnEmptySeriesCountsAsZero)
{
    MonitorReportChannel &c = ch[0];
    // Needed here, since an inactive channel would give "-" in its value cells.
    c.active = true;
    c.monMulti = 4;
    c.monOffset = 2;
    EXPECT_EQ(MonitorReportCell(5, 0, ch, 0, oneDecimal), "-0.5"); // (0 - 2) / 4
    EXPECT_EQ(MonitorReportCell(6, 0, ch, 0, oneDecimal), "-0.5");
    EXPECT_EQ(MonitorReportCell(7, 0, ch, 0, oneDecimal), "0.0");  // not unscaled
    // A count past the end gives "-" for a series that holds samples, but "0.0" for an empty one,
    // so the empty case has to be decided before the range of the count.
    EXPECT_EQ(MonitorReportCell(8, 0, ch, 5, oneDecimal), "0.0");
}

TEST(MonitorReportText, UnitLosesItsBrackets)
{
    // The first and last characters go, whatever they are: "(-)" keeps its dash, and the single
    // letter "x" has nothing left between its ends.
    const std::pair<const char *, const char *> cases[] = {{"(V)", "V"}, {"(A)", "A"}, {"(-)", "-"}, {"(%)", "%"},
                                                           {"", ""},     {"x", ""}};
    for (const auto &[caption, unit] : cases)
        EXPECT_EQ(MonitorUnitText(caption), unit) << caption;
}

// Settings shared by the header, layout and output tests. The trigger flag is not set here, so a
// test that depends on trigger values has to set it itself. The three memo lines are searched for
// by word in the PDF tests.
MonitorSettingsTexts sampleSettings()
{
    MonitorSettingsTexts s;
    s.typeForm = "KX120-0.4";
    s.timeCaption = "Time";
    s.timeValue = "0.5";
    s.timeUnit = "s/div";
    s.zoomCaption = "Zoom";
    s.zoomValue = "150";
    s.zoomUnit = "%";
    s.trigSourceCaption = "Trigger Source";
    s.trigLevelCaption = "Trigger Level";
    s.trigSlopeCaption = "Trigger Slope";
    s.trigDelayCaption = "Trigger Delay";
    s.trigSource = "CH1";
    s.trigLevel = "50.0";
    s.trigSlope = "Rise";
    s.trigDelay = "20";
    // The number that decides whether the trigger delay is shown; zoomValue is just the text
    // printed beside the caption. The two are independent, so a test can change one without the
    // other.
    s.zoomPosition = 150;
    s.memoLines = {"first", "second", "third"};
    return s;
}

TEST(MonitorReportText, TriggerValuesFollowTheTriggerBoxAndZoom)
{
    PageSetupState setup;
    MonitorSettingsTexts s = sampleSettings();
    // Source, level, slope and delay keep their sample texts, so the dashes below come from the
    // flag and not from missing input.
    s.trigger = false;
    MonitorReportHeader off = FillMonitorReportHeader(setup, s);
    for (const QString &v : {off.trigSourceValue, off.trigLevelValue, off.trigSlopeValue, off.trigDelayValue})
        EXPECT_EQ(v, ": -");

    s.trigger = true;
    MonitorReportHeader on = FillMonitorReportHeader(setup, s);
    EXPECT_EQ(on.trigSourceValue, ": CH1");
    EXPECT_EQ(on.trigLevelValue, ": 50.0");
    EXPECT_EQ(on.trigSlopeValue, ": Rise");
    EXPECT_EQ(on.trigDelayValue, ": -"); // zoom 150 %
    // At 100 the delay appears, while at 150 it was a dash even with the trigger on.
    s.zoomPosition = 100;
    EXPECT_EQ(FillMonitorReportHeader(setup, s).trigDelayValue, ": 20");
    // Value and unit are joined without a space behind the ": " prefix. The header in "on" was
    // filled before the zoom position changed.
    EXPECT_EQ(on.timeValue, ": 0.5s/div");
    EXPECT_EQ(on.zoomValue, ": 150%");
    EXPECT_EQ(on.memo, "first\nsecond\nthird");
}

TEST(MonitorReportText, PageSetupChoosesTheHeaderItems)
{
    PageSetupState setup;
    // The sample settings do carry a type form, so an empty type line shows that the switch
    // suppressed it.
    setup.TypeFormPrint = false;
    setup.DayPrint = false;
    setup.CommentPrint = true;
    setup.Comment = "Pump line 3";
    const MonitorReportHeader h = FillMonitorReportHeader(setup, sampleSettings());
    EXPECT_TRUE(h.typeLine.isEmpty());
    EXPECT_FALSE(h.showDate);
    // Date and time have separate switches: turning off DayPrint must not take the time with it.
    EXPECT_TRUE(h.showTime);
    EXPECT_EQ(h.comment, "Pump line 3");
    // The comment text stays in the setup, and the switch alone has to keep it out of the header.
    setup.CommentPrint = false;
    EXPECT_TRUE(FillMonitorReportHeader(setup, sampleSettings()).comment.isEmpty());
}

TEST(MonitorPrintTimeRange, ChecksOfTheTypedRange)
{
    struct Case {
        const char *name;
        const char *start, *end;
        // The edit the user is leaving. When start and end conflict with each other, this edit
        // gets the focus back; when one edit is wrong by itself, that edit gets it, even if the
        // other was being left.
        TimeRangeEdit leaving;
        TimeRangeCheck check;
        TimeRangeEdit focus;
    } cases[] = {
        {"the shown range", "0", "10", TimeRangeEdit::End, TimeRangeCheck::Ok, TimeRangeEdit::End},
        {"end twice the shown end", "0", "20", TimeRangeEdit::End, TimeRangeCheck::Ok, TimeRangeEdit::End},
        {"end beyond twice the shown end", "0", "20.5", TimeRangeEdit::End, TimeRangeCheck::OutOfRange,
         TimeRangeEdit::End},
        {"start at the shown end", "10", "15", TimeRangeEdit::Start, TimeRangeCheck::Ok, TimeRangeEdit::Start},
        {"start beyond the shown end", "10.5", "15", TimeRangeEdit::Start, TimeRangeCheck::OutOfRange,
         TimeRangeEdit::Start},
        {"start after end, leaving start", "3", "2", TimeRangeEdit::Start, TimeRangeCheck::OutOfRange,
         TimeRangeEdit::Start},
        {"start after end, leaving end", "3", "2", TimeRangeEdit::End, TimeRangeCheck::OutOfRange,
         TimeRangeEdit::End},
        {"start equal to end", "4", "4", TimeRangeEdit::Start, TimeRangeCheck::OutOfRange, TimeRangeEdit::Start},
        {"start one shown span early", "-10", "5", TimeRangeEdit::Start, TimeRangeCheck::Ok, TimeRangeEdit::Start},
        {"start far before the shown range", "-1e30", "5", TimeRangeEdit::Start, TimeRangeCheck::OutOfRange,
         TimeRangeEdit::Start},
        {"start far early, leaving end", "-1e30", "5", TimeRangeEdit::End, TimeRangeCheck::OutOfRange,
         TimeRangeEdit::Start},
        {"start not a number", "abc", "5", TimeRangeEdit::Start, TimeRangeCheck::NotANumber, TimeRangeEdit::Start},
        {"other edit not a number", "1", "x", TimeRangeEdit::Start, TimeRangeCheck::NotANumber, TimeRangeEdit::End},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Checked against a shown range of 0 to 10. The end may reach 20, the start may lie from
        // -10 to 10, and start must be strictly less than end, so "4" and "4" is refused.
        const TimeRangeResult r = CheckPrintTimeRange(k.start, k.end, k.leaving, 0, 10);
        EXPECT_EQ(r.check, k.check);
        // The focus has a meaning for a refused range alone, so the focus column of the Ok rows is
        // not compared.
        if (r.check != TimeRangeCheck::Ok) {
            EXPECT_EQ(r.focus, k.focus);
        }
    }
}

TEST(MonitorPrintTimeRange, TriggerPointIsTimeZero)
{
    // The last argument is the axis position of time zero. With 0.5 as the second argument, both
    // results fit ten axis units per unit of time: -4 * 10 + 40 = 0 and 2 * 10 + 0 = 20.
    EXPECT_DOUBLE_EQ(PrintTimeToAxis(-4, 0.5, 40), 0);
    EXPECT_DOUBLE_EQ(PrintTimeToAxis(2, 0.5, 0), 20);
}

// Report content with the given number of rows, written as finished cell texts so that layout and
// output tests do not depend on how values are computed. The header uses a default page setup; a
// test that prints a comment must fill c.header again with its own setup.
MonitorReportContent sampleContent(int rows)
{
    MonitorReportContent c;
    c.headings = MonitorReportHeadings();
    c.header = FillMonitorReportHeader(PageSetupState(), sampleSettings());
    for (int i = 0; i < rows; ++i) {
        MonitorReportRow r;
        r.channel = i;
        r.color = Qt::blue;
        // Ten cells in column order: channel, state, title, factor, offset, minimum, maximum,
        // start, final value and unit. Tests overwrite them by these indexes.
        r.cells = {QString::number(i + 1), "ON", QString("Output frequency %1").arg(i + 1), "1", "0",
                   "0.0", "60.0", "0.0", "59.9", "Hz"};
        c.rows.append(r);
    }
    // A fixed moment, so that the printed "2026/01/05" and "09:05" can be searched for.
    c.stamp = QDateTime(QDate(2026, 1, 5), QTime(9, 5, 7));
    return c;
}

TEST(MonitorReportLayoutTest, TableSpansThePrintableWidth)
{
    struct Case {
        const char *name;
        const char *left, *right;
        // The printable millimetres at 96 units per inch, cut to whole units: 210 mm is 793.70 and
        // gives 793, where rounding would give 794.
        int width;
    } cases[] = {
        {"design margins", "10", "10", 718},   // 190 mm
        {"wide margins", "40", "40", 491},     // 130 mm
        {"narrow margins", "0", "0", 793},     // 210 mm
    };
    // Takes the place of real font metrics: six units a character, whatever the flag says, so the
    // result does not depend on the fonts installed.
    const auto measure = [](const QString &t, bool) { return 6.0 * t.size(); };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PageSetupState s;
        s.LeftMarg = k.left;
        s.RightMarg = k.right;
        const MonitorReportLayout l = LayoutMonitorReport(s, sampleContent(2), measure);
        EXPECT_EQ(l.width, k.width);
        // Nine inner lines separate ten columns, so the last line must leave room for the unit
        // column before the table's right edge.
        EXPECT_LT(l.x[8], l.width);
        // The unit column ends inside the table.
        EXPECT_LE(l.cell[9].left + l.cell[9].width, l.width);
        EXPECT_LE(l.heading[9].left + l.heading[9].width, l.width);
    }
}

TEST(MonitorReportLayoutTest, DesignPositions)
{
    PageSetupState s;
    s.CellHeight = "15";
    // Narrow enough for every heading to fit its designed column.
    const auto measure = [](const QString &t, bool) { return 4.0 * t.size(); };
    const MonitorReportLayout l = LayoutMonitorReport(s, sampleContent(0), measure);
    // The designed lines over the band's whole-unit width 718.
    const std::array<int, 9> lines = {20, 63, 371, 436, 501, 544, 587, 630, 673};
    EXPECT_EQ(l.x, lines);
    EXPECT_EQ(l.cellHeight, 15);
    EXPECT_DOUBLE_EQ(l.heading[0].left, 10 - 4);           // "CH" centred at 20 / 2
    EXPECT_DOUBLE_EQ(l.cell[0].left, 20 / 2 - 10);
    // The title is set from the left with 5 units free on each side, which is why its width is the
    // column less 10: 371 - 63 - 10 = 298.
    EXPECT_DOUBLE_EQ(l.cell[2].left, 63 + 5);
    EXPECT_DOUBLE_EQ(l.cell[2].width, 371 - 63 - 10);
    // The sum is halved in whole numbers before the offset is taken: (501 + 544) / 2 is 522, not
    // 522.5, so the cell starts at 507. The unit column below works alike: 1391 / 2 is 695, giving
    // 685.
    EXPECT_DOUBLE_EQ(l.cell[5].left, (501 + 544) / 2 - 15);
    EXPECT_DOUBLE_EQ(l.cell[9].left, (673 + 718) / 2 - 10);
    EXPECT_DOUBLE_EQ(l.dateLeft, 718 * 0.86);
    // The trigger values share the left after the widest caption ("Trigger Source", 14 letters).
    EXPECT_DOUBLE_EQ(l.triggerValueLeft, std::trunc(718 * 0.0111 + 14 * 4 + 5));
    // Unlike the trigger position, this one keeps its fraction: 7.9698 + 16 + 5 = 28.9698 for the
    // four letters of "Time".
    EXPECT_DOUBLE_EQ(l.timeValueLeft, 718 * 0.0111 + 4 * 4 + 5);
}

TEST(MonitorReportOutput, PdfHoldsSettingsRowsAndMemo)
{
    PrintFolder f;
    PageSetupState s;
    s.CommentPrint = true;
    s.Comment = "Pump line 3";
    MonitorReportContent c = sampleContent(2);
    // Replaces the header from sampleContent, which was filled from a default setup and not from
    // the one holding this comment. It has to happen before the document is built.
    c.header = FillMonitorReportHeader(s, sampleSettings());
    MonitorReportDocument doc(c, s);
    const QString path = f.path("monitor.pdf");
    QString error;
    ASSERT_TRUE(WriteMonitorReportPdf(path, doc, &error)) << error.toStdString();
    const QString text = qvl::test::pdfText(path);
    for (const char *expected : {"KX120-0.4", "2026/01/05", "09:05", "Pump line 3", "Trigger Level", ": 0.5s/div",
                                 "Monitor", "Multi.", "Output frequency 1", "Output frequency 2", "59.9", "second",
                                 "third"})
        EXPECT_TRUE(text.contains(expected)) << expected;
    // Two rows were given, so a third title would mean a row printed that is not in the content.
    EXPECT_FALSE(text.contains("Output frequency 3"));
}

// At the settings page setup accepts, with values as wide as a 32-bit item
// gives, no text is written over another, each row's texts stay between the
// row's lines, and the date and the time stand apart. What cannot fit on
// the page is left off and said at its foot, never printed past it.
TEST(MonitorReportOutput, WideValuesAndLargeFontsAreNotOverprinted)
{
    PrintFolder f;
    struct Case {
        const char *font, *cell, *margin;
        int rows, memoLines;
        const char *low, *high; // the values of each row
        bool smaller;           // printed below the chosen size
        bool leftOff;           // rows or memo lines left off the page
    } cases[] = {
        {"9", "15", "10", 10, 3, "-59.99", "59.99", false, false},
        {"12", "15", "10", 10, 3, "-59.99", "59.99", false, false},
        {"12", "15", "10", 10, 3, "-214748364.8", "214748364.7", true, false},
        {"12", "10", "30", 6, 5, "-214748364.8", "214748364.7", true, false},
        {"22", "30", "30", 10, 20, "-59.99", "59.99", true, true},
        {"8", "15", "10", 2, 60, "-59.99", "59.99", false, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string("font ") + k.font + ", cell " + k.cell + ", margins " + k.margin + ", " + k.low);
        PageSetupState s;
        s.FontSize = k.font;
        s.CellHeight = k.cell;
        s.TopMarg = s.BottomMarg = s.LeftMarg = s.RightMarg = k.margin;
        s.CommentPrint = true;
        s.Comment = "Pump line 3, the long comment of a recording that runs on past the width of the page";
        MonitorSettingsTexts settings = sampleSettings();
        // The sample's three lines give way to numbered ones. "memo1", "memo2" and so on hold no
        // space, so each can be found as one word on the page.
        settings.memoLines.clear();
        for (int i = 0; i < k.memoLines; ++i)
            settings.memoLines << QString("memo%1").arg(i + 1);
        MonitorReportContent c = sampleContent(k.rows);
        c.header = FillMonitorReportHeader(s, settings);
        // The notices are supplied by the content, and the checks below recognise them by the
        // words "Printed" and "shown.". Changing these texts means changing those checks.
        c.noFitNotice = "Printed at %1 pt.";
        c.noRoomNotice = "Lines not shown.";
        for (MonitorReportRow &r : c.rows) {
            r.cells[3] = "100.00";
            r.cells[4] = "-500";
            // Each value fills two columns, low in 5 and 7 and high in 6 and 8, so a fully printed
            // row holds k.low twice. The count below relies on that.
            r.cells[5] = r.cells[7] = k.low;
            r.cells[6] = r.cells[8] = k.high;
        }
        MonitorReportDocument doc(c, s);
        const QString path = f.path("wide.pdf");
        ASSERT_TRUE(WriteMonitorReportPdf(path, doc, nullptr));
        const MonitorReportLayout &l = doc.layout();
        // The layout measures from the top margin, while the words are found by their place on the
        // page, so the margin is converted to units and added to the row and foot positions.
        const double top = l.marginTop * kUnitsPerMm;
        const QStringList texts = qvl::test::checkedReportWords(path, top + l.firstRowTop, l.rowHeight,
                                                                l.rowsShown, top + l.height);
        EXPECT_TRUE(texts.contains("2026/01/05"));
        EXPECT_TRUE(texts.contains("09:05"));
        EXPECT_EQ(texts.count(k.low), 2 * l.rowsShown);
        EXPECT_EQ(texts.contains("Printed"), k.smaller);
        EXPECT_EQ(texts.contains("shown."), k.leftOff);
        // What the layout says it dropped has to agree with the notice on paper: a report may not
        // lose rows or memo lines silently, nor claim a loss that did not happen.
        EXPECT_EQ(l.rowsShown < k.rows || l.memoLinesShown < k.memoLines, k.leftOff);
        // The last memo line counted as shown must be on paper and the one after it must not. With
        // none shown, "memo0" is looked for and not expected, since numbering starts at 1.
        EXPECT_EQ(texts.contains(QString("memo%1").arg(l.memoLinesShown)), l.memoLinesShown > 0);
        EXPECT_FALSE(texts.contains(QString("memo%1").arg(l.memoLinesShown + 1)));
    }
}

// The page comment stays inside the margins at every font size, however
// long its words are, and is printed whole.
TEST(MonitorReportOutput, TheCommentStaysInsideTheMarginsAndWhole)
{
    PrintFolder f;
    // Neither text holds a space, so wrapping between words cannot keep them inside the margins;
    // the line has to be broken within the word.
    const QString comments[] = {
        QString(90, u'W'),
        "C:/plant/line-3/pump-station-7/settings-after-the-overhaul-of-2026/parameters-final.qvl",
    };
    for (const char *font : {"8", "14", "22"})
        for (const QString &comment : comments) {
            SCOPED_TRACE(std::string("font ") + font + ": " + comment.toStdString());
            PageSetupState s;
            s.FontSize = font;
            s.CommentPrint = true;
            s.Comment = comment;
            MonitorReportContent c = sampleContent(2);
            c.header = FillMonitorReportHeader(s, sampleSettings());
            MonitorReportDocument doc(c, s);
            const QString path = f.path("comment.pdf");
            ASSERT_TRUE(WriteMonitorReportPdf(path, doc, nullptr));
            const MonitorReportLayout &l = doc.layout();
            const QList<qvl::test::PdfWord> words = qvl::test::pdfWords(path);
            // The right margin in PDF points, 72 to the inch. For paper 210 mm wide with a 10 mm
            // margin this is 200 * 72 / 25.4, about 566.9.
            const double right = (l.paperMm.width() - l.marginRight) * 72 / 25.4;
            // Compared with an empty list rather than tested for emptiness, so a failure prints
            // the words that stick out.
            EXPECT_EQ(qvl::test::wordsPast(words, right), QStringList());
            // A broken comment arrives as several words, so the letters of the page are compared
            // as one run without spaces. A lost letter at a line break would show here.
            EXPECT_TRUE(qvl::test::firstPageLetters(words).contains(QString(comment).remove(u' ')));
        }
}

TEST(MonitorReportOutput, NoRowStillPrintsHeadingAndMemo)
{
    PrintFolder f;
    PageSetupState s;
    MonitorReportDocument doc(sampleContent(0), s);
    const QString path = f.path("empty.pdf");
    ASSERT_TRUE(WriteMonitorReportPdf(path, doc, nullptr));
    const QString text = qvl::test::pdfText(path);
    EXPECT_TRUE(text.contains("Title"));
    EXPECT_TRUE(text.contains("Unit"));
    EXPECT_TRUE(text.contains("third"));
    // "ON" is the state cell of a row. The search is case-sensitive, so it holds as long as no
    // heading, caption or memo text contains these capitals.
    EXPECT_FALSE(text.contains("ON"));
}

TEST(MonitorReportOutput, RenderedPageCarriesTheChartPicture)
{
    MonitorReportContent c = sampleContent(1);
    c.chart = QImage(400, 200, QImage::Format_RGB32);
    // One solid colour, so scaling the picture into its frame leaves the tested pixel's colour
    // unchanged.
    c.chart.fill(QColor(0, 128, 0));
    PageSetupState s;
    MonitorReportDocument doc(c, s);
    // At 96 dots per inch one layout unit is one pixel, so positions from the layout can be used
    // as pixel positions once the margins are added.
    const QImage page = RenderMonitorReportPage(doc, 96);
    const auto &l = doc.layout();
    const double mx = l.marginLeft * kUnitsPerMm, my = l.marginTop * kUnitsPerMm;
    const QPoint centre(qRound(mx + l.width / 2.0), qRound(my + l.chartTop + 137));
    EXPECT_EQ(page.pixelColor(centre), QColor(0, 128, 0));
    // Without a picture the frame stays white.
    c.chart = QImage();
    // Built anew from the changed content and tested at the same pixel, so the green above is
    // shown to come from the picture and not from the page itself.
    const QImage blank = RenderMonitorReportPage(MonitorReportDocument(c, s), 96);
    EXPECT_EQ(blank.pixelColor(centre), QColor(Qt::white));
}

} // namespace
