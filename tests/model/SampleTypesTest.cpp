// The drive types shipped in data/dat, end to end: the catalogue lists them,
// their identification and capacity lists come from type.xml and the
// capacity files, and each loads into the parameter model without a message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "state/AppState.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/Paths.h"
#include "support/ProgramFolder.h"
#include "support/SampleDriveData.h"
#include "TypeTestSupport.h"

using namespace qvl;
using qvl::test::ProgramFolder;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Every test works on the global App, Model and MainData, which SetUp prepares with a new
// parameter form and a scan of the catalogue. Tests of the catalogue read MainData straight away.
// Tests of a loaded type go through load(), which runs table, capacity file and working values in
// that order, because each stage builds on the rows the one before left. Rows are then looked up
// by communication number, and the recorded message boxes show whether a stage complained.
class SampleTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage("English");
        NewParameters()->FormCreate();
        I_TypeFormSet();
    }

    // What the start-up does for a chosen type: paths from the catalogue, then the three loaders.
    bool load(const QString &typeForm, const QString &cpuVer, const QString &capaForm)
    {
        // A pair that matches no folder gives "0", so the path becomes dat/0 and the failure only
        // shows in LoadInvTable as a missing table.
        const QString folder = GetTypeFolder(typeForm, cpuVer);
        App.TypeFolder = joinPath(folder_.path(), "dat/" + folder);
        App.CapFolder = App.TypeFolder;
        App.TypeInfoIniPath = App.TypeFolder + "/Info.ini";
        Model.CurrentInverter.TypeForm = typeForm;
        Model.CurrentInverter.CpuVer = cpuVer;
        Model.CurrentInverter.CapaForm = capaForm;
        // A test may load several types in turn; the form is made anew so that the next type does
        // not start on the rows of the last.
        NewParameters()->FormCreate();
        LoadInvTable();
        // The loaders report failure through App.StartupAbort, so it is looked at after each one,
        // before the next works on a table that is not there.
        if (App.StartupAbort)
            return false;
        LoadCapFile();
        if (App.StartupAbort)
            return false;
        return InitUParaTable();
    }
    // Grid row 0 holds the headings, so index n is row n + 1. An unknown number has index -1 and
    // therefore reads the heading text, which makes the comparison fail visibly.
    QString pd(int col, const char *comNo) const
    {
        return Model.Parameters->ParaDat.Cells(col, FindParameterIndex(comNo) + 1);
    }

    ProgramFolder folder_;
};

TEST_F(SampleTypes, TheCatalogueListsTheThreeTypes)
{
    QStringList folders;
    for (const typeFolderInf &t : MainData.TypeFolderList)
        folders << t.Folder;
    // The order is descending by folder name, character by character: "KX9" comes before "KX1",
    // and V101 before V100.
    EXPECT_THAT(folders, ElementsAre("KX90A_V200", "KX120_V101", "KX120_V100"));
    EXPECT_THAT(MainData.I_TypeForm, UnorderedElementsAre("KX120", "KX90(A)"));
    EXPECT_THAT(MainData.I_TypeBase, UnorderedElementsAre("KX120", "KX90"));
    EXPECT_EQ(MainData.TypeFolderList[1].CpuNo, "101");
    EXPECT_EQ(MainData.TypeFolderList[1].CpuRevText, "FE09");
    // The revision stays the text of type.xml, here a range and not one number; the loaded table
    // shows 3 for FE09 in a later test.
    EXPECT_EQ(MainData.TypeFolderList[1].CpuRev, "0-9");

    I_TypeNoSet();
    // The order of I_TypeForm is left open above, so the expected number is chosen by name.
    // I_TypeNo and I_AreaNo run parallel to I_TypeForm.
    for (qsizetype i = 0; i < MainData.I_TypeForm.size(); ++i) {
        const bool kx120 = MainData.I_TypeForm[i] == "KX120";
        EXPECT_EQ(MainData.I_TypeNo[i], kx120 ? "120" : "90");
        EXPECT_EQ(MainData.I_AreaNo[i], "1");
    }
    I_CpuFormSet("KX120");
    EXPECT_THAT(MainData.I_CpuForm, ElementsAre("V101", "V100"));
    EXPECT_TRUE(folder_.boxes.shown.isEmpty());
}

