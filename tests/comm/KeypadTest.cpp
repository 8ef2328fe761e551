// The keypad's decoding of the panel image and its pass timing, without a
// drive; and a type whose table lacks the panel numbers.
#include <gtest/gtest.h>

#include "CommTestSupport.h"
#include "comm/CommState.h"
#include "comm/Keypad.h"
#include "model/Datas.h"

using namespace qvl;
using namespace qvl::test;

namespace {

struct DecodeCase {
    const char *name;
    std::array<quint8, 10> data; // d0 .. d9
    const char *textA;
    const char *textB;
    quint8 lampsA;
    quint8 lampsB;
};

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeypadDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(KeypadDecode, ShowsTheGlyphsAndLampsOfBothPhases)
{
    const DecodeCase &c = GetParam();
    // A maker answer without a station byte: "/", "R", two address bytes.
    QByteArray answer = hex("2F 52 FC 10");
    answer.append(reinterpret_cast<const char *>(c.data.data()), 10);
    answer = withSum(answer);
    const PanelImage image =
        decodeDisplayReply(reinterpret_cast<const quint8 *>(answer.constData()), int(answer.size()), 4);
    EXPECT_EQ(image.textA, QString::fromLatin1(c.textA));
    EXPECT_EQ(image.textB, QString::fromLatin1(c.textB));
    EXPECT_EQ(lampsFromBits(HexToBitString8(image.statusA)), c.lampsA);
    EXPECT_EQ(lampsFromBits(HexToBitString8(image.statusB)), c.lampsB);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeypadDecode,
    ::testing::Values(
        DecodeCase{"all_zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "    ", "    ", 0, 0},
        // Characters come as 2, 1, 4, 3: "1234" in phase A, "5678" in phase B.
        DecodeCase{"order", {0x5B, 0x06, 0x66, 0x4F, 0x7D, 0x6D, 0x7F, 0x07, 0, 0}, "1234", "5678", 0, 0},
        // The point of the fourth character is never shown; the first's is.
        DecodeCase{"points", {0x3F, 0xBF, 0xBF, 0x3F, 0x3F, 0xBF, 0xBF, 0x3F, 0, 0}, "=000", "=000", 0, 0},
        // No glyph for 0x6C; 0xEC is "S".
        DecodeCase{"no_glyph", {0x6C, 0xEC, 0x6C, 0xEC, 0x6C, 0xEC, 0x6C, 0xEC, 0, 0}, "S S ", "S S ", 0, 0},
        // Bit 5 lights nothing; d9 is phase A, d8 phase B.
        DecodeCase{"lamps", {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x21}, "    ", "    ", LampRun, LampPc | LampPf}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeypadGlyphs, LinkFailureTextAndDecimalGlyphsAreDrawable)
{
    // "coMe" is drawn in the display's own style; every character has segments.
    for (QChar c : kLinkFailureText)
        EXPECT_NE(segmentsForGlyph(c), 0) << c.toLatin1();
    for (int d = 0; d <= 9; ++d) {
        // A decimal glyph is the digit's code with the point.
        EXPECT_EQ(segmentsForGlyph(decimalGlyph(d)), segmentsForGlyph(QChar('0' + d)) | 0x80) << d;
        EXPECT_EQ(digitOfDecimalGlyph(decimalGlyph(d)), d);
    }
    EXPECT_EQ(glyphForCode(256), QLatin1Char(' '));
}

TEST(KeypadGlyphs, StationByteMovesTheDataByOne)
{
    QByteArray answer = hex("2F 03 52 FC 10 06 5B 4F 66 00 00 00 00 10 01");
    answer = withSum(answer);
    ASSERT_EQ(answer.size(), 16);
    const PanelImage image =
        decodeDisplayReply(reinterpret_cast<const quint8 *>(answer.constData()), int(answer.size()), 5);
    EXPECT_EQ(image.textA, QStringLiteral("2143"));
    EXPECT_EQ(image.statusA, QStringLiteral("01"));
    EXPECT_EQ(image.statusB, QStringLiteral("10"));
}

TEST(KeypadTime, PassTimeIsInFourMillisecondUnitsAndFitsOneByte)
{
    struct Case {
        quint32 last, now;
        int units;
    } cases[] = {
        {1000, 1100, 25},        // RUN in such a pass is 6401
        {1000, 1003, 0},
        {1000, 2019, 254},
        {1000, 2020, 255},
        {1000, 2024, 255},       // 1024 ms: would be 256 x 256
        {1000, 61000, 255},
        {0xFFFFFFF0u, 0x0000000Cu, 7}, // the tick count wrapped
    };
    for (const Case &c : cases)
        EXPECT_EQ(passTimeUnits(c.last, c.now), c.units) << c.last << " " << c.now;
    EXPECT_EQ(passTimeUnits(1000, 1100) * 256 + kKeyCodeRun, 6401);
}

TEST(KeypadTime, HexToBitString8PadsToEightDigits)
{
    EXPECT_EQ(HexToBitString8("00"), QStringLiteral("00000000"));
    EXPECT_EQ(HexToBitString8("21"), QStringLiteral("00100001"));
    EXPECT_EQ(HexToBitString8("C0"), QStringLiteral("11000000"));
}

class KeypadRows : public ::testing::TestWithParam<const char *> {};

TEST_P(KeypadRows, TypeWithoutAPanelNumberIsRefusedWithAMessage)
{
    LinkFixture fixture;
    const int row = rowOf(GetParam());
    ASSERT_GE(row, 0);
    Model.Parameters->ParaDat.Cells(0, row + 1) = QStringLiteral("ZZZZ");
    RebuildComNoList();

    KeypadSession session;
    session.RunKeyPadLoop();
    EXPECT_EQ(fixture.folder.boxes.texts(), QStringList{Msg(40)});
    EXPECT_FALSE(session.loopRunning());
    EXPECT_EQ(Link.CommPortOpen, 0);
}

INSTANTIATE_TEST_SUITE_P(Numbers, KeypadRows, ::testing::Values("FC10", "FA10", "FA11"));

} // namespace

namespace {

// Typing without a drive: what the label shows after each key.
TEST(KeypadTyping, PointsBackspaceAndDelete)
{
    LinkFixture fixture;
    KeypadSession s;
    s.toggleDirectInput();
    const auto type = [&](const QString &keys) {
        QStringList labels;
        for (QChar c : keys)
            s.directChar(c), labels << s.directLabel();
        return labels;
    };
    // A point before any digit is refused with the invalid-input box.
    EXPECT_EQ(type("."), QStringList{"fc  "});
    EXPECT_EQ(fixture.folder.boxes.texts(), QStringList{Model.InvalidInputMessage});
    // The second point is ignored; other characters too.
    EXPECT_EQ(type("5,,x"), (QStringList{"5", "%", "%", "%"}));

    s.directKey(DirectKey::Delete);
    EXPECT_EQ(s.directLabel(), QString());
    type("12.");
    EXPECT_EQ(s.directLabel(), "1+");
    s.directKey(DirectKey::Backspace);
    EXPECT_EQ(s.directLabel(), "12");
    s.directKey(DirectKey::Backspace);
    EXPECT_EQ(s.directLabel(), "1");
    // The point mark was cleared: a point may be typed again.
    EXPECT_EQ(type(".4"), (QStringList{"!", "!4"}));
    EXPECT_EQ(s.editText(), "1");

    // Esc leaves without writing; the toggle shows "fc  " again.
    s.directKey(DirectKey::Escape);
    EXPECT_FALSE(s.directInputActive());
    EXPECT_EQ(s.directLabel(), QString());
    s.toggleDirectInput();
    EXPECT_EQ(s.directLabel(), "fc  ");
    EXPECT_EQ(s.display(), "    ");
    // Enter before any digit does nothing (the text of the last input stays
    // unsent).
    s.directKey(DirectKey::Enter);
    EXPECT_TRUE(s.directInputActive());
    EXPECT_EQ(fixture.folder.boxes.shown.size(), 1);
}

} // namespace
