// The editing commands of the parameter table: typed value entry, undo and
// redo, shipment values, copy, find and the parameter help request. The
// window passes the grid's keys, clicks and selection; everything else
// happens here, on the grid and the parameter model.

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <cmath>

#include "files/ParaFile.h"
#include "model/CapacityRules.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/ChmFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "table/ParaEditSupport.h"
#include "table/ParaTable.h"

namespace qvl {

namespace edit {

const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");
const QString kNoMark = QStringLiteral("      ");

// Parameter indexes count from 0 and the model's rows from 1, so index 0 is row 1. The result is a
// reference that callers also write through, and Model.Parameters must not be null.
QString &up(int col, int index)
{
    return Model.Parameters->UPara.Cells(col, index + 1);
}

QString &pd(int col, int index)
{
    return Model.Parameters->ParaDat.Cells(col, index + 1);
}

// The factor between the shown value and the raw one: with 100, a shown 12.34 is raw 1234. A cell
// that is no whole number, or 0, counts as 1, so dividing by the result is always possible.
double mulOf(int index)
{
    int m = 1;
    if (!parseCellInt(pd(PD::Mul, index), &m) || m == 0)
        return 1.0;
    return m;
}

bool is32Bit(int index)
{
    return pd(PD::Byte, index).trimmed() == QLatin1String("4");
}

int box(int message, MsgIcon icon, const QString &more)
{
    return box(Msg(message), icon, more);
}

int box(const QString &text, MsgIcon icon, const QString &more)
{
    const QString shown = more.isEmpty() ? text : text + u'\n' + more;
    return showMessage(shown, Model.MsgBoxCaption, icon, MsgButtons::Ok, Placement::mainWindow());
}

QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

// The other decimal sign is refused, not taken as a thousands separator. With the decimal comma
// "1,5" is read as 1.5 and "1.234" fails; with the point "1,5" fails.
bool readTypedNumber(const QString &text, double *value)
{
    QString t = trimBlanks(text);
    if (App.DecimalComma) {
        if (t.contains(u'.'))
            return false;
        t.replace(u',', u'.');
    } else if (t.contains(u',')) {
        return false;
    }
    return parseCellNumber(t, value);
}

// Turns the text of a value cell into the raw number. `raw` is written only for Entry::Ok, while
// `hexEntry` is reset in every case. A plain number is scaled by the row's factor and rounded:
// "12.34" with factor 100 gives 1234, and "12.346" gives 1235. Hexadecimal digits skip that
// scaling, since HexTextToValue's result is taken as raw already.
Entry readEntry(const QString &text, int index, bool cvView, double *raw, bool *hexEntry)
{
    *hexEntry = false;
    if (text.isEmpty())
        return Entry::Empty;
    const QString t = trimBlanks(text);
    if (t.startsWith(u'h') || t.startsWith(u'H')) {
        const QString digits = t.mid(1);
        // A lone "h" is an entry not yet begun, so it gets the answer for an empty cell, not the
        // one for a wrong number.
        if (digits.isEmpty())
            return Entry::Empty;
        bool ok = false;
        const double v = HexTextToValue(digits, index, &ok);
        if (!ok)
            return Entry::NotNumber;
        *raw = v;
        *hexEntry = true;
        return Entry::Ok;
    }
    double d = 0;
    const QString &kind = pd(PD::CurrentVoltIndex, index);
    const bool current = kind == QLatin1String("C");
    if (cvView && (current || kind == QLatin1String("V"))) {
        // Amps or volts, with or without their letter.
        QString number = t;
        // Only the first matching capital letter is taken out; a second one, or the other unit's
        // letter, stays in the text for the number check.
        const qsizetype at = number.indexOf(current ? u'A' : u'V');
        if (at >= 0)
            number.remove(at, 1);
        // This read only checks the form of the number and its decimal sign. The value it leaves
        // in `d` is replaced by the one from ParseCVText, which is given the entry with its
        // letter.
        if (!readTypedNumber(number, &d))
            return Entry::NotNumber;
        if (!parseCellNumber(ParseCVText(t, index), &d))
            return Entry::NotNumber;
    } else if (!readTypedNumber(t, &d)) {
        return Entry::NotNumber;
    }
    // The raw value is a whole number: what the drive takes and the echo
    // gives back.
    *raw = std::round(d * mulOf(index));
    return Entry::Ok;
}

QString wireText(int index, double raw)
{
    // For a four-byte parameter 2147483648 goes out as "-2147483648" and 4294967295 as "-1".
    // Smaller and negative values, and parameters of another size, keep their own digits.
    const qint64 v = static_cast<qint64>(raw);
    // The exchange takes a signed 32-bit number: an unsigned 32-bit value of
    // 2^31 and more goes as its signed twin (the same 32 bits).
    if (is32Bit(index) && v > std::numeric_limits<qint32>::max() && v <= std::numeric_limits<quint32>::max())
        return QString::number(static_cast<qint32>(static_cast<quint32>(v)));
    return QString::number(v);
}

void markTransfer(int index, bool failed)
{
    up(UP::CommErrIndex, index) = failed ? kOne : kZero;
    SetTransferFailedMark(index, failed);
}

// Tests bit 0 of the flag number: 1 and 3 answer true, 2 answers false. A flag cell that is no
// whole number answers false.
bool neverWritten(int index)
{
    int f = 0;
    return parseCellInt(pd(PD::Flag, index), &f) && (f & 1);
}

} // namespace edit

using namespace edit;

// --- Shared steps -----------------------------------------------------------------

void ParaTable::restorePriorText()
{
    // PriorText belongs to the running entry only; without one it may hold another row's text.
    // Typing is left as it is, so the caller decides whether the entry goes on.
    if (Typing)
        StringGrid1.Cells(GridCol::Value, CurrentRow) = PriorText;
    TypedText.clear();
    TypedLength = 0;
}

// Drops an unfinished entry and puts the old text back. The text goes to CurrentRow, so this has
// to run before the current row moves.
void ParaTable::cancelTyping()
{
    if (Typing) {
        restorePriorText();
        Q_EMIT cellsChanged();
    }
    Typing = false;
}

void ParaTable::noteEdit()
{
    ++EditCount;
    SharedActions &s = SharedActions::instance();
    // Save concerns only a set that came from a file; edits to any other set are counted without
    // enabling it.
    if (App.FileLoaded && !s.ParaSaveOverWrite->isEnabled())
        s.setEnabled(s.ParaSaveOverWrite, true);
}

// Draws a raw value in the form now in force: current and voltage view first, then the row's
// hexadecimal mark, then the plain form. Only the plain form is divided here, so raw 1234 with
// factor 100 is formatted as 12.34; the other two formatters get the raw number.
void ParaTable::setValueCell(int row, int index, double raw)
{
    QString text;
    if (PopCVDisp->isChecked())
        text = FormatParaDisplay(numberText(raw), index);
    else if (up(UP::HexIndex, index) == kOne)
        text = u'h' + ValueToHexText(raw, index);
    else
        text = FormatParaValue(index, raw / mulOf(index));
    StringGrid1.Cells(GridCol::Value, row) = text;
}

int ParaTable::shownRowOf(int index)
{
    // The row count includes the header, and the search index starts at 0: ten grid rows give a
    // last index of 8. It is taken afresh because filters change the number of rows.
    LastGridIndex = StringGrid1.RowCount() - 2;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int g = FindGridRow(index) + 1;
        // The row found is checked against the parameter before it is trusted. A result of 0, the
        // header row, tells the caller that the view does not show the parameter.
        if (FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, g)) == index)
            return g;
        // Not below the last hit: once more from the top.
        GridSearchStart = 0;
    }
    return 0;
}

