// Maintenance access: the password digests, the access codes of the install,
// the "Maintenance Mode" dialog's rules for codes, users and the empty
// entry, the keep file (safe and older forms) and the pause after repeated
// wrong entries.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "LayoutCheck.h"
#include "app/QVL_EnvOpDialog.h"
#include "app/QVL_Main.h"
#include "app/QVL_SU.h"
#include "comm/CommState.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/MaintenanceAccess.h"
#include "state/QVL_EnvOp.h"
#include "support/AssistiveToggle.h"
#include "support/MemorySecretStore.h"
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
        // No drive: the link check fails without a word.
        dialog.CheckLink = [] { return false; };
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
    dialog.CheckLink = [] { return true; };
    dialog.WriteAccessValue = [&writes] {
        ++writes;
        return false;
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
    dialog.WriteAccessValue = [&writes] {
        ++writes;
        return true;
    };
    ok("0f0f0f0");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(boxes().texts().last(), Msg(57) + "\n" + Msg(58));
    EXPECT_TRUE(Access.MaintenanceMode);
    EXPECT_EQ(Model.DispLastIndex, Model.ParaLastIndex);
    EXPECT_EQ(Access.UserLevel, 0);
}

// The codes decide on their own link check and write: a link flag left
// clear by an earlier exchange says nothing about this one.
TEST_F(Maintenance, CodesDecideOnTheirOwnLinkCheckAndWrite)
{
    const QString master = QStringLiteral("Hello, the master.");
    const QString notWritten = "\n" + Msg(58);
    struct Case {
        const char *code;
        bool linkUp, writeOk;
        QString box;
        bool maintenance;
        int writes;
    } cases[] = {
        {"a1b2c3d", false, false, Msg(3), false, 0},
        {"a1b2c3d", true, false, Msg(3), false, 1},
        {"a1b2c3d", true, true, Msg(57), true, 1},
        {"(QRST)", false, false, Msg(57) + notWritten, true, 0},
        {"(QRST)", true, false, Msg(57) + notWritten, true, 1},
        {"(QRST)", true, true, Msg(57), true, 1},
        {"abcdef", false, false, master + notWritten, true, 0},
        {"abcdef", true, false, master + notWritten, true, 1},
        {"Wizard", true, true, master, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.linkUp ? " link up" : " link down") + (c.writeOk ? ", written" : ""));
        Access.reset();
        Link.CommError = 0;
        int writes = 0;
        dialog.CheckLink = [&c] { return c.linkUp; };
        dialog.WriteAccessValue = [&] {
            ++writes;
            return c.writeOk;
        };
        dialog.setResult(0);
        ok(c.code);
        EXPECT_EQ(boxes().texts(), QStringList{c.box});
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(Access.MaintenanceMode, c.maintenance);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.maintenance);
    }
}

// Through the main window's menu items, as a user gets there: the master
// code opens the Master's tab of the options, and its options are kept.
TEST_F(Maintenance, AMasterCodeOpensTheMastersTabOfTheOptions)
{
    TMain main;
    const auto options = [&](const std::function<void(TQVLOptionDialog &)> &use) {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(main.OptionDialog && main.OptionDialog->isVisible());
            shown = true;
            use(*main.OptionDialog);
        });
        main.MMItoolsSetting->trigger();
        EXPECT_TRUE(shown);
    };
    const auto masterTab = [](TQVLOptionDialog &d) {
        return d.PageControl1->isTabVisible(d.PageControl1->indexOf(d.TabSheet5));
    };
    options([&](TQVLOptionDialog &d) {
        EXPECT_FALSE(masterTab(d));
        d.CancelBtn->click();
    });

    // The drive is not there: the code still opens the tab, and says the
    // access value was not written.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(MMIMtpass && MMIMtpass->isVisible());
        QTest::keyClicks(MMIMtpass->Pass, "abcdef");
        QTest::keyClick(MMIMtpass->Pass, Qt::Key_Return);
    });
    main.MMIMt->trigger();
    EXPECT_TRUE(Access.MasterMode);
    EXPECT_EQ(boxes().texts().last(), "Hello, the master.\n" + Msg(58));

    options([&](TQVLOptionDialog &d) {
        ASSERT_TRUE(masterTab(d));
        d.PageControl1->setCurrentWidget(d.TabSheet5);
        EXPECT_TRUE(d.CheckBox1->isVisible());
        d.CheckBox1->click();
        d.OkBtn->click();
    });
    EXPECT_TRUE(QVLOption.CheckBox1.Checked());
    EXPECT_EQ(IniFile(App.ProgramIniPath).readString("Options", "MZV"), "1");
}

