// Identification by expected-value texts, and from a parameter file's values
// (no drive needed).
#include <QDir>
#include <QFile>
#include <QHash>
#include <gtest/gtest.h>

#include "identify/DriveIdentity.h"
#include "model/TypeData.h"
#include "model/TypeTestSupport.h"

using namespace qvl;
using namespace qvl::test;

namespace {

struct MatchCase {
    const char *expected;
    int value;
    quint8 readError;
    int match;
};

const MatchCase kMatchCases[] = {
    // "ERR" in any case: a value that could not be had, nothing else.
    {"ERR", 0, IdReadFailed, 1},
    {"err", 0, IdNotInFile, 1},
    {"Err", 0, IdReadOk, 0},
    {"ERR", 5, IdReadOk, 0},
    // A failed drive read is no value: an expected 0 does not match it.
    {"0", 0, IdReadFailed, 0},
    {"0-9", 0, IdReadFailed, 0},
    {"1,0", 0, IdReadFailed, 0},
    {"0", 0, IdReadOk, 1},
    // A number a file does not record counts as 0 (writer-unit files hold few numbers).
    {"0", 0, IdNotInFile, 1},
    {"0-9", 0, IdNotInFile, 1},
    {"5", 0, IdNotInFile, 0},
    // Ranges: both ends included.
    {"10-20", 10, IdReadOk, 1},
    {"10-20", 15, IdReadOk, 1},
    {"10-20", 20, IdReadOk, 1},
    {"10-20", 21, IdReadOk, 0},
    {"10-20", 9, IdReadOk, 0},
    // Bounds of 0 or more compare the 16 bits unsigned: the full range holds every value.
    {"0-65535", -1, IdReadOk, 1},
    {"0-65535", 0, IdReadOk, 1},
    {"40000-50000", static_cast<qint16>(45000), IdReadOk, 1},
    {"40000-50000", 1000, IdReadOk, 0},
    {"0-9", -1, IdReadOk, 0},
    // A range with an empty end is no range.
    {"-5", -5, IdReadOk, 0},
    {"5-", 5, IdReadOk, 0},
    // Lists: a piece that is no number is skipped.
    {"1,2,x", 2, IdReadOk, 1},
    {"1,2,x", 3, IdReadOk, 0},
    {"x,7", 7, IdReadOk, 1},
    // "," and "-" together: nothing.
    {"1,2-3", 1, IdReadOk, 0},
    {"1,2-3", 2, IdReadOk, 0},
    // Single values compare in 16 bits.
    {"65535", -1, IdReadOk, 1},
    {"120", 120, IdReadOk, 1},
    {"120", 121, IdReadOk, 0},
    {"abc", 0, IdReadOk, 0},
};

void PrintTo(const MatchCase &c, std::ostream *os)
{
    *os << '"' << c.expected << "\" value " << c.value << " error " << int(c.readError);
}

class ValueMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ValueMatch, AsTheExpectedTextSays)
{
    const MatchCase &c = GetParam();
    EXPECT_EQ(XmlValueMatch(QLatin1String(c.expected), static_cast<qint16>(c.value), c.readError), c.match)
        << c.expected << " value " << c.value << " error " << int(c.readError);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueMatch, ::testing::ValuesIn(kMatchCases));

// Source 1: ParaNoList / ParaValueList as a file reader leaves them.
class FileIdentify : public ::testing::Test {
protected:
    void useRoot(const QString &root, const QStringList &leaveOut = {})
    {
        m.useFixtureRoot(root);
        for (const QString &folder : leaveOut)
            QDir(m.path(QStringLiteral("dat/") + folder)).removeRecursively();
        I_TypeFormSet();
        I_TypeNoSet();
    }
    void useSamples()
    {
        m.copyTree(QStringLiteral(QVL_DATA_DIR "/dat"), QStringLiteral("dat"));
        I_TypeFormSet();
        I_TypeNoSet();
    }
    void fileValues(const QStringList &pairs)
    {
        MainData.ParaNoList.clear();
        MainData.ParaValueList.clear();
        for (const QString &p : pairs) {
            MainData.ParaNoList.append(p.section(u'=', 0, 0));
            MainData.ParaValueList.append(p.section(u'=', 1));
        }
    }
    int check()
    {
        typeIdx = capaIdx = cpuIdx = -1;
        return TypeXmlCheck(&typeIdx, &capaIdx, &cpuIdx, IdFromFile);
    }
    QString type() const { return typeIdx < 0 ? QStringLiteral("-") : MainData.I_TypeForm.value(typeIdx); }
    QString cpu() const { return cpuIdx < 0 ? QStringLiteral("-") : MainData.I_CpuForm.value(cpuIdx); }
    QString capa() const { return capaIdx < 0 ? QStringLiteral("-") : MainData.I_CapaForm.value(capaIdx); }

