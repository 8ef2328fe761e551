// The catalogue of installed type folders: which folders count, the split of
// the type name, the sorted order, the folder lookup and the CPU list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/TypeData.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "TypeTestSupport.h"

using namespace qvl;
using qvl::test::ModelFolder;
using qvl::test::paraNo;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Small type folders are written to disk, a scan turns them into lists, and the lists and lookups
// are compared with what was written. I_TypeFormSet() scans into the shared MainData, while
// TypeFolderScan() fills a CatalogueLists of the caller's own. The lookups by type form and CPU
// label answer "0" when nothing matches. The CPU, type number and capacity lists are drawn from
// the scanned catalogue, so the scan has to come first.
QStringList folderNames(const QList<typeFolderInf> &list)
{
    QStringList out;
    for (const typeFolderInf &t : list)
        out.append(t.Folder);
    return out;
}

// SetUp only writes the folders and does not scan. Some tests depend on that: one lets the lookup
// do the first scan, another checks that MainData stays empty.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString cpu = QStringLiteral("CPU");
        // The three arguments are the kind of entry, its value and the communication number. The
        // CPU value 100 ends up in CpuNo; of a CPUrev entry the value goes to CpuRev and the
        // number to CpuRevText.
        m.writeType("KX120_V100", "KX120(V100)", {paraNo(cpu, "100", "FB08"), paraNo("CPUrev", "2", "FB09")});
        m.writeType("KX120_V101", "KX120(V101)", {paraNo(cpu, "101", "FB08"), paraNo("CPUrev", "3", "FB09")});
        m.writeType("KX90A_V200", "KX90(A)(V200)", {paraNo(cpu, "200", "FB08"), paraNo("CPUrev", "1", "REV1")});
        // The folder name is free and the model prefix of the type name is accepted in lower case.
        // Without CPU entries the CPU fields stay empty.
        m.writeType("low_V300", "kx55(V300)");
        // Two folders with the same type form and CPU label, to show which one the lookup takes.
        m.writeType("KX140_a", "KX140(V100)");
        m.writeType("KX140_b", "KX140(V100)");
        // Names of the data files in another case.
        m.write("dat/KX150_V100/TYPE.XML", qvl::test::typeXml("KX150(V100)", {}));
        m.write("dat/KX150_V100/info.INI", QStringList{"[Setup]"});
        // Not listed: no Info.ini; a name without the model prefix; a type.xml
        // the parser rejects (scanned before the others); no Type element.
        m.write("dat/KX130_V100/type.xml", qvl::test::typeXml("KX130(V100)", {}));
        m.writeType("AB100_V100", "AB100(V100)");
        m.write("dat/AAA_broken/type.xml", QByteArray("<InverterType><Type Name=\"KX160(V1)\">"));
        m.write("dat/AAA_broken/Info.ini", QStringList{"[Setup]"});
        m.write("dat/KX170_V1/type.xml", QByteArray("<InverterType><Other Name=\"KX170(V1)\"/></InverterType>"));
        m.write("dat/KX170_V1/Info.ini", QStringList{"[Setup]"});
        // A plain file beside the folders must not be taken for a type.
        m.write("dat/readme.txt", QStringList{"not a folder"});
    }

    ModelFolder m;
};

TEST_F(Catalogue, ListsEveryTypeFolderSortedByFolderNameDescending)
{
    I_TypeFormSet();
    // Seven of the eleven folders count. The order follows character codes: "l" is greater than
    // "K", and "KX9" greater than "KX1".
    EXPECT_THAT(folderNames(MainData.TypeFolderList),
                ElementsAre("low_V300", "KX90A_V200", "KX150_V100", "KX140_b", "KX140_a", "KX120_V101",
                            "KX120_V100"));
    // KX120 and KX140 have two folders each but appear once. The base name drops the bracketed
    // part, so "KX90(A)" gives "KX90".
    EXPECT_THAT(MainData.I_TypeForm, UnorderedElementsAre("KX120", "KX140", "KX150", "KX90(A)", "kx55"));
    EXPECT_THAT(MainData.I_TypeBase, UnorderedElementsAre("KX120", "KX140", "KX150", "KX90", "kx55"));
    EXPECT_EQ(MainData.DataFolderName, "\\dat");
    EXPECT_TRUE(m.folder.boxes.shown.isEmpty());

    // The positions 1 and 3 used below rest on the sorted order checked above.
    const typeFolderInf &kx90 = MainData.TypeFolderList[1];
    EXPECT_EQ(kx90.TypeForm, "KX90(A)");
    EXPECT_EQ(kx90.CpuVer, "V200");
    EXPECT_EQ(kx90.CpuNo, "200");
    EXPECT_EQ(kx90.CpuRevText, "REV1");
    EXPECT_EQ(kx90.CpuRev, "1");
    // A folder scanned after one with CPU entries does not inherit them.
    const typeFolderInf &kx140 = MainData.TypeFolderList[3];
    EXPECT_EQ(kx140.CpuNo, "");
    EXPECT_EQ(kx140.CpuRev, "");
}

