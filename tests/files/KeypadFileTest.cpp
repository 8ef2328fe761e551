// The keypad's parameter file: its records and region, the reading of its
// name, the name proposal, the writer's records (16 bits, the Disp end, rows
// it cannot hold) and the reader's identity checks and loading.

#include <QFile>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "files/KeypadFile.h"

using namespace qvl;
using qvl::test::FilesFolder;
using qvl::test::Row;
using ::testing::ElementsAre;

namespace {

// Packs each pair high byte first: {0xFA10, 300} becomes FA 10 01 2C. It both feeds the readers
// and stands as the expected writer output, so its byte order must stay that of the file.
QByteArray records(std::initializer_list<std::pair<quint16, quint16>> list)
{
    QByteArray bytes;
    for (auto [number, value] : list)
        for (quint16 v : {number, value}) {
            bytes.append(static_cast<char>(v >> 8));
            bytes.append(static_cast<char>(v & 0xFF));
        }
    return bytes;
}

TEST(KeypadRecords, AreWholeFourByteRecordsMostSignificantByteFirst)
{
    // Two whole records plus three stray bytes make 11 bytes; the incomplete tail is dropped, not
    // padded to a third record.
    const QByteArray bytes = records({{0xFA10, 300}, {0x0099, 4}}) + QByteArray("\x01\x02\x03", 3);
    const QList<KeypadRecord> r = KeypadRecords(bytes);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].number, 0xFA10);
    EXPECT_EQ(r[0].value, 300);
    EXPECT_EQ(r[1].number, 0x0099);
}

TEST(KeypadRegion, TheFirstRegionRecordDecides)
{
    // Values 1 to 5 name a region; 0 and 6 give an empty text. With 6 followed by 1 the result
    // stays empty, so an unknown first record is not skipped for a later valid one.
    const struct {
        QByteArray bytes;
        const char *region;
    } cases[] = {
        {records({{0x0001, 1}, {0x0099, 1}}), "JP"}, {records({{0x0099, 2}}), "USA"},
        {records({{0x0099, 3}}), "ASIA"},            {records({{0x0099, 4}, {0x0099, 5}}), "EU"},
        {records({{0x0099, 5}}), "CHN"},             {records({{0x0099, 6}, {0x0099, 1}}), ""},
        {records({{0x0099, 0}}), ""},                {records({{0x0098, 1}}), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeypadRegion(KeypadRecords(c.bytes)), QString::fromLatin1(c.region)) << c.bytes.toHex().data();
}

TEST(KeypadNameParts, TheFirstMatchingTypeBaseAndTheTextBeforeTheHash)
{
    // The order matters: KX12 stands before KX120, so KX120-0.4#3.cfg is cut after KX12 and the
    // left-over 0 goes into the capacity. Case is ignored, but the base comes back in the list's
    // spelling.
    MainData.I_TypeBase = {"KX12", "KX120", "KX90"};
    const struct {
        const char *name;
        bool keypad;
        const char *base;
        const char *capacity;
    } cases[] = {
        {"KX120-0.4#3.cfg", true, "KX12", "0-0.4"}, // the earlier base decides
        {"KX90-20P4#0.CFG", true, "KX90", "-20P4"},
        {"kx90-20P4#0.Cfg", true, "KX90", "-20P4"},
        {"KX90-20P4.cfg", true, "KX90", ""},
        {"KX90-20P4#0.qvl", false, "", ""},
        {"KY90-20P4#0.cfg", false, "", ""},
    };
    for (const auto &c : cases) {
        QString base;
        QString capacity;
        EXPECT_EQ(KeypadNameParts(QString::fromLatin1(c.name), &base, &capacity), c.keypad) << c.name;
        if (c.keypad) {
            EXPECT_EQ(base, QString::fromLatin1(c.base)) << c.name;
            EXPECT_EQ(capacity, QString::fromLatin1(c.capacity)) << c.name;
        }
    }
}

class KeypadFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.m.writeType("KXE_V100", "KXE(EU)(V100)", test::identityParaNos() << test::paraNo("AUL", "", "A002"),
                      {"[Setup]", "Disp=0*"});
        // FilesFolder has already run this for its own types; KXE_V100, written since, needs it
        // again before it is selected.
        I_TypeFormSet();
        f.m.select("KXE_V100", "KXE(EU)", "V100", "-2");
        // The lower limits decide how 16 bits are read: FF FF is 65535 in 0001, whose limit is 0,
        // and -1 in 0002, whose limit is negative.
        f.load({{.comNo = "0001", .value = "5", .shipment = "5", .high = "65535"},
                {.comNo = "0002", .value = "6", .shipment = "6", .low = "-100"},
                {.comNo = "0003", .value = "7", .shipment = "7"},
                {.comNo = "A002", .value = "1", .shipment = "1"},
                {.comNo = "0099", .value = "4", .shipment = "4"}});
        // 0003 depends on the capacity and keeps its value when that question is answered No;
        // A002, listed here in lower case, is loaded even then.
        MainData.CapPara = {"0003"};
        MainData.CapParaR = {"a002"};
    }
    // A file of the keypad under `name` in the program folder.
    QString file(const QString &name, const QByteArray &bytes)
    {
        f.m.write(name, bytes);
        return f.m.path(name);
    }
    // Clearing the boxes first makes the checks count this call's messages alone, which matters
    // where a test opens a file several times.
    KeypadOpenResult open(const QString &path, QList<int> answers = {})
    {
        f.boxes().clear();
        f.boxes().answers = answers;
        QStringList lines;
        readTextLines(path, &lines);
        return OpenKeypadCfgFile(path, lines);
    }
    QString value(const QString &comNo) const { return f.cell(comNo, UP::Value); }

    FilesFolder f;
};

