#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/TextFile.h"

using namespace qvl;

namespace {

TEST(TextFile, DecodesByByteOrderMarkThenStrictUtf8ThenWindows1252)
{
    struct Case {
        QByteArray bytes;
        QString text;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"plain", "plain", TextEncoding::Windows1252},
        {"\xEF\xBB\xBF" "caf\xC3\xA9", QString::fromUtf8("caf\xC3\xA9"), TextEncoding::Utf8Bom},
        {QByteArray("\xFF\xFE" "a\0b\0", 6), "ab", TextEncoding::Utf16Le},
        {"caf\xC3\xA9", QString::fromUtf8("caf\xC3\xA9"), TextEncoding::Utf8},
        {"caf\xE9 \x80 \x93x\x94", QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"),
         TextEncoding::Windows1252},
        // A broken UTF-8 sequence means the file is not UTF-8 at all.
        {"\xC3\xA9\xC3", QString::fromUtf8("\xC3\x83\xC2\xA9\xC3\x83"), TextEncoding::Windows1252},
        // Only the first mark is a mark: a U+FEFF after it is text.
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "a", QChar(0xFEFF) + QString("a"), TextEncoding::Utf8Bom},
        {QByteArray("\xFF\xFE\xFF\xFE" "a\0", 6), QChar(0xFEFF) + QString("a"), TextEncoding::Utf16Le},
        // An odd last byte of UTF-16 text is left out; the rest is read.
        {QByteArray("\xFF\xFE" "a\0b\0c", 7), "ab", TextEncoding::Utf16Le},
        // A surrogate without its pair is no character; a whole pair is one.
        {QByteArray("\xFF\xFE" "a\0\x86\xDF" "b\0", 8), QString("a") + QChar(0xFFFD) + "b", TextEncoding::Utf16Le},
        {QByteArray("\xFF\xFE" "\x3D\xD8", 4), QString(QChar(0xFFFD)), TextEncoding::Utf16Le},
        {QByteArray("\xFF\xFE" "\x3D\xD8\x00\xDE", 6), QString::fromUtf8("\xF0\x9F\x98\x80"), TextEncoding::Utf16Le},
    };
    for (const Case &c : cases) {
        TextEncoding found = TextEncoding::Auto;
        EXPECT_EQ(decodeText(c.bytes, &found), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(found, c.encoding) << c.bytes.toHex().constData();
        // What was read is written back as it reads.
        EXPECT_EQ(decodeText(encodeText(c.text, TextEncoding::Auto)), c.text) << c.bytes.toHex().constData();
    }
}

TEST(TextFile, WritesWindows1252UnlessACharacterNeedsMore)
{
    EXPECT_EQ(encodeText("abc", TextEncoding::Auto), QByteArray("abc"));
    EXPECT_EQ(encodeText(QString::fromUtf8("\xC3\xA9\xE2\x82\xAC"), TextEncoding::Auto), QByteArray("\xE9\x80"));
    EXPECT_EQ(encodeText(QString::fromUtf8("\xE6\x97\xA5"), TextEncoding::Auto),
              QByteArray("\xEF\xBB\xBF\xE6\x97\xA5"));
    // Asked for Windows-1252 with a character it lacks: UTF-8 with BOM, never '?'.
    EXPECT_EQ(encodeText(QString::fromUtf8("\xE6\x97\xA5"), TextEncoding::Windows1252),
              QByteArray("\xEF\xBB\xBF\xE6\x97\xA5"));
    // Every character of the code page comes back as it went.
    QString all;
    for (int b = 0x20; b < 0x100; ++b)
        all += decodeText(QByteArray(1, static_cast<char>(b)));
    EXPECT_EQ(decodeText(encodeText(all, TextEncoding::Auto)), all);
    EXPECT_FALSE(encodeText(all, TextEncoding::Auto).startsWith("\xEF\xBB\xBF"));
}

