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
#include <functional>
#include <optional>
#include <utility>

#include "model/Datas.h"
#include "model/StringGrid.h"
#include "model/ValueStore.h"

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

// The text of a numbered value property ("AUL_Val1" .. "AUL_Val8") whose
// Value equals `value`: the last that does; empty when none does.
QString matchingValueText(const QString &prefix, int value, bool withCapacity);

// The AUL or time-unit setting of the drive as a text: empty when the type
// has no such property, `inhibited` when none of its values matches the
// table's value of the parameter it names.
QString DriveSettingText(const QString &property, const QString &prefix, bool withCapacity, const QString &inhibited);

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
    // Unsaved changes of the set: every committed value, undo, redo and
    // shipment restore counts one; the file commands ask before they
    // discard the set while it is above 0 and reset it after a save. It does
    // not follow the undo stack, which may be shorter or empty.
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

    // The text of the last copy.
    QString CopyBuffer;
    // "W" or "P": the write command of the last selected export.
    QString WriteCommand;
    // Opens a help topic: the help file, the page in it and the anchor on the
    // page (for the older format the page is the communication number).
    // Empty: the help request does nothing more.
    std::function<void(const QString &file, const QString &page, const QString &anchor)> ShowHelp;

    // --- Refresh -----------------------------------------------------------
    // After a change of the parameter set: views off (but the blind view of
    // the list or of the file just read), flags reset, undo cleared, grid,
    // caption and find list rebuilt. A new set (keepWriteFlags false) starts
    // with no unsaved changes; a refresh after a transfer keeps EditCount.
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

    // --- Typed value entry (the window passes the grid's keys here) ----------
    // A character typed into the grid.
    void StringGrid1KeyPress(QChar key);
    // A key pressed in the grid (Qt::Key): Backspace, Enter, Esc, arrows,
    // Delete; others do nothing. The grid's own handling follows.
    void StringGrid1KeyDown(int key);
    // The current cell moved to `row` or the grid was clicked there.
    void StringGrid1Click(int row);
    // The pop-up menu is about to open.
    void StringGrid1ContextPopup();
    // Enter: commits the text the value cell of CurrentRow shows.
    void commitValue();

    // --- Value changes ---------------------------------------------------------
    // Every command of the table stores the values it changes with
    // storeValue(), inside one ValueChange for the whole command: one change
    // of the value store (model/ValueStore). When the outermost ValueChange
    // ends (or at once, outside any) and the capacity rules of a setting
    // whose value changed were applied, the command is one undo step with
    // every row the rules changed, the table is redrawn with the definitions
    // they set and its caption names the setting, and one box names the rows
    // set back to shipment values and those the new limits no longer hold.
    class ValueChange {
    public:
        explicit ValueChange(ParaTable &table);
        ~ValueChange();
        ValueChange(const ValueChange &) = delete;
        ValueChange &operator=(const ValueChange &) = delete;

    private:
        ParaTable &m_table;
    };
    void storeValue(int index, const QString &text, ValueOrigin origin = ValueOrigin::Given);

    // --- Undo and redo --------------------------------------------------------
    // Records the current value of parameter `index`; the caller has just
    // appended its number to UndoComNo and stores the new value next.
    void PushUndo(int index);
    // The same with the value and the rows the entry carries with it.
    void PushUndoEntry(const QString &value, const CarriedRows &carried);
    void PopUndoClick();
    void PopRedoClick();
    // Empties both stacks (the undo depth changed); unsaved changes stay.
    void ClearUndoRedo();

    // --- Shipment, copy, find, help ----------------------------------------------
    // Every marked parameter back to its shipment value.
    void PopDefClick();
    // The selection with headings and titles, TAB-separated, CR LF lines.
    QString copyText() const;
    // copyText() to CopyBuffer and the clipboard.
    void PopCopyClick();
    // Opening the find dialog: the search starts at the top again. The
    // text to propose, or empty to keep the dialog's last one.
    QString ShowFindDialog();
    // The next hit of `text` in the find list from FindPos on; it selects
    // the row of the hit. False (message 45) when there is none.
    bool FindDialog1Find(const QString &text, bool matchCase, bool wholeWord);
    void FindDialog1Close();
    // The help topic of the current row's parameter (F10, the menu, or a
    // double click on `column` of the grid; one on the blind column opens
    // nothing).
    void PopParaHelpClick(bool doubleClick = false, int column = -1);

    // --- Selected parameter import and export (F3, F2) -------------------------
    void PopDownLoadClick();
    void PopUpLoadClick();
    void ImportSelectedParameters();
    void ExportSelectedParameters(const QString &command);
    void ExportEditedParameter(const QString &command);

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
    // The grid's selection becomes the value cell of `row` (CurrentRow); the
    // grid scrolls so that the row is its top row (`toTop`) or, else, so
    // that it is visible. The window raises no click for this move.
    void currentCellMoved(int row, bool toTop);
    // The find dialog opens; `text` is the text to propose (empty: keep).
    void findDialogRequested(const QString &text);

private:
    void setBlindCell(int row, bool blind);
    void setViewOn(QAction *action, bool on);
    void setCommandEnabled(QAction *action, bool enabled);
    void setQuickEnabled(bool enabled);
    void setFindEnabled(bool enabled);
    void clearOneSelect();
    // Rows of the display range whose mark `mark` is "1", and of them those
    // whose mark `also` is "1" too (all of them without `withAlso`).
    std::pair<int, int> countMarked(int mark, int also, bool withAlso) const;
    double shipmentValue(int index) const;
    // Typing ends: the value cell of CurrentRow shows PriorText again.
    void cancelTyping();
    void restorePriorText();
    // One edit of the set: counted, and Save enabled for a set from a file.
    void noteEdit();
    void setValueCell(int row, int index, double raw);
    // The grid row (from 1) showing parameter `index`, or 0 when none does.
    int shownRowOf(int index);
    void undoOrRedo(bool undo);
    // The link check of the selected transfers; false when they stop.
    bool linkGate();
    // The start both selected transfers share: the command's state, the
    // link check, the marked rows; false when the transfer does not run.
    bool beginSelectedTransfer(bool commandEnabled);
    bool hexOrDecOnMarkedRows(bool toHex);
    // The selected export's loop: `rows`, the settings among them first,
    // each written as the table holds it; a setting written takes the rows
    // it governs along in the same step (SettingSteps).
    void exportRows(const QList<int> &rows, const QString &command);

    // After a command's change of values (see ValueChange).
    void afterValueChange(const ValueChangeEffect &effect);
    // A change made outside the table that it shows (ParameterChange::Shown).
    void afterShownChange(const ValueChangeEffect &effect);
    // The change of settings as one undo entry: the entries the command
    // pushed give way to one for the first setting, carrying every other
    // row the change moved.
    void recordSettingStep(const ValueChangeEffect &effect, int pushedByCommand);
    // The table redrawn with the definitions the rules set, and the box
    // about the rows reset and those outside their new limits.
    void showRuleEffect(const ValueChangeEffect &effect);

    int m_dragRow = 0; // the last row the drag passed
    int m_changeDepth = 0;
    std::optional<ParameterChange> m_change; // the command's change of values
    int m_pushed = 0;                        // undo entries the command pushed
    bool m_undoing = false;                  // an undo or redo puts an entry back
};

} // namespace qvl
