// Loading a type's parameter table and capacity file into the parameter
// model, and the initial working values.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "TypeTestSupport.h"

using namespace qvl;
using qvl::test::invLine;
using qvl::test::ModelFolder;
using qvl::test::paraNo;
using ::testing::ElementsAre;

namespace {

// The tests follow a type through its three loading stages: LoadInvTable() fills ParaDat from the
// .inv table, LoadCapFile() overwrites shipment values and other columns from the .cap file, and
// InitUParaTable() works out UPara from both and from type.xml. The fixtures build on each other
// in the same way: TypeLoad only writes files, CapacityLoad has a table loaded, and WorkingValues
// has table and capacity file loaded. Results land in the global Model, MainData and App. Trouble
// shows as scripted message boxes, log lines or App.StartupAbort, and some tests set that flag
// back by hand between loads.
const char *const kDir = "dat/KX9_V1";

// SetUp writes type.xml, Info.ini and a capacity file but no table. Each test writes its own, and
// the test of the missing table relies on there being none.
class TypeLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The -1 for FB0A and the 0 for FB05 and FB06 matter later: -1 leaves the table's shipment
        // value alone, and the zeros give way to the numbers of the capacity file.
        m.writeType("KX9_V1", "KX9(V1)",
                    {paraNo("Type", "9", "FB07"), paraNo("CPU", "1", "FB08"), paraNo("Area", "-1", "FB0A"),
                     paraNo("CapaInit", "0", "FB05"), paraNo("CapaDrive", "0", "FB05"),
                     paraNo("CapaArea", "0", "FB06")},
                    info("0*", 0));
        m.select("KX9_V1", "KX9", "V1", "-1");
        writeCap({"FB05,1"});
    }

    // The extra lines go to the end, so they may open a section of their own, as the capacity
    // tests do with [Disp CV].
    static QStringList info(const QString &disp, int quick, const QStringList &more = {})
    {
        return QStringList{"[Info]", "Type=KX9", "Cpu=V1", "[Setup]", "Disp=" + disp,
                           "Quick=" + QString::number(quick)} +
               more;
    }
    void writeInfo(const QStringList &lines) const { m.write(QString(kDir) + "/Info.ini", lines); }
    void writeInv(const QStringList &lines) const { m.write(QString(kDir) + "/KX9(Eng).inv", lines); }
    // The capacity is joined directly to the type name and brings its own hyphen: "-1" gives
    // KX9-1.cap.
    void writeCap(const QStringList &lines, const QString &capa = "-1") const
    {
        m.write(QString(kDir) + "/KX9" + capa + ".cap", lines);
    }

    const StringGrid &pd() const { return Model.Parameters->ParaDat; }
    const StringGrid &up() const { return Model.Parameters->UPara; }
    // A number the table lacks has index -1 and so reads the heading row, not a cell outside the
    // grid.
    QString cell(int col, const char *comNo) const { return pd().Cells(col, FindParameterIndex(comNo) + 1); }
    QString value(const char *comNo) const { return up().Cells(UP::Value, FindParameterIndex(comNo) + 1); }
    const ScriptedMessageService &boxes() const { return m.folder.boxes; }

    ModelFolder m;
};

