// Identification from a table of values, and what the drive checks make of
// an identification: no link, the values come from a table.
#include <QHash>
#include <gtest/gtest.h>

#include "model/IdentityMatch.h"
#include "model/TypeData.h"
#include "TypeTestSupport.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// A drive as a table of identification values; a number it does not hold
// is a read that fails. Each question is recorded.
struct ValueTable {
    QHash<QString, qint16> values;
    QStringList asked;

    // The returned function holds a pointer to this table, so the table must outlive each use of
    // the reader.
    IdDriveReader reader()
    {
        // A failed read still writes 0 to the value, and only the return value tells it from a
        // real 0. The difference matters for FB06, where 0 is a valid area: {"FB06", 0} leads to a
        // capacity and a missing FB06 does not.
        return [this](const QString &comNo, qint16 *value, QString *why) {
            asked.append(comNo);
            *value = values.value(comNo, 0);
            // The caller may pass null for the reason.
            if (!values.contains(comNo) && why)
                *why = QStringLiteral("no answer");
            return values.contains(comNo);
        };
    }
};

struct IdentifyCase {
    const char *name;
    QHash<QString, qint16> values;
    // 1 when both the type and the CPU were found, 0 otherwise. It says nothing about the
    // capacity: an unknown capacity number still gives 1.
    int result;
    const char *identity; // as the check's box names it
    QStringList asked;
};

// Runs the search over the type data that ships with the program, copied into the test's own
// folder. The type forms are listed first and their numbers second, because the number lists are
// kept one per type form.
class IdentifyFromValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.copyTree(QStringLiteral(QVL_DATA_DIR "/dat"), QStringLiteral("dat"));
        I_TypeFormSet();
        I_TypeNoSet();
    }
    int identify(ValueTable &drive)
    {
        // The search leaves an index alone when it finds nothing for it, so a value from the
        // previous case would otherwise pass for a result.
        typeIdx = capaIdx = cpuIdx = -1;
        const IdentifyRun run{MainData,      MainData.DataRootName, IdFromDrive, drive.reader(), false,
                              "TMain::Test", mainCapaListStyle()};
        return IdentifyInCatalogue(run, &typeIdx, &capaIdx, &cpuIdx);
    }

    ModelFolder m;
    int typeIdx = -1, capaIdx = -1, cpuIdx = -1;
};

// Stands before the case table because that table copies it, and objects in one source file are
// initialised from top to bottom. The first four numbers settle type and CPU; FB05 and FB06 are
// asked only after that succeeded.
const QStringList kKX120Reads = {"FB07", "FE08", "FE09", "FB72", "FB05", "FB06"};

