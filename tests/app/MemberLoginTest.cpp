// The member-site login against the local test site: the page steps without
// a window (the address, the right and wrong credentials, a page without the
// login form, another page, an http address, a site that never answers,
// Cancel), the login window, the start-up's login with stored credentials and
// the start-up form's step that runs it.

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/MemberLogin.h"
#include "app/QVL_EnvOpDialog.h"
#include "app/QVL_Login.h"
#include "app/QVL_Top.h"
#include "comm/QVL_Progress.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/LocalWebSite.h"
#include "support/ProgramFolder.h"

using namespace qvl;
using test::LocalWebSite;

// Runs the login code against a local web site and judges it by what it leaves behind: the
// requests the site recorded, the boxes that were shown, and the ini and secret store of a
// temporary program folder. MemberLoginTest calls the page steps directly through PageLogin, whose
// overrides supply the inputs and collect the progress. StartupLogin inherits that set-up and
// calls StartupMemberLogin, while UserAtTheLoginWindow polls from a timer and operates the login
// windows that open inside the call. The site is http by default, so SetUp installs a responder
// that agrees to the question about it, and reports() leaves that question out.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Most checks compare these texts whole, so they hold for the English language that SetUp selects.
// For kNotLoaded only the start is compared, because a reason follows it.
const QString kSuccess = QStringLiteral("Member service login is successfully.");
const QString kFailure = QStringLiteral("Member service login is failed.");
const QString kMissingInput = QStringLiteral("Input Login ID, Password, URL.");
const QString kNotLoaded = QStringLiteral("The page of the member site could not be loaded.");
// The plain "&" matters: a tag or an entity carried over from the page would fail the comparison.
const QString kSiteError = QStringLiteral("Login ID or password is not correct & was refused.");

TEST(MemberLoginAddress, TheLoginPageFollowsTheBaseAddressAfterOneSlash)
{
    struct Case {
        const char *base;
        const char *page;
    };
    // The slash is added only where it is missing: ".../member" and ".../member/" both give
    // ".../member/login_ji.asp". The last case has blanks around the address, which must not reach
    // the URL.
    const Case cases[] = {
        {"https://members.example.com/member/", "https://members.example.com/member/login_ji.asp"},
        {"https://members.example.com/member", "https://members.example.com/member/login_ji.asp"},
        {"https://members.example.com", "https://members.example.com/login_ji.asp"},
        {" https://members.example.com/ ", "https://members.example.com/login_ji.asp"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(loginPageUrl(c.base), QUrl(c.page)) << c.base;
}

// The page steps with the inputs a test gives.
class PageLogin final : public MemberSiteLogin {
public:
    QString id, password, address;
    // A test may set this from an event hook while LoginToMemberSite is still running; the login
    // sees it through progressCancelled().
    bool cancelled = false;
    // Each reported position in the order of the calls, so a missing, repeated or swapped report
    // shows up.
    QList<int> positions;

protected:
    QString loginId() const override { return id; }
    QString loginPassword() const override { return password; }
    QString siteAddress() const override { return address; }
    void setProgressPosition(int percent) override { positions.append(percent); }
    bool progressCancelled() const override { return cancelled; }
};

class MemberLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage("English");
        IniFile ini(App.ProgramIniPath);
        // The start-up login and the login window take the address from the ini. PageLogin does
        // not: pageLogin() gives it the address directly.
        ini.writeString("Options", "URL", site.baseUrl());
        // The local site is http: the password goes there when the user agrees.
        folder.boxes.responder = [](const MessageRequest &r) { return r.buttons == MsgButtons::YesNo ? IdYes : 0; };
    }
    // Opened anew at each call from the current path, so it follows a test that changes
    // App.ProgramIniPath.
    IniFile ini() const { return IniFile(App.ProgramIniPath); }
    QStringList boxTexts() const { return folder.boxes.texts(); }
    // The boxes other than the question about the http address.
    QStringList reports() const
    {
        // The boxes are told apart by their buttons, not by their text: whatever asks Yes or No is
        // dropped, and the rest keeps its order. Use boxTexts() where the question itself must be
        // noticed.
        QStringList t;
        for (const auto &s : folder.boxes.shown)
            if (s.request.buttons != MsgButtons::YesNo)
                t.append(s.request.text);
        return t;
    }

    std::unique_ptr<PageLogin> pageLogin(const QString &id, const QString &password)
    {
        auto login = std::make_unique<PageLogin>();
        login->id = id;
        login->password = password;
        // A test can still replace the address before it starts the login, as the https test does.
        login->address = site.baseUrl();
        return login;
    }

    test::ProgramFolder folder;
    LocalWebSite site;
};

