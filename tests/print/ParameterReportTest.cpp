// The parameter report's content: the rows under the table's views and the
// access level, the column texts, the standard values through references,
// the header line with the comment cut to its bytes, and the captions.

#include <gtest/gtest.h>

#include "support/RatedBase.h"
#include "../model/TypeTestSupport.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "print/PageSetup.h"
#include "print/ParameterReport.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"

using namespace qvl;
using qvl::test::ModelFolder;
using qvl::test::paraNo;

namespace {

// One parameter as text cells, with defaults that pass the views and access levels tested here,
// except the one for changed parameters. A test names only the fields it cares about. Those
// designated initializers must follow the declaration order, so moving a field here breaks the
// callers that name it.
struct P {
    QString comNo;
    QString value = "0";
    QString def = "0";
    QString dIndex = "0";
    QString mul = "1";
    QString tmul = "#";
    QString high = "1000";
    QString low = "0";
    QString flag = "0";
    QString quick = "1";
    QString cv = "";
    QString blind = "1";
    QString changed = "0";
    QString hex = "0";
    QString title = "";
};

// Each test gets a fresh fixture, but Model, MainData and App are globals, so SetUp selects the
// type anew and load() replaces the rows a test needs.
class ReportContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.writeType("KX120_V101", "KX120(V101)");
        m.write("QARVELT.ini", QStringList{"[Options]", "DF=\\dat"});
        m.select("KX120_V101", "KX120", "V101", "-0.4");
        // The type is read again only after the reset. A test that rewrites the type file later
        // has to repeat these two calls, as the multi-rating test does.
        MainData.reset();
        I_TypeFormSet();
    }
    void load(const QList<P> &params)
    {
        TParameters *p = Model.Parameters;
        // Row 0 of both tables holds the headings, so parameter index i is found in row i + 1
        // throughout these tests.
        p->ParaDat.setRow(0, ParaDatHeadings);
        p->UPara.setRow(0, UParaHeadings);
        for (int i = 0; i < params.size(); ++i) {
            const P &x = params[i];
            // The cells are positional and must match the order of ParaDatHeadings. The limits go
            // into this table and into UPara alike, so both agree on them.
            p->ParaDat.setRow(i + 1, {x.comNo, x.dIndex, x.def, "F" + x.comNo,
                                      x.title.isEmpty() ? "Title " + x.comNo : x.title, "Hz", "2", "0", "0", x.high,
                                      "0", x.low, x.tmul, x.mul, "EEP", x.flag, x.quick, x.cv});
            p->UPara.setRow(i + 1, {x.value, x.high, x.low, x.changed, "0", x.hex, x.blind, "0", "0", "0"});
        }
        // Last indexes count from 0: three parameters give 2, and an empty list gives -1, a range
        // with nothing in it.
        Model.ParaLastIndex = params.size() - 1;
        Model.DispLastIndex = Model.ParaLastIndex;
        RebuildComNoList();
    }
    // Covers every loaded parameter and leaves the other settings at their defaults; a test then
    // switches on just what it checks.
    ReportView view() const
    {
        ReportView v;
        v.lastIndex = Model.DispLastIndex;
        return v;
    }
    // Turns the zero-based indexes that pass the view into communication numbers, so a failure
    // shows which parameters were kept or dropped.
    QStringList listed(const ReportView &v) const
    {
        QStringList numbers;
        for (int i : PrintableParameters(v))
            numbers.append(Model.Parameters->ParaDat.Cells(PD::ComNo, i + 1));
        return numbers;
    }

    ModelFolder m;
};