// The sample types: KX120 V101 (FE09 0-9) and V100 (FE09 2 or 5), then
// KX90(A) V200 with its 200 V (FB06 2) and 400 V (FB06 4) capacities.
const IdentifyCase kIdentifyCases[] = {
    {"KX120 V101",
     {{"FB07", 120}, {"FE08", 101}, {"FE09", 3}, {"FB72", 1}, {"FB05", 4}, {"FB06", 0}},
     1,
     "KX120-2.2 (V101)",
     kKX120Reads},
    // V100 differs from V101 in FE08 only: the second pair is judged from what was read.
    {"KX120 V100",
     {{"FB07", 120}, {"FE08", 100}, {"FE09", 5}, {"FB72", 1}, {"FB05", 2}, {"FB06", 0}},
     1,
     "KX120-0.75 (V100)",
     kKX120Reads},
    {"KX90(A) 400 V",
     {{"FB07", 90}, {"FE08", 200}, {"FE09", 1}, {"FB72", 1}, {"FB73", 1}, {"FB05", 1}, {"FB06", 4}},
     1,
     "KX90(A)-40P4 (V200)",
     {"FB07", "FE08", "FE09", "FB72", "FB73", "FB05", "FB06"}},
    {"KX90(A) 200 V",
     {{"FB07", 90}, {"FE08", 200}, {"FE09", 1}, {"FB72", 1}, {"FB73", 0}, {"FB05", 1}, {"FB06", 2}},
     1,
     "KX90(A)-20P4 (V200)",
     {"FB07", "FE08", "FE09", "FB72", "FB73", "FB05", "FB06"}},
    // FE08 says V100, FE09 is a revision only V101 has.
    {"a CPU revision its CPU does not have: the type alone",
     {{"FB07", 120}, {"FE08", 100}, {"FE09", 3}, {"FB72", 1}, {"FB05", 1}, {"FB06", 0}},
     0,
     "KX120Err. (Err.)",
     {"FB07", "FE08", "FE09", "FB72", "FB73"}},
    {"another area: no type at all",
     {{"FB07", 120}, {"FE08", 101}, {"FE09", 0}, {"FB72", 2}, {"FB05", 1}, {"FB06", 0}},
     0,
     "Err.Err. (Err.)",
     {"FB07", "FE08", "FE09", "FB72", "FB73"}},
    {"a CPU no type has: the type alone",
     {{"FB07", 120}, {"FE08", 1101}, {"FE09", 0}, {"FB72", 1}, {"FB05", 1}, {"FB06", 0}},
     0,
     "KX120Err. (Err.)",
     {"FB07", "FE08", "FE09", "FB72", "FB73"}},
    {"an unknown capacity number",
     {{"FB07", 120}, {"FE08", 101}, {"FE09", 0}, {"FB72", 1}, {"FB05", 999}, {"FB06", 0}},
     1,
     "KX120Err. (V101)",
     kKX120Reads},
    // No answer about the capacity area: no capacity, although -0.4 has number 1.
    {"the capacity area unanswered",
     {{"FB07", 120}, {"FE08", 101}, {"FE09", 0}, {"FB72", 1}, {"FB05", 1}},
     1,
     "KX120Err. (V101)",
     kKX120Reads},
    // FE09 unanswered: V101's range "0-9" wants a value, V100's list too.
    {"the CPU revision unanswered",
     {{"FB07", 120}, {"FE08", 101}, {"FB72", 1}, {"FB05", 1}, {"FB06", 0}},
     0,
     "KX120Err. (Err.)",
     {"FB07", "FE08", "FE09", "FB72", "FB73"}},
    {"nothing answers", {}, 0, "Err.Err. (Err.)", {"FB07", "FE08", "FE09", "FB72", "FB73"}},
};

// The recorded questions show the path taken. For KX120 V101 the values 120, 101, 3 and 1 settle
// the type, then FB05 4 with FB06 0 picks -2.2, and FB73 is never needed. When no type and CPU
// fit, the search has gone on to the KX90(A) types, so FB73 is asked, and it ends without the
// capacity numbers. No number may appear twice, since on a real link each one costs a transfer.
TEST_F(IdentifyFromValues, EachNumberIsAskedOnceAndTheFoundIdentity)
{
    for (const IdentifyCase &c : kIdentifyCases) {
        ValueTable drive{c.values, {}};
        const int r = identify(drive);
        // A result of 0 can still name the type. With FE08 100 and FE09 3 neither KX120 version
        // fits, but the type and area numbers do, so the text keeps "KX120" and has "Err." for the
        // rest.
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(IdentityText(IdentifiedIn(MainData, r, typeIdx, capaIdx, cpuIdx)), c.identity) << c.name;
        EXPECT_EQ(drive.asked, c.asked) << c.name;
        // A read without an answer is an ordinary outcome here and must not raise a box.
        EXPECT_TRUE(m.folder.boxes.shown.isEmpty()) << c.name;
    }
}

TEST_F(IdentifyFromValues, IndexesAreWrittenOnlyWhereSomethingWasFound)
{
    ValueTable nothing;
    // Preset to 7 and not to -1, because a -1 written by the search could not be told from one
    // that was there before.
    typeIdx = capaIdx = cpuIdx = 7;
    const IdentifyRun run{MainData,      MainData.DataRootName, IdFromDrive, nothing.reader(), false,
                          "TMain::Test", mainCapaListStyle()};
    EXPECT_EQ(IdentifyInCatalogue(run, &typeIdx, &capaIdx, &cpuIdx), 0);
    EXPECT_EQ(typeIdx, 7);
    EXPECT_EQ(capaIdx, 7);
    EXPECT_EQ(cpuIdx, 7);
}

// Capacities of a catalogue list: numbers as the capacity files give them.
class CapacityPick : public ::testing::Test {
protected:
    // The three lists are read by position: entry 3 is -40P4 with number 1 in area 4. Number 1
    // occurs three times, and only the area separates those entries. The last entry has a negative
    // number and no area.
    CapacityPick()
    {
        lists.I_CapaForm = {"-0.4", "-0.75", "-1.5", "-40P4", "-2P2"};
        lists.I_CapaNo = {"1", "2", "1", "1", "-1"};
        lists.I_CapaArea = {"2", "2", "4", "4", ""};
    }
    CatalogueLists lists;
};