TEST_F(SampleTypes, CapacityListsComeFromTheCapacityFiles)
{
    // A result of 1 means success. The three lists are parallel and are replaced by the next call,
    // as the second type below shows.
    EXPECT_EQ(I_CapaChk("KX120", "V101"), 1);
    EXPECT_THAT(MainData.I_CapaForm, ElementsAre("-0.4", "-0.75", "-1.5", "-2.2", "-3.7"));
    EXPECT_THAT(MainData.I_CapaNo, ElementsAre("1", "2", "3", "4", "5"));
    EXPECT_THAT(MainData.I_CapaArea, ElementsAre("0", "0", "0", "0", "0"));

    EXPECT_EQ(I_CapaChk("KX90(A)", "V200"), 1);
    EXPECT_THAT(MainData.I_CapaForm, ElementsAre("-20P4", "-20P7", "-21P5", "-40P4", "-40P7"));
    // The numbers start again at 1 with "-40P4", so a number identifies a capacity only together
    // with its area: 1 in area 2 is "-20P4", 1 in area 4 is "-40P4".
    EXPECT_THAT(MainData.I_CapaNo, ElementsAre("1", "2", "3", "1", "2"));
    EXPECT_THAT(MainData.I_CapaArea, ElementsAre("2", "2", "2", "4", "4"));

    // Emptied first, so that the comparison sees only what this call puts in.
    MainData.ParaNoList.clear();
    MainData.ParaValueList.clear();
    // Success is 0 here, unlike the 1 of I_CapaChk. FB05 and FB06 still read 0, although the
    // capacity file of "-40P4" gives 1 and 4; those numbers arrive with the full load.
    EXPECT_EQ(GetXmlTypePara("KX90(A)", "V200", "-40P4", 2), 0);
    // Numbers and values pair up by position. FB05 occurs twice because two entries of type.xml
    // may name the same parameter, and "0,1" stays one value.
    EXPECT_THAT(MainData.ParaNoList, ElementsAre("FB07", "FE08", "FE09", "FB72", "FB73", "FB05", "FB05", "FB06"));
    EXPECT_THAT(MainData.ParaValueList, ElementsAre("90", "200", "1", "1", "0,1", "0", "0", "0"));
    EXPECT_TRUE(folder_.boxes.shown.isEmpty());
}