// Enter in the password field answers as OK does, once: one box and one
// link check for each entry, and the pause starts after the third wrong
// password, not the second.
TEST_F(Maintenance, EnterInThePasswordFieldAnswersOnce)
{
    TMain main;
    int checks = 0;
    const QString pause = LangText("Maintenance", "Wait", "").left(10);
    ASSERT_FALSE(pause.isEmpty());
    struct Case {
        const char *what;
        QStringList typed;
        QStringList boxes; // their texts begin so
    };
    const Case cases[] = {
        {"a wrong password", {"nothing"}, {Msg(59)}},
        {"code A on a dead link", {"a1b2c3d"}, {Msg(3)}},
        {"three wrong passwords, then the right one", {"nothing", "nothing", "nothing", "ABC"},
         {Msg(59), Msg(59), Msg(59), pause}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MaintenanceAttempts.reset();
        boxes().clear();
        checks = 0;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(MMIMtpass && MMIMtpass->isVisible());
            shown = true;
            MMIMtpass->CheckLink = [&checks] {
                ++checks;
                return false;
            };
            for (const QString &typed : c.typed) {
                MMIMtpass->Pass->selectAll();
                QTest::keyClicks(MMIMtpass->Pass, typed);
                QTest::keyClick(MMIMtpass->Pass, Qt::Key_Return);
            }
            QTest::mouseClick(MMIMtpass->Button2, Qt::LeftButton);
        });
        main.MMIMt->trigger();
        ASSERT_TRUE(shown);
        const QStringList texts = boxes().texts();
        ASSERT_EQ(texts.size(), c.boxes.size()) << texts.join('|').toStdString();
        for (qsizetype i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].startsWith(c.boxes[i])) << texts[i].toStdString();
        // The link is checked once for each entry the dialog looked at.
        EXPECT_EQ(checks, std::min<qsizetype>(c.typed.size(), 3));
        EXPECT_EQ(Access.UserLevel, 0);
    }
}

// Between uses the dialog is hidden, not closed. A press that reaches its
// buttons anyway, through their accessible actions, does nothing: the
// password typed last is not taken again, nor is an empty entry.
TEST_F(Maintenance, TheHiddenDialogTakesNoPress)
{
    TMain main;
    QTimer::singleShot(0, [] {
        MMIMtpass->CheckLink = [] { return false; };
        QTest::keyClicks(MMIMtpass->Pass, "ABC");
        QTest::keyClick(MMIMtpass->Pass, Qt::Key_Return);
    });
    main.MMIMt->trigger();
    ASSERT_EQ(boxes().texts(), QStringList{Msg(158)});
    ASSERT_EQ(Access.UserLevel, 3);
    ASSERT_FALSE(MMIMtpass->isVisible());
    const QByteArray kept = keepFile();

    Access.UserLevel = 7;
    boxes().clear();
    for (QPushButton *b : {MMIMtpass->Button1, MMIMtpass->Button2}) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        test::pressAccessibly(b);
        ASSERT_TRUE(QTest::qWaitFor([b] { return !b->isDown(); }, 10000)) << "the hidden button stays down";
    }
    EXPECT_TRUE(MMIMtpass->Pass->text().isEmpty());
    EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(Access.UserLevel, 7);
    EXPECT_EQ(keepFile(), kept);

    // Shown again, it takes its commands.
    QTimer::singleShot(0, [] {
        EXPECT_TRUE(MMIMtpass->Pass->text().isEmpty());
        QTest::mouseClick(MMIMtpass->Button1, Qt::LeftButton);
    });
    main.MMIMt->trigger();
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

