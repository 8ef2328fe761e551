/*
 * Shows a list of lines in a plain text box and writes them back to the caller's list when OK is
 * clicked. The lines go in through setLines and out through lines, so the caller's list is touched
 * at one point only, in Button1Click. The texts are set anew whenever the dialog becomes active,
 * and the child widgets are placed by hand on each resize.
 */
#include "monitor/QVL_FreeMemo.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "model/Language.h"
#include "platform/TextFile.h"

namespace qvl {

TFreeMemo::TFreeMemo(QWidget *owner, QStringList *target) : QDialog(owner), m_target(target)
{
    setObjectName(QStringLiteral("FreeMemo"));
    setWindowTitle(QStringLiteral("Free Memo"));
    // Qt holds back the resize event of a hidden widget until it is shown, so FormResize does not
    // run here, before the children it moves exist.
    resize(586, 316);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setGeometry(8, 8, 570, 270);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(422, 284, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Clear"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(503, 284, 75, 25);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    FormCreate();
}

void TFreeMemo::FormCreate()
{
    // The place of the monitoring window's boxes, without their clamp at 0.
    const QSize frame = frameGeometry().size();
    // A frame of 586 by 316 lands at x = 27 and y = 480 - 359 = 121.
    move((640 - frame.width()) / 2, 480 - (frame.height() + 402) / 2);
}

void TFreeMemo::FormActivate()
{
    ApplyFreeMemoLanguage();
}

void TFreeMemo::ApplyFreeMemoLanguage()
{
    const QString section = QStringLiteral("FreeMemo");
    setWindowTitle(LangText(section, QStringLiteral("Form"), QStringLiteral("Free Memo")));
    Button1->setText(LangText(section, QStringLiteral("Button1"), QStringLiteral("OK")));
    Button2->setText(LangText(section, QStringLiteral("Button2"), QStringLiteral("Clear")));
}

void TFreeMemo::FormResize()
{
    // The margins match the constructor's geometry: at 586 by 316 the box is 570 by 270.
    Memo1->resize(width() - 16, height() - 46);
    // The buttons keep their distance to the bottom-right corner.
    Button1->move(width() - 164, height() - 32);
    Button2->move(width() - 83, height() - 32);
}

void TFreeMemo::Button1Click()
{
    // The dialog keeps a bare pointer to the list: the list must outlive it, and a null target
    // simply takes nothing.
    if (m_target)
        *m_target = lines();
    accept();
}

void TFreeMemo::Button2Click()
{
    Memo1->clear();
}

QStringList TFreeMemo::lines() const
{
    return splitLines(Memo1->toPlainText());
}

void TFreeMemo::setLines(const QStringList &lines)
{
    // One text: appending line by line would drop empty lines at the start.
    Memo1->setPlainText(lines.join(u'\n'));
}

void TFreeMemo::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // The event comes for losing activation as well; the texts are looked up only on gaining it,
    // so a changed language shows at the next activation.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TFreeMemo::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    FormResize();
}

} // namespace qvl
