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

QString &up(int col, int index)
{
    return Model.Parameters->UPara.Cells(col, index + 1);
}

QString &pd(int col, int index)
{
    return Model.Parameters->ParaDat.Cells(col, index + 1);
}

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

Entry readEntry(const QString &text, int index, bool cvView, double *raw, bool *hexEntry)
{
    *hexEntry = false;
    if (text.isEmpty())
        return Entry::Empty;
    const QString t = trimBlanks(text);
    if (t.startsWith(u'h') || t.startsWith(u'H')) {
        const QString digits = t.mid(1);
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
        const qsizetype at = number.indexOf(current ? u'A' : u'V');
        if (at >= 0)
            number.remove(at, 1);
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
    if (Typing)
        StringGrid1.Cells(GridCol::Value, CurrentRow) = PriorText;
    TypedText.clear();
    TypedLength = 0;
}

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
    if (App.FileLoaded && !s.ParaSaveOverWrite->isEnabled())
        s.setEnabled(s.ParaSaveOverWrite, true);
}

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
    LastGridIndex = StringGrid1.RowCount() - 2;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int g = FindGridRow(index) + 1;
        if (FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, g)) == index)
            return g;
        // Not below the last hit: once more from the top.
        GridSearchStart = 0;
    }
    return 0;
}

// --- Value changes -------------------------------------------------------------------

ParaTable::ValueChange::ValueChange(ParaTable &table, bool keepGiven) : m_table(table)
{
    if (m_table.m_changeDepth++ == 0)
        m_table.m_keepGiven = keepGiven;
}

ParaTable::ValueChange::~ValueChange()
{
    if (--m_table.m_changeDepth == 0)
        m_table.applyValueRules();
}

void ParaTable::storeValue(int index, const QString &text)
{
    if (!Model.Parameters || index < 0 || index > Model.ParaLastIndex)
        return;
    QString &cell = up(UP::Value, index);
    double before = 0;
    double after = 0;
    const bool same = cell == text || (parseCellNumber(cell, &before) && parseCellNumber(text, &after) &&
                                       before == after);
    cell = text;
    m_given.append({index, text});
    if (!same && !m_changedIndexes.contains(index))
        m_changedIndexes.append(index);
    if (m_changeDepth == 0)
        applyValueRules();
}

void ParaTable::applyValueRules()
{
    const QList<int> changed = std::exchange(m_changedIndexes, {});
    const QList<std::pair<int, QString>> given = std::exchange(m_given, {});
    const bool keepGiven = std::exchange(m_keepGiven, false);
    if (changed.isEmpty() || !Model.Parameters)
        return;
    QList<int> touched;
    for (int i : changed)
        CapFileRuleSet(pd(PD::ComNo, i), &touched);
    if (touched.isEmpty())
        return;
    if (keepGiven) {
        for (const auto &[i, text] : given) {
            if (touched.contains(i) && !changed.contains(i))
                up(UP::Value, i) = text;
        }
    }
    // The rules set formats, divisors, limits and shipment values of other
    // rows: every row is drawn again, and the caption names the setting.
    FillParaTable();
    Caption = captionText();
    Q_EMIT captionChanged(Caption);
    if (CurrentRow >= 1 && CurrentRow < StringGrid1.RowCount())
        Q_EMIT currentCellMoved(CurrentRow, false);
    QStringList outside;
    for (int i : std::as_const(touched))
        if (const QString line = RowOutsideLimits(i); !line.isEmpty())
            outside.append(line);
    if (!outside.isEmpty())
        box(ValuesOutsideText(), MsgIcon::Warning, ListedRows(outside));
}

// --- Typed value entry ---------------------------------------------------------------

void ParaTable::StringGrid1KeyPress(QChar key)
{
    if (!Model.Parameters || FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, CurrentRow)) < 0)
        return;
    static const QString kAccepted = QStringLiteral(",-.0123456789ABCDEFabcdefVv");
    const bool accepted = (kAccepted.contains(key) && TypedLength < 12) ||
                          ((key == u'h' || key == u'H') && TypedLength == 0);
    if (!accepted)
        return;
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
    cancelTyping();
    if (row >= 1 && row < StringGrid1.RowCount())
        CurrentRow = row;
}

