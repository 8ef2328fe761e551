#pragma once
// The "Maintenance Mode" dialog: an access code switches maintenance mode
// on, a user's password of the type's list gives that user's level, an
// empty entry gives the level up. A master code also opens the options
// dialog's Master's tab (it follows MasterMode). Also the main window's
// restore of the kept user at its first activation.

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qvl {

class TMain;

class TMMIMtpass : public QDialog {
    Q_OBJECT

public:
    explicit TMMIMtpass(QWidget *parent = nullptr);

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void ApplyMaintenanceLanguage();
    void Button1Click();
    void Button2Click();

    QLabel *Label1;
    QLineEdit *Pass;
    QPushButton *Button1, *Button2;
    QCheckBox *CheckBox1;
    QStringList UserList; // keys of [User]

    // The link check and the FB91 access write (the link's own by default);
    // each tells whether it succeeded.
    std::function<bool()> CheckLink;
    std::function<bool()> WriteAccessValue;

protected:
    void showEvent(QShowEvent *e) override;
    // Hidden between uses, the dialog does not keep the typed text.
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;

private:
    void enterMaintenanceMode();
    void finish();
};

// The main window's dialog, made at its first use (owned by the main window).
extern QPointer<TMMIMtpass> MMIMtpass;

// The "Maintenance Mode" menu item: the dialog, modal; the table is
// refreshed when the dialog changed what it shows.
void MMIMtClick(TMain &main);

// The first activation of the main window: the user kept in User.bin gets
// the level of the matching [User] entry of the current type (the last one
// that matches). An older keep file is rewritten in the safe form. A kept
// user that no entry matches is reported once and no longer kept; a secret
// store that does not answer is reported once and the user stays kept.
void LoadCurrentUser(TMain &main);

} // namespace qvl
