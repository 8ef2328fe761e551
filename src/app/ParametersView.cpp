/*
 * Shows the tables and buffers of Model.Parameters read-only. The two table models point straight
 * at the model's grids, while the lists and memo texts are copies, so refresh() must run after the
 * data changes or is replaced. Pressing a row in one table selects the same row in the other.
 * Column widths are shares of the visible width and are worked out again when a viewport is
 * resized.
 */
#include "app/ParametersView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

#include "model/Datas.h"

namespace qvl {

// The grid is not owned and must outlive its use here; pass null before it goes. The reset makes
// the view read everything again, so setting the same grid once more shows changed cells.
void StringGridModel::setGrid(const StringGrid *grid)
{
    beginResetModel();
    m_grid = grid;
    endResetModel();
}

// A grid of 5 rows gives 4, as row 0 holds the headings; an empty grid gives 0, not -1. A valid
// parent gives 0 because cells of a table have no children.
int StringGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_grid)
        return 0;
    return m_grid->RowCount() > 0 ? m_grid->RowCount() - 1 : 0;
}

int StringGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_grid ? 0 : m_grid->ColCount();
}

QVariant StringGridModel::data(const QModelIndex &index, int role) const
{
    if (!m_grid || !index.isValid() || role != Qt::DisplayRole)
        return {};
    // Cells takes the column first. Table row 0 is grid row 1, hence the + 1.
    return m_grid->Cells(index.column(), index.row() + 1);
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_grid || role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_grid->Cells(section, 0);
    // This equals the row's number in the grid, since the headings take grid row 0.
    return section + 1;
}

namespace {
QPlainTextEdit *memo(QWidget *parent, const char *name)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    return m;
}

QTableView *grid(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setModel(model);
    g->setSelectionMode(QAbstractItemView::ContiguousSelection);
    g->verticalHeader()->setDefaultSectionSize(16);
    g->verticalHeader()->hide();
    // Widths are fitted to the viewport by FormResize, so no sideways scrolling is offered. The
    // vertical bar stays on so that the visible width does not jump with the number of rows.
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return g;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

void fillMemo(QPlainTextEdit *m, const QStringList &lines)
{
    m->setPlainText(lines.join(u'\n'));
}
} // namespace

// Qt::Window makes this a window of its own even with a parent, which still deletes it. The
// models, tables and lists are children of this object and go with it.
TParametersView::TParametersView(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Parameters"));
    setWindowTitle(QStringLiteral("Parameters"));
    setMinimumSize(787, 473);
    resize(858, 446);

    m_paraDatModel = new StringGridModel(this);
    m_uParaModel = new StringGridModel(this);
    ParaDat = grid(this, "ParaDat", m_paraDatModel);
    UPara = grid(this, "UPara", m_uParaModel);
    MsgSec = new QComboBox(this);
    MsgSec->setObjectName(QStringLiteral("MsgSec"));
    Messages = new QComboBox(this);
    Messages->setObjectName(QStringLiteral("Messages"));
    UndoComNo = memo(this, "UndoComNo");
    UndoVal = memo(this, "UndoVal");
    RedoComNo = memo(this, "RedoComNo");
    RedoVal = memo(this, "RedoVal");

    auto *layout = new QGridLayout(this);
    layout->addWidget(label(this, "Label1", QStringLiteral("ParaDat Table")), 0, 0, 1, 3);
    layout->addWidget(ParaDat, 1, 0, 1, 3);
    layout->addWidget(label(this, "Label2", QStringLiteral("UPara Table")), 2, 0);
    layout->addWidget(label(this, "Label3", QStringLiteral("Undo Table")), 2, 1);
    layout->addWidget(label(this, "Label6", QStringLiteral("Redo Table")), 2, 2);
    // UPara covers rows 3 to 5, beside the undo and redo pairs in row 3 and the label in row 4.
    layout->addWidget(UPara, 3, 0, 3, 1);
    auto *undo = new QWidget(this);
    auto *undoLayout = new QGridLayout(undo);
    undoLayout->setContentsMargins(0, 0, 0, 0);
    undoLayout->addWidget(UndoComNo, 0, 0);
    undoLayout->addWidget(UndoVal, 0, 1);
    layout->addWidget(undo, 3, 1);
    auto *redo = new QWidget(this);
    auto *redoLayout = new QGridLayout(redo);
    redoLayout->setContentsMargins(0, 0, 0, 0);
    redoLayout->addWidget(RedoComNo, 0, 0);
    redoLayout->addWidget(RedoVal, 0, 1);
    layout->addWidget(redo, 3, 2);
    layout->addWidget(label(this, "Label7", QStringLiteral("Flugs")), 4, 1);
    layout->addWidget(label(this, "Label4", QStringLiteral("Language Buffer")), 6, 0);
    auto *lang = new QWidget(this);
    auto *langLayout = new QGridLayout(lang);
    langLayout->setContentsMargins(0, 0, 0, 0);
    langLayout->addWidget(MsgSec, 0, 0);
    langLayout->addWidget(Messages, 0, 1, 1, 3);
    layout->addWidget(lang, 7, 0, 1, 3);
    // Spare height goes 3 to 2 to the two table rows; the columns share the width about 3 to 1 to
    // 1.
    layout->setRowStretch(1, 3);
    layout->setRowStretch(3, 2);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(2, 1);

    // The signal comes on the press itself, before the button is released, and hands over the row
    // counted without the headings.
    connect(ParaDat, &QTableView::pressed, this, [this](const QModelIndex &i) { ParaDatMouseDown(i.row()); });
    connect(UPara, &QTableView::pressed, this, [this](const QModelIndex &i) { UParaMouseDown(i.row()); });
    // The filter sits on the viewports because their width, without frame and scroll bar, is what
    // FormResize divides.
    ParaDat->viewport()->installEventFilter(this);
    UPara->viewport()->installEventFilter(this);
}