TEST_F(KeypadFile, WritesEveryRowAsNumberAndSixteenBitValue)
{
    f.load({{.comNo = "FA10", .value = "300"},
            {.comNo = "0002", .value = "-1", .low = "-10"},
            {.comNo = "a00b", .value = "65535", .high = "65535"}});
    const KeypadCfgBuild b = BuildKeypadCfg("0*");
    ASSERT_TRUE(b.ok);
    // -1 and 65535 both become FF FF: the file holds no sign, so a reader needs the row's limits
    // to tell them apart.
    EXPECT_EQ(b.bytes, records({{0xFA10, 300}, {0x0002, 0xFFFF}, {0xA00B, 0xFFFF}}));
    EXPECT_TRUE(b.leftOut.isEmpty());
}

TEST_F(KeypadFile, RowsTheFileCannotHoldAreLeftOutAndNamed)
{
    // "G000" would turn into F000 and land on another parameter; 70000 would
    // land as 4464, -1 in an unsigned row as 65535.
    f.load({{.comNo = "0001", .value = "1"},
            {.comNo = "G000", .value = "2"},
            {.comNo = "0003", .value = "70000"},
            {.comNo = "003", .value = "4"},
            {.comNo = "0005", .value = "-32768", .low = "-32768"},
            {.comNo = "0006", .value = "-1"}});
    const KeypadCfgBuild b = BuildKeypadCfg("0*");
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.bytes, records({{0x0001, 1}, {0x0005, 0x8000}}));
    // Left-out rows do not fail the build. 003 is refused for its three digits although 4 would
    // fit, while -32768 fits its signed row as 80 00.
    EXPECT_THAT(b.leftOut, ElementsAre("G000 = 2", "0003 = 70000", "003 = 4", "0006 = -1"));
}

TEST_F(KeypadFile, DispEndsTheFileWithTheFirstRowOfItsRange)
{
    f.load({{.comNo = "0001", .value = "1"},
            {.comNo = "0101", .value = "2"},
            {.comNo = "0102", .value = "3"},
            {.comNo = "0201", .value = "4"}});
    // 0101 is the first row to begin with 01; it is still written and ends the file. With 0* or
    // the three-character 010 nothing is cut: four rows of four bytes give 16.
    EXPECT_EQ(BuildKeypadCfg("01").bytes, records({{0x0001, 1}, {0x0101, 2}}));
    EXPECT_EQ(BuildKeypadCfg("0*").bytes.size(), 16);
    EXPECT_EQ(BuildKeypadCfg("010").bytes.size(), 16);
}