TEST_F(SampleTypes, KX120LoadsWithItsCapacity)
{
    ASSERT_TRUE(load("KX120", "V101", "-0.4"));
    EXPECT_EQ(Model.ParaLastIndex, 307);
    EXPECT_EQ(Model.UserParaLastIndex, 253);
    EXPECT_EQ(Model.QuickCount, 0);
    struct Index {
        const char *comNo;
        int index;
    };
    // The user range ends at index 253, so A001 at 254 is the first row behind it.
    const Index indices[] = {{"0000", 0},   {"0311", 107}, {"0519", 160}, {"A001", 254}, {"FA01", 265},
                             {"FB07", 271}, {"FB91", 278}, {"FD01", 283}, {"FE70", 305}, {"FE73", 307}};
    for (const Index &x : indices)
        EXPECT_EQ(FindParameterIndex(x.comNo), x.index) << x.comNo;

    // The title is the short code, the function name the description.
    EXPECT_EQ(pd(PD::FTitle, "0000"), "F000");
    EXPECT_EQ(pd(PD::FName, "0000"), "Operation panel frequency");
    EXPECT_EQ(pd(PD::FName, "0016"), "Manual torque boost, motor 1");
    EXPECT_EQ(pd(PD::FName, "0039"), "Panel \"RUN\" key enable");
    EXPECT_EQ(pd(PD::FName, "0897"), "Panel's key-beep selection");
    EXPECT_EQ(pd(PD::Unit, "FE56"), QString::fromUtf8("\u00B0C"));
    EXPECT_EQ(pd(PD::CurrentVoltIndex, "0017"), "C");
    EXPECT_EQ(pd(PD::CurrentVoltIndex, "A004"), "C");
    EXPECT_EQ(pd(PD::CurrentVoltIndex, "0014"), "V");
    EXPECT_EQ(pd(PD::High, "0013"), "6000"); // link pair
    EXPECT_EQ(pd(PD::High, "0415"), "30");   // capacity pair

    // One entry for each capacity line read: 16 with a communication number, then 23 "xxxx" lines,
    // which are listed but change no row.
    EXPECT_EQ(MainData.CapPara.size(), 16 + 23);
    EXPECT_EQ(MainData.CapPara.mid(0, 2), QStringList({"FB05", "FB06"}));
    EXPECT_EQ(MainData.CapPara.mid(16), QStringList(23, "xxxx"));
    // Rows whose shipment value refers to a parameter of the capacity file; they have to follow
    // when the capacity changes.
    EXPECT_THAT(MainData.CapParaR, ElementsAre("0010", "0500", "0510", "A003", "A006"));

    struct Value {
        const char *comNo, *value;
    };
    const Value values[] = {
        {"FB07", "120"}, {"FE08", "101"}, {"FE09", "3"},  {"FB72", "1"},   {"FB05", "1"},
        {"FE70", "30"},  {"0213", "6000"}, {"0501", "100"}, {"0010", "100"}, {"0016", "60"},
    };
    for (const Value &v : values)
        EXPECT_EQ(GetParaValueText(v.comNo), v.value) << v.comNo;
    const int i0213 = FindParameterIndex("0213");
    EXPECT_EQ(Model.Parameters->UPara.Cells(UP::LValue, i0213 + 1), "-8000");
    EXPECT_TRUE(folder_.boxes.shown.isEmpty());

    // The second capacity of the same type shows which cells come from the capacity file: 0501
    // goes from 100 to 150 and FB05 from 1 to 5.
    ASSERT_TRUE(load("KX120", "V101", "-3.7"));
    EXPECT_EQ(GetParaValueText("0501"), "150");
    EXPECT_EQ(GetParaValueText("FB05"), "5");
    EXPECT_EQ(pd(PD::High, "0251"), "800");
    EXPECT_TRUE(folder_.boxes.shown.isEmpty());
}

TEST_F(SampleTypes, TheOlderCpuAndTheQuickViewTypeLoad)
{
    ASSERT_TRUE(load("KX120", "V100", "-2.2"));
    EXPECT_EQ(Model.ParaLastIndex, 301);
    EXPECT_EQ(Model.UserParaLastIndex, 248);
    // The V101 table has this number at index 160; a number the table lacks gives -1.
    EXPECT_EQ(FindParameterIndex("0519"), -1);
    EXPECT_EQ(GetParaValueText("FE08"), "100");
    EXPECT_EQ(GetParaValueText("FB05"), "4");

    ASSERT_TRUE(load("KX90(A)", "V200", "-40P4"));
    EXPECT_EQ(Model.ParaLastIndex, 100);
    EXPECT_EQ(Model.UserParaLastIndex, 75);
    EXPECT_EQ(Model.QuickCount, 13);
    int quick = 0;
    // QuickCount is read from Info.ini and not counted from the table, so the marked rows are
    // added up here to prove that the shipped files agree.
    for (int i = 0; i <= Model.ParaLastIndex; ++i)
        quick += Model.Parameters->ParaDat.Cells(PD::Quick, i + 1) == "1";
    EXPECT_EQ(quick, 13);
    EXPECT_EQ(pd(PD::High, "0013"), "3000"); // no link pass with the Quick column on
    EXPECT_TRUE(MainData.CapParaR.isEmpty());
    EXPECT_EQ(GetParaValueText("FB58"), "15");
    EXPECT_EQ(GetParaValueText("FB07"), "90");
    EXPECT_EQ(GetParaValueText("FB05"), "1");
    EXPECT_EQ(GetParaValueText("FB06"), "4");
    EXPECT_TRUE(folder_.boxes.shown.isEmpty());
}