TEST_F(TypeLoad, TheTableEndsAtTheFirstShortLineOrTheEndOfTheFile)
{
    struct Case {
        const char *name;
        QStringList lines;
        int lastIndex;
    };
    // The last index counts from 0: two rows before "abc" give 1, and an empty file gives -1. Six
    // characters are still too short for a row, and good lines behind the end are not read as
    // rows.
    const Case cases[] = {
        {"empty file", {}, -1},
        {"third line abc", {invLine("0001"), invLine("0002"), "abc", invLine("0003")}, 1},
        {"third line of six characters", {invLine("0001"), invLine("0002"), "0003,0", invLine("0004")}, 1},
        {"blank line", {invLine("0001"), "", invLine("0002")}, 0},
        {"all lines", {invLine("0001"), invLine("0002"), invLine("0003")}, 2},
    };
    for (const Case &c : cases) {
        if (c.lines.isEmpty())
            m.write(QString(kDir) + "/KX9(Eng).inv", QByteArray());
        else
            writeInv(c.lines);
        LoadInvTable();
        EXPECT_FALSE(App.StartupAbort) << c.name;
        EXPECT_EQ(Model.ParaLastIndex, c.lastIndex) << c.name;
        // One row more than there are parameters, for the headings; they remain even when the
        // table is empty.
        EXPECT_EQ(pd().RowCount(), c.lastIndex + 2) << c.name;
        EXPECT_EQ(pd().Row(0), ParaDatHeadings) << c.name;
        // The number list grows by five for each row, 15 for three rows.
        EXPECT_EQ(Model.ComNoList.size(), 5 * (c.lastIndex + 1)) << c.name;
        EXPECT_TRUE(boxes().shown.isEmpty()) << c.name;
        // The buffer keeps the whole file, also the lines behind the end of the table: four lines
        // for the "abc" case, of which two became rows.
        EXPECT_EQ(MainData.FileBuffer1.size(), c.lines.size()) << c.name;
    }
}

TEST_F(TypeLoad, ATableOf2999LinesLoadsAndOneOf3000IsRefused)
{
    writeInv(qvl::test::generatedTable(2999));
    LoadInvTable();
    EXPECT_FALSE(App.StartupAbort);
    EXPECT_EQ(Model.ParaLastIndex, 2998);
    EXPECT_EQ(Model.ComNoList.size(), 14995);
    // The generated numbers are hexadecimal and start at 0: 0BB6 is 2998, the last of 2999 rows.
    EXPECT_EQ(FindParameterIndex("0BB6"), 2998);
    EXPECT_EQ(pd().Cells(PD::No, 2999), "2998");
    EXPECT_EQ(Model.UserParaLastIndex, 2998); // every number begins with "0"

    writeInv(qvl::test::generatedTable(3000));
    // Made anew so that the rows of the first load cannot be mistaken for something the refused
    // table left behind.
    NewParameters()->FormCreate();
    LoadInvTable();
    EXPECT_TRUE(App.StartupAbort);
    ASSERT_EQ(boxTexts(m.folder).size(), 1);
    // The text ends with the number of lines found. The table is refused as a whole, not cut at
    // the limit.
    EXPECT_EQ(boxTexts(m.folder)[0], Msg(130) + " 3000");
    EXPECT_EQ(pd().Row(0), ParaDatHeadings);
    EXPECT_EQ(pd().Cells(PD::ComNo, 1), "");
    EXPECT_EQ(Model.ParaLastIndex, -1);
}

