// The writer unit's configuration file: the CRC routine, the layout of the
// written file against a stored one, the blocks and letter cases of the
// three families, the identification line, the escaped DeviceID, the rows
// a 16-bit file cannot hold, the checksum check and the reading of items.

#include <QFile>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "files/WriterUnitFile.h"

using namespace qvl;
using qvl::test::FilesFolder;
using qvl::test::Row;
using ::testing::ElementsAre;

namespace {

// Gives an empty array when the file cannot be opened, so a missing fixture shows up as a failed
// comparison. A test that goes on to index into the bytes must first assert that they are not
// empty.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(QVL_FIXTURES_DIR "/files/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The set of the stored file tests/fixtures/files/writer-unit.cfg.
const QList<Row> kGoldenSet = {
    {.comNo = "0000", .value = "5"},     {.comNo = "0001", .value = "-1", .low = "-10"},
    {.comNo = "0099", .value = "1"},     {.comNo = "00A1", .value = "7"},
    {.comNo = "0950", .value = "2"},     {.comNo = "A012", .value = "8000"},
    {.comNo = "C120", .value = "1"},     {.comNo = "FB72", .value = "3"},
    {.comNo = "FE08", .value = "100"},
};

// The table rows come from f, while the type and CPU numbers sit in the global Model. SetUp runs
// before each test and after f is constructed, so a test may overwrite either number without
// affecting the next one.
class WriterUnitFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both numbers reach the identification line in hexadecimal: 200 becomes 00C8 and 100
        // becomes 0064.
        Model.CurrentInverter.TypeNo = "200";
        Model.CurrentInverter.CpuNo = "100";
    }
    // Splits at LF only, so the CR LF that ends the file leaves a line holding just the CR and
    // then an empty one. Latin-1 maps each byte to one character, which keeps bytes and characters
    // in step.
    QStringList linesOf(const QByteArray &bytes) const { return QString::fromLatin1(bytes).split(u'\n'); }
    // Loads the rows and builds the bytes in memory, without saving a file. Type and CPU numbers
    // are taken as they stand in Model at this moment, so a test that changes them does so before
    // the call.
    WriterCfgBuild build(const QList<Row> &rows)
    {
        f.load(rows);
        return BuildWriterCfg();
    }

    FilesFolder f;
};

// 0x6F91 is the published check value of this CRC for the digits 1 to 9 with start 0xFFFF. The
// start is an argument, which lets a caller compute the CRC in pieces.
TEST(CalcCrc16, IsTheMcrf4xxCrcWithTheCallersStart)
{
    const QByteArray check("123456789");
    EXPECT_EQ(CalcCrc16(0xFFFF, check), 0x6F91);
    // With no bytes the start comes back unchanged, so no final XOR is applied. Continuing from a
    // part's result depends on this.
    EXPECT_EQ(CalcCrc16(0xFFFF, nullptr, 0), 0xFFFF);
    EXPECT_EQ(CalcCrc16(0x1234, nullptr, 0), 0x1234);
    // Started from a part's CRC, the rest continues it.
    EXPECT_EQ(CalcCrc16(CalcCrc16(0xFFFF, check.left(4)), check.mid(4)), 0x6F91);
}

// The accepted range joins the signed and unsigned 16-bit ranges, -32768 to 65535. Negative values
// are written in two's complement, so -1 and 65535 both give FFFF and the field alone does not
// tell which was meant.
TEST(Hex16Field, GivesFourUpperCaseDigitsOfTheSixteenBitsOrRefuses)
{
    const struct {
        qint64 value;
        bool fits;
        const char *field;
    } cases[] = {{0, true, "0000"},        {10, true, "000A"},       {-1, true, "FFFF"},
                 {-32768, true, "8000"},   {65535, true, "FFFF"},    {65536, false, ""},
                 {70000, false, ""},       {-32769, false, ""}};
    for (const auto &c : cases) {
        QString field;
        EXPECT_EQ(Hex16Field(c.value, &field), c.fits) << c.value;
        // The content of the field is checked only for accepted values; a caller should go by the
        // return value.
        if (c.fits) {
            EXPECT_EQ(field, QString::fromLatin1(c.field)) << c.value;
        }
    }
}

// The set holds 00A1, which fits none of the three families' decimal numbering. It gets no item in
// the file and is not reported in leftOut either, since that list is for values that do not fit.
TEST_F(WriterUnitFile, WritesTheStoredFileByteForByte)
{
    const WriterCfgBuild b = build(kGoldenSet);
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    EXPECT_EQ(b.bytes, fixture("writer-unit.cfg"));
    EXPECT_TRUE(b.leftOut.isEmpty());
}