TEST(TextFile, TextWrittenAs8BitReadsBackAsWritten)
{
    // Windows-1252 bytes that a reader would take for UTF-8 or for a byte-order
    // mark go out as UTF-8 with a mark instead.
    struct Case {
        const char *utf8;  // the text
        bool needsUtf8;
    };
    const Case cases[] = {
        {"\xC3\x83\xC2\xA9", true},               // "Ã©" would read as "é"
        {"\xC3\x82\xC2\xB0" "C", true},           // "Â°C" would read as "°C"
        {"x \xC3\xA2\xE2\x82\xAC\xC5\x93", true},   // "â€œ" would read as a quotation mark
        {"\xC3\xAF\xC2\xBB\xC2\xBF" "a", true},      // "ï»¿" would read as a UTF-8 mark
        {"\xC3\xBF\xC3\xBE" "ab", true},              // "ÿþ" would read as a UTF-16 mark
        {"plain ASCII", false},
        {"caf\xC3\xA9", false},                      // E9 alone is no UTF-8
        {"caf\xC3\xA9 \xC3\x83\xC2\xA9", false},       // nor is the whole text
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.utf8);
        for (TextEncoding asked : {TextEncoding::Windows1252, TextEncoding::Auto}) {
            const QByteArray bytes = encodeText(text, asked);
            EXPECT_EQ(decodeText(bytes), text) << c.utf8;
            EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), c.needsUtf8) << c.utf8;
            if (!c.needsUtf8) {
                EXPECT_EQ(bytes.size(), text.size()) << c.utf8;
            }
        }
    }
}

TEST(TextFile, AReadWriteCycleKeepsTheFileByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/cycle.txt";
    const QByteArray files[] = {
        "\xEF\xBB\xBF\xEF\xBB\xBF" "a\r\n",
        QByteArray("\xFF\xFE\xFF\xFE" "a\0\r\0\n\0", 10),
        "\xEF\xBB\xBF" "caf\xC3\xA9\n",
        "caf\xE9\r\n",
    };
    for (const QByteArray &bytes : files) {
        ASSERT_TRUE(writeFileAtomic(path, bytes));
        for (int cycle = 0; cycle < 2; ++cycle) {
            const TextReadResult r = readTextFile(path);
            ASSERT_TRUE(r.ok);
            ASSERT_TRUE(writeTextFile(path, r.text, r.encoding));
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes) << bytes.toHex().constData();
    }
    // UTF-8 without a mark cannot carry a leading U+FEFF: it gets the mark.
    const QString marked = QChar(0xFEFF) + QString("a");
    EXPECT_EQ(decodeText(encodeText(marked, TextEncoding::Utf8)), marked);
}

TEST(TextFile, ReportsTheOddLastByteOfUtf16TextAndReadsTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/odd.txt";
    ASSERT_TRUE(writeFileAtomic(path, QByteArray("\xFF\xFE" "o\0k\0!", 7)));
    clearLog();
    const TextReadResult r = readTextFile(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, "ok");
    EXPECT_EQ(r.encoding, TextEncoding::Utf16Le);
    const QStringList log = loggedLines();
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith("warning: ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(path)) << log[0].toStdString();

    clearLog();
    ASSERT_TRUE(writeFileAtomic(path, QByteArray("\xFF\xFE" "o\0k\0", 6)));
    ASSERT_TRUE(readTextFile(path).ok);
    EXPECT_TRUE(loggedLines().isEmpty());
}

TEST(TextFile, SplitsLinesAtEveryKindOfLineBreak)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitLines(c.text), c.lines) << c.text.toStdString();
}

TEST(TextFile, WritesLinesWithCrLfAndReportsAFailedWrite)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/out.txt";
    ASSERT_TRUE(writeTextLines(path, {"one", "caf\u00e9"}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("one\r\ncaf\xE9\r\n"));

    QString error;
    EXPECT_FALSE(writeTextFile(dir.path() + "/missing/out.txt", "x", TextEncoding::Auto, &error));
    EXPECT_FALSE(error.isEmpty());

    QStringList lines;
    EXPECT_FALSE(readTextLines(dir.path() + "/missing.txt", &lines, &error));
}

} // namespace
