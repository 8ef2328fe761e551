#pragma once
// The parameter table as the table window shows it: a grid of ten columns,
// one row per shown parameter, rebuilt from the parameter model (ParaDat and
// UPara) under the view modes, with the commands that change what it shows,
// the blind-parameter list of the drive type and the drawing rules of its
// cells. Widget-free: the window draws this grid and passes the user's
// clicks and selection here, so the whole behaviour is testable without it.
//
// The view modes live on the shared commands (SharedActions): the table
// window's pop-up menu and the main window's copies show the same actions.

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

#include "model/StringGrid.h"

class QAction;

namespace qvl {

// Columns of the table grid.
namespace GridCol {
enum : int { Title, ComNo, Name, Value, Shipment, Low, High, Unit, Changed, Blind, Count };
}

// A rectangle of grid cells, inclusive.
struct GridRect {
    int left = 1, top = 1, right = 1, bottom = 1;
};

// How a cell of the grid is drawn over the grid's own drawing.
struct CellStyle {
    bool own = true;        // false: the grid's default drawing (no parameter in the row)
    QColor background;      // invalid: the grid's own (the fixed column)
    QColor text;            // invalid: the grid's own
    bool bold = false;
    Qt::Alignment align = Qt::AlignCenter;
    bool checkBox = false;  // the blind column of a data row
    bool checked = false;
};

using ColumnWidths = std::array<int, GridCol::Count>;

class ParaTable : public QObject {
    Q_OBJECT

public:
    ParaTable();
    ~ParaTable() override;

    // The one table of the program (made by the table window).
    static ParaTable *instance();

    // The grid: row 0 the headings, data row g is grid row g + 1.
    StringGrid StringGrid1{GridCol::Count, 2};

    // The view commands (shared with the main window's menu and tool bar).
    QAction *PopChgDisp, *PopBlind, *PopDisp, *PopCVDisp, *PopQuick, *PopSlct, *PopSlctUnlock, *PopHexDisp,
        *PopDecDisp, *PopFind, *PopUndo, *PopRedo;

    int ChangedRowCount = 0;
    int BlindRowCount = 0;
    int UndoCount = 0;
    int RedoCount = 0;
    int UndoDepth = 10;
    int EditCount = 0;
    bool Typing = false;
    QString PriorText;
    QString TypedText;
    int TypedLength = 0;
    bool Clamped = false;
    int FindPos = 0;
    int CurrentRow = 1;
    int LastGridIndex = 0;
    int GridSearchStart = 0;
    // The find list: "<ComNo>,<FName>" for every parameter of the display range.
    QStringList DummyList;
    // The password of the accepted maintenance user; empty when none.
    QString CurrentUser;
    // The window caption as InitParaTable last set it.
    QString Caption;

    // The grid selection and current cell, as the window reports them.
    GridRect Selection;

    // --- Refresh -----------------------------------------------------------
    // After a change of the parameter set: views off (but the blind view of
    // the list or of the file just read), flags reset, undo cleared, grid,
    // caption and find list rebuilt.
    void InitParaTable(bool useBlindList, bool keepBlindFlags, bool keepWriteFlags);
    void FillParaTable();
    void UpdateLimitColumns();
    void BuildFindList();
    // Message 20, the drive's identity and its AUL and time-unit texts.
    QString captionText() const;
    // The grid data row showing parameter `index`, searched from
    // GridSearchStart to LastGridIndex; `index` itself when none does.
    int FindGridRow(int index);
    // Marks the rows of the selection and the current row for one command.
    void MarkSelectedRows();

    // --- View commands (the shared actions run these) ------------------------
    void PopChgDispClick();
    void PopCVDispClick();
    void PopQuickClick();
    void PopSlctClick();
    void PopSlctUnlockClick();
    void PopBlindClick();
    void PopDispClick();
    void PopHexDispClick();
    void PopDecDispClick();

    // --- Blind-parameter list of the drive type ------------------------------
    // The list file's path, confined to the type data root; empty when the
    // type names none or the name would lead out of it.
    QString blindListPath() const;
    void LoadBlindPreset();
    // Asks whether to write the list when the blind flags changed; 0 when
    // the user cancels (or the list cannot be written), else 1.
    int ConfirmSaveBlindPreset();

    // --- Drawing and layout -------------------------------------------------
    // Column widths for a client width, from the ratio set of ParaShipment
    // (-1 hides the shipment column).
    void SetColumnRatios();
    ColumnWidths columnWidths(int clientWidth) const;
    std::array<float, GridCol::Count> ColumnRatios{};
    CellStyle cellStyle(int col, int row, bool selected) const;

    // --- Blind column clicks --------------------------------------------------
    bool DragActive = false;
    bool DragState = false;
    // A left press on a cell; true when it was a blind cell of a data row.
    bool blindPress(int col, int row);
    // The mouse passes a cell while the button is down.
    void blindDrag(int col, int row);
    void blindRelease() { DragActive = false; }

    // --- Activation -------------------------------------------------------------
    // Every activation of the table window: the rated values, the undo depth,
    // and the drive check when it is armed and the link is checked at all.
    void FormActivate();

Q_SIGNALS:
    // The grid was rebuilt (rows and texts): views redraw all of it.
    void gridReset();
    // Texts or marks of existing cells changed.
    void cellsChanged();
    // The caption changed.
    void captionChanged(const QString &caption);
    // A command ends by giving the grid the focus.
    void focusGrid();

private:
    void setBlindCell(int row, bool blind);
    void setViewOn(QAction *action, bool on);
    void setCommandEnabled(QAction *action, bool enabled);
    void setQuickEnabled(bool enabled);
    void setFindEnabled(bool enabled);
    void clearOneSelect();
    double shipmentValue(int index) const;
    bool hexOrDecOnMarkedRows(bool toHex);

    int m_dragRow = 0; // the last row the drag passed
};

} // namespace qvl
