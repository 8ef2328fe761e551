// The monitor file ".mon" without a window: what the writer writes, what the
// reader gives back, the older layout, and the files it refuses.
#include <QFile>
#include <climits>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "monitor/MonitorFile.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// Exercises the monitor file as a list of text lines: a recording is built, turned into lines,
// often altered at one line, and read back. In the current layout indexes 0 to 19 hold the
// settings and the rows start at index 20, which is why the tests address lines by number. Reading
// has two stages: readMonitorFileLines reports broken form as damage, and monitorFileMisfit then
// checks a file that was read against the bounds of the window. The decimal mark is global state
// in App, so the suite that changes it puts it back. Two tests go through real files to check the
// bytes and a failed write.
std::string s(const QString &t)
{
    return t.toStdString();
}

QStringList lines(std::initializer_list<const char *> l)
{
    QStringList out;
    for (const char *x : l)
        out << QString::fromLatin1(x);
    return out;
}

// A file that cannot be opened gives an empty array, so callers have to check for that before they
// compare.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(QVL_FIXTURES_DIR "/monitor/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A recording of three rows with channels 1, 2 and 4 selected.
MonitorFileData sampleRecording()
{
    MonitorFileData d;
    d.TypeForm = QStringLiteral("MX10");
    d.CapaForm = QStringLiteral("-2.2K");
    d.CpuVer = QStringLiteral("V100");
    d.AlarmChk = true;
    d.XValMin = QStringLiteral("-50.00");
    d.XValMax = QStringLiteral("150.00");
    d.TimeVal = QStringLiteral("2.5");
    d.TrigCh = 3;
    d.TrigSlope = 2;
    d.TrigLevel = QStringLiteral("12.50");
    d.TrigDelay = QStringLiteral("20");
    d.Trigger = true;
    d.ErrorCount = QStringLiteral("3");
    d.Memo = QStringList{QStringLiteral("first"), QStringLiteral("second")};
    for (int i = 0; i < 10; ++i) {
        // Channels 1 to 8 get the items 0 to 7; the last two have none, which is stored as -1.
        d.Item[i] = i < 8 ? i : -1;
        // Multipliers are held in hundredths, so 100 is x1.00 and 53 is x0.53. The values differ
        // from channel to channel, and so do the offsets, so a mixed-up channel is noticed.
        d.MultiPosition[i] = 100 + i;
        d.Offset[i] = QString::number(i * 5);
    }
    // Channel 3 is left out between selected ones, so code that packs the selected channels
    // together would put channel 4's values in the wrong column.
    d.Selected[0] = d.Selected[1] = d.Selected[3] = true;
    const double values[3][3] = {{12.3, -0.5, 1234.5678}, {0, 99.99, -7}, {3.1415926, 100, 0.001}};
    for (int r = 0; r < 3; ++r) {
        MonitorRow row;
        row.Time = r * 100;
        // Maps the three value columns to channel indexes: the third value of a row belongs to
        // index 3, channel 4.
        const int channels[3] = {0, 1, 3};
        for (int k = 0; k < 3; ++k) {
            row.Values[channels[k]] = values[r][k];
            row.Present[channels[k]] = true;
        }
        d.Rows.append(row);
    }
    return d;
}

// Runs each of its tests once per decimal mark. App outlives the test, so the destructor sets the
// mark back to the point; otherwise later tests would run with the comma.
class MonitorFileCodec : public ::testing::TestWithParam<bool> {
protected:
    MonitorFileCodec() { App.DecimalComma = GetParam(); }
    ~MonitorFileCodec() override { App.DecimalComma = false; }
};

