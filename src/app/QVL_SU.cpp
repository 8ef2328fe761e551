/*
 * Takes one typed entry through a fixed order of checks (waiting time, link, empty entry, access
 * code, user list) and writes the outcome into the shared Access and Model state. The dialog
 * object is built once and reused. Dialog paths that change the level set Model.WorkStarted, which
 * MMIMtClick() reads after exec() to refill the table and then clears. keep() stores or drops the
 * login in the keep file, and LoadCurrentUser() reads that file back and applies level and user
 * without the dialog.
 */
#include "app/QVL_SU.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/QVL_Main.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "platform/HiddenCommands.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "state/AppState.h"
#include "state/MaintenanceAccess.h"
#include "state/QVL_EnvOp.h"
#include "table/QVL_ParaTable.h"
#include "table/Transfer.h"

namespace qvl {

QPointer<TMMIMtpass> MMIMtpass;

namespace {

const QString kSection = QStringLiteral("Maintenance");

// With no Parameter window this does nothing, and Access.UserLevel is then the only sign of the
// login.
void setCurrentUser(const QString &user)
{
    if (Parameter)
        Parameter->Table.CurrentUser = user;
}

void box(const QString &text, MsgIcon icon = MsgIcon::Warning)
{
    showMessage(text, Msg(0), icon, MsgButtons::Ok, Placement::mainWindow());
}

// A text and, on a line of its own, the store's own words when it gave any.
QString withDetail(const QString &text, const QString &detail)
{
    return detail.isEmpty() ? text : text + u'\n' + detail;
}

// Used by keep() when saving and by LoadCurrentUser() for a login it could restore but not keep,
// so both refusals read the same.
void notKeptBox(bool locked, const QString &error)
{
    box(withDetail(locked ? LangText(kSection, QStringLiteral("NotKeptLocked"),
                                     QStringLiteral("The maintenance login cannot be kept: the keyring is locked."))
                          : LangText(kSection, QStringLiteral("NotKept"),
                                     QStringLiteral("The maintenance login cannot be kept: no secret store of the "
                                                    "desktop is available.")),
                   error));
}

// Why the kept login is not restored this time, though it stays kept.
QString notRestoredText(SecretAnswer::Outcome why)
{
    switch (why) {
    case SecretAnswer::Locked:
        return LangText(kSection, QStringLiteral("KeptLocked"),
                        QStringLiteral("The kept maintenance login cannot be restored this time: the keyring is "
                                       "locked. It stays kept for the next start."));
    case SecretAnswer::NotFound:
        return LangText(kSection, QStringLiteral("KeptNotFound"),
                        QStringLiteral("The kept maintenance login cannot be restored this time: the secret store "
                                       "of the desktop holds no password for it. It stays kept for the next start."));
    case SecretAnswer::Done:
    // Both leave the switch for the general text below. Without a default label a compiler can
    // warn when a new outcome is added and not handled here.
    case SecretAnswer::Unreachable:
        break;
    }
    return LangText(kSection, QStringLiteral("KeptUnavailable"),
                    QStringLiteral("The kept maintenance login cannot be restored this time: no secret store of the "
                                   "desktop is available. It stays kept for the next start."));
}

// Keeps the accepted user in User.bin, or nobody (no user); what cannot be
// kept is said.
void keep(const UserMatch *user)
{
    const QString path = KeepFilePath();
    const KeepResult r = user ? KeepUser(path, user->entry, user->password) : ForgetKeptUser(path);
    if (r.kept)
        return;
    // A refusal of the secret store and a failed file write are told apart: the first is only
    // shown, the second is also logged with the path.
    if (r.storeRefused) {
        notKeptBox(r.storeLocked, r.error);
        return;
    }
    logWarning(QStringLiteral("The kept maintenance user could not be written to %1: %2").arg(path, r.error));
    box(NotSavedText(path, r.error));
}

} // namespace

TMMIMtpass::TMMIMtpass(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MMIMtpass"));
    setWindowTitle(QStringLiteral("QARVELN Maintenance Mode"));
    Label1 = new QLabel(QStringLiteral("Input Password."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Pass = new QLineEdit(this);
    Pass->setObjectName(QStringLiteral("Pass"));
    // The field cuts longer text, so Button1Click() has at most ten characters to classify.
    Pass->setMaxLength(10);
    Pass->setEchoMode(QLineEdit::Password);
    Pass->setMinimumWidth(170);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumWidth(80);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setMinimumWidth(80);
    CheckBox1 = new QCheckBox(QStringLiteral("Keep Maintenance Mode."), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // As large as its texts need and no larger: the user cannot resize it
    // into cutting them, and a language's longer texts widen it.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(14);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(Pass, 1, 0);
    grid->addWidget(Button1, 1, 1);
    grid->addWidget(CheckBox1, 2, 0);
    grid->addWidget(Button2, 2, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Button1Click() goes through these two members and not straight to the link, so they can be
    // replaced once the dialog is built.
    CheckLink = [] { return CheckCommunication(); };
    WriteAccessValue = [] { return WriteTransferGuard(kTransferGuardAccess); };
    connect(Button1, &QPushButton::clicked, this, &TMMIMtpass::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMMIMtpass::Button2Click);
    // Enter in the field is OK through the dialog's default button, once.
    Button1->setDefault(true);
    offWhileHidden(*this, {Button1, Button2});
    // Runs last, because it measures the finished layout and sets the child widgets.
    FormCreate();
}

void TMMIMtpass::FormCreate()
{
    if (App.StartupAbort)
        return;
    // The size has to be settled before the move, since both coordinates are derived from it. A
    // dialog of 300 by 140 lands at x = (640 - 300) / 2 = 170 and y = 480 - (140 + 402) / 2 = 209.
    adjustSize();
    move((640 - width()) / 2, 480 - (height() + 402) / 2);
    Pass->clear();
    // FormShow() leaves the tick alone, so the user's last choice stands at the next opening,
    // while the password field is emptied.
    CheckBox1->setChecked(true);
}

void TMMIMtpass::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TMMIMtpass::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // Minimised, it is not hidden between uses.
    if (!e->spontaneous())
        Pass->clear();
}

void TMMIMtpass::FormShow()
{
    // Read again at each show: the dialog outlives a change of language, and its texts would
    // otherwise stay in the old one.
    ApplyMaintenanceLanguage();
    Pass->clear();
    Pass->setFocus();
}

void TMMIMtpass::ApplyMaintenanceLanguage()
{
    setWindowTitle(LangText(kSection, QStringLiteral("Form"), QStringLiteral("Maintenance Mode")));
    Label1->setText(LangText(kSection, QStringLiteral("Label"), QStringLiteral("Input Password.")));
    CheckBox1->setText(LangText(kSection, QStringLiteral("Check"), QStringLiteral("Keep Maintenance Mode.")));
    Button1->setText(LangText(kSection, QStringLiteral("Button1"), QStringLiteral("OK")));
    Button2->setText(LangText(kSection, QStringLiteral("Button2"), QStringLiteral("Cancel")));
}

bool TMMIMtpass::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    // A help request is answered and opens nothing.
    if (e->type() == QEvent::WhatsThis)
        return true;
    return QDialog::event(e);
}

void TMMIMtpass::FormActivate()
{
    MainData.ParaTableAct = false;
}

void TMMIMtpass::closeEvent(QCloseEvent *e)
{
    // The buttons call FormClose() themselves, because accept() and reject() do not reach this
    // handler.
    FormClose();
    QDialog::closeEvent(e);
}

void TMMIMtpass::FormClose()
{
    ReleaseCommPort();
}

void TMMIMtpass::Button2Click()
{
    FormClose();
    reject();
}

// The part the four access codes have in common. UserLevel and MasterMode differ between them and
// are set by the caller.
void TMMIMtpass::enterMaintenanceMode()
{
    QVLOption.SUMode.setChecked(true);
    Model.DispLastIndex = Model.ParaLastIndex;
    Access.MaintenanceMode = true;
}

void TMMIMtpass::finish()
{
    // Must be set before accept(), since MMIMtClick() looks at it as soon as exec() returns.
    Model.WorkStarted = true;
    // An access code also ends a kept user login, whatever the tick box says.
    keep(nullptr);
    FormClose();
    accept();
}

void TMMIMtpass::Button1Click()
{
    if (const int wait = MaintenanceAttempts.remainingMs(); wait > 0) {
        // Rounded up to whole seconds, so a running wait is not shown as 0: 1 ms gives 1 s and
        // 2500 ms gives 3 s.
        box(LangText(kSection, QStringLiteral("Wait"), QStringLiteral("Too many wrong entries. Try again in %1 s."))
                .arg((wait + 999) / 1000),
            MsgIcon::Error);
        return;
    }
    // The link is checked whatever was typed.
    const bool linkUp = CheckLink();
    const QString typed = Pass->text();
    // The access value reached the drive: the link was up and the write went
    // through (a type without FB91 needs none).
    const auto writeAccess = [this, linkUp] { return linkUp && WriteAccessValue(); };
    const auto notWritten = [](bool written) { return written ? QString() : u'\n' + Msg(58); };

    if (typed.isEmpty()) {
        // Only a user's level is given up. A level of 0 or -1 is left as it is, and the dialog
        // just closes.
        if (Access.UserLevel > 0) {
            setCurrentUser(QString());
            Access.UserLevel = 0;
            Model.WorkStarted = true;
            keep(nullptr);
        }
        FormClose();
        accept();
        return;
    }

    switch (ClassifyAccessCode(typed)) {
    case AccessCode::Fixed:
        // The write runs before the box opens, because its result is part of the text. A failed
        // write adds a line but does not hold the mode back.
        box(Msg(57) + notWritten(writeAccess()));
        // While the level is -1, a user's password further down no longer changes it, and
        // LoadCurrentUser() restores nothing over it.
        Access.UserLevel = -1;
        MaintenanceAttempts.succeeded();
        enterMaintenanceMode();
        finish();
        return;
    case AccessCode::A:
        // The one code that depends on the write. When it fails the dialog stays open, and the
        // entry counts neither as a wrong one nor as a success.
        if (!writeAccess()) {
            box(Msg(3));
            return;
        }
        box(Msg(57));
        MaintenanceAttempts.succeeded();
        enterMaintenanceMode();
        finish();
        return;
    case AccessCode::B:
        // No write is tried for this code, so the box carries the Msg(58) line even with the link
        // up.
        box(Msg(57) + notWritten(false));
        MaintenanceAttempts.succeeded();
        enterMaintenanceMode();
        finish();
        return;
    case AccessCode::Master:
        box(QStringLiteral("Hello, the master.") + notWritten(writeAccess()));
        MaintenanceAttempts.succeeded();
        enterMaintenanceMode();
        Access.MasterMode = true;
        finish();
        return;
    case AccessCode::None:
        break;
    }

    UserList = IniFile(App.TypeInfoIniPath).readSection(QStringLiteral("User"));
    const UserMatch m = MatchTypedUser(typed, ReadUserList(App.TypeInfoIniPath));
    if (!m.matched) {
        // Wrong entries are counted here alone; the count feeds the waiting time tested at the
        // top.
        MaintenanceAttempts.failed();
        box(Msg(59), MsgIcon::Error);
        return;
    }
    MaintenanceAttempts.succeeded();
    // With the level at -1 a matching password closes the dialog without a box, a new level or a
    // change to the kept login.
    if (Access.UserLevel != -1) {
        box(Msg(158));
        setCurrentUser(m.password);
        Access.UserLevel = m.level;
        Model.WorkStarted = true;
        // An unticked box also removes a login kept earlier.
        keep(CheckBox1->isChecked() ? &m : nullptr);
    }
    FormClose();
    accept();
}

void MMIMtClick(TMain &main)
{
    // The QPointer turns null when the main window deletes the dialog, so a later click builds a
    // new one and does not use a dead pointer.
    if (!MMIMtpass)
        MMIMtpass = new TMMIMtpass(&main);
    MMIMtpass->exec();
    if (Model.WorkStarted) {
        if (Parameter)
            Parameter->Table.FillParaTable();
        // Cleared even when there was no table to refill, so the request does not carry over to
        // the next use.
        Model.WorkStarted = false;
    }
}

void LoadCurrentUser(TMain &main)
{
    if (Access.UserLevel == -1)
        return;
    main.UserList = IniFile(App.TypeInfoIniPath).readSection(QStringLiteral("User"));
    const LoadedUser u = LoadKeptUser(KeepFilePath(), App.TypeInfoIniPath);
    if (u.storeUnavailable) {
        // Returns before level or user is touched, and keep(nullptr) is not reached, so the kept
        // login remains for another start.
        box(withDetail(notRestoredText(u.storeOutcome), u.error));
        return;
    }
    if (!u.changed)
        return;
    Access.UserLevel = u.level;
    setCurrentUser(u.currentUser);
    if (u.lost) {
        box(LangText(kSection, QStringLiteral("KeptLost"),
                     QStringLiteral("The kept maintenance login matches no user of this inverter type: it is not "
                                    "restored and no longer kept.")));
        keep(nullptr);
    }
    // The level is already in force at this point; the box only says that the login is not kept.
    if (u.notKept)
        notKeptBox(u.notKeptLocked, u.error);
}

} // namespace qvl