TEST_F(ReportContent, RowsFollowTheViewsAndTheAccessLevel)
{
    // Rows 0002, 0004, 0005 and 0006 each differ from the defaults in one property, so a wrong
    // list points at one filter. 0003 has two: it is changed but not quick, which shows that
    // combined views must all agree.
    load({{.comNo = "0001", .changed = "1"},
          {.comNo = "0002", .blind = "0"},
          {.comNo = "0003", .quick = "0", .changed = "1"},
          {.comNo = "0004", .flag = "4"},     // level 1
          {.comNo = "0005", .flag = "32"},    // group 1
          {.comNo = "0006", .flag = "1"}});
    struct Case {
        const char *name;
        bool changedOnly, blind, quick;
        // Level bits and group bits share this number: 36 is 4 (level 1) plus 32 (group 1). At 36
        // the group 1 row 0005 appears and the level 1 row 0004 of group 0 goes, while rows with
        // neither bit stay. Flag 1 restricts nothing here, and -1 lifts the restriction.
        int level;
        int lastIndex;
        QStringList expected;
    };
    const Case cases[] = {
        {"no view", false, false, false, 0, 5, {"0001", "0002", "0003", "0006"}},
        {"'Changed' Only", true, false, false, 0, 5, {"0001", "0003"}},
        {"Blind", false, true, false, 0, 5, {"0001", "0003", "0006"}},
        {"Quick", false, false, true, 0, 5, {"0001", "0002", "0006"}},
        {"changed and quick", true, false, true, 0, 5, {"0001"}},
        {"unrestricted access", false, false, false, -1, 5, {"0001", "0002", "0003", "0004", "0005", "0006"}},
        {"level 1, group 0", false, false, false, 4, 5, {"0001", "0002", "0003", "0004", "0006"}},
        {"level 1, group 1", false, false, false, 36, 5, {"0001", "0002", "0003", "0005", "0006"}},
        {"display range ends early", false, false, false, -1, 2, {"0001", "0002", "0003"}},
        {"nothing changed is listed", true, true, false, 0, 1, {"0001"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportView v = view();
        v.changedOnly = c.changedOnly;
        v.blind = c.blind;
        v.quick = c.quick;
        v.userLevel = c.level;
        // Replaces the index from view(): a last index of 2 ends the list after the third
        // parameter even with unrestricted access.
        v.lastIndex = c.lastIndex;
        EXPECT_EQ(listed(v), c.expected);
    }
}

TEST_F(ReportContent, NoPrintableParameterGivesNoRows)
{
    load({{.comNo = "0001"}, {.comNo = "0002"}});
    ReportView v = view();
    // Both rows keep the default "0" for changed, so this view leaves nothing, and the preparation
    // must still return a report, with an empty row list.
    v.changedOnly = true;
    EXPECT_TRUE(PrepareParameterReport(PageSetup, v, QDateTime()).rows.isEmpty());
}

TEST_F(ReportContent, ColumnTextsAreFormattedAsTheTableShowsThem)
{
    // Numbers are divided by mul, given the decimals of tmul and right-aligned to eight
    // characters: 1234 / 100 with "#.##" gives "   12.34". The last row's limits are clamped to
    // the signed 16-bit range before the division: 40000 becomes 32767 and prints 327.67, where
    // wrapping round would give -255.36. Set values are not held to that range, as 65535 shows.
    load({{.comNo = "0001", .value = "1234", .def = "500", .mul = "100", .tmul = "#.##", .high = "6000",
           .low = "-100", .changed = "1", .title = "ACC"},
          {.comNo = "0002", .value = "abc", .mul = "10", .tmul = "#.#"},
          {.comNo = "0003", .value = "5", .mul = "0"},
          {.comNo = "0004", .value = "65535", .mul = "1", .hex = "1"},
          // Limits beyond the row's 16 bits: the report shows what it holds.
          {.comNo = "0211", .value = "30000", .mul = "100", .tmul = "#.##", .high = "40000", .low = "-40000"}});
    const ReportView v = view();
    struct Case {
        int index, column;
        QString expected;
    };
    const Case cases[] = {
        {0, RepCol::Title, "acc"},
        {0, RepCol::ComNo, "0001"},
        {0, RepCol::Name, "F0001"},
        {0, RepCol::Value, "   12.34"},
        {0, RepCol::Shipment, "    5.00"},
        {0, RepCol::Low, "   -1.00"},
        {0, RepCol::High, "   60.00"},
        {0, RepCol::Unit, "Hz"},
        {0, RepCol::Notes, "Changed"},
        {1, RepCol::Value, "-"},   // not a number
        {1, RepCol::Notes, "      "},
        {2, RepCol::Value, "-"},   // divisor 0
        {2, RepCol::Low, "-"},
        {3, RepCol::Value, "   65535"}, // hexadecimal only in the current/voltage view
        {4, RepCol::Low, " -327.68"},
        {4, RepCol::High, "  327.67"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1/%2").arg(c.index).arg(c.column).toStdString());
        EXPECT_EQ(ReportCell(c.column, c.index, v, false), c.expected);
    }
}

TEST_F(ReportContent, ClearValueEmptiesSetValuesAndBlanksNotes)
{
    // The parameter is marked as changed, so the blank notes below come from clearing and not from
    // an unchanged value.
    load({{.comNo = "0001", .value = "7", .def = "3", .changed = "1"}});
    const ReportCells row = ReportRow(0, view(), true);
    EXPECT_EQ(row[RepCol::Value], "");
    EXPECT_EQ(row[RepCol::Notes], "      ");
    EXPECT_EQ(row[RepCol::Shipment], "       3");
    EXPECT_EQ(row[RepCol::High], "    1000");
    EXPECT_EQ(row[RepCol::Unit], "Hz");
}

TEST_F(ReportContent, StandardValuesFollowReferencesAndEndOnCyclesAndDanglingNumbers)
{
    // 0003 leads to 0002 and on to 0001, which holds 42 itself, so references are followed over
    // more than one step. 0007 names itself, the shortest cycle.
    load({{.comNo = "0001", .def = "42"},
          {.comNo = "0002", .def = "0001", .dIndex = "1"},
          {.comNo = "0003", .def = "0002", .dIndex = "2"}, // any DIndex other than 0 is a reference
          {.comNo = "0004", .def = "0005", .dIndex = "1"},
          {.comNo = "0005", .def = "0004", .dIndex = "1"}, // a cycle
          {.comNo = "0006", .def = "0999", .dIndex = "1"}, // not in the table
          {.comNo = "0007", .def = "0007", .dIndex = "1"}});
    struct Case {
        int index;
        QString raw;
        QString cell;
    };
    // Starts at index 1 because 0001 holds a plain value, and the call below reads its argument as
    // a parameter number. An unresolved reference gives an empty cell, not the "-" of an
    // unreadable number.
    const Case cases[] = {{1, "42", "      42"}, {2, "42", "      42"}, {3, "", ""},
                          {4, "", ""},           {5, "", ""},           {6, "", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ReportShipmentRaw(Model.Parameters->ParaDat.Cells(PD::Default, c.index + 1)), c.raw);
        EXPECT_EQ(ReportCell(RepCol::Shipment, c.index, view(), false), c.cell);
    }
}

TEST_F(ReportContent, CurrentVoltageViewWritesAmpsVoltsHexAndTheirUnits)
{
    // With divisor 10, 50 stands for 5 percent of the current base: 0.25 A of 5 A, 10.0 A of 200
    // A. With divisor 1, 100 is the full voltage base, 200.0 V. The unit column shows the size of
    // the last printed digit, so it changes with the base too.
    load({{.comNo = "0001", .value = "50", .mul = "10", .cv = "C"},
          {.comNo = "0002", .value = "100", .mul = "1", .cv = "V"},
          {.comNo = "0003", .value = "255", .mul = "1", .hex = "1"}});
    ReportView v = view();
    v.cv = true;
    struct Case {
        double currentBase, voltageBase;
        bool comma;
        int index;
        QString value, unit;
    };
    const Case cases[] = {
        {5, 200, false, 0, "0.25A", "0.01A"},   // r = 0.005
        {200, 200, false, 0, "10.0A", "0.1A"},  // r = 0.2
        {5, 200, true, 0, "0,25A", "0,01A"},
        {5, 200, false, 1, "200.0V", "0.1V"},
        {5, 200, false, 2, "hFF", "Hz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        qvl::test::setRatedCurrent(c.currentBase);
        qvl::test::setRatedVoltage(c.voltageBase);
        App.DecimalComma = c.comma;
        EXPECT_EQ(ReportCell(RepCol::Value, c.index, v, false), c.value);
        EXPECT_EQ(ReportCell(RepCol::Unit, c.index, v, false), c.unit);
    }
    // App outlives the fixture, so a comma left on would change the number texts of later tests.
    App.DecimalComma = false;
}

TEST(ReportHeader, HeaderLineInEveryCombinationOfItems)
{
    // The third text belongs to the CPU item and brings its own leading separator; without that
    // item it is dropped as well, as in "KX120-0.4, line A".
    const QString t = "KX120-0.4", c = "V101", x = ", 2.0kW, 0.01s", k = "line A";
    struct Case {
        bool typeForm, cpu, comment;
        QString expected;
    };
    const Case cases[] = {
        {true, true, true, "KX120-0.4, V101, 2.0kW, 0.01s, line A"},
        {true, true, false, "KX120-0.4, V101, 2.0kW, 0.01s"},
        {true, false, true, "KX120-0.4, line A"},
        {true, false, false, "KX120-0.4"},
        {false, true, true, "V101, line A"},
        {false, true, false, "V101"},
        {false, false, true, "line A"},
        {false, false, false, ""},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.expected.toStdString());
        EXPECT_EQ(ComposeHeaderLine(t, c, x, k, cs.typeForm, cs.cpu, cs.comment), cs.expected);
    }
    // An empty comment leaves no trailing separator.
    EXPECT_EQ(ComposeHeaderLine(t, c, x, "", true, true, true), "KX120-0.4, V101, 2.0kW, 0.01s");
}

// The limit counts bytes of a double-byte encoding, not QString units: 89 letters and one wide
// character make 91 bytes, so the whole character goes and 89 letters stay, while 88 letters and
// the same character fit exactly.
TEST(ReportHeader, CommentIsCutAtNinetyBytesWithoutSplittingACharacter)
{
    const QString ascii100(100, u'a');
    const QString wide = QString::fromUtf8("日");
    struct Case {
        const char *name;
        QString comment;
        QString expected;
    };
    const Case cases[] = {
        {"single-byte characters", ascii100, QString(90, u'a')},
        {"double-byte on bytes 90 and 91", QString(89, u'a') + wide + "b", QString(89, u'a')},
        {"double-byte on bytes 89 and 90", QString(88, u'a') + wide + "b", QString(88, u'a') + wide},
        {"Windows-1252 letters are one byte", QString(89, u'a') + QString::fromUtf8("éz"),
         QString(89, u'a') + QString::fromUtf8("é")},
        {"a surrogate pair stays whole", QString(89, u'a') + QString::fromUtf8("😀"), QString(89, u'a')},
        {"short comment unchanged", QString::fromUtf8("Pump 3 – 日本"), QString::fromUtf8("Pump 3 – 日本")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutComment(c.comment), c.expected);
    }
}

TEST_F(ReportContent, HeaderNamesTheMultiRatingAndTimeUnitOfTheDrive)
{
    // Ties AUL to parameter 0001 and TimeUnit to 0002, each with the texts for its values. Value 1
    // of 0001 therefore reads "ND", while 3 has no entry for 0002 and reads "F519=Inhibited".
    m.writeType("KX120_V101", "KX120(V101)",
                {paraNo("AUL", "", "0001"), paraNo("AUL_Val1", "0", "HD"), paraNo("AUL_Val2", "1", "ND"),
                 paraNo("TimeUnit", "", "0002"), paraNo("TimeUnit_Val1", "0", "0.01s")});
    MainData.reset();
    I_TypeFormSet();
    load({{.comNo = "0001", .value = "1"}, {.comNo = "0002", .value = "3"}});
    PageSetupState s;
    s.CommentPrint = true;
    s.Comment = "Line 2";
    EXPECT_EQ(ParameterReportHeader(s), "KX120-0.4, V101, ND, F519=Inhibited, Line 2");
    // Changed directly in the table without loading again: the header must read the current value
    // at each call, and 7 has no entry either.
    Model.Parameters->UPara.Cells(UP::Value, 1) = "7";
    s.CommentPrint = false;
    EXPECT_EQ(ParameterReportHeader(s), "KX120-0.4, V101, AUL=Inhibited, F519=Inhibited");
    // Takes the rating and time unit texts away together with the version.
    s.CpuPrint = false;
    EXPECT_EQ(ParameterReportHeader(s), "KX120-0.4");
}

TEST_F(ReportContent, CaptionsComeFromTheLanguageFile)
{
    EXPECT_EQ(ReportCaptions(), QStringList({"Title", "Comm. No.", "Function", "Set Val.", "Default", "Low limit.",
                                             "Up limit.", "Unit", "Notes"}));
}

TEST_F(ReportContent, EveryPreparationCountsTheRowsAgain)
{
    load({{.comNo = "0001", .changed = "1"}, {.comNo = "0002"}});
    ReportView v = view();
    v.changedOnly = true;
    EXPECT_EQ(PrepareParameterReport(PageSetup, v, QDateTime()).rows.size(), 1);
    // Row 2 is the second parameter. The next preparation must find it without any notice, so the
    // row list may not be kept from the earlier one.
    Model.Parameters->UPara.Cells(UP::ChangeIndex, 2) = "1";
    EXPECT_EQ(PrepareParameterReport(PageSetup, v, QDateTime()).rows.size(), 2);
}

TEST_F(ReportContent, StandardColumnFollowsTheShipmentOption)
{
    load({{.comNo = "0001"}});
    QVLOption.ParaShipment.init(true);
    EXPECT_TRUE(PrepareParameterReport(PageSetup, view(), QDateTime()).shipment);
    QVLOption.ParaShipment.init(false);
    EXPECT_FALSE(PrepareParameterReport(PageSetup, view(), QDateTime()).shipment);
}

TEST(ReportPrinting, FlagIsClearedOnEveryWayOut)
{
    try {
        ParameterPrintingScope scope;
        EXPECT_TRUE(qvl::Report.ParameterPrinting);
        // Leaves the scope by an exception, so only the destructor can clear the flag during
        // unwinding. A flag left set would outlast the failed print, as Report is global.
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(qvl::Report.ParameterPrinting);
}

} // namespace
