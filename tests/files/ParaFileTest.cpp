// The "###" writer, the header reader of the three layouts, the data-line
// range and the loading of data lines into the working values.

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "FilesTestSupport.h"
#include "files/ParaFile.h"
#include "state/QVL_EnvOp.h"

using namespace qvl;
using qvl::test::FilesFolder;
using qvl::test::Row;
using ::testing::ElementsAre;

namespace {

// A display range of three parameters, then two identification parameters
// and one more parameter beyond the display range.
const QList<Row> kSet = {
    {.comNo = "0001", .value = "5", .shipment = "5", .blind = "1", .select = "1"},
    {.comNo = "0002", .value = "7", .shipment = "3", .change = "1", .blind = "1"},
    {.comNo = "0003", .value = "9", .shipment = "2", .change = "1"},
    {.comNo = "FB05", .value = "2", .shipment = "0"},
    {.comNo = "FB07", .value = "200", .shipment = "200"},
    {.comNo = "0100", .value = "4", .shipment = "1", .change = "1", .blind = "1"},
};

// GoogleTest builds a new fixture object for each test, but load() puts the rows into the global
// model that the writer reads. SetUp therefore loads kSet again before each test, so marks or
// values changed by one test do not reach the next.
class FilesParaSave : public ::testing::Test {
protected:
    void SetUp() override { f.load(kSet, 2); }
    QString path(const QString &name = "set.qvl") const { return f.m.path(name); }

    FilesFolder f;
};

TEST_F(FilesParaSave, WritesTheHeaderAndEveryRowAsCrLfLines)
{
    // The third argument is the blind view flag. It becomes the seventh header line, 1 for true
    // and 0 for false, directly above the blind count.
    const FileWriteResult r = SaveParaFile(path(), "Pump 3", true);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.error.isEmpty());
    // A data line holds number, value, selection and blind mark, and the mark is stored inverted:
    // 0 for a blind row, 1 for one that is not. So 0001, selected and blind, ends in 1,0 and 0003,
    // neither of the two, ends in 0,1. The blind count of 2 stands for 0001 and 0002; 0100 is
    // blind as well but lies beyond the display range.
    EXPECT_EQ(f.bytes(path()), QByteArray("###\r\nKXB2(A)\r\n-2\r\nV100\r\nEnglish\r\nPump 3\r\n1\r\n2\r\n"
                                          "0001,5,1,0\r\n0002,7,0,0\r\n0003,9,0,1\r\nFB05,2,0,1\r\n"
                                          "FB07,200,0,1\r\n0100,4,0,0\r\n"));
    // The identification numbers were looked up for the writer.
    EXPECT_THAT(MainData.ParaNoList, ElementsAre("FB07", "FB08", "FB09", "FB0A", "FB05", "FB05", "FB06"));
    EXPECT_TRUE(f.boxes().shown.isEmpty());
}

TEST_F(FilesParaSave, ChangedOnlyKeepsTheIdentificationAndCountsChangedBlindRowsOfTheDisplayRange)
{
    struct Case {
        const char *name;
        bool changedOnly;
        bool anyChanged;
        QString blindCount;
        QStringList data;
    };
    // Changed only drops the unchanged 0001 from the data and from the count, which leaves 0002 as
    // the one blind row counted. FB05 and FB07 carry no change mark and are still written. With no
    // row changed they are the whole data part, and the count falls to 0.
    const Case cases[] = {
        {"every row", false, true, "2",
         {"0001,5,1,0", "0002,7,0,0", "0003,9,0,1", "FB05,2,0,1", "FB07,200,0,1", "0100,4,0,0"}},
        {"changed only", true, true, "1", {"0002,7,0,0", "0003,9,0,1", "FB05,2,0,1", "FB07,200,0,1", "0100,4,0,0"}},
        {"changed only, nothing changed", true, false, "0", {"FB05,2,0,1", "FB07,200,0,1"}},
    };
    for (const Case &c : cases) {
        QList<Row> rows = kSet;
        if (!c.anyChanged)
            for (Row &r : rows)
                r.change = "0";
        // The rows are loaded anew for each case because the last case clears the change marks,
        // which decide what a changed-only save writes.
        f.load(rows, 2);
        QVLOption.SaveNotChgPara.init(c.changedOnly);
        ASSERT_TRUE(SaveParaFile(path(), QString(), false).ok) << c.name;
        const QStringList lines = f.readLines(path());
        EXPECT_EQ(lines.mid(0, 8), QStringList({"###", "KXB2(A)", "-2", "V100", "English", "No Comments.", "0",
                                                c.blindCount}))
            << c.name;
        EXPECT_EQ(lines.mid(8), c.data) << c.name;
    }
}

