// The desktop's spreadsheet launcher on a desktop made for the test: an
// xdg-mime that names the application of a type, desktop entries, and a
// "spreadsheet program" that writes down the arguments it was started with.
// A workbook opens only in a spreadsheet program the desktop has for its
// type, as exactly one argument; every other case opens nothing and says so.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/SpreadsheetLauncher.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// Each test gets its own folder with two shell scripts in it. The scripts and the test share only
// files there: "asked" holds the type xdg-mime was asked about, "args" the arguments of the
// started program.
class SpreadsheetLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // PATH has to stay first in this list, as its old value is read below as saved[0].
        for (const char *name : {"PATH", "XDG_DATA_HOME", "XDG_DATA_DIRS", "QVL_TEST_DEFAULT_APP"})
            saved.append({name, qgetenv(name)});
        // Any call other than "query default" fails with exit code 1. An empty
        // QVL_TEST_DEFAULT_APP gives a blank line as the answer.
        script("bin/xdg-mime", "test \"$1 $2\" = \"query default\" || exit 1\n"
                               "printf '%s\\n' \"$3\" > \"$QVL_TEST_DIR/asked\"\n"
                               "printf '%s\\n' \"$QVL_TEST_DEFAULT_APP\"\n");
        // The arguments go to a temporary name first and are then moved, so "args" is complete
        // from the moment it exists; startedWith() relies on that.
        script("bin/calc", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$QVL_TEST_DIR/args.tmp\"\n"
                           "mv \"$QVL_TEST_DIR/args.tmp\" \"$QVL_TEST_DIR/args\"\n");
        // The folder's own programs come first and hide any installed xdg-mime. The old PATH stays
        // behind them because the scripts still need tools such as mv.
        qputenv("PATH", (folder.file("bin") + ':' + saved[0].second).toUtf8());
        qputenv("XDG_DATA_HOME", folder.file("share").toUtf8());
        // The system's types of files, as the desktop knows them.
        qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
        qputenv("QVL_TEST_DIR", folder.path().toUtf8());
    }
    void TearDown() override
    {
        // A null value stands for a variable that was not set before; it is removed again, not
        // left behind as an empty one.
        for (const auto &[name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        qunsetenv("QVL_TEST_DIR");
    }

    void script(const QString &name, const QByteArray &body)
    {
        folder.write(name, "#!/bin/sh\n" + body);
        QFile::setPermissions(folder.file(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Writes exec into the entry as it is, so a caller has to add any quotes itself. A second call
    // with the same id replaces the entry.
    void entry(const QString &id, const QString &exec, const QString &categories)
    {
        folder.write("share/applications/" + id,
                     ("[Desktop Entry]\nType=Application\nName=Calc\nExec=" + exec + "\nCategories=" + categories +
                      "\n")
                         .toUtf8());
    }
    QString touch(const QString &name)
    {
        folder.write(name, QByteArray("x"));
        return folder.file(name);
    }
    // The arguments the spreadsheet program got, once it has written them.
    QStringList startedWith()
    {
        // The program runs on its own after openWorkbook() returns, so its file is polled for up
        // to 20 s. If it never appears, the open below fails and the result is an empty list.
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(folder.file("args")) && waited.elapsed() < 20000)
            QThread::msleep(20);
        QFile f(folder.file("args"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    test::ProgramFolder folder{false};
    QList<std::pair<const char *, QByteArray>> saved;
};

TEST_F(SpreadsheetLauncherTest, TheDesktopsSpreadsheetProgramGetsTheWorkbookAsOneArgument)
{
    // The quotes belong to the Exec line. %U must be replaced by the workbook, while --calc has to
    // arrive as an argument of its own.
    entry("org.example.calc.desktop", "\"" + folder.file("bin/calc") + "\" --calc %U", "Office;Spreadsheet;");
    qputenv("QVL_TEST_DEFAULT_APP", "org.example.calc.desktop");
    // Spaces, quotes, a command substitution and a comment sign: a shell or a split at spaces
    // would turn this name into something other than one argument.
    const QString book = touch("-a book; $(rm x) `y` #1 'q'.xlsm");
    ASSERT_TRUE(spreadsheetLauncher().openWorkbook(book));
    EXPECT_EQ(startedWith(), (QStringList{"--calc", book}));
    // The desktop was asked about the workbook's own type.
    QFile asked(folder.file("asked"));
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    EXPECT_EQ(asked.readAll().trimmed(), "application/vnd.ms-excel.sheet.macroEnabled.12");
}

TEST_F(SpreadsheetLauncherTest, NothingOpensWithoutASpreadsheetProgramThatStarts)
{
    // A workbook that exists, so that in the cases using it only the desktop's side can be the
    // reason for the refusal.
    const QString book = touch("book.xlsx");
    QDir().mkpath(folder.file("books"));
    struct Case {
        const char *name;
        QString defaultApp;
        QString exec;
        QString categories;
        QString path;
    };
    // Each case spoils one part of a setup that would otherwise work: the named entry, its
    // category, its program, its quoting (the opening quote is never closed) or the path.
    const Case cases[] = {
        {"no program for the type", "", folder.file("bin/calc") + " %f", "Spreadsheet;", book},
        {"an entry the desktop names but does not have", "gone.desktop", folder.file("bin/calc") + " %f",
         "Spreadsheet;", book},
        {"the type's program is no spreadsheet program", "calc.desktop", folder.file("bin/calc") + " %f",
         "Utility;Archiving;", book},
        {"its program is not there", "calc.desktop", folder.file("bin/missing") + " %f", "Spreadsheet;", book},
        {"a start line that cannot be read", "calc.desktop", "\"" + folder.file("bin/calc") + " %f",
         "Spreadsheet;", book},
        {"a workbook that is not there", "calc.desktop", folder.file("bin/calc") + " %f", "Spreadsheet;",
         folder.file("missing.xlsx")},
        {"a folder", "calc.desktop", folder.file("bin/calc") + " %f", "Spreadsheet;", folder.file("books")},
    };
    for (const Case &c : cases) {
        entry("calc.desktop", c.exec, c.categories);
        qputenv("QVL_TEST_DEFAULT_APP", c.defaultApp.toUtf8());
        EXPECT_FALSE(spreadsheetLauncher().openWorkbook(c.path)) << c.name;
    }
    // No case deletes "args", so a file written during an earlier case would still be found here.
    EXPECT_FALSE(QFile::exists(folder.file("args")));
}

} // namespace
