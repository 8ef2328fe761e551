#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/IniFile.h"

using namespace qvl;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray &bytes)
    {
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path();
    }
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
    for (const Case &c : cases)
        EXPECT_EQ(ini.readString("OPTIONS", c.key, "default").toStdString(), c.expected) << c.key;
    EXPECT_EQ(ini.readString("Options", "; Comment", "none"), "none");
    EXPECT_EQ(ini.readString("Options", "NoEquals", "none"), "none");
    EXPECT_EQ(ini.readString("Missing", "Plain", "dflt"), "dflt");
    EXPECT_EQ(ini.readSection("Options"),
              QStringList({"Plain", "Spaced", "Quoted", "Single", "Unbalanced", "Empty", "EmptyQuotes",
                           "Dup", "dup"}));
}

TEST_F(IniFileTest, NumbersAndBooleansFallBackToTheDefaultWhenNotWholeIntegers)
{
    IniFile ini(write("[N]\na=12\nb= 7 \nc=$1F\nd=0x10\ne=-3\nf=1.5\ng=abc\nh=\ni=99999999999\nj=2\n"));
    struct Case { const char *key; int expected; };
    const Case cases[] = {{"a", 12}, {"b", 7},  {"c", 31}, {"d", 16}, {"e", -3},
                          {"f", -1}, {"g", -1}, {"h", -1}, {"i", -1}, {"missing", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(ini.readInteger("N", c.key, -1), c.expected) << c.key;
    EXPECT_TRUE(ini.readBool("N", "j", false));
    EXPECT_FALSE(ini.readBool("N", "e", false) == false); // -3 is not 0
    EXPECT_TRUE(ini.readBool("N", "g", true));            // not a number: default
    EXPECT_FALSE(ini.readBool("N", "g", false));
}

TEST_F(IniFileTest, WriteReplacesOneLineAndKeepsTheRestByteForByte)
{
    const QByteArray before = "; settings\n[Options]\nA=1\n  b = \"old\"\n\n[Other]\nA=9\n";
    IniFile ini(write(before));
    ASSERT_TRUE(ini.writeString("options", "B", "new"));
    EXPECT_EQ(bytes(), QByteArray("; settings\n[Options]\nA=1\n  b =new\n\n[Other]\nA=9\n"));
    EXPECT_EQ(ini.readString("Options", "b"), "new");
}

TEST_F(IniFileTest, WriteAddsKeysAtTheEndOfTheirSectionAndNewSectionsAtTheEnd)
{
    IniFile ini(write("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"));
    ASSERT_TRUE(ini.writeInteger("A", "z", 3));
    ASSERT_TRUE(ini.writeBool("C", "flag", true));
    EXPECT_EQ(bytes(), QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nflag=1\r\n"));
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt)
{
    IniFile ini(path());
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.readString("A", "b", "d"), "d");
    EXPECT_TRUE(ini.readSections().isEmpty());
    ASSERT_TRUE(ini.writeString("A", "b", "c"));
    EXPECT_EQ(bytes(), QByteArray("[A]\r\nb=c\r\n"));
}

TEST_F(IniFileTest, FailedWriteIsReportedAndLeavesNothingBehind)
{
    IniFile ini(dir.path() + QStringLiteral("/no/such/folder/x.ini"));
    EXPECT_FALSE(ini.writeString("A", "b", "c"));
    EXPECT_FALSE(ini.lastError().isEmpty());
    EXPECT_EQ(ini.readString("A", "b", "d"), "d");
}

TEST_F(IniFileTest, ASecondInstanceSeesEveryWriteAtOnce)
{
    IniFile a(write("[S]\nk=1\n"));
    IniFile b(path());
    EXPECT_EQ(b.readString("S", "k"), "1");
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(a.writeString("S", "k", QString::number(i)));
        EXPECT_EQ(b.readInteger("S", "k", -1), i);
    }
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection)
{
    IniFile ini(write("[A]\nx=1\ny=2\n[B]\nz=3\n[C]\nw=4\n"));
    ASSERT_TRUE(ini.deleteKey("a", "X"));
    ASSERT_TRUE(ini.eraseSection("b"));
    EXPECT_EQ(bytes(), QByteArray("[A]\ny=2\n[C]\nw=4\n"));
    EXPECT_FALSE(ini.sectionExists("B"));
    EXPECT_TRUE(ini.valueExists("C", "W"));
}

TEST_F(IniFileTest, KeepsTheFilesEncodingAndSwitchesToUtf8OnlyWhenATextNeedsIt)
{
    IniFile ini(write("[T]\nname=caf\xE9\n"));
    EXPECT_EQ(ini.readString("T", "name"), QString::fromUtf8("caf\xC3\xA9"));
    ASSERT_TRUE(ini.writeString("T", "other", QString::fromUtf8("\xE2\x82\xAC")));
    EXPECT_EQ(bytes(), QByteArray("[T]\nname=caf\xE9\nother=\x80\n"));
    ASSERT_TRUE(ini.writeString("T", "jp", QString::fromUtf8("\xE6\x97\xA5")));
    EXPECT_TRUE(bytes().startsWith("\xEF\xBB\xBF[T]"));
    IniFile again(path());
    EXPECT_EQ(again.readString("T", "name"), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(again.readString("T", "jp"), QString::fromUtf8("\xE6\x97\xA5"));
}

} // namespace