TEST_F(MemberLoginTest, RightCredentialsLogInWithTheCookieThatTheLoginPageSet)
{
    auto login = pageLogin(site.loginId, site.password);
    EXPECT_EQ(login->LoginToMemberSite(), 1);

    // An ASSERT, because the lines below index both entries: the GET of the login page, then the
    // POST of its form.
    ASSERT_EQ(site.requests.size(), 2);
    EXPECT_EQ(site.requests[0].method, "GET");
    EXPECT_EQ(site.requests[0].path, "/member/login_ji.asp"); // no second "/" after the base's
    const LocalWebSite::Request &post = site.requests[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/member/login_ji.asp");
    // The cookie came with the answer to the GET; sending it back is what ties the POST to the
    // same session.
    EXPECT_EQ(post.header("Cookie"), site.sessionCookie.toUtf8());
    EXPECT_EQ(post.formValue("H_KA_CD"), site.loginId);
    EXPECT_EQ(post.formValue("H_KA_PASS"), site.password);
    EXPECT_EQ(post.formValue("mode"), "login");

    EXPECT_EQ(reports(), QStringList{kSuccess});
    // The question about the http address comes before the submit, so the report is the last box,
    // not the first.
    EXPECT_EQ(folder.boxes.shown.last().request.icon, MsgIcon::Information);
    EXPECT_EQ(folder.boxes.shown.last().request.caption, "Confirmation");
    EXPECT_EQ(login->positions, (QList<int>{30, 60}));
}

TEST_F(MemberLoginTest, WrongCredentialsShowTheSitesErrorAsPlainText)
{
    auto login = pageLogin(site.loginId, "wrong");
    EXPECT_EQ(login->LoginToMemberSite(), 0);
    ASSERT_EQ(reports(), QStringList{kSiteError});
    EXPECT_EQ(folder.boxes.shown.last().request.icon, MsgIcon::Warning);
    // One POST means that a refusal is not followed by another attempt with the same credentials.
    EXPECT_EQ(site.posts().size(), 1);
}

TEST_F(MemberLoginTest, WhatTheResultPageIsDecidesTheResult)
{
    struct Case {
        const char *name;
        LocalWebSite::Mode mode;
        int result;
        QStringList reports;
        int posts;
    };
    const Case cases[] = {
        // Nothing submitted: the same login page, and no error text to show.
        {"no matching form", LocalWebSite::Mode::NoMatchingForm, 0, {}, 0},
        {"unexpected page", LocalWebSite::Mode::UnexpectedPage, 0, {kFailure}, 1},
    };
    for (const Case &c : cases) {
        // The cases share one site and one list of boxes. Without clearing both, the second case
        // would also count what the first one left.
        folder.boxes.shown.clear();
        site.requests.clear();
        site.mode = c.mode;
        auto login = pageLogin(site.loginId, site.password);
        EXPECT_EQ(login->LoginToMemberSite(), c.result) << c.name;
        EXPECT_EQ(reports(), c.reports) << c.name;
        EXPECT_EQ(site.posts().size(), c.posts) << c.name;
    }

    // The titles are settings of the program ini.
    folder.boxes.shown.clear();
    // The site's title and the ini's setting change together. A result of 1 then shows that the
    // page was recognised by the configured title and not by a fixed one.
    site.mode = LocalWebSite::Mode::Normal;
    site.memberTitle = "Willkommen";
    ini().writeString("Options", "MemberPageTitle", "Willkommen");
    EXPECT_EQ(pageLogin(site.loginId, site.password)->LoginToMemberSite(), 1);
    EXPECT_EQ(reports(), QStringList{kSuccess});
}

TEST_F(MemberLoginTest, AnHttpAddressAsksBeforeThePasswordIsSent)
{
    // With no responder the prepared answers apply, here a single No to the question.
    folder.boxes.responder = nullptr;
    folder.boxes.answers = {IdNo};
    auto login = pageLogin(site.loginId, site.password);
    EXPECT_EQ(login->LoginToMemberSite(), 0);
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    const MessageRequest &question = folder.boxes.shown[0].request;
    EXPECT_EQ(question.buttons, MsgButtons::YesNo);
    // With No as the default, sending the password over http takes a deliberate Yes.
    EXPECT_EQ(question.defaultResult, IdNo);
    EXPECT_TRUE(question.text.contains(site.baseUrl() + "login_ji.asp")) << question.text.toStdString();
    // Only the POSTs have to be absent. The login page itself may have been fetched, since no
    // password goes out with it.
    EXPECT_TRUE(site.posts().isEmpty());
}

TEST_F(MemberLoginTest, AnHttpsAddressSendsThePasswordWithoutAsking)
{
    LocalWebSite secure(true);
    secure.trustCertificate();
    // No answer is prepared and boxTexts() filters nothing, so a question about the address would
    // appear in the list below and fail the comparison.
    folder.boxes.responder = nullptr;
    auto login = pageLogin(secure.loginId, secure.password);
    login->address = secure.baseUrl();
    EXPECT_EQ(login->LoginToMemberSite(), 1);
    EXPECT_EQ(boxTexts(), QStringList{kSuccess});
    ASSERT_EQ(secure.posts().size(), 1);
    EXPECT_EQ(secure.posts()[0].formValue("H_KA_PASS"), secure.password);
}

TEST_F(MemberLoginTest, ASiteThatNeverAnswersEndsWithAMessage)
{
    site.mode = LocalWebSite::Mode::NeverAnswer;
    auto login = pageLogin(site.loginId, site.password);
    // Set before the login starts and for this browser alone; it keeps the wait for the silent
    // site short.
    login->browser().setTransferTimeout(200);
    EXPECT_EQ(login->LoginToMemberSite(), 0);
    ASSERT_EQ(reports().size(), 1);
    EXPECT_TRUE(reports()[0].startsWith(kNotLoaded)) << reports()[0].toStdString();
    // It says the site did not answer in time, not that someone cancelled.
    EXPECT_TRUE(reports()[0].contains("did not load in time")) << reports()[0].toStdString();
    EXPECT_FALSE(reports()[0].contains("cancel", Qt::CaseInsensitive)) << reports()[0].toStdString();
    // Without a page there is no form to submit and so no question about http. The first box is
    // therefore the report.
    EXPECT_EQ(folder.boxes.shown[0].request.icon, MsgIcon::Warning);
}

TEST_F(MemberLoginTest, CancelWhileTheSiteIsBusyEndsTheLoginWithoutABox)
{
    site.mode = LocalWebSite::Mode::NeverAnswer;
    auto login = pageLogin(site.loginId, site.password);
    // The hook runs whenever the login lets events through. It waits for a recorded request, so
    // that the cancel falls into the wait for the answer and not before the first page was asked
    // for.
    folder.fakeClock.onProcessEvents = [&] {
        if (!site.requests.isEmpty())
            login->cancelled = true;
    };
    EXPECT_EQ(login->LoginToMemberSite(), 0);
    // Returning 0 is not enough: the pending load must have been stopped as well.
    EXPECT_FALSE(login->browser().busy());
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
}

// Acts in the login windows as they come up: one step for each window. A
// window without a step fails the test and is cancelled.
class UserAtTheLoginWindow : public QObject {
public:
    explicit UserAtTheLoginWindow(QList<std::function<void(TLogin &)>> steps) : m_steps(std::move(steps))
    {
        // The timer fires only while events are processed, which happens inside the login call
        // under test. The steps therefore run in the middle of that call, not before or after it.
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(5);
    }
    // Counts unexpected windows too, so a test that expects none can compare with 0.
    int windows = 0;

private:
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<TLogin *>(w);
            if (!form || !form->isVisible() || form->property("seen").toBool())
                continue;
            // Marked before the step runs, because a click in the step starts a login that
            // processes events and can bring the timer back in here. Without the mark the same
            // window would be handled twice.
            form->setProperty("seen", true);
            if (windows < m_steps.size()) {
                // The index moves on before the step is called, so a nested poll that finds
                // another window takes the next step.
                m_steps[windows++](*form);
            } else {
                ++windows;
                ADD_FAILURE() << "an unexpected login window was shown";
                // Cancelling lets the waiting login call return; otherwise the test would hang on
                // the open window.
                form->Button2->click();
            }
            // The step may have closed or destroyed windows, so the rest of the list is not looked
            // at. The next tick takes a new one.
            return;
        }
    }
    QList<std::function<void(TLogin &)>> m_steps;
    QTimer m_timer;
};