TEST_P(MonitorFileCodec, RoundTripKeepsEverySettingAndSevenDigits)
{
    const struct {
        const char *name;
        std::function<void(MonitorFileData &)> change;
    } cases[] = {
        {"as recorded", [](MonitorFileData &) {}},
        {"memo with backslashes and a written \\n",
         [](MonitorFileData &d) {
             // Backslashes need escaping because a line break is itself stored as backslash and n:
             // "C:\new" written as it is would come back as the two lines "C:" and "ew".
             d.Memo = QStringList{QStringLiteral("C:\\new"), QStringLiteral("a\\\\b\\n"), QStringLiteral("end\\")};
         }},
        {"empty memo", [](MonitorFileData &d) { d.Memo.clear(); }},
        {"memo of empty lines", [](MonitorFileData &d) { d.Memo = QStringList{QString(), QStringLiteral("x"), QString()}; }},
        {"multiplier 0.53 and offset -12",
         [](MonitorFileData &d) {
             d.MultiPosition[1] = 53;
             d.Offset[1] = QStringLiteral("-12");
         }},
        {"an unselected channel keeps no values", [](MonitorFileData &d) { d.Selected[1] = false; }},
        {"values of 1e7 and more",
         [](MonitorFileData &d) {
             // From 1e7 on values are written with an exponent, here 1.234568E+07. The error of
             // about 1.1 is within the tolerance used below, which is about 6 for this value.
             d.Rows[0].Values[0] = 12345678.9;
             d.Rows[1].Values[0] = -1e7;
             d.Rows[2].Values[0] = 3.5e12;
         }},
        {"no rows", [](MonitorFileData &d) { d.Rows.clear(); }},
        {"no item chosen and every option off",
         [](MonitorFileData &d) {
             // Channel 1 stays selected without an item. The reader accepts that; it is
             // monitorFileMisfit that objects to it.
             d.Item[0] = -1;
             d.AlarmChk = false;
             d.Trigger = false;
         }},
    };
    for (const auto &c : cases) {
        // Every case starts from a fresh recording, so a change does not carry over into the next
        // one.
        MonitorFileData in = sampleRecording();
        c.change(in);
        const QStringList written = monitorFileLines(in);
        const MonitorFileRead r = readMonitorFileLines(written);
        ASSERT_TRUE(r.ok()) << c.name << ": " << s(r.damage);
        const MonitorFileData &out = r.data;
        EXPECT_FALSE(out.OlderLayout) << c.name;
        EXPECT_EQ(s(out.TypeForm), s(in.TypeForm)) << c.name;
        EXPECT_EQ(s(out.CapaForm), s(in.CapaForm)) << c.name;
        EXPECT_EQ(s(out.CpuVer), s(in.CpuVer)) << c.name;
        EXPECT_EQ(out.AlarmChk, in.AlarmChk) << c.name;
        EXPECT_EQ(out.TripChk, in.TripChk) << c.name;
        EXPECT_EQ(out.TripDatas, in.TripDatas) << c.name;
        EXPECT_EQ(s(out.XValMin), s(in.XValMin)) << c.name;
        EXPECT_EQ(s(out.XValMax), s(in.XValMax)) << c.name;
        EXPECT_EQ(s(out.TimeVal), s(in.TimeVal)) << c.name;
        EXPECT_EQ(out.TrigCh, in.TrigCh) << c.name;
        EXPECT_EQ(out.TrigSlope, in.TrigSlope) << c.name;
        EXPECT_EQ(s(out.TrigLevel), s(in.TrigLevel)) << c.name;
        EXPECT_EQ(s(out.TrigDelay), s(in.TrigDelay)) << c.name;
        EXPECT_EQ(out.Trigger, in.Trigger) << c.name;
        EXPECT_EQ(s(out.ErrorCount), s(in.ErrorCount)) << c.name;
        // The memo line is written even for an empty memo, so the reader can tell "no memo text"
        // from a file that has no memo line.
        EXPECT_TRUE(out.HasMemo) << c.name;
        EXPECT_EQ(out.Memo, in.Memo) << c.name << ": " << s(written[15]);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(out.Item[i], in.Item[i]) << c.name << " channel " << i;
            EXPECT_EQ(out.MultiPosition[i], in.MultiPosition[i]) << c.name << " channel " << i;
            EXPECT_EQ(s(out.Offset[i]), s(in.Offset[i])) << c.name << " channel " << i;
            EXPECT_EQ(out.Selected[i], in.Selected[i]) << c.name << " channel " << i;
        }
        ASSERT_EQ(out.Rows.size(), in.Rows.size()) << c.name;
        // Inside this loop r is the row index and hides the read result, which is why the data is
        // reached through out.
        for (qsizetype r = 0; r < in.Rows.size(); ++r) {
            EXPECT_EQ(out.Rows[r].Time, in.Rows[r].Time) << c.name;
            for (int i = 0; i < 10; ++i) {
                // An unselected channel still has a column in the file, but the reader must not
                // report a value for it.
                EXPECT_EQ(out.Rows[r].Present[i], in.Selected[i]) << c.name << " row " << r << " channel " << i;
                if (in.Selected[i]) {
                    // Seven significant digits leave a relative error of at most 5e-7; the small
                    // constant keeps the tolerance above zero for a value of 0. For 1234.5678 the
                    // file holds 1234.568000, off by 0.0002 where about 0.0006 is allowed.
                    EXPECT_NEAR(out.Rows[r].Values[i], in.Rows[r].Values[i],
                                std::abs(in.Rows[r].Values[i]) * 5e-7 + 1e-12)
                        << c.name << " row " << r << " channel " << i;
                }
            }
        }
    }
}

