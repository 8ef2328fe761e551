/*
 * Builds the result window and fills it from its Report each time the program shows it. The
 * constructor only lays out the text field, buttons and menu; showEvent hands over to FormShow,
 * which loads the texts for the current work mode, copies the report into the field, docks the
 * window and then widens it to fit the longest line. Runs must therefore fill Report before the
 * window is shown. Saving goes from the button to SaveResult, which works on Report and not on the
 * displayed text.
 */
#include "table/QVL_Rep.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtMath>

#include "model/Datas.h"
#include "model/TypeData.h"

namespace qvl {

TResultForm1 *ResultForm1 = nullptr;

TResultForm1::TResultForm1(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ResultForm1"));
    setWindowTitle(QStringLiteral("Import Result"));
    setMinimumSize(360, 406);
    resize(352, 379);

    ResultDisp = new QPlainTextEdit(this);
    ResultDisp->setObjectName(QStringLiteral("ResultDisp"));
    ResultDisp->setReadOnly(true);
    // Without wrapping each report line keeps one row, which is what lets widthForText size the
    // window by the widest line.
    ResultDisp->setLineWrapMode(QPlainTextEdit::NoWrap);
    ResultDisp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(12);
    ResultDisp->setFont(fixed);
    ResultDisp->setContextMenuPolicy(Qt::CustomContextMenu);

    Button1 = new QPushButton(QStringLiteral("Print"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Printing the report comes with the program's printing.
    Button1->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("Save"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // In a dialog, Enter presses an auto-default button; with this off, Enter in the text starts
    // no save.
    Button2->setAutoDefault(false);
    Button1->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    PopupMenu1 = new QMenu(this);
    PopRepCopy = new QAction(QStringLiteral("Copy"), this);
    PopRepCopy->setObjectName(QStringLiteral("PopRepCopy"));
    PopRepCopy->setShortcut(QKeySequence::Copy);
    PopRepCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    PopupMenu1->addAction(PopRepCopy);
    addAction(PopRepCopy);
    connect(PopRepCopy, &QAction::triggered, this, &TResultForm1::PopRepCopyClick);
    // The position arrives in the viewport's coordinates, so the viewport and not the field maps
    // it to the screen.
    connect(ResultDisp, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(ResultDisp->viewport()->mapToGlobal(pos)); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 4, 4);
    layout->addWidget(ResultDisp, 1);
    layout->addLayout(buttons);
}

// Clears the global pointer only if it still points here, so deleting one window leaves a pointer
// to another intact.
TResultForm1::~TResultForm1()
{
    if (ResultForm1 == this)
        ResultForm1 = nullptr;
}

// Spontaneous show events come from the window system, such as a restore after minimizing; they
// must not reload the text or move the window.
void TResultForm1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TResultForm1::FormShow()
{
    MainData.ParaTableAct = false;
    ApplyResultLanguage();
    ResultDisp->setPlainText(Report.text());
    if (DockUnder) {
        const QRect m = DockUnder->frameGeometry();
        // Fills what the main window leaves of 480 pixels, but at least 406: a frame 60 high gives
        // 420, one 300 high gives 406.
        const int height = qMax(406, 480 - m.height());
        setMinimumHeight(height);
        setGeometry(m.left(), m.top() + m.height(), width(), height);
    }
    // Must follow the docking, because widthForText measures the room from the window's left edge.
    resize(widthForText(), height());
    QTextCursor c = ResultDisp->textCursor();
    c.movePosition(QTextCursor::Start);
    ResultDisp->setTextCursor(c);
    ResultDisp->setFocus();
}

int TResultForm1::widthForText() const
{
    // The report's widest line, and what the window puts around it: the
    // document's margins, the cursor, the frame, the vertical scroll bar and
    // the layout's margins.
    const QFontMetricsF fm(ResultDisp->font());
    qreal widest = 0;
    for (const QString &line : Report.ResultDisp)
        widest = qMax(widest, fm.horizontalAdvance(line));
    const QMargins around = layout()->contentsMargins();
    const int needed = qCeil(widest + 2 * ResultDisp->document()->documentMargin()) + ResultDisp->cursorWidth() +
                       2 * ResultDisp->frameWidth() + ResultDisp->verticalScrollBar()->sizeHint().width() +
                       around.left() + around.right();
    // No wider than the screen's room right of the window's left edge;
    // the horizontal scroll bar reaches the rest of a longer line.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int frame = frameGeometry().width() - geometry().width();
    // QRect::right() is the last pixel inside, hence the + 1. With a screen 1920 wide from 0, the
    // window at 100 and a frame of 2, the room is 1818.
    const int room = screen ? screen->availableGeometry().right() + 1 - frameGeometry().left() - frame : needed;
    // The room caps only the growth: at width 360, a need of 900 with room for 700 gives 700, and
    // a need of 300 leaves 360.
    return qMax(qMax(width(), minimumWidth()), qMin(needed, room));
}

void TResultForm1::ApplyResultLanguage()
{
    const ResultTexts t = LoadResultTexts(Model.WorkMode);
    setWindowTitle(t.caption);
    Button1->setText(t.printButton);
    Button2->setText(t.saveButton);
    PrintTitle = t.printTitle;
}

void TResultForm1::PopRepCopyClick()
{
    ResultDisp->copy();
}

// Reads the work mode at the click, and returns the outcome for callers other than the button,
// whose click drops it.
SaveOutcome TResultForm1::Button2Click()
{
    return SaveResult(Report, Model.WorkMode);
}

} // namespace qvl