// --- Value changes -------------------------------------------------------------------

ParaTable::ValueChange::ValueChange(ParaTable &table) : m_table(table)
{
    // Only the outermost scope opens a change; scopes inside it join that one, so the rules see
    // all the values of a command together.
    if (m_table.m_changeDepth++ > 0)
        return;
    m_table.m_pushed = 0;
    m_table.m_change.emplace();
}

ParaTable::ValueChange::~ValueChange()
{
    // The depth is lowered and the change closed before afterValueChange() runs, so undo entries
    // pushed from there are not counted as part of the command that has just ended.
    if (--m_table.m_changeDepth > 0 || !m_table.m_change)
        return;
    const ValueChangeEffect effect = m_table.m_change->commit();
    m_table.m_change.reset();
    m_table.afterValueChange(effect);
}

void ParaTable::storeValue(int index, const QString &text, ValueOrigin origin)
{
    // A single store outside any scope gets a change of its own. The inner call then finds the
    // depth at 1 and goes straight to StoreValue.
    if (m_changeDepth == 0) {
        ValueChange change(*this);
        storeValue(index, text, origin);
        return;
    }
    StoreValue(index, text, origin);
}

void ParaTable::afterValueChange(const ValueChangeEffect &effect)
{
    // When no rule ran, the undo entries the command pushed already describe the step and stay as
    // they are.
    if (!effect.rulesApplied() || !Model.Parameters)
        return;
    // An undo or redo puts back an entry that holds the rows already.
    if (!m_undoing)
        recordSettingStep(effect, m_pushed);
    showRuleEffect(effect);
}

