/*
 * Drives a web browser through one login: it loads a page, fills and submits its form and judges
 * the page that comes back. LoginToMemberSite runs the steps in their fixed order, and they share
 * one browser. The steps fetch the document from it anew, so no element is carried over a page
 * load. A derived class supplies the credentials, the address and the progress display. The free
 * functions read the stored credentials and write them back.
 */
#include "app/MemberLogin.h"

#include "app/ProgramOptionEffects.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/ResetForTests.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

bool MemberLoginRan = false;
// The flag lasts as long as the process, so the lambda puts back its initial value; otherwise one
// test's login would show in the next.
static const ResetForTests memberLoginRanReset([] { MemberLoginRan = false; });

namespace {

const QString kOptions = QStringLiteral("Options");
const QString kLoginSection = QStringLiteral("Login");
const QString kLoginPage = QStringLiteral("login_ji.asp");
const QString kLoginIdField = QStringLiteral("H_KA_CD");
const QString kPasswordField = QStringLiteral("H_KA_PASS");

// While the browser is busy, the wait looks at Cancel this often.
constexpr int kBusySliceMs = 50;

void pumpEvents()
{
    programClock().processEvents();
}

// A password that lasts for this run only: the user hears it once.
void tellPasswordNotKept()
{
    QString error;
    if (MemberPasswordLossUntold(&error))
        programOptionEffects().passwordNotKept(error);
}

} // namespace

// CheckLogin compares these titles character by character, so an ini entry must match the site's
// title in case and spacing.
MemberSiteTitles readMemberSiteTitles(const IniFile &ini)
{
    // An empty title would take any page without a title for the member page.
    auto read = [&ini](const char *key, const char *def) {
        const QString v = ini.readString(kOptions, QString::fromLatin1(key));
        return v.isEmpty() ? QString::fromLatin1(def) : v;
    };
    return {read("MemberPageTitle", "Member Service"), read("LoginPageTitle", "Member Login")};
}

// An address ending in "/ji" and one ending in "/ji/" both give "/ji/login_ji.asp". A blank
// address gives "/login_ji.asp", which has no host, so the caller must have an address first.
QUrl loginPageUrl(const QString &siteAddress)
{
    QString address = siteAddress.trimmed();
    if (!address.endsWith(u'/'))
        address += u'/';
    return QUrl(address + kLoginPage);
}

MemberCredentials readMemberCredentials()
{
    IniFile ini(App.ProgramIniPath);
    const MemberCredentials stored{ini.readString(kOptions, QStringLiteral("Userid")), ReadMemberPassword(ini)};
    tellPasswordNotKept();
    return stored;
}

void storeMemberCredentials(const QString &userid, const QString &password)
{
    IniFile ini(App.ProgramIniPath);
    // The user id and the password's entry in one replacement of the file.
    ini.deferWrites();
    ini.writeString(kOptions, QStringLiteral("Userid"), userid);
    WriteMemberPassword(ini, password);
    // A failed write is not returned to the caller: it is logged and shown, and the function goes
    // on to the password notice.
    if (!ini.commit()) {
        logWarning(QStringLiteral("The member-site login could not be written to %1: %2")
                       .arg(ini.fileName(), ini.lastError()));
        ShowNotSaved(ini.fileName(), ini.lastError(), Placement::screen640());
    }
    tellPasswordNotKept();
}

// The titles are read once, so a later change in the ini reaches the next object, not this one.
// App.ProgramIniPath must be set by then.
MemberSiteLogin::MemberSiteLogin() : m_browser(std::make_unique<WebBrowser>())
{
    Titles = readMemberSiteTitles(IniFile(App.ProgramIniPath));
    loadLoginTexts();
}

void MemberSiteLogin::loadLoginTexts()
{
    // This caption belongs to the shared model, so boxes outside the login that use it change too.
    Model.MsgBoxCaption = LangMessageByKey(0, QStringLiteral("Confirmation"));
    MissingInputText = LangMessageByKey(113, QStringLiteral("Input Login ID, Password, URL."));
    SuccessText = LangMessageByKey(125, QStringLiteral("Member service login is successfully."));
    FailureText = LangMessageByKey(126, QStringLiteral("Member service login is failed."));
}

int MemberSiteLogin::box(const QString &text, MsgIcon icon, MsgButtons buttons, int defaultResult)
{
    MessageRequest r;
    r.text = text;
    r.caption = Model.MsgBoxCaption;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultResult = defaultResult;
    r.placement = boxPlacement();
    const int answer = messageService().showMessage(r);
    // Lets the windows behind the closed box repaint before the next step blocks.
    pumpEvents();
    return answer;
}

