/*
 * Shows a modal tree of types with a drawn state picture beside each name, and applies the changed
 * states on OK. A non-spontaneous show finds the product, loads its features and builds the node
 * tree, which is then mirrored as tree items that carry their node's index. A click on a picture
 * changes the node model first, and the pictures are then redrawn from it, so the widget never
 * holds the truth. OK compares the nodes with the loaded features and hands the differences on;
 * Cancel leaves them unapplied. The dialog can be shown again, so each such show starts from
 * cleared lists.
 */
#include "app/QVL_TypeMaint.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>

#include "app/QVL_Main.h"
#include "files/TypePackages.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/WaitCursor.h"
#include "state/AppState.h"

namespace qvl {

namespace {

const QString kSection = QStringLiteral("TypeMaintenance");
// Item data under this role is the item's index in Tree.nodes, the link from a clicked item back
// to its node.
constexpr int kNodeRole = Qt::UserRole + 1;

// The delegate's own idea of where it paints an item's picture.
class StatePictureDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The option is taken by value because initStyleOption fills in the item's icon and text. The
    // style needs these to place the decoration where the painted picture really is.
    QRect pictureRect(QStyleOptionViewItem option, const QModelIndex &index) const
    {
        initStyleOption(&option, index);
        const QWidget *w = option.widget;
        const QStyle *style = w ? w->style() : QApplication::style();
        return style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, w);
    }
};

// The six 16 x 16 state pictures: none, unchecked, checked, unchecked fixed,
// checked fixed, partly checked.
QList<QPixmap> drawStatePictures()
{
    // The position in this list is the state value itself, since showStates looks the picture up
    // by state; the order must follow the state constants.
    QList<QPixmap> out;
    for (int state = 0; state <= 5; ++state) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        // State 0 stays fully transparent but still measures 16 x 16, so the captions of such
        // items line up with the others.
        if (state > 0) {
            QPainter p(&pm);
            const bool fixed = state == StateUncheckedFixed || state == StateCheckedFixed;
            const QColor frame = fixed ? QColor(160, 160, 160) : QColor(28, 28, 28);
            const QColor ink = fixed ? QColor(150, 150, 150) : QColor(0, 0, 0);
            p.setPen(frame);
            p.setBrush(fixed ? QColor(230, 230, 230) : QColor(255, 255, 255));
            p.drawRect(2, 2, 12, 12);
            if (state == StateChecked || state == StateCheckedFixed) {
                p.setRenderHint(QPainter::Antialiasing);
                QPen pen(ink, 2);
                p.setPen(pen);
                p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
            } else if (state == StatePartly) {
                // The frame covers pixels 2 to 14 and this block 5 to 11, which leaves a two-pixel
                // gap of background on each side.
                p.fillRect(5, 5, 7, 7, QColor(64, 64, 64));
            }
        }
        out.append(pm);
    }
    return out;
}

QString currentTypeName()
{
    return Model.CurrentInverter.TypeForm + u'(' + Model.CurrentInverter.CpuVer + u')';
}

} // namespace

TypeTreeView::TypeTreeView(QWidget *parent) : QTreeWidget(parent)
{
    // The view owns the delegate as its parent. statePictureRect casts itemDelegate() to this
    // class unchecked, so no other delegate may be set on the view.
    setItemDelegate(new StatePictureDelegate(this));
}

QRect TypeTreeView::statePictureRect(QTreeWidgetItem *item) const
{
    if (!item)
        return QRect();
    const QModelIndex index = indexFromItem(item);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // visualRect gives viewport coordinates, the same system as the mouse positions this rectangle
    // is tested against.
    option.rect = visualRect(index);
    return static_cast<StatePictureDelegate *>(itemDelegate())->pictureRect(option, index);
}

void TypeTreeView::mousePressEvent(QMouseEvent *e)
{
    // The base class goes first: if the press folds a branch, itemCollapsed sets Collapsing before
    // mouseDown is emitted, and the handler then leaves the state alone.
    QTreeWidget::mousePressEvent(e);
    const QPoint p = e->position().toPoint();
    emit mouseDown(e->button(), e->modifiers(), p.x(), p.y());
}