TEST_F(Catalogue, ABrokenTypeXmlSkipsOnlyItsFolderAndIsLogged)
{
    I_TypeFormSet();
    EXPECT_EQ(GetTypeFolder("KX160", "V1"), "0");
    EXPECT_EQ(GetTypeFolder("KX120", "V100"), "KX120_V100");
    // The broken folder is named in the log only; no message box interrupts the user and the other
    // folders stay usable.
    EXPECT_TRUE(loggedLines().join('\n').contains("AAA_broken"));
    EXPECT_TRUE(m.folder.boxes.shown.isEmpty());
}

TEST_F(Catalogue, GetTypeFolderMatchesTypeFormAndCpuLabelExactly)
{
    struct Case {
        const char *typeForm, *cpuVer, *folder;
    };
    // Scanning accepts a lower-case prefix, as kx55 shows, but the lookup is exact: "kx120" does
    // not find KX120.
    const Case cases[] = {
        {"KX120", "V101", "KX120_V101"},
        {"KX120", "V100", "KX120_V100"},
        {"KX90(A)", "V200", "KX90A_V200"},
        {"KX140", "V100", "KX140_b"}, // two folders: the greater name wins
        {"kx55", "V300", "low_V300"},
        {"KX150", "V100", "KX150_V100"},
        {"KX120", "V999", "0"},
        {"kx120", "V101", "0"},
        {"KX130", "V100", "0"}, // no Info.ini
        {"AB100", "V100", "0"}, // not a KX type
        {"KX170", "V1", "0"},   // no Type element
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetTypeFolder(c.typeForm, c.cpuVer), c.folder) << c.typeForm << " " << c.cpuVer;
    // The lookup scanned on its own, the catalogue being empty.
    EXPECT_FALSE(MainData.TypeFolderList.isEmpty());
}

TEST_F(Catalogue, ARescanReplacesTheListsAndTheCpuListFollowsTheSortedOrder)
{
    I_TypeFormSet();
    // Leftovers from an earlier selection. They run parallel to the old type list, so a rescan has
    // to empty them.
    MainData.I_TypeNo = {"1", "2"};
    MainData.I_AreaNo = {"1"};
    // Without its Info.ini the folder no longer counts, which leaves six of the seven.
    m.remove("dat/KX120_V100/Info.ini");
    I_TypeFormSet();
    EXPECT_EQ(MainData.TypeFolderList.size(), 6);
    EXPECT_TRUE(MainData.I_TypeNo.isEmpty());
    EXPECT_TRUE(MainData.I_AreaNo.isEmpty());

    // Written again without a CPUrev entry, so its revision must now be empty and not the former
    // 2.
    m.writeType("KX120_V100", "KX120(V100)", {paraNo("CPU", "100", "FB08")});
    I_TypeFormSet();
    MainData.I_CpuForm_M = {"V0"};
    I_CpuFormSet("KX120");
    EXPECT_THAT(MainData.I_CpuForm, ElementsAre("V101", "V100"));
    EXPECT_THAT(MainData.I_CpuNo, ElementsAre("101", "100"));
    EXPECT_THAT(MainData.I_CpuRev, ElementsAre("3", ""));
    // I_CpuForm is replaced by the call, while I_CpuForm_M is added to: "V0" stays in front.
    EXPECT_THAT(MainData.I_CpuForm_M, ElementsAre("V0", "V101", "V100"));
    I_CpuFormSet("KX999");
    EXPECT_TRUE(MainData.I_CpuForm.isEmpty());
}

TEST_F(Catalogue, TheStartUpFormsListsScanTheirOwnDataFolder)
{
    // The helper writes below dat, so "../types" lands beside it in the program folder.
    m.writeType("../types/KX200_V1", "KX200(V1)");
    CatalogueLists own;
    // With false as the last argument the list of base names is left empty.
    ASSERT_TRUE(TypeFolderScan(own, "\\types", false));
    EXPECT_THAT(own.I_TypeForm, ElementsAre("KX200"));
    EXPECT_TRUE(own.I_TypeBase.isEmpty());
    EXPECT_EQ(TypeFolderOf(own, "KX200", "V1"), "KX200_V1");
    // KX120 is installed under dat, not under the folder this list was scanned from, so the list
    // does not know it.
    EXPECT_EQ(TypeFolderOf(own, "KX120", "V101"), "0");
    EXPECT_TRUE(MainData.TypeFolderList.isEmpty());

    CatalogueLists empty;
    EXPECT_EQ(TypeFolderOf(empty, "KX200", "V1"), "0"); // never rescans
}