TEST_F(FilesParaSave, CommentsTravelOnOneLineAndNoCommentsReadsBackEmpty)
{
    struct Case {
        QString comment, line, readBack;
    };
    // The placeholder keeps the comment line filled, so the lines after it hold their positions.
    // The reader turns it back into an empty comment, which means a user who types exactly that
    // text also gets an empty comment back. A carriage return and a line feed are replaced one by
    // one, hence the two spaces between first and second.
    const Case cases[] = {
        {"", "No Comments.", ""},
        {"No Comments.", "No Comments.", ""},
        {"Pump 3, \u00e9t\u00e9", "Pump 3, \u00e9t\u00e9", "Pump 3, \u00e9t\u00e9"},
        // A line break would push the blind lines down.
        {"first\r\nsecond", "first  second", "first  second"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SaveParaFile(path(), c.comment, false).ok);
        const QStringList lines = f.readLines(path());
        // value(5) gives an empty string when the file is too short, so a missing comment line
        // fails this comparison instead of stopping the whole program on a bad index.
        EXPECT_EQ(lines.value(5), c.line);
        const ParaFileHeader h = ReadParaFileHeader(lines);
        ASSERT_TRUE(h.valid()) << h.error.toStdString();
        EXPECT_EQ(h.comment, c.readBack);
        EXPECT_EQ(h.blindView, 0);
        EXPECT_EQ(h.blindCount, 2);
    }
}

TEST_F(FilesParaSave, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    // The folder of the file cannot take the temporary file: read-only (not
    // for root, who writes anyway), or the temporary name is too long.
    struct Case {
        const char *name;
        QString file;
        bool readOnlyFolder;
    };
    // A name of 250 characters still fits the usual limit of 255 for one file name, so the old
    // file can be created. The longer name of the temporary file goes past the limit, and the save
    // fails before the old file is touched.
    QList<Case> cases = {{"temporary name too long", path("long/" + QString(250, u'p')), false}};
    if (::geteuid() != 0)
        cases.append({"read-only folder", path("locked/set.qvl"), true});
    for (const Case &c : cases) {
        QDir().mkpath(QFileInfo(c.file).path());
        {
            // The inner scope closes the file, which puts the old contents on disk before the save
            // runs. Otherwise the later comparison could read an unflushed file.
            QFile old(c.file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly)) << c.name;
            old.write("old contents\r\n");
        }
        const QString folder = QFileInfo(c.file).path();
        if (c.readOnlyFolder)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const FileWriteResult r = SaveParaFile(c.file, "x", false);
        // Write permission comes back before the result is checked, so a failed expectation cannot
        // leave a locked folder behind for the clean-up or for the next case.
        if (c.readOnlyFolder)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
        EXPECT_EQ(f.bytes(c.file), QByteArray("old contents\r\n")) << c.name;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << c.name << ": a temporary file was left";
    }
}