void TypeTreeView::mouseReleaseEvent(QMouseEvent *e)
{
    // Here too the base class goes first, so that a fold made on the release has set Collapsing
    // before mouseUp clears it.
    QTreeWidget::mouseReleaseEvent(e);
    emit mouseUp();
}

TTypeMaintenance::TTypeMaintenance(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TypeMaintenance"));
    setWindowTitle(QStringLiteral("Add Remove type"));
    setModal(true);
    resize(320, 422);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 304, 325);
    Label1 = new QLabel(QStringLiteral("Type"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 2, 120, 14);
    // The label lies across the frame's top edge at y = 8; its filled background hides the line
    // behind the text.
    Label1->setAutoFillBackground(true);
    TreeView1 = new TypeTreeView(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setGeometry(20, 20, 277, 301);
    TreeView1->setIndentation(19);
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setIconSize(QSize(16, 16));
    TreeView1->setExpandsOnDoubleClick(false);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(179, 340, 58, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(254, 340, 58, 25);
    ImageList1 = drawStatePictures();

    connect(Button1, &QPushButton::clicked, this, &TTypeMaintenance::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TTypeMaintenance::Button2Click);
    connect(TreeView1, &TypeTreeView::mouseDown, this, &TTypeMaintenance::TreeView1MouseDown);
    connect(TreeView1, &QTreeWidget::itemCollapsed, this, &TTypeMaintenance::TreeView1Collapsed);
    // A collapse that a style makes on the release belongs to that click alone.
    connect(TreeView1, &TypeTreeView::mouseUp, this, [this] { Collapsing = false; });

    FormCreate();
}

void TTypeMaintenance::FormCreate()
{
    // Height 400 of the whole window: the client area below a caption bar.
    setFixedSize(320, 374);
    // Centres a 320 x 400 window in a 640 x 480 area, which gives the position (160, 40).
    move((640 - 320) / 2, (480 - 400) / 2);
    ApplyTypeMaintLanguage();
    Collapsing = false;
}

void TTypeMaintenance::ApplyTypeMaintLanguage()
{
    setWindowTitle(LangText(kSection, QStringLiteral("Form"), QStringLiteral("Add/Remove type")));
    Label1->setText(LangText(kSection, QStringLiteral("Label1"), QStringLiteral("Type")));
    // Shrinks the label from its initial width of 120 to the text, so that its background covers
    // no more of the frame line than needed.
    Label1->adjustSize();
}

void TTypeMaintenance::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Rebuilding then would throw away clicks not yet confirmed.
    if (!e->spontaneous())
        FormShow();
}

void TTypeMaintenance::FormShow()
{
    // Top-most: the window flags say so from the start.
    TreeView1->clear();
    // clear() has just deleted the items, so these pointers must go with them.
    m_items.clear();
    Tree.clear();
    Features.clear();
    FindInstalledProduct();
    if (LoadProductFeatures() == -1)
        return;
    BuildTypeTree();
}

void TTypeMaintenance::FindInstalledProduct()
{
    const QString found = qvl::FindInstalledProduct(App.ProductTitle);
    // An empty result keeps the ProductCode already held.
    if (!found.isEmpty())
        ProductCode = found;
}

int TTypeMaintenance::LoadProductFeatures()
{
    return qvl::LoadProductFeatures(ProductCode, Features);
}

int TTypeMaintenance::BuildTypeTree()
{
    qvl::BuildTypeTree(Tree, Features, typeMaintDataRoot(), currentTypeName());
    TreeView1->clear();
    m_items.clear();
    for (int n = 0; n < Tree.size(); ++n) {
        const TypeTreeNode &node = Tree.nodes[n];
        // A parent must come before its children in Tree.nodes: a node with parent 1 is hung under
        // m_items[1], which has to exist by then.
        QTreeWidgetItem *item = node.parent < 0 ? new QTreeWidgetItem(TreeView1)
                                                : new QTreeWidgetItem(m_items[node.parent]);
        item->setText(0, node.text);
        item->setData(0, kNodeRole, n);
        // Without the user-checkable flag Qt does not toggle anything itself; states change
        // through TreeView1MouseDown.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_items.append(item);
    }
    TreeView1->expandAll();
    showStates();
    return Tree.size();
}

void TTypeMaintenance::showStates()
{
    for (int n = 0; n < Tree.size() && n < m_items.size(); ++n) {
        const int state = Tree.nodes[n].state;
        // value() yields a null pixmap for a state outside the list instead of failing.
        m_items[n]->setIcon(0, QIcon(ImageList1.value(state)));
        m_items[n]->setData(0, Qt::AccessibleDescriptionRole, state);
    }
}

// Gives -1 for no item, such as a click on empty space, and for an item without a stored number.
int TTypeMaintenance::nodeOf(QTreeWidgetItem *item) const
{
    if (!item)
        return -1;
    bool ok = false;
    const int n = item->data(0, kNodeRole).toInt(&ok);
    return ok ? n : -1;
}

int TTypeMaintenance::stateOf(QTreeWidgetItem *item) const
{
    const int n = nodeOf(item);
    return n >= 0 && n < Tree.size() ? Tree.nodes[n].state : 0;
}

// The comparison is exact, and with equal titles the first in node order wins.
QTreeWidgetItem *TTypeMaintenance::itemByTitle(const QString &title) const
{
    for (QTreeWidgetItem *item : m_items)
        if (item->text(0) == title)
            return item;
    return nullptr;
}

void TTypeMaintenance::TreeView1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (button == Qt::LeftButton && !Collapsing && !m_running) {
        const QPoint p(x, y);
        QTreeWidgetItem *item = TreeView1->itemAt(p);
        const int node = nodeOf(item);
        if (node >= 0 && TreeView1->statePictureRect(item).contains(p)) {
            clickNodeState(Tree, node);
            // Redraws the whole tree, so it does not matter which nodes the click changed.
            showStates();
        }
    }
    Collapsing = false;
}

