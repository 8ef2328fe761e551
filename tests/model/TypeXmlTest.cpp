// The type.xml queries, the type and area numbers of the catalogue, and the
// capacity list read from a type's capacity files.

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/TypeData.h"
#include "platform/MessageService.h"
#include "TypeTestSupport.h"

using namespace qvl;
using qvl::test::ModelFolder;
using qvl::test::paraNo;
using ::testing::ElementsAre;

namespace {

const QStringList kIdentity = {
    paraNo("Type", "120", "FB07"),     paraNo("CPU", "101", "FB08"),
    paraNo("CPUrev", "3", "FB09"),     paraNo("Area", "1", "FB0A"),
    paraNo("CapaDrive", "0", "FB05"),  paraNo("CapaInit", "0", "FB05"),
    paraNo("CapaArea", "0", "FB06"),
};

class TypeXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStringList entries = kIdentity;
        entries << paraNo("Twice", "first", "A") << paraNo("Twice", "second", " B ")
                << paraNo("AUL_Val1", "A", "HD") << paraNo("AUL_Val1", "B", "ND", "CapaStart=\"-0.4\" CapaEnd=\"-1.5\"")
                << paraNo("R", "default", "r") << paraNo("R", "in", "r", "CapaStart=\"-1\" CapaEnd=\"-2\"")
                << paraNo("Final", "in", "f", "CapaStart=\"-0.4\" CapaEnd=\"-1.5\"") << paraNo("Final", "later", "f")
                << paraNo("OnlyStart", "S", "s", "CapaStart=\"-9\"")
                << paraNo("Sub", "7", "s", "SubstitutedList=\" 3 , 5 \"")
                << paraNo("BadSub", "8", "s", "SubstitutedList=\"3,x\"")
                << QStringLiteral("<ParaNo Property=\"NoValue\">t</ParaNo>")
                << QStringLiteral("<!-- a comment between the entries -->");
        m.write("dat/KX120_V101/type.xml",
                qvl::test::typeXml("KX120(V101)", entries,
                                   " <Extra>\n  " + paraNo("ExtraProp", "e", "E1") + "\n </Extra>\n"));
        m.write("dat/KX120_V101/Info.ini", QStringList{"[Setup]"});
        I_TypeFormSet();
    }
    const ScriptedMessageService &boxes() const { return m.folder.boxes; }

    ModelFolder m;
};

TEST_F(TypeXml, GetXmlParaGivesTheLastMatchAndLooksIntoEveryTopLevelElement)
{
    struct Case {
        const char *property;
        int result;
        const char *value, *text;
    };
    const Case cases[] = {
        {"Twice", 1, "second", "B"},
        {"ExtraProp", 1, "e", "E1"},
        {"Type", 1, "120", "FB07"},
        {"type", 0, "untouched", "untouched"},
        {"Missing", 0, "untouched", "untouched"},
    };
    for (const Case &c : cases) {
        QString value = "untouched", text = "untouched";
        EXPECT_EQ(GetXmlPara(c.property, "KX120", "V101", &value, &text), c.result) << c.property;
        EXPECT_EQ(value, c.value) << c.property;
        EXPECT_EQ(text, c.text) << c.property;
    }
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(TypeXml, AMissingValueIsAnErrorOnlyWhereTheValueIsRead)
{
    QString text;
    EXPECT_EQ(GetXmlPara("NoValue", "KX120", "V101", nullptr, &text), 1);
    EXPECT_EQ(text, "t");
    EXPECT_TRUE(boxes().shown.isEmpty());

    QString value;
    EXPECT_EQ(GetXmlPara("NoValue", "KX120", "V101", &value), -1);
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(boxes().shown[0].request.caption, "TMain::GetXmlPara");
    EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Error);
}

TEST_F(TypeXml, GetXmlCapaParaHonoursTextRangesAndADefaultWithoutRange)
{
    struct Case {
        const char *property, *capaForm, *value;
    };
    const Case cases[] = {
        {"AUL_Val1", "-0.75", "B"},   {"AUL_Val1", "-0.4", "B"}, {"AUL_Val1", "-1.5", "B"},
        {"AUL_Val1", "-3.7", "A"},    {"R", "-11", "in"},        {"R", "-3", "default"},
        {"Final", "-0.75", "in"},     {"Final", "-3.7", "later"}, {"OnlyStart", "-0.4", "S"},
        {"Twice", "-0.4", "second"},
    };
    for (const Case &c : cases) {
        QString value;
        EXPECT_EQ(GetXmlCapaPara(c.property, "KX120", "V101", c.capaForm, &value), 1) << c.property << c.capaForm;
        EXPECT_EQ(value, c.value) << c.property << " " << c.capaForm;
    }
    EXPECT_EQ(GetXmlCapaPara("Missing", "KX120", "V101", "-0.4"), 0);
}

