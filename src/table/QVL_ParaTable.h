#pragma once
// The parameter table window: the table of the drive type's parameters with
// their values, limits, units and marks, under the main window. It draws the
// grid that ParaTable fills and passes the user's clicks, selection and
// commands there. Its pop-up menu shows the table's shared commands, the
// same actions as the main window's Parameter menu and tool bar.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

#include "table/ParaTable.h"

class QAction;
class QCheckBox;
class QDialog;
class QLineEdit;
class QMenu;
class QTableView;
class QWindow;

namespace qvl {

// The grid as a table model: grid row 0 is the header, grid row g + 1 is
// model row g. One reset per fill.
class ParaGridModel : public QAbstractTableModel {
public:
    explicit ParaGridModel(ParaTable &table, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void gridReset();

private:
    ParaTable &m_table;
};

// Draws a cell by the table's colour rules.
class ParaCellDelegate : public QStyledItemDelegate {
public:
    explicit ParaCellDelegate(ParaTable &table, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A cell whose text is cut shows the whole text as its tool tip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    ParaTable &m_table;
};

class TParameter : public QWidget {
    Q_OBJECT

public:
    explicit TParameter(QWidget *parent = nullptr);
    ~TParameter() override;

    // The table's state and commands.
    ParaTable Table;

    QTableView *StringGrid1;
    QMenu *PopupMenu1;
    // The window's own item; the others are the shared commands.
    QAction *PopClose;
    // The find dialog (modeless; made at its first opening).
    QDialog *FindDialog1 = nullptr;
    QLineEdit *FindText = nullptr;
    QCheckBox *FindMatchCase = nullptr;
    QCheckBox *FindWholeWord = nullptr;

    // Places the window directly under `main`: as wide as it, down to a
    // 480-pixel screen's bottom (never lower than the minimum height).
    void placeUnder(const QWidget *main);
    void ApplyParaTableLanguage();
    void InitParaTable(bool useBlindList, bool keepBlindFlags, bool keepWriteFlags)
    {
        Table.InitParaTable(useBlindList, keepBlindFlags, keepWriteFlags);
    }

    void FormShow();
    void FormActivate();
    // False when the close was refused (Cancel at the blind-list question).
    bool FormClose();
    void FormResize();
    void PopCloseClick() { close(); }

    // The grid row of a point of the grid's viewport (0 for none).
    int gridRowAt(const QPoint &viewportPos) const;

    // Opens a dropped parameter file (the full path) as the Open command
    // does; the main window installs it. Empty: an admitted drop opens nothing.
    std::function<void(const QString &path)> OpenDroppedFile;
    // The files of a drop, as full local paths: one parameter file is
    // opened, anything else refused with its message (DropParaFiles);
    // `notText`: those whose name is no UTF-8 text.
    void WMDropFiles(const QStringList &paths, const QStringList &notText = {});

    // Find: opens the dialog (the main window's Find calls it too).
    void ShowFindDialog();
    void FindDialog1Find();

Q_SIGNALS:
    // The window opened or closed: the main window puts its commands in step.
    void shown();
    void closed();
    // F1 in the window: the program help.
    void helpRequested();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;
    // Files dragged from the desktop or a file manager.
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void connectCommand(QAction *action, void (ParaTable::*handler)());
    // A command through that gate; one asked for while an exchange drains
    // the line waits for it.
    void runCommand(QAction *action, void (ParaTable::*handler)());
    static constexpr int kCommandAfterDrainMs = 50;
    void selectionChanged();
    void focusWindowChanged(QWindow *focus);
    void moveCurrentCell(int row, bool toTop);
    void openFindDialog(const QString &text);
    bool gridKeyPress(QKeyEvent *e);

    ParaGridModel *m_model;
    QPointer<QWindow> m_lastFocus;
    bool m_activated = false;
    // The table moves the current cell: no click for that move.
    bool m_moving = false;
};

// The one table window, for the program's life (null before it is made).
extern TParameter *Parameter;

} // namespace qvl
