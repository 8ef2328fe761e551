// The desktop's spreadsheet launcher: a workbook reaches the desktop as the
// file URL of exactly that file, whatever its name holds, and nothing is
// handed on for a file that is not there.

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "platform/SpreadsheetLauncher.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// Takes the URLs the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class SpreadsheetLauncherTest : public ::testing::Test {
protected:
    void SetUp() override { QDesktopServices::setUrlHandler("file", &recorder, "open"); }
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

    QString touch(const QString &name)
    {
        folder.write(name, QByteArray("x"));
        return folder.file(name);
    }

    test::ProgramFolder folder{false};
    UrlRecorder recorder;
};

TEST_F(SpreadsheetLauncherTest, TheDesktopGetsTheFileUrlOfTheWorkbookAlone)
{
    for (const QString &name : {QString("book.xlsm"), QString("-a book; $(rm x) `y` #1 'q'.xlsx")}) {
        recorder.urls.clear();
        const QString path = touch(name);
        EXPECT_TRUE(spreadsheetLauncher().openWorkbook(path)) << name.toStdString();
        ASSERT_EQ(recorder.urls.size(), 1) << name.toStdString();
        EXPECT_TRUE(recorder.urls[0].isLocalFile());
        EXPECT_EQ(recorder.urls[0].toLocalFile(), path);
    }
}

TEST_F(SpreadsheetLauncherTest, NothingIsOpenedForAMissingFileOrAFolder)
{
    QDir().mkpath(folder.file("books"));
    for (const QString &path : {QString(), folder.file("missing.xlsx"), folder.file("books")}) {
        EXPECT_FALSE(spreadsheetLauncher().openWorkbook(path)) << path.toStdString();
    }
    EXPECT_TRUE(recorder.urls.isEmpty());
}

} // namespace

#include "SpreadsheetLauncherTest.moc"