TEST_F(TypeLoad, FieldsAreSplitAtCommasWithQuotedFieldsKeptWhole)
{
    // The fifth field is the one read as FTitle. Quotes only hold a field together when they are
    // its very first character.
    writeInv({"0001,0,5,F1,\"Speed, max\",Hz,2,0,0,100,0,0,#.#,10,EEP,0",
              "0002,0,5,F2, \"Speed, max\",Hz,2,0,0,100,0,0,#.#,10,EEP,0",
              "0003,0,5,F3,\"a\"\"b\",Hz,2,0,0,100,0,0,#.#,10,EEP,0",
              "0004,0,5,F4,\"ab\"cd,Hz,2,0,0,100,0,0,#.#,10,EEP,0",
              "0005,0,5,F5,  padded\t,Hz,2,0,0,100,0,0,,,,0",
              "0006,0,5,F6,\"\"\"q\"\"\",Hz,2,0,0,100,0,0,#.#,10,EEP,0,"});
    LoadInvTable();
    ASSERT_EQ(Model.ParaLastIndex, 5);
    EXPECT_EQ(cell(PD::FTitle, "0001"), "Speed, max");
    EXPECT_EQ(cell(PD::Unit, "0001"), "Hz");
    // A blank before the quote: split at the comma, every later field shifts.
    EXPECT_EQ(cell(PD::FTitle, "0002"), "Speed");
    EXPECT_EQ(cell(PD::Unit, "0002"), "max");
    EXPECT_EQ(cell(PD::Byte, "0002"), "Hz");
    // A doubled quote inside a quoted field stands for one quote.
    EXPECT_EQ(cell(PD::FTitle, "0003"), "a\"b");
    // The closing quote ends the field even without a comma, so the text behind it becomes the
    // next field.
    EXPECT_EQ(cell(PD::FTitle, "0004"), "ab");
    EXPECT_EQ(cell(PD::Unit, "0004"), "cd");
    EXPECT_EQ(cell(PD::FTitle, "0005"), "padded");
    // Empty fields get a default: "#" for the format, 1 for the multiplier and "-" for the memory.
    EXPECT_EQ(cell(PD::TMul, "0005"), "#");
    EXPECT_EQ(cell(PD::Mul, "0005"), "1");
    EXPECT_EQ(cell(PD::Memory, "0005"), "-");
    EXPECT_EQ(cell(PD::Flag, "0005"), "0");
    // Unescaping alone would leave q in quotes; the outer pair is taken off as well.
    EXPECT_EQ(cell(PD::FTitle, "0006"), "q");
    // Info.ini has Quick=0 here, so the column is filled with "0". The current and voltage mark
    // stays empty until the capacity file is loaded.
    EXPECT_EQ(cell(PD::Quick, "0001"), "0");
    EXPECT_EQ(cell(PD::CurrentVoltIndex, "0001"), "");
    EXPECT_EQ(cell(PD::No, "0006"), "5");
}

