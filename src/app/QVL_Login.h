#pragma once
// The member-site login window and the start-up's login. The page steps are
// MemberSiteLogin's (app/MemberLogin.h); the window gives them its edits, the
// start-up progress window (its bar and Cancel) and its place for boxes.

#include <QDialog>
#include <QPointer>

#include "app/MemberLogin.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qvl {

class TProgress;

class TLogin : public QDialog, public MemberSiteLogin {
    Q_OBJECT

public:
    // `progress`: the start-up progress window whose bar the login moves and
    // whose Cancel it watches (may be null).
    explicit TLogin(TProgress *progress, QWidget *owner = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLineEdit *Userid;
    QLineEdit *Password;
    QLineEdit *URL;
    QPushButton *Button1;
    QPushButton *Button2;
    // The browser that loads and submits the pages; it has no window.
    WebBrowser *CppWebBrowser1;

    // The window's last login succeeded.
    bool LoginOk = false;

    void FormCreate();
    void ApplyLoginLanguage();
    // OK: logs in with the three edits when none is empty; closes on success,
    // stays open for another try otherwise.
    void Button1Click();
    // Cancel: not logged in, the edits emptied, closed. During a login it
    // stops the login first.
    void Button2Click();

    void reject() override;

protected:
    QString loginId() const override;
    QString loginPassword() const override;
    QString siteAddress() const override;
    void setProgressPosition(int percent) override;
    bool progressCancelled() const override;
    Placement boxPlacement() const override;

private:
    QPointer<TProgress> m_progress;
    bool m_loggingIn = false;
    bool m_cancelRequested = false;
};

// The start-up's member login with the stored credentials ([Options] Userid
// and the stored password): without both it opens the login window at once;
// otherwise it logs in without a window and, when that fails, opens the
// window with the stored credentials filled in. Credentials that worked in
// the window are stored. Returns the result of the login without a window
// (0 when the window was opened at once): 1 logged in, 0 not, -1 an error
// that ends the start-up.
int StartupMemberLogin(TProgress *progress, QWidget *owner);

} // namespace qvl
