/*
 * Puts the table's grid on the screen and feeds what the user does back to it: a model and a
 * delegate read texts and styles straight from the window's ParaTable at the moment of drawing, so
 * nothing is cached here. Keys, clicks, selection and shared commands go down as calls on Table;
 * rebuilds, repaints, captions, cursor moves and the find dialog come back as its signals. Model
 * rows count from 0 while grid row 0 holds the headings, so each crossing between the two adds or
 * subtracts 1. Showing prepares the column ratios before the widths, and the first activation
 * after it runs the table's activation work.
 */
#include "table/QVL_ParaTable.h"

#include <QAction>
#include <QTimer>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "comm/Exchange.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Language.h"
#include "table/DroppedFiles.h"
#include "platform/WindowActivation.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"

namespace qvl {

// Set by the constructor and cleared by the destructor, so it is null while no window exists.
TParameter *Parameter = nullptr;

// --- Grid model ----------------------------------------------------------------

ParaGridModel::ParaGridModel(ParaTable &table, QObject *parent) : QAbstractTableModel(parent), m_table(table) {}

// The heading row of the grid is no model row: a grid of 2 rows gives 1 here, and the lower bound
// keeps an empty grid from reporting -1. A valid parent gets 0 because the cells of a table have
// no children.
int ParaGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : qMax(0, m_table.StringGrid1.RowCount() - 1);
}

int ParaGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : GridCol::Count;
}

QVariant ParaGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // The blind column shows its mark as a check box only.
    if (index.column() == GridCol::Blind)
        return {};
    // Model row 0 reads grid row 1, the first data row.
    return m_table.StringGrid1.Cells(index.column(), index.row() + 1);
}

QVariant ParaGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return m_table.StringGrid1.Cells(section, 0);
}

// The grid is already rebuilt when this signal arrives, so nothing stands between begin and end.
// The reset makes the view ask for the row count again; it also drops the selection and the
// current cell without a selection signal, which is why the window listens to modelReset as well.
void ParaGridModel::gridReset()
{
    beginResetModel();
    endResetModel();
}

// --- Cell drawing ----------------------------------------------------------------

namespace {

// Drawing and the tool tip's measurement both take the font from here, so a bold text is measured
// as wide as it is drawn.
QFont cellFont(const QFont &base, const CellStyle &s)
{
    QFont font = base;
    font.setBold(s.bold);
    return font;
}

// Where a cell's text goes.
QRect cellTextRect(const QRect &cell)
{
    // Two pixels stay free on each side: a cell 60 wide leaves 56 for its text. The tool tip
    // compares against this same width, so change the margin here and not in one of the callers.
    return cell.adjusted(2, 0, -2, 0);
}

} // namespace

ParaCellDelegate::ParaCellDelegate(ParaTable &table, QObject *parent)
    : QStyledItemDelegate(parent), m_table(table)
{
}

// Asks the table for the style of the cell and paints it whole: background, text, then the check
// box. A style that is not the table's own goes to the standard delegate, which gets its text
// through the model.
void ParaCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int col = index.column();
    const int row = index.row() + 1;
    const bool selected = option.state & QStyle::State_Selected;
    const CellStyle s = m_table.cellStyle(col, row, selected);
    if (!s.own) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The view uses one painter for many cells, so the font and pen set below must be undone by
    // restore() before the next cell is drawn.
    painter->save();
    // An invalid colour in the style means the palette decides: the title column then looks like a
    // button, the others like a normal field.
    const QColor background =
        s.background.isValid() ? s.background
                               : (col == GridCol::Title ? option.palette.button().color() : option.palette.base().color());
    painter->fillRect(option.rect, background);
    painter->setFont(cellFont(option.font, s));
    painter->setPen(s.text.isValid() ? s.text : option.palette.text().color());
    const QRect textRect = cellTextRect(option.rect);
    // A text wider than its cell shows its beginning.
    const QString text = painter->fontMetrics().elidedText(m_table.StringGrid1.Cells(col, row), Qt::ElideRight,
                                                           textRect.width());
    painter->drawText(textRect, int(s.align) | Qt::TextSingleLine, text);
    if (s.checkBox) {
        QStyleOptionButton box;
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        // The box takes the style's indicator size but leaves a pixel above and below: a cell 16
        // high allows at most 14.
        const int size = qMin(option.rect.height() - 2, style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w));
        box.rect = QRect(0, 0, size, size);
        box.rect.moveCenter(option.rect.center());
        box.state = QStyle::State_Enabled | (s.checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, w);
    }
    painter->restore();
}