class StartupLogin : public MemberLoginTest {
protected:
    void storePassword(const QString &password)
    {
        IniFile i = ini();
        // ASSERT leaves only this helper: a failed write is recorded, but the calling test goes
        // on.
        ASSERT_TRUE(WriteMemberPassword(i, password));
    }
    TProgress progress;
};

TEST_F(StartupLogin, WithoutStoredCredentialsTheWindowOpensAndWhatWorkedIsStored)
{
    UserAtTheLoginWindow user({[&](TLogin &form) {
        EXPECT_FALSE(progress.isVisible());
        EXPECT_EQ(form.URL->text(), site.baseUrl());
        EXPECT_TRUE(form.Userid->text().isEmpty());
        EXPECT_EQ(form.Password->echoMode(), QLineEdit::Password);
        form.Userid->setText(site.loginId);
        form.Password->setText(site.password);
        form.Button1->click();
    }});
    progress.show();
    // The result is 0 although the login worked: 1 is the result when the stored credentials log
    // in, as in StoredCredentialsThatWorkNeedNoWindow.
    EXPECT_EQ(StartupMemberLogin(&progress, nullptr), 0);
    EXPECT_EQ(user.windows, 1);
    EXPECT_EQ(site.posts().size(), 1);
    EXPECT_EQ(reports(), QStringList{kSuccess});
    EXPECT_EQ(ini().readString("Options", "Userid"), site.loginId);
    // The password goes to the secret store, and the ini gets no "Password" key.
    EXPECT_EQ(folder.secrets.secrets.values(), QStringList{site.password});
    EXPECT_FALSE(ini().valueExists("Options", "Password"));
}