// Every kind of entry the dialog accepts comes back at the next start, and
// the New command's check under another type's list finds it too.
TEST_F(Maintenance, AKeptDigestUserComesBackAfterARestart)
{
    ASSERT_TRUE(dialog.CheckBox1->isChecked());
    ok("secret");
    ASSERT_EQ(boxes().texts(), QStringList{Msg(158)});
    EXPECT_EQ(Access.UserLevel, 5);
    EXPECT_FALSE(keepFile().contains("secret"));

    Access.reset();
    const LoadedUser restored = LoadKeptUser(KeepFilePath(), App.TypeInfoIniPath);
    EXPECT_TRUE(restored.changed);
    EXPECT_FALSE(restored.lost);
    EXPECT_EQ(restored.level, 5);
    // What the restored user is known by finds the entry again, as the typed
    // password does; another user's entry it does not.
    const QList<UserEntry> users = ReadUserList(App.TypeInfoIniPath);
    EXPECT_EQ(MatchCurrentUser(restored.currentUser, users).level, 5);
    EXPECT_EQ(MatchCurrentUser("secret", users).level, 5);
    EXPECT_EQ(MatchCurrentUser("ABC", users).level, 7);
    EXPECT_FALSE(MatchCurrentUser("other", users).matched);
    // The password went to the secret store; the keep file holds neither it
    // nor the entry's digest.
    EXPECT_EQ(folder.secrets.secrets.values(), QStringList{"secret"});
    EXPECT_FALSE(keepFile().contains(users[3].digest.toLatin1()));
    // The entry given another password: the kept login no longer fits it.
    IniFile(App.TypeInfoIniPath).writeString("User", "u4", MakePasswordDigest("changed", kTestRounds) + ",5");
    EXPECT_FALSE(MatchCurrentUser(restored.currentUser, ReadUserList(App.TypeInfoIniPath)).matched);
    EXPECT_TRUE(LoadKeptUser(KeepFilePath(), App.TypeInfoIniPath).lost);
}

