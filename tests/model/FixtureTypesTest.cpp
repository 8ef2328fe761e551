// The odd and broken type roots of tests/fixtures/types, each used as the
// program folder's data folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/MessageService.h"
#include "TypeTestSupport.h"

using namespace qvl;
using qvl::test::ModelFolder;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Scans a root that mixes sound and broken type folders, then checks the catalogue and the folder
// lookup built on it. The folders come out in descending order of name, while the base types are
// compared without regard to order. A type and CPU version that match no folder give "0" instead
// of an empty text. A broken folder is left out silently, so no box may have been shown.
TEST(FixtureCatalogue, ListsOnlyTheSoundTypeFolders)
{
    ModelFolder m;
    m.useFixtureRoot("catalogue");
    I_TypeFormSet();
    QStringList folders;
    for (const typeFolderInf &t : MainData.TypeFolderList)
        folders << t.Folder;
    EXPECT_THAT(folders, ElementsAre("SameCpu_B", "SameCpu_A", "NoCpuLabel", "LowerKx", "KX90A_V200", "KX120_V101",
                                     "KX120_V100"));
    EXPECT_THAT(MainData.I_TypeBase, UnorderedElementsAre("KX120", "KX90", "KX60", "kx70", "KX80"));
    EXPECT_EQ(GetTypeFolder("KX60", "V300"), "SameCpu_B");
    EXPECT_EQ(GetTypeFolder("KX80", ""), "NoCpuLabel");
    EXPECT_EQ(GetTypeFolder("kx70", "V105"), "LowerKx");
    EXPECT_EQ(GetTypeFolder("KX120", "V102"), "0");
    EXPECT_EQ(GetTypeFolder("KX55", "V100"), "0");
    // Index 5 is KX120_V101 in the order checked above, so a change to the sorting breaks this
    // line as well.
    const typeFolderInf &v101 = MainData.TypeFolderList[5];
    EXPECT_EQ(v101.CpuNo, "101");
    EXPECT_EQ(v101.CpuRevText, "FE09");
    EXPECT_EQ(v101.CpuRev, "3");
    EXPECT_TRUE(m.folder.boxes.shown.isEmpty());
}

// Loads one fixture folder after another into the same model. The data root has to be chosen
// before I_TypeFormSet, which builds the type catalogue from it.
class FixtureLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.useFixtureRoot("loader");
        I_TypeFormSet();
    }
    void load(const QString &folder, const QString &typeForm)
    {
        // Boxes of the previous folder are dropped first, so that a count taken after load belongs
        // to this folder alone. The selection must come before the two loaders, which work on the
        // selected type.
        m.folder.boxes.clear();
        m.select(folder, typeForm, "V100", "-0.4");
        LoadInvTable();
        LoadCapFile();
    }
    QString cell(int col, const char *comNo) const
    {
        // A parameter that was not loaded gives a marker text of its own, so it cannot be mistaken
        // for one whose cell is empty. The heading row again makes the grid row one more than the
        // index.
        const int j = FindParameterIndex(comNo);
        return j < 0 ? QStringLiteral("<missing>") : Model.Parameters->ParaDat.Cells(col, j + 1);
    }

    ModelFolder m;
};

