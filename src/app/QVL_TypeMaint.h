#pragma once
// The "Add/Remove type" dialog: the type data packages of the
// program folder as a three-level tree (group, sub-group, type) with state
// pictures; the types whose data folder is present are marked, the current
// drive's type is fixed. OK adds the newly marked types from their packages
// and removes the unmarked installed ones, reports each failure and rescans
// the type catalogue.

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QTreeWidget>

#include "model/TypeFeatures.h"

class QFrame;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

namespace qvl {

class TMain;

// The tree of the dialog: reports a mouse press after the tree has handled it
// (a collapse included), and tells where an item's state picture lies.
class TypeTreeView : public QTreeWidget {
    Q_OBJECT

public:
    explicit TypeTreeView(QWidget *parent = nullptr);
    // The rectangle of the item's state picture, in viewport coordinates.
    QRect statePictureRect(QTreeWidgetItem *item) const;

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // After the tree has handled a release (styles that collapse on release).
    void mouseUp();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class TTypeMaintenance : public QDialog {
    Q_OBJECT

public:
    explicit TTypeMaintenance(QWidget *owner = nullptr);

    void FormCreate();
    void FormShow();
    void Button1Click();
    void Button2Click();
    void TreeView1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void TreeView1Collapsed(QTreeWidgetItem *item);
    void ApplyTypeMaintLanguage();

    void FindInstalledProduct();
    int LoadProductFeatures();
    int BuildTypeTree();

    // The tree node of an item and its state; the item of a node.
    int nodeOf(QTreeWidgetItem *item) const;
    int stateOf(QTreeWidgetItem *item) const;
    QTreeWidgetItem *itemOf(int node) const { return m_items.value(node); }
    // The first item whose text is `title`, or null.
    QTreeWidgetItem *itemByTitle(const QString &title) const;

    QFrame *Bevel1;
    QLabel *Label1;
    TypeTreeView *TreeView1;
    QPushButton *Button1, *Button2;
    // The six state pictures (index 0 unused).
    QList<QPixmap> ImageList1;

    QList<FeatureInf> Features;
    QString ProductCode; // the manifest of the program's own packages
    bool Collapsing = false;
    TypeTree Tree;

protected:
    void showEvent(QShowEvent *e) override;
    // Closing waits while a change is at work.
    void reject() override;

private:
    void showStates();

    QList<QTreeWidgetItem *> m_items;
    bool m_running = false;
};

// The main window's "Add/Remove type": the dialog modally, then pending
// events run. One dialog for the program's life, owned by the main window.
void AddRemoveTypeClick(TMain &main);
void AddRemoveTypeClick(QWidget *owner);

} // namespace qvl