TEST_F(FilesParaSave, AllRowsOfALargeSetReadBackInOrder)
{
    QList<Row> rows;
    // The marks repeat with the periods 2, 3 and 5, so neighbouring rows differ and a shifted or
    // swapped row would show. The last row is i = 2998: number 0BB6 in hexadecimal, value 2998 * 3
    // = 8994, and since neither 3 nor 5 divides 2998 it is neither blind nor selected, which gives
    // 0BB6,8994,0,1.
    for (int i = 0; i < 2999; ++i)
        rows.append({.comNo = QString("%1").arg(i, 4, 16, QChar(u'0')).toUpper(), .value = QString::number(i * 3),
                     .change = i % 2 ? "1" : "0", .blind = i % 3 ? "0" : "1", .select = i % 5 ? "0" : "1"});
    f.load(rows);
    ASSERT_TRUE(SaveParaFile(path(), "big", false).ok);
    const QStringList lines = f.readLines(path());
    // The eight header lines push the 2999 rows to the indexes 8 to 3006. A reader that counted
    // its limit from the top of the file instead of from the first data line would lose the last
    // rows.
    const ParaFileHeader h = ReadParaFileHeader(lines);
    ASSERT_TRUE(h.valid());
    // Every row comes back, also those whose lines lie beyond line index
    // 2999 of the file.
    const QStringList data = ParaDataLines(lines, h.firstDataLine);
    ASSERT_EQ(data.size(), 2999);
    EXPECT_EQ(data.first(), "0000,0,1,0");
    EXPECT_EQ(data.last(), "0BB6,8994,0,1");
}

TEST(FilesParaHeader, ReadsTheThreeLayouts)
{
    struct Case {
        const char *name;
        QStringList lines;
        ParaFileLayout layout;
        QString type, capa, cpu, comment;
        // An empty optional means that the layout has no such line, which differs from a stored 0:
        // the caller must then supply its own number.
        std::optional<int> blindView, blindCount;
        int firstDataLine;
    };
    // The marker alone decides where the data starts: after 8 lines for ###, which has version and
    // language lines, after 6 for ##, which lacks those two, and after 4 for #, which also lacks
    // both blind numbers. The last case is valid although its header is cut short: the missing
    // texts read as empty, and its first data line lies past the end of the file.
    const Case cases[] = {
        {"###", {"###", "KXB2(A)", "-xxxxP", "V100", "English", "No Comments.", "1", "12", "0001,1"},
         ParaFileLayout::ThreeHash, "KXB2(A)", "-xxxxP", "V100", "", 1, 12, 8},
        {"##", {"##", "KXB2(A)", "-2", "Pump", "0", "3", "0001,1"},
         ParaFileLayout::TwoHash, "KXB2(A)", "-2", "", "Pump", 0, 3, 6},
        {"# keeps the program's blind values", {"#", "KXB2(A)", "-2", "No Comments.", "0001,1"},
         ParaFileLayout::OneHash, "KXB2(A)", "-2", "", "", std::nullopt, std::nullopt, 4},
        {"a short # file", {"#"}, ParaFileLayout::OneHash, "", "", "", "", std::nullopt, std::nullopt, 4},
    };
    for (const Case &c : cases) {
        const ParaFileHeader h = ReadParaFileHeader(c.lines);
        EXPECT_TRUE(h.valid()) << c.name;
        EXPECT_EQ(h.layout, c.layout) << c.name;
        EXPECT_EQ(h.typeForm, c.type) << c.name;
        EXPECT_EQ(h.capaForm, c.capa) << c.name;
        EXPECT_EQ(h.cpuVer, c.cpu) << c.name;
        EXPECT_EQ(h.comment, c.comment) << c.name;
        EXPECT_EQ(h.blindView, c.blindView) << c.name;
        EXPECT_EQ(h.blindCount, c.blindCount) << c.name;
        EXPECT_EQ(h.firstDataLine, c.firstDataLine) << c.name;
    }
}

TEST(FilesParaHeader, RefusesWhatIsNoParameterFileOrHasNoWholeBlindNumbers)
{
    // The marker must be the whole first line, so one more # or a leading space is refused, as is
    // an empty file. The other cases have a good marker but blind numbers that are a word,
    // missing, or a fraction. For ### and ## these numbers are required, unlike the texts, which
    // may be missing in a short # file.
    const QStringList bad[] = {
        {"####", "KXB2(A)"}, {" ###"}, {"KXB2", "English", "0001,1"}, {},
        {"###", "T", "C", "V", "English", "c", "1", "two"}, {"###", "T", "C", "V", "English", "c"},
        {"##", "T", "C", "c", "1.5", "0"},
    };
    for (const QStringList &lines : bad) {
        const ParaFileHeader h = ReadParaFileHeader(lines);
        EXPECT_FALSE(h.valid()) << lines.join('|').toStdString();
        EXPECT_FALSE(h.error.isEmpty()) << lines.join('|').toStdString();
    }
}