void ParaTable::afterShownChange(const ValueChangeEffect &effect)
{
    if (!Model.Parameters)
        return;
    // Zero, because no command pushed an undo entry for this change: there is none to replace,
    // only one to add.
    recordSettingStep(effect, 0);
    noteEdit();
    if (effect.rulesApplied()) {
        showRuleEffect(effect);
    } else {
        FillParaTable();
        Q_EMIT cellsChanged();
    }
}

// Makes one undo entry out of a step in which rules moved other rows. The entries the command
// pushed for itself are taken off first, then a single one is added that carries all the rows. If
// the command set row A and the rules moved B and C, A's own entry gives way to one for A carrying
// the old values of B and C, and one Undo restores all three.
void ParaTable::recordSettingStep(const ValueChangeEffect &effect, int pushedByCommand)
{
    if (effect.before.isEmpty())
        return;
    TParameters &p = *Model.Parameters;
    // The number pushed can exceed what is left, because PushUndoEntry trims to the undo depth;
    // hence the test for an empty list.
    for (int n = 0; n < pushedByCommand && !p.UndoVal.isEmpty(); ++n) {
        p.UndoVal.removeLast();
        if (!p.UndoComNo.isEmpty())
            p.UndoComNo.removeLast();
        // The carried list may be shorter than the value list until alignCarried() pads it, so an
        // item goes only when it is one too many.
        if (p.UndoCarried.size() > p.UndoVal.size())
            p.UndoCarried.removeLast();
    }
    // The entry is filed under the setting that started the rules or, where no rule ran, under the
    // first row that changed.
    const int main = effect.rulesApplied() ? effect.triggers.first().index : effect.before.first().first;
    // Every row the rules touched goes with it, moved or not: putting the
    // setting back runs them again.
    CarriedRows carried;
    QList<int> rows;
    for (const auto &[index, value] : effect.before)
        rows.append(index);
    for (int index : effect.governed)
        if (!rows.contains(index))
            rows.append(index);
    for (int index : std::as_const(rows))
        if (index != main)
            carried.append({pd(PD::ComNo, index), effect.valueBefore(index)});
    // The number goes in before the value because PushUndoEntry trims both lists together. With a
    // depth of 0, a number added afterwards would be left without its value.
    p.UndoComNo.append(pd(PD::ComNo, main));
    PushUndoEntry(effect.valueBefore(main), carried);
}