TEST_F(KeypadFile, AWriteThatFailsKeepsTheOldFileAndSaysWhy)
{
    const QString path = file("KXE-2#0.cfg", "old");
    // A value that is no number fails the whole write, where one that is too large is merely left
    // out. Row 0001 alone would be good, yet the old bytes must stay.
    f.load({{.comNo = "0001", .value = "1"}, {.comNo = "0002", .value = "x"}});
    KeypadWriteResult r = SaveKeypadCfgFile(path);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(f.bytes(path), "old");

    f.load({{.comNo = "0001", .value = "1"}});
    r = SaveKeypadCfgFile(f.m.path("missing/KXE-2#0.cfg"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());

    r = SaveKeypadCfgFile(path);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(f.bytes(path), records({{0x0001, 1}}));
}

TEST_F(KeypadFile, TheProposedNameIsTheFirstFreeNumber)
{
    QString name;
    ASSERT_EQ(MakeKeypadCfgName(f.m.path("sets"), &name), 1);
    EXPECT_EQ(name, "KXE-2#0.cfg");
    // The gap at 2 shows that the lowest free number is taken, not the one after the highest; once
    // 2 is used, 3 and 4 are passed over and 5 is next.
    for (int n : {0, 1, 3, 4})
        f.m.write(QString("sets/KXE-2#%1.cfg").arg(n), QByteArray("x"));
    ASSERT_EQ(MakeKeypadCfgName(f.m.path("sets"), &name), 1);
    EXPECT_EQ(name, "KXE-2#2.cfg");
    f.m.write("sets/KXE-2#2.cfg", QByteArray("x"));
    ASSERT_EQ(MakeKeypadCfgName(f.m.path("sets"), &name), 1);
    EXPECT_EQ(name, "KXE-2#5.cfg");

    for (int n = 5; n <= 99; ++n)
        f.m.write(QString("sets/KXE-2#%1.cfg").arg(n), QByteArray("x"));
    // With 0 to 99 taken no name is left, and the marker text must survive the failure. The single
    // box below also shows that the earlier calls gave no message.
    name = "kept";
    EXPECT_EQ(MakeKeypadCfgName(f.m.path("sets"), &name), -1);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(f.boxes().texts(), QStringList{Msg(131)});
}

TEST_F(KeypadFile, AFileOfTheCurrentTypeLoadsItsRecordsSignedWhereTheLowerLimitIsNegative)
{
    // Record 0x0099 with 4 adds (EU) to the base in the name, so the file matches the selected
    // type. 0x0777 has no row and is passed over without a message.
    const QString path =
        file("KXE-2#0.cfg", records({{0x0099, 4}, {0x0001, 0xFFFF}, {0x0002, 0xFFFF}, {0x0777, 9}}));
    // Values a transfer failed to read (a cut-off import) before the file.
    for (const char *no : {"0001", "0003"})
        Model.Parameters->UPara.Cells(UP::CommErrIndex, Model.ComNoIndex.value(no) + 1) = "1";
    const KeypadOpenResult r = open(path);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.fileType, "KXE(EU)");
    EXPECT_EQ(r.fileCapa, "-2");
    EXPECT_TRUE(f.boxes().shown.isEmpty());
    EXPECT_EQ(value("0001"), "65535");
    EXPECT_EQ(value("0002"), "-1");
    EXPECT_EQ(f.cell("0002", UP::ChangeIndex), "1");
    // Not in the file: the value the table had.
    EXPECT_EQ(value("0003"), "7");
    // A value the file gave is no longer one the drive failed to give.
    EXPECT_EQ(f.cell("0001", UP::CommErrIndex), "0");
    EXPECT_EQ(f.cell("0003", UP::CommErrIndex), "1");
}

TEST_F(KeypadFile, AnotherTypeIsRefusedAndNothingChanges)
{
    const QStringList before = f.snapshot();
    // Without its region record the file stands for the type base alone.
    const KeypadOpenResult r = open(file("KXE-2#0.cfg", records({{0x0001, 9}})));
    // -1 stands for an open stopped after a message, by refusal or by Cancel; a file that is not
    // the keypad's gives 1 and no box.
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(f.boxes().texts(), QStringList{Msg(9) + "\nKXE " + Msg(86)});
    EXPECT_EQ(f.snapshot(), before);
}

TEST_F(KeypadFile, AnotherCapacityIsAskedAbout)
{
    const QString path = file("KXE-4#1.cfg", records({{0x0099, 4}, {0x0001, 11}, {0x0003, 33}, {0xA002, 2}}));
    const QString question = Msg(10) + "\n* KXE(EU)-4 " + Msg(87) + "\n\n" + Msg(11) + "\n" + Msg(12) + "\n" + Msg(13);

    const QStringList before = f.snapshot();
    EXPECT_EQ(open(path, {IdCancel}).result, -1);
    EXPECT_EQ(f.boxes().texts(), QStringList{question});
    EXPECT_EQ(f.snapshot(), before);

    // No: the capacity-dependent rows keep their values, the multi-rating
    // is loaded all the same.
    EXPECT_EQ(open(path, {IdNo}).result, 0);
    EXPECT_EQ(value("0001"), "11");
    EXPECT_EQ(value("0003"), "7");
    EXPECT_EQ(value("A002"), "2");

    // Yes has to come after No: 0003 still holds 7 from that run, so 33 can come from this open
    // alone.
    EXPECT_EQ(open(path, {IdYes}).result, 0);
    EXPECT_EQ(value("0003"), "33");
}

TEST_F(KeypadFile, FilesThatAreNoKeypadFilesAreLeftToTheOtherReaders)
{
    const QStringList before = f.snapshot();
    // The marker on the fourth line makes this a writer-unit file even under a name that fits the
    // keypad.
    const QByteArray writerUnit("<?xml?>\n<a>\n<b>\nCreated By QARVELT\n</b>\n");
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"KXE-2#0.qvl", records({{0x0001, 9}})},
        {"Pump-2#0.cfg", records({{0x0001, 9}})},
        {"KXE-2#1.cfg", writerUnit},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(open(file(QString::fromLatin1(c.name), c.bytes)).result, 1) << c.name;
        EXPECT_TRUE(f.boxes().shown.isEmpty()) << c.name;
    }
    EXPECT_EQ(f.snapshot(), before);
}

} // namespace