// Credentials that worked but cannot be kept: the login stands, and a box
// names the file and the reason instead of losing them without a word.
TEST_F(StartupLogin, WhatWorkedButCannotBeWrittenIsSaid)
{
    // A folder below a plain file cannot exist, whoever runs the test.
    folder.write("plain", "x");
    App.ProgramIniPath = folder.file("plain/QARVELT.ini");
    UserAtTheLoginWindow user({[&](TLogin &form) {
        // The ini that SetUp filled is no longer the current one, so the address has to be typed
        // here.
        form.URL->setText(site.baseUrl());
        form.Userid->setText(site.loginId);
        form.Password->setText(site.password);
        form.Button1->click();
    }});
    progress.show();
    EXPECT_EQ(StartupMemberLogin(&progress, nullptr), 0);
    const QString head = Msg(16) + "\n" + App.ProgramIniPath + "\n";
    ASSERT_EQ(reports().size(), 2) << reports().join("|").toStdString();
    EXPECT_EQ(reports()[0], kSuccess);
    // Only the head is fixed. The reason after it depends on the system.
    EXPECT_TRUE(reports()[1].startsWith(head)) << reports()[1].toStdString();
}

TEST_F(StartupLogin, StoredCredentialsThatWorkNeedNoWindow)
{
    ini().writeString("Options", "Userid", site.loginId);
    storePassword(site.password);
    // With no steps given, a login window that opens fails the test.
    UserAtTheLoginWindow user({});
    EXPECT_EQ(StartupMemberLogin(&progress, nullptr), 1);
    EXPECT_EQ(user.windows, 0);
    EXPECT_EQ(reports(), QStringList{kSuccess});
    // The last position that the page steps report, here passed on to the real progress bar.
    EXPECT_EQ(progress.ProgressBar1->value(), 60);
}