void ParaTable::showRuleEffect(const ValueChangeEffect &effect)
{
    // The rules set formats, divisors, limits and shipment values of other
    // rows: every row is drawn again, and the caption names the setting.
    FillParaTable();
    Caption = captionText();
    Q_EMIT captionChanged(Caption);
    // Refilling can leave fewer rows than before, so the current row is announced only if it is
    // still a data row.
    if (CurrentRow >= 1 && CurrentRow < StringGrid1.RowCount())
        Q_EMIT currentCellMoved(CurrentRow, false);
    QStringList outside;
    for (int i : effect.governed)
        if (const QString line = RowOutsideLimits(i); !line.isEmpty())
            outside.append(line);
    QString text = RuleResetText(effect);
    // No box appears when the rules reset nothing worth telling and each governed row is within
    // its limits.
    if (text.isEmpty() && outside.isEmpty())
        return;
    if (!outside.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + ValuesOutsideText();
    box(text, outside.isEmpty() ? MsgIcon::Information : MsgIcon::Warning,
        outside.isEmpty() ? QString() : ListedRows(outside));
}

// --- Typed value entry ---------------------------------------------------------------

void ParaTable::StringGrid1KeyPress(QChar key)
{
    if (!Model.Parameters || FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, CurrentRow)) < 0)
        return;
    static const QString kAccepted = QStringLiteral(",-.0123456789ABCDEFabcdefVv");
    // At most 12 characters are taken, a leading "h" included. That letter is accepted only as the
    // first one, which is where readEntry() looks for it.
    const bool accepted = (kAccepted.contains(key) && TypedLength < 12) ||
                          ((key == u'h' || key == u'H') && TypedLength == 0);
    if (!accepted)
        return;
    // The old text is saved at the first character only; saved later, it would be the partly typed
    // text, and Escape could not bring the value back.
    if (!Typing) {
        PriorText = StringGrid1.Cells(GridCol::Value, CurrentRow);
        Typing = true;
    }
    if (TypedLength == 0)
        TypedText.clear();
    TypedText += key;
    TypedLength = static_cast<int>(TypedText.size());
    StringGrid1.Cells(GridCol::Value, CurrentRow) = TypedText;
    Q_EMIT cellsChanged();
}