TEST(TrimQuotes, ReplacesDoubledQuotesAndStripsOneAtEachEnd)
{
    struct Case {
        const char *in, *out;
    };
    // Doubled quotes become an apostrophe before the ends are stripped. The case of two quotes and
    // nothing else proves the order: it gives an apostrophe, where stripping first would leave
    // nothing. A quote in the middle is kept.
    const Case cases[] = {
        {"\"abc\"", "abc"}, {"\"a\"\"b\"", "a'b"}, {"\"", ""}, {"x\"y", "x\"y"}, {"abc", "abc"}, {"\"\"", "'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrimQuotes(c.in), c.out) << c.in;
}

TEST_F(TypeLoad, TheUserRangeFollowsDispAndStartsAfreshForEveryTable)
{
    const QStringList table = {invLine("0001"), invLine("FE01"), invLine("0002"), invLine("FE02"), invLine("F001")};
    struct Case {
        const char *disp;
        QStringList lines;
        int userLast;
    };
    // The range ends at the last row whose number begins with the Disp text, the star aside. Rows
    // of another group in between do not end it: for "0*" the FE01 at index 1 is passed and 0002
    // at index 2 counts.
    const Case cases[] = {
        {"0*", table, 2},
        {"FE", table, 3},
        {"F0", table, 4},
        {"0*", {invLine("F001"), invLine("F002")}, -1},
    };
    for (const Case &c : cases) {
        // A leftover from an earlier table. The last case has no matching row and must give -1,
        // not this 7.
        Model.UserParaLastIndex = 7;
        writeInfo(info(c.disp, 0));
        writeInv(c.lines);
        LoadInvTable();
        EXPECT_EQ(Model.UserParaLastIndex, c.userLast) << c.disp;
    }
}

TEST_F(TypeLoad, LinkPairsCopyTheTablesDefaultUnlessTheQuickColumnIsOn)
{
    // Behind the 16 fixed fields come pairs of column and communication number. For 0001 the pair
    // 9,F001 copies the Default of F001, 500, over the High of 1000. Column 11 is Low, which takes
    // the 10 of 0002; the single 7 at the end has no partner and is ignored.
    writeInv({invLine("0001", ",9,F001"), invLine("0002", ",9"), invLine("0003", ",9,F001,11,0002,7"),
              "F001,0,500,F,T,,2,0,0,1000,0,0,#,1,EEP,0,1", invLine("0004", ",13,ZZZZ")});
    writeCap({"F001,800", "FB05,1"});
    LoadInvTable();
    LoadCapFile();
    EXPECT_EQ(Model.QuickCount, 0);
    // Links are resolved while the table loads. The capacity file sets F001 to 800 only
    // afterwards, and the copied limit does not follow.
    EXPECT_EQ(cell(PD::High, "0001"), "500"); // the table's Default, not the capacity value
    EXPECT_EQ(cell(PD::Default, "F001"), "800");
    EXPECT_EQ(cell(PD::High, "0002"), "1000"); // 17 fields: no pair
    EXPECT_EQ(cell(PD::High, "0003"), "500");
    EXPECT_EQ(cell(PD::Low, "0003"), "10");
    EXPECT_EQ(cell(PD::Mul, "0004"), "10"); // a number the table lacks
    EXPECT_EQ(cell(PD::Quick, "F001"), "0");

    // With Quick above 0 the 17th field is the quick mark and no longer the start of a pair, so
    // the 9,F001 behind it has no effect. A blank or absent mark counts as "0".
    writeInfo(info("0*", 3));
    writeInv({invLine("0001", ",1,9,F001"), invLine("0002", ", "), invLine("0003"),
              "F001,0,500,F,T,,2,0,0,1000,0,0,#,1,EEP,0"});
    LoadInvTable();
    // This is the number from Info.ini, not a count of marked rows; only one row carries the mark
    // here.
    EXPECT_EQ(Model.QuickCount, 3);
    EXPECT_EQ(cell(PD::Quick, "0001"), "1");
    EXPECT_EQ(cell(PD::Quick, "0002"), "0");
    EXPECT_EQ(cell(PD::Quick, "0003"), "0");
    EXPECT_EQ(cell(PD::High, "0001"), "1000");
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(TypeLoad, LinesWithTooFewFieldsAndBadColumnsAreSkippedAndReportedOnce)
{
    writeInv({invLine("0001"), "0002,0,5,F2,Short line,Hz,2,0,0,100,0,0,#.#,10,EEP", invLine("0003", ",19,0001"),
              invLine("0004", ",x,0001,9,0001")});
    LoadInvTable();
    EXPECT_FALSE(App.StartupAbort);
    EXPECT_EQ(Model.ParaLastIndex, 2);
    EXPECT_EQ(FindParameterIndex("0002"), -1);
    EXPECT_EQ(FindParameterIndex("0003"), 1);
    EXPECT_EQ(cell(PD::High, "0004"), "10"); // the good pair after the bad one still applies
    // Three faulty lines, one box. The log names each of them, counted from 1.
    ASSERT_EQ(boxTexts(m.folder).size(), 1);
    EXPECT_EQ(boxTexts(m.folder)[0], Msg(67) + "\n" + Model.InvTablePath);
    const QString log = loggedLines().join('\n');
    EXPECT_TRUE(log.contains("line 2")) << log.toStdString();
    EXPECT_TRUE(log.contains("line 3")) << log.toStdString();
    EXPECT_TRUE(log.contains("line 4")) << log.toStdString();
}

TEST_F(TypeLoad, TableFileNamesIgnoreCase)
{
    // The name differs from the expected KX9(Eng).inv in case only, which must not matter on a
    // file system that tells the cases apart.
    m.write(QString(kDir) + "/kx9(ENG).INV", qvl::test::crlf({invLine("0001")}));
    LoadInvTable();
    EXPECT_EQ(Model.ParaLastIndex, 0);
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(TypeLoad, AMissingTableAsksForTheFileAndCancelEndsTheStartUp)
{
    // No file answer is scripted, which acts as cancelling the dialog: the first box asks for the
    // file, the second follows the cancel.
    LoadInvTable();
    EXPECT_TRUE(App.StartupAbort);
    EXPECT_EQ(boxTexts(m.folder), QStringList({Msg(6) + "\n" + Msg(138), Msg(85)}));
    for (const auto &s : boxes().shown) {
        EXPECT_EQ(s.request.caption, "Confirmation");
        EXPECT_EQ(s.request.icon, MsgIcon::Warning);
        EXPECT_EQ(s.request.placement.kind(), Placement::Kind::MainWindow);
    }
    ASSERT_EQ(boxes().fileRequests.size(), 1);
    const FileDialogRequest &r = boxes().fileRequests[0];
    EXPECT_EQ(r.folder, App.TypeFolder);
    // Filter 1 is the table half of the filter text. The same dialog opens with filter 2 when a
    // capacity file is missing.
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_EQ(r.fileName, "");
    EXPECT_EQ(r.filter, "QARVELN Inverter Type Data (*.inv)|*.inv|QARVELN Inverter Capa. Data (*.cap)|*.cap");
}

TEST_F(TypeLoad, AHandPickedTableTakesItsTypeFromTheFoldersInfoIni)
{
    m.write("elsewhere/Mine.inv", qvl::test::crlf({invLine("0001"), invLine("FE01")}));
    // Disp and Quick differ from the first Info.ini to show which file is read when. With FE the
    // user range ends at index 1; the "0*" of the first file would give 0.
    m.write("elsewhere/Info.ini", QStringList{"[Info]", "Type=KX77", "Cpu=V7", "[Setup]", "Disp=FE", "Quick=5"});
    m.folder.boxes.fileAnswers = {m.path("elsewhere/Mine.inv")};
    LoadInvTable();
    EXPECT_FALSE(App.StartupAbort);
    // Picking a table moves the type folder and the Info.ini path along with it, so later reads
    // use the new place.
    EXPECT_EQ(App.TypeFolder, m.path("elsewhere"));
    EXPECT_EQ(App.TypeInfoIniPath, m.path("elsewhere/Info.ini"));
    EXPECT_EQ(App.CapFolder, m.path(kDir)); // the capacity folder stays
    EXPECT_EQ(Model.CurrentInverter.TypeForm, "KX77");
    EXPECT_EQ(Model.CurrentInverter.CpuVer, "V7");
    EXPECT_EQ(Model.QuickCount, 0); // read from the first Info.ini
    EXPECT_EQ(Model.ParaLastIndex, 1);
    EXPECT_EQ(Model.UserParaLastIndex, 1); // Disp of the picked folder
}

TEST_F(TypeLoad, ATypeFormFromOutsideCannotLeadOutOfTheTypeFolder)
{
    // This file really exists where "../evil" leads, so the test would see one row loaded if the
    // type form were simply joined to the path. It is treated as a missing table instead.
    m.write("dat/evil(Eng).inv", qvl::test::crlf({invLine("0001")}));
    Model.CurrentInverter.TypeForm = "../evil";
    LoadInvTable();
    EXPECT_TRUE(App.StartupAbort);
    EXPECT_EQ(Model.ParaLastIndex, -1);
    EXPECT_EQ(boxTexts(m.folder).first(), Msg(6) + "\n" + Msg(138));
}

class CapacityLoad : public TypeLoad {
protected:
    void SetUp() override
    {
        // The base has to run first: it writes the files and selects the type, and Info.ini is
        // then replaced.
        TypeLoad::SetUp();
        writeInfo(info("0*", 0, {"[Disp CV]", "f300=C", "0002=V", "ZZZZ=C"}));
        // F300 is at index 2, grid row 3. With a DIndex of 1 the Default names another parameter:
        // 0003 refers to F300, 0004 to the same in lower case, and 0005 to 0001.
        writeInv({invLine("0001"), invLine("0002"), "F300,0,60,F300,T,%,2,0,0,300,0,0,#.#,10,EEP,0",
                  "0003,1,F300,F3,T,%,2,0,0,300,0,0,#.#,10,EEP,0", "0004,1,f300,F4,T,%,2,0,0,300,0,0,#.#,10,EEP,0",
                  "0005,1,0001,F5,T,%,2,0,0,300,0,0,#.#,10,EEP,0", invLine("FB05")});
        LoadInvTable();
        ASSERT_EQ(Model.ParaLastIndex, 6);
    }
};

TEST_F(CapacityLoad, ValueLinesSetTheShipmentValueAndFurtherColumns)
{
    struct Case {
        QStringList cap;
        const char *dIndex, *def, *high;
    };
    // A line is number, value, then pairs of column and value; blanks are trimmed and a column
    // without a value is dropped. An empty value leaves the 60 but the pair still applies. The
    // first empty line ends the file, and an "xxxx" line changes nothing, even where F300 appears
    // further along in it.
    const Case cases[] = {
        {{"F300,120"}, "0", "120", "300"},
        {{"F300,120,9,2000"}, "0", "120", "2000"},
        {{"F300 , 120 , 9 , 2000 , 11"}, "0", "120", "2000"},
        {{"F300,,9,50"}, "0", "60", "50"},
        {{"f300,120"}, "0", "60", "300"}, // communication numbers in the table are exact
        {{"", "F300,120"}, "0", "60", "300"},
        {{"xxxx,0519,0,F300,9,77", "F300,1"}, "0", "1", "300"},
    };
    for (const Case &c : cases) {
        // The grid carries over from case to case, so both cells of F300 are put back before each
        // load.
        Model.Parameters->ParaDat.Cells(PD::Default, 3) = "60";
        Model.Parameters->ParaDat.Cells(PD::High, 3) = "300";
        writeCap(c.cap);
        LoadCapFile();
        EXPECT_FALSE(App.StartupAbort);
        EXPECT_EQ(cell(PD::DIndex, "F300"), c.dIndex) << c.cap.join('|').toStdString();
        EXPECT_EQ(cell(PD::Default, "F300"), c.def) << c.cap.join('|').toStdString();
        EXPECT_EQ(cell(PD::High, "F300"), c.high) << c.cap.join('|').toStdString();
        // The line buffer is emptied after a capacity file, unlike after a table, where it keeps
        // the lines.
        EXPECT_TRUE(MainData.FileBuffer1.isEmpty());
    }
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(CapacityLoad, ListsTheCapacityNumbersTheirReferrersAndTheCurrentVoltageMarks)
{
    writeCap({"F300,120", "xxxx,0519,0,0009,12,#.#", "FB05,2", "", "0001,5"});
    LoadCapFile();
    EXPECT_THAT(MainData.CapPara, ElementsAre("F300", "xxxx", "FB05"));
    // References are matched without regard to case, so 0004 with its "f300" is listed. 0005 is
    // not: its 0001 stands behind the empty line and never became a capacity number.
    EXPECT_THAT(MainData.CapParaR, ElementsAre("0003", "0004"));
    // The keys of [Disp CV] are kept as written, with ZZZZ, which the table lacks. Marking ignores
    // case, so "f300" marks F300, although a capacity line must match exactly.
    EXPECT_THAT(MainData.ListBuff, ElementsAre("f300", "0002", "ZZZZ"));
    EXPECT_EQ(cell(PD::CurrentVoltIndex, "F300"), "C");
    EXPECT_EQ(cell(PD::CurrentVoltIndex, "0002"), "V");
    EXPECT_EQ(cell(PD::CurrentVoltIndex, "0001"), "");
    EXPECT_EQ(cell(PD::Default, "0001"), "10"); // after the first empty line
    EXPECT_EQ(Model.CapFilePath, m.path(kDir) + "/KX9-1.cap");
}

TEST_F(CapacityLoad, ShortLinesAndBadColumnsAreSkippedAndReportedOnce)
{
    // The first line has no value and is left out of CapPara. The other two keep their value and
    // lose only the bad pair; for 0001 the pair 9,99 behind "abc" still applies.
    writeCap({"F300", "FB05,3,19,x", "0001,7,abc,1,9,99"});
    LoadCapFile();
    EXPECT_FALSE(App.StartupAbort);
    EXPECT_THAT(MainData.CapPara, ElementsAre("FB05", "0001"));
    EXPECT_EQ(cell(PD::Default, "FB05"), "3");
    EXPECT_EQ(cell(PD::Default, "0001"), "7");
    EXPECT_EQ(cell(PD::High, "0001"), "99");
    EXPECT_EQ(boxTexts(m.folder), QStringList({Msg(67) + "\n" + Model.CapFilePath}));
}

TEST_F(CapacityLoad, OnlyACapacityOfTheTypesOwnFilesIsOpened)
{
    // The file one folder up holds 999, and "/../../KX9-1" would lead exactly there if it were
    // joined to the path. The value serves as proof that this file was never read.
    m.write("dat/KX9-1.cap", qvl::test::crlf({"F300,999"}));
    m.write(QString(kDir) + "/kx9-2.CAP", qvl::test::crlf({"F300,222"}));
    struct Case {
        const char *capaForm;
        bool opened;
    };
    // The capacity must match a file in the type's own folder, whatever the case of its name.
    // Anything else, the empty text included, is handled as a missing file.
    const Case cases[] = {
        {"-2", true},         {"-1", true},           {"/../../KX9-1", false},
        {"-1/../-1", false},  {"-9", false},          {"", false},
    };
    for (const Case &c : cases) {
        m.folder.boxes.clear();
        // A refused case leaves the flag set, so it is put back before the next load.
        App.StartupAbort = false;
        Model.CurrentInverter.CapaForm = c.capaForm;
        LoadCapFile();
        EXPECT_EQ(App.StartupAbort, !c.opened) << c.capaForm;
        EXPECT_NE(cell(PD::Default, "F300"), "999") << c.capaForm;
        if (!c.opened) {
            EXPECT_EQ(boxTexts(m.folder), QStringList({Msg(7), Msg(85)})) << c.capaForm;
            ASSERT_EQ(boxes().fileRequests.size(), 1);
            EXPECT_EQ(boxes().fileRequests[0].filterIndex, 2);
            EXPECT_EQ(boxes().fileRequests[0].folder, App.TypeFolder);
        }
    }
}

TEST_F(CapacityLoad, AHandPickedCapacityFileMustBelongToTheType)
{
    // There is no KX9-7.cap, so the dialog is asked for and the scripted answer is used.
    Model.CurrentInverter.CapaForm = "-7";
    m.write("other/KX8-2.cap", qvl::test::crlf({"F300,1"}));
    m.folder.boxes.fileAnswers = {m.path("other/KX8-2.cap")};
    LoadCapFile();
    EXPECT_TRUE(App.StartupAbort);
    // The second message refuses the picked file, since its name begins with KX8 and not with the
    // loaded type.
    EXPECT_EQ(boxTexts(m.folder), QStringList({Msg(7), Msg(9)}));

    App.StartupAbort = false;
    m.folder.boxes.clear();
    m.write("other/kx9-0.75.cap", qvl::test::crlf({"F300,175"}));
    m.folder.boxes.fileAnswers = {m.path("other/kx9-0.75.cap")};
    LoadCapFile();
    EXPECT_FALSE(App.StartupAbort);
    EXPECT_EQ(App.CapFolder, m.path("other"));
    // The capacity is read back from the file name: what follows the type, up to the extension.
    // The type part matches in either case.
    EXPECT_EQ(Model.CurrentInverter.CapaForm, "-0.75");
    EXPECT_EQ(cell(PD::Default, "F300"), "175");
}

class WorkingValues : public TypeLoad {
protected:
    void SetUp() override
    {
        TypeLoad::SetUp();
        // An index of 1 means that the column beside it names another parameter, and -1 means
        // minus that parameter's value. So 0002 refers to 0003 and that to 0001, which holds 50.
        writeInv({"0001,0,50,F1,T,,2,0,0,1000,0,0,#,1,EEP,0", "0002,1,0003,F2,T,,2,0,1,0001,1,0001,#,1,EEP,0",
                  "0003,1,0001,F3,T,,2,0,0,1000,-1,0001,#,1,EEP,0", "0004,0,-50,F4,T,,2,0,0,1000,-1,0004,#,1,EEP,0",
                  "FB07,0,100,FB07,Type,,2,0,0,65535,0,0,,,,8", "fb0a,0,5,FB0A,Area,,2,0,0,65535,0,0,,,,8",
                  "FB05,0,0,FB05,Capa,,2,0,0,65535,0,0,,,,8", "FB08,0,0,FB08,CPU,,2,0,0,65535,0,0,,,,8"});
        // FB06 has no row in this table. The line passes without a message, and its 2 still
        // reaches the list of identification values.
        writeCap({"FB05,4", "FB06,2"});
        LoadInvTable();
        LoadCapFile();
    }
};

TEST_F(WorkingValues, ComeFromShipmentValuesLimitsAndTheIdentificationOfTheType)
{
    ASSERT_TRUE(InitUParaTable());
    EXPECT_EQ(up().RowCount(), Model.ParaLastIndex + 2);
    EXPECT_EQ(up().Row(0), UParaHeadings);
    struct Case {
        const char *comNo, *value, *high, *low;
    };
    // For 0003 the lower limit is minus the 50 of 0001. 0004 names itself, which is no circle
    // because the limit is taken from the value: minus -50 gives 50.
    const Case cases[] = {
        {"0001", "50", "1000", "0"},
        {"0002", "50", "50", "50"},     // a chain of two references; limits by reference
        {"0003", "50", "1000", "-50"},  // LIndex -1: minus the referenced value
        {"0004", "-50", "1000", "50"},  // minus a negative value
        {"FB07", "9", "65535", "0"},    // the type number of type.xml
        {"fb0a", "5", "65535", "0"},    // type.xml says -1: the shipment value stays
        {"FB05", "4", "65535", "0"},    // the capacity number of the capacity file
        {"FB08", "1", "65535", "0"},
    };
    for (const Case &c : cases) {
        const int row = FindParameterIndex(c.comNo) + 1;
        ASSERT_GT(row, 0) << c.comNo;
        EXPECT_EQ(up().Cells(UP::Value, row), c.value) << c.comNo;
        EXPECT_EQ(up().Cells(UP::HValue, row), c.high) << c.comNo;
        EXPECT_EQ(up().Cells(UP::LValue, row), c.low) << c.comNo;
        // The state columns between these two start at "0" in each row; the No column holds the
        // index, one less than the grid row.
        for (int col = UP::ChangeIndex; col <= UP::CommErrIndex; ++col)
            EXPECT_EQ(up().Cells(col, row), "0");
        EXPECT_EQ(up().Cells(UP::No, row), QString::number(row - 1));
    }
    // The order is that of type.xml. FB05 appears once although two entries name it, and its value
    // is the 4 of the capacity file, not the 0 written there.
    EXPECT_THAT(MainData.ParaNoList, ElementsAre("FB07", "FB08", "FB0A", "FB05", "FB06"));
    EXPECT_THAT(MainData.ParaValueList, ElementsAre("9", "1", "-1", "4", "2"));
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(WorkingValues, ADIndexThatIsNoNumberIsReportedToTheCaller)
{
    // Grid row 4 is parameter 0004. The work stops at this row: 0003 above is finished, this one
    // has no value, and the row below has not even its number.
    Model.Parameters->ParaDat.Cells(PD::DIndex, 4) = "x";
    EXPECT_FALSE(InitUParaTable());
    // The failure is told only by the return value and the box; the start-up flag is left to the
    // caller.
    EXPECT_FALSE(App.StartupAbort);
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(boxes().shown[0].request.text, Model.InvalidInputMessage);
    EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Error);
    EXPECT_EQ(up().Cells(UP::Value, 3), "50");
    EXPECT_EQ(up().Cells(UP::Value, 4), "");
    EXPECT_EQ(up().Cells(UP::No, 5), "");
}

TEST_F(WorkingValues, ABrokenReferenceGivesErrorWithMessage32)
{
    // Grid row 2 is parameter 0002. The self-reference has to be detected, or following it would
    // not end. The row then shows "Error." and the routine still succeeds, unlike with a bad
    // DIndex.
    Model.Parameters->ParaDat.Cells(PD::Default, 2) = "0002"; // 0002 refers to itself
    ASSERT_TRUE(InitUParaTable());
    EXPECT_EQ(up().Cells(UP::Value, 2), "Error.");
    EXPECT_EQ(boxTexts(m.folder), QStringList({Msg(32)}));
}

} // namespace