    ModelFolder m;
    int typeIdx = -1, capaIdx = -1, cpuIdx = -1;
};

TEST_F(FileIdentify, WriterUnitValuesOfTheSamplesFindTypeCpuAndCapacity)
{
    useSamples();
    // A writer-unit file carries FB07, FB05, FB72 and FE08 only; FE09 counts as 0.
    fileValues({"FB07=120", "FB05=3", "FB72=1", "FE08=101"});
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(type(), "KX120");
    EXPECT_EQ(cpu(), "V101");
    EXPECT_EQ(capa(), "-1.5");
    // The lists are the found pair's.
    EXPECT_EQ(MainData.I_CpuForm, QStringList({"V101", "V100"}));
    EXPECT_EQ(MainData.I_CapaForm.size(), 5);

    // V100 wants FE09 2 or 5: a missing FE09 (0) matches only V101's range.
    fileValues({"fb07=120", "FB05=2", "FB72=1", "FE08=100", "FE09=5"});
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(cpu(), "V100");
    EXPECT_EQ(capa(), "-0.75");

    // Area numbers tell KX90(A)'s 200 V and 400 V capacities apart.
    fileValues({"FB07=90", "FE08=200", "FE09=1", "FB72=1", "FB73=1", "FB05=1", "FB06=4"});
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(type(), "KX90(A)");
    EXPECT_EQ(capa(), "-40P4");
}

TEST_F(FileIdentify, TypeAndAreaMatchWithoutTheCpuGivesTheTypeAlone)
{
    useSamples();
    fileValues({"FB07=120", "FB72=1", "FE08=102", "FB05=1"});
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(type(), "KX120");
    EXPECT_EQ(cpuIdx, -1);
    EXPECT_EQ(capaIdx, -1);

    fileValues({"FB07=120", "FB72=2", "FE08=101", "FB05=1"});
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(typeIdx, -1);
}

TEST_F(FileIdentify, TwoCapacitiesWithOneNumberAndNoAreaGiveNoCapacity)
{
    useRoot(QStringLiteral("capacity"));
    fileValues({"FB07=34", "FE08=100", "FE09=3", "FB72=1", "FB05=1"});
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(type(), "KXCS");
    EXPECT_EQ(capaIdx, -1);
    fileValues({"FB07=34", "FE08=100", "FE09=3", "FB72=1", "FB05=2"});
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(capa(), "-1.5");
}

TEST_F(FileIdentify, PatternsOfTheIdentifyRoot)
{
    // KXJ's full range would take every value first.
    useRoot(QStringLiteral("identify"), {QStringLiteral("FullRange")});
    // KXI: Type 10-20, CPU "1,2,x", CPUrev "err" and Area "0" on numbers the file lacks.
    fileValues({"FB07=15", "FE08=2", "FB05=2"});
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(type(), "KXI");
    EXPECT_EQ(capa(), "-0.75");
    // Without CapaArea, -0.4 and -1.5 share number 1.
    fileValues({"FB07=20", "FE08=1", "FB05=1"});
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(capaIdx, -1);
    // A recorded CPU revision fails "err": the type alone.
    fileValues({"FB07=15", "FE08=2", "FE09=0", "FB05=2"});
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(type(), "KXI");
    EXPECT_EQ(cpuIdx, -1);
    // KXM's "1,2-3" never matches.
    fileValues({"FB07=2", "FE08=1", "FE09=3", "FB05=2"});
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(typeIdx, -1);

    // KXT: Etc2 "ERR" on a number no file holds; CapaArea picks -1.5.
    fileValues({"FB07=50", "FE08=500", "FB73=1", "FB05=1", "FB06=4"});
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(type(), "KXT");
    EXPECT_EQ(capa(), "-1.5");
}