TEST(FilesParaDataLines, PassEmptyLinesEndAfter3000LinesOrAtDollarInAListAndNameWhatIsNotRead)
{
    QStringList longFile = {"###", "T", "C", "V", "E", "c", "0", "0"};
    // The file has 3100 lines, 8 of header and 3092 of data, so 92 data lines are beyond the limit
    // of 3000.
    for (int i = 8; i < 3100; ++i)
        longFile.append(QString("%1,%2").arg(i, 4, 16, QChar(u'0')).arg(i));
    // 5 + 248 + 4 makes 257 characters, one more than a line may have. Cut to 256 it would end in
    // 600 instead of 6000, a believable but wrong value, so such a line is left out as a whole and
    // reported.
    const QString tooLong = "0004," + QString(248, ' ') + "6000";
    struct Case {
        const char *name;
        QStringList lines;
        int first;
        bool dollar;
        QStringList data;
        QStringList notes;
    };
    const Case cases[] = {
        {"empty line", {"#", "T", "C", "c", "0001,1", "0002,2", "", "0003,3"}, 4, false,
         {"0001,1", "0002,2", "0003,3"}, {}},
        {"end of file", {"#", "T", "C", "c", "0001,1", "", ""}, 4, false, {"0001,1"}, {}},
        {"no data", {"#", "T", "C", "c"}, 4, false, {}, {}},
        {"blank line", {"L", "E", " ", "0001,1"}, 2, false, {"0001,1"}, {}},
        {"dollar in a list", {"L", "E", "0001,1", "$", "0002,2"}, 2, true, {"0001,1"}, {}},
        {"dollar elsewhere", {"L", "E", "0001,1", "$", "0002,2"}, 2, false, {"0001,1", "$", "0002,2"}, {}},
        {"a line longer than 256 characters", {"L", "E", "0001,1", tooLong}, 2, false, {"0001,1"},
         {"line 4: longer than 256 characters, not read: 0004, 6000"}},
        {"a line of 256 characters", {"L", "E", tooLong.left(256)}, 2, false, {tooLong.left(256)}, {}},
        {"a number given twice", {"L", "E", "0001,1", "0002,2", "0001,3"}, 2, false, {"0001,1", "0002,2", "0001,3"},
         {"0001: given in lines 3, 5; line 5 is taken"}},
    };
    for (const Case &c : cases) {
        // Each case gets its own list, so notes of an earlier case cannot slip into the
        // comparison.
        QStringList notes;
        EXPECT_EQ(ParaDataLines(c.lines, c.first, c.dollar, &notes), c.data) << c.name;
        EXPECT_EQ(notes, c.notes) << c.name;
    }

    // 3000 data lines, the rows of the model; the lines after them are named.
    QStringList notes;
    QStringList data = ParaDataLines(longFile, 8, false, &notes);
    ASSERT_EQ(data.size(), 3000);
    EXPECT_EQ(data.last(), longFile[3007]);
    EXPECT_EQ(notes, QStringList{"lines 3009 to 3100: beyond the 3000 data lines a file holds, not read"});
    // The limit counts from the given first line: 3100 - 1000 leaves 2100 lines, fewer than 3000,
    // so reading runs to the end of the file.
    data = ParaDataLines(longFile, 1000);
    ASSERT_EQ(data.size(), 2100);
}

class FilesParaLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Grid rows count from 1 in this order, so FB05 is row 4 and FB08 row 5 in the tests
        // below. 0003 starts blind and selected, which shows whether a load clears marks as well
        // as setting them.
        f.load({{.comNo = "0001", .value = "1", .shipment = "1"},
                {.comNo = "0002", .value = "2", .shipment = "2"},
                {.comNo = "0003", .value = "3", .shipment = "3", .blind = "1", .select = "1"},
                {.comNo = "FB05", .value = "4", .shipment = "4"},
                {.comNo = "FB08", .value = "100", .shipment = "100"}});
    }
    FilesFolder f;
};