// The file separates its fields with commas, so a decimal comma left in the range line would give
// "-0,5,99,5", four fields in place of two. The result must be the same under both settings of
// App.DecimalComma.
TEST_P(MonitorFileCodec, CommasOfTheUsersFieldsAreWrittenAsPoints)
{
    MonitorFileData d = sampleRecording();
    d.XValMin = QStringLiteral("-0,5");
    d.XValMax = QStringLiteral("99,5");
    d.TimeVal = QStringLiteral("0,5");
    d.TrigLevel = QStringLiteral("1,25");
    const QStringList l = monitorFileLines(d);
    EXPECT_EQ(s(l[7]), "-0.5,99.5");
    EXPECT_EQ(s(l[8]), "0.5");
    EXPECT_EQ(s(l[11]), "1.25");
    const MonitorFileRead r = readMonitorFileLines(l);
    ASSERT_TRUE(r.ok()) << s(r.damage);
    EXPECT_EQ(s(r.data.XValMin), "-0.5");
    EXPECT_EQ(s(r.data.XValMax), "99.5");
}

// The last argument gives the runs readable names, so a failure shows which decimal mark it
// happened with.
INSTANTIATE_TEST_SUITE_P(DecimalMarks, MonitorFileCodec, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Comma" : "Point"; });

TEST(MonitorFileText, SampleValuesAndMemoLines)
{
    // Below 1e7 a value is rounded to seven significant digits and to at most six decimals, then
    // filled up with zeros: 1234567.89 becomes 1234568.000000. The form is chosen after rounding:
    // 9999999.4 still fits seven digits, while 9999999.6 rounds up to 10000000 and takes the
    // exponent. Negative zero loses its sign.
    const struct {
        double v;
        const char *text;
    } values[] = {
        {12.3, "12.300000"},          {0, "0.000000"},         {-0.0, "0.000000"},
        {1234567.89, "1234568.000000"}, {0.123456789, "0.123457"}, {-7, "-7.000000"},
        {9999999.4, "9999999.000000"}, {9999999.6, "1.000000E+07"}, {12345678.9, "1.234568E+07"},
        {-3.5e12, "-3.500000E+12"},    {1e-9, "0.000000"},
    };
    for (const auto &c : values)
        EXPECT_EQ(s(monitorValueText(c.v)), c.text) << c.v;
    // The second argument replaces just the decimal mark; without it the point is used.
    EXPECT_EQ(s(monitorValueText(12.3, u',')), "12,300000");

    // Escaping doubles each backslash and joins the lines with a backslash and n. No lines and an
    // empty text stand for each other, and each pair is checked in both directions.
    const struct {
        QStringList lines;
        const char *escaped;
    } memos[] = {
        {{QStringLiteral("C:\\new")}, "C:\\\\new"},
        {{QStringLiteral("a"), QStringLiteral("b")}, "a\\nb"},
        {{}, ""},
        {{QStringLiteral("x\\")}, "x\\\\"},
    };
    for (const auto &c : memos) {
        EXPECT_EQ(s(escapeMemo(c.lines)), c.escaped);
        EXPECT_EQ(unescapeMemo(QString::fromLatin1(c.escaped)), c.lines) << c.escaped;
    }
    // Leading and trailing blanks and tabs of a memo line stay (an indented
    // note comes back indented), stray control characters at its ends go; an
    // unknown escape stays as it is.
    EXPECT_EQ(unescapeMemo(QStringLiteral("  a \\n\tb\\n\x01" "c\x7f")),
              (QStringList{QStringLiteral("  a "), QStringLiteral("\tb"), QStringLiteral("c")}));
    // Backslash and t is no known escape, and the lone backslash at the end has nothing to escape;
    // both are kept as text.
    EXPECT_EQ(unescapeMemo(QStringLiteral("\\t\\")), QStringList{QStringLiteral("\\t\\")});

    // Cells of the sample table: a text that is no number counts 0.
    EXPECT_EQ(sampleCellValue(QStringLiteral("Err.")), 0.0);
    EXPECT_EQ(sampleCellValue(QString()), 0.0);
    EXPECT_EQ(sampleCellValue(QStringLiteral("12.3")), 12.3);
}

// The expected bytes come from sampleRecording with the changes below, so altering that recording
// or the layout also means a new golden.mon.
TEST(MonitorFileGolden, WritesTheKnownFileByteForByte)
{
    test::ProgramFolder folder(false);
    MonitorFileData d = sampleRecording();
    d.Memo = QStringList{QStringLiteral("C:\\new"), QStringLiteral("line 2")};
    d.MultiPosition[1] = 53;
    d.Offset[1] = QStringLiteral("-12");
    const QString path = folder.file(QStringLiteral("golden.mon"));
    QString error;
    ASSERT_TRUE(writeMonitorFile(path, d, &error)) << s(error);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray golden = fixture("golden.mon");
    // Tells a missing fixture apart from a writer that produced the wrong bytes.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(f.readAll(), golden);

    // ...and reads it back.
    QStringList l;
    ASSERT_TRUE(readTextLines(QStringLiteral(QVL_FIXTURES_DIR "/monitor/golden.mon"), &l));
    const MonitorFileRead r = readMonitorFileLines(l);
    ASSERT_TRUE(r.ok()) << s(r.damage);
    EXPECT_EQ(r.data.Memo, d.Memo);
    EXPECT_EQ(r.data.MultiPosition[1], 53);
    EXPECT_EQ(r.data.Rows.size(), 3);
    // The recording had 3.1415926; the file keeps six decimals, so the rounded value is what comes
    // back.
    EXPECT_DOUBLE_EQ(r.data.Rows[2].Values[0], 3.141593);
}

TEST(MonitorFileGolden, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    test::ProgramFolder folder(false);
    QString error;
    EXPECT_FALSE(writeMonitorFile(folder.file(QStringLiteral("missing/run.mon")), sampleRecording(), &error));
    EXPECT_FALSE(error.isEmpty());

    const QString path = folder.file(QStringLiteral("run.mon"));
    folder.write(QStringLiteral("run.mon"), "old");
    // Without write permission on the folder no new file can be created in it, though run.mon
    // itself still exists there.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool written = writeMonitorFile(path, sampleRecording(), &error);
    // Permissions are restored before any assertion can leave the test, so the folder does not
    // stay locked.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!written) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
    } // else: running with rights that ignore the folder's mode
}