TEST_F(TypeXml, GetXmlCapaSubComparesWholeNumbers)
{
    QString value = "untouched";
    EXPECT_EQ(GetXmlCapaSub("Sub", "KX120", "V101", "5", &value), 1);
    EXPECT_EQ(value, "7");
    value = "untouched";
    EXPECT_EQ(GetXmlCapaSub("Sub", "KX120", "V101", "4", &value), 0);
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(boxes().shown.isEmpty());

    struct Case {
        const char *property, *key;
    };
    const Case errors[] = {{"Sub", "x"}, {"BadSub", "5"}};
    for (const Case &c : errors) {
        m.folder.boxes.clear();
        EXPECT_EQ(GetXmlCapaSub(c.property, "KX120", "V101", c.key, &value), -1) << c.property;
        ASSERT_EQ(boxes().shown.size(), 1) << c.property;
        EXPECT_EQ(boxes().shown[0].request.caption, "TMain::GetXmlCapaSub");
        EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Error);
    }
}

TEST_F(TypeXml, ATypeTheCatalogueDoesNotListGivesMinusOneWithoutABox)
{
    QString value;
    EXPECT_EQ(GetXmlPara("Type", "KX120", "V100", &value), -1);
    EXPECT_EQ(GetXmlCapaPara("Type", "KX120", "V100", "-0.4", &value), -1);
    EXPECT_EQ(GetXmlCapaSub("Sub", "KX120", "V100", "5", &value), -1);
    EXPECT_EQ(GetXmlTypePara("KX120", "V100", "-0.4", 2), -1);
    EXPECT_EQ(GetXmlCapaParaNo("KX120", "V100", 2), "0");
    EXPECT_EQ(OpenCapfile("KX120", "V100", "-0.4.cap", "FB05"), "0");
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(TypeXml, AFileTheParserRejectsShowsItsPathAndTheReason)
{
    m.write("dat/KX120_V101/type.xml", QByteArray("<InverterType>\n<Type Name=\"KX120(V101)\">\n"));
    const QString path = m.path("dat/KX120_V101/type.xml");
    const std::function<int()> queries[] = {
        [] { return GetXmlPara("Type", "KX120", "V101"); },
        [] { return GetXmlCapaPara("Type", "KX120", "V101", "-0.4"); },
        [] {
            QString v;
            return GetXmlCapaSub("Sub", "KX120", "V101", "5", &v);
        },
        [] { return GetXmlTypePara("KX120", "V101", "-0.4", 1); },
    };
    for (const auto &query : queries) {
        m.folder.boxes.clear();
        EXPECT_EQ(query(), -1);
        ASSERT_EQ(boxes().shown.size(), 1);
        const MessageRequest &r = boxes().shown[0].request;
        EXPECT_TRUE(r.text.startsWith(path + "\n\n")) << r.text.toStdString();
        EXPECT_GT(r.text.size(), path.size() + 2);
        EXPECT_EQ(r.caption, "Confirmation");
        EXPECT_EQ(r.icon, MsgIcon::Warning);
    }
}

TEST_F(TypeXml, GetXmlTypeParaListsTheIdentificationNumbers)
{
    m.write("dat/KX120_V101/KX120-0.4.cap", QStringList{"FB05,1", "FB06,7"});
    MainData.ParaNoList = {"KEEP"};
    MainData.ParaValueList = {"k"};
    EXPECT_EQ(GetXmlTypePara("KX120", "V101", "-0.4", 2), 0);
    EXPECT_THAT(MainData.ParaNoList, ElementsAre("KEEP", "FB07", "FB08", "FB09", "FB0A", "FB05", "FB05", "FB06"));
    EXPECT_THAT(MainData.ParaValueList, ElementsAre("k", "120", "101", "3", "1", "0", "0", "0"));

    MainData.ParaNoList.clear();
    MainData.ParaValueList.clear();
    EXPECT_EQ(GetXmlTypePara("KX120", "V101", "-0.4", 1), 0);
    EXPECT_THAT(MainData.ParaNoList, ElementsAre("FB07", "FB08", "FB09", "FB0A", "FB05", "FB06"));
    EXPECT_THAT(MainData.ParaValueList, ElementsAre("120", "101", "3", "1", "1", "7"));

    // A capacity form without a capacity file adds nothing of the capacity.
    MainData.ParaNoList.clear();
    MainData.ParaValueList.clear();
    EXPECT_EQ(GetXmlTypePara("KX120", "V101", "-9", 1), 0);
    EXPECT_EQ(MainData.ParaNoList.size(), 4);
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(TypeXml, GetXmlTypeParaRefusesAnEntryWithoutProperty)
{
    m.write("dat/KX120_V101/type.xml",
            qvl::test::typeXml("KX120(V101)", {paraNo("Type", "120", "FB07"), "<ParaNo Value=\"1\">FB08</ParaNo>",
                                               paraNo("Area", "1", "FB0A")}));
    EXPECT_EQ(GetXmlTypePara("KX120", "V101", "-0.4", 2), -1);
    EXPECT_THAT(MainData.ParaNoList, ElementsAre("FB07"));
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(boxes().shown[0].request.caption, "TMain::GetXmlTypePara");
    EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Error);
}

TEST(TypeNumbers, EveryTypeFormGetsItsTypeAndAreaNumberOr99)
{
    ModelFolder m;
    m.writeType("A_V1", "KXA(V1)", {paraNo("Area", "2", "FB0A"), paraNo("Type", "11", "FB07"),
                                    paraNo("Type", "12", "FB07")});
    m.writeType("B_V1", "KXB(V1)", {paraNo("CPU", "1", "FB08")});
    m.writeType("C_V1", "KXC(V1)", {paraNo("Type", "31", "FB07"), paraNo("Area", "3", "FB0A")});
    m.writeType("D_V1", "KXD(V1)", {paraNo("Type", "41", "FB07"), paraNo("Area", "4", "FB0A")});
    I_TypeFormSet();
    m.remove("dat/C_V1/type.xml");
    ASSERT_EQ(MainData.I_TypeForm.size(), 4);
    I_TypeNoSet();
    QStringList expectedTypes, expectedAreas;
    for (const QString &t : MainData.I_TypeForm) {
        if (t == "KXA") {
            expectedTypes << "11";
            expectedAreas << "2";
        } else if (t == "KXD") {
            expectedTypes << "41";
            expectedAreas << "4";
        } else {
            expectedTypes << "99"; // KXB names neither; KXC's type.xml has gone
            expectedAreas << "99";
        }
    }
    EXPECT_EQ(MainData.I_TypeNo, expectedTypes);
    EXPECT_EQ(MainData.I_AreaNo, expectedAreas);
    EXPECT_TRUE(m.folder.boxes.shown.isEmpty());
}

class CapacityList : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.writeType("KX120_V101", "KX120(V101)", kIdentity);
        m.write("dat/KX120_V101/KX120-0.4.cap", QStringList{"fb05 , 1 ", "FB06,2", "xxxx,0311,1,0300,2,40"});
        m.write("dat/KX120_V101/KX120-0.75.cap", QStringList{"no comma here", "FB06,5", "", "FB05,9"});
        m.write("dat/KX120_V101/kx120-2.2.CAP", QStringList{"FB05,4"});
        m.write("dat/KX120_V101/KX90-1.cap", QStringList{"FB05,8"});
        m.write("dat/KX120_V101/KX120(Eng).inv", QStringList{"x"});
        I_TypeFormSet();
    }
    ModelFolder m;
};