int MemberSiteLogin::LoginToMemberSite()
{
    m_browser->navigate(loginPageUrl(siteAddress()));
    // Both 0 and -1 from the wait become 0 here: a page that does not load means "not logged in",
    // not an error that ends the start-up.
    int r = WaitWebbrowserLoading(1);
    if (r != 1)
        return 0; // cancelled, or the page did not load (the user was told)
    if (SetLoginInfo() == -1)
        return -1;
    // A refusal (0) ends the attempt before the second wait. A page without the form gives 1 with
    // nothing sent, and the steps below then judge the page already loaded.
    r = SubmitLoginPage();
    if (r != 1)
        return r;
    r = WaitWebbrowserLoading(2);
    if (r != 1)
        return 0;
    return CheckLogin();
}

// Works in two stages: first until the browser is no longer busy, then up to three looks at its
// ready state, since "not busy" alone does not prove a complete page. Cancel returns 0 at once,
// without a box.
int MemberSiteLogin::WaitWebbrowserLoading(int phase)
{
    int result = -1;
    pumpEvents();
    // The browser ends every load within its time-outs; Cancel stops it sooner.
    while (m_browser->busy()) {
        if (progressCancelled()) {
            m_browser->stop();
            return 0;
        }
        m_browser->waitForStateChange(kBusySliceMs);
        pumpEvents();
    }
    for (int i = 0; i < 3; ++i) {
        // Phase 1 shows 30, 40, 50 and phase 2 shows 60, 70, 80, so the bar does not run backwards
        // between the two waits.
        setProgressPosition(phase * 30 + i * 10);
        pumpEvents();
        if (progressCancelled())
            return 0;
        if (m_browser->readyState() >= WebBrowser::ReadyComplete) {
            result = 1;
            break;
        }
        // A load that failed does not complete by waiting.
        if (!m_browser->errorString().isEmpty())
            break;
        // This follows the third look too, so a page that stays incomplete without an error takes
        // three such waits before the box.
        programClock().wait(1000);
    }
    pumpEvents();
    if (result == -1) {
        QString text = LangText(kLoginSection, QStringLiteral("NotLoaded"),
                                QStringLiteral("The page of the member site could not be loaded."));
        if (!m_browser->errorString().isEmpty())
            text += u'\n' + m_browser->errorString();
        box(text, MsgIcon::Warning);
    }
    return result;
}

// Must run after the login page is complete and before SubmitLoginPage.
int MemberSiteLogin::SetLoginInfo()
{
    const WebDocument doc = m_browser->document();
    WebElement id = doc.elementById(kLoginIdField);
    if (!id.isNull())
        id.setValue(loginId());
    WebElement password = doc.elementById(kPasswordField);
    if (!password.isNull())
        password.setValue(loginPassword());
    return 1;
}

// The match is exact: an action of "./login_ji.asp" or one in capitals is passed over. Without a
// match the result is a null element, which callers must test.
WebElement MemberSiteLogin::loginForm() const
{
    for (const WebElement &form : m_browser->document().elementsByTagName(QStringLiteral("form")))
        if (form.attribute(QStringLiteral("action")) == kLoginPage)
            return form;
    return {};
}

int MemberSiteLogin::SubmitLoginPage()
{
    const WebElement form = loginForm();
    if (form.isNull())
        return 1;
    // The password travels in clear to an http address: only when the user agrees.
    const QUrl target = m_browser->formActionUrl(form);
    // The test is on the address the form posts to, not on that of the page showing it. Any scheme
    // but https leads to the question, unless the password is empty.
    if (target.scheme() != QLatin1String("https") && !loginPassword().isEmpty()) {
        const QString question =
            LangText(kLoginSection, QStringLiteral("Unencrypted"),
                     QStringLiteral("The address %1 is not encrypted (http): the password would be sent as clear "
                                    "text.\nSend it all the same?"))
                .arg(target.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));
        // Anything but an explicit Yes counts as a refusal.
        if (box(question, MsgIcon::Question, MsgButtons::YesNo, IdNo) != IdYes)
            return 0;
    }
    m_browser->submit(form);
    return 1;
}

// The first title element decides, compared without trimming: "Member Service" logs in, "Member
// Service " counts as failed. A page without a title fails as well.
int MemberSiteLogin::CheckLogin()
{
    const QList<WebElement> titles = m_browser->document().elementsByTagName(QStringLiteral("title"));
    if (!titles.isEmpty()) {
        const QString title = titles.first().innerHtml();
        if (title == Titles.memberPage) {
            box(SuccessText, MsgIcon::Information);
            return 1;
        }
        if (title == Titles.loginPage)
            return GetError() == -1 ? -1 : 0;
    }
    box(FailureText, MsgIcon::Warning);
    return 0;
}

// The form serves as proof that this is the login page; the span is then looked up in the whole
// document, not just inside the form. An empty span falls back to FailureText.
int MemberSiteLogin::GetError()
{
    const WebElement form = loginForm();
    if (form.isNull())
        return 1;
    const QList<WebElement> spans = form.document().elementsByTagName(QStringLiteral("span"));
    if (spans.isEmpty())
        return 1;
    // The site's text as plain text: its markup is not the program's to render.
    const QString text = spans.first().innerText();
    box(text.isEmpty() ? FailureText : text, MsgIcon::Warning);
    return 1;
}

} // namespace qvl