TEST(MonitorFileRead, RowsEndAtABlankLineOrAnEmptyTime)
{
    QStringList l = monitorFileLines(sampleRecording());
    // The first row is at index 20, so the blank line follows it directly and the two rows behind
    // it are not read.
    l.insert(21, QString());
    MonitorFileRead r = readMonitorFileLines(l);
    ASSERT_TRUE(r.ok()) << s(r.damage);
    EXPECT_EQ(r.data.Rows.size(), 1);

    l = monitorFileLines(sampleRecording());
    // Index 22 is the third row. Its empty time field ends the rows although values follow, which
    // leaves two.
    l[22] = QStringLiteral(",1,2,3,4,5,6,7,8,9,10");
    r = readMonitorFileLines(l);
    ASSERT_TRUE(r.ok()) << s(r.damage);
    EXPECT_EQ(r.data.Rows.size(), 2);

    // A file without sample lines has no rows.
    l = monitorFileLines(sampleRecording()).mid(0, 20);
    r = readMonitorFileLines(l);
    ASSERT_TRUE(r.ok()) << s(r.damage);
    EXPECT_TRUE(r.data.Rows.isEmpty());
}

// A sample whose read failed is written as "Err.", the error text the
// value box shows, never as a value; the reader takes the mark back (and an
// empty field as the same).
TEST(MonitorFileRead, ASampleNotReadIsWrittenAndReadBackAsNotRead)
{
    MonitorFileData d = sampleRecording();
    d.Rows[1].Unread[0] = true;
    d.Rows[1].Values[0] = 99.5; // what the chart showed in its place
    d.Rows[2].Unread[3] = true;
    QStringList l = monitorFileLines(d);
    // Channel 1 was given 99.5, yet the mark is written. Channel 3 is unselected and appears as
    // zero, just like the six channels at the end.
    EXPECT_EQ(l[21], QStringLiteral("100,Err.,99.990000,0.000000,-7.000000") + QStringLiteral(",0.000000").repeated(6));
    EXPECT_TRUE(l[22].startsWith(QStringLiteral("200,3.141593,100.000000,0.000000,Err.,"))) << s(l[22]);
    // Empties channel 2 in the first row, to check that a blank field is read like the mark.
    l[20].replace(QStringLiteral(",-0.500000,"), QStringLiteral(",,"));
    const MonitorFileRead r = readMonitorFileLines(l);
    ASSERT_TRUE(r.ok()) << s(r.damage);
    ASSERT_EQ(r.data.Rows.size(), 3);
    // Indexed by row and channel index; the column of index 2 is a placeholder, as that channel is
    // not selected and is not checked.
    const bool unread[3][4] = {{false, true, false, false}, {true, false, false, false}, {false, false, false, true}};
    for (int row = 0; row < 3; ++row)
        for (int c : {0, 1, 3}) {
            // Present and Unread are separate facts: the channel was recorded, but this sample of
            // it has no value.
            EXPECT_TRUE(r.data.Rows[row].Present[c]) << row << "/" << c;
            EXPECT_EQ(r.data.Rows[row].Unread[c], unread[row][c]) << row << "/" << c;
            if (unread[row][c]) {
                // The value the chart showed is not stored in the file, so an unread sample comes
                // back as 0.
                EXPECT_EQ(r.data.Rows[row].Values[c], 0.0);
            }
        }
    EXPECT_EQ(r.data.Rows[1].Values[1], 99.99);
    // Any other text is still no number.
    l[21].replace(QStringLiteral("Err."), QStringLiteral("Error"));
    EXPECT_FALSE(readMonitorFileLines(l).ok());
}