// Shows the full text of a cell as a tool tip when the drawn text is cut off. It repeats the
// measurement of paint() with the same font and text rectangle, so the tip appears for the texts
// that are elided there.
bool ParaCellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    // Other help events and positions without a cell keep the standard handling; this test must
    // come first because the code below uses event, view and index unchecked.
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const int col = index.column();
    const int row = index.row() + 1;
    // The blind column draws a check box, so the text its grid cell holds is not offered as a tip.
    const QString text = col == GridCol::Blind ? QString() : m_table.StringGrid1.Cells(col, row);
    const CellStyle s = m_table.cellStyle(col, row, false);
    const QFontMetrics metrics(cellFont(option.font, s));
    if (!text.isEmpty() && metrics.horizontalAdvance(text) > cellTextRect(option.rect).width()) {
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
        return true;
    }
    // A tip still open from a neighbouring cell would otherwise stay on the screen over a cell
    // whose text fits.
    QToolTip::hideText();
    event->ignore();
    return true;
}

// --- Window ----------------------------------------------------------------------

TParameter::TParameter(QWidget *parent) : QWidget(parent, Qt::Window)
{
    Parameter = this;
    setObjectName(QStringLiteral("Parameter"));
    setWindowTitle(QStringLiteral("Parameter Table"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(639, 250);
    resize(731, 391);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);

    StringGrid1 = new QTableView(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    m_model = new ParaGridModel(Table, this);
    // This must come before the connections to selectionModel() below: setModel() gives the view a
    // new selection model, and connections made to an earlier one would no longer report anything.
    StringGrid1->setModel(m_model);
    StringGrid1->setItemDelegate(new ParaCellDelegate(Table, StringGrid1));
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setWordWrap(false);
    StringGrid1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setMinimumSectionSize(16);
    StringGrid1->verticalHeader()->setDefaultSectionSize(16);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse and resize events arrive at the viewport while keys arrive at the view itself, so
    // eventFilter() is installed on both.
    StringGrid1->viewport()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(StringGrid1);

    connect(&Table, &ParaTable::gridReset, m_model, &ParaGridModel::gridReset);
    // A repaint is enough for changed texts and marks, since the delegate reads them from the
    // table while painting; the model sends no dataChanged. The overload without arguments redraws
    // the whole viewport.
    connect(&Table, &ParaTable::cellsChanged, StringGrid1->viewport(), qOverload<>(&QWidget::update));
    connect(&Table, &ParaTable::captionChanged, this, &QWidget::setWindowTitle);
    connect(&Table, &ParaTable::focusGrid, StringGrid1, [this] { StringGrid1->setFocus(); });
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TParameter::selectionChanged);
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // A move of the current cell by the user is a click of the
                // grid: it ends an entry being typed.
                if (current.isValid() && !m_moving)
                    Table.StringGrid1Click(current.row() + 1);
            });
    connect(&Table, &ParaTable::currentCellMoved, this, &TParameter::moveCurrentCell);
    connect(&Table, &ParaTable::findDialogRequested, this, &TParameter::openFindDialog);
    // The help command works on CurrentRow, so the clicked row is stored before it runs. The
    // column goes along because a double click on the blind column opens no help.
    connect(StringGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        Table.CurrentRow = index.row() + 1;
        Table.PopParaHelpClick(true, index.column());
    });
    StringGrid1->installEventFilter(this);
    // Reports the selection afresh after a rebuild, because the old rectangle may name rows the
    // new grid does not have.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { selectionChanged(); });

    // The commands of the table.
    SharedActions &s = SharedActions::instance();
    connectCommand(s.PopChgDisp2, &ParaTable::PopChgDispClick);
    connectCommand(s.PopCVDisp2, &ParaTable::PopCVDispClick);
    connectCommand(s.PopQuick2, &ParaTable::PopQuickClick);
    connectCommand(s.PopSlct2, &ParaTable::PopSlctClick);
    connectCommand(s.PopSlctUnlock2, &ParaTable::PopSlctUnlockClick);
    connectCommand(s.PopBlind2, &ParaTable::PopBlindClick);
    connectCommand(s.PopDisp2, &ParaTable::PopDispClick);
    connectCommand(s.PopHexDisp2, &ParaTable::PopHexDispClick);
    connectCommand(s.PopDecDisp2, &ParaTable::PopDecDispClick);
    connectCommand(s.PopUndo2, &ParaTable::PopUndoClick);
    connectCommand(s.PopRedo2, &ParaTable::PopRedoClick);
    connectCommand(s.PopCopy2, &ParaTable::PopCopyClick);
    connectCommand(s.PopDef2, &ParaTable::PopDefClick);
    connectCommand(s.PopDownLoad2, &ParaTable::PopDownLoadClick);
    connectCommand(s.PopUpLoad2, &ParaTable::PopUpLoadClick);
    // Find does not go through connectCommand() because it runs a method of the window, not one of
    // the table. It therefore tests for held commands itself.
    connect(s.PopFind2, &QAction::triggered, this, [this] {
        if (!SharedActions::instance().commandsHeld())
            ShowFindDialog();
    });
    s.setAvailable(s.PopFind2, true);

    PopClose = new QAction(QStringLiteral("Close"), this);
    PopClose->setObjectName(QStringLiteral("PopClose"));
    connect(PopClose, &QAction::triggered, this, [this] {
        if (!SharedActions::instance().commandsHeld())
            PopCloseClick();
    });

    // The pop-up shows the items the user picks here; undo, redo, the
    // selected transfers, shipment and find are on the main window's menu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // These are the shared actions themselves, not copies, so a check mark or a disabled state set
    // by the table shows here and in the main window alike.
    PopupMenu1->addAction(s.PopCopy2);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(s.PopSlct2);
    PopupMenu1->addAction(s.PopSlctUnlock2);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(s.PopChgDisp2);
    PopupMenu1->addAction(s.PopBlind2);
    PopupMenu1->addAction(s.PopDisp2);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(s.PopCVDisp2);
    PopupMenu1->addAction(s.PopQuick2);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(s.PopHexDisp2);
    PopupMenu1->addAction(s.PopDecDisp2);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(s.PopParaHelp2);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(PopClose);
    // The table is told before the menu opens, so what it changes on the shared actions is in
    // place when they are shown.
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        Table.StringGrid1ContextPopup();
        if (SharedActions::instance().tablePopupAutoPopup())
            PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(pos));
    });
    // Every command's key works in this window too.
    for (QAction *a : {s.PopUndo2, s.PopRedo2, s.PopCopy2, s.PopDownLoad2, s.PopUpLoad2, s.PopSlct2,
                       s.PopSlctUnlock2, s.PopParaHelp2, s.PopFind2})
        addAction(a);

    // Activation is taken from the program's focus changes because they also tell which window had
    // the focus before.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TParameter::focusWindowChanged);
    // Parameter files may be dropped anywhere on the window.
    setAcceptDrops(true);

    // Runs after PopClose has been created, whose text it sets through the pointer.
    ApplyParaTableLanguage();
    Table.CurrentRow = 1;
}

