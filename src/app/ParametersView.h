#pragma once
// The data window's debug view: the two parameter tables, the undo and redo
// buffers and the message list, shown while the option "Display the Buffer
// Table." is on. It never changes the model.

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTableView;

namespace qvl {

class StringGrid;

// Rows 1.. of a grid as table rows, row 0 as the column headings.
class StringGridModel : public QAbstractTableModel {
public:
    explicit StringGridModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void setGrid(const StringGrid *grid);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const StringGrid *m_grid = nullptr;
};

class TParametersView : public QWidget {
public:
    explicit TParametersView(QWidget *parent = nullptr);

    // Shows the current data window's tables and lists anew.
    void refresh();
    // Places the window directly under `main`.
    void placeUnder(const QWidget *main);
    // Spreads the client width over the columns of both tables; it runs
    // whenever a table's visible width changes (first show, resize, scroll bar).
    void FormResize();

    // Runs when the user closes the view (the option showing it is unchecked).
    std::function<void()> onClosed;

    QTableView *ParaDat;
    QTableView *UPara;
    QComboBox *MsgSec;
    QComboBox *Messages;
    QPlainTextEdit *UndoComNo;
    QPlainTextEdit *UndoVal;
    QPlainTextEdit *RedoComNo;
    QPlainTextEdit *RedoVal;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void ParaDatMouseDown(int row);
    void UParaMouseDown(int row);

    StringGridModel *m_paraDatModel;
    StringGridModel *m_uParaModel;
};

} // namespace qvl