// The trigger row is where the time starts again at 0, and the last such row counts. The first row
// is normally just the start of the recording; it is taken as the trigger when the flag says that
// nothing was kept before it, its time is 0 and no later row restarts. Otherwise, and for no rows,
// the result is -1.
TEST(MonitorFileRead, ALevelTriggeredFileNamesItsTriggerRow)
{
    QList<MonitorRow> rows;
    for (int t : {0, 100, 200, 0, 100, 200, 300})
        rows.append(MonitorRow{t, {}, {}});
    for (const bool noneBefore : {false, true}) {
        EXPECT_EQ(monitorTriggerRow(rows, noneBefore), 3);
    }
    // The times are now 0, 100, 200, 0, 100, 0, 300, with restarts at rows 3 and 5.
    rows[5].Time = 0;
    EXPECT_EQ(monitorTriggerRow(rows, false), 5); // a later one wins
    QList<MonitorRow> plain;
    for (int t : {0, 100, 200})
        plain.append(MonitorRow{t, {}, {}});
    EXPECT_EQ(monitorTriggerRow(plain, false), -1);
    // A run that kept no samples before its trigger: the first row.
    EXPECT_EQ(monitorTriggerRow(plain, true), 0);
    plain[0].Time = 50;
    EXPECT_EQ(monitorTriggerRow(plain, true), -1);
    EXPECT_EQ(monitorTriggerRow({}, true), -1);
}

