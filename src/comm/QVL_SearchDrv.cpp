/*
 * Asks whether to start a drive search and leaves the answer in Started and the dialog result; the
 * search itself is not run here. The constructor builds the widgets at fixed positions, then puts
 * the language texts over the initial English ones. Start sets the flag and accepts, while Cancel
 * rejects and leaves it alone.
 */
#include "comm/QVL_SearchDrv.h"

#include <QLabel>
#include <QPushButton>

#include "comm/QVL_COM.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "platform/MessageService.h"

namespace qvl {

QPointer<TSearchDrv> SearchDrv;

namespace {

const QString kSection = QStringLiteral("SearchDrv");
constexpr int kWidth = 367;
constexpr int kHeight = 97;

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Without this, Enter could press a button the user did not choose.
    b->setAutoDefault(false);
    b->setGeometry(x, y, 75, 25);
    return b;
}

void setText(QLabel *label, const QString &text)
{
    label->setText(text);
    // No layout manages the label, so it must be resized here or a longer translation would be cut
    // off.
    label->adjustSize();
}

} // namespace

TSearchDrv::TSearchDrv(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("SearchDrv"));
    setWindowTitle(QStringLiteral("Search Drive"));
    // The system menu only; above the other windows while it shows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFont(QFont(QStringLiteral("Tahoma")));
    setFixedSize(kWidth, kHeight);

    Label1 = new QLabel(QStringLiteral("Detects connected drive."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPixelSize(12);
    Label1->setFont(bold);
    Label1->move(24, 16);
    Label1->adjustSize();

    SetupBtn = makeButton(this, "SetupBtn", QStringLiteral("Com. Setup"), 272, 12);
    StartBtn = makeButton(this, "StartBtn", QStringLiteral("Start"), 182, 51);
    CancelBtn = makeButton(this, "CancelBtn", QStringLiteral("Cancel"), 272, 51);
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(SetupBtn, &QPushButton::clicked, this, [this] { SetupBtnClick(); });

    // Placement uses size(), so this has to follow setFixedSize().
    move(Placement::mainWindow().place(size()));
    Started = 0;
    // Comes after the widgets are made, because it writes to the label and all three buttons.
    ApplySearchDrvLanguage();
}

void TSearchDrv::ApplySearchDrvLanguage()
{
    // This caption lives in the shared Model, so creating the dialog changes it beyond this window
    // too.
    Model.MsgBoxCaption = LangMessageByKey(0, QStringLiteral("Confirmation"));
    setWindowTitle(LangText(kSection, QStringLiteral("Form"), QStringLiteral("SearchDrive")));
    setText(Label1, LangText(kSection, QStringLiteral("Label1"), QStringLiteral("Detects connected drive.")));
    SetupBtn->setText(LangText(kSection, QStringLiteral("SetupBtn"), QStringLiteral("Com. Setup")));
    StartBtn->setText(LangText(kSection, QStringLiteral("StartBtn"), QStringLiteral("Start")));
    CancelBtn->setText(LangText(kSection, QStringLiteral("CancelBtn"), QStringLiteral("Cancel")));
}

void TSearchDrv::FormShow()
{
    raise();
}

void TSearchDrv::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TSearchDrv::SetupBtnClick()
{
    showRSset(this);
}

void TSearchDrv::StartBtnClick()
{
    // Set before accept(), so code that resumes when the dialog ends already sees 1. Only the
    // constructor sets it back to 0.
    Started = 1;
    accept();
}

void TSearchDrv::CancelBtnClick()
{
    // Escape and the close box also end in reject(), so they count as Cancel.
    reject();
}

} // namespace qvl
