// Parameter lists: the checks before a list is read and the merge of its
// values into the current parameter set.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "files/ParaFile.h"
#include "files/PclFile.h"

using namespace qvl;
using qvl::test::FilesFolder;
using ::testing::ElementsAre;

namespace {

class FilesPcl : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.load({{.comNo = "0001", .value = "1", .shipment = "1", .blind = "1", .select = "1"},
                {.comNo = "0002", .value = "2", .shipment = "2"},
                {.comNo = "0003", .value = "30", .shipment = "3", .change = "1", .blind = "1"},
                {.comNo = "0004", .value = "-5", .shipment = "0", .change = "1", .high = "100", .low = "-100"}});
        // Marks that the merge clears on the rows it sets.
        Model.Parameters->UPara.Cells(UP::WriteIndex, 1) = "1";
        Model.Parameters->UPara.Cells(UP::CommErrIndex, 2) = "1";
        before = f.snapshot();
    }
    // Writes a list file and reads it.
    PclMergeResult read(const QStringList &lines)
    {
        f.m.write("list.pcl", lines);
        return PclFileRead(f.m.path("list.pcl"));
    }

    FilesFolder f;
    QStringList before;
};

TEST_F(FilesPcl, MergesExactlyTheListedValuesAndCountsThem)
{
    // The type base may carry dashes; the language is matched without regard to case.
    const PclMergeResult r = read({"KX-B-2", "english", "0001,5", "0002, 2", "$", "0003,7"});
    EXPECT_TRUE(r.read);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.merged, 2);
    // Values and change marks of the two listed rows; their selection and
    // blind marks stay, their write and error marks are cleared; the rows
    // after "$" and the unlisted rows are untouched.
    EXPECT_THAT(f.snapshot(), ElementsAre("0001,5,1,1,1,0", "0002,2,0,0,0,0", before[2], before[3]));
    EXPECT_EQ(f.cell("0002", UP::CommErrIndex), "0");
    EXPECT_TRUE(f.boxes().shown.isEmpty());
}

TEST_F(FilesPcl, AListWithoutDataLinesMergesNothing)
{
    const PclMergeResult r = read({"KXB2", "English"});
    EXPECT_TRUE(r.read);
    EXPECT_EQ(r.merged, 0);
    EXPECT_EQ(f.snapshot(), before);
}

TEST_F(FilesPcl, RefusesAnotherFamilyAnUnknownBaseOrLanguageBeforeAnyChange)
{
    struct Case {
        const char *name;
        QStringList header;
        QString text;
    };
    const Case cases[] = {
        {"another family", {"KXC", "English"},
         "Inverter type of the file is different.\nKXC cannot be opened with the current inverter type."},
        {"unknown type base", {"KXZ", "English"}, "Data is incorrect."},
        {"a type form, not a base", {"KXB2(A)", "English"}, "Data is incorrect."},
        {"unknown language", {"KXB2", "Klingon"}, "Data is incorrect."},
        {"no language line", {"KXB2"}, "Data is incorrect."},
    };
    for (const Case &c : cases) {
        f.boxes().clear();
        const PclMergeResult r = read(c.header + QStringList{"0001,5", "0002,6"});
        EXPECT_FALSE(r.read) << c.name;
        EXPECT_EQ(r.merged, 0) << c.name;
        EXPECT_EQ(f.snapshot(), before) << c.name;
        ASSERT_EQ(f.boxes().shown.size(), 1) << c.name;
        EXPECT_EQ(f.boxes().shown[0].request.text, c.text) << c.name;
        EXPECT_EQ(f.boxes().shown[0].request.icon, MsgIcon::Warning) << c.name;
        EXPECT_EQ(f.boxes().shown[0].request.buttons, MsgButtons::Ok) << c.name;
    }
}

TEST_F(FilesPcl, AValueThatIsNoWholeNumberIsAskedAbout)
{
    for (const char *line : {"0002,1.5", "0002,abc", "0002", "0002,1e3"}) {
        // OK skips the refused line and keeps the others.
        SetUp();
        f.boxes().clear();
        f.boxes().answers = {IdOk};
        PclMergeResult r = read({"KXB2", "English", line, "0001,9"});
        EXPECT_EQ(r.merged, 1) << line;
        EXPECT_EQ(f.cell("0001", UP::Value), "9") << line;
        EXPECT_EQ(f.cell("0002", UP::Value), "2") << line;
        ASSERT_EQ(f.boxes().shown.size(), 1) << line;
        EXPECT_TRUE(f.boxes().shown[0].request.text.startsWith("Value is not a number.\nParameter: ")) << line;
        EXPECT_EQ(f.boxes().shown[0].request.buttons, MsgButtons::OkCancel) << line;
    }
}