void ParaTable::StringGrid1KeyDown(int key)
{
    Clamped = false;
    switch (key) {
    case Qt::Key_Backspace:
        // Without typed text Backspace leaves the stored value's display alone. Removing the last
        // typed character leaves an empty cell, which Enter then answers with message 40.
        if (!TypedText.isEmpty()) {
            TypedText.chop(1);
            TypedLength = static_cast<int>(TypedText.size());
            StringGrid1.Cells(GridCol::Value, CurrentRow) = TypedText;
            Q_EMIT cellsChanged();
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commitValue();
        break;
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        cancelTyping();
        break;
    case Qt::Key_Delete:
        PopDefClick();
        break;
    default:
        break;
    }
}

void ParaTable::StringGrid1Click(int row)
{
    // The old text must return to the row being left, so this comes before CurrentRow changes.
    cancelTyping();
    if (row >= 1 && row < StringGrid1.RowCount())
        CurrentRow = row;
}

void ParaTable::StringGrid1ContextPopup()
{
    cancelTyping();
}

// Takes the current row's text into the model: reads it, limits it, sets the row's marks, records
// the old value for undo, stores the new one and redraws the cell. A text that cannot be read ends
// the method before anything is stored.
void ParaTable::commitValue()
{
    if (!Model.Parameters)
        return;
    const QString comNo = StringGrid1.Cells(GridCol::ComNo, CurrentRow);
    const int i = FindParameterIndex(comNo);
    if (i < 0) {
        cancelTyping();
        return;
    }
    // Opened before the value is stored and closed when the method returns, so the rules, and any
    // box they show, come after the cell, the marks and the typing state are settled.
    ValueChange change(*this);
    const bool cv = PopCVDisp->isChecked();
    double raw = 0;
    bool hexEntry = false;
    const QString shown = StringGrid1.Cells(GridCol::Value, CurrentRow);
    // A text nobody edited is the stored value as the view shows it: read
    // back, its rounding (amps and volts above all) would change the value.
    const bool edited = Typing && shown != PriorText;
    // For example, raw 1234 with factor 100 shown as 12.3 would come back as 1230. The stored
    // number is used directly instead, unless the stored text is no number.
    const bool unchanged = !edited && !shown.isEmpty() && parseCellNumber(up(UP::Value, i), &raw);
    switch (unchanged ? Entry::Ok : readEntry(shown, i, cv, &raw, &hexEntry)) {
    case Entry::Empty:
        box(40);
        // The next character starts a new entry.
        restorePriorText();
        Q_EMIT cellsChanged();
        return;
    case Entry::NotNumber:
        box(42);
        restorePriorText();
        Typing = false;
        Q_EMIT cellsChanged();
        return;
    case Entry::Ok:
        break;
    }

    // The flag is how the limiting reports back: it is cleared before the call so that an earlier
    // hit is not taken for this one, and cleared again once read. Clamped keeps the result until
    // the next key press.
    TableView.LimitHit = 0;
    const double v = LimitParaValue(numberText(raw), i);
    if (TableView.LimitHit) {
        Clamped = true;
        TableView.LimitHit = 0;
        box(41);
    }
    // A hexadecimal entry switches the row to hexadecimal display and a plain number switches it
    // back. An unedited text, or a plain number in the current and voltage view, leaves the mark
    // alone.
    if (hexEntry)
        up(UP::HexIndex, i) = kOne;
    else if (!cv && !unchanged)
        up(UP::HexIndex, i) = kZero;

    const int changed = UpdateChangedFlag(pd(PD::ComNo, i), v);
    StringGrid1.Cells(GridCol::Changed, CurrentRow) = changed == 1 ? Msg(30) : kNoMark;
    double old = 0;
    // The write mark is set only when the number differs from the stored one, or the stored text
    // is no number. The comparison needs the old value, so it comes before storeValue().
    if (!parseCellNumber(up(UP::Value, i), &old) || old != v)
        up(UP::WriteIndex, i) = kOne;

    Model.Parameters->UndoComNo.append(comNo);
    // PushUndo reads the old value from the model, so it must run before storeValue() overwrites
    // it, and after the parameter number has been added.
    PushUndo(i);
    storeValue(i, numberText(v));
    setValueCell(CurrentRow, i, v);
    noteEdit();

    if (QVLOption.ParaEnt.Checked() && CurrentRow < StringGrid1.RowCount() - 1) {
        // The move down comes after the value and mark cells are written, since those lines
        // address CurrentRow. On the last row the selection stays.
        ++CurrentRow;
        Q_EMIT currentCellMoved(CurrentRow, false);
    }
    TypedText.clear();
    TypedLength = 0;
    UpdateLimitColumns();
    Typing = false;
    Q_EMIT cellsChanged();
}

// --- Undo and redo -----------------------------------------------------------------------

namespace {

// Each line of `values` has its carried rows beside it.
void alignCarried(const QStringList &values, QList<CarriedRows> &carried)
{
    // The newest entry is at the end, so both trimming and padding work at the front. Three values
    // with one carried list get two empty lists ahead of it, and that list stays with the newest
    // value.
    while (carried.size() > values.size())
        carried.removeFirst();
    while (carried.size() < values.size())
        carried.prepend(CarriedRows());
}

} // namespace

// Records the value the model holds now. The caller adds the parameter's number first and stores
// the new value afterwards.
void ParaTable::PushUndo(int index)
{
    PushUndoEntry(up(UP::Value, index), CarriedRows());
}

void ParaTable::PushUndoEntry(const QString &value, const CarriedRows &carried)
{
    TParameters &p = *Model.Parameters;
    alignCarried(p.UndoVal, p.UndoCarried);
    p.UndoVal.append(value);
    p.UndoCarried.append(carried);
    // Counted so that recordSettingStep() can take these entries back if rules turn the command
    // into one larger step.
    if (m_changeDepth > 0)
        ++m_pushed;
    // Entries beyond the depth go, the oldest first.
    const int depth = qMax(0, UndoDepth);
    // With a depth of 3 the fourth entry pushes out the first. With 0 the entry just added goes
    // too, and Undo stays disabled.
    while (p.UndoVal.size() > depth) {
        p.UndoVal.removeFirst();
        p.UndoCarried.removeFirst();
        if (!p.UndoComNo.isEmpty())
            p.UndoComNo.removeFirst();
    }
    while (p.UndoComNo.size() > p.UndoVal.size())
        p.UndoComNo.removeFirst();
    UndoCount = static_cast<int>(p.UndoVal.size());
    setCommandEnabled(PopUndo, UndoCount > 0);
    // A new step starts from the present values, so the undone steps no longer fit and cannot be
    // redone.
    p.RedoComNo.clear();
    p.RedoVal.clear();
    p.RedoCarried.clear();
    RedoCount = 0;
    setCommandEnabled(PopRedo, false);
}

// Both directions share this code, with the source and target lists swapped. Undoing a change from
// 10 to 20 takes "10" from the undo lists, puts the present "20" on the redo lists and stores
// "10"; Redo does the reverse.
void ParaTable::undoOrRedo(bool undo)
{
    if (!Model.Parameters)
        return;
    TParameters &p = *Model.Parameters;
    QStringList &fromComNo = undo ? p.UndoComNo : p.RedoComNo;
    QStringList &fromVal = undo ? p.UndoVal : p.RedoVal;
    QList<CarriedRows> &fromCarried = undo ? p.UndoCarried : p.RedoCarried;
    QStringList &toComNo = undo ? p.RedoComNo : p.UndoComNo;
    QStringList &toVal = undo ? p.RedoVal : p.UndoVal;
    QList<CarriedRows> &toCarried = undo ? p.RedoCarried : p.UndoCarried;
    if (!(undo ? PopUndo : PopRedo)->isEnabled() || fromComNo.isEmpty() || fromVal.isEmpty())
        return;
    cancelTyping();
    // The entry holds every row of its step: it is put back as it is, in
    // one change of values, and it records no entry of its own.
    const auto putBack = [&] {
        // The change belongs to the lambda so that it is committed when the lambda returns, while
        // m_undoing is still true. Committed later, its rules would record a new entry and wipe
        // the redo lists.
        ValueChange change(*this);
        alignCarried(fromVal, fromCarried);
        alignCarried(toVal, toCarried);
        const QString comNo = fromComNo.takeLast();
        const QString value = fromVal.takeLast();
        const CarriedRows carried = fromCarried.takeLast();
        const int i = FindParameterIndex(comNo);
        // An entry whose parameter the present set does not know is used up without going to the
        // other side.
        if (i < 0)
            return;
        toComNo.append(comNo);
        // The present values, the carried rows' included, are collected before the first
        // storeValue(), or the opposite step would save the restored values.
        toVal.append(up(UP::Value, i));
        CarriedRows back;
        for (const auto &[rowComNo, rowValue] : carried)
            if (const int j = FindParameterIndex(rowComNo); j >= 0)
                back.append({rowComNo, up(UP::Value, j)});
        toCarried.append(back);
        storeValue(i, value);
        for (const auto &[rowComNo, rowValue] : carried)
            storeValue(FindParameterIndex(rowComNo), rowValue);
        double v = 0;
        parseCellNumber(value, &v);
        const int changed = UpdateChangedFlag(pd(PD::ComNo, i), v);
        // The row may lie above the last search hit, so the search starts from the top.
        GridSearchStart = 0;
        // A parameter that the view does not show is restored all the same.
        const int g = shownRowOf(i);
        if (g > 0) {
            CurrentRow = g;
            setValueCell(g, i, v);
            StringGrid1.Cells(GridCol::Changed, g) = changed == 1 ? Msg(30) : kNoMark;
            Q_EMIT currentCellMoved(g, false);
        }
        noteEdit();
    };
    m_undoing = true;
    putBack();
    m_undoing = false;
    // The lists have changed length inside the lambda, so the counts and the two commands are
    // brought back in line with them here.
    UndoCount = static_cast<int>(p.UndoComNo.size());
    RedoCount = static_cast<int>(p.RedoComNo.size());
    setCommandEnabled(PopUndo, UndoCount > 0);
    setCommandEnabled(PopRedo, RedoCount > 0);
    UpdateLimitColumns();
    Q_EMIT cellsChanged();
    Q_EMIT focusGrid();
}

void ParaTable::PopUndoClick()
{
    undoOrRedo(true);
}

void ParaTable::PopRedoClick()
{
    undoOrRedo(false);
}

void ParaTable::ClearUndoRedo()
{
    setCommandEnabled(PopUndo, false);
    setCommandEnabled(PopRedo, false);
    // The depth option is taken over here, at the moment the lists are empty, so no existing entry
    // has to be trimmed to a new depth.
    UndoDepth = QVLOption.UndoMaxSet.Position;
    UndoCount = 0;
    RedoCount = 0;
    if (Model.Parameters) {
        TParameters &p = *Model.Parameters;
        p.UndoComNo.clear();
        p.UndoVal.clear();
        p.RedoComNo.clear();
        p.RedoVal.clear();
        p.UndoCarried.clear();
        p.RedoCarried.clear();
    }
}

// --- Shipment ---------------------------------------------------------------------------

void ParaTable::PopDefClick()
{
    // Puts the shipment value back into each selected row that the grid shows. All rows share one
    // change, so the rules run once, after the last row. Each row that differs pushes its own undo
    // entry; if rules apply, those entries are merged into one.
    if (!Model.Parameters)
        return;
    cancelTyping();
    ValueChange change(*this);
    LastGridIndex = StringGrid1.RowCount() - 2;
    GridSearchStart = 0;
    MarkSelectedRows();
    bool restored = false;
    for (int r = 1; r <= LastGridIndex + 1; ++r) {
        const int i = FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, r));
        if (i < 0)
            continue;
        if (up(UP::SelectIndex, i) != kOne && up(UP::OneSelectIndex, i) != kOne)
            continue;
        // The one-time mark is removed before the shipment value is read, so a row skipped for an
        // unreadable value does not keep it.
        up(UP::OneSelectIndex, i) = kZero;
        double s = 0;
        // A shipment value that is no number (message 32 told why) leaves
        // the parameter as it is.
        if (!parseCellNumber(GetShipmentValue(pd(PD::ComNo, i)), &s))
            continue;
        // Any fraction is cut off, not rounded: 12.9 becomes 12 and -12.9 becomes -12.
        s = std::trunc(s);
        double current = 0;
        // A row that already holds its shipment value gets no undo entry, no write mark and no
        // edit count, but its changed mark is still cleared below.
        if (!parseCellNumber(up(UP::Value, i), &current) || current != s) {
            up(UP::WriteIndex, i) = kOne;
            Model.Parameters->UndoComNo.append(pd(PD::ComNo, i));
            PushUndo(i);
            storeValue(i, numberText(s), ValueOrigin::Shipment);
            noteEdit();
            restored = true;
        }
        up(UP::ChangeIndex, i) = kZero;
        StringGrid1.Cells(GridCol::Changed, r) = kNoMark;
        setValueCell(r, i, s);
    }
    clearOneSelect();
    if (restored)
        UpdateLimitColumns();
    Q_EMIT cellsChanged();
    Q_EMIT focusGrid();
}

