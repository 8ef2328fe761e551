/*
 * Builds a small fixed-size progress dialog and records a request to cancel. The caller moves the
 * bar itself and polls Cancelled, because nothing here stops the work. The flag is cleared only on
 * construction, so showing the same object again keeps an earlier cancel.
 */
#include "comm/QVL_Progress.h"

#include <QCloseEvent>
#include <QFrame>
#include <QProgressBar>
#include <QPushButton>

namespace qvl {

QPointer<TProgress> StartupProgress;

namespace {
constexpr int kWidth = 279;
constexpr int kHeight = 95;
} // namespace

TProgress::TProgress(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Progress"));
    setWindowTitle(QStringLiteral("Type Searching..."));
    // No border icons; above the other windows while it shows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    setFixedSize(kWidth, kHeight);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 257, 50);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 24, 217, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(96, 64, 75, 25);
    // Enter does not press Cancel, even when the button has the focus.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // Integer division drops the half pixel: x = 79 / 2 + 20 = 59, y = 144 / 2 + 20 = 92.
    move((358 - kWidth) / 2 + 20, (239 - kHeight) / 2 + 20);
    Cancelled = 0;
}

void TProgress::Button1Click()
{
    Cancelled = 1;
    // hide() is needed here, since closeEvent() refuses a close().
    hide();
}

void TProgress::FormShow()
{
    raise();
}

void TProgress::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TProgress::closeEvent(QCloseEvent *e)
{
    e->ignore();
}

} // namespace qvl