void TTypeMaintenance::TreeView1Collapsed(QTreeWidgetItem *)
{
    Collapsing = true;
}

void TTypeMaintenance::Button1Click()
{
    if (m_running)
        return;
    // Blocks a second OK, picture clicks and reject() until the changes are applied.
    m_running = true;
    {
        WaitCursor wait;
        Button1->setEnabled(false);
        Button2->setEnabled(false);
        const QList<TypeChange> changes = changedTypes(Tree, Features);
        // ProductCode is used as a file path here: "D:/pkg/a.bin" would give "D:/pkg". When it is
        // empty, packageFolder() supplies the folder.
        const QString packages = ProductCode.isEmpty() ? packageFolder() : QFileInfo(ProductCode).path();
        if (!changes.isEmpty())
            applyTypeChanges(changes, Features, packages, typeMaintDataRoot());
        Button1->setEnabled(true);
        Button2->setEnabled(true);
    }
    // The dialog object may be shown again, so the flag must not stay set.
    m_running = false;
    accept();
}

void TTypeMaintenance::Button2Click()
{
    reject();
}

// Escape and the window's close button arrive here as well as Cancel, so this one test keeps the
// dialog open while changes are being applied.
void TTypeMaintenance::reject()
{
    if (!m_running)
        QDialog::reject();
}

void AddRemoveTypeClick(QWidget *owner)
{
    // Reuses a dialog kept under the owner, found by its object name; renaming it in the
    // constructor would create another dialog on each call.
    TTypeMaintenance *dialog =
        owner ? owner->findChild<TTypeMaintenance *>(QStringLiteral("TypeMaintenance"), Qt::FindDirectChildrenOnly)
              : nullptr;
    if (!dialog)
        dialog = new TTypeMaintenance(owner);
    dialog->exec();
    QCoreApplication::processEvents();
    // With an owner the dialog lives on as its child; without one nobody else would free it.
    if (!owner)
        delete dialog;
}

void AddRemoveTypeClick(TMain &main)
{
    AddRemoveTypeClick(static_cast<QWidget *>(&main));
}

} // namespace qvl
