// The compiled help reader: the shipped help files, paths kept inside the
// file, files it cannot read, hostile files, and the contents site map.

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChmFile.h"

using namespace qvl;

namespace {

// The directory macro must be a string literal, since it is joined to the slash at compile time. A
// wrong path surfaces only when the file is opened.
QString dataFile(const QString &relative)
{
    return QStringLiteral(QVL_DATA_DIR "/") + relative;
}

QString linksFile()
{
    return QStringLiteral(QVL_FIXTURES_DIR "/help/links.chm");
}

// A file that does not open fails the test but does not end it; the result is then empty. A caller
// that cuts pieces out of the bytes has to check the size first.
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
        // Name and local are filled in by one call, so a percent sign with a digit inside a name
        // is not taken for the next place marker.
        out << QStringLiteral("%1:%2|%3").arg(depth).arg(t.name, t.local);
        // Children follow their parent directly and before its next sibling, so the depth numbers
        // alone are enough to rebuild the tree.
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
        // The page is asked for in the wrong case; what comes back must be the file's own
        // spelling, or the exact search in entries() would miss it.
        const QString entry = chm.findEntry(QString::fromUtf8(c.page));
        ASSERT_FALSE(entry.isEmpty());
        EXPECT_TRUE(chm.entries().contains(entry));
        EXPECT_TRUE(chm.readText(QString::fromUtf8(c.page), &error).contains(QString::fromUtf8(c.pageText)))
            << qPrintable(error);
        const QStringList firstTopics = QString::fromUtf8(c.firstTopics).split(u'\n');
        // Only the start of the contents is compared. If there are fewer topics than expected,
        // mid() returns a shorter list and the comparison fails without reading past the end.
        EXPECT_EQ(flatten(chm.contents()).mid(0, firstTopics.size()), firstTopics);
        // Every page of the contents is in the file.
        for (const QString &line : flatten(chm.contents())) {
            // Takes the part after the bar and drops the anchor: "1:Basic
            // parameters|/html/KX120.html#group-00" becomes /html/KX120.html. A topic without a
            // page would give an empty path and fail, so these files may not have one.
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
    // A relative path starts in the folder of the base page, so "../b.htm#x" from /html/a.htm
    // gives /b.htm with the anchor dropped. A path that climbs above the root is refused as a
    // whole instead of being held at the root.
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
    // Going up is allowed as long as the path stays inside: pages and .. cancel out.
    EXPECT_EQ(chm.findEntry(QStringLiteral("pages/../index.htm")), QStringLiteral("/index.htm"));
    EXPECT_TRUE(chm.findEntry(QStringLiteral("../index.htm")).isEmpty());
    EXPECT_TRUE(chm.findEntry(QStringLiteral("/pages/")).isEmpty()); // a folder is not a page
    QByteArray bytes;
    QString error;
    // The error has to name the page, so that a dead link can be traced.
    EXPECT_FALSE(chm.read(QStringLiteral("/pages/missing.htm"), &bytes, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/pages/missing.htm"))) << qPrintable(error);
    ASSERT_TRUE(chm.read(QStringLiteral("pages/dot.png"), &bytes, &error)) << qPrintable(error);
    // The first bytes of a PNG image show that binary content comes through without any text
    // conversion.
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
}

TEST(ChmFile, ExplainsWhyAFileCannotBeRead)
{
    QTemporaryDir dir;
    const QByteArray good = bytesOf(dataFile(QStringLiteral("QARVELT(Eng).chm")));
    // Must exceed 0x2000, the length of the shorter cut below; otherwise left() would return the
    // whole file and nothing would be damaged.
    ASSERT_GT(good.size(), 8192);
    struct Case {
        const char *name;
        // Null and empty differ here: QByteArray() writes no file, while QByteArray("") writes one
        // of zero bytes, and the two must give different reasons.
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
            // The block closes the file at its end, so the bytes are on disk before the reader
            // opens it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // A file open before stays usable only until the failed open.
        ChmFile chm;
        // Starting from a good file makes the checks after the failed open meaningful: its
        // entries, /index.htm among them, must be gone and not left over.
        ASSERT_TRUE(chm.open(linksFile()));
        QString error;
        EXPECT_FALSE(chm.open(path, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << qPrintable(error);
        EXPECT_FALSE(chm.isOpen());
        EXPECT_TRUE(chm.entries().isEmpty());
        EXPECT_TRUE(chm.findEntry(QStringLiteral("/index.htm")).isEmpty());
    }
}

// --- Hostile files -------------------------------------------------------------

// Runs `work` in a child process with at most `memoryMb` of address space
// (not under AddressSanitizer, whose shadow memory needs far more) and
// `seconds` of time. The child's exit code (2: it ran out of memory), or -1
// when it was killed or crashed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressLimit = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The test has an #if of its own because a
// compiler without that feature could not parse the call in the #elif line.
constexpr bool kAddressLimit = false;
#else
constexpr bool kAddressLimit = true;
#endif
#else
constexpr bool kAddressLimit = true;
#endif

// Forks, runs the work in the child and polls for its end. Only the exit code comes back: a gtest
// check that failed inside the work would be lost on the parent, so the work has to express its
// findings as a return value.
int runBounded(const std::function<int()> &work, int memoryMb, int seconds)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (kAddressLimit) {
            // Megabytes to bytes: 1024 << 20 is 1 GiB. The cast comes before the shift so that
            // 2048 and more do not overflow an int.
            const rlimit limit{rlim_t(memoryMb) << 20, rlim_t(memoryMb) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::alarm(static_cast<unsigned>(seconds));
        // Stands unless the work returns, so an exception, such as the bad_alloc of a failed
        // allocation, ends as 2. The child leaves through _exit and so does not run the exit
        // handlers or flush the buffers it inherited from the test program.
        int code = 2;
        try {
            code = work();
        } catch (...) {
        }
        ::_exit(code);
    }
    if (child < 0)
        return -1;
    QElapsedTimer t;
    t.start();
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        // A second barrier behind the child's own alarm, five seconds later: for 20 seconds it
        // strikes after 25000 ms. The child is then killed and waited for, so that it does not
        // stay as a zombie.
        if (t.elapsed() > seconds * 1000 + 5000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        ::usleep(10000);
    }
    // A child ended by a signal, the alarm included, has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fields of links.chm that the cases change.
struct ChmBytes {
    // A copy shares its data until the first write, and data() detaches it, so a change made here
    // does not reach the array it was copied from.
    QByteArray bytes;

    // Offsets are from the start of the file and are not checked against its size.
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(bytes.constData() + at); }
    quint64 u64(qsizetype at) const { return qFromLittleEndian<quint64>(bytes.constData() + at); }
    void set32(qsizetype at, quint32 v) { qToLittleEndian(v, bytes.data() + at); }
    void set64(qsizetype at, quint64 v) { qToLittleEndian(v, bytes.data() + at); }

    // The header holds the directory's file position, so this stays right only while nothing is
    // inserted before the directory.
    qsizetype directory() const { return qsizetype(u64(0x48)); }
    qsizetype firstChunk() const { return directory() + 0x54; }
    qsizetype content() const { return qsizetype(u64(0x58)); }
    // Where the data of an entry of the uncompressed section starts.
    qsizetype entryData(const QByteArray &name) const
    {
        // A plain byte search from the first chunk on; it takes the first place where the name
        // occurs, which has to be the directory entry itself.
        const qsizetype at = bytes.indexOf(name, firstChunk());
        EXPECT_GT(at, 0) << name.constData();
        // Section and offset follow the name as encoded integers.
        qsizetype pos = at + name.size();
        // Seven bits per byte, high part first; a set top bit says another byte follows. The bytes
        // 81 00 give (1 << 7) | 0 = 128.
        auto encint = [&] {
            quint64 v = 0;
            uchar c = 0;
            do {
                c = uchar(bytes[pos++]);
                v = (v << 7) | (c & 0x7F);
            } while (c & 0x80);
            return v;
        };
        // The section number is read only to step over it; the next integer is the offset within
        // the content.
        encint();
        return content() + qsizetype(encint());
    }
    qsizetype resetTable() const { return entryData("InstanceData/ResetTable"); }
    qsizetype controlData() const { return entryData("MSCompressed/ControlData"); }

    // A second directory chunk after the first: an index chunk ("PMGI")
    // whose one entry leads to itself, made the root of the index.
    void addLoopingIndex()
    {
        // The new chunk must be exactly as long as the others, since chunks are found by number
        // times length.
        const quint32 block = u32(directory() + 0x10);
        QByteArray chunk(qsizetype(block), '\0');
        chunk.replace(0, 4, "PMGI");
        // Name length 1, the name "/", chunk number 1. The new chunk is itself number 1, so a
        // search that follows the entry arrives where it started.
        const QByteArray entry = QByteArray("\x01/\x01", 3);
        chunk.replace(8, entry.size(), entry);
        // Free space left in the chunk: a length of 4096 would give 4096 - 8 - 3 = 4085.
        qToLittleEndian<quint32>(block - 8 - quint32(entry.size()), chunk.data() + 4);
        bytes.insert(firstChunk() + block, chunk);
        set32(directory() + 0x1C, 1); // the index root
        set32(directory() + 0x2C, 2); // two chunks
        // The insertion moved all that follows the first chunk, so the directory's length and the
        // content's start both grow by one chunk. Without this the file would be refused for wrong
        // offsets and the loop would not be tested.
        set64(0x50, u64(0x50) + block);
        set64(0x58, u64(0x58) + block);
    }
};

TEST(ChmHostile, AHostileFileNeitherHangsNorCrashesNorTakesAllMemory)
{
    QTemporaryDir dir;
    const QByteArray good = bytesOf(linksFile());
    struct Case {
        const char *name;
        std::function<void(ChmBytes &)> change; // null: the fixture file of that name
        // False demands a refusal that speaks of damage; a refusal for another reason fails the
        // case.
        bool opens;
    };
    const QList<Case> cases = {
        // The listing chunk names itself as the next: the listing is still
        // whole, only a walk along the chain would never end.
        {"listing-loop.chm", nullptr, true},
        // A reset table with a block length of 0, the divisor of every
        // read of a compressed page.
        {"zero-block.chm", nullptr, false},
        {"index loop", [](ChmBytes &b) { b.addLoopingIndex(); }, false},
        {"4 GB directory chunks", [](ChmBytes &b) { b.set32(b.directory() + 0x10, 0xFFFFFFF0u); }, false},
        {"huge compressed blocks", [](ChmBytes &b) { b.set64(b.resetTable() + 0x20, quint64(1) << 40); }, false},
        {"no windows per reset", [](ChmBytes &b) { b.set32(b.controlData() + 0x14, 0); }, false},
        {"window of one byte",
         [](ChmBytes &b) {
             b.set32(b.controlData() + 0x08, 1); // version 1: sizes in bytes
             b.set32(b.controlData() + 0x10, 1);
         },
         false},
        {"reset interval 0", [](ChmBytes &b) { b.set32(b.controlData() + 0x0C, 0); }, false},
        // The block starts of the reset table run backwards (a negative
        // length) or apart (more than a block's buffer).
        {"blocks backwards",
         [](ChmBytes &b) {
             b.set64(b.resetTable() + 0x28, 0x900);
             b.set64(b.resetTable() + 0x30, 0x10);
         },
         false},
        {"block too long", [](ChmBytes &b) { b.set64(b.resetTable() + 0x30, 0xB000); }, false},
        {"reset table in no section",
         [](ChmBytes &b) {
             // The section number right after the entry's name.
             const QByteArray name = "InstanceData/ResetTable";
             // A value below 0x80 is a complete encoded integer in one byte, so the fields after
             // it keep their meaning.
             b.bytes[b.bytes.indexOf(name, b.firstChunk()) + name.size()] = 5;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = QStringLiteral(QVL_FIXTURES_DIR "/help/") + QString::fromUtf8(c.name);
        if (c.change) {
            ChmBytes b{good};
            c.change(b);
            path = dir.filePath(QStringLiteral("hostile.chm"));
            // Closed at the end of the block, before the child process reads the file.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(b.bytes);
        }
        // 0: refused with a reason; 1: opened, its pages read.
        const int outcome = runBounded(
            [&] {
                // Built inside the child, so its memory counts against the limit and a crash does
                // not take the test program down.
                ChmFile chm;
                QString error;
                if (!chm.open(path, &error))
                    return error.contains(QStringLiteral("damaged")) ? 0 : 3;
                // Failed reads are accepted here; what counts is that each read returns within the
                // limits.
                for (const QString &e : chm.entries()) {
                    QByteArray bytes;
                    chm.read(e, &bytes);
                }
                return chm.contents().isEmpty() ? 4 : 1;
            },
            1024, 20);
        EXPECT_EQ(outcome, c.opens ? 1 : 0) << "-1: killed (time or a crash); 2: out of memory; 3: no reason; 4: no contents";
    }
}

TEST(ChmSitemap, ReadsNestedListsAsBrowsersWould)
{
    struct Case {
        const char *name;
        const char *html;
        const char *expected; // flatten() lines joined by "\n"
    };
    // In the first case B has no Local, so its line ends at the bar. In the second, &#47; is a
    // slash, so the local becomes p/q.htm. Depth counts enclosing items, not lists: two lists
    // opened before any item still give depth 0.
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
    // Each turn opens a list inside the item before it and closes nothing, so the text asks for a
    // depth of 4999.
    for (int i = 0; i < 5000; ++i)
        html += QStringLiteral("<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"n%1\"></object>")
                    .arg(i);
    const QStringList lines = flatten(parseSitemap(html));
    // The limit on depth must not cost any items: those beyond it are still kept, only less deep.
    // The check is fatal because first() and last() need a non-empty list.
    ASSERT_EQ(lines.size(), 5000);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("0:n0|")));
    // The number before the first colon is the depth. The bound also keeps recursive walks such as
    // flatten() shallow.
    EXPECT_LE(lines.last().section(u':', 0, 0).toInt(), 32);
}

} // namespace