TEST_F(FilesParaLoad, ResetPutsEveryRowButTheKeptOnesBackToItsShipmentValue)
{
    // DIndex tells how to read Default: 0 takes it as the value itself, 1 takes it as the number
    // of another parameter whose shipment value counts. The 7 given to row 4 is neither, and the
    // reset cannot resolve it.
    TParameters *p = Model.Parameters;
    // 0002 takes the shipment value of 0001; FB05 has a broken one.
    p->ParaDat.Cells(PD::DIndex, 2) = "1";
    p->ParaDat.Cells(PD::Default, 2) = "0001";
    p->ParaDat.Cells(PD::DIndex, 4) = "7";
    StringGrid &u = p->UPara;
    // Value and marks of every row are first set to something the reset would not produce, so a
    // row that was left alone is recognisable by its 77.
    for (int r = 1; r <= 5; ++r) {
        u.Cells(UP::Value, r) = "77";
        u.Cells(UP::ChangeIndex, r) = "1";
        u.Cells(UP::BlindIndex, r) = "1";
        u.Cells(UP::SelectIndex, r) = "1";
        p->BlindSnapshot[r] = "1";
    }

    // A snapshot entry reads number, value, change mark, selection and blind mark, then one more
    // field. The reset clears the change and blind marks but leaves the selection at 1. FB05 keeps
    // everything because its shipment value cannot be resolved, FB08 because it is named in the
    // list. The unresolved row also makes the result false and shows a message.
    EXPECT_FALSE(ResetToShipmentValues({"FB08"}));
    EXPECT_THAT(f.snapshot(), ElementsAre("0001,1,0,1,0,0", "0002,1,0,1,0,0", "0003,3,0,1,0,0", "FB05,77,1,1,1,0",
                                          "FB08,77,1,1,1,0"));
    // The blind snapshot follows the blind mark of its row: cleared where the row was reset, kept
    // where the row was kept.
    EXPECT_EQ(p->BlindSnapshot[1], "0");
    EXPECT_EQ(p->BlindSnapshot[4], "1");
    EXPECT_EQ(p->BlindSnapshot[5], "1");
    ASSERT_EQ(f.boxes().shown.size(), 1);
    EXPECT_EQ(f.boxes().shown[0].request.text, "Default value data is incorrect.");

    p->ParaDat.Cells(PD::DIndex, 4) = "0";
    f.boxes().clear();
    EXPECT_TRUE(ResetToShipmentValues());
    EXPECT_EQ(f.cell("FB05", UP::Value), "4");
    EXPECT_EQ(f.cell("FB08", UP::Value), "100");
    EXPECT_TRUE(f.boxes().shown.isEmpty());
}

TEST_F(FilesParaLoad, TakesValueSelectionAndBlindMarkByTheBlindCount)
{
    // The lines cover a full entry, one with an empty selection field and one that ends after the
    // value. An empty or missing selection means not selected, so 0003 loses the selection it
    // started with.
    const QStringList lines = {"0001,10,1,1", "0002,2,,0", "0003,30"};
    struct Case {
        int blindCount;
        QStringList blind;
    };
    // Field 4 "1" means not blind; anything else (empty too) means blind,
    // but only while the blind count is at least 1.
    const Case cases[] = {{0, {"0", "0", "0"}}, {1, {"0", "1", "1"}}, {-1, {"0", "0", "0"}}};
    for (const Case &c : cases) {
        // Earlier cases changed values and marks, so the starting rows are loaded again. The
        // change mark depends on this: 0002 stays unmarked because the file gives the 2 it already
        // holds.
        SetUp();
        const ParaLoadResult r = LoadParaDataLines(lines, {.blindCount = c.blindCount});
        EXPECT_EQ(r.loaded, 3);
        EXPECT_FALSE(r.cancelled);
        EXPECT_THAT(f.snapshot(), ElementsAre("0001,10,1,1," + c.blind[0] + ",0", "0002,2,0,0," + c.blind[1] + ",0",
                                              "0003,30,1,0," + c.blind[2] + ",0", "FB05,4,0,0,0,0",
                                              "FB08,100,0,0,0,0"))
            << "blind count " << c.blindCount;
    }
    EXPECT_TRUE(f.boxes().shown.isEmpty());
}

