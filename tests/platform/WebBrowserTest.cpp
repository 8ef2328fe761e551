// The window-less web browser: the document it parses (elements by id and
// tag, attributes as written, inner HTML and plain text), what a form
// submits, and its loads against the local test site: cookies, redirects, a
// site that never answers, addresses it refuses.

#include <QElapsedTimer>
#include <QNetworkCookieJar>
#include <gtest/gtest.h>

#include "platform/WebBrowser.h"
#include "support/LocalWebSite.h"
#include "support/ProgramFolder.h"

using namespace qvl;
using test::LocalWebSite;

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace, where QString lives, and not in the unnamed one below.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Lets the browser finish its load. Its own time-outs end every load; one
// still under way well after them fails the test and is stopped.
void settle(WebBrowser &b)
{
    QElapsedTimer waited;
    waited.start();
    // Far above the browser's own limit: with a transfer time-out of 200 ms it comes to 4 * 200 +
    // 30000 = 30800 ms. The LL makes the product 64 bits wide.
    const qint64 bound = 4LL * b.transferTimeout() + 30000;
    while (b.busy()) {
        if (waited.elapsed() > bound) {
            ADD_FAILURE() << "The load is still under way after " << waited.elapsed() / 1000 << " s";
            b.stop();
            return;
        }
        // Waiting in short steps brings the loop back to the check of the bound even when the
        // state does not change.
        b.waitForStateChange(100);
    }
}

// The .invalid domain is reserved and never resolves. The parsing tests need an address for the
// document only, not a site behind it.
const QUrl kPage(QStringLiteral("https://example.invalid/member/login_ji.asp"));

TEST(WebDocument, FindsElementsByIdAndTagInDocumentOrder)
{
    // Mixes upper and lower case tags, quoted and bare attribute values, and an id used twice, as
    // real pages do.
    const WebDocument doc = WebDocument::parse(
        "<html><head><TITLE>Member &amp; Login</TITLE></head><body>"
        "<FORM Action='other.asp' id=f1><input id=a></FORM>"
        "<div><form action=\"login_ji.asp\" id=f2><span id=s>first</span></form></div>"
        "<span id=s>second</span></body></html>",
        kPage);
    const QList<WebElement> forms = doc.elementsByTagName("form");
    ASSERT_EQ(forms.size(), 2);
    EXPECT_EQ(forms[0].attribute("action"), "other.asp"); // as written, any case of the name
    EXPECT_EQ(forms[1].attribute("ACTION"), "login_ji.asp");
    // A missing attribute reads as an empty string; only hasAttribute() tells it from one that is
    // written but empty.
    EXPECT_EQ(forms[1].attribute("method"), "");
    EXPECT_FALSE(forms[1].hasAttribute("method"));
    // Two elements share this id; the first in document order wins, although it lies deeper in the
    // tree.
    EXPECT_EQ(doc.elementById("s").innerText(), "first");
    EXPECT_TRUE(doc.elementById("missing").isNull());
    EXPECT_EQ(doc.elementsByTagName("title").first().innerHtml(), "Member &amp; Login");
    // The search covers the form's own descendants, so the second span, outside the form, is not
    // counted.
    EXPECT_EQ(forms[1].elementsByTagName("span").size(), 1);
    EXPECT_EQ(forms[1].document().url(), kPage);
}

TEST(WebDocument, InnerTextIsPlainTextAndInnerHtmlKeepsTheMarkup)
{
    struct Case {
        const char *html;
        const char *text;
    };
    // In the text, runs of blanks and line ends become one space, the ends are trimmed and <br>
    // becomes a line break. Scripts and styles vanish, while an escaped &lt;b&gt; comes out as the
    // characters <b>.
    const Case cases[] = {
        {"Login ID or password is <b>not correct</b> &amp; was refused.",
         "Login ID or password is not correct & was refused."},
        {"  two\n   lines<br>second <i>line</i> ", "two lines\nsecond line"},
        {"<font color=red>&lt;b&gt;</font><script>alert(1)</script><style>b{}</style>", "<b>"},
        {"", ""},
    };
    for (const Case &c : cases) {
        const WebDocument doc =
            WebDocument::parse(QByteArray("<html><body><span id=e>") + c.html + "</span></body></html>", kPage);
        EXPECT_EQ(doc.elementById("e").innerText(), QString::fromUtf8(c.text)) << c.html;
    }
    const WebDocument doc = WebDocument::parse("<p><span id=e>is <b>wrong</b></span></p>", kPage);
    EXPECT_EQ(doc.elementById("e").innerHtml(), "is <b>wrong</b>");
}

