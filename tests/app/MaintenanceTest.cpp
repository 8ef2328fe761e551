// Maintenance access: the password digests, the access codes of the install,
// the "Maintenance Mode" dialog's rules for codes, users and the empty
// entry, the keep file (safe and older forms) and the pause after repeated
// wrong entries.

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/QVL_SU.h"
#include "comm/CommState.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/MaintenanceAccess.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// Few rounds: the tests check the scheme, not its cost.
constexpr int kTestRounds = 10;

QByteArray complemented(const QByteArray &utf8)
{
    QByteArray b = utf8;
    for (char &c : b)
        c = static_cast<char>(~static_cast<unsigned char>(c));
    return b;
}

QString hex(const QString &text)
{
    return QString::fromLatin1(text.toLatin1().toHex());
}

class Maintenance : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage("English");
        NewParameters()->FormCreate(); // the message list
        ASSERT_NE(Msg(3), Msg(57));
        IniFile codes(folder.file("Maintenance.ini"));
        for (auto [key, code] : {std::pair{"FixedAccessCode", "(QRST)"}, {"AccessCodeA", "a1b2c3d"},
                                 {"AccessCodeB", "0f0f0f0"}, {"MasterAccessCode1", "abcdef"},
                                 {"MasterAccessCode2", "1234567"}, {"MasterAccessCode3", "Wizard"}})
            codes.writeString("AccessCodes", key, MakePasswordDigest(code, kTestRounds));
        App.TypeInfoIniPath = folder.file("Info.ini");
        IniFile info(App.TypeInfoIniPath);
        info.writeString("User", "u1", hex("ABC") + ",3");
        info.writeString("User", "u2", "zz,9");                 // not hexadecimal
        info.writeString("User", "u3", hex("ABC") + ",7");      // same password
        info.writeString("User", "u4", MakePasswordDigest("secret", kTestRounds) + ",5");
        info.writeString("User", "u5", hex("ABCDEFGHIJKLMNOPQ") + ",4"); // 17 characters
    }
    // Types into the dialog and presses OK.
    void ok(const QString &text)
    {
        boxes().clear();
        dialog.Pass->setText(text);
        dialog.Button1Click();
    }
    QByteArray keepFile() const { return test::readBytes(KeepFilePath()); }
    ScriptedMessageService &boxes() { return folder.boxes; }

    test::ProgramFolder folder;
    TMMIMtpass dialog;
};

TEST_F(Maintenance, DigestsAndHexPasswords)
{
    const QString d = MakePasswordDigest("pässword", kTestRounds);
    EXPECT_TRUE(DigestMatches(d, "pässword"));
    EXPECT_FALSE(DigestMatches(d, "password"));
    EXPECT_NE(d, MakePasswordDigest("pässword", kTestRounds)); // a fresh salt each time
    for (const QString &bad : {QString(), QString("pässword"), QString("pbkdf2-sha256$0$AAAA$AAAA")})
        EXPECT_FALSE(DigestMatches(bad, "pässword")) << bad.toStdString();

    bool ok = false;
    EXPECT_EQ(HexToText("41424a", &ok), "ABJ");
    EXPECT_TRUE(ok);
    EXPECT_EQ(HexToText("4142A", &ok), "AB\n");
    EXPECT_EQ(HexToText("4G", &ok), "");
    EXPECT_FALSE(ok);
}