TParameter::~TParameter()
{
    // The grid and its model read the table, which goes before the window's
    // children do: they go first.
    StringGrid1->viewport()->removeEventFilter(this);
    // Without the filters, events sent while the grid is torn down do not reach eventFilter(),
    // which itself uses the grid pointer.
    StringGrid1->removeEventFilter(this);
    delete StringGrid1;
    // The view goes before its model, so it has no chance to ask a deleted model for rows.
    delete m_model;
    SharedActions::instance().setTableOpen(false);
    // A window created later has put itself into the pointer; its entry must survive the end of
    // this one.
    if (Parameter == this)
        Parameter = nullptr;
}

// Ties one shared action to one table method and makes the action available. The action is
// captured with the handler because runCommand() has to correct its check mark.
void TParameter::connectCommand(QAction *action, void (ParaTable::*handler)())
{
    // The handler sets the item's check mark itself, from the state before
    // the click.
    // Every way of invoking a command comes here: while a drive operation
    // runs none acts.
    connect(action, &QAction::triggered, this, [this, action, handler] { runCommand(action, handler); });
    SharedActions::instance().setAvailable(action, true);
}

// The gate in front of the table's commands: a click while commands are held is dropped, one
// during an exchange is postponed, and otherwise the handler runs at once.
void TParameter::runCommand(QAction *action, void (ParaTable::*handler)())
{
    if (SharedActions::instance().commandsHeld())
        return;
    // Asked for while an exchange drains the line for a late answer (an
    // assistive tool's press runs among what a drain lets run): the command
    // waits for the exchange, and acts once the line is free.
    if (exchangeOnTheLine()) {
        // The retry passes both tests again, so it may be postponed repeatedly, or dropped if
        // commands are held by then. With the window as context object, the timer does nothing
        // once the window is gone.
        QTimer::singleShot(kCommandAfterDrainMs, this, [this, action, handler] { runCommand(action, handler); });
        return;
    }
    // Qt has already flipped a checkable action when triggered arrives. Flipping it back restores
    // the state before the click: a view that was off became on, is off again here, and the
    // handler then switches it on. Without this a handler would read the opposite state.
    if (action->isCheckable())
        action->setChecked(!action->isChecked());
    (Table.*handler)();
}