TEST_F(FilesParaLoad, AMultiRatingValueTheCapacityDoesNotAllowIsReplaced)
{
    struct Case {
        const char *line;
        QString aul;
        QString value;
    };
    const Case cases[] = {
        {"0002,3", "0002", "1"}, // replaced by its substitute
        {"0002,2", "0002", "2"}, // allowed
        {"0002,3", "", "3"},     // the capacity switch is on: taken as it is
    };
    for (const Case &c : cases) {
        SetUp();
        // The replacement applies to the parameter named by aulComNo. With an empty name no row is
        // subject to it, and the same 3 is taken unchanged.
        LoadParaDataLines({c.line}, {.aulComNo = c.aul});
        EXPECT_EQ(f.cell("0002", UP::Value), c.value) << c.line << " " << c.aul.toStdString();
    }
    EXPECT_TRUE(f.boxes().shown.isEmpty());
}

TEST_F(FilesParaLoad, AOneHashFileKeepsThePreviousBlindCount)
{
    f.m.write("old.dat", QStringList{"#", "KXB2(A)", "-2", "c", "0001,10,0,0", "0002,20,0,1"});
    const QStringList lines = f.readLines(f.m.path("old.dat"));
    const ParaFileHeader h = ReadParaFileHeader(lines);
    ASSERT_FALSE(h.blindCount.has_value());
    // The header gives no count, so value_or falls back to the previous one. With 0 the fourth
    // field is ignored and both rows stay visible. With 3 the 0 of row 0001 makes it blind, while
    // the 1 of row 0002 does not.
    for (int previous : {0, 3}) {
        SetUp();
        LoadParaDataLines(ParaDataLines(lines, h.firstDataLine), {.blindCount = h.blindCount.value_or(previous)});
        EXPECT_EQ(f.cell("0001", UP::BlindIndex), previous ? "1" : "0") << previous;
        EXPECT_EQ(f.cell("0002", UP::BlindIndex), "0") << previous;
    }
}

TEST_F(FilesParaLoad, SkipsTheSwitchedOffNumbersAndAsksAtUnknownNumbersAndBadValues)
{
    // FB08 and fb05 are passed over without a question, the second showing that case does not
    // matter. An unknown number, a text value and an empty value each raise one, which uses up the
    // three answers. Only 0001 and 0003 are loaded.
    const QStringList lines = {"FB08,101", "fb05,9", "0001,11", "0999,5", "0002,x", "0002,", "0003,33"};
    const ParaLoadOptions options{.skipNumbers = {"FB08"}, .skipCapacityNumbers = {"FB05"}};

    f.boxes().answers = {IdOk, IdOk, IdOk};
    ParaLoadResult r = LoadParaDataLines(lines, options);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.loaded, 2);
    EXPECT_THAT(f.snapshot(), ElementsAre("0001,11,1,0,0,0", "0002,2,0,0,0,0", "0003,33,1,0,0,0", "FB05,4,0,0,0,0",
                                          "FB08,100,0,0,0,0"));
    ASSERT_EQ(f.boxes().shown.size(), 3);
    EXPECT_EQ(f.boxes().shown[0].request.text,
              "Data is incorrect.\nParameter not found: 0999\n\nOK: Skip this parameter.\nCancel: Stop reading the file.");
    EXPECT_EQ(f.boxes().shown[0].request.buttons, MsgButtons::OkCancel);
    EXPECT_EQ(f.boxes().shown[1].request.text,
              "Value is not a number.\nParameter: 0002 = x\n\nOK: Skip this parameter.\nCancel: Stop reading the file.");

    // The second run starts from fresh rows and an empty message list. Cancel at 0999 ends the
    // reading there: 0001, loaded before the question, keeps its new 11, and 0003 further down is
    // not reached.
    SetUp();
    f.boxes().clear();
    f.boxes().answers = {IdCancel};
    r = LoadParaDataLines(lines, options);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.loaded, 1);
    EXPECT_EQ(f.cell("0001", UP::Value), "11");
    EXPECT_EQ(f.cell("0003", UP::Value), "3");
    EXPECT_EQ(f.boxes().shown.size(), 1);
}