TEST_F(CapacityList, ListsEachCapacityFileWithItsNumberAndArea)
{
    EXPECT_EQ(I_CapaChk("KX120", "V101"), 1);
    EXPECT_THAT(MainData.I_CapaForm, ElementsAre("-0.4", "-0.75", "-2.2"));
    // -0.75 has no capacity number before its first empty line: "0".
    EXPECT_THAT(MainData.I_CapaNo, ElementsAre("1", "0", "4"));
    EXPECT_THAT(MainData.I_CapaArea, ElementsAre("2", "5", "0"));
    EXPECT_TRUE(m.folder.boxes.shown.isEmpty());

    EXPECT_EQ(OpenCapfile("KX120", "V101", "-0.4.cap", "FB05"), "1");
    EXPECT_EQ(OpenCapfile("KX120", "V101", "-0.75.cap", "FB05"), "0");
    EXPECT_EQ(OpenCapfile("KX120", "V101", "-9.cap", "FB05"), "0");
    EXPECT_EQ(OpenCapfile("KX120", "V101", "/../../KX120_V101/KX120-0.4.cap", "FB05"), "0");
    EXPECT_EQ(GetXmlCapaParaNo("KX120", "V101", 1), "FB05");
    EXPECT_EQ(GetXmlCapaParaNo("KX120", "V101", 3), "FB06");
    EXPECT_EQ(GetXmlCapaParaNo("KX120", "V101", 4), "");
}

