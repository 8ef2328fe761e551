// The communication result window's content without the window: its texts,
// the report's headings, and Save to a chosen file or automatically to a
// file named by the time, never over an earlier result.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "model/Datas.h"
#include "platform/FileTypeRegistration.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"
#include "table/ResultReport.h"
#include "table/Transfer.h"

// Checks the result report in three steps: the texts loaded for each mode, the file name made from
// a date and time, and the bytes that SaveResult leaves on disk. The fixture supplies a temporary
// program folder and a two-entry report. The folder's boxes queue the file dialog's answers and
// record the dialogs and messages requested, so no test waits for a user. The QString printer
// comes first and sits in Qt's namespace, where GoogleTest finds it by argument-dependent lookup
// and prints readable text when a comparison fails.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace qvl;
using qvl::test::ProgramFolder;

namespace {

class ResultReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage(QStringLiteral("English"));
        NewParameters()->FormCreate();
        report.append(QStringLiteral("* Communication Error Parameters"));
        // One entry holding two lines: a saved file must turn this inner line feed into CR LF as
        // well, not only the ends of entries.
        report.append(QStringLiteral("Acceleration time 1: F009\nDeceleration time 1: F010"));
    }
    QByteArray bytesOf(const QString &path) const
    {
        // Opened without the Text flag, so CR LF reaches the comparison unconverted on every
        // platform. The marker keeps a missing file distinct from an empty one.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    ProgramFolder folder;
    ResultReport report;
};

TEST_F(ResultReportTest, TextsByModeAndHeadings)
{
    struct Case {
        int mode;
        const char *caption;
        const char *filter;
    } cases[] = {
        {0, "Import Result", "Communication Result (*.txt)|*.txt"},
        {1, "Export Result", "Communication Result (*.txt)|*.txt"},
        {3, "Comparison Result", "Communication Result (*.txt)|*.txt"},
        {4, "Inverter Infomation", "Inverter Infomation (*.txt)|*.txt"},
        {5, "Trip Information", "Communication Result (*.txt)|*.txt"},
    };
    for (const Case &c : cases) {
        const ResultTexts t = LoadResultTexts(c.mode);
        EXPECT_EQ(t.caption, c.caption);
        EXPECT_EQ(t.saveFilter, c.filter);
    }
    // With a width of 10, the seven letters of QARVELT get three spaces of padding after the two
    // that separate the columns, five in all. The twelve letters of ProgramName1 below keep just
    // the two separating spaces.
    QStringList texts = LoadReportTexts(10);
    EXPECT_EQ(texts[ReportText::DriveColumns], "        Inverter     QARVELT  Title");
    EXPECT_EQ(texts[ReportText::FileColumns], "            File     QARVELT  Title");

    // A title longer than the column gets no padding.
    folder.write(QStringLiteral("lng/English.ini"), bytesOf(QStringLiteral(QVL_DATA_DIR "/lng/English.ini"))
                                                     .replace("[WorkingRep]\r\n", "[WorkingRep]\r\nResult2=ProgramName1\r\n"));
    texts = LoadReportTexts(10);
    EXPECT_EQ(texts[ReportText::DriveColumns], "        Inverter  ProgramName1  Title");
}

TEST_F(ResultReportTest, AutomaticNameKeepsEarlierResults)
{
    // Single-digit parts show that the name has no leading zeros: 09:03:07 on the 5th gives
    // 5d9h3m7s. Month and year are left out, so names can recur.
    const QDateTime at(QDate(2026, 3, 5), QTime(9, 3, 7));
    EXPECT_EQ(AutoResultFileName(at), "5d9h3m7s.txt");
    EXPECT_EQ(AutoResultFileName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 0))), "31d23h59m0s.txt");

    const QString dir = folder.path();
    EXPECT_EQ(AutoResultPath(dir, at), dir + "/5d9h3m7s.txt");
    // Each file must exist before the next name is asked for, because the suffix depends on what
    // is already in the folder.
    ASSERT_TRUE(WriteResultFile(AutoResultPath(dir, at), {"first"}));
    // The same day and time again (the same second, or another month).
    const QString second = AutoResultPath(dir, at);
    EXPECT_EQ(second, dir + "/5d9h3m7s-2.txt");
    ASSERT_TRUE(WriteResultFile(second, {"second"}));
    EXPECT_EQ(AutoResultPath(dir, at), dir + "/5d9h3m7s-3.txt");
    EXPECT_EQ(bytesOf(dir + "/5d9h3m7s.txt"), "first\r\n");

    // A program folder that cannot be written: the user's data folder.
    const QString elsewhere = AutoResultFolder(dir + "/no-such-folder");
    EXPECT_EQ(elsewhere, FileTypeRegistration::dataHome() + "/QARVELT");
    EXPECT_TRUE(QDir(elsewhere).exists());
    EXPECT_EQ(AutoResultFolder(dir), dir);
}