TEST_F(FileIdentify, TheFullRangeHoldsEveryValue)
{
    useRoot(QStringLiteral("identify"));
    for (const char *v : {"FB07=65535", "FB07=0", "FB07=40000"}) {
        fileValues({QLatin1String(v), "FB05=2"});
        EXPECT_EQ(check(), 1) << v;
        EXPECT_EQ(type(), "KXJ") << v;
    }
}

TEST_F(FileIdentify, FailuresEndTheRunWithMinusOne)
{
    useSamples();
    fileValues({"FB07=12x", "FB05=1"});
    EXPECT_EQ(check(), -1);
    ASSERT_EQ(m.folder.boxes.shown.size(), 1);
    EXPECT_EQ(m.folder.boxes.shown[0].request.caption, "TMain::TypeXmlCheck");
    EXPECT_EQ(m.folder.boxes.shown[0].request.icon, MsgIcon::Error);
    m.folder.boxes.clear();

    // A type.xml the parser rejects: message 112.
    m.write(QStringLiteral("dat/KX120_V101/type.xml"), QByteArray("<InverterType><Type Name=\"KX120(V101)\">"));
    fileValues({"FB07=120"});
    EXPECT_EQ(check(), -1);
    ASSERT_EQ(m.folder.boxes.shown.size(), 1);
    EXPECT_EQ(m.folder.boxes.shown[0].request.text, Msg(112));
    m.folder.boxes.clear();

    // A type.xml gone since the scan: -1 without a box.
    QFile::remove(m.path(QStringLiteral("dat/KX120_V101/type.xml")));
    EXPECT_EQ(check(), -1);
    EXPECT_TRUE(m.folder.boxes.shown.isEmpty());
}

TEST_F(FileIdentify, AnEntryWithoutPropertyIsAnError)
{
    useRoot(QStringLiteral("xml"));
    fileValues({"FB07=41", "FE08=100"});
    EXPECT_EQ(check(), -1);
    bool sawRoutine = false;
    for (const auto &s : m.folder.boxes.shown)
        sawRoutine |= s.request.caption == QLatin1String("TMain::TypeXmlCheck");
    EXPECT_TRUE(sawRoutine);
}

TEST_F(FileIdentify, StartupFormCountsEveryCapacityAndWarns)
{
    useRoot(QStringLiteral("capacity"));
    CatalogueLists lists;
    ASSERT_TRUE(TypeFolderScan(lists, QStringLiteral("\\dat"), true));
    const auto read = [](const QString &comNo, qint16 *v, QString *) {
        static const QHash<QString, qint16> drive = {
            {"FB07", 34}, {"FE08", 100}, {"FE09", 3}, {"FB72", 1}, {"FB05", 1}};
        *v = drive.value(comNo, 0);
        return drive.contains(comNo);
    };
    int t = -1, c = -1, k = -1;
    EXPECT_EQ(StartupTypeXmlCheck(lists, QStringLiteral("\\dat"), mainCapaListStyle(), read, &t, &c, &k), 1);
    EXPECT_EQ(lists.I_TypeForm.value(t), "KXCS");
    // The first of the two matches, with a warning.
    EXPECT_EQ(lists.I_CapaForm.value(c), "-0.4");
    ASSERT_EQ(m.folder.boxes.shown.size(), 1);
    EXPECT_TRUE(m.folder.boxes.shown[0].request.text.startsWith("Type, Capa. cannot identify"));
    EXPECT_EQ(m.folder.boxes.shown[0].request.placement.kind(), Placement::Kind::CentredOver);
    // The main window's lists are not touched.
    EXPECT_TRUE(MainData.I_CapaForm.isEmpty());
}

} // namespace