TEST_F(StartupLogin, AnIdWithAnEmptyStoredPasswordStillLogsInWithoutAWindowFirst)
{
    ini().writeString("Options", "Userid", site.loginId);
    UserAtTheLoginWindow user({[&](TLogin &form) {
        // The failed attempt's credentials are offered again.
        EXPECT_EQ(form.Userid->text(), site.loginId);
        EXPECT_TRUE(form.Password->text().isEmpty());
        form.Button2->click();
    }});
    EXPECT_EQ(StartupMemberLogin(&progress, nullptr), 0);
    ASSERT_EQ(site.posts().size(), 1);
    EXPECT_EQ(site.posts()[0].formValue("H_KA_CD"), site.loginId);
    // The stored ID alone is enough for an attempt: the form is sent with an empty password, and
    // the site's refusal then opens the window.
    EXPECT_EQ(site.posts()[0].formValue("H_KA_PASS"), "");
    EXPECT_EQ(reports(), QStringList{kSiteError});
    EXPECT_EQ(user.windows, 1);
    // Cancel keeps nothing.
    EXPECT_TRUE(folder.secrets.secrets.isEmpty());
}

TEST_F(StartupLogin, ASuccessInTheWindowAfterAFailedAttemptIsStoredAndTheResultStaysZero)
{
    // An earlier version kept the password in clear in the ini.
    ini().writeString("Options", "Userid", site.loginId);
    ini().writeString("Options", "Password", "old-clear");
    UserAtTheLoginWindow user({[&](TLogin &form) {
        // The clear password was read and tried first, and the window offers it again after the
        // refusal.
        EXPECT_EQ(form.Password->text(), "old-clear");
        // A wrong one first: the window stays for another try.
        form.Password->setText("still wrong");
        // The click runs the whole login before it returns, so the next lines can check the
        // outcome at once.
        form.Button1->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.LoginOk);
        form.Password->setText(site.password);
        form.Button1->click();
        EXPECT_TRUE(form.LoginOk);
    }});
    EXPECT_EQ(StartupMemberLogin(&progress, nullptr), 0);
    EXPECT_EQ(user.windows, 1);
    // Three attempts in order: "old-clear" from the ini, "still wrong" from the window, then the
    // right password.
    EXPECT_EQ(reports(), (QStringList{kSiteError, kSiteError, kSuccess}));
    EXPECT_EQ(folder.secrets.secrets.values(), QStringList{site.password});
    EXPECT_FALSE(ini().valueExists("Options", "Password"));
    EXPECT_EQ(ini().readString("Options", "Userid"), site.loginId);
}