// --- Copy ---------------------------------------------------------------------------------

QString ParaTable::copyText() const
{
    // The selection is clipped to the grid, and the rows start at 1 because the header is added
    // separately. Selecting rows 3 to 5 gives four lines: the header and three rows.
    const int left = qMax(0, Selection.left);
    const int right = qMin(GridCol::Count - 1, Selection.right);
    const int top = qMax(1, Selection.top);
    const int bottom = qMin(StringGrid1.RowCount() - 1, Selection.bottom);
    const bool shipment = QVLOption.ParaShipment.Checked();
    QList<int> columns;
    for (int c = left; c <= right; ++c) {
        // The title leads every line; the shipment column only while shown.
        if (c == GridCol::Title || (c == GridCol::Shipment && !shipment))
            continue;
        columns.append(c);
    }
    auto line = [&](int row) {
        QStringList cells{StringGrid1.Cells(GridCol::Title, row)};
        for (int c : columns)
            cells.append(StringGrid1.Cells(c, row));
        return cells.join(u'\t') + QStringLiteral("\r\n");
    };
    QString text = line(0);
    for (int r = top; r <= bottom; ++r)
        text += line(r);
    return text;
}

void ParaTable::PopCopyClick()
{
    CopyBuffer = copyText();
    // The cast gives null when the program runs without a GUI application, as under a plain
    // QCoreApplication; the text is then only in CopyBuffer.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        gui->clipboard()->setText(CopyBuffer);
}