TEST(MonitorFileRead, AnEarlyFileStoresItsRangeEndAloneAndMultipliersTimesTen)
{
    QStringList l = monitorFileLines(sampleRecording());
    // A single field in the range line marks the early form. It is the end of the range, and the
    // start is taken as 0.
    l[7] = QStringLiteral("120");
    // Entries are multiplied by ten to get hundredths: 5 becomes 50 and 7 becomes 70. 999999999
    // would become 9999999990, beyond an int, so it is held at the limit and must not wrap around.
    l[17] = QStringLiteral("Data2,10,5,,7,999999999,-999999999,10,10,10,10");
    const MonitorFileRead r = readMonitorFileLines(l);
    ASSERT_TRUE(r.ok()) << s(r.damage);
    EXPECT_TRUE(r.data.EarlyRange);
    EXPECT_EQ(s(r.data.XValMin), "0");
    EXPECT_EQ(s(r.data.XValMax), "120");
    EXPECT_EQ(r.data.MultiPosition[0], 100);
    EXPECT_EQ(r.data.MultiPosition[1], 50);
    EXPECT_EQ(r.data.MultiPosition[2], 100); // empty: x1.00
    EXPECT_EQ(r.data.MultiPosition[3], 70);
    // Ten times a huge entry stays a whole number at the end of the range.
    EXPECT_EQ(r.data.MultiPosition[4], INT_MAX);
    EXPECT_EQ(r.data.MultiPosition[5], INT_MIN);
}

TEST(MonitorFileRead, AFileWithoutAMemoLineKeepsTheMemo)
{
    QStringList l = monitorFileLines(sampleRecording());
    // Everything behind the memo moves up by one line. Item and row checks below show that the
    // reader notices this and does not take the item line for a memo.
    l.removeAt(15);
    const MonitorFileRead r = readMonitorFileLines(l);
    ASSERT_TRUE(r.ok()) << s(r.damage);
    EXPECT_FALSE(r.data.HasMemo);
    EXPECT_EQ(r.data.Item[2], 2);
    EXPECT_EQ(r.data.Rows.size(), 3);
}

TEST(MonitorFileRead, OlderLayoutOfFiveChannels)
{
    // This layout has six settings lines, so rows start at index 6. The blank line ends them, and
    // the row at 400 is dropped.
    const QStringList l = lines({
        "MX10", "-2.2K",
        "x,1,2,,4,5",            // items
        "x,150,5,20,10,",        // channel 1: range end; 2-5: multiplier x 10
        "x,0,-10,3,,0",          // offsets
        "2500,1,1,0,1,0",        // time base position, selections
        "0,1.5,2.5,9,4.5,9",
        "200,2,3,9,5,9",
        "",
        "400,7,7,7,7,7",
    });
    const MonitorFileRead r = readMonitorFileLines(l);
    ASSERT_TRUE(r.ok()) << s(r.damage);
    const MonitorFileData &d = r.data;
    EXPECT_TRUE(d.OlderLayout);
    EXPECT_EQ(d.ChannelCount, 5);
    EXPECT_EQ(s(d.TypeForm), "MX10");
    EXPECT_EQ(s(d.CapaForm), "-2.2K");
    EXPECT_EQ(s(d.XValMin), "0");
    EXPECT_EQ(s(d.XValMax), "150");
    EXPECT_EQ(d.TimeBasePosition, 2500);
    const int items[5] = {1, 2, 0, 4, 5};
    // Channel 1 has no stored multiplier, since its field holds the range end, and gets 100. The
    // others are times ten, 5 to 50 and 20 to 200; the empty last field also gives 100.
    const int multi[5] = {100, 50, 200, 100, 100};
    // Empty offset fields are read as "0".
    const char *offsets[5] = {"0", "-10", "3", "0", "0"};
    const bool selected[5] = {true, true, false, true, false};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.Item[i], items[i]) << i;
        EXPECT_EQ(d.MultiPosition[i], multi[i]) << i;
        EXPECT_EQ(s(d.Offset[i]), offsets[i]) << i;
        EXPECT_EQ(d.Selected[i], selected[i]) << i;
    }
    for (int i = 5; i < 10; ++i)
        EXPECT_FALSE(d.Selected[i]) << i;
    ASSERT_EQ(d.Rows.size(), 2);
    EXPECT_EQ(d.Rows[1].Time, 200);
    EXPECT_DOUBLE_EQ(d.Rows[1].Values[0], 2);
    EXPECT_DOUBLE_EQ(d.Rows[1].Values[3], 5);
    // Channel 3 is not selected, so the 9 in its column is not taken over.
    EXPECT_FALSE(d.Rows[1].Present[2]);
}

