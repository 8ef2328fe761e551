// The parameter list as a spreadsheet: the sheet's cells read back from the
// written file (strings in the shared-string table, the date and time as
// day numbers), the columns with and without the standard value, the file
// name, and a failed write that leaves nothing behind.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PrintTestSupport.h"
#include "model/Datas.h"
#include "print/PageSetup.h"
#include "print/ParameterReport.h"
#include "print/SpreadsheetExport.h"
#include "state/QVL_EnvOp.h"
#include "support/InterruptedSave.h"

using namespace qvl;
using qvl::test::PrintFolder;

namespace {

const QDateTime kStamp(QDate(2026, 1, 5), QTime(9, 5, 7));

// The text of a cell ("C2") of the first sheet: a shared string, or the number as written.
QString cell(const QString &path, const QString &ref)
{
    const QString sheet = test::xlsxMember(path, "xl/worksheets/sheet1.xml");
    const QRegularExpression c(QString("<c r=\"%1\"([^>]*)>(.*?)</c>").arg(ref));
    const auto m = c.match(sheet);
    if (!m.hasMatch())
        return QString();
    const QRegularExpression v("<v>(.*?)</v>");
    const QString value = v.match(m.captured(2)).captured(1);
    if (m.captured(1).contains("t=\"s\""))
        return test::xlsxSharedStrings(path).value(value.toInt());
    return value;
}

ReportView allRows()
{
    ReportView v;
    v.lastIndex = Model.DispLastIndex;
    return v;
}

const QStringList kGrid = {"Title", "Comm. No.", "Function", "Set Val.", "Default",
                           "Low limit.", "Up limit.", "Unit", "Notes"};

TEST(Spreadsheet, SheetReadsBackWithStringsDateAndTime)
{
    PrintFolder f(4);
    PageSetupState s;
    s.CommentPrint = true;
    s.TypeFormPrint = false;
    s.CpuPrint = false;
    s.Comment = "=SUM(A1:A3)";   // a formula-looking text stays a text
    const ParameterSheet sheet = BuildParameterSheet(s, allRows(), kGrid, false, kStamp);
    const QString path = f.path("list.xlsx");
    QString error;
    ASSERT_TRUE(WriteParameterSheet(path, sheet, &error)) << error.toStdString();

    EXPECT_EQ(cell(path, "A1"), "=SUM(A1:A3)");
    EXPECT_FALSE(test::xlsxMember(path, "xl/worksheets/sheet1.xml").contains("<f>"));
    EXPECT_EQ(cell(path, "G1"), "46027");          // 5 January 2026 above the unit caption
    EXPECT_NEAR(cell(path, "H1").toDouble(), (9 * 3600 + 5 * 60 + 7) / 86400.0, 1e-12);
    const QStringList row2 = {"Title", "Comm. No.", "Function", "Set Val.", "Low limit.", "Up limit.", "Unit",
                              "Notes"};
    const QString columns = "ABCDEFGH";
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(cell(path, QString("%1%2").arg(columns[c]).arg(2)), row2[c]) << c;
    EXPECT_EQ(cell(path, "A3"), "title 0000");
    EXPECT_EQ(cell(path, "B4"), "0001");
    EXPECT_EQ(cell(path, "D4"), "     1.0");        // the padded value keeps its blanks
    EXPECT_EQ(cell(path, "H3"), "Changed");
    EXPECT_EQ(cell(path, "A7"), "");                 // four rows only
    const QString styles = test::xlsxMember(path, "xl/styles.xml");
    EXPECT_TRUE(styles.contains("yyyy/mm/dd"));
    EXPECT_TRUE(styles.contains("h:mm"));
    EXPECT_TRUE(styles.contains("KX120LED"));
    EXPECT_TRUE(test::xlsxSharedStrings(path).contains("=SUM(A1:A3)"));
}

TEST(Spreadsheet, ColumnsWithAndWithoutTheStandardValue)
{
    PrintFolder f(2);
    PageSetupState s;
    struct Case {
        bool shipment;
        QStringList captions;
        int dateColumn;
    };
    const Case cases[] = {
        {true, kGrid, 7},
        {false, {"Title", "Comm. No.", "Function", "Set Val.", "Low limit.", "Up limit.", "Unit", "Notes"}, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shipment);
        const ParameterSheet sheet = BuildParameterSheet(s, allRows(), kGrid, c.shipment, kStamp);
        EXPECT_EQ(sheet.captions, c.captions);
        EXPECT_EQ(sheet.columnCount() - 2, c.dateColumn);
        EXPECT_EQ(sheet.rows[1].size(), c.captions.size());
        EXPECT_EQ(sheet.rows[1][4], c.shipment ? "     1.0" : "     0.0"); // standard value, else lower limit
    }
}

TEST(Spreadsheet, RowsFollowTheReportsFilterAndClearValue)
{
    PrintFolder f(7);
    PageSetupState s;
    s.ClearValue = true;
    ReportView v = allRows();
    v.changedOnly = true;   // rows 0, 3 and 6 are changed
    const ParameterSheet sheet = BuildParameterSheet(s, v, kGrid, false, kStamp);
    ASSERT_EQ(sheet.rows.size(), 3);
    EXPECT_EQ(sheet.rows[1][1], "0003");
    EXPECT_EQ(sheet.rows[1][3], "");
    EXPECT_EQ(sheet.rows[1][7], "      ");
}

TEST(Spreadsheet, FileNamesGetTheExtensionOnce)
{
    struct Case {
        QString chosen, written;
    };
    const Case cases[] = {{"/t/list", "/t/list.xlsx"},
                          {"/t/list.XLSX", "/t/list.XLSX"},
                          {"/t/list.xlsx", "/t/list.xlsx"},
                          {"/t/list.xls", "/t/list.xls.xlsx"}};
    for (const Case &c : cases)
        EXPECT_EQ(XlsxFileName(c.chosen), c.written);
    EXPECT_EQ(SheetDateSerial(QDate(2026, 1, 5)), 46027);
}

TEST(Spreadsheet, AFailedWriteLeavesNoFileAndKeepsTheOldOne)
{
    PrintFolder f(2);
    const ParameterSheet sheet = BuildParameterSheet(PageSetupState(), allRows(), kGrid, false, kStamp);
    QString error;
    EXPECT_FALSE(WriteParameterSheet(f.path("gone/list.xlsx"), sheet, &error));
    EXPECT_FALSE(QFile::exists(f.path("gone/list.xlsx")));

    // A folder that cannot be written: the old file stays as it was, no temporary is left.
    QDir().mkpath(f.path("locked"));
    f.m.write("locked/list.xlsx", QByteArray("old"));
    QFile::setPermissions(f.path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool writable = QFileInfo(f.path("locked")).isWritable(); // root writes anyway
    if (!writable) {
        EXPECT_FALSE(WriteParameterSheet(f.path("locked/list.xlsx"), sheet, &error));
        QFile old(f.path("locked/list.xlsx"));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old");
    }
    QFile::setPermissions(f.path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QDir(f.path("locked")).entryList(QDir::Files | QDir::Hidden), QStringList{"list.xlsx"});
}

// The workbook is written through a temporary file that has the final mode
// from the start: a new workbook gets a new file's permissions, a replaced
// one keeps its own.
TEST(Spreadsheet, TheWorkbookKeepsTheUsualPermissions)
{
    PrintFolder f(2);
    const ParameterSheet sheet = BuildParameterSheet(PageSetupState(), allRows(), kGrid, false, kStamp);
    const mode_t before = ::umask(022);
    QString error;
    ASSERT_TRUE(WriteParameterSheet(f.path("new.xlsx"), sheet, &error)) << error.toStdString();
    EXPECT_TRUE(QFile::permissions(f.path("new.xlsx")) & QFileDevice::ReadOther);

    f.m.write("kept.xlsx", QByteArray("old"));
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QFile::setPermissions(f.path("kept.xlsx"), own);
    ASSERT_TRUE(WriteParameterSheet(f.path("kept.xlsx"), sheet, &error)) << error.toStdString();
    const int ownerGroupOther = 0x7077; // the "user" bits follow whoever looks
    EXPECT_EQ(QFile::permissions(f.path("kept.xlsx")) & ownerGroupOther, own & ownerGroupOther);
    ::umask(before);
}

// A new workbook's mode is what the umask leaves of 0666, for any umask.
TEST(Spreadsheet, ANewWorkbooksModeFollowsTheUmask)
{
    PrintFolder f(2);
    const ParameterSheet sheet = BuildParameterSheet(PageSetupState(), allRows(), kGrid, false, kStamp);
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002)}) {
        const mode_t before = ::umask(mask);
        const QString path = f.path(QStringLiteral("mask%1.xlsx").arg(mask, 3, 8, QLatin1Char('0')));
        QString error;
        EXPECT_TRUE(WriteParameterSheet(path, sheet, &error)) << error.toStdString();
        ::umask(before);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

// A save killed before its rename leaves the old workbook and its own
// temporary file; the next save of that workbook removes the temporary, and
// nothing of the user's that is merely named like one.
TEST(Spreadsheet, TheNextSaveClearsTheTemporaryFileOfAKilledOne)
{
    PrintFolder f(2);
    const ParameterSheet sheet = BuildParameterSheet(PageSetupState(), allRows(), kGrid, false, kStamp);
    f.m.write("list.xlsx", QByteArray("old"));
    const char *mine[] = {"list.xlsx.backup", "list.xlsx.AbCxYz", ".list.xlsx.Ab3xY9", ".other.xlsx.qarvelt-AbC123",
                          ".list.xlsx.qarvelt-AbC12"};
    for (const char *name : mine)
        f.m.write(name, QByteArray("mine"));
    // A link named as a temporary of the workbook is not ours to remove.
    ASSERT_EQ(::symlink("list.xlsx", QFile::encodeName(f.path(".list.xlsx.qarvelt-LnK123")).constData()), 0);
    const auto names = [&f] {
        return QDir(f.path(".")).entryList({"*list.xlsx*", "*other*"}, QDir::Files | QDir::Hidden | QDir::System,
                                           QDir::Name);
    };
    const QStringList before = names();
    const auto bytesOf = [&f](const char *name) {
        QFile file(f.path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    QString why, error;
    ASSERT_TRUE(qvl::test::killSaveBeforeItsRename(
        f.path("list.xlsx"), [&] { WriteParameterSheet(f.path("list.xlsx"), sheet, &error); }, &why))
        << why.toStdString();
    EXPECT_EQ(bytesOf("list.xlsx"), "old");
    EXPECT_EQ(names().size(), before.size() + 1) << names().join(' ').toStdString(); // the temporary

    ASSERT_TRUE(WriteParameterSheet(f.path("list.xlsx"), sheet, &error)) << error.toStdString();
    EXPECT_EQ(names(), before);
    EXPECT_FALSE(test::xlsxMember(f.path("list.xlsx"), "xl/worksheets/sheet1.xml").isEmpty());
    for (const char *name : mine)
        EXPECT_EQ(bytesOf(name), "mine") << name;
}

TEST(Spreadsheet, ExportAsksForTheNameAndReportsTheOutcome)
{
    PrintFolder f(3);
    ScriptedMessageService &boxes = f.m.folder.boxes;

    // Cancelled: nothing written, no box.
    boxes.fileAnswers = {""};
    ExportToExcel();
    EXPECT_TRUE(boxes.shown.isEmpty());
    ASSERT_EQ(boxes.fileRequests.size(), 1);
    EXPECT_EQ(boxes.fileRequests[0].title, "Excel Output");
    EXPECT_EQ(boxes.fileRequests[0].filter, "Excel Files (*.xlsx)|*.xlsx");

    // Written: under the name with its extension, and message 161.
    boxes.clear();
    boxes.fileAnswers = {f.path("out")};
    ExportToExcel();
    EXPECT_TRUE(QFile::exists(f.path("out.xlsx")));
    EXPECT_EQ(boxes.texts(), QStringList{Msg(161)});

    // Not written: the name and message 160, no partial file.
    boxes.clear();
    boxes.fileAnswers = {f.path("nowhere/out")};
    ExportToExcel();
    EXPECT_EQ(boxes.texts(), QStringList{f.path("nowhere/out.xlsx") + "\n\n" + Msg(160)});
    EXPECT_FALSE(QFile::exists(f.path("nowhere/out.xlsx")));
}

} // namespace