TEST_F(StartupLogin, CancelOnTheProgressWindowGivesZeroAndNoLoginWindow)
{
    ini().writeString("Options", "Userid", site.loginId);
    storePassword(site.password);
    UserAtTheLoginWindow user({});

    // While the site is busy with the login page.
    site.mode = LocalWebSite::Mode::NeverAnswer;
    folder.fakeClock.onProcessEvents = [&] {
        // The check of Cancelled keeps the button from being clicked again on each later pass of
        // the events.
        if (!site.requests.isEmpty() && !progress.Cancelled)
            progress.Button1->click();
    };
    EXPECT_EQ(StartupMemberLogin(&progress, nullptr), 0);
    // One request, the login page: nothing was submitted after the cancel.
    EXPECT_EQ(site.requests.size(), 1);

    // Before the first page was asked for.
    site.requests.clear();
    folder.fakeClock.onProcessEvents = [&] { progress.Cancelled = 1; };
    // The first part left the flag set. It is cleared so that the cancel comes from the hook
    // during the second call.
    progress.Cancelled = 0;
    EXPECT_EQ(StartupMemberLogin(&progress, nullptr), 0);
    EXPECT_TRUE(site.requests.isEmpty());

    EXPECT_EQ(user.windows, 0);
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
}

TEST_F(StartupLogin, ASiteThatNeverAnswersEndsWithTheMessageAndZero)
{
    ini().writeString("Options", "Userid", site.loginId);
    storePassword(site.password);
    site.mode = LocalWebSite::Mode::NeverAnswer;
    // StartupMemberLogin gives the test no browser to adjust, so the default has to be set before
    // the call.
    WebBrowser::setDefaultTransferTimeout(200);
    // The window offers another try; the user gives up.
    UserAtTheLoginWindow user({[](TLogin &form) { form.Button2->click(); }});
    EXPECT_EQ(StartupMemberLogin(&progress, nullptr), 0);
    ASSERT_EQ(reports().size(), 1);
    EXPECT_TRUE(reports()[0].startsWith(kNotLoaded));
    EXPECT_EQ(user.windows, 1);
}

TEST_F(StartupLogin, TheWindowAsksForEveryInputAndOffersTheEncryptedScheme)
{
    TLogin form(&progress);
    EXPECT_EQ(form.objectName(), "Login");
    EXPECT_EQ(form.windowTitle(), "Member Login");
    EXPECT_EQ(form.URL->text(), site.baseUrl());
    form.URL->clear();
    form.Userid->setText("id");
    form.Password->setText("pw");
    // The handlers are called directly, so the window need not be shown and no user object is
    // needed.
    form.Button1Click();
    EXPECT_EQ(boxTexts(), QStringList{kMissingInput});
    // The emptied address comes back as the start of an https one, so the encrypted scheme is what
    // the user is led to complete.
    EXPECT_EQ(form.URL->text(), "https://");
    EXPECT_TRUE(site.requests.isEmpty());

    // Cancel forgets what was typed.
    form.Button2Click();
    EXPECT_FALSE(form.LoginOk);
    EXPECT_TRUE(form.Userid->text().isEmpty());
    EXPECT_TRUE(form.Password->text().isEmpty());
    EXPECT_TRUE(form.URL->text().isEmpty());
}

TEST_F(StartupLogin, TheStartupFormLogsInAndTheOptionsShowTheMemberLoginTab)
{
    // Switches on the login step of the start-up form; the stored ID and password let it finish
    // without a window.
    ini().writeString("Options", "MemberLogin", "1");
    ini().writeString("Options", "Userid", site.loginId);
    storePassword(site.password);
    {
        UserAtTheLoginWindow user({});
        auto form = std::make_unique<Ttype>();
        form->FormShowed();
        EXPECT_FALSE(App.StartupAbort);
        // The options dialog below depends on this flag: it shows the member login's tab once the
        // login has run.
        EXPECT_TRUE(MemberLoginRan);
        EXPECT_EQ(site.posts().size(), 1);
        EXPECT_TRUE(boxTexts().contains(kSuccess));
    }
    NewParameters()->FormCreate();
    TQVLOptionDialog dlg;
    // The page is looked up by its widget, so the check does not depend on the order of the tabs.
    EXPECT_TRUE(dlg.PageControl1->isTabVisible(dlg.PageControl1->indexOf(dlg.TabSheet4)));
}

} // namespace
