#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    };
    for (const Case &c : cases) {
        TextEncoding found = TextEncoding::Auto;
        EXPECT_EQ(decodeText(c.bytes, &found), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(found, c.encoding) << c.bytes.toHex().constData();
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
