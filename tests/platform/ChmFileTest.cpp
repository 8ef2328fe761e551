// The compiled help reader: the shipped help files, paths kept inside the
// file, files it cannot read, and the contents site map.

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/ChmFile.h"

using namespace qvl;

namespace {

QString dataFile(const QString &relative)
{
    return QStringLiteral(QVL_DATA_DIR "/") + relative;
}

QString linksFile()
{
    return QStringLiteral(QVL_FIXTURES_DIR "/help/links.chm");
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    return f.readAll();
}

// The tree as lines "depth:name|local", depth first.
QStringList flatten(const QList<ChmTopic> &topics, int depth = 0)
{
    QStringList out;
    for (const ChmTopic &t : topics) {
        out << QStringLiteral("%1:%2|%3").arg(depth).arg(t.name, t.local);
        out << flatten(t.children, depth + 1);
    }
    return out;
}

TEST(ChmFile, ReadsTheShippedHelpFiles)
{
    struct Case {
        const char *file;
        const char *title;
        const char *defaultPage;
        const char *page;     // asked in another case than the file spells it
        const char *pageText; // a text of that page
        const char *firstTopics;
    };
    const Case cases[] = {
        {"QARVELT(Eng).chm", "QARVELT Help", "/html/index.htm", "HTML/Table.HTM", "Show Parameter Help",
         "0:QARVELT Help|/html/index.htm\n1:Starting the program|/html/startup.htm"},
        {"dat/KX120_V101/KX120(Eng).chm", "KX120 parameters", "/html/KX120.html", "html/kx120.HTML",
         "<a name=\"F009\">F009 Acceleration time 1</a>",
         "0:KX120 parameters|/html/KX120.html\n1:Basic parameters|/html/KX120.html#group-00"},
        {"dat/KX90A_V200/KX90(A)(Eng).chm", "KX90(A) parameters", "/html/index.htm",
         "html/F015.htm", "<td>0015</td>",
         "0:KX90(A) parameters|/html/index.htm\n1:Basic parameters|/html/group-00.htm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ChmFile chm;
        QString error;
        ASSERT_TRUE(chm.open(dataFile(QString::fromUtf8(c.file)), &error)) << qPrintable(error);
        EXPECT_EQ(chm.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(chm.defaultPage(), QString::fromUtf8(c.defaultPage));
        const QString entry = chm.findEntry(QString::fromUtf8(c.page));
        ASSERT_FALSE(entry.isEmpty());
        EXPECT_TRUE(chm.entries().contains(entry));
        EXPECT_TRUE(chm.readText(QString::fromUtf8(c.page), &error).contains(QString::fromUtf8(c.pageText)))
            << qPrintable(error);
        const QStringList firstTopics = QString::fromUtf8(c.firstTopics).split(u'\n');
        EXPECT_EQ(flatten(chm.contents()).mid(0, firstTopics.size()), firstTopics);
        // Every page of the contents is in the file.
        for (const QString &line : flatten(chm.contents())) {
            const QString page = line.section(u'|', 1).section(u'#', 0, 0);
            EXPECT_FALSE(chm.findEntry(page).isEmpty()) << qPrintable(line);
        }
    }
}

TEST(ChmFile, KeepsPathsInsideTheFile)
{
    struct Case {
        const char *path;
        const char *base;
        const char *expected; // empty: refused
    };
    const Case cases[] = {
        {"b.htm", "/html/a.htm", "/html/b.htm"},
        {"../b.htm#x", "/html/a.htm", "/b.htm"},
        {"./sub/./c.htm?q=1", "/html/a.htm", "/html/sub/c.htm"},
        {"/top.htm", "/html/deep/a.htm", "/top.htm"},
        {"html\\win\\d.htm", "", "/html/win/d.htm"},
        {"v/f control.htm", "/html/index.htm", "/html/v/f control.htm"},
        {"../../etc/passwd", "/html/a.htm", ""},
        {"/../index.htm", "", ""},
        {"..", "", ""},
        {"", "/html/a.htm", ""},
        {"#only-an-anchor", "/html/a.htm", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ChmFile::normalizePath(QString::fromUtf8(c.path), QString::fromUtf8(c.base)),
                  QString::fromUtf8(c.expected))
            << c.path << " from " << c.base;
    }

    ChmFile chm;
    ASSERT_TRUE(chm.open(linksFile()));
    EXPECT_EQ(chm.findEntry(QStringLiteral("PAGES/Second.HTM")), QStringLiteral("/pages/second.htm"));
    EXPECT_EQ(chm.findEntry(QStringLiteral("pages/../index.htm")), QStringLiteral("/index.htm"));
    EXPECT_TRUE(chm.findEntry(QStringLiteral("../index.htm")).isEmpty());
    EXPECT_TRUE(chm.findEntry(QStringLiteral("/pages/")).isEmpty()); // a folder is not a page
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(chm.read(QStringLiteral("/pages/missing.htm"), &bytes, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/pages/missing.htm"))) << qPrintable(error);
    ASSERT_TRUE(chm.read(QStringLiteral("pages/dot.png"), &bytes, &error)) << qPrintable(error);
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
}

TEST(ChmFile, ExplainsWhyAFileCannotBeRead)
{
    QTemporaryDir dir;
    const QByteArray good = bytesOf(dataFile(QStringLiteral("QARVELT(Eng).chm")));
    ASSERT_GT(good.size(), 8192);
    struct Case {
        const char *name;
        QByteArray bytes; // null: no file at all
        const char *reason;
    };
    const Case cases[] = {
        {"Missing(Eng).chm", QByteArray(), "does not exist"},
        {"KX9(Eng).hlp", QByteArray("?_\x03\x00 an old WinHelp file"), "WinHelp"},
        {"Text(Eng).chm", QByteArray("<html><body>not compiled</body></html>"), "not a compiled help file"},
        {"Empty(Eng).chm", QByteArray(""), "not a compiled help file"},
        {"Header(Eng).chm", QByteArray("ITSF") + QByteArray(200, '\0'), "damaged"},
        // The directory survives, the compressed pages do not.
        {"Cut(Eng).chm", good.left(0x2000), "damaged"},
        {"CutEnd(Eng).chm", good.left(good.size() - 3000), "damaged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        if (!c.bytes.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // A file open before stays usable only until the failed open.
        ChmFile chm;
        ASSERT_TRUE(chm.open(linksFile()));
        QString error;
        EXPECT_FALSE(chm.open(path, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << qPrintable(error);
        EXPECT_FALSE(chm.isOpen());
        EXPECT_TRUE(chm.entries().isEmpty());
        EXPECT_TRUE(chm.findEntry(QStringLiteral("/index.htm")).isEmpty());
    }
}

TEST(ChmSitemap, ReadsNestedListsAsBrowsersWould)
{
    struct Case {
        const char *name;
        const char *html;
        const char *expected; // flatten() lines joined by "\n"
    };
    const Case cases[] = {
        {"nested lists",
         "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"A\"><param name=\"Local\" "
         "value=\"a.htm\"></OBJECT><UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"A1\">"
         "<param name=\"Local\" value=\"a1.htm#x\"></OBJECT></UL><LI><OBJECT type=\"text/sitemap\">"
         "<param name=\"Name\" value=\"B\"></OBJECT></UL>",
         "0:A|a.htm\n1:A1|a1.htm#x\n0:B|"},
        {"case, unquoted and single-quoted values, entities",
         "<ul><li><object TYPE=text/sitemap><PARAM NAME=name VALUE='Panel &quot;RUN&quot; &amp; keys'>"
         "<param name=local value=p&#47;q.htm></object></ul>",
         "0:Panel \"RUN\" & keys|p/q.htm"},
        {"comments, site properties and other objects are skipped",
         "<!-- <object type=\"text/sitemap\"><param name=\"Name\" value=\"hidden\"></object> -->"
         "<object type=\"text/site properties\"><param name=\"Name\" value=\"props\"></object>"
         "<ul><li><object type=\"application/x-other\"><param name=\"Name\" value=\"other\"></object>"
         "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"kept\"></object></ul>",
         "0:kept|"},
        {"missing end tags and extra closing lists: a list or an item ends an open object",
         "</ul></ul><ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"A\"><ul><li>"
         "<object type=\"text/sitemap\"><param name=\"Name\" value=\"B\"></object>",
         "0:A|\n1:B|"},
        {"a list before any item nests nowhere",
         "<ul><ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"A\"></object></ul></ul>",
         "0:A|"},
        {"the first Name and Local win; an unclosed quote ends the text",
         "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"First\"><param name=\"Name\" "
         "value=\"Second\"><param name=\"Local\" value=\"one.htm\"><param name=\"Local\" value=\"two.htm\">"
         "</object><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"broken",
         "0:First|one.htm\n0:broken|"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(flatten(parseSitemap(QString::fromUtf8(c.html))).join(u'\n'), QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST(ChmSitemap, DeepNestingStaysBounded)
{
    QString html;
    for (int i = 0; i < 5000; ++i)
        html += QStringLiteral("<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"n%1\"></object>")
                    .arg(i);
    const QStringList lines = flatten(parseSitemap(html));
    ASSERT_EQ(lines.size(), 5000);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("0:n0|")));
    EXPECT_LE(lines.last().section(u':', 0, 0).toInt(), 32);
}

} // namespace
