/*
 * Checks an INI reader and writer against real files in a temporary folder, comparing both the
 * values it returns and the exact bytes it leaves on disk. The tests put raw bytes in place, act
 * through one IniFile, then look at the disk directly or through a second IniFile, so that a
 * result held in memory alone cannot pass. They cover lookup and number parsing, edits that keep
 * the rest of the file, refused and failed writes, batches held until a commit, and the choice
 * between Windows-1252 and UTF-8.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/IniFile.h"

using namespace qvl;

namespace {

// Each test gets its own fixture object and so its own empty folder, which is deleted with
// everything in it when the test ends.
class IniFileTest : public ::testing::Test {
protected:
    // Replaces whatever test.ini held, since opening with WriteOnly alone truncates. The QFile
    // closes as the function returns, so the bytes are on disk before the caller's IniFile opens
    // the path.
    QString write(const QByteArray &bytes)
    {
        // Text mode is left out on purpose here and in bytes(): it would translate line ends, and
        // the tests compare CR LF and LF exactly.
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path();
    }
    // Reads the disk afresh on each call, past anything an IniFile may hold in memory.
    QByteArray bytes() const
    {
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QString path() const { return dir.path() + QStringLiteral("/test.ini"); }
    QTemporaryDir dir;
};

TEST_F(IniFileTest, FindsSectionsAndKeysWithoutRegardToCaseAndCleansValues)
{
    // The second [options] matches the same name as the first. Its Plain must not win: the lookup
    // stops at the first matching section, just as Dup gives "first" and not "second".
    IniFile ini(write("[Options]\r\n"
                      "Plain=abc\r\n"
                      "  Spaced  =   x y   \r\n"
                      "Quoted=\"  in quotes  \"\r\n"
                      "Single='q'\r\n"
                      "Unbalanced=\"open\r\n"
                      "Empty=\r\n"
                      "EmptyQuotes=\"\"\r\n"
                      "; Comment=no\r\n"
                      "NoEquals\r\n"
                      "Dup=first\r\n"
                      "dup=second\r\n"
                      "[options]\r\n"
                      "Plain=from the second section\r\n"));
    struct Case { const char *key; const char *expected; };
    const Case cases[] = {
        {"plain", "abc"},      {"SPACED", "x y"},   {"Quoted", "  in quotes  "},
        {"Single", "q"},       {"Unbalanced", "\"open"}, {"Empty", ""},
        {"EmptyQuotes", ""},   {"Dup", "first"},
    };
    // One pair of quotes is taken off and the blanks inside it stay, while blanks around an
    // unquoted value go. A lone opening quote is part of the value.
    for (const Case &c : cases)
        EXPECT_EQ(ini.readString("OPTIONS", c.key, "default").toStdString(), c.expected) << c.key;
    // The default comes back for a comment line even when the whole text before its "=" is asked
    // for as a key, and for a line without "=".
    EXPECT_EQ(ini.readString("Options", "; Comment", "none"), "none");
    EXPECT_EQ(ini.readString("Options", "NoEquals", "none"), "none");
    EXPECT_EQ(ini.readString("Missing", "Plain", "dflt"), "dflt");
    // Keys are listed in file order with the spelling of the file. Both Dup and dup appear,
    // although only the first can be read by name, and the second [options] adds nothing.
    EXPECT_EQ(ini.readSection("Options"),
              QStringList({"Plain", "Spaced", "Quoted", "Single", "Unbalanced", "Empty", "EmptyQuotes",
                           "Dup", "dup"}));
}

TEST_F(IniFileTest, NumbersAndBooleansFallBackToTheDefaultWhenNotWholeIntegers)
{
    // None of these entries spells -1, so a result of -1 can only be the default passed below. For
    // example -$80000000 is -2147483648 and just fits, while $80000000 is 2147483648, one too
    // many. The long run of zeros in ae shows that the value counts, not the number of digits.
    IniFile ini(write("[N]\na=12\nb= 7 \nc=$1F\nd=0x10\ne=-3\nf=1.5\ng=abc\nh=\ni=99999999999\nj=2\n"
                      "k=-$-8000000000000000\nl=-0x-8000000000000000\nm=$+5\nn=-$-5\no=0x0x10\np=$-5\n"
                      "q=$0x10\nr=$ 5\ns=-$8000000000000000\nt=$FFFFFFFFFFFFFFFFF\nu=-99999999999999999999\n"
                      "v=-$80000000\nw=+0X7fffffff\nx=$80000000\ny=-2147483648\nz=2147483648\n"
                      "aa=$\nab=-\nac=+$1f\nad=--5\nae=$0000000000000000000000001\n"));
    struct Case { const char *key; int expected; };
    const Case cases[] = {{"a", 12}, {"b", 7},  {"c", 31}, {"d", 16}, {"e", -3},
                          {"f", -1}, {"g", -1}, {"h", -1}, {"i", -1}, {"missing", -1},
                          // One sign, then one prefix, then digits: anything else is not a number.
                          {"k", -1}, {"l", -1}, {"m", -1}, {"n", -1}, {"o", -1}, {"p", -1},
                          {"q", -1}, {"r", -1}, {"aa", -1}, {"ab", -1}, {"ad", -1}, {"ac", 31},
                          {"ae", 1},
                          // Outside the 32-bit range, however far, gives the default.
                          {"s", -1}, {"t", -1}, {"u", -1}, {"x", -1}, {"z", -1},
                          {"v", INT32_MIN}, {"w", INT32_MAX}, {"y", INT32_MIN}};
    for (const Case &c : cases)
        EXPECT_EQ(ini.readInteger("N", c.key, -1), c.expected) << c.key;
    // j holds 2: a whole number other than 0 is true, not just 1.
    EXPECT_TRUE(ini.readBool("N", "j", false));
    EXPECT_FALSE(ini.readBool("N", "e", false) == false); // -3 is not 0
    EXPECT_TRUE(ini.readBool("N", "g", true));            // not a number: default
    EXPECT_FALSE(ini.readBool("N", "g", false));
}

TEST_F(IniFileTest, WriteReplacesOneLineAndKeepsTheRestByteForByte)
{
    // Holds what a careless rewrite would lose: a comment, an indented key with a blank before
    // "=", an empty line, and an A in two sections.
    const QByteArray before = "; settings\n[Options]\nA=1\n  b = \"old\"\n\n[Other]\nA=9\n";
    IniFile ini(write(before));
    // Only the text after "=" is replaced. The line "  b = "old"" becomes "  b =new": indent, key
    // spelling and the blank before "=" stay, while the blank after it goes with the old value.
    ASSERT_TRUE(ini.writeString("options", "B", "new"));
    EXPECT_EQ(bytes(), QByteArray("; settings\n[Options]\nA=1\n  b =new\n\n[Other]\nA=9\n"));
    EXPECT_EQ(ini.readString("Options", "b"), "new");
}

TEST_F(IniFileTest, WriteAddsKeysAtTheEndOfTheirSectionAndNewSectionsAtTheEnd)
{
    IniFile ini(write("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"));
    // z must land after x=1 and before the empty line that separates the sections, with the CR LF
    // the file already uses.
    ASSERT_TRUE(ini.writeInteger("A", "z", 3));
    ASSERT_TRUE(ini.writeBool("C", "flag", true));
    EXPECT_EQ(bytes(), QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nflag=1\r\n"));
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt)
{
    IniFile ini(path());
    // Opening an IniFile on a missing path creates nothing; the file appears with the first write.
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.readString("A", "b", "d"), "d");
    EXPECT_TRUE(ini.readSections().isEmpty());
    ASSERT_TRUE(ini.writeString("A", "b", "c"));
    // With no existing lines to follow, a new file gets CR LF line ends.
    EXPECT_EQ(bytes(), QByteArray("[A]\r\nb=c\r\n"));
}

TEST_F(IniFileTest, FailedWriteIsReportedAndLeavesNothingBehind)
{
    // The parent folder does not exist, so the file cannot be created.
    IniFile ini(dir.path() + QStringLiteral("/no/such/folder/x.ini"));
    EXPECT_FALSE(ini.writeString("A", "b", "c"));
    EXPECT_FALSE(ini.lastError().isEmpty());
    // The value that failed to reach the disk is not kept in memory either, or this would read
    // "c".
    EXPECT_EQ(ini.readString("A", "b", "d"), "d");
}

TEST_F(IniFileTest, AWriteCannotAddLinesSectionsOrKeys)
{
    // Commport is the value to protect: most refused cases try to slip in a COM9 line that would
    // be read in place of COM1 or beside it.
    const QByteArray before = "[File]\r\nLoadPath=/home/a\r\n[Comms]\r\nCommport=COM1\r\n";
    struct Case {
        const char *what;
        QString section, key, value;
        bool stored; // else refused, the file unchanged
    };
    const Case cases[] = {
        {"a folder with CR LF and a section", "File", "LoadPath", "x\r\n[Comms]\r\nCommport=COM9", false},
        {"LF alone", "File", "LoadPath", "x\nCommport=COM9", false},
        {"CR alone", "File", "LoadPath", "x\rCommport=COM9", false},
        {"a line break in a new key's value", "File", "SavePath", "a\nb", false},
        {"a key with a line break", "File", "Save\r\nCommport", "COM9", false},
        {"a key that opens a section", "File", "[Comms]", "1", false},
        {"a key that opens a section after blanks", "File", "  [Comms]", "1", false},
        {"a key that is a comment", "File", ";x", "1", false},
        {"a key with =", "File", "Commport=COM9;x", "1", false},
        {"an empty key", "File", "", "1", false},
        {"a section with a line break", "File]\r\n[Comms", "Commport", "COM9", false},
        {"a section with ]", "Comms]x", "Commport", "COM9", false},
        // In a value a "[" never begins a line: the key comes first.
        {"a value that looks like a section", "File", "LoadPath", "[Comms]", true},
        {"a value with = and ;", "File", "LoadPath", "a=b;c", true},
        {"a folder name with blanks and brackets", "File", "LoadPath", "/home/a/[old] data", true},
    };
    // write() restores the starting bytes for each case, so one case cannot affect the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini(write(before));
        EXPECT_EQ(ini.writeString(c.section, c.key, c.value), c.stored);
        // A new instance parses what is really on disk, so text that would split into extra lines
        // shows up as a changed section list or port.
        IniFile again(path());
        EXPECT_EQ(again.readString("Comms", "Commport"), "COM1");
        EXPECT_EQ(again.readSections(), (QStringList{"File", "Comms"}));
        if (c.stored) {
            EXPECT_EQ(again.readString(c.section, c.key), c.value);
        } else {
            // A refusal must not even rewrite the file in another form, hence the comparison of
            // bytes rather than values.
            EXPECT_EQ(bytes(), before);
            EXPECT_FALSE(ini.lastError().isEmpty());
        }
    }
}

TEST_F(IniFileTest, ASecondInstanceSeesEveryWriteAtOnce)
{
    IniFile a(write("[S]\nk=1\n"));
    IniFile b(path());
    // This first read lets b load the file before a changes it; content kept without looking at
    // the disk again would fail in the loop.
    EXPECT_EQ(b.readString("S", "k"), "1");
    // The values 0 to 4 are one digit each, so the file keeps its length while it changes in quick
    // succession. A check by size or by a coarse file time would miss some writes.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(a.writeString("S", "k", QString::number(i)));
        EXPECT_EQ(b.readInteger("S", "k", -1), i);
    }
}

// Many keys changed together reach the disk in one replacement of the file:
// until the commit the file is as it was, and a commit that fails leaves it so.
TEST_F(IniFileTest, DeferredWritesReplaceTheFileOnceAtTheCommit)
{
    IniFile ini(write("[S]\r\nk=1\r\nold=x\r\n"));
    IniFile other(path());
    // From here until commit() writes change only what this instance holds; the disk and the other
    // instance must still show k=1.
    ini.deferWrites();
    ASSERT_TRUE(ini.writeString("S", "k", "2"));
    ASSERT_TRUE(ini.writeString("T", "n", "3"));
    ASSERT_TRUE(ini.deleteKey("S", "old"));
    EXPECT_EQ(ini.readString("S", "k"), "2");         // the writer reads what it holds
    EXPECT_EQ(bytes(), QByteArray("[S]\r\nk=1\r\nold=x\r\n"));
    EXPECT_EQ(other.readString("S", "k"), "1");
    ASSERT_TRUE(ini.commit());
    EXPECT_EQ(bytes(), QByteArray("[S]\r\nk=2\r\n[T]\r\nn=3\r\n"));
    EXPECT_EQ(other.readString("T", "n"), "3");
    // After the commit each write goes to the disk at once again.
    ASSERT_TRUE(ini.writeString("S", "k", "4"));
    EXPECT_EQ(other.readString("S", "k"), "4");

    // A deferred write succeeds because nothing touches the disk yet. The missing folder is
    // noticed at the commit, which then drops the held value so that reads give the default again.
    IniFile lost(dir.path() + QStringLiteral("/no/such/folder/x.ini"));
    lost.deferWrites();
    EXPECT_TRUE(lost.writeString("A", "b", "c"));
    EXPECT_FALSE(lost.commit());
    EXPECT_FALSE(lost.lastError().isEmpty());
    EXPECT_EQ(lost.readString("A", "b", "d"), "d");

    // A refused write in the batch is not dropped without a word: the rest
    // is written and the commit says why one was not.
    IniFile batch(path());
    batch.deferWrites();
    EXPECT_FALSE(batch.writeString("S", "folder", "x\r\n[Comms]"));
    ASSERT_TRUE(batch.writeString("S", "k", "5"));
    // False although k=5 is written: the result covers every write of the batch, the refused one
    // included.
    EXPECT_FALSE(batch.commit());
    EXPECT_FALSE(batch.lastError().isEmpty());
    EXPECT_EQ(other.readString("S", "k"), "5");
    EXPECT_EQ(other.readString("S", "folder", "none"), "none");
    ASSERT_TRUE(batch.writeString("S", "k", "6")); // the next batch starts clean
    // This batch holds no writes, so a false here would mean the earlier refusal had been carried
    // over.
    batch.deferWrites();
    EXPECT_TRUE(batch.commit());
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection)
{
    IniFile ini(write("[A]\nx=1\ny=2\n[B]\nz=3\n[C]\nw=4\n"));
    // Names match without regard to case here too, and erasing a section takes its header and its
    // keys together.
    ASSERT_TRUE(ini.deleteKey("a", "X"));
    ASSERT_TRUE(ini.eraseSection("b"));
    EXPECT_EQ(bytes(), QByteArray("[A]\ny=2\n[C]\nw=4\n"));
    EXPECT_FALSE(ini.sectionExists("B"));
    EXPECT_TRUE(ini.valueExists("C", "W"));
}

TEST_F(IniFileTest, KeepsTheFilesEncodingAndSwitchesToUtf8OnlyWhenATextNeedsIt)
{
    // The byte E9 followed by a line end is not valid UTF-8, so the file is read as Windows-1252,
    // where it is "é".
    IniFile ini(write("[T]\nname=caf\xE9\n"));
    EXPECT_EQ(ini.readString("T", "name"), QString::fromUtf8("caf\xC3\xA9"));
    // The euro sign exists in Windows-1252 as the byte 80, so the file keeps its encoding.
    ASSERT_TRUE(ini.writeString("T", "other", QString::fromUtf8("\xE2\x82\xAC")));
    EXPECT_EQ(bytes(), QByteArray("[T]\nname=caf\xE9\nother=\x80\n"));
    // This character has no Windows-1252 code, so the whole file is converted and given a byte
    // order mark. The old "é" must be converted with it, as the second instance checks below.
    ASSERT_TRUE(ini.writeString("T", "jp", QString::fromUtf8("\xE6\x97\xA5")));
    EXPECT_TRUE(bytes().startsWith("\xEF\xBB\xBF[T]"));
    IniFile again(path());
    EXPECT_EQ(again.readString("T", "name"), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(again.readString("T", "jp"), QString::fromUtf8("\xE6\x97\xA5"));
}

TEST_F(IniFileTest, AValueReadsBackAsWrittenWhatever8BitTextItResembles)
{
    // "\xC3\x83\xC2\xA9" is "Ã©" and "\xC3\x82\xC2\xB0" is "Â°": written byte for byte in
    // Windows-1252 they would be valid UTF-8 and read back as "é" and "°".
    struct Case {
        const char *name;
        QByteArray before;
        const char *value;
        QByteArray after;
    };
    // The literals are split before "C" because a hex escape takes in every hex digit that
    // follows, and C is one. In the third case the E9 already rules out UTF-8 for the whole file,
    // so the bytes C2 B0 cannot be misread and no switch is needed.
    const Case cases[] = {
        {"ASCII file takes a UTF-8 look-alike", "[S]\nA=1\n", "\xC3\x83\xC2\xA9",
         "\xEF\xBB\xBF[S]\nA=1\nK=\xC3\x83\xC2\xA9\n"},
        {"line ends and the missing final break are kept", "; c\r\n[S]\r\nA=1", "\xC3\x82\xC2\xB0" "C",
         "\xEF\xBB\xBF; c\r\n[S]\r\nA=1\r\nK=\xC3\x82\xC2\xB0" "C"},
        {"a file that is not UTF-8 anyway stays Windows-1252", "[S]\r\nA=caf\xE9\r\n", "\xC3\x82\xC2\xB0" "C",
         "[S]\r\nA=caf\xE9\r\nK=\xC2\xB0" "C\r\n"},
        {"plain 8-bit text stays Windows-1252", "[S]\nA=1\n", "caf\xC3\xA9", "[S]\nA=1\nK=caf\xE9\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini(write(c.before));
        const QString value = QString::fromUtf8(c.value);
        ASSERT_TRUE(ini.writeString("S", "K", value));
        EXPECT_EQ(bytes(), c.after);
        // The writing instance and a fresh one must agree, or the value would change when the
        // program is next started.
        EXPECT_EQ(ini.readString("S", "K"), value);
        IniFile again(path());
        EXPECT_EQ(again.readString("S", "K"), value);
        EXPECT_EQ(again.readString("S", "A"), ini.readString("S", "A"));
        QFile::remove(path());
    }
}

TEST_F(IniFileTest, AFileSwitchedToUtf8StaysUtf8WhenTheValueThatNeededItGoes)
{
    IniFile ini(write("[S]\nA=1\n"));
    ASSERT_TRUE(ini.writeString("S", "K", QString::fromUtf8("\xC3\x83\xC2\xA9")));
    ASSERT_TRUE(ini.deleteKey("S", "K"));
    // Without the mark this "é" would fit Windows-1252 as the byte E9. It is written as C3 A9
    // because the mark stays after K is gone.
    ASSERT_TRUE(ini.writeString("S", "B", QString::fromUtf8("\xC3\xA9")));
    EXPECT_EQ(bytes(), QByteArray("\xEF\xBB\xBF[S]\nA=1\nB=\xC3\xA9\n"));
}

} // namespace