TEST_F(CapacityPick, NumberAndAreaSelect)
{
    struct Case {
        const char *name;
        qint16 capa;
        // Without a value the area plays no part in the match; this is not the same as area 0.
        std::optional<qint16> area;
        bool stopAtFirst;
        int first, count;
    };
    // Number 1 alone matches entries 0, 2 and 3, so first is 0 and count 3. Adding area 4 leaves
    // entries 2 and 3, so first becomes 2 and count 2. When nothing matches, first is -1 and count
    // 0. Areas are compared as text, so the empty area of -2P2 does not match 0.
    const Case cases[] = {
        {"no area: every capacity of the number", 1, std::nullopt, false, 0, 3},
        {"stopping at the first", 1, std::nullopt, true, 0, 1},
        {"the area tells them apart", 1, 4, false, 2, 2},
        {"number and area must both match", 2, 4, false, -1, 0},
        {"a number is compared as the signed 16-bit text", -1, std::nullopt, false, 4, 1},
        {"an empty area is not 0", -1, 0, false, -1, 0},
        {"no capacity has the number", 9, std::nullopt, false, -1, 0},
    };
    for (const Case &c : cases) {
        const CapacityMatch match = MatchCapacity(lists, c.capa, c.area, c.stopAtFirst);
        EXPECT_EQ(match.first, c.first) << c.name;
        EXPECT_EQ(match.count, c.count) << c.name;
    }
}

// The check before a transfer and the type-change check on what a run
// found, against a table of KX120 V101 -0.4.
struct VerdictCase {
    const char *name;
    // The outcome of a search as it would be handed over: its result, then indexes into the
    // fixture's lists, with -1 for a part that was not found.
    int result, typeIdx, capaIdx, cpuIdx;
    bool checkCpu;
    const char *identity;
    // Compared as a list, so the order of the reasons counts as well.
    QList<int> reasons;
    // typeCheck and formCheck are true when type and capacity agree with the table; the other two
    // are true when something differs.
    bool typeCheck, formCheck, cpuDiffers, typeChanged;
};

// Lets GoogleTest name the failing case instead of dumping its bytes.
void PrintTo(const VerdictCase &c, std::ostream *os)
{
    *os << c.name;
}

class DriveVerdict : public ::testing::TestWithParam<VerdictCase> {
protected:
    // The table's drive is the first entry of each list, so indexes 0, 0, 0 mean no difference and
    // a case changes one index to change one property. -40P4 shares number 1 with -0.4 and differs
    // in the area, which must be enough to count as another capacity.
    DriveVerdict()
    {
        lists.I_TypeForm = {"KX120", "KX90(A)"};
        lists.I_TypeNo = {"120", "90"};
        lists.I_AreaNo = {"1", "1"};
        lists.I_CpuForm = {"V101", "V100"};
        lists.I_CpuNo = {"101", "100"};
        lists.I_CapaForm = {"-0.4", "-0.75", "-40P4"};
        lists.I_CapaNo = {"1", "2", "1"};
        lists.I_CapaArea = {"0", "0", "4"};
        inv.TypeForm = "KX120";
        inv.CpuVer = "V101";
        inv.CapaForm = "-0.4";
        inv.TypeNo = "120";
        inv.AreaNo = "1";
        inv.CpuNo = "101";
        inv.CapaNo = "1";
        inv.CapaArea = "0";
    }
    CatalogueLists lists;
    inverter inv;
};

// Follows the order used for a real drive: the indexes become an identity, and that identity goes
// both to the check before a transfer and to the type-change check.
TEST_P(DriveVerdict, ReasonsFlagsAndTheNameOfTheDrive)
{
    const VerdictCase &c = GetParam();
    const IdentifiedDrive found = IdentifiedIn(lists, c.result, c.typeIdx, c.capaIdx, c.cpuIdx);
    EXPECT_EQ(IdentityText(found), c.identity);
    const DriveCheckVerdict v = CompareIdentity(inv, found, c.checkCpu);
    EXPECT_EQ(v.reasons, c.reasons);
    EXPECT_EQ(v.TypeCheck, c.typeCheck);
    EXPECT_EQ(v.FormCheck, c.formCheck);
    EXPECT_EQ(v.CpuDiffers, c.cpuDiffers);
    // The capacity has no influence here: another capacity fails formCheck but is not a changed
    // type.
    EXPECT_EQ(TypeChanged(inv, found, c.checkCpu), c.typeChanged);
}