TEST_F(FixtureLoader, EachFolderShowsItsRule)
{
    struct Cell {
        const char *comNo;
        int col;
        const char *text;
    };
    // The boxes field is the exact number of message boxes that loading may show, so an unexpected
    // warning fails the case too.
    struct Case {
        const char *folder, *typeForm;
        QList<Cell> cells;
        int boxes;
    };
    // In TooFewFields 0002 is missing and 0003 has the position 1: a dropped line leaves no gap in
    // the numbering, and it costs one box. ShortLineEnd loses 0003 without any box. In
    // EmptyDefaults the display format decides the multiplier, "#" going with 1 and "#.#" with 10.
    const Case cases[] = {
        {"QuotedFields", "KXQ",
         {{"0002", PD::FTitle, "Speed, max"}, {"0003", PD::FTitle, "Panel \"RUN\" key"},
          {"0004", PD::FTitle, "Motor's rated current"}, {"0005", PD::FTitle, "Speed"}, {"0005", PD::Unit, "max"},
          {"0006", PD::FTitle, "Speed"}, {"0006", PD::Unit, "Hz"}, {"0007", PD::Unit, "%, rated"},
          {"0008", PD::Flag, "0"}, {"0008", PD::Memory, "EEP"}},
         0},
        {"EmptyDefaults", "KXE",
         {{"0001", PD::TMul, "#"}, {"0001", PD::Mul, "1"}, {"0001", PD::Memory, "-"}, {"0002", PD::Default, "7"},
          {"0002", PD::FTitle, "Blanks around fields"}, {"0002", PD::TMul, "#.#"}, {"0002", PD::Mul, "10"},
          {"0002", PD::Memory, "EEP"}, {"0003", PD::Memory, "RAM"}},
         0},
        {"LinkPairs", "KXL",
         {{"F002", PD::High, "3000"}, {"F003", PD::High, "0"}, {"F004", PD::High, "3000"}, {"F004", PD::Low, "0"},
          {"F005", PD::High, "77"}, {"F006", PD::High, "3000"}, {"F006", PD::Low, "100"},
          {"F008", PD::Default, "3000"}, {"F001", PD::Default, "9999"}},
         0},
        {"QuickMarks", "KXK",
         {{"0001", PD::Quick, "1"}, {"0002", PD::Quick, "0"}, {"0003", PD::Quick, "2"}, {"0004", PD::Quick, "0"},
          {"0005", PD::Quick, "1"}, {"0006", PD::Quick, "0"}, {"0005", PD::High, "9"}},
         0},
        {"CvMarks", "KXV",
         {{"0001", PD::CurrentVoltIndex, "C"}, {"A002", PD::CurrentVoltIndex, "V"},
          {"0003", PD::CurrentVoltIndex, "X"}, {"0004", PD::CurrentVoltIndex, ""}},
         0},
        {"LinkColumnOutOfRange", "KXO", {{"0005", PD::High, "42"}, {"0002", PD::High, "9"}}, 1},
        {"TooFewFields", "KXF", {{"0001", PD::No, "0"}, {"0003", PD::No, "1"}, {"0002", PD::No, "<missing>"}}, 1},
        {"ShortLineEnd", "KXS", {{"0002", PD::No, "1"}, {"0003", PD::No, "<missing>"}}, 0},
    };
    for (const Case &c : cases) {
        load(c.folder, c.typeForm);
        // Even the folders that show a box are loaded as far as possible; none of them ends the
        // start-up.
        EXPECT_FALSE(App.StartupAbort) << c.folder;
        for (const Cell &x : c.cells)
            EXPECT_EQ(cell(x.col, x.comNo), x.text) << c.folder << " " << x.comNo << " col " << x.col;
        EXPECT_EQ(m.folder.boxes.shown.size(), c.boxes) << c.folder;
    }
}

TEST_F(FixtureLoader, UserRangeShortTablesAndBrokenReferences)
{
    load("ShortLineEnd", "KXS");
    // The last index counts from 0, so two parameters give 1. Each number in the list is followed
    // by a comma, the last one included.
    EXPECT_EQ(Model.ParaLastIndex, 1);
    EXPECT_EQ(Model.ComNoList, QByteArray("0001,0002,"));

    load("DispFE", "KXD");
    EXPECT_EQ(Model.UserParaLastIndex, 5);
    load("NoUserRange", "KXU");
    // -1 stands for a table without a user range.
    EXPECT_EQ(Model.UserParaLastIndex, -1);

    load("DIndexNotInteger", "KXN");
    // load cleared the boxes, so the single text expected here also shows that loading itself
    // raised no complaint; the bad reference is noticed only when the value table is set up.
    EXPECT_FALSE(InitUParaTable());
    EXPECT_EQ(m.folder.boxes.texts(), QStringList({Model.InvalidInputMessage}));

    load("DIndexLoop", "KXP");
    struct Case {
        const char *comNo, *value;
    };
    // The five parameters whose reference cannot be resolved give "Error." instead of looping
    // forever, each with one box. 0005 and 0006 lie in the same file and still resolve to 60, so
    // one bad chain does not spoil the others.
    const Case cases[] = {{"0001", "Error."}, {"0002", "Error."}, {"0003", "Error."}, {"0004", "Error."},
                          {"0008", "Error."}, {"0005", "60"},     {"0006", "60"}};
    for (const Case &c : cases) {
        m.folder.boxes.clear();
        EXPECT_EQ(GetShipmentValue(c.comNo), c.value) << c.comNo;
        // The value is wrapped in a QString so that the texts are compared and not the two
        // pointers.
        EXPECT_EQ(m.folder.boxes.texts().size(), QString(c.value) == "Error." ? 1 : 0) << c.comNo;
    }
}

class FixtureXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.useFixtureRoot("xml");
        I_TypeFormSet();
    }
    ModelFolder m;
};

TEST_F(FixtureXml, QueriesOnOddTypeDescriptions)
{
    QString value, text;
    // The fourth argument is an output this caller does not want, so null is passed for it.
    EXPECT_EQ(GetXmlPara("FreqComm", "KXX2", "V100", nullptr, &text), 1);
    EXPECT_EQ(text, "FA02");

    struct Sub {
        const char *property, *key;
        int result;
        const char *value;
    };
    // 1 means found, 0 means that no entry fits the key, and -1 is a failure. Key "7" falls
    // outside AUL_Val1 and gives 0, whereas "five" gives -1.
    const Sub subs[] = {
        {"AUL_Val1", "5", 1, "1"}, {"AUL_Val3", "3", 1, "3"}, {"AUL_Val1", "7", 0, "-"},
        {"AUL_Val5", "7", 1, "5"}, {"AUL_Val5", "8", -1, "-"}, {"AUL_Val1", "five", -1, "-"},
    };
    for (const Sub &s : subs) {
        // Set anew for every query, so the "-" expected after a 0 or -1 proves that the output is
        // written only on success.
        value = "-";
        EXPECT_EQ(GetXmlCapaSub(s.property, "KXX3", "V100", s.key, &value), s.result) << s.property << s.key;
        EXPECT_EQ(value, s.value) << s.property << s.key;
    }
    // Just the two queries that gave -1 show a box; finding nothing is no error.
    EXPECT_EQ(m.folder.boxes.shown.size(), 2);

    m.folder.boxes.clear();
    // The call fails, yet both lists keep the entries read, and they stay paired by position: FB07
    // with 41, FE08 with 100.
    EXPECT_EQ(GetXmlTypePara("KXX1", "V100", "-0.4", 1), -1);
    EXPECT_THAT(MainData.ParaNoList, ElementsAre("FB07", "FE08"));
    EXPECT_THAT(MainData.ParaValueList, ElementsAre("41", "100"));
    // Must stop the test on a mismatch, because the next line reads the first box.
    ASSERT_EQ(m.folder.boxes.shown.size(), 1);
    EXPECT_EQ(m.folder.boxes.shown[0].request.caption, "TMain::GetXmlTypePara");
}

TEST_F(FixtureXml, TypeAndAreaNumbersStayOnePerTypeForm)
{
    I_TypeNoSet();
    // The three lists run in parallel, and an index found in I_TypeForm is used in the other two
    // below. Unequal lengths would make those lookups meaningless, so the test ends here.
    ASSERT_EQ(MainData.I_TypeNo.size(), MainData.I_TypeForm.size());
    ASSERT_EQ(MainData.I_AreaNo.size(), MainData.I_TypeForm.size());
    const qsizetype noIds = MainData.I_TypeForm.indexOf("KXX4");
    const qsizetype two = MainData.I_TypeForm.indexOf("KXX7");
    const qsizetype twice = MainData.I_TypeForm.indexOf("KXX2");
    // indexOf gives -1 for a type form that was not listed, and that must not be used as an index.
    ASSERT_GE(noIds, 0);
    ASSERT_GE(two, 0);
    ASSERT_GE(twice, 0);
    // A type without numbers gets "99" for both instead of being skipped, which keeps the later
    // entries in step.
    EXPECT_EQ(MainData.I_TypeNo[noIds], "99");
    EXPECT_EQ(MainData.I_AreaNo[noIds], "99");
    EXPECT_EQ(MainData.I_TypeNo[two], "47"); // the first Type element, as the scan reads it
    EXPECT_EQ(MainData.I_AreaNo[two], "1");
    EXPECT_EQ(MainData.I_TypeNo[twice], "42");
}