TEST(MonitorFileRead, DamagedFilesAreRefusedWhole)
{
    // Each case breaks one thing in an otherwise good file; the indexes count from 0, while the
    // damage text names the line.
    const struct {
        const char *name;
        std::function<void(QStringList &)> damage;
    } cases[] = {
        {"a flag that is no number", [](QStringList &l) { l[4] = QStringLiteral("yes"); }},
        {"a flag that is neither 0 nor 1", [](QStringList &l) { l[13] = QStringLiteral("7"); }},
        {"a type line that is no text", [](QStringList &l) { l[1] = QStringLiteral("MX\x01"); }},
        {"a trigger source that is no number", [](QStringList &l) { l[9] = QStringLiteral("CH1"); }},
        {"an error count that is no number", [](QStringList &l) { l[14] = QString(); }},
        {"an item that is no number", [](QStringList &l) { l[16] = QStringLiteral("Data1,a,1,2,3,4,5,6,7,-1,-1"); }},
        {"a selection that is empty", [](QStringList &l) { l[19] = QStringLiteral("Data4,1,1,,1,0,0,0,0,0,0"); }},
        {"a data line of too few fields", [](QStringList &l) { l[21] = QStringLiteral("100,1,2,3"); }},
        {"a time stamp that is no number", [](QStringList &l) { l[22].replace(0, 3, QStringLiteral("1x0")); }},
        {"a selected channel's value that is no number",
         [](QStringList &l) { l[20] = QStringLiteral("0,Err,0,0,0,0,0,0,0,0,0"); }},
        {"the settings lines cut short", [](QStringList &l) { l = l.mid(0, 18); }},
        {"more rows than a recording holds",
         [](QStringList &l) {
             // Three rows exist already, so counting from 3 up to and including the maximum gives
             // one row too many.
             for (int r = 3; r <= kMonitorFileMaxRows; ++r)
                 l << QStringLiteral("%1,1,2,3,4,5,6,7,8,9,10").arg(r);
         }},
    };
    for (const auto &c : cases) {
        QStringList l = monitorFileLines(sampleRecording());
        c.damage(l);
        const MonitorFileRead r = readMonitorFileLines(l);
        EXPECT_TRUE(r.damage.startsWith(QStringLiteral("line "))) << c.name << ": " << s(r.damage);
        // A refused file hands back no rows, not even those read before the damage.
        EXPECT_TRUE(r.data.Rows.isEmpty()) << c.name;
    }
    // An unselected channel's cell is not read at all.
    QStringList l = monitorFileLines(sampleRecording());
    // The selected channels 1, 2 and 4 hold 1, 2 and 3; the letters and blanks fall on the others.
    // The row still needs all its eleven fields.
    l[20] = QStringLiteral("0,1,2,x,3,y,z,,,,");
    EXPECT_TRUE(readMonitorFileLines(l).ok());
    // Exactly the most rows a recording holds is fine.
    QStringList full = monitorFileLines(sampleRecording());
    // Stops one earlier than the case above, which gives exactly the maximum.
    for (int r = 3; r < kMonitorFileMaxRows; ++r)
        full << QStringLiteral("%1,1,2,3,4,5,6,7,8,9,10").arg(r);
    const MonitorFileRead big = readMonitorFileLines(full);
    ASSERT_TRUE(big.ok()) << s(big.damage);
    EXPECT_EQ(big.data.Rows.size(), kMonitorFileMaxRows);
}

TEST(MonitorFileRead, AnEmptyFileIsDamaged)
{
    // Covers both no lines at all and lines that are blank. The message names no line, as there is
    // none to point at.
    for (const QStringList &l : {QStringList(), QStringList{"", "  "}}) {
        const MonitorFileRead r = readMonitorFileLines(l);
        EXPECT_TRUE(r.data.TypeForm.isEmpty());
        EXPECT_EQ(s(r.damage), "the file is empty");
    }
}