TEST_F(ResultReportTest, SaveAutomaticallyOrToTheChosenFile)
{
    // A row expects no dialog only when autoSave and enabled are both true and the mode is not 4.
    struct Case {
        const char *name;
        bool autoSave;
        bool enabled;
        int mode;
        QString chosen; // the dialog's answer; empty: cancelled
        SaveOutcome outcome;
        bool dialog;
    };
    const QString chosen = folder.file(QStringLiteral("mine.txt"));
    const Case cases[] = {
        {"automatic", true, true, 0, QString(), SaveOutcome::Saved, false},
        {"automatic, trip report", true, true, 5, QString(), SaveOutcome::Saved, false},
        {"drive information asks", true, true, 4, chosen, SaveOutcome::Saved, true},
        {"option disabled asks", true, false, 0, chosen, SaveOutcome::Saved, true},
        {"option off, cancelled", false, true, 2, QString(), SaveOutcome::Cancelled, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVLOption.ParaSkipSave.init(c.autoSave);
        QVLOption.ParaSkipSave.Enabled = c.enabled;
        folder.boxes.clear();
        // Must follow clear(), and is set even for the automatic rows, where the request count
        // below proves that the answer went unused.
        folder.boxes.fileAnswers = {c.chosen};
        QString path;
        EXPECT_EQ(SaveResult(report, c.mode, &path), c.outcome);
        EXPECT_EQ(folder.boxes.fileRequests.size(), c.dialog ? 1 : 0);
        if (c.dialog) {
            const FileDialogRequest &r = folder.boxes.fileRequests.first();
            EXPECT_EQ(r.folder, App.AppDir);
            EXPECT_EQ(r.title, "Save As");
            EXPECT_EQ(r.defaultExtension, "txt");
        }
        if (c.outcome != SaveOutcome::Saved)
            continue;
        if (!c.dialog) {
            EXPECT_EQ(folderOf(path), App.AppDir);
            // Two automatic rows can run within the same second; the second file then ends in a
            // suffix such as "s-2.txt".
            EXPECT_TRUE(path.endsWith("s.txt") || path.contains("s-"));
        } else {
            EXPECT_EQ(path, chosen);
        }
        // Two rows save to the same chosen file, so an exact match also shows that the later save
        // replaces the content instead of appending to it.
        EXPECT_EQ(bytesOf(path),
                  "* Communication Error Parameters\r\nAcceleration time 1: F009\r\nDeceleration time 1: F010\r\n");
        EXPECT_TRUE(folder.boxes.shown.isEmpty());
    }
}

TEST_F(ResultReportTest, FailedWriteIsShownAndKeepsTheOldFile)
{
    const QString target = folder.file(QStringLiteral("locked/result.txt"));
    QDir().mkpath(folder.file(QStringLiteral("locked")));
    ASSERT_TRUE(WriteResultFile(target, {"old"}));
    // A folder in place of the temporary file's folder cannot be written
    // even by root: name a path below a regular file.
    const QString impossible = target + QStringLiteral("/below.txt");
    // Automatic saving is off so that SaveResult takes the impossible path from the dialog's
    // answer.
    QVLOption.ParaSkipSave.init(false);
    folder.boxes.fileAnswers = {impossible};
    EXPECT_EQ(SaveResult(report, 0), SaveOutcome::Failed);
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_EQ(folder.boxes.shown.first().request.icon, MsgIcon::Error);
    EXPECT_TRUE(folder.boxes.shown.first().request.text.contains("below.txt"));
    EXPECT_EQ(bytesOf(target), "old\r\n");
}

} // namespace