TEST_F(SampleTypes, EveryShipmentValueFitsItsRowAtEveryCapacity)
{
    // The shipment set as the program makes it: the table with its links,
    // the capacity file, the identification values and the capacity rules;
    // limits that follow another parameter follow its shipment value. A
    // value outside its row is refused by every file the set is saved to.
    const QList<typeFolderInf> types = MainData.TypeFolderList;
    // With an empty catalogue the loops below would pass without having checked anything; the same
    // holds for the capacities of each type.
    ASSERT_FALSE(types.isEmpty());
    for (const typeFolderInf &t : types) {
        ASSERT_EQ(I_CapaChk(t.TypeForm, t.CpuVer), 1) << t.Folder.toStdString();
        // A copy, so that the loop does not walk a list in MainData while the loader works on the
        // same globals.
        const QStringList capacities = MainData.I_CapaForm;
        ASSERT_FALSE(capacities.isEmpty()) << t.Folder.toStdString();
        for (const QString &capa : capacities) {
            SCOPED_TRACE((t.Folder + capa).toStdString());
            ASSERT_TRUE(test::loadShippedType(folder_.path(), t.Folder, t.TypeForm, t.CpuVer, capa));
            // The helper gives an empty text for a value that fits. Comparing texts puts the
            // reason into the failure output, and the trace adds folder and capacity, such as
            // "KX120_V101-0.4".
            for (int i = 0; i <= Model.ParaLastIndex; ++i)
                EXPECT_EQ(test::RowValueFaultText(i, Model.Parameters->UPara.Cells(UP::Value, i + 1)).toStdString(), "");
        }
    }
    EXPECT_TRUE(folder_.boxes.shown.isEmpty()) << folder_.boxes.texts().join("|").toStdString();
}

TEST_F(SampleTypes, EveryRowHasAShortTitleAndALongFunctionName)
{
    // The table's first column is the title, narrow; the wide column, the
    // result lines and Find take the function name.
    struct Case {
        const char *typeForm, *cpuVer, *capaForm;
    };
    for (const Case &c : {Case{"KX120", "V101", "-0.4"}, Case{"KX120", "V100", "-2.2"}, Case{"KX90(A)", "V200", "-40P4"}}) {
        SCOPED_TRACE(c.cpuVer);
        ASSERT_TRUE(load(c.typeForm, c.cpuVer, c.capaForm));
        // Here r is a grid row, so it starts below the headings and runs to ParaLastIndex + 1
        // inclusive.
        for (int r = 1; r <= Model.ParaLastIndex + 1; ++r) {
            const QString &title = Model.Parameters->ParaDat.Cells(PD::FTitle, r);
            const QString &name = Model.Parameters->ParaDat.Cells(PD::FName, r);
            const QString &comNo = Model.Parameters->ParaDat.Cells(PD::ComNo, r);
            // A title of exactly four characters and a strictly longer name also catch a table in
            // which the two columns are swapped.
            EXPECT_EQ(title.size(), 4) << qPrintable(comNo) << " " << qPrintable(title);
            EXPECT_GT(name.size(), title.size()) << qPrintable(comNo) << " " << qPrintable(name);
        }
    }
    EXPECT_EQ(pd(PD::FTitle, "0009"), "F009");
    EXPECT_EQ(pd(PD::FName, "0009"), "Acceleration time 1");
}

} // namespace