// Switching the CPU check off removes reason 106 and both CPU-related flags when only the version
// differs. With the type alone found, reasons 107 and 77 remain even then, and just cpuDiffers and
// typeChanged turn false. The failed run has valid indexes on purpose: result -1 overrides them
// and gives the same reasons as nothing found.
const VerdictCase kVerdictCases[] = {
    {"the table's own drive", 1, 0, 0, 0, true, "KX120-0.4 (V101)", {}, true, true, false, false},
    {"another CPU version", 1, 0, 0, 1, true, "KX120-0.4 (V100)", {106}, true, true, true, true},
    {"another CPU version, not checked", 1, 0, 0, 1, false, "KX120-0.4 (V100)", {}, true, true, false, false},
    {"another capacity", 1, 0, 1, 0, true, "KX120-0.75 (V101)", {75}, true, false, false, false},
    {"another capacity area", 1, 0, 2, 0, true, "KX120-40P4 (V101)", {75}, true, false, false, false},
    {"another type", 1, 1, 0, 0, true, "KX90(A)-0.4 (V101)", {74}, false, true, false, true},
    {"the type alone", 0, 0, -1, -1, true, "KX120Err. (Err.)", {107, 77}, true, false, true, true},
    {"the type alone, CPU not checked", 0, 0, -1, -1, false, "KX120Err. (Err.)", {107, 77}, true, false, false,
     false},
    {"nothing found", 0, -1, -1, -1, true, "Err.Err. (Err.)", {76, 107, 77}, false, false, true, true},
    // A failed run names nothing, whatever indexes it left.
    {"a failed run", -1, 0, 0, 0, false, "Err.Err. (Err.)", {76, 107, 77}, false, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, DriveVerdict, ::testing::ValuesIn(kVerdictCases));

TEST(IdentifiedDrive, NumbersOfWhatWasNotFound)
{
    CatalogueLists lists;
    lists.I_TypeForm = {"KX120"};
    lists.I_TypeNo = {"120"};
    lists.I_AreaNo = {"1"};
    // With the type found, the parts not found have the number "-1" and an empty area.
    const IdentifiedDrive typeAlone = IdentifiedIn(lists, 0, 0, -1, -1);
    EXPECT_EQ(typeAlone.TypeNo, "120");
    EXPECT_EQ(typeAlone.AreaNo, "1");
    EXPECT_EQ(typeAlone.CpuNo, "-1");
    EXPECT_EQ(typeAlone.CapaNo, "-1");
    EXPECT_EQ(typeAlone.CapaArea, "");

    // After a failed run the numbers are empty and not "-1", although the type index points at a
    // valid entry.
    const IdentifiedDrive failed = IdentifiedIn(lists, -1, 0, -1, -1);
    EXPECT_FALSE(failed.TypeFound);
    EXPECT_EQ(failed.TypeNo, "");
    EXPECT_EQ(failed.CpuNo, "");
}

TEST(CheckCpuVersion, OnlyAOneInTheTypeData)
{
    ModelFolder m;
    m.copyTree(QStringLiteral(QVL_DATA_DIR "/dat"), QStringLiteral("dat"));
    // A type made for this test, because it needs a value that is neither 1 nor empty.
    m.writeType("KXC_V100", "KXC(V100)", {paraNo("CHECK_CPU_VER", "2", "")});
    struct Case {
        const char *dir, *type, *cpu;
        bool check;
    };
    // Folder and type are selected separately, so the last case can pair an existing folder with a
    // type that does not exist; that counts as no check.
    const Case cases[] = {
        {"KX120_V101", "KX120", "V101", true},
        {"KX120_V100", "KX120", "V100", true},
        {"KX90A_V200", "KX90(A)", "V200", false}, // empty
        {"KXC_V100", "KXC", "V100", false},
        {"KX120_V101", "KX999", "V101", false}, // no such type
    };
    for (const Case &c : cases) {
        m.select(c.dir, c.type, c.cpu, "");
        EXPECT_EQ(CheckCpuVersion(), c.check) << c.type << ' ' << c.cpu;
    }
}

} // namespace