// A kept login comes back only with what the person who typed the password
// has: what Info.ini holds, or a keep file naming an entry, is not enough.
TEST_F(Maintenance, AKeptLoginNeedsThePasswordItWasKeptWith)
{
    const QString infoDigest = ReadUserList(App.TypeInfoIniPath)[3].digest;
    ASSERT_FALSE(infoDigest.isEmpty());
    const auto writeKeep = [&](const QByteArray &text) { test::writeBytes(KeepFilePath(), kKeepFileMark + '\n' + text + '\n'); };
    const auto storeHolds = [&](const QString &secret) {
        folder.secrets.secrets.insert(KeptLoginSecretKey(KeepFilePath()), secret);
    };
    struct Case {
        const char *what;
        std::function<void()> arrange;
        int level;           // after the restart
        QString currentUser; // after the restart
    };
    const Case cases[] = {
        {"a digest entry kept with a secret store", [&] { ok("secret"); }, 5, "secret"},
        {"a clear entry kept (the last matching entry wins)", [&] { ok("ABC"); }, 7, "ABC"},
        {"the keep file forged with the entry's digest from Info.ini", [&] { writeKeep(infoDigest.toLatin1()); }, 0, {}},
        {"the keep file forged with the digest and the store holding it",
         [&] {
             writeKeep(infoDigest.toLatin1());
             storeHolds(infoDigest);
         },
         0, {}},
        {"the keep file naming the entry, the store holding a guess",
         [&] {
             writeKeep("stored:u4");
             storeHolds("guess");
         },
         0, {}},
        {"the store holding the entry's digest",
         [&] {
             writeKeep("stored:u4");
             storeHolds(infoDigest);
         },
         0, {}},
        {"the keep file naming another entry than the one kept",
         [&] {
             ok("secret");
             writeKeep("stored:u1");
         },
         0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(KeepFilePath());
        folder.secrets.secrets.clear();
        Access.reset();
        c.arrange();
        Access.reset();
        boxes().clear();
        EXPECT_EQ(LoadKeptUser(KeepFilePath(), App.TypeInfoIniPath).currentUser, c.currentUser);
        TMain main;
        LoadCurrentUser(main);
        EXPECT_EQ(Access.UserLevel, c.level);
        if (c.level != 0) {
            EXPECT_TRUE(boxes().shown.isEmpty());
            continue;
        }
        // Not restored: said once, and nothing is kept any more.
        ASSERT_EQ(boxes().shown.size(), 1);
        EXPECT_TRUE(boxes().texts()[0].contains("kept maintenance login"));
        EXPECT_TRUE(keepFile().isEmpty());
        EXPECT_TRUE(folder.secrets.secrets.isEmpty());
        boxes().clear();
        LoadCurrentUser(main);
        EXPECT_TRUE(boxes().shown.isEmpty());
    }
}

// A kept digest login at a start with the secret store answering in each of
// its ways. Only a password that no longer fits forgets the login; a store
// that gives no password (not running, locked, holding none) is said once,
// with the reason, and the login comes back at the next start with the store
// open and holding it.
TEST_F(Maintenance, AKeptLoginIsForgottenOnlyWhenItsPasswordNoLongerFits)
{
    const QString lost = LangText("Maintenance", "KeptLost", "");
    const QString unavailable = LangText("Maintenance", "KeptUnavailable", "");
    const QString locked = LangText("Maintenance", "KeptLocked", "");
    const QString notFound = LangText("Maintenance", "KeptNotFound", "");
    ASSERT_TRUE(locked.contains("the keyring is locked")) << locked.toStdString();
    ASSERT_TRUE(notFound.contains("cannot be restored this time")) << notFound.toStdString();
    for (const QString &text : {lost, unavailable, locked, notFound})
        ASSERT_EQ(QStringList({lost, unavailable, locked, notFound}).count(text), 1) << text.toStdString();
    const QString key = KeptLoginSecretKey(KeepFilePath());
    struct Case {
        const char *what;
        std::function<void()> arrange;
        int level;
        QString told; // the one box's text is so, or begins so and a line follows; empty: no box
        bool stillKept;
        int prompts; // the store asked to unlock
    };
    const Case cases[] = {
        {"the store answering", [] {}, 5, {}, true, 0},
        {"the store not answering", [&] { folder.secrets.available = false; }, 0, unavailable, true, 0},
        {"the keyring locked, the user unlocking it",
         [&] {
             folder.secrets.locked = true;
             folder.secrets.unlockAccepted = true;
         },
         5, {}, true, 1},
        {"the keyring locked and left locked", [&] { folder.secrets.locked = true; }, 0, locked, true, 1},
        {"the store holding no password for it", [&] { folder.secrets.secrets.clear(); }, 0, notFound, true, 0},
        {"the store holding another password", [&] { folder.secrets.secrets.insert(key, "other"); }, 0, lost, false,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        folder.secrets = MemorySecretStore();
        ok("secret");
        ASSERT_EQ(folder.secrets.secrets.value(key), "secret");
        const QByteArray kept = keepFile();
        const QHash<QString, QString> held = folder.secrets.secrets;
        c.arrange();
        Access.reset();
        boxes().clear();
        TMain main;
        LoadCurrentUser(main);
        EXPECT_EQ(Access.UserLevel, c.level);
        EXPECT_EQ(folder.secrets.unlockPrompts, c.prompts);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
        } else {
            ASSERT_EQ(boxes().shown.size(), 1);
            const QString text = boxes().texts()[0];
            EXPECT_TRUE(text == c.told || text.startsWith(c.told + "\n")) << text.toStdString();
        }
        EXPECT_EQ(keepFile() == kept, c.stillKept);
        EXPECT_EQ(keepFile().isEmpty(), !c.stillKept);
        // The next start, with the store open and holding the password again.
        folder.secrets = MemorySecretStore();
        folder.secrets.secrets = held;
        Access.reset();
        boxes().clear();
        LoadCurrentUser(main);
        EXPECT_EQ(Access.UserLevel, c.stillKept ? 5 : 0);
        EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    }
}

// A login with "Keep" while the keyring is locked: the desktop is asked to
// unlock it; left locked, the login holds for this run and the user hears
// that the keyring is locked, not that there is no store.
TEST_F(Maintenance, ALoginWhileTheKeyringIsLockedSaysSo)
{
    const QString notKept = LangText("Maintenance", "NotKept", "");
    const QString notKeptLocked = LangText("Maintenance", "NotKeptLocked", "");
    ASSERT_TRUE(notKeptLocked.contains("the keyring is locked")) << notKeptLocked.toStdString();
    const QString key = KeptLoginSecretKey(KeepFilePath());
    struct Case {
        const char *what;
        bool available, unlockAccepted;
        QString told; // after Msg(158); empty: nothing more
        bool kept;
    };
    const Case cases[] = {
        {"unlocked at the prompt", true, true, {}, true},
        {"left locked", true, false, notKeptLocked, false},
        {"no store", false, false, notKept, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        folder.secrets = MemorySecretStore();
        folder.secrets.available = c.available;
        folder.secrets.locked = true;
        folder.secrets.unlockAccepted = c.unlockAccepted;
        Access.reset();
        ok("secret");
        EXPECT_EQ(Access.UserLevel, 5);
        QStringList expected{Msg(158)};
        const QStringList texts = boxes().texts();
        if (!c.told.isEmpty()) {
            ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
            EXPECT_TRUE(texts[1] == c.told || texts[1].startsWith(c.told + "\n")) << texts[1].toStdString();
        } else {
            EXPECT_EQ(texts, expected);
        }
        EXPECT_EQ(folder.secrets.unlockPrompts, c.available ? 1 : 0);
        EXPECT_EQ(keepFile().startsWith(kKeepFileMark + "\nstored:u4"), c.kept) << keepFile().toStdString();
        EXPECT_EQ(folder.secrets.secrets.value(key), c.kept ? "secret" : QString());
    }
}

// Each installation keeps a login of its own. The entry that every
// installation shared before is still read, and the installation whose kept
// entry its password fits takes it over.
TEST_F(Maintenance, EachInstallationKeepsALoginOfItsOwn)
{
    IniFile(App.TypeInfoIniPath).writeString("User", "u6", MakePasswordDigest("other", kTestRounds) + ",6");
    const QList<UserEntry> users = ReadUserList(App.TypeInfoIniPath);
    ASSERT_EQ(users.size(), 6);
    const QString first = KeepFilePath();
    ASSERT_TRUE(QDir().mkpath(folder.file("second")));
    const QString second = folder.file("second/User.bin");
    ASSERT_NE(KeptLoginSecretKey(first), KeptLoginSecretKey(second));

    ASSERT_TRUE(KeepUser(first, users[3], "secret").kept);
    ASSERT_TRUE(KeepUser(second, users[5], "other").kept);
    EXPECT_EQ(LoadKeptUser(first, App.TypeInfoIniPath).level, 5);
    EXPECT_EQ(LoadKeptUser(second, App.TypeInfoIniPath).level, 6);

    // Both keep files as an earlier version left them, the shared entry
    // holding the password the first one kept.
    folder.secrets = MemorySecretStore();
    folder.secrets.secrets.insert(kSharedKeptLoginSecretKey, "secret");
    EXPECT_EQ(LoadKeptUser(first, App.TypeInfoIniPath).level, 5);
    EXPECT_EQ(folder.secrets.secrets.value(KeptLoginSecretKey(first)), "secret");
    EXPECT_EQ(folder.secrets.secrets.value(kSharedKeptLoginSecretKey), "secret");
    const LoadedUser other = LoadKeptUser(second, App.TypeInfoIniPath);
    EXPECT_TRUE(other.lost);
    EXPECT_FALSE(folder.secrets.secrets.contains(KeptLoginSecretKey(second)));

    // Forgetting one installation's login leaves the other's.
    ASSERT_TRUE(KeepUser(second, users[5], "other").kept);
    ASSERT_TRUE(ForgetKeptUser(first).kept);
    EXPECT_TRUE(test::readBytes(first).isEmpty());
    EXPECT_FALSE(folder.secrets.secrets.contains(KeptLoginSecretKey(first)));
    EXPECT_EQ(LoadKeptUser(second, App.TypeInfoIniPath).level, 6);
}

// Without a secret store a digest entry's login cannot be kept: it is said
// once, at the login, and nothing is restored at the next start. A clear
// entry's login needs no store.
TEST_F(Maintenance, ADigestLoginIsNotKeptWithoutASecretStore)
{
    folder.secrets.available = false;
    const QString notKept = LangText("Maintenance", "NotKept", "");
    ASSERT_TRUE(notKept.contains("cannot be kept"));

    ok("ABC");
    EXPECT_EQ(boxes().texts(), QStringList{Msg(158)});
    EXPECT_TRUE(keepFile().startsWith(kKeepFileMark + '\n'));

    ok("secret");
    EXPECT_EQ(Access.UserLevel, 5);
    const QStringList texts = boxes().texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], Msg(158));
    EXPECT_TRUE(texts[1].startsWith(notKept + "\n")) << texts[1].toStdString();
    EXPECT_TRUE(keepFile().isEmpty()); // not the clear user kept before either

    TMain main;
    Access.reset();
    boxes().clear();
    LoadCurrentUser(main);
    EXPECT_EQ(Access.UserLevel, 0);
    EXPECT_TRUE(boxes().shown.isEmpty());

    // The older form of the same login: restored for this run, said once,
    // and not left in the file.
    test::writeBytes(KeepFilePath(), complemented("secret"));
    LoadCurrentUser(main);
    EXPECT_EQ(Access.UserLevel, 5);
    ASSERT_EQ(boxes().texts().size(), 1);
    EXPECT_TRUE(boxes().texts()[0].startsWith(notKept + "\n"));
    EXPECT_TRUE(keepFile().isEmpty());
    Access.reset();
    boxes().clear();
    LoadCurrentUser(main);
    EXPECT_EQ(Access.UserLevel, 0);
    EXPECT_TRUE(boxes().shown.isEmpty());
}