// Rows with limits of every kind: 0001 unsigned 0 to 1000, 0002 signed
// -100 to 100, 0003 of 32 bits, 0004 limited by the value of 0001, 0005
// without limits (its size alone).
class FilesValueCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.load({{.comNo = "0001", .value = "1", .shipment = "1"},
                {.comNo = "0002", .value = "2", .shipment = "2", .high = "100", .low = "-100"},
                {.comNo = "0003", .value = "3", .shipment = "3", .high = "2000000000", .low = "-2000000000"},
                {.comNo = "0004", .value = "0", .shipment = "0"},
                {.comNo = "0005", .value = "5", .shipment = "5", .high = "", .low = ""}});
        TParameters *p = Model.Parameters;
        // An index of 0 makes High and Low count as plain numbers. The lines after the loop then
        // give row 3 a size of four bytes and turn the upper limit of row 4 into a reference to
        // 0001.
        for (int r = 1; r <= 5; ++r)
            p->ParaDat.Cells(PD::HIndex, r) = p->ParaDat.Cells(PD::LIndex, r) = "0";
        p->ParaDat.Cells(PD::Byte, 3) = "4";
        p->ParaDat.Cells(PD::HIndex, 4) = "1";
        p->ParaDat.Cells(PD::High, 4) = "0001";
        // Taken last, once the rows are set up, and renewed by each SetUp call, so it is the state
        // that a refused row must still have.
        before = f.snapshot();
    }
    FilesFolder f;
    QStringList before;
};

TEST_F(FilesValueCheck, AValueOutsideItsRowsSizeOrLimitsIsNotTakenAndNamed)
{
    struct Case {
        QStringList lines;
        QStringList refused;
    };
    // Size and limits are separate checks: 65536 is 2 to the 16th and 4294967296 is 2 to the 32nd,
    // each one past its range, while -2000000001 fits 32 bits and fails on the limit. A referred
    // limit needs the whole file first: 950 is taken with 0001 at 1000 although that line comes
    // later, and refused with 900. If 5000 is refused, 0001 stays at 1, so 500 is too high for
    // 0004.
    const Case cases[] = {
        {{"0001,1001"}, {"0001 = 1001"}},                     // above
        {{"0001,-1"}, {"0001 = -1"}},                         // below
        {{"0002,-101"}, {"0002 = -101"}},                     // below a negative limit
        {{"0005,65536"}, {"0005 = 65536"}},                   // outside 16 bits
        {{"0005,-1"}, {"0005 = -1"}},                         // an unsigned row
        {{"0003,4294967296"}, {"0003 = 4294967296"}},         // outside 32 bits
        {{"0003,-2000000001"}, {"0003 = -2000000001"}},       // below, within 32 bits
        {{"0001, +01001"}, {"0001 = +01001"}},                // named as the file writes it
        {{"0001,99999999999999999999999"}, {"0001 = 99999999999999999999999"}},
        // A limit that refers to another row is that row's value from the
        // same file, wherever its line is...
        {{"0004,950", "0001,1000"}, {}},
        {{"0004,950", "0001,900"}, {"0004 = 950"}},
        // ...or the value it keeps when its own is refused.
        {{"0001,5000", "0004,500"}, {"0001 = 5000", "0004 = 500"}},
        // What fits is taken, the limits included.
        {{"0001,1000", "0002,-100", "0003,-2000000000", "0005,65535", "0004,0"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.join(" | ").toStdString());
        SetUp();
        f.boxes().clear();
        const ParaLoadResult r = LoadParaDataLines(c.lines, {});
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.refused, c.refused);
        EXPECT_EQ(r.loaded, c.lines.size() - c.refused.size());
        // Not asked about: the open names them all in one box afterwards.
        EXPECT_TRUE(f.boxes().shown.isEmpty());
        // A refused row keeps all it had: value, marks and change mark.
        const QStringList now = f.snapshot();
        for (int i = 0; i < now.size(); ++i) {
            const QString comNo = now[i].section(',', 0, 0);
            // A refused entry is written as number, equals sign and the text from the file, so
            // comparing its start finds the row it belongs to.
            bool refused = false;
            for (const QString &x : c.refused)
                refused = refused || x.startsWith(comNo + " = ");
            if (refused) {
                EXPECT_EQ(now[i], before[i]);
            }
        }
    }
    SetUp();
    // These lines leave out 0004, which must therefore match its earlier snapshot. The other four
    // take their limit values and gain the change mark.
    LoadParaDataLines({"0001,1000", "0002,-100", "0003,-2000000000", "0005,65535"}, {});
    EXPECT_THAT(f.snapshot(), ElementsAre("0001,1000,1,0,0,0", "0002,-100,1,0,0,0", "0003,-2000000000,1,0,0,0",
                                          before[3], "0005,65535,1,0,0,0"));
}