void TParameter::placeUnder(const QWidget *main)
{
    const QRect m = main->frameGeometry();
    move(m.left(), m.top() + m.height());
    // The table takes what the main window leaves of 480 pixels, but not less than its minimum
    // height: below a main window 150 high it becomes 330, below one 300 high it is 250 and not
    // 180.
    resize(m.width(), qMax(minimumHeight(), 480 - m.height()));
}

// The title set here lasts until the table's next captionChanged replaces it.
void TParameter::ApplyParaTableLanguage()
{
    const QString parameter = QStringLiteral("Parameter");
    setWindowTitle(LangText(parameter, QStringLiteral("Form"), QStringLiteral("Parameter Table")));
    PopClose->setText(LangText(parameter, QStringLiteral("PopMenu1"), QStringLiteral("Close")));
}

// Reduces the view's selection to the rectangle of grid cells the table's commands work on, with
// rows counted from 1.
void TParameter::selectionChanged()
{
    const QModelIndexList sel = StringGrid1->selectionModel()->selectedIndexes();
    // With nothing selected the rectangle is still one cell: the current one or, directly after a
    // reset, the value cell of the table's CurrentRow. The commands thus have a row to act on.
    if (sel.isEmpty()) {
        const QModelIndex c = StringGrid1->currentIndex();
        const int row = c.isValid() ? c.row() + 1 : Table.CurrentRow;
        const int col = c.isValid() ? c.column() : GridCol::Value;
        Table.Selection = {col, row, col, row};
        return;
    }
    // The start values lie outside the grid on the opposite sides, so the first cell replaces all
    // four. Columns 2 to 3 of model rows 4 to 6 end as left 2, top 5, right 3, bottom 7.
    GridRect r{GridCol::Count, Table.StringGrid1.RowCount(), -1, -1};
    for (const QModelIndex &i : sel) {
        r.left = qMin(r.left, i.column());
        r.right = qMax(r.right, i.column());
        r.top = qMin(r.top, i.row() + 1);
        r.bottom = qMax(r.bottom, i.row() + 1);
    }
    Table.Selection = r;
}

// Returns 0 where no cell lies; that is the heading's number, so it cannot be mistaken for a data
// row.
int TParameter::gridRowAt(const QPoint &viewportPos) const
{
    const QModelIndex i = StringGrid1->indexAt(viewportPos);
    return i.isValid() ? i.row() + 1 : 0;
}

// Carries out a move the table asked for; `row` is a grid row, and one outside the data rows gives
// an invalid index and moves nothing.
void TParameter::moveCurrentCell(int row, bool toTop)
{
    const QModelIndex index = m_model->index(row - 1, GridCol::Value);
    if (!index.isValid())
        return;
    // setCurrentIndex() raises currentChanged before it returns. The flag makes that handler skip
    // StringGrid1Click(), which would treat the table's own move as a click and end an entry being
    // typed.
    m_moving = true;
    StringGrid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    StringGrid1->scrollTo(index, toTop ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
    m_moving = false;
}

// The result goes straight back to Qt as the filter's answer: true swallows the key, false lets
// the view handle it too.
bool TParameter::gridKeyPress(QKeyEvent *e)
{
    const int key = e->key();
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        Table.StringGrid1KeyDown(key);
        return true;
    // The table hears of the arrow first, while CurrentRow is still the row being left; the view's
    // move then reaches it as a click on the new row.
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // The grid moves its current cell afterwards.
        Table.StringGrid1KeyDown(key);
        return false;
    case Qt::Key_F10:
        Table.PopParaHelpClick();
        return true;
    default:
        break;
    }
    // Key combinations are left to the view and to the shortcuts, so that Ctrl with a letter does
    // not land in the value being typed.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = e->text();
    // Keys that give no text, such as the function keys, and control characters such as Tab are no
    // entry and pass on to the view.
    if (text.size() != 1 || !text[0].isPrint())
        return false;
    Table.StringGrid1KeyDown(key);
    Table.StringGrid1KeyPress(text[0]);
    // Typed characters are the entry's, not a search of the grid's rows.
    return true;
}