// Each setting at the bounds of what the window shows fits; one step
// beyond, the file is damaged at that setting's line.
TEST(MonitorFileRead, SettingsBeyondWhatTheWindowShowsAreNamedWithTheirLine)
{
    MonitorFileLimits limits;
    // With eight items the valid indexes are 0 to 7, the very ones sampleRecording uses.
    limits.ItemCount = 8;
    // Line numbers count from 1 here, as in the messages. Some rules go beyond a plain range: the
    // range start must lie below its end, an empty time value or offset fits, and -1 as an item
    // fits for an unselected channel but not for a selected one.
    const struct {
        int line;
        const char *fits;
        const char *beyond;
    } cases[] = {
        {8, "-500,500", "-500.001,500"},
        {8, "-500,500", "-500,500.001"},
        {8, "1,1.001", "1,1"},
        {9, "0.25", "0.249"},
        {9, "30", "30.001"},
        {9, "", "Err."},
        {10, "9", "10"},
        {10, "0", "-1"},
        {11, "2", "3"},
        {12, "-500", "-500.001"},
        {12, "500", "1e40"},
        {13, "0", "-1"},
        {13, "100", "100.5"},
        {17, "Data1,7,1,2,3,4,5,6,7,-1,-1", "Data1,8,1,2,3,4,5,6,7,-1,-1"},
        {17, "Data1,0,1,2,3,4,5,6,7,-1,-1", "Data1,-1,1,2,3,4,5,6,7,-1,-1"}, // channel 1 is selected
        {17, "Data1,0,1,2,3,4,5,6,7,-1,-1", "Data1,0,1,2,3,4,5,6,7,-1,-2"},
        {18, "Data2,1,10000,100,100,100,100,100,100,100,100", "Data2,1,10001,100,100,100,100,100,100,100,100"},
        {18, "Data2,1,10000,100,100,100,100,100,100,100,100", "Data2,0,100,100,100,100,100,100,100,100,100"},
        {19, "Data3,-500,500,,0,0,0,0,0,0,0", "Data3,-501,0,0,0,0,0,0,0,0,0"},
        {19, "Data3,-500,500,,0,0,0,0,0,0,0", "Data3,0,0,0,0,0,0,0,0,0,x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("line ") + std::to_string(c.line) + ": " + c.beyond);
        QStringList l = monitorFileLines(sampleRecording());
        l[c.line - 1] = QString::fromLatin1(c.fits);
        const MonitorFileRead fits = readMonitorFileLines(l);
        ASSERT_TRUE(fits.ok()) << s(fits.damage);
        EXPECT_EQ(s(monitorFileMisfit(fits, limits)), "");
        l[c.line - 1] = QString::fromLatin1(c.beyond);
        const MonitorFileRead beyond = readMonitorFileLines(l);
        // The file must still be readable: a value out of bounds is not damage to the reader, and
        // it is left to monitorFileMisfit to name the line.
        ASSERT_TRUE(beyond.ok()) << s(beyond.damage);
        EXPECT_TRUE(monitorFileMisfit(beyond, limits).startsWith(QStringLiteral("line %1: ").arg(c.line)))
            << s(monitorFileMisfit(beyond, limits));
    }
    // The older layout's lines: items, range end and multipliers, offsets,
    // time base position and selections.
    const QStringList older = lines({"MX10", "-2.2K", "x,1,2,,4,5", "x,150,5,20,10,", "x,0,-10,3,,0",
                                     "2500,1,1,0,1,0", "0,1.5,2.5,9,4.5,9"});
    const MonitorFileRead r = readMonitorFileLines(older);
    ASSERT_TRUE(r.ok()) << s(r.damage);
    EXPECT_EQ(s(monitorFileMisfit(r, limits)), "");
    const struct {
        int line;
        const char *beyond;
    } olderCases[] = {{3, "x,1,2,,4,8"}, {4, "x,600,5,20,10,"}, {4, "x,150,5,20,10,1001"},
                      {5, "x,0,-10,3,,501"}, {6, "30001,1,1,0,1,0"}};
    for (const auto &c : olderCases) {
        QStringList l = older;
        l[c.line - 1] = QString::fromLatin1(c.beyond);
        const MonitorFileRead o = readMonitorFileLines(l);
        ASSERT_TRUE(o.ok()) << s(o.damage);
        EXPECT_TRUE(monitorFileMisfit(o, limits).startsWith(QStringLiteral("line %1: ").arg(c.line)))
            << c.beyond << ": " << s(monitorFileMisfit(o, limits));
    }
}

} // namespace