TEST_F(FilesPcl, AValueOutsideItsSizeOrLimitsIsNotTakenAndNamed)
{
    for (const char *line : {"0002,1001", "0002,-1", "0004,-101", "0002,99999999999", "0002,65536"}) {
        SetUp();
        f.boxes().clear();
        const PclMergeResult r = read({"KXB2", "English", line, "0001,9"});
        EXPECT_FALSE(r.cancelled) << line;
        EXPECT_EQ(r.merged, 1) << line;
        EXPECT_EQ(r.refused, QStringList{QString(line).replace(",", " = ")}) << line;
        EXPECT_EQ(f.cell("0001", UP::Value), "9") << line;
        // The refused row keeps all it had.
        EXPECT_EQ(f.snapshot().mid(1), before.mid(1)) << line;
        // Not asked about: the caller names them all in one box.
        EXPECT_TRUE(f.boxes().shown.isEmpty()) << line;
    }
    // The limits themselves and signed values within them are taken.
    SetUp();
    f.boxes().clear();
    const PclMergeResult r = read({"KXB2", "English", "0002,1000", "0004,-100", "0003,+3"});
    EXPECT_EQ(r.merged, 3);
    EXPECT_TRUE(r.refused.isEmpty());
    EXPECT_THAT(f.snapshot(), ElementsAre(before[0], "0002,1000,1,0,0,0", "0003,3,0,0,1,0", "0004,-100,1,0,0,0"));
    EXPECT_TRUE(f.boxes().shown.isEmpty());
}

TEST_F(FilesPcl, RowsWhoseLimitTheListMovesAreNamedWhenTheMergeEnds)
{
    // 0005 and 0006 reach up to 0002's value, 0007 down to minus it.
    f.load({{.comNo = "0002", .value = "100", .shipment = "100"},
            {.comNo = "0005", .value = "80", .shipment = "80"},
            {.comNo = "0006", .value = "20", .shipment = "20"},
            {.comNo = "0007", .value = "-90", .shipment = "0", .low = "-100"}});
    StringGrid &pd = Model.Parameters->ParaDat;
    for (int r : {2, 3}) {
        pd.Cells(PD::HIndex, r) = "1";
        pd.Cells(PD::High, r) = "0002";
    }
    pd.Cells(PD::LIndex, 4) = "-1";
    pd.Cells(PD::Low, 4) = "0002";
    pd.Cells(PD::HIndex, 4) = pd.Cells(PD::HIndex, 1) = pd.Cells(PD::LIndex, 1) = "0";
    EXPECT_TRUE(RowsOutsideLimits().isEmpty());

    const PclMergeResult r = read({"KXB2", "English", "0002,50"});
    EXPECT_EQ(r.merged, 1);
    EXPECT_TRUE(r.refused.isEmpty());
    EXPECT_EQ(f.cell("0002", UP::Value), "50");
    EXPECT_EQ(RowsOutsideLimits(), QStringList({"0005 = 80  (0 .. 50)", "0007 = -90  (-50 .. 1000)"}));
    // The one box after the merge names them.
    ReportRefusedValues("/sets/list.pcl", r.refused);
    ASSERT_EQ(f.boxes().shown.size(), 1);
    EXPECT_EQ(f.boxes().shown[0].request.text,
              "/sets/list.pcl\nThese parameters now lie outside their limits; they are not written to the drive "
              "until they are corrected:\n0005 = 80  (0 .. 50)\n0007 = -90  (-50 .. 1000)");

    // A list that moves the limit back leaves nothing to name.
    f.boxes().clear();
    const PclMergeResult back = read({"KXB2", "English", "0002,100"});
    ReportRefusedValues("/sets/list.pcl", back.refused);
    EXPECT_TRUE(RowsOutsideLimits().isEmpty());
    EXPECT_TRUE(f.boxes().shown.isEmpty());
}

TEST_F(FilesPcl, CancelAtAnyLineLeavesTheWholeSetAsItWas)
{
    const QStringList lists[] = {
        {"KXB2", "English", "0001,5", "0999,1", "0002,6"},
        {"KXB2", "English", "0001,5", "0002,x", "0003,6"},
    };
    for (const QStringList &list : lists) {
        f.boxes().clear();
        f.boxes().answers = {IdCancel};
        const PclMergeResult r = read(list);
        EXPECT_TRUE(r.read);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.merged, 0);
        EXPECT_EQ(f.snapshot(), before) << list[3].toStdString();
        EXPECT_EQ(f.boxes().shown.size(), 1);
    }
    EXPECT_EQ(f.boxes().shown[0].request.text.section('\n', 1, 1), "Parameter: 0002 = x");

    // OK at an unknown number skips it and goes on.
    f.boxes().clear();
    f.boxes().answers = {IdOk};
    const PclMergeResult r = read(lists[0]);
    EXPECT_EQ(r.merged, 2);
    EXPECT_EQ(f.boxes().shown[0].request.text,
              "Data is incorrect.\nParameter not found: 0999\n\nOK: Skip this parameter.\nCancel: Stop reading the file.");
}

TEST_F(FilesPcl, AFileThatCannotBeReadIsReported)
{
    const PclMergeResult r = PclFileRead(f.m.path("missing.pcl"));
    EXPECT_FALSE(r.read);
    EXPECT_FALSE(r.error.isEmpty());
    ASSERT_EQ(f.boxes().shown.size(), 1);
    EXPECT_TRUE(f.boxes().shown[0].request.text.startsWith(f.m.path("missing.pcl")));
    EXPECT_EQ(f.snapshot(), before);
}

} // namespace