void ParaTable::StringGrid1ContextPopup()
{
    cancelTyping();
}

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
    ValueChange change(*this);
    const bool cv = PopCVDisp->isChecked();
    double raw = 0;
    bool hexEntry = false;
    const QString shown = StringGrid1.Cells(GridCol::Value, CurrentRow);
    // A text nobody edited is the stored value as the view shows it: read
    // back, its rounding (amps and volts above all) would change the value.
    const bool edited = Typing && shown != PriorText;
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

    TableView.LimitHit = 0;
    const double v = LimitParaValue(numberText(raw), i);
    if (TableView.LimitHit) {
        Clamped = true;
        TableView.LimitHit = 0;
        box(41);
    }
    if (hexEntry)
        up(UP::HexIndex, i) = kOne;
    else if (!cv && !unchanged)
        up(UP::HexIndex, i) = kZero;

    const int changed = UpdateChangedFlag(pd(PD::ComNo, i), v);
    StringGrid1.Cells(GridCol::Changed, CurrentRow) = changed == 1 ? Msg(30) : kNoMark;
    double old = 0;
    if (!parseCellNumber(up(UP::Value, i), &old) || old != v)
        up(UP::WriteIndex, i) = kOne;

    Model.Parameters->UndoComNo.append(comNo);
    PushUndo(i);
    storeValue(i, numberText(v));
    setValueCell(CurrentRow, i, v);
    noteEdit();

    if (QVLOption.ParaEnt.Checked() && CurrentRow < StringGrid1.RowCount() - 1) {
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

void ParaTable::PushUndo(int index)
{
    TParameters &p = *Model.Parameters;
    p.UndoVal.append(up(UP::Value, index));
    // Entries beyond the depth go, the oldest first.
    const int depth = qMax(0, UndoDepth);
    while (p.UndoVal.size() > depth) {
        p.UndoVal.removeFirst();
        if (!p.UndoComNo.isEmpty())
            p.UndoComNo.removeFirst();
    }
    while (p.UndoComNo.size() > p.UndoVal.size())
        p.UndoComNo.removeFirst();
    UndoCount = static_cast<int>(p.UndoVal.size());
    setCommandEnabled(PopUndo, UndoCount > 0);
    p.RedoComNo.clear();
    p.RedoVal.clear();
    RedoCount = 0;
    setCommandEnabled(PopRedo, false);
}

void ParaTable::undoOrRedo(bool undo)
{
    if (!Model.Parameters)
        return;
    TParameters &p = *Model.Parameters;
    QStringList &fromComNo = undo ? p.UndoComNo : p.RedoComNo;
    QStringList &fromVal = undo ? p.UndoVal : p.RedoVal;
    QStringList &toComNo = undo ? p.RedoComNo : p.UndoComNo;
    QStringList &toVal = undo ? p.RedoVal : p.UndoVal;
    if (!(undo ? PopUndo : PopRedo)->isEnabled() || fromComNo.isEmpty() || fromVal.isEmpty())
        return;
    cancelTyping();
    ValueChange change(*this);
    const QString comNo = fromComNo.takeLast();
    const QString value = fromVal.takeLast();
    const int i = FindParameterIndex(comNo);
    if (i >= 0) {
        toComNo.append(comNo);
        toVal.append(up(UP::Value, i));
        storeValue(i, value);
        double v = 0;
        parseCellNumber(value, &v);
        const int changed = UpdateChangedFlag(pd(PD::ComNo, i), v);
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
    }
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
    UndoDepth = QVLOption.UndoMaxSet.Position;
    UndoCount = 0;
    RedoCount = 0;
    if (Model.Parameters) {
        TParameters &p = *Model.Parameters;
        p.UndoComNo.clear();
        p.UndoVal.clear();
        p.RedoComNo.clear();
        p.RedoVal.clear();
    }
}

// --- Shipment ---------------------------------------------------------------------------

void ParaTable::PopDefClick()
{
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
        up(UP::OneSelectIndex, i) = kZero;
        double s = 0;
        // A shipment value that is no number (message 32 told why) leaves
        // the parameter as it is.
        if (!parseCellNumber(GetShipmentValue(pd(PD::ComNo, i)), &s))
            continue;
        s = std::trunc(s);
        double current = 0;
        if (!parseCellNumber(up(UP::Value, i), &current) || current != s) {
            up(UP::WriteIndex, i) = kOne;
            Model.Parameters->UndoComNo.append(pd(PD::ComNo, i));
            PushUndo(i);
            storeValue(i, numberText(s));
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
        from = pos + 1;
        if (wholeWord) {
            const qsizetype end = pos + text.size();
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
    if (GetXmlPara(QStringLiteral("Help"), inv.TypeForm, inv.CpuVer, &value, &text) == 1) {
        const QString given = !text.trimmed().isEmpty() ? text.trimmed() : value.trimmed();
        if (!given.isEmpty())
            help = given;
    }

    QString file;
    if (!App.ParaHelpFilePath.isEmpty()) {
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
    if (ShowHelp)
        ShowHelp(file, topic.page, topic.anchor);
}

} // namespace qvl
