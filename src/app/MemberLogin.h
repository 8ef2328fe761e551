#pragma once
// The member-site login without its window: the start-up logs the user in to
// the maker's member web site when the option "Check the Latest Web data" is
// on and a site address is set. The steps drive a WebBrowser: load the
// site's login page "login_ji.asp" under the address, fill the login ID and
// the password into its fields "H_KA_CD" and "H_KA_PASS", submit its form
// whose action is "login_ji.asp", and tell the result by the title of the page
// that comes back: the member page (logged in), the login page again (wrong
// credentials: the site's error text is shown) or any other page (failed).
//
// The password never goes to the log or into the ini in clear, and it is
// posted to an unencrypted (http) address only when the user agrees.

#include <QString>
#include <QUrl>
#include <memory>

#include "platform/MessageService.h"
#include "platform/WebBrowser.h"

namespace qvl {

class IniFile;

// The start-up ran the member login in this run of the program: the
// Environment Options dialog then shows its Member Login tab.
extern bool MemberLoginRan;

// The titles by which the result page is told: [Options] MemberPageTitle and
// LoginPageTitle of the program ini.
struct MemberSiteTitles {
    QString memberPage;
    QString loginPage;
};
MemberSiteTitles readMemberSiteTitles(const IniFile &ini);

// The login page of a site address: the address, "/" unless it ends with one,
// and "login_ji.asp".
QUrl loginPageUrl(const QString &siteAddress);

// [Options] Userid and the stored password (see ReadMemberPassword).
struct MemberCredentials {
    QString userid;
    QString password;
};
// Read for a login that runs: the user hears once when the password lasts for
// this run only.
MemberCredentials readMemberCredentials();
// Keeps credentials that worked: the login ID in [Options] Userid, the
// password in the desktop's secret store (a clear [Options] Password of an
// earlier version goes); tells the user once when no store can keep it.
void storeMemberCredentials(const QString &userid, const QString &password);

// The page steps of one login attempt on a browser of its own. The window (or a test)
// supplies the login ID, password and address, the progress window and where
// boxes go. Results: 1 logged in / done, 0 not logged in (or cancelled), -1 an
// error that ends the start-up.
class MemberSiteLogin {
public:
    MemberSiteLogin();
    virtual ~MemberSiteLogin() = default;
    MemberSiteLogin(const MemberSiteLogin &) = delete;
    MemberSiteLogin &operator=(const MemberSiteLogin &) = delete;

    // Loads the login page, fills and submits it, waits for the answer and
    // checks it: 1 logged in, 0 not (a page that did not load, the password
    // not sent to an http address, Cancel on the progress window, wrong
    // credentials, another page).
    int LoginToMemberSite();
    // Waits for the page of `phase` (1 the login page, 2 the answer) while
    // the progress bar moves to phase x 30 and on: 1 the page is complete,
    // 0 cancelled, -1 no complete page (after a box that says so). The wait
    // for the browser is bounded by its time-outs and watches Cancel.
    int WaitWebbrowserLoading(int phase);
    // Fills the login ID and password fields (missing ones are left out): 1.
    int SetLoginInfo();
    // Submits the page's login form, if it has one: 1; 0 when the form would
    // send the password to an http address and the user said no.
    int SubmitLoginPage();
    // 1 the member page, 0 another page (after a box).
    int CheckLogin();
    // Shows the site's error text of the login page as plain text: 1.
    int GetError();

    // The texts of the login from the current language file; the box caption
    // is the shared MsgBoxCaption.
    void loadLoginTexts();
    QString MissingInputText;
    QString SuccessText;
    QString FailureText;
    // The expected page titles, read from the program ini at creation.
    MemberSiteTitles Titles;

    WebBrowser &browser() { return *m_browser; }

protected:
    virtual QString loginId() const = 0;
    virtual QString loginPassword() const = 0;
    virtual QString siteAddress() const = 0;
    virtual void setProgressPosition(int percent) {}
    virtual bool progressCancelled() const { return false; }
    virtual Placement boxPlacement() const { return Placement(); }
    // A box of the login under the shared caption, at boxPlacement().
    int box(const QString &text, MsgIcon icon, MsgButtons buttons = MsgButtons::Ok, int defaultResult = 0);

private:
    // The page's first form whose action is exactly "login_ji.asp".
    WebElement loginForm() const;

    std::unique_ptr<WebBrowser> m_browser;
};

} // namespace qvl