TEST_F(CapacityList, AnEmptyCapacityNumberEndsTheListWithTheListsStillParallel)
{
    m.write("dat/KX120_V101/KX120-1.5.cap", QStringList{"FB05,", "FB06,3"});
    EXPECT_EQ(I_CapaChk("KX120", "V101"), -1);
    EXPECT_THAT(MainData.I_CapaForm, ElementsAre("-0.4", "-0.75"));
    EXPECT_EQ(MainData.I_CapaNo.size(), 2);
    EXPECT_EQ(MainData.I_CapaArea.size(), 2);
}

TEST_F(CapacityList, ATypeWithoutCapaInitListsNumberZeroAndATypeWithoutFilesIsEmpty)
{
    m.write("dat/KX120_V101/type.xml", qvl::test::typeXml("KX120(V101)", {paraNo("Type", "120", "FB07")}));
    EXPECT_EQ(I_CapaChk("KX120", "V101"), 1);
    EXPECT_THAT(MainData.I_CapaNo, ElementsAre("0", "0", "0"));
    EXPECT_EQ(GetXmlCapaParaNo("KX120", "V101", 2), "");

    EXPECT_EQ(I_CapaChk("KX999", "V1"), 1);
    EXPECT_TRUE(MainData.I_CapaForm.isEmpty());
}

TEST_F(CapacityList, AnUnreadableTypeXmlEndsTheListWithAnErrorBox)
{
    m.write("dat/KX120_V101/type.xml", QByteArray("<broken"));
    EXPECT_EQ(I_CapaChk("KX120", "V101"), -1);
    EXPECT_TRUE(MainData.I_CapaForm.isEmpty());
    EXPECT_TRUE(MainData.I_CapaNo.isEmpty());
    ASSERT_EQ(m.folder.boxes.shown.size(), 1);
    const MessageRequest &r = m.folder.boxes.shown[0].request;
    EXPECT_TRUE(r.text.startsWith(m.path("dat/KX120_V101/type.xml") + "\n\n"));
    EXPECT_EQ(r.caption, "Confirmation");
    EXPECT_EQ(r.icon, MsgIcon::Error);
}

TEST_F(CapacityList, TheStartUpFormsListsUseTheirOwnCatalogue)
{
    CatalogueLists own;
    ASSERT_TRUE(TypeFolderScan(own, "\\dat", false));
    CapaListStyle style{"Ttype::I_CapaChk2", "Ttype::OpenCapfile", ""};
    EXPECT_EQ(CapaChkIn(own, "\\dat", "KX120", "V101", style), 1);
    EXPECT_THAT(own.I_CapaForm, ElementsAre("-0.4", "-0.75", "-2.2"));
    EXPECT_THAT(own.I_CapaNo, ElementsAre("1", "0", "4"));
    EXPECT_TRUE(MainData.I_CapaForm.isEmpty());
    EXPECT_EQ(CapaParaNoIn(own, "\\dat", "KX120", "V101", 3, nullptr), "FB06");
}

TEST_F(CapacityList, TheStartUpFormsReaderGivesAnEmptyTextOnAReadError)
{
    CatalogueLists own;
    ASSERT_TRUE(TypeFolderScan(own, "\\dat", false));
    CapaListStyle style{"Ttype::I_CapaChk2", "Ttype::OpenCapfile", ""};
    const QString unreadable = m.path("dat/KX120_V101/KX120-0.4.cap");
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    QFile probe(unreadable);
    if (probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with rights that read any file";
    EXPECT_EQ(OpenCapfileIn(own, "\\dat", "KX120", "V101", "-0.4.cap", "FB05", style), "");
    ASSERT_EQ(m.folder.boxes.shown.size(), 1);
    EXPECT_EQ(m.folder.boxes.shown[0].request.caption, "Ttype::OpenCapfile");
    EXPECT_EQ(CapaChkIn(own, "\\dat", "KX120", "V101", style), -1);
    EXPECT_TRUE(own.I_CapaForm.isEmpty());
}

} // namespace