// The text the table returns is not used here: the dialog opens through findDialogRequested, which
// carries the text to openFindDialog().
void TParameter::ShowFindDialog()
{
    if (!SharedActions::instance().PopFind2->isEnabled())
        return;
    Table.ShowFindDialog();
}

// The dialog is built at its first use and then kept, so the last text and both check boxes are
// still there when it opens again. It is not modal, which leaves the grid usable between two hits.
void TParameter::openFindDialog(const QString &text)
{
    if (!FindDialog1) {
        FindDialog1 = new QDialog(this);
        FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
        FindDialog1->setWindowTitle(QStringLiteral("Find"));
        FindDialog1->setModal(false);
        FindText = new QLineEdit(FindDialog1);
        FindText->setObjectName(QStringLiteral("FindText"));
        FindMatchCase = new QCheckBox(QStringLiteral("Match case"), FindDialog1);
        FindMatchCase->setObjectName(QStringLiteral("FindMatchCase"));
        FindWholeWord = new QCheckBox(QStringLiteral("Match whole word only"), FindDialog1);
        FindWholeWord->setObjectName(QStringLiteral("FindWholeWord"));
        auto *findButton = new QPushButton(QStringLiteral("Find Next"), FindDialog1);
        findButton->setObjectName(QStringLiteral("FindNext"));
        findButton->setDefault(true);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), FindDialog1);
        auto *line = new QHBoxLayout;
        line->addWidget(new QLabel(QStringLiteral("Find what:"), FindDialog1));
        line->addWidget(FindText);
        auto *buttons = new QVBoxLayout;
        buttons->addWidget(findButton);
        buttons->addWidget(cancel);
        auto *left = new QVBoxLayout;
        left->addLayout(line);
        left->addWidget(FindWholeWord);
        left->addWidget(FindMatchCase);
        auto *all = new QHBoxLayout(FindDialog1);
        all->addLayout(left);
        all->addLayout(buttons);
        connect(findButton, &QPushButton::clicked, this, &TParameter::FindDialog1Find);
        connect(cancel, &QPushButton::clicked, FindDialog1, &QDialog::reject);
        // finished comes for Cancel, Esc and the close button alike, so the table learns of the
        // end of the search whichever way the dialog goes.
        connect(FindDialog1, &QDialog::finished, this, [this] { Table.FindDialog1Close(); });
    }
    if (!text.isEmpty())
        FindText->setText(text);
    // Showing alone does nothing for a dialog that is already open, perhaps behind the table;
    // raising and activating bring it to the front.
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->activateWindow();
}

// Text and options are read at each press, while the position of the search is kept in the table.
// Pressing again therefore goes on from the last hit, even with changed options.
void TParameter::FindDialog1Find()
{
    if (FindDialog1)
        Table.FindDialog1Find(FindText->text(), FindMatchCase->isChecked(), FindWholeWord->isChecked());
}

bool TParameter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == StringGrid1 && event->type() == QEvent::KeyPress)
        return gridKeyPress(static_cast<QKeyEvent *>(event));
    // Events of the viewport are only watched here, not swallowed: the view still selects cells
    // and moves its current cell after this code.
    if (watched == StringGrid1->viewport()) {
        switch (event->type()) {
        // The viewport can change its width without the window doing so, when the vertical scroll
        // bar comes or goes.
        case QEvent::Resize:
            // The columns share the width left beside the scroll bar.
            FormResize();
            break;
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() == Qt::LeftButton) {
                const QModelIndex i = StringGrid1->indexAt(m->position().toPoint());
                if (i.isValid()) {
                    // Called directly because a press on the cell that is already current raises
                    // no currentChanged. It comes before blindPress(), so a typed entry has ended
                    // when the blind mark changes.
                    Table.StringGrid1Click(i.row() + 1);
                    Table.blindPress(i.column(), i.row() + 1);
                }
            }
            break;
        }
        case QEvent::MouseMove: {
            // The blind column is passed whatever column the mouse is over, so a drag that strays
            // sideways goes on marking the rows it crosses.
            if (Table.DragActive) {
                auto *m = static_cast<QMouseEvent *>(event);
                const QModelIndex i = StringGrid1->indexAt(m->position().toPoint());
                if (i.isValid())
                    Table.blindDrag(GridCol::Blind, i.row() + 1);
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            Table.blindRelease();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TParameter::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        Q_EMIT helpRequested();
        return;
    }
    QWidget::keyPressEvent(e);
}

