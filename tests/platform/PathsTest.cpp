/*
 * Checks path handling on a real folder tree: Windows separators turned into "/", names matched to
 * the disk without regard to case, and outside input kept within a base folder. The tests create
 * small trees with touch() and compare the returned paths with the spelling on disk.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/Paths.h"

using namespace qvl;

namespace {

// Creates an empty file and the folders above it. A failed assertion leaves only this helper, not
// the test that called it.
void touch(const QString &path)
{
    QDir().mkpath(folderOf(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(Paths, JoinsAndNormalisesWindowsPaths)
{
    EXPECT_EQ(toInternalPath("\\dat\\KX120"), "/dat/KX120");
    EXPECT_EQ(joinPath("/prog", "\\dat"), "/prog/dat");
    EXPECT_EQ(joinPath("/prog/", "dat\\x.inv"), "/prog/dat/x.inv");
    EXPECT_EQ(folderOf("/a/b/c.ini"), "/a/b");
    EXPECT_EQ(nameOf("C:\\a\\c.ini"), "c.ini");
}

TEST(Paths, FindsDataFilesWithoutRegardToCase)
{
    QTemporaryDir dir;
    touch(dir.path() + "/Dat/KX120_V101/Info.ini");
    // Each part of the result takes the spelling found on disk, folders as well as the file.
    EXPECT_EQ(findPathNoCase(dir.path() + "/dat/kx120_v101/INFO.INI"), dir.path() + "/Dat/KX120_V101/Info.ini");
    EXPECT_EQ(findPathNoCase(dir.path() + "\\DAT\\kx120_V101"), dir.path() + "/Dat/KX120_V101");
    // Nothing matches: the path comes back as asked.
    EXPECT_EQ(findPathNoCase(dir.path() + "/dat/none.ini"), dir.path() + "/dat/none.ini");
}

TEST(Paths, KeepsPathsFromOutsideInputInsideTheirFolder)
{
    QTemporaryDir dir;
    const QString base = dir.path() + "/dat";
    touch(base + "/KX120/KX120-0.4.cap");
    QTemporaryDir outside;
    touch(outside.path() + "/secret.txt");
    // The link sits inside the base but leads out of it, so checking the text for ".." is not
    // enough: the link has to be followed.
    ASSERT_TRUE(QFile::link(outside.path(), base + "/KX120/escape"));

    struct Case {
        const char *relative;
        bool allowed;
    };
    const Case cases[] = {
        {"KX120/KX120-0.4.cap", true},
        {"kx120\\kx120-0.4.CAP", true},
        {"KX120/new.cap", true},
        {"KX120/../KX120/KX120-0.4.cap", true},
        {"../secret.txt", false},
        {"KX120\\..\\..\\x", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"C:\\Windows\\x", false},
        {"", false},
        {"KX120/escape/secret.txt", false},
    };
    // An empty result means refusal. A file that does not exist yet, such as new.cap, is still
    // allowed.
    for (const Case &c : cases) {
        const QString got = confinedPath(base, c.relative);
        EXPECT_EQ(!got.isEmpty(), c.allowed) << c.relative << " -> " << got.toStdString();
        if (c.allowed) {
            EXPECT_TRUE(got.startsWith(base + "/")) << got.toStdString();
        }
    }
    EXPECT_EQ(confinedPath(base, "kx120\\kx120-0.4.CAP"), base + "/KX120/KX120-0.4.cap");
}

TEST(Paths, PlainFileNames)
{
    EXPECT_TRUE(isPlainFileName("KX120-0.4.cap"));
    for (const char *bad : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
}

} // namespace