// --- Find ---------------------------------------------------------------------------------

QString ParaTable::ShowFindDialog()
{
    FindPos = 0;
    // A value cell's text without the blanks of its field.
    const QString text = StringGrid1.Cells(Selection.left, Selection.top).trimmed();
    Q_EMIT findDialogRequested(text);
    return text;
}

bool ParaTable::FindDialog1Find(const QString &text, bool matchCase, bool wholeWord)
{
    const QString all = DummyList.join(u'\n');
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    qsizetype from = qMax(0, FindPos);
    while (!text.isEmpty() && from <= all.size()) {
        const qsizetype pos = all.indexOf(text, from, cs);
        if (pos < 0)
            break;
        // Moving on by one character, not by the length of the hit, lets a rejected match be
        // followed by one that overlaps it, and makes sure the loop ends.
        from = pos + 1;
        if (wholeWord) {
            const qsizetype end = pos + text.size();
            // Both neighbours are checked, and the ends of the text count as word limits. "12" is
            // not found in "123" or "A_12", but it is in "12,5".
            if ((pos > 0 && isWordChar(all[pos - 1])) || (end < all.size() && isWordChar(all[end])))
                continue;
        }
        const int line = static_cast<int>(all.left(pos).count(u'\n'));
        const QString comNo = DummyList.value(line).section(u',', 0, 0);
        int row = line + 1;
        if (comNo.isEmpty() || StringGrid1.Cells(GridCol::ComNo, row) != comNo) {
            // The list names a row that the grid does not show there.
            const int i = FindParameterIndex(comNo);
            GridSearchStart = 0;
            row = i >= 0 ? shownRowOf(i) : 0;
            if (row == 0)
                continue;
        }
        // The next search continues behind this hit. A search without a hit leaves the position
        // unchanged.
        FindPos = static_cast<int>(pos + text.size());
        cancelTyping();
        CurrentRow = row;
        Q_EMIT currentCellMoved(row, true);
        Q_EMIT cellsChanged();
        return true;
    }
    showMessage(Msg(45), Model.MsgBoxCaption, MsgIcon::Error, MsgButtons::Ok, Placement::mainWindow());
    return false;
}

