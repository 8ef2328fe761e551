#include "table/Working.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "platform/Clock.h"
#include "platform/HiddenCommands.h"
#include "table/QVL_Rep.h"

namespace qvl {

TWorkBar *WorkBar = nullptr;

TWorkBar::TWorkBar(QWidget *owner) : QDialog(owner)
{
    WorkBar = this;
    setSelectedTransferWindow(this);
    setObjectName(QStringLiteral("WorkBar"));
    setWindowTitle(QStringLiteral("Parameter Import"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("It is under communication (import)."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("* Export 'Change' Parameters only"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->hide();
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setMinimumWidth(313);
    StBtn = new QPushButton(QStringLiteral("Start"), this);
    StBtn->setObjectName(QStringLiteral("StBtn"));
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Label3 = new QLabel(QStringLiteral("Communication. No. :"), this);
    Label4 = new QLabel(QStringLiteral("-"), this);
    Label3->hide();
    Label4->hide();
    for (QPushButton *b : {StBtn, Button1, Button2})
        b->setAutoDefault(false);
    StBtn->setDefault(true);

    // Hidden between transfers: an assistive tool can still reach the buttons.
    offWhileHidden(*this, {StBtn, Button1, Button2});
    connect(StBtn, &QPushButton::clicked, this, &TWorkBar::StBtnClick);
    connect(Button1, &QPushButton::clicked, this, &TWorkBar::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TWorkBar::Button2Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(StBtn);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 8);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    // As large as its lines need: the hint line comes and goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumSize(339, 113);
    // Below the middle of a 640 x 480 screen until the first show centres
    // it over the main window.
    const QSize size = sizeHint().expandedTo(minimumSize());
    move(qMax(0, (640 - size.width()) / 2), qMax(0, 480 - (size.height() + 402) / 2));
}

TWorkBar::~TWorkBar()
{
    if (WorkBar == this)
        WorkBar = nullptr;
    if (selectedTransferWindow() == this)
        setSelectedTransferWindow(nullptr);
}

void TWorkBar::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TWorkBar::FormShow()
{
    MainData.ParaTableAct = false;
    if (CentreOver) {
        const QRect m = CentreOver->frameGeometry();
        move(m.left() + (m.width() - frameGeometry().width()) / 2, y());
    }
    m_result = ResultForm1;
    ApplyWorkBarLanguage();
    StBtn->show();
    StBtn->setEnabled(true);
    Button1->show();
    Button1->setEnabled(true);
    Button2->hide();
    Button2->setEnabled(false);
    Label3->hide();
    Label4->hide();
    Run.FormShow();
}

void TWorkBar::ApplyWorkBarLanguage()
{
    const QString working = QStringLiteral("Working");
    setWindowTitle(TransferCaption(Model.WorkMode));
    StBtn->setText(LangText(working, QStringLiteral("Button1"), QStringLiteral("Start")));
    Button1->setText(LangText(working, QStringLiteral("Button2"), QStringLiteral("Cancel")));
    Button2->setText(LangText(working, QStringLiteral("Button3"), QStringLiteral("OK")));
}

void TWorkBar::StBtnClick()
{
    if (Run.Running || !StBtn->isVisible())
        return;
    // The run reports into the result window only while it runs.
    Run.setReport(m_result ? &m_result->Report : nullptr);
    Run.StBtnClick();
    Run.setReport(nullptr);
}

void TWorkBar::Button1Click()
{
    if (Run.Button1Click())
        reject();
}

void TWorkBar::closeEvent(QCloseEvent *e)
{
    // During a run the close box only asks to stop.
    if (Run.Running) {
        Run.Button1Click();
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TWorkBar::reject()
{
    // Escape behaves like the close box.
    if (Run.Running) {
        Run.Button1Click();
        return;
    }
    QDialog::reject();
}

void TWorkBar::setStatus(const QString &text)
{
    Label1->setText(text);
}

void TWorkBar::setHint(const QString &text, bool visible)
{
    Label2->setText(text);
    Label2->setVisible(visible);
}

int TWorkBar::framePeriodMs() const
{
    const QScreen *s = screen();
    const qreal hz = s && s->refreshRate() >= 1 ? s->refreshRate() : 60;
    return qBound(1, qRound(1000 / hz), 100);
}

void TWorkBar::setProgress(int percent)
{
    m_progress = percent;
    // The first and the last position show at once, the ones between when
    // the bar next moves.
    if (!Run.Running || percent <= 0 || percent >= 100)
        ProgressBar1->setValue(percent);
}

void TWorkBar::setRunning(bool running)
{
    // A run starts with a frame; it ends showing where it stopped.
    m_framed = false;
    m_barMoved = false;
    m_frameMs = framePeriodMs();
    if (!running)
        ProgressBar1->setValue(m_progress);
    // A run that closed the window or ended in the completion display
    // leaves the buttons that are gone off.
    StBtn->setEnabled(!running && StBtn->isVisible());
    if (!running && Button1->isVisible())
        Button1->setEnabled(true);
}

void TWorkBar::repaintNow()
{
    repaint();
}

void TWorkBar::processEvents()
{
    const quint32 now = programClock().tickCount();
    if (m_framed && now - m_frameAt < static_cast<quint32>(m_frameMs))
        return;
    m_framed = true;
    m_frameAt = now;
    if (!m_barMoved || now - m_barAt >= static_cast<quint32>(kBarPeriodMs)) {
        m_barMoved = true;
        m_barAt = now;
        ProgressBar1->setValue(m_progress);
    }
    QCoreApplication::processEvents();
}

void TWorkBar::showCompletion()
{
    for (QPushButton *b : {StBtn, Button1}) {
        b->hide();
        b->setEnabled(false);
    }
    Button2->show();
    Button2->setEnabled(true);
    Button2->setDefault(true);
    Button2->setFocus();
}

void TWorkBar::closeWindow()
{
    done(QDialog::Accepted);
}

void TWorkBar::openSteps(int workMode)
{
    // Modal as for a whole-table run: the windows below take no input.
    if (!CentreOver)
        CentreOver = parentWidget();
    m_stepsFrom = QApplication::activeWindow();
    setWindowModality(Qt::ApplicationModal);
    show();
    // Over what the show set up for the whole-table runs.
    setWindowTitle(TransferCaption(workMode));
    setStatus(Msg(workMode == 0 ? 64 : 65));
    setHint(QString(), false);
    StBtn->hide();
    StBtn->setEnabled(false);
    Run.beginSteps();
}

bool TWorkBar::step(int percent)
{
    return Run.step(percent);
}

void TWorkBar::closeSteps()
{
    Run.endSteps();
    hide();
    setWindowModality(Qt::NonModal);
    // The keys go back to the window the loop was started from.
    if (m_stepsFrom) {
        m_stepsFrom->activateWindow();
        m_stepsFrom = nullptr;
    }
}

} // namespace qvl
