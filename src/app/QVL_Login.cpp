/*
 * Runs the member login in two ways: through a modal window where the user types ID, password and
 * URL, or at startup with stored credentials and no window shown. Both go through
 * LoginToMemberSite: 0 allows another try, 1 is success, and any other result closes the window as
 * rejected. During an attempt started in the window, m_loggingIn blocks a second start and
 * m_cancelRequested carries a cancel back to Button1Click, which closes once the attempt returns.
 */
#include "app/QVL_Login.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "comm/QVL_Progress.h"
#include "model/Language.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "state/AppState.h"

namespace qvl {

namespace {

const QString kLoginSection = QStringLiteral("Login");

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

QLineEdit *makeEdit(QWidget *parent, const char *name, int x, int y, int width)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, width, e->sizeHint().height());
    return e;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    // Qt makes push buttons in a dialog auto-default, so Enter would press whichever has the
    // focus. With this off, Enter goes to the one button marked default, Button1.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TLogin::TLogin(TProgress *progress, QWidget *owner) : QDialog(owner), m_progress(progress)
{
    setObjectName(QStringLiteral("Login"));
    setWindowTitle(QStringLiteral("Member Login"));
    // A fixed frame with the close box only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Label1 = makeLabel(this, "Label1", QStringLiteral("Input Login ID, Password, URL."), 20, 8);
    Label2 = makeLabel(this, "Label2", QStringLiteral("Login ID"), 20, 42);
    Label3 = makeLabel(this, "Label3", QStringLiteral("Password"), 20, 68);
    Label4 = makeLabel(this, "Label4", QStringLiteral("URL"), 20, 94);
    Userid = makeEdit(this, "Userid", 98, 39, 121);
    Password = makeEdit(this, "Password", 98, 65, 121);
    Password->setEchoMode(QLineEdit::Password);
    URL = makeEdit(this, "URL", 98, 91, 271);
    Button1 = makeButton(this, "Button1", QStringLiteral("OK"), QRect(226, 123, 73, 25));
    Button1->setDefault(true);
    Button2 = makeButton(this, "Button2", QStringLiteral("Cancel"), QRect(320, 123, 75, 25));
    CppWebBrowser1 = &browser();
    CppWebBrowser1->setObjectName(QStringLiteral("CppWebBrowser1"));

    // Tab runs through ID, Password, OK and Cancel, and reaches URL last although it sits above
    // the buttons.
    setTabOrder(Userid, Password);
    setTabOrder(Password, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, URL);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    // Must come last: it writes to the URL field, labels and buttons created above.
    FormCreate();
}

void TLogin::FormCreate()
{
    // The design's client area is 414 x 342 with the browser in its lower,
    // hidden part; this browser has no window, so only the upper part remains.
    setFixedSize(414, 190);
    move(20, 40);
    LoginOk = false;
    // StartupMemberLogin fills in only ID and password, so its windowless attempt gets its URL
    // from here.
    URL->setText(IniFile(App.ProgramIniPath).readString(QStringLiteral("Options"), QStringLiteral("URL")));
    ApplyLoginLanguage();
}

void TLogin::ApplyLoginLanguage()
{
    loadLoginTexts();
    auto text = [](const char *key, const char *def) {
        return LangText(kLoginSection, QString::fromLatin1(key), QString::fromLatin1(def));
    };
    setWindowTitle(text("Form", "Member Login"));
    Label1->setText(text("Label1", "Input Login ID, Password, URL."));
    Label2->setText(text("Label2", "Login ID"));
    Label3->setText(text("Label3", "Password"));
    Button1->setText(text("Button1", "OK"));
    Button2->setText(text("Button2", "Cancel"));
    // The labels were sized for the English text; a longer translation would be cut off. Label4
    // keeps its text and needs no resizing.
    for (QLabel *l : {Label1, Label2, Label3})
        l->adjustSize();
}

void TLogin::Button1Click()
{
    if (m_loggingIn)
        return;
    if (Userid->text().isEmpty() || Password->text().isEmpty() || URL->text().isEmpty()) {
        box(MissingInputText, MsgIcon::Warning);
        // An address is offered with the encrypted scheme.
        if (URL->text().isEmpty())
            URL->setText(QStringLiteral("https://"));
        return;
    }
    m_loggingIn = true;
    // Cleared for each attempt, or an earlier cancel would end this one too.
    m_cancelRequested = false;
    Button1->setEnabled(false);
    const int r = LoginToMemberSite();
    Button1->setEnabled(true);
    // Must be false before Button2Click is called below, which would otherwise just note the
    // cancel again and leave the window open.
    m_loggingIn = false;
    // A cancel outranks the result: even with r == 1 the window closes as not logged in.
    if (m_cancelRequested) {
        Button2Click();
        return;
    }
    if (r == 0)
        return; // another try
    LoginOk = r == 1;
    done(r == 1 ? Accepted : Rejected);
}

void TLogin::Button2Click()
{
    if (m_loggingIn) {
        // The login under way ends first; Button1Click then closes.
        m_cancelRequested = true;
        CppWebBrowser1->stop();
        return;
    }
    LoginOk = false;
    // After a cancel, loginId, loginPassword and siteAddress return empty texts.
    Userid->clear();
    Password->clear();
    URL->clear();
    // Calls done directly, since reject is overridden to come back here and would recurse without
    // end.
    done(Rejected);
}

// Escape and the close box arrive here, so during a login they only request a cancel, as the
// Cancel button does.
void TLogin::reject()
{
    Button2Click();
}

QString TLogin::loginId() const
{
    return Userid->text();
}

QString TLogin::loginPassword() const
{
    return Password->text();
}

QString TLogin::siteAddress() const
{
    return URL->text();
}

void TLogin::setProgressPosition(int percent)
{
    if (m_progress)
        m_progress->ProgressBar1->setValue(percent);
}

// True for a cancel from either side: this window's button or the progress window, which may be
// absent.
bool TLogin::progressCancelled() const
{
    return m_cancelRequested || (m_progress && m_progress->Cancelled);
}

Placement TLogin::boxPlacement() const
{
    return Placement::centredOver(frameGeometry());
}

// Returns the result of the windowless attempt only; a login made in the window still yields 0.
int StartupMemberLogin(TProgress *progress, QWidget *owner)
{
    const MemberCredentials stored = readMemberCredentials();
    const auto cancelled = [progress] { return progress && progress->Cancelled; };
    // The window, with the stored credentials or empty; what worked is kept.
    const auto loginWindow = [&](bool filled) {
        if (progress)
            progress->hide();
        TLogin form(progress, owner);
        if (filled) {
            form.Userid->setText(stored.userid);
            form.Password->setText(stored.password);
        }
        form.exec();
        // Saved only after success, so a failed or cancelled try leaves the stored pair unchanged.
        if (form.LoginOk)
            storeMemberCredentials(form.Userid->text(), form.Password->text());
    };

    if (stored.userid.isEmpty() && stored.password.isEmpty()) {
        loginWindow(false);
        return 0;
    }

    // The stored credentials, without a window.
    int r = 0;
    {
        TLogin form(progress, owner);
        form.Userid->setText(stored.userid);
        form.Password->setText(stored.password);
        if (progress)
            progress->ProgressBar1->setValue(20);
        // Handles waiting events, so a cancel already clicked in the progress window is seen by
        // the next check.
        programClock().processEvents();
        if (cancelled())
            return 0;
        r = form.LoginToMemberSite();
    }
    // Only 0 opens the window, prefilled for correction; other results go straight to the caller.
    if (!cancelled() && r == 0)
        loginWindow(true);
    return r;
}

} // namespace qvl