TEST_F(FilesValueCheck, AnOverlongFieldIsQuotedALinesWorthAndTheBoxListsARowsWorth)
{
    // The digits form a number far out of range and end up in the refused list, while the letters
    // are no number at all and raise a question, once as a value and once as a parameter number.
    // Each path quotes the text and has to shorten it to 60 characters.
    const QString digits(20 * 1000 * 1000, u'7');
    const QString letters = QString(100 * 1000, u'x');
    f.boxes().answers = {IdOk, IdOk};
    const ParaLoadResult r = LoadParaDataLines({"0001," + digits, "0002," + letters, letters + ",1"}, {});
    ASSERT_EQ(r.refused.size(), 1);
    EXPECT_EQ(r.refused[0], "0001 = " + digits.left(60) + "...");
    ASSERT_EQ(f.boxes().shown.size(), 2);
    for (const auto &shown : f.boxes().shown)
        EXPECT_LT(shown.request.text.size(), 300) << shown.request.text.left(80).toStdString();
    EXPECT_TRUE(f.boxes().shown[0].request.text.contains("0002 = " + letters.left(60) + "...\n"));
    EXPECT_TRUE(f.boxes().shown[1].request.text.contains(": " + letters.left(60) + "...\n"));

    // No layout has a line this long: the readers read a line's worth of a
    // header line; a data line this long is not read, and named.
    const QStringList file{"###", letters, letters, letters, "English", letters, "0", "0", "0001," + digits};
    const ParaFileHeader h = ReadParaFileHeader(file);
    for (const QString &field : {h.typeForm, h.capaForm, h.cpuVer, h.comment})
        EXPECT_EQ(field, letters.left(kMaxLineLength));
    QStringList notes;
    EXPECT_EQ(ParaDataLines(file, h.firstDataLine, false, &notes), QStringList());
    // The quote covers 60 characters of the line, not of the value: the five of 0001 and its
    // comma, then 55 digits.
    EXPECT_EQ(notes, QStringList{"line 9: longer than 256 characters, not read: 0001," + digits.left(55) + "..."});

    // The box after the load: the refused rows, at most a box's worth.
    QStringList many;
    // Five rows more than the box lists, so the closing line has to give exactly that number.
    for (int i = 0; i < kListedRows + 5; ++i)
        many << QString("%1 = 9").arg(i, 4, 10, QChar('0'));
    f.boxes().clear();
    ReportRefusedValues("/sets/a.qvl", many);
    ASSERT_EQ(f.boxes().shown.size(), 1);
    const QStringList lines = f.boxes().shown[0].request.text.split('\n');
    EXPECT_EQ(lines.value(0), "/sets/a.qvl");
    EXPECT_EQ(lines.value(1), Msg(41));
    // Two lines for path and message and one more before the list put the rows at index 3. With
    // the closing line the text has 4 + kListedRows lines in all.
    EXPECT_EQ(lines.mid(3, kListedRows), many.mid(0, kListedRows));
    EXPECT_EQ(lines.value(3 + kListedRows), "... and 5 more.");
    EXPECT_EQ(lines.size(), 4 + kListedRows);
    f.boxes().clear();
    // An empty list shows no box, so a caller may report after each load without testing for
    // refused rows first.
    ReportRefusedValues("/sets/a.qvl", {});
    EXPECT_TRUE(f.boxes().shown.isEmpty());
}

} // namespace