TEST_F(Catalogue, DataFolderComesFromTheProgramIniAndStaysInsideTheProgramFolder)
{
    m.writeType("../types/KX200_V1", "KX200(V1)", {paraNo("Type", "200", "FB07"), paraNo("CapaInit", "0", "FB05")});
    m.write("types/KX200_V1/KX200-1.cap", QStringList{"FB05,3"});
    struct Case {
        const char *df;
        QStringList typeForms;
    };
    // The folder is found without regard to case. A missing folder and paths that lead out of the
    // program folder give an empty list, not an error.
    const Case cases[] = {
        {"\\types", {"KX200"}},
        {"\\TYPES", {"KX200"}},
        {"\\missing", {}},
        {"\\..\\..", {}},
        {"/etc", {}},
    };
    for (const Case &c : cases) {
        m.write("QARVELT.ini", QStringList{"[Options]", QStringLiteral("DF=") + c.df});
        I_TypeFormSet();
        EXPECT_EQ(MainData.I_TypeForm, c.typeForms) << c.df;
        // The setting is kept as written, even when nothing could be listed from it.
        EXPECT_EQ(MainData.DataFolderName, c.df);
    }

    // The list routines read the folders of the catalogue they were given.
    m.write("QARVELT.ini", QStringList{"[Options]", "DF=\\types"});
    I_TypeFormSet();
    I_TypeNoSet();
    // The 200 comes from the Type entry and the capacity number 3 below from the line "FB05,3" of
    // the capacity file, both under the folder set by DF.
    EXPECT_THAT(MainData.I_TypeNo, ElementsAre("200"));
    EXPECT_EQ(I_CapaChk("KX200", "V1"), 1);
    EXPECT_THAT(MainData.I_CapaNo, ElementsAre("3"));
}

TEST(CatalogueWithoutRoot, IsEmptyAndFindsNoFolder)
{
    // The test writes nothing into the folder. The lookup still answers "0", and the scan reports
    // the absent root by returning false.
    ModelFolder m;
    I_TypeFormSet();
    EXPECT_TRUE(MainData.TypeFolderList.isEmpty());
    EXPECT_TRUE(MainData.I_TypeForm.isEmpty());
    EXPECT_EQ(GetTypeFolder("KX120", "V101"), "0");
    CatalogueLists own;
    EXPECT_FALSE(TypeFolderScan(own, "\\dat", true));
}

TEST(CatalogueTypeName, SplitsAtTheLastCpuLabel)
{
    struct Case {
        const char *name, *typeForm, *cpuVer, *base;
    };
    // The last bracket with a CPU label is split off and the rest is the type form; the base name
    // ends at the first bracket. "KX1(V2)(V3)" gives "KX1(V2)", "V3" and "KX1".
    const Case cases[] = {
        {"KX120(V101)", "KX120", "V101", "KX120"},
        {"KX90(A)(V200)", "KX90(A)", "V200", "KX90"},
        {"KX120", "KX120", "", "KX120"},
        {"kx120(V101)", "kx120", "V101", "kx120"},
        {"KX1(V2)(V3)", "KX1(V2)", "V3", "KX1"},
    };
    for (const Case &c : cases) {
        // A new folder for each case, since the catalogue must hold exactly one type. The folder
        // name "T" shows that the split uses only the name in type.xml.
        ModelFolder m;
        m.writeType("T", c.name);
        I_TypeFormSet();
        ASSERT_EQ(MainData.TypeFolderList.size(), 1) << c.name;
        EXPECT_EQ(MainData.TypeFolderList[0].TypeForm, c.typeForm) << c.name;
        EXPECT_EQ(MainData.TypeFolderList[0].CpuVer, c.cpuVer) << c.name;
        EXPECT_THAT(MainData.I_TypeBase, ElementsAre(c.base)) << c.name;
    }
}

TEST(CatalogueOrder, FolderDescendingComparesCharacterCodes)
{
    typeFolderInf a, b;
    a.Folder = "KX120_V101";
    b.Folder = "KX120_V100";
    // True means that the first folder goes before the second, so the greater name leads.
    EXPECT_TRUE(FolderDescending(a, b));
    EXPECT_FALSE(FolderDescending(b, a));
    a.Folder = "kx";
    b.Folder = "KX";
    EXPECT_TRUE(FolderDescending(a, b));
    b.Folder = "kx";
    // Equal names must give false in both directions, as a sort needs a strict order.
    EXPECT_FALSE(FolderDescending(a, b));
}

} // namespace