TEST_F(WriterUnitFile, AnEmptyTableGivesTheFrameAndTheChecksumOnly)
{
    // FB72 supplies the area code the build requires and goes into the identification line. F001
    // belongs to none of the families 0, A and C, so neither row opens a block.
    const WriterCfgBuild b = build({{.comNo = "FB72", .value = "0"}, {.comNo = "F001", .value = "9"}});
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    ASSERT_TRUE(b.bytes.endsWith("-->\n\r\n"));
    // Removing the last three bytes, LF CR LF, makes the checksum line the last element. Otherwise
    // the split would give 16 lines instead of 14.
    const QStringList lines = linesOf(b.bytes.chopped(3));
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[9], "<ConfigurationSlot ConfigurationSlotID=\"0\">");
    EXPECT_THAT(lines.mid(10, 3),
                ElementsAre("</ConfigurationSlot>", "</Device>", "</n1:SystemConfigurationFile>"));
    EXPECT_TRUE(lines[13].startsWith("<!--ChecksumData::"));
}

// DataSize counts characters, eight per item: four for the number and four for the value. In the
// ID the third part is the family (0, A, C as 0, 1, 2) and the last part follows the hundred:
// hundred 0 gives 1 and hundred 9 gives 16.
TEST_F(WriterUnitFile, BlocksOfHundredsCarryTheirSizeAndIdAndTheFamiliesTheirCase)
{
    const WriterCfgBuild b = build({{.comNo = "0010", .value = "-1", .low = "-10"},
                                    {.comNo = "0011", .value = "8000"},
                                    {.comNo = "0999", .value = "65535"},
                                    {.comNo = "A007", .value = "-1", .low = "-10"},
                                    {.comNo = "a008", .value = "1"}, // not the family's spelling
                                    {.comNo = "C900", .value = "171"},
                                    {.comNo = "FB72", .value = "0"}});
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    const QStringList lines = linesOf(b.bytes);
    // Index 10 is the first line after the slot's opening tag, and each block takes four lines.
    // Family 0 has lower-case values, 8000 being 1f40, while A and C have lower-case numbers with
    // upper-case values. The row a008 adds nothing to the size of the A block.
    EXPECT_THAT(lines.mid(10, 12),
                ElementsAre("<CfgFile DataSize=\"16\" CfgFileID=\"0.0.0.1\">", "<Data>", "0010ffff00111f40</Data>",
                            "</CfgFile>", "<CfgFile DataSize=\"8\" CfgFileID=\"0.0.0.16\">", "<Data>",
                            "0999ffff</Data>", "</CfgFile>", "<CfgFile DataSize=\"8\" CfgFileID=\"0.0.1.1\">",
                            "<Data>", "a007FFFF</Data>", "</CfgFile>"));
    EXPECT_THAT(lines.mid(22, 4), ElementsAre("<CfgFile DataSize=\"8\" CfgFileID=\"0.0.2.16\">", "<Data>",
                                              "c90000AB</Data>", "</CfgFile>"));
}

TEST_F(WriterUnitFile, TheIdentificationLineAndTheDeviceId)
{
    // The cases cover a missing entry, which gives a dash, the five XML special characters, and
    // U+00DC, which becomes a numeric reference. The literal is split before its final 1 because a
    // hexadecimal escape would otherwise take that digit in as well.
    const struct {
        const char *name;
        QStringList info;
        QString deviceLine;
    } cases[] = {
        {"no MLD_ID", {"[Setup]", "Disp=0*"}, "<Device DeviceSlot=\"0\" DeviceID=\"-\">"},
        {"plain", {"[Setup]", "MLD_ID=KX-STD"}, "<Device DeviceSlot=\"0\" DeviceID=\"KX-STD\">"},
        {"markup", {"[Setup]", "MLD_ID=A\"><x a='1'>&"},
         "<Device DeviceSlot=\"0\" DeviceID=\"A&quot;&gt;&lt;x a=&apos;1&apos;&gt;&amp;\">"},
        {"beyond ASCII", {"[Setup]", QString::fromUtf8("MLD_ID=Pumpe-\xC3\x9C""1")},
         "<Device DeviceSlot=\"0\" DeviceID=\"Pumpe-&#xDC;1\">"},
    };
    for (const auto &c : cases) {
        // The ini file is rewritten in each round within one test, so the build has to pick up the
        // current content every time and not a value kept from the round before.
        f.m.write("dat/KXB2A_V100/Info.ini", c.info);
        const WriterCfgBuild b = build({{.comNo = "FB72", .value = "-2"}});
        ASSERT_TRUE(b.ok) << c.name << ": " << b.error.toStdString();
        const QStringList lines = linesOf(b.bytes);
        EXPECT_EQ(lines[5], c.deviceLine) << c.name;
        // Type 200, capacity "-2" not in the type's list, area code -2, CPU "100".
        EXPECT_EQ(lines[7], "FB0700C8FB050000FB72FFFEFE080064") << c.name;
        // Every byte is ASCII, so the UTF-8 declaration holds.
        for (char ch : b.bytes)
            EXPECT_GE(static_cast<signed char>(ch), 0) << c.name;
    }
}