TEST(WebDocument, ReadsTheCharacterSetOfTheResponse)
{
    // The literal is split after \xdf because the "e" would otherwise be read as another hex
    // digit. Nothing in the page names its character set, so it can come only from the third
    // argument.
    const QByteArray latin1 = "<html><head><title>Gr\xfc\xdf" "e</title></head></html>";
    EXPECT_EQ(WebDocument::parse(latin1, kPage, "ISO-8859-1").elementsByTagName("title").first().innerText(),
              QString::fromUtf8("Grüße"));
    // The other way round: no character set is passed, and the page's meta tag has to supply it.
    const QByteArray utf8 = "<html><head><meta charset=utf-8><title>\xe4\xbc\x9a\xe5\x93\xa1</title></head></html>";
    EXPECT_EQ(WebDocument::parse(utf8, kPage).elementsByTagName("title").first().innerText(),
              QString::fromUtf8("会員"));
}

// Site and browser are new for each test, so cookies and recorded requests start empty. The folder
// is declared first and therefore exists before both and outlives them.
class WebBrowserTest : public ::testing::Test {
protected:
    test::ProgramFolder folder;
    LocalWebSite site;
    WebBrowser browser;
};

TEST_F(WebBrowserTest, SubmitsTheSuccessfulControlsOfAFormWithTheCookieOfItsPage)
{
    // This load comes first because its answer brings the session cookie that the submitted form
    // has to carry. navigate() returns while the load is still under way.
    browser.navigate(QUrl(site.baseUrl() + "login_ji.asp"));
    EXPECT_TRUE(browser.busy());
    settle(browser);
    ASSERT_EQ(browser.readyState(), WebBrowser::ReadyComplete) << browser.errorString().toStdString();
    EXPECT_EQ(browser.document().elementsByTagName("title").first().innerHtml(), "Member Login");

    // A page of our own with every kind of control, at the site's address.
    const QByteArray html =
        "<form id=f action='login_ji.asp?x=1' method=post>"
        "<input name=text value='a b&amp;c'><input type=password name=pw id=pw>"
        "<input type=hidden name=h value='=/+~*'>"
        "<input type=checkbox name=on checked><input type=checkbox name=off value=1>"
        "<input type=radio name=r value=1><input type=radio name=r value=2 checked>"
        "<input type=submit name=go value=Go><input type=file name=f><input name=dis value=1 disabled>"
        "<input value=nameless>"
        "<select name=sel><option>one<option selected value=2>two</select>"
        "<select name=first><option value=x>x<option value=y>y</select>"
        "<textarea name=ta>line\n\xe4\xbc\x9a</textarea>"
        "</form>";
    // Parsed with the site's address, so the relative action resolves to the local site although
    // the browser never loaded this page.
    WebDocument doc = WebDocument::parse(html, QUrl(site.baseUrl() + "login_ji.asp"));
    // The password has no value in the markup; what is set here must show up in the submitted
    // body.
    doc.elementById("pw").setValue(QString::fromUtf8("p\xc3\xa4ss word"));
    const WebElement form = doc.elementById("f");
    EXPECT_EQ(browser.formActionUrl(form), QUrl(site.baseUrl() + "login_ji.asp?x=1"));
    ASSERT_TRUE(browser.submit(form));
    settle(browser);

    // posts() holds the submission only; the GET that fetched the page is not among them.
    ASSERT_EQ(site.posts().size(), 1);
    const LocalWebSite::Request post = site.posts().first();
    EXPECT_EQ(post.path, "/member/login_ji.asp?x=1");
    // Left out are the unchecked box and radio button, the submit button, the file field, the
    // disabled control and the one without a name. A checked box without a value sends "on", an
    // option without a choice marked falls back to the first (first=x), a space becomes "+" and
    // "ä" becomes %C3%A4.
    EXPECT_EQ(post.body, "text=a+b%26c&pw=p%C3%A4ss+word&h=%3D%2F%2B%7E*&on=on&r=2&sel=2&first=x&ta=line%0A%E4%BC%9A");
    EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(post.header("Cookie"), site.sessionCookie.toUtf8());
    EXPECT_EQ(post.header("Origin"), site.origin().toUtf8());
    EXPECT_EQ(browser.readyState(), WebBrowser::ReadyComplete);
}

TEST_F(WebBrowserTest, AFormWithMethodGetSendsItsControlsInTheAddress)
{
    const WebDocument doc = WebDocument::parse(
        "<form id=f method=GET action='/member/login_ji.asp?old=1'><input name=q value='x y'></form>",
        QUrl(site.baseUrl() + "page.asp"));
    ASSERT_TRUE(browser.submit(doc.elementById("f")));
    settle(browser);
    ASSERT_EQ(site.requests.size(), 1);
    EXPECT_EQ(site.requests[0].method, "GET");
    // The form's data replaces the query of the action: old=1 is gone. With POST, as in the test
    // above, the action's query stays.
    EXPECT_EQ(site.requests[0].path, "/member/login_ji.asp?q=x+y");
    EXPECT_FALSE(browser.submit(doc.elementsByTagName("input").first())); // not a form
}