TEST_F(Maintenance, AccessCodesAreRecognisedThroughTheirDigests)
{
    const QString settings = folder.file("Maintenance.ini");
    const struct {
        const char *typed;
        AccessCode want;
    } cases[] = {
        {"(QRST)", AccessCode::Fixed},  {"(qrst)", AccessCode::Fixed}, {"(QrST)", AccessCode::None},
        {"a1b2c3d", AccessCode::A},     {"A1B2C3D", AccessCode::None}, {"0f0f0f0", AccessCode::B},
        {"abcdef", AccessCode::Master}, {"1234567", AccessCode::Master}, {"Wizard", AccessCode::Master},
        {"wizard", AccessCode::None},   {"", AccessCode::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClassifyAccessCode(c.typed, settings), c.want) << c.typed;
    // Without the install's settings no code exists.
    EXPECT_EQ(ClassifyAccessCode("(QRST)", folder.file("none.ini")), AccessCode::None);
    // The shipped settings hold digests only.
    const QByteArray shipped = test::readBytes(QStringLiteral(QVL_DATA_DIR) + "/Maintenance.ini");
    EXPECT_TRUE(shipped.contains("FixedAccessCode=pbkdf2-sha256$"));
}

TEST_F(Maintenance, AnEmptyEntryGivesTheUserLevelUp)
{
    Access.UserLevel = 5;
    test::writeBytes(KeepFilePath(), "x");
    ok("");
    EXPECT_EQ(Access.UserLevel, 0);
    EXPECT_TRUE(Model.WorkStarted);
    EXPECT_TRUE(QFile::exists(KeepFilePath()));
    EXPECT_TRUE(keepFile().isEmpty());
    EXPECT_FALSE(Access.MaintenanceMode);

    // At level -1 the entry only closes the dialog.
    Access.UserLevel = -1;
    Model.WorkStarted = false;
    ok("");
    EXPECT_EQ(Access.UserLevel, -1);
    EXPECT_FALSE(Model.WorkStarted);
}

TEST_F(Maintenance, CodeAWithAFailingWriteShowsMessage3Only)
{
    int writes = 0;
    dialog.CheckLink = [] {
        Link.CommError = 0;
        return true;
    };
    dialog.WriteAccessValue = [&writes] {
        ++writes;
        Link.CommError = 1;
    };
    ok("a1b2c3d");
    EXPECT_EQ(writes, 1);
    const QStringList texts = boxes().texts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), Msg(3));
    EXPECT_FALSE(texts.contains(Msg(57)));
    EXPECT_FALSE(Access.MaintenanceMode);
    EXPECT_EQ(dialog.result(), 0); // stays open

    // Code B makes no write, yet says 57 and 58 together.
    dialog.WriteAccessValue = [&writes] { ++writes; };
    ok("0f0f0f0");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(boxes().texts().last(), Msg(57) + "\n" + Msg(58));
    EXPECT_TRUE(Access.MaintenanceMode);
    EXPECT_EQ(Model.DispLastIndex, Model.ParaLastIndex);
    EXPECT_EQ(Access.UserLevel, 0);
}

TEST_F(Maintenance, UsersFirstInTheDialogLastAtTheStart)
{
    ok("ABC");
    EXPECT_EQ(boxes().texts().last(), Msg(158));
    EXPECT_EQ(Access.UserLevel, 3);
    EXPECT_TRUE(keepFile().startsWith(kKeepFileMark + '\n'));
    EXPECT_FALSE(keepFile().contains("ABC"));

    Access.reset();
    const LoadedUser restored = LoadKeptUser(KeepFilePath(), App.TypeInfoIniPath);
    EXPECT_EQ(restored.level, 7);
    EXPECT_EQ(restored.currentUser, "ABC");

    // A digest entry of the list.
    ok("secret");
    EXPECT_EQ(Access.UserLevel, 5);

    // After the fixed code the level stays -1 and no message 158 comes.
    ok("(QRST)");
    EXPECT_EQ(Access.UserLevel, -1);
    ok("ABC");
    EXPECT_FALSE(boxes().texts().contains(Msg(158)));
    EXPECT_EQ(Access.UserLevel, -1);
}

TEST_F(Maintenance, OlderKeepFilesAreReadAndRewrittenSafely)
{
    struct Case {
        const char *what;
        QByteArray file;
        int level;
        bool rewritten;
    } cases[] = {
        {"older form", complemented("ABC"), 7, true},
        {"older form over 16 bytes", complemented("ABCDEFGHIJKLMNOPQ"), 0, false},
        {"empty", QByteArray(), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::writeBytes(KeepFilePath(), c.file);
        const LoadedUser u = LoadKeptUser(KeepFilePath(), App.TypeInfoIniPath);
        EXPECT_EQ(u.level, c.level);
        EXPECT_EQ(keepFile().startsWith(kKeepFileMark), c.rewritten);
    }
    // "Keep Maintenance Mode." off: nobody is kept.
    dialog.CheckBox1->setChecked(false);
    ok("ABC");
    EXPECT_TRUE(keepFile().isEmpty());
}

TEST_F(Maintenance, WrongEntriesMakeTheNextTryWait)
{
    for (int i = 0; i < 3; ++i) {
        ok("nothing");
        EXPECT_EQ(boxes().shown.last().request.text, Msg(59));
        EXPECT_EQ(boxes().shown.last().request.icon, MsgIcon::Error);
    }
    // The right password is not even looked at during the pause.
    ok("ABC");
    EXPECT_NE(boxes().texts().last(), Msg(158));
    EXPECT_EQ(Access.UserLevel, 0);
    folder.fakeClock.advance(5000);
    ok("ABC");
    EXPECT_EQ(Access.UserLevel, 3);
}

} // namespace