TEST_F(WriterUnitFile, TheCpuNumberIsReadFromItsFirstThreeCharacters)
{
    // Only 101 is used, which is 0065; the whole number 1015 would give 03F7.
    Model.CurrentInverter.CpuNo = "1015";
    const WriterCfgBuild b = build({{.comNo = "FB72", .value = "1"}});
    ASSERT_TRUE(b.ok);
    EXPECT_TRUE(linesOf(b.bytes)[7].endsWith("FE080065"));
}

// A number out of range costs only its own row, and the build still succeeds. This differs from
// text that is no number at all, which makes the whole build fail.
TEST_F(WriterUnitFile, RowsThatDoNotFitSixteenBitsAreLeftOutAndNamed)
{
    const WriterCfgBuild b = build({{.comNo = "0001", .value = "70000"},
                                    {.comNo = "0002", .value = "-40000"},
                                    {.comNo = "0003", .value = "65535"},
                                    {.comNo = "FB72", .value = "0"}});
    ASSERT_TRUE(b.ok);
    EXPECT_THAT(b.leftOut, ElementsAre("0001 = 70000", "0002 = -40000"));
    EXPECT_TRUE(linesOf(b.bytes).contains("0003ffff</Data>"));
    // The size is 8 and not 24, so it counts the items actually written and not the rows of the
    // table.
    EXPECT_TRUE(linesOf(b.bytes).contains("<CfgFile DataSize=\"8\" CfgFileID=\"0.0.0.1\">"));
}

TEST_F(WriterUnitFile, WhatCannotBeWrittenWritesNothing)
{
    const struct {
        const char *name;
        QList<Row> rows;
    } cases[] = {
        {"no FB72", {{.comNo = "0001", .value = "1"}}},
        {"a value that is no number", {{.comNo = "0001", .value = "x"}, {.comNo = "FB72", .value = "1"}}},
        {"an area code that is no number", {{.comNo = "FB72", .value = ""}}},
    };
    const QString path = f.m.path("kept.cfg");
    // The old content is put there first, so that a save which opened or emptied the target before
    // the build had succeeded would be noticed.
    f.m.write("kept.cfg", QByteArray("old"));
    for (const auto &c : cases) {
        f.load(c.rows);
        const WriterCfgWriteResult r = SaveWriterCfgXml(path);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
        EXPECT_EQ(f.bytes(path), "old") << c.name;
    }
    // These rows are valid, so the refusal that follows can only come from the type number, which
    // is not numeric.
    f.load({{.comNo = "FB72", .value = "1"}});
    Model.CurrentInverter.TypeNo = "KX";
    EXPECT_FALSE(SaveWriterCfgXml(path).ok);
    EXPECT_EQ(f.bytes(path), "old");
}

TEST_F(WriterUnitFile, TheChecksumCoversEveryByteBeforeItsLine)
{
    QByteArray bytes = fixture("writer-unit.cfg");
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(WriterCfgChecksumMatches(bytes));
    // The final CR LF is not covered.
    EXPECT_TRUE(WriterCfgChecksumMatches(bytes.chopped(2)));

    const qsizetype closing = bytes.indexOf("</n1:SystemConfigurationFile>\n");
    // Position of the LF after the closing tag, the last byte the checksum covers; the checksum
    // line begins right after it.
    const qsizetype lf = closing + qsizetype(qstrlen("</n1:SystemConfigurationFile>"));
    // Tries the first covered byte, one inside an item (A012 with 8000, hence a0121F40) and the
    // last covered byte.
    for (qsizetype at : {qsizetype(0), bytes.indexOf("a0121F40"), lf}) {
        QByteArray changed = bytes;
        // Picks a different letter if the byte is already an x, so the copy is sure to differ from
        // the stored file.
        changed[at] = changed[at] == 'x' ? 'y' : 'x';
        EXPECT_FALSE(WriterCfgChecksumMatches(changed)) << at;
    }
    QByteArray wrongDigits = bytes;
    wrongDigits.replace("ChecksumData::C8FA", "ChecksumData::C8FB");
    EXPECT_FALSE(WriterCfgChecksumMatches(wrongDigits));
    QByteArray lowerDigits = bytes;
    lowerDigits.replace("ChecksumData::C8FA", "ChecksumData::c8fa");
    EXPECT_TRUE(WriterCfgChecksumMatches(lowerDigits));
    // Cut off just before the checksum line, the file has nothing to compare with and counts as
    // not matching.
    EXPECT_FALSE(WriterCfgChecksumMatches(bytes.left(lf + 1)));
}