TEST_F(FixtureXml, AnIdentificationValueOfMinusOneKeepsTheShipmentValue)
{
    m.select("IdMinusOne", "KXX5", "V100", "-0.4");
    LoadInvTable();
    LoadCapFile();
    // The values read below come from the table this call fills, and it needs the type and
    // capacity files loaded first.
    ASSERT_TRUE(InitUParaTable());
    EXPECT_EQ(GetParaValueText("FB07"), "77");
    EXPECT_EQ(GetParaValueText("FE08"), "100");
    EXPECT_EQ(GetParaValueText("0003"), "100");
}

// These tests query the type descriptions directly, so no folder is selected and no parameter
// table is loaded.
class FixtureCapacity : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.useFixtureRoot("capacity");
        I_TypeFormSet();
    }
    ModelFolder m;
};

TEST_F(FixtureCapacity, RangesCompareAsText)
{
    struct Case {
        const char *property, *capa;
        int result;
        const char *text;
    };
    // AUL_Val2 fits -1.5 and -11 but not -3.7. That holds only in text order, where "-1.5" comes
    // before "-11" and "-11" before "-3.7"; by size, 3.7 would lie between 1.5 and 11.
    const Case cases[] = {
        {"AUL_Val1", "-0.4", 1, "B"},  {"AUL_Val1", "-0.75", 1, "B"}, {"AUL_Val1", "-1.5", 1, "B"},
        {"AUL_Val1", "-3.7", 1, "A"},  {"AUL_Val1", "-11", 1, "A"},   {"AUL_Val2", "-1.5", 1, "C"},
        {"AUL_Val2", "-11", 1, "C"},   {"AUL_Val2", "-0.4", 0, ""},   {"AUL_Val2", "-3.7", 0, ""},
        {"AUL_Val3", "-3.7", 1, "D"},  {"AUL_Val4", "-0.75", 1, "E"}, {"AUL_Val4", "-1.5", 1, "F"},
    };
    for (const Case &c : cases) {
        QString text;
        EXPECT_EQ(GetXmlCapaPara(c.property, "KXCR", "V100", c.capa, nullptr, &text), c.result)
            << c.property << " " << c.capa;
        EXPECT_EQ(text, c.text) << c.property << " " << c.capa;
    }
    EXPECT_EQ(I_CapaChk("KXCR", "V100"), 1);
    // The capacity list is in the same text order, which puts -11 ahead of -3.7.
    EXPECT_THAT(MainData.I_CapaForm, ElementsAre("-0.4", "-0.75", "-1.5", "-11", "-3.7"));
}

TEST_F(FixtureCapacity, CapacityNumbersMissingOrEmpty)
{
    EXPECT_EQ(I_CapaChk("KXCM", "V100"), 1);
    EXPECT_THAT(MainData.I_CapaForm, ElementsAre("-0.4", "-0.75"));
    // The capacity without a number of its own is kept and gets "0", so forms and numbers still
    // match by position.
    EXPECT_THAT(MainData.I_CapaNo, ElementsAre("1", "0"));

    EXPECT_EQ(OpenCapfile("KXCE", "V100", "-0.75.cap", "FB05"), "");
    // The result is -1 because of the capacity with the empty number. That one is left out of all
    // three lists, while -0.4 remains usable.
    EXPECT_EQ(I_CapaChk("KXCE", "V100"), -1);
    EXPECT_THAT(MainData.I_CapaForm, ElementsAre("-0.4"));
    EXPECT_THAT(MainData.I_CapaNo, ElementsAre("1"));
    EXPECT_THAT(MainData.I_CapaArea, ElementsAre("0"));
}

} // namespace