TEST_F(WebBrowserTest, FollowsARedirectAndTheDocumentHasTheNewAddress)
{
    site.mode = LocalWebSite::Mode::Redirect;
    site.redirectTo = site.origin() + "/moved/login_ji.asp";
    browser.navigate(QUrl(site.baseUrl() + "login_ji.asp"));
    settle(browser);
    ASSERT_EQ(browser.readyState(), WebBrowser::ReadyComplete);
    // The document takes the address it finally came from, which is the one relative form actions
    // resolve against.
    EXPECT_EQ(browser.document().url(), QUrl(site.redirectTo));
    ASSERT_EQ(site.requests.size(), 2);
    EXPECT_EQ(site.requests[1].path, "/moved/login_ji.asp");
}

TEST_F(WebBrowserTest, ALoadThatCannotCompleteLeavesNoDocumentAndSaysWhy)
{
    // A site that never answers ends at the transfer time-out.
    site.mode = LocalWebSite::Mode::NeverAnswer;
    // Keeps the test short and fixes the figure in the message below: 200 ms reads as 0.2 s.
    browser.setTransferTimeout(200);
    browser.navigate(QUrl(site.baseUrl() + "login_ji.asp"));
    settle(browser);
    EXPECT_EQ(browser.readyState(), WebBrowser::ReadyUninitialized);
    EXPECT_TRUE(browser.document().isNull());
    EXPECT_EQ(browser.errorString(), "The site sent nothing for 0.2 s: the page did not load in time.");
    // A single request shows that the load was not tried again after the time-out.
    EXPECT_EQ(site.requests.size(), 1);

    // Addresses of other kinds are not loaded at all.
    for (const char *address : {"file:///etc/passwd", "ftp://127.0.0.1/login_ji.asp", "login_ji.asp"}) {
        // No settle() is needed here: a refused address must leave the browser idle as soon as
        // navigate() returns. The last one has no scheme at all.
        browser.navigate(QUrl(address));
        EXPECT_FALSE(browser.busy()) << address;
        EXPECT_EQ(browser.readyState(), WebBrowser::ReadyUninitialized) << address;
        EXPECT_FALSE(browser.errorString().isEmpty()) << address;
    }

}

TEST_F(WebBrowserTest, CertificatesAreVerifiedAndARedirectNeverLeavesHttps)
{
    // An https site beside the fixture's plain http one, which later serves as the forbidden
    // target of a redirect.
    LocalWebSite secure(true);
    const QUrl page(secure.baseUrl() + "login_ji.asp");
    // A certificate no one trusts: the page does not load.
    browser.navigate(page);
    settle(browser);
    EXPECT_EQ(browser.readyState(), WebBrowser::ReadyUninitialized);
    EXPECT_FALSE(browser.errorString().isEmpty());
    // The load ends at the certificate, before any request has reached the site.
    EXPECT_TRUE(secure.requests.isEmpty());

    secure.trustCertificate();
    // A second browser, created once the certificate is trusted, does the remaining loads.
    WebBrowser trusting;
    trusting.navigate(page);
    settle(trusting);
    ASSERT_EQ(trusting.readyState(), WebBrowser::ReadyComplete) << trusting.errorString().toStdString();
    EXPECT_EQ(secure.requests.size(), 1);

    // A redirect to an http address is refused; one to https is followed.
    secure.mode = LocalWebSite::Mode::Redirect;
    secure.redirectTo = site.baseUrl() + "login_ji.asp";
    trusting.navigate(page);
    settle(trusting);
    EXPECT_EQ(trusting.readyState(), WebBrowser::ReadyUninitialized);
    // The fixture's site has had no request in this test, so an empty list proves that the http
    // target was never contacted.
    EXPECT_TRUE(site.requests.isEmpty());
    // The site is still in redirect mode; only the target changes, so the scheme alone decides
    // between refusal and success.
    secure.redirectTo = secure.origin() + "/moved/login_ji.asp";
    trusting.navigate(page);
    settle(trusting);
    EXPECT_EQ(trusting.readyState(), WebBrowser::ReadyComplete);
    EXPECT_EQ(trusting.document().url(), QUrl(secure.redirectTo));
}

TEST_F(WebBrowserTest, StopEndsALoadUnderWay)
{
    site.mode = LocalWebSite::Mode::NeverAnswer;
    browser.navigate(QUrl(site.baseUrl() + "login_ji.asp"));
    // Without a load under way, the checks after stop() would hold even if it did nothing.
    ASSERT_TRUE(browser.busy());
    browser.stop();
    // Checked without settle(): stop() has to end the load before it returns, not at the time-out.
    EXPECT_FALSE(browser.busy());
    EXPECT_EQ(browser.readyState(), WebBrowser::ReadyUninitialized);
}

} // namespace