TEST_F(WriterUnitFile, AWrittenFileReadsBackAsItsItemsIdentificationFirst)
{
    f.load(kGoldenSet);
    const QString path = f.m.path("set.cfg");
    const WriterCfgWriteResult r = SaveWriterCfgXml(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QStringList lines;
    ASSERT_TRUE(readTextLines(path, &lines));
    const WriterCfgItems items = ReadWriterCfgItems(lines);
    ASSERT_TRUE(items.ok()) << items.error.toStdString();
    // The list lacks 00A1, which was never written. Names keep the letter case of the file, and
    // CFG_Val holds the decimal value at the same index as each name.
    EXPECT_THAT(items.CFG_CNum, ElementsAre("FB07", "FB05", "FB72", "FE08", "0000", "0001", "0099", "0950", "a012",
                                            "c120"));
    // The -1 of 0001 comes back as 65535: the file holds only the 16 bits, and reading items does
    // not know the parameter's range. The sign returns later, when the values are loaded into the
    // table.
    EXPECT_THAT(items.CFG_Val, ElementsAre("200", "0", "3", "100", "5", "65535", "1", "2", "8000", "1"));
    // The lookup ignores letter case, as the file has a012. A number that is absent gives the text
    // Err. and not an empty string, so callers must test for it.
    EXPECT_EQ(GetCfgVal(items, "A012"), "8000");
    EXPECT_EQ(GetCfgVal(items, "0002"), "Err.");
}

TEST(ReadWriterCfgItems, ReadsWholeItemsAndStopsAtTheClosingTag)
{
    // Incomplete items in the identification line are dropped without an error, whereas bad
    // hexadecimal digits or a missing closing tag are errors. At most four identification items
    // and a hundred items per block are taken.
    const struct {
        const char *name;
        QString line7;
        QStringList rest;
        QStringList numbers;
        bool ok;
    } cases[] = {
        {"short identification line", "FB0700C", {}, {}, true},
        {"rest of the identification ignored", "FB0700c8FB05", {}, {"FB07"}, true},
        {"no <Data> line", "FB0700C8", {"<Data>x", "00010002</Data>"}, {"FB07"}, true},
        {"two blocks four lines apart",
         "FB0700C8",
         {"<CfgFile>", "<Data>", "00010002</Data>", "</CfgFile>", "<CfgFile>", "<Data>", "a0050003</Data>",
          "</CfgFile>"},
         {"FB07", "0001", "a005"},
         true},
        {"items line without its closing tag", "FB0700C8", {"<Data>", "00010002"}, {"FB07", "0001"}, false},
        {"value that is not hexadecimal", "FB0700C8", {"<Data>", "0001G002</Data>"}, {"FB07"}, false},
        {"identification value that is not hexadecimal", "FB07 0C8", {}, {}, false},
        {"identification line of more than four items", "FB0700C8FB050001FB720001FE0800650001FFFF", {},
         {"FB07", "FB05", "FB72", "FE08"}, true},
        {"a block of a hundred items", "FB0700C8", {"<Data>", QString("00010002").repeated(100) + "</Data>"},
         QStringList{"FB07"} + QStringList(100, "0001"), true},
        // The reading stops at a line no layout has.
        {"a block of more than a hundred items", "FB0700C8",
         {"<Data>", QString("00010002").repeated(2 * 1000 * 1000) + "</Data>"},
         QStringList{"FB07"} + QStringList(100, "0001"), false},
    };
    for (const auto &c : cases) {
        // The identification is expected at index 7. What follows starts at index 8, although a
        // written file has its first data tag at index 11, so the blocks are found by their tag
        // and not by a fixed position.
        QStringList lines{"", "", "", "Created By QARVELT", "", "", "", c.line7};
        lines << c.rest;
        const WriterCfgItems items = ReadWriterCfgItems(lines);
        EXPECT_EQ(items.ok(), c.ok) << c.name;
        // Items read before an error stay in the list, so a caller must check ok() before using
        // them.
        EXPECT_EQ(items.CFG_CNum, c.numbers) << c.name;
        // Keeps the message short even for the case whose line has sixteen million characters; the
        // error must not quote the line.
        EXPECT_LT(items.error.size(), 100) << c.name;
    }
    // Three families of ten hundreds: thirty blocks at most.
    for (int blocks : {30, 31}) {
        QStringList lines{"", "", "", "Created By QARVELT", "", "", "", "FB0700C8"};
        for (int b = 0; b < blocks; ++b)
            lines << "<CfgFile>" << "<Data>" << "00010002</Data>" << "</CfgFile>";
        const WriterCfgItems items = ReadWriterCfgItems(lines);
        EXPECT_EQ(items.ok(), blocks == 30) << blocks;
        // FB07 and thirty block items make 31 in both rounds: the block beyond the limit is
        // reported but not read. The same number in every block is no error here, since repeats
        // are dealt with when loading.
        EXPECT_EQ(items.CFG_CNum.size(), 31) << blocks;
    }
}

TEST_F(WriterUnitFile, ItemsLoadUpperCasedOverShipmentValues)
{
    // A type whose multi-rating is a parameter of family A.
    f.m.writeType("KXE_V100", "KXE(EU)(V100)", test::identityParaNos() << test::paraNo("AUL", "", "A002"));
    I_TypeFormSet();
    f.m.select("KXE_V100", "KXE(EU)", "V100", "-2");
    f.load({{.comNo = "0001", .value = "9", .shipment = "1", .blind = "1", .select = "1", .high = "65535"},
            {.comNo = "0002", .value = "9", .shipment = "2", .low = "-100"},
            {.comNo = "0003", .value = "9", .shipment = "3"},
            {.comNo = "0004", .value = "9", .shipment = "4"},
            {.comNo = "A002", .value = "1", .shipment = "1"}});
    // Marks 0003 and A002 as dependent on the capacity. The lower-case a002 is deliberate input,
    // as is the one in the items below.
    MainData.CapPara = {"0003"};
    MainData.CapParaR = {"a002"};
    WriterCfgItems items;
    // Names and values are paired by index. 0001 comes twice, with 65535 and then 7, while FB07
    // and 0777 are not in the table.
    items.CFG_CNum = {"FB07", "0001", "0002", "0003", "a002", "0001", "0777"};
    items.CFG_Val = {"200", "65535", "65535", "33", "2", "7", "5"};

    // The second round starts from the table the first one left, where 0003 holds 33. It can only
    // end at 3 if loading first puts every row back to its shipment value.
    for (bool capacity : {true, false}) {
        // A value a transfer failed to read (a cut-off import) before the file.
        Model.Parameters->UPara.Cells(UP::CommErrIndex, Model.ComNoIndex.value("0004") + 1) = "1";
        QStringList notes;
        LoadWriterCfgValues(items, capacity, &notes);
        // The repeated and the unknown number are named for the open's box.
        EXPECT_EQ(notes, QStringList({"FB07: no parameter of this drive type, not read",
                                      "0001: given 2 times; the first is taken",
                                      "0777: no parameter of this drive type, not read"}))
            << capacity;
        EXPECT_EQ(f.cell("0004", UP::CommErrIndex), "0") << capacity; // back to shipment: the file's value
        EXPECT_EQ(f.cell("0001", UP::Value), "65535") << capacity; // the first of two items
        EXPECT_EQ(f.cell("0001", UP::BlindIndex), "0") << capacity;
        EXPECT_EQ(f.cell("0001", UP::SelectIndex), "0") << capacity;
        EXPECT_EQ(f.cell("0001", UP::ChangeIndex), "1") << capacity;
        // The same 65535 is read as -1 here because the row's lower limit is negative, while 0001,
        // with an upper limit of 65535, keeps it unsigned.
        EXPECT_EQ(f.cell("0002", UP::Value), "-1") << capacity;
        EXPECT_EQ(f.cell("0003", UP::Value), capacity ? "33" : "3") << capacity;
        EXPECT_EQ(f.cell("0004", UP::Value), "4") << capacity;
        EXPECT_EQ(f.cell("0004", UP::ChangeIndex), "0") << capacity;
        // The multi-rating is taken before the capacity rules, also while the
        // capacity-dependent items are left out.
        EXPECT_EQ(f.cell("A002", UP::Value), "2") << capacity;
    }
    // Loading reports through the notes list only and opens no box itself; showing them is left to
    // the caller.
    EXPECT_TRUE(f.boxes().shown.isEmpty());
}

} // namespace