void TParametersView::refresh()
{
    const TParameters *p = Model.Parameters;
    m_paraDatModel->setGrid(p ? &p->ParaDat : nullptr);
    m_uParaModel->setGrid(p ? &p->UPara : nullptr);
    // addItems appends, so without the clearing a second refresh would list the messages twice.
    MsgSec->clear();
    Messages->clear();
    if (p) {
        MsgSec->addItems(p->MsgSec);
        Messages->addItems(p->Messages);
        fillMemo(UndoComNo, p->UndoComNo);
        fillMemo(UndoVal, p->UndoVal);
        fillMemo(RedoComNo, p->RedoComNo);
        fillMemo(RedoVal, p->RedoVal);
    }
    // Comes last because the number of columns is known only once the grids are set.
    FormResize();
}

void TParametersView::placeUnder(const QWidget *main)
{
    if (!main)
        return;
    const QRect frame = main->frameGeometry();
    // With a frame top of 100 and a height of 600 the view starts at 700. The frame includes the
    // title bar, so the two windows do not overlap.
    move(frame.left(), frame.top() + frame.height());
}

// With a viewport of 800 and a ratio of 0.05 a column gets 40 pixels; fractions are cut off. Both
// scroll bar policies are fixed, so setting widths does not resize the viewport and start the
// event filter again.
void TParametersView::FormResize()
{
    const TParameters *p = Model.Parameters;
    if (!p)
        return;
    const int pdWidth = ParaDat->viewport()->width();
    for (int c = 0; c < m_paraDatModel->columnCount(); ++c)
        ParaDat->setColumnWidth(c, static_cast<int>(pdWidth * p->ParaDatColRatio));
    const int upWidth = UPara->viewport()->width();
    for (int c = 0; c < m_uParaModel->columnCount(); ++c)
        UPara->setColumnWidth(c, static_cast<int>(upWidth * p->UParaColRatio));
}

bool TParametersView::eventFilter(QObject *watched, QEvent *e)
{
    // A table's width is known once its own view is laid out, which happens
    // after the window's resize at the first show.
    if (e->type() == QEvent::Resize && (watched == ParaDat->viewport() || watched == UPara->viewport()))
        FormResize();
    // The event is passed on, so the table still handles its own resize.
    return QWidget::eventFilter(watched, e);
}

// A close() from code comes through here too and runs the callback; hide() does not.
void TParametersView::closeEvent(QCloseEvent *e)
{
    QWidget::closeEvent(e);
    if (onClosed)
        onClosed();
}

// The tables can differ in length, so a row the other one lacks is ignored. Columns 0 to 7 must
// exist, or the range would not be valid. Selecting from code does not emit pressed, so the two
// handlers do not call each other in a circle.
void TParametersView::ParaDatMouseDown(int row)
{
    if (row >= m_uParaModel->rowCount())
        return;
    const QItemSelection sel(m_uParaModel->index(row, 0), m_uParaModel->index(row, 7));
    UPara->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    UPara->scrollTo(m_uParaModel->index(row, 0), QAbstractItemView::PositionAtTop);
}

// The counterpart of ParaDatMouseDown, with columns 0 to 17 of the wider table.
void TParametersView::UParaMouseDown(int row)
{
    if (row >= m_paraDatModel->rowCount())
        return;
    const QItemSelection sel(m_paraDatModel->index(row, 0), m_paraDatModel->index(row, 17));
    ParaDat->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    ParaDat->scrollTo(m_paraDatModel->index(row, 0), QAbstractItemView::PositionAtTop);
}

} // namespace qvl