// A kept user that no entry of the type matches (here a digest entry kept
// with a salt of its own, as an earlier version did) is told once and goes.
TEST_F(Maintenance, AKeptUserThatCannotBeRestoredIsToldOnce)
{
    TMain main;
    const QByteArray kept = kKeepFileMark + '\n' + MakePasswordDigest("secret", kTestRounds).toLatin1() + '\n';
    test::writeBytes(KeepFilePath(), kept);
    LoadCurrentUser(main);
    EXPECT_EQ(Access.UserLevel, 0);
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().texts()[0].contains("kept maintenance login"));
    EXPECT_TRUE(keepFile().isEmpty());
    boxes().clear();
    LoadCurrentUser(main);
    EXPECT_TRUE(boxes().shown.isEmpty());
}

// A keep file that cannot be written is reported with its name and reason;
// keeping nobody where nobody is kept writes nothing.
// The dialog takes the size its texts need, from the language file, and the
// user cannot resize it into cutting them.
TEST_F(Maintenance, TheDialogFitsItsTextsAndKeepsItsSize)
{
    struct Case {
        const char *what;
        QStringList texts; // Label, Check, Button1, Button2; empty: as shipped
    };
    const Case cases[] = {
        {"the shipped texts", {}},
        {"longer texts",
         {"Enter the maintenance password of this installation.", "Keep the maintenance mode until the program ends.",
          "Confirm", "Leave without maintenance"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const char *keys[] = {"Label", "Check", "Button1", "Button2"};
        for (int i = 0; i < c.texts.size(); ++i)
            IniFile(App.LangIniPath).writeString("Maintenance", keys[i], c.texts[i]);
        TMMIMtpass shown;
        shown.show();
        QCoreApplication::processEvents();
        const QStringList faults = test::layoutFaults(&shown);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        EXPECT_EQ(shown.minimumSize(), shown.maximumSize()); // nothing to resize
        const QSize size = shown.size();
        for (const QSize &to : {QSize(120, 60), QSize(1200, 800)}) {
            shown.resize(to);
            QCoreApplication::processEvents();
            EXPECT_EQ(shown.size(), size) << to.width() << "x" << to.height();
        }
        shown.reject();
    }
}

TEST_F(Maintenance, AKeepFileThatCannotBeWrittenIsReported)
{
    // A folder below a plain file cannot exist, whoever runs the test.
    test::writeBytes(folder.file("plain"), "x");
    App.ProgramIniPath = folder.file("plain/QARVELT.ini");
    ok("ABC");
    const QStringList texts = boxes().texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], Msg(158));
    EXPECT_TRUE(texts[1].startsWith(Msg(16) + "\n" + KeepFilePath() + "\n")) << texts[1].toStdString();
    EXPECT_GT(texts[1].size(), (Msg(16) + "\n" + KeepFilePath() + "\n").size());

    dialog.CheckLink = [] { return false; };
    ok("0f0f0f0");
    EXPECT_EQ(boxes().texts(), QStringList{Msg(57) + "\n" + Msg(58)});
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
        {"older form of a digest entry's password", complemented("secret"), 5, true},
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