void ParaTable::FindDialog1Close()
{
    Q_EMIT focusGrid();
}

// --- Parameter help -----------------------------------------------------------------------

void ParaTable::PopParaHelpClick(bool doubleClick, int column)
{
    if (doubleClick && column == GridCol::Blind)
        return;
    if (!Model.Parameters)
        return;
    const QString comNo = StringGrid1.Cells(GridCol::ComNo, CurrentRow);
    if (FindParameterIndex(comNo) < 0)
        return;
    const inverter &inv = Model.CurrentInverter;
    QString value, text;
    QString help = QStringLiteral("0");
    // The text of the Help item is preferred to its value, and "0" stands when neither is given.
    // Only "1" changes the topic asked for below.
    if (GetXmlPara(QStringLiteral("Help"), inv.TypeForm, inv.CpuVer, &value, &text) == 1) {
        const QString given = !text.trimmed().isEmpty() ? text.trimmed() : value.trimmed();
        if (!given.isEmpty())
            help = given;
    }

    QString file;
    if (!App.ParaHelpFilePath.isEmpty()) {
        // The configured path is tried first. If no file is there, the same file name is looked
        // for in the type folder, and message 118 follows when both fail.
        const QString direct = findPathNoCase(App.ParaHelpFilePath);
        if (QFileInfo(direct).isFile()) {
            file = direct;
        } else if (!App.TypeFolder.isEmpty()) {
            const QString inType =
                findPathNoCase(App.TypeFolder + u'/' + QFileInfo(App.ParaHelpFilePath).fileName());
            if (QFileInfo(inType).isFile())
                file = inType;
        }
    }
    if (file.isEmpty()) {
        box(118);
        return;
    }

    // The older help format addresses a parameter by its number.
    const HelpTopic topic = QVLOption.WinHelpSlct.Checked()
                                ? HelpTopic{comNo, QString()}
                                : parameterHelpTopic(inv.TypeForm, StringGrid1.Cells(GridCol::Title, CurrentRow),
                                                     help == QLatin1String("1"));
    // The viewer is a callable that may be unset; the request then ends here without a message.
    if (ShowHelp)
        ShowHelp(file, topic.page, topic.anchor);
}

} // namespace qvl