namespace {

// The local files of a drag; empty when it carries anything else. The
// address list is read by its bytes: QMimeData::urls() reads it as UTF-8
// text, which puts U+FFFD where a byte of a name is no text.
QStringList droppedFiles(const QMimeData *data, QStringList *notText = nullptr)
{
    // An empty list stands for every drag the window does not take, which spares the callers a
    // second test.
    if (!data || !data->hasUrls())
        return {};
    // The drag events only need to know whether there are files; the drop asks for the names that
    // are no text by passing its own list.
    QStringList ignored;
    return DroppedLocalFiles(UriListUrls(data->data(QStringLiteral("text/uri-list"))), notText ? notText : &ignored);
}

} // namespace

// While the commands that open files are locked, the desktop shows that
// the window takes no files.
void TParameter::dragEnterEvent(QDragEnterEvent *e)
{
    if (DropsAdmitted() && !droppedFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TParameter::dragMoveEvent(QDragMoveEvent *e)
{
    // Tested again at each move, since the lock on opening files may change while the drag hovers
    // over the window.
    if (DropsAdmitted() && !droppedFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TParameter::dropEvent(QDropEvent *e)
{
    QStringList notText;
    // The names are copied out now because the drag's data belongs to the event and is gone when
    // the queued call runs.
    const QStringList paths = droppedFiles(e->mimeData(), &notText);
    if (paths.isEmpty() || !DropsAdmitted())
        return;
    e->acceptProposedAction();
    // The drag ends first: the source is not held while the questions of
    // the open are on the screen.
    QMetaObject::invokeMethod(this, [this, paths, notText] { WMDropFiles(paths, notText); }, Qt::QueuedConnection);
}

void TParameter::WMDropFiles(const QStringList &paths, const QStringList &notText)
{
    // EditCount is read when the queued call runs, not at the moment of the drop, so a change made
    // in between counts.
    DropParaFiles(paths, Table.EditCount, OpenDroppedFile, notText);
}

void TParameter::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

// The ratios must be set before FormResize() turns them into widths. Clearing m_activated makes
// the next focus count as a first activation, and DragActive is cleared because a drag cut short
// by hiding the window may have missed its release.
void TParameter::FormShow()
{
    Table.SetColumnRatios();
    FormResize();
    SharedActions::instance().setTableOpen(true);
    Table.DragActive = false;
    m_activated = false;
    Q_EMIT shown();
}

void TParameter::focusWindowChanged(QWindow *focus)
{
    QWindow *previous = m_lastFocus;
    // Stored before any test returns, so that the next change knows its true predecessor even when
    // this one is ignored.
    m_lastFocus = focus;
    // A null window means the program has lost the focus. With a modal dialog open nothing is
    // marked as activated, so a first activation is made up for when the table next gets the
    // focus.
    if (!focus || focus != windowHandle() || !isVisible() || aModalDialogIsOpen())
        return;
    // The first activation after showing, and every switch back from
    // another window of the program.
    if (!m_activated || isActivationFromProgramWindow(previous)) {
        m_activated = true;
        FormActivate();
    }
}

void TParameter::FormActivate()
{
    Table.FormActivate();
}

// The question about the blind list comes before any change, so a cancel leaves the window, the
// open state and the port as they were; closeEvent() then refuses the close.
bool TParameter::FormClose()
{
    if (QVLOption.ParaDisp.Checked() && Table.ConfirmSaveBlindPreset() == 0)
        return false;
    SharedActions::instance().setTableOpen(false);
    Q_EMIT closed();
    ReleaseCommPort();
    return true;
}

void TParameter::closeEvent(QCloseEvent *e)
{
    if (!FormClose()) {
        e->ignore();
        return;
    }
    e->accept();
}

void TParameter::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

// Runs on showing and on every change of width. It sets all shown columns anew, so widths the user
// dragged last until the next resize.
void TParameter::FormResize()
{
    const ColumnWidths w = Table.columnWidths(StringGrid1->viewport()->width());
    for (int c = 0; c < GridCol::Count; ++c) {
        const int width = w[static_cast<size_t>(c)];
        // A negative width hides the column. The call is made for the others too, so a column
        // hidden under an earlier ratio set comes back before it gets its width.
        StringGrid1->setColumnHidden(c, width < 0);
        if (width >= 0)
            StringGrid1->setColumnWidth(c, width);
    }
}

} // namespace qvl
