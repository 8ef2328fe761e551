/*
 * Shows the parameter model as a text grid and lets the user switch views, number formats and
 * marks on it. The model holds raw values and "1"/"0" marks by parameter; FillParaTable rebuilds
 * the grid from them and picks the rows by which view actions are checked, so a view command sets
 * its action and row count first and refills afterwards. InitParaTable resets views, marks and
 * undo for a set before its first fill. Grid rows lead back to the model through their ComNo text,
 * because a filtered grid row is not the parameter's index. The table's signals pass refreshes on
 * to the other forms.
 */
#include "table/ParaTable.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>

#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "identify/AulTimeUnit.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "model/WaitCursor.h"
#include "monitor/RatedValues.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "state/ShownSetNotice.h"

namespace qvl {

namespace {

// The table that instance() hands out, null while there is none. The constructor sets it without
// looking at an earlier value, so the table built last is the current one.
ParaTable *g_table = nullptr;

const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

// The two ratio sets, with and without the shipment column.
constexpr std::array<float, GridCol::Count> kWithShipment{0.07f, 0.08f, 0.34f, 0.07f, 0.07f,
                                                          0.07f, 0.07f, 0.07f, 0.08f, 0.07f};
// Both sets add up to 0.99, so the widths cut from them leave about one percent of the client
// width unused. The 0.0 belongs to the shipment column, whose share is spread over the other
// columns here.
constexpr std::array<float, GridCol::Count> kWithoutShipment{0.08f, 0.09f, 0.33f, 0.08f, 0.0f,
                                                             0.08f, 0.08f, 0.08f, 0.09f, 0.08f};

StringGrid &up()
{
    return Model.Parameters->UPara;
}
// `index` counts parameters from 0 while the model's cells keep parameter 0 in row 1, hence the +
// 1 here and in upCell(). Model.Parameters must not be null; the accessors do not check it, so
// callers do.
const QString &pdCell(int col, int index)
{
    return Model.Parameters->ParaDat.Cells(col, index + 1);
}
const QString &upCell(int col, int index)
{
    return Model.Parameters->UPara.Cells(col, index + 1);
}

// A number of a cell; empty or unreadable counts as 0 (the load has checked
// the type data, so this only guards values from elsewhere).
double cellNumber(const QString &text)
{
    double v = 0;
    return parseCellNumber(text, &v) ? v : 0.0;
}

// A limit column's number (UPara HValue or LValue) as the row can hold it.
double heldLimit(int col, int index)
{
    // The result is still a raw number: the decimal view divides it by mulOf(), the hexadecimal
    // view uses it as it is.
    return cellNumber(HeldLimitText(index, upCell(col, index)));
}

// The divisor of a parameter; never 0.
int mulOf(int index)
{
    int m = 1;
    // A divisor that cannot be read counts as 1 just like a 0, so the raw value is then shown
    // unscaled and no caller divides by zero.
    if (!parseCellInt(pdCell(PD::Mul, index), &m) || m == 0)
        return 1;
    return m;
}

void warn(int message)
{
    showMessage(Msg(message), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, Placement::mainWindow());
}

} // namespace

// The last element text of the numbered value properties ("AUL_Val1" ...
// "AUL_Val8") whose Value equals `value`.
QString matchingValueText(const QString &prefix, int value, bool withCapacity)
{
    const inverter &inv = Model.CurrentInverter;
    QString found;
    // The loop does not stop at a match: if numbers 2 and 5 both carry the value, the text of
    // number 5 is returned. Numbers that are not found, or whose attribute is no whole number, are
    // passed over.
    for (int n = 1; n <= 8; ++n) {
        QString attr, text;
        const QString name = prefix + QString::number(n);
        const int r = withCapacity ? GetXmlCapaPara(name, inv.TypeForm, inv.CpuVer, inv.CapaForm, &attr, &text)
                                   : GetXmlPara(name, inv.TypeForm, inv.CpuVer, &attr, &text);
        int v = 0;
        if (r == 1 && parseCellInt(attr, &v) && v == value)
            found = text;
    }
    return found;
}

// The AUL or time-unit text of the caption: empty when the type has no such
// property, the inhibited text when none of its values matches.
QString DriveSettingText(const QString &property, const QString &prefix, bool withCapacity, const QString &inhibited)
{
    const inverter &inv = Model.CurrentInverter;
    QString comNo;
    if (GetXmlPara(property, inv.TypeForm, inv.CpuVer, nullptr, &comNo) != 1)
        return QString();
    QString text;
    // The property's element text names the parameter to look at, and its raw value, not the shown
    // one, is compared. An unknown parameter or an unreadable value leaves `text` empty, so it
    // ends in the inhibited text too.
    const int i = FindParameterIndex(comNo);
    int value = 0;
    if (i >= 0 && parseCellInt(upCell(UP::Value, i), &value))
        text = matchingValueText(prefix, value, withCapacity);
    return text.isEmpty() ? inhibited : text;
}

ParaTable::ParaTable()
{
    // What changes values outside the table's own commands shows here.
    setShownChangeHandler([this](const ValueChangeEffect &effect) { afterShownChange(effect); });
    // The table keeps pointers to the shared actions instead of actions of its own, so the checked
    // states that FillParaTable reads are the shared ones.
    SharedActions &s = SharedActions::instance();
    PopChgDisp = s.PopChgDisp2;
    PopBlind = s.PopBlind2;
    PopDisp = s.PopDisp2;
    PopCVDisp = s.PopCVDisp2;
    PopQuick = s.PopQuick2;
    PopSlct = s.PopSlct2;
    PopSlctUnlock = s.PopSlctUnlock2;
    PopHexDisp = s.PopHexDisp2;
    PopDecDisp = s.PopDecDisp2;
    PopFind = s.PopFind2;
    PopUndo = s.PopUndo2;
    PopRedo = s.PopRedo2;
    ColumnRatios = kWithoutShipment;
    g_table = this;
    // Whatever the grid shows anew, the other forms of the set follow.
    ShownSetNotice &notice = ShownSetNotice::instance();
    connect(this, &ParaTable::gridReset, &notice, &ShownSetNotice::send);
    connect(this, &ParaTable::cellsChanged, &notice, &ShownSetNotice::send);
    connect(this, &ParaTable::captionChanged, &notice, &ShownSetNotice::send);
}

ParaTable::~ParaTable()
{
    // Only the current table clears the pointer and the handler. If a later table has taken both
    // over, destroying the earlier one must leave them alone; otherwise the handler has to go,
    // because it captures `this`.
    if (g_table == this) {
        g_table = nullptr;
        setShownChangeHandler(nullptr);
    }
}

ParaTable *ParaTable::instance()
{
    return g_table;
}

void ParaTable::setCommandEnabled(QAction *action, bool enabled)
{
    SharedActions::instance().setEnabled(action, enabled);
}

void ParaTable::setViewOn(QAction *action, bool on)
{
    action->setChecked(on);
    // The current/voltage view is also kept in TableView, so it has to be switched through this
    // method; calling setChecked() on the action alone would leave the two in disagreement.
    if (action == PopCVDisp)
        TableView.PopCVDisp = on;
}

void ParaTable::setQuickEnabled(bool enabled)
{
    setCommandEnabled(PopQuick, enabled);
}

void ParaTable::setFindEnabled(bool enabled)
{
    setCommandEnabled(PopFind, enabled);
}

// --- Refresh -----------------------------------------------------------------

void ParaTable::InitParaTable(bool useBlindList, bool keepBlindFlags, bool keepWriteFlags)
{
    if (!Model.Parameters)
        return;
    // 1. Every view off.
    setViewOn(PopChgDisp, false);
    setCommandEnabled(PopChgDisp, true);
    setViewOn(PopBlind, false);
    setCommandEnabled(PopBlind, true);
    setViewOn(PopQuick, false);
    setQuickEnabled(true);
    setViewOn(PopCVDisp, false);
    // With the current/voltage view off, hexadecimal and decimal work again.
    setCommandEnabled(PopHexDisp, true);
    setCommandEnabled(PopDecDisp, true);
    setCommandEnabled(PopCVDisp, !MainData.ListBuff.isEmpty());
    // 2. Nothing to undo.
    setCommandEnabled(PopUndo, false);
    setCommandEnabled(PopRedo, false);

    // 3. The blind view of the type's list, else of the file just read.
    Model.BlindMode = false;
    if (useBlindList) {
        // LoadBlindPreset turns BlindMode on only once it has read a list with at least one line.
        // While it is still off afterwards, the blind count already in the model decides, so the
        // type's list takes precedence over that count.
        if (QVLOption.ParaDisp.Checked())
            LoadBlindPreset();
        if (!Model.BlindMode && Model.BlindCount > 0) {
            Model.BlindMode = true;
            BlindRowCount = Model.BlindCount;
        }
    }

    // 4. Without a blind view every mark starts afresh.
    TParameters &p = *Model.Parameters;
    if (!Model.BlindMode) {
        // Parameter i sits at i + 1, so the size is one more than the number of parameters: with
        // DispLastIndex 9 there are ten parameters at positions 1 to 10 and the vector needs 11
        // elements.
        if (p.BlindSnapshot.size() < static_cast<size_t>(Model.DispLastIndex + 2))
            p.BlindSnapshot.resize(static_cast<size_t>(Model.DispLastIndex + 2));
        for (int i = 0; i <= Model.DispLastIndex; ++i) {
            const int r = i + 1;
            p.UPara.Cells(UP::SelectIndex, r) = kZero;
            p.UPara.Cells(UP::ChangeIndex, r) = kZero;
            p.UPara.Cells(UP::HexIndex, r) = kZero;
            if (!keepWriteFlags)
                p.UPara.Cells(UP::WriteIndex, r) = kZero;
            if (!keepBlindFlags)
                p.UPara.Cells(UP::BlindIndex, r) = kZero;
            // The snapshot is cleared even when keepBlindFlags leaves the marks themselves. For a
            // type with a PARA_DISP list, ConfirmSaveBlindPreset therefore sees the kept marks as
            // differing from the saved state.
            p.BlindSnapshot[static_cast<size_t>(r)] = kZero;
        }
    }

    // 5. The blind view's commands.
    setViewOn(PopBlind, Model.BlindMode);
    setCommandEnabled(PopDisp, Model.BlindMode);
    if (Model.BlindMode)
        setQuickEnabled(false);

    // 6. Undo starts empty.
    UndoDepth = QVLOption.UndoMaxSet.Position;
    UndoCount = 0;
    RedoCount = 0;
    p.UndoComNo.clear();
    p.UndoVal.clear();
    p.RedoComNo.clear();
    p.RedoVal.clear();
    p.UndoCarried.clear();
    p.RedoCarried.clear();
    // A new set has no unsaved changes; a transfer or list merge refreshes
    // the same set, whose changes are still unsaved.
    if (!keepWriteFlags)
        EditCount = 0;

    // 7 - 9.
    FillParaTable();
    Caption = captionText();
    Q_EMIT captionChanged(Caption);
    // BuildFindList only appends and reads the grid, so the list is emptied first and built after
    // FillParaTable.
    DummyList.clear();
    BuildFindList();
}

QString ParaTable::captionText() const
{
    const inverter &inv = Model.CurrentInverter;
    // With both settings present the parts join as "T C (V) A, B" without the blank between type
    // and capacity, that is "TC (V) A, B" after the message text. Without the first setting the
    // comma goes too and " B" follows the bracket directly.
    QString caption = Msg(20) + u' ' + inv.TypeForm + inv.CapaForm + QStringLiteral(" (") + inv.CpuVer + u')';
    const QString aul =
        DriveSettingText(QStringLiteral("AUL"), QStringLiteral("AUL_Val"), true, QStringLiteral("AUL=Inhibited"));
    const QString unit = DriveSettingText(QStringLiteral("TimeUnit"), QStringLiteral("TimeUnit_Val"), false,
                                     QStringLiteral("F519=Inhibited"));
    if (!aul.isEmpty())
        caption += u' ' + aul;
    if (!unit.isEmpty())
        caption += (aul.isEmpty() ? QString() : QStringLiteral(",")) + u' ' + unit;
    return caption;
}

void ParaTable::FillParaTable()
{
    if (!Model.Parameters)
        return;
    // Every refresh rewrites the value cells: an entry being typed ends
    // first, so that neither Esc nor Enter brings back a value of the set
    // before the refresh.
    cancelTyping();
    // A setting changed outside the value store is not shown.
    VerifyRuleTriggers();
    WaitCursor wait;
    // Grid positions found before the refill no longer hold, so FindGridRow has to start from the
    // top again.
    GridSearchStart = 0;
    const bool changedOnly = PopChgDisp->isChecked();
    const bool blind = PopBlind->isChecked();
    const bool quick = PopQuick->isChecked();
    const bool cv = PopCVDisp->isChecked();

    // 1. Rows by the first view that is on.
    int rows = Model.DispLastIndex + 2;
    if (changedOnly)
        rows = ChangedRowCount + 1;
    else if (blind)
        rows = BlindRowCount + 1;
    else if (quick)
        rows = Model.QuickCount + 1;
    // Rows that no parameter fills stay empty.
    StringGrid1.clear();
    // This count is provisional, since hidden parameters are not known yet. The loop below adds
    // rows when it runs out of them, and the minimum of 2 keeps one empty row under the headings
    // when nothing is shown.
    StringGrid1.setRowCount(qMax(rows, 2));

    // 2. Headings.
    static const int kHeadings[GridCol::Count] = {21, 22, 23, 25, 139, 26, 27, 28, 140, 141};
    for (int c = 0; c < GridCol::Count; ++c)
        StringGrid1.Cells(c, 0) = Msg(kHeadings[c]);

    // 3. One row per shown parameter.
    const QString msgChanged = Msg(30);
    const QString noMark = QStringLiteral("      ");
    std::optional<RatedBase> rated;
    int r = 1;
    for (int i = 0; i <= Model.DispLastIndex; ++i) {
        const bool isChanged = upCell(UP::ChangeIndex, i) == kOne;
        const bool isBlind = upCell(UP::BlindIndex, i) == kOne;
        if (changedOnly && !blind && !isChanged)
            continue;
        if (blind && !changedOnly && !isBlind)
            continue;
        // The changed and blind views combine as an intersection: with both on, a parameter needs
        // both marks, with one on it needs just that one. PopChgDispClick and PopBlindClick count
        // their rows by the same rule.
        if (changedOnly && blind && (!isChanged || !isBlind))
            continue;
        if (quick && pdCell(PD::Quick, i) == kZero)
            continue;
        const QString &comNo = pdCell(PD::ComNo, i);
        const double value = cellNumber(upCell(UP::Value, i));
        // This comes after the view filters but before the hidden test, so hidden parameters that
        // pass the filters go through it as well. The Changed column shows this result, not the
        // mark read into isChanged above.
        const int changed = UpdateChangedFlag(comNo, value);
        if (IsParaHidden(i))
            continue;
        if (r >= StringGrid1.RowCount())
            StringGrid1.setRowCount(r + 1);

        const int mul = mulOf(i);
        const bool hex = upCell(UP::HexIndex, i) == kOne;
        StringGrid1.Cells(GridCol::Title, r) = pdCell(PD::FTitle, i);
        StringGrid1.Cells(GridCol::ComNo, r) = comNo;
        StringGrid1.Cells(GridCol::Name, r) = pdCell(PD::FName, i);

        const QString &valueText = upCell(UP::Value, i);
        // The current/voltage view goes before the hexadecimal mark, so a marked row shows
        // hexadecimal again once that view is off. Hexadecimal takes the raw value and decimal the
        // divided one: raw 6000 with divisor 100 is 1770 after the "h" in one and 60 in the other.
        if (cv)
            StringGrid1.Cells(GridCol::Value, r) = FormatParaDisplay(valueText, i);
        else if (hex)
            StringGrid1.Cells(GridCol::Value, r) = u'h' + ValueToHexText(value, i);
        else
            StringGrid1.Cells(GridCol::Value, r) = FormatParaValue(i, value / mul);

        const double shipment = shipmentValue(i);
        // FormatParaDisplay takes the raw value as text. The 'f' format without decimals keeps
        // plain digits; the default format would turn 1234567 into "1.23457e+06".
        if (cv)
            StringGrid1.Cells(GridCol::Shipment, r) = FormatParaDisplay(QString::number(shipment, 'f', 0), i);
        else if (hex)
            StringGrid1.Cells(GridCol::Shipment, r) = u'h' + ValueToHexText(shipment, i);
        else
            StringGrid1.Cells(GridCol::Shipment, r) = FormatParaValue(i, shipment / mul);

        // These limit texts are first values only: UpdateLimitColumns runs at the end of the fill
        // and writes both columns again for each row whose parameter it finds.
        StringGrid1.Cells(GridCol::Low, r) = FormatParaValue(i, heldLimit(UP::LValue, i) / mul);
        StringGrid1.Cells(GridCol::High, r) = FormatParaValue(i, heldLimit(UP::HValue, i) / mul);

        QString unit = LocalizeDecimalPoint(pdCell(PD::Unit, i));
        // The rated values are fetched at the first row that needs them and kept for the rest of
        // this fill, so other views do not ask for them at all.
        if (cv && !rated)
            rated = PresentRatedBase();
        if (cv) {
            const QString &kind = pdCell(PD::CurrentVoltIndex, i);
            const bool current = kind == QLatin1String("C");
            if (current || kind == QLatin1String("V")) {
                const double base = current ? rated->current : rated->voltage;
                // The unit text follows the size of one step. A base of 200 with divisor 100 gives
                // 200 * 0.01 / 100 = 0.02, below 0.1, so the unit is "0.01V"; with divisor 1 the
                // step is 2 and the unit is "0.1V".
                const double step = base * 0.01 / mul;
                unit = LocalizeDecimalPoint(step < 0.1 ? QStringLiteral("0.01") : QStringLiteral("0.1")) +
                       (current ? u'A' : u'V');
            }
        }
        StringGrid1.Cells(GridCol::Unit, r) = unit;
        StringGrid1.Cells(GridCol::Changed, r) = changed == 1 ? msgChanged : noMark;
        StringGrid1.Cells(GridCol::Blind, r) = isBlind ? kOne : kZero;
        ++r;
    }

    // 4. Filled rows and the heading row; at level -1 the view's count stays.
    if (Access.UserLevel != -1)
        StringGrid1.setRowCount(qMax(r, 2));

    // 5.
    UpdateLimitColumns();
    // Sent last, when the limit columns are filled too, so a listener that reads the grid now
    // finds complete rows.
    Q_EMIT gridReset();
}

double ParaTable::shipmentValue(int index) const
{
    return std::trunc(cellNumber(GetShipmentValue(pdCell(PD::ComNo, index))));
}

void ParaTable::UpdateLimitColumns()
{
    if (!Model.Parameters)
        return;
    WaitCursor wait;
    // The zero-based position of the last parameter row: 11 rows with the heading give 9, and the
    // loop below runs over grid rows 1 to 10. FindGridRow uses the same bound.
    LastGridIndex = StringGrid1.RowCount() - 2;
    GridSearchStart = 0;
    TParameters &p = *Model.Parameters;
    for (int g = 1; g <= LastGridIndex + 1; ++g) {
        const int i = FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, g));
        if (i < 0)
            continue;
        // An index other than "0" means the limit is not fixed: the text in the High or Low column
        // is looked up with GetParaValueText and the result stored as the row's limit. Only
        // parameters in the grid are brought up to date; the others keep the limit they had.
        if (pdCell(PD::HIndex, i) != kZero)
            p.UPara.Cells(UP::HValue, i + 1) = GetParaValueText(pdCell(PD::High, i));
        const QString &lIndex = pdCell(PD::LIndex, i);
        if (lIndex != kZero) {
            const QString low = GetParaValueText(pdCell(PD::Low, i));
            // Index "-1" uses the looked-up value with its sign turned by a prefix, so "500"
            // becomes a lower limit of "-500".
            p.UPara.Cells(UP::LValue, i + 1) = lIndex == QLatin1String("-1") ? u'-' + low : low;
        }
        StringGrid1.Cells(GridCol::High, g) = FormatParaDisplay(HeldLimitText(i, upCell(UP::HValue, i)), i);
        StringGrid1.Cells(GridCol::Low, g) = FormatParaDisplay(HeldLimitText(i, upCell(UP::LValue, i)), i);
    }
    Q_EMIT cellsChanged();
}

void ParaTable::BuildFindList()
{
    for (int k = 0; k <= Model.DispLastIndex; ++k)
        DummyList.append(StringGrid1.Cells(GridCol::ComNo, k + 1) + u',' + StringGrid1.Cells(GridCol::Name, k + 1));
}

// Returns a position without the heading row, so callers add 1 for the grid row. The search
// resumes at the last hit, which keeps a pass in grid order short but misses rows above it: set
// GridSearchStart to 0 before a new pass. When nothing is found the index itself comes back, which
// is the right position when all parameters are shown in order.
int ParaTable::FindGridRow(int index)
{
    for (int g = GridSearchStart; g <= LastGridIndex; ++g) {
        if (FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, g + 1)) == index) {
            GridSearchStart = g;
            return g;
        }
    }
    return index;
}

// Marks the selection and the current row, which need not lie inside it. The marks add up and stay
// in the model until the command using them, or clearOneSelect, takes them away again.
void ParaTable::MarkSelectedRows()
{
    if (!Model.Parameters)
        return;
    auto mark = [](const QString &comNo) {
        const int i = FindParameterIndex(comNo);
        if (i >= 0)
            up().Cells(UP::OneSelectIndex, i + 1) = kOne;
    };
    for (int g = Selection.top; g <= Selection.bottom; ++g)
        mark(StringGrid1.Cells(GridCol::ComNo, g));
    mark(StringGrid1.Cells(GridCol::ComNo, CurrentRow));
}

void ParaTable::clearOneSelect()
{
    for (int i = 0; i <= Model.DispLastIndex; ++i)
        up().Cells(UP::OneSelectIndex, i + 1) = kZero;
}

// --- View commands ---------------------------------------------------------------

std::pair<int, int> ParaTable::countMarked(int mark, int also, bool withAlso) const
{
    // `count` is every parameter with the first mark, `shown` those that remain when the other
    // view is on as well. With 12 changed, 5 of them blind, the result is {12, 5} with the blind
    // view on and {12, 12} without it.
    int count = 0;
    int shown = 0;
    for (int i = 0; i <= Model.DispLastIndex; ++i) {
        if (upCell(mark, i) != kOne)
            continue;
        ++count;
        if (!withAlso || upCell(also, i) == kOne)
            ++shown;
    }
    return {count, shown};
}

void ParaTable::PopChgDispClick()
{
    if (!Model.Parameters)
        return;
    if (!PopChgDisp->isChecked()) {
        const auto [changed, shown] = countMarked(UP::ChangeIndex, UP::BlindIndex, PopBlind->isChecked());
        // The total decides here, not `shown`: changed parameters that are all outside the blind
        // view still switch the view on, with no parameter row to show.
        if (changed == 0) {
            warn(43);
            setViewOn(PopChgDisp, false);
            return;
        }
        setViewOn(PopChgDisp, true);
        setQuickEnabled(false);
        setCommandEnabled(PopDisp, true);
        setFindEnabled(false);
        // Must be set before FillParaTable, which sizes the grid from it as soon as the changed
        // view is checked.
        ChangedRowCount = shown;
    } else {
        setViewOn(PopChgDisp, false);
        setQuickEnabled(true);
        // The command that shows everything again stays enabled as long as the blind view still
        // filters the rows.
        if (!PopBlind->isChecked())
            setCommandEnabled(PopDisp, false);
        setFindEnabled(true);
    }
    FillParaTable();
}

void ParaTable::PopCVDispClick()
{
    const bool on = !PopCVDisp->isChecked();
    setViewOn(PopCVDisp, on);
    // Hexadecimal and decimal have no visible effect while this view formats the cells, so they
    // are off with it. The rows' hexadecimal marks are not touched and count again in the fill
    // after the view is switched off.
    setCommandEnabled(PopHexDisp, !on);
    setCommandEnabled(PopDecDisp, !on);
    FillParaTable();
}

void ParaTable::PopQuickClick()
{
    const bool on = !PopQuick->isChecked();
    // The quick view excludes the changed and blind views, the selection marks and the search, and
    // gives them back when it ends. The number of its rows is not counted here; FillParaTable
    // takes it from Model.QuickCount.
    for (QAction *a : {PopChgDisp, PopSlct, PopSlctUnlock, PopBlind})
        setCommandEnabled(a, !on);
    setFindEnabled(!on);
    setViewOn(PopQuick, on);
    FillParaTable();
}

void ParaTable::PopSlctClick()
{
    if (!Model.Parameters)
        return;
    // The selection may be wider than the Value column but has to include it; otherwise the
    // command does nothing.
    if (Selection.left > GridCol::Value || Selection.right < GridCol::Value)
        return;
    for (int g = Selection.top; g <= Selection.bottom; ++g) {
        const int i = FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, g));
        if (i < 0)
            continue;
        QString &mark = up().Cells(UP::SelectIndex, i + 1);
        // Each row is turned over by itself, so a selection with mixed marks comes out inverted
        // rather than uniform.
        mark = mark == kOne ? kZero : kOne;
    }
    Q_EMIT cellsChanged();
}

void ParaTable::PopSlctUnlockClick()
{
    if (!Model.Parameters)
        return;
    // Runs over the model, not the grid, so marks on parameters that the present view leaves out
    // are removed too.
    for (int i = 0; i <= Model.DispLastIndex; ++i)
        up().Cells(UP::SelectIndex, i + 1) = kZero;
    Q_EMIT cellsChanged();
}

void ParaTable::PopBlindClick()
{
    if (!Model.Parameters)
        return;
    if (!PopBlind->isChecked()) {
        // The WaitCursor lives only inside the lambda, so it is gone before one of the message
        // boxes below opens.
        const auto [count, shown] = [this] {
            WaitCursor wait;
            return countMarked(UP::BlindIndex, UP::ChangeIndex, PopChgDisp->isChecked());
        }();
        if (count == 0) {
            warn(44);
            return;
        }
        // True only when all parameters are marked: with DispLastIndex 99 there are 100 of them,
        // so 100 marks are refused and 99 are accepted.
        if (count > Model.DispLastIndex) {
            warn(47);
            return;
        }
        setQuickEnabled(false);
        setViewOn(PopBlind, true);
        setCommandEnabled(PopDisp, true);
        Model.BlindMode = true;
        // BlindCount keeps the full number of marks, BlindRowCount only the rows that the changed
        // view lets through; the fill below sizes the grid from the second.
        Model.BlindCount = count;
        BlindRowCount = shown;
    } else {
        setQuickEnabled(true);
        setViewOn(PopBlind, false);
        clearOneSelect();
        Model.BlindCount = 0;
        Q_EMIT cellsChanged();
        if (!PopChgDisp->isChecked())
            setCommandEnabled(PopDisp, false);
        setFindEnabled(true);
        Model.BlindMode = false;
    }
    FillParaTable();
    DummyList.clear();
    BuildFindList();
    Q_EMIT focusGrid();
}

void ParaTable::PopDispClick()
{
    if (!Model.Parameters)
        return;
    // Both filters go at once, whichever was on. The current/voltage view is left as it is, so the
    // full list comes back in the format in use.
    setViewOn(PopChgDisp, false);
    setQuickEnabled(true);
    setViewOn(PopBlind, false);
    clearOneSelect();
    Model.BlindCount = 0;
    Q_EMIT cellsChanged();
    setCommandEnabled(PopDisp, false);
    setFindEnabled(true);
    Model.BlindMode = false;
    FillParaTable();
    DummyList.clear();
    BuildFindList();
    Q_EMIT focusGrid();
}

void ParaTable::PopHexDispClick()
{
    hexOrDecOnMarkedRows(true);
}

void ParaTable::PopDecDispClick()
{
    hexOrDecOnMarkedRows(false);
}

// Works from the text in the grid instead of the model's value, so that a number still being typed
// is converted as well. Rows already in the wanted format are skipped. The result is false when a
// text cannot be read; rows converted before that one stay converted.
bool ParaTable::hexOrDecOnMarkedRows(bool toHex)
{
    if (!Model.Parameters)
        return false;
    LastGridIndex = StringGrid1.RowCount() - 2;
    GridSearchStart = 0;
    MarkSelectedRows();
    const bool shipmentShown = QVLOption.ParaShipment.Checked();
    for (int row = 1; row <= LastGridIndex + 1; ++row) {
        const int i = FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, row));
        if (i < 0)
            continue;
        if (upCell(UP::SelectIndex, i) != kOne && upCell(UP::OneSelectIndex, i) != kOne)
            continue;
        const bool isHex = upCell(UP::HexIndex, i) == kOne;
        // The scan goes down the grid, so each search can start where the last one ended; that is
        // why GridSearchStart is reset before the loop.
        const int g = FindGridRow(i) + 1;
        const int mul = mulOf(i);
        if (toHex && !isHex) {
            double shown = 0;
            if (!parseTypedNumber(StringGrid1.Cells(GridCol::Value, g), &shown)) {
                // A value being typed: it goes back to what it was.
                warn(42);
                if (Typing)
                    StringGrid1.Cells(GridCol::Value, CurrentRow) = PriorText;
                TypedText.clear();
                Q_EMIT cellsChanged();
                return false;
            }
            // Rounding brings back the whole raw number: 0.29 * 100 is slightly below 29 in
            // binary, and cutting it off would give 28.
            StringGrid1.Cells(GridCol::Value, g) = u'h' + ValueToHexText(std::round(shown * mul), i);
            if (shipmentShown)
                StringGrid1.Cells(GridCol::Shipment, g) = u'h' + ValueToHexText(shipmentValue(i), i);
            StringGrid1.Cells(GridCol::High, g) = u'h' + ValueToHexText(heldLimit(UP::HValue, i), i);
            StringGrid1.Cells(GridCol::Low, g) = u'h' + ValueToHexText(heldLimit(UP::LValue, i), i);
            up().Cells(UP::HexIndex, i + 1) = kOne;
        } else if (!toHex && isHex) {
            QString t = StringGrid1.Cells(GridCol::Value, g);
            if (t.isEmpty())
                t = QStringLiteral("0000");
            bool ok = false;
            // The first character is the "h" and is dropped before reading. For an empty cell the
            // "0000" put in above loses one digit the same way and still reads as zero.
            const double v = HexTextToValue(t.mid(1), i, &ok);
            if (!ok) {
                warn(42);
                if (Typing)
                    StringGrid1.Cells(GridCol::Value, CurrentRow) = PriorText;
                TypedText.clear();
                Q_EMIT cellsChanged();
                return false;
            }
            StringGrid1.Cells(GridCol::Value, g) = FormatParaValue(i, v / mul);
            if (shipmentShown)
                StringGrid1.Cells(GridCol::Shipment, g) = FormatParaValue(i, shipmentValue(i) / mul);
            StringGrid1.Cells(GridCol::High, g) = FormatParaValue(i, heldLimit(UP::HValue, i) / mul);
            StringGrid1.Cells(GridCol::Low, g) = FormatParaValue(i, heldLimit(UP::LValue, i) / mul);
            up().Cells(UP::HexIndex, i + 1) = kZero;
        }
        // The one-time mark is used up here, while SelectIndex stays, so lasting marks apply to
        // the next command too.
        up().Cells(UP::OneSelectIndex, i + 1) = kZero;
    }
    Q_EMIT cellsChanged();
    return true;
}

// --- Blind-parameter list ------------------------------------------------------------

QString ParaTable::blindListPath() const
{
    const inverter &inv = Model.CurrentInverter;
    QString name;
    // A type without a list name ends here with an empty path, and a missing data root does the
    // same below; both callers test for empty before they use the file.
    if (GetXmlPara(QStringLiteral("PARA_DISP"), inv.TypeForm, inv.CpuVer, nullptr, &name) != 1 || name.isEmpty())
        return QString();
    const QString df =
        IniFile(App.ProgramIniPath).readString(QStringLiteral("Options"), QStringLiteral("DF"), QStringLiteral("\\dat"));
    const QString root = TypeDataRoot(df);
    if (root.isEmpty())
        return QString();
    // The name comes from the type data: it must stay inside the data root.
    return confinedPath(root, name);
}

void ParaTable::LoadBlindPreset()
{
    if (!Model.Parameters)
        return;
    const QString path = blindListPath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    QStringList lines;
    QString error;
    // Each early return leaves BlindMode and the marks untouched, which lets InitParaTable fall
    // back on the model's own count.
    if (!readTextLines(path, &lines, &error) || lines.isEmpty())
        return;
    TParameters &p = *Model.Parameters;
    const int n = static_cast<int>(lines.size());
    Model.BlindMode = true;
    // Counts all lines, including any that name no parameter. With 5 lines, one of them unknown,
    // the grid starts with 6 rows and the fill cuts it to 5, the heading and four parameters,
    // unless the user level is -1.
    BlindRowCount = n;
    Model.BlindCount = n;
    if (p.BlindSnapshot.size() < static_cast<size_t>(Model.ParaLastIndex + 2))
        p.BlindSnapshot.resize(static_cast<size_t>(Model.ParaLastIndex + 2));
    for (int i = 0; i <= Model.DispLastIndex; ++i) {
        const int r = i + 1;
        for (int c : {UP::SelectIndex, UP::ChangeIndex, UP::WriteIndex, UP::HexIndex, UP::BlindIndex})
            p.UPara.Cells(c, r) = kZero;
        p.BlindSnapshot[static_cast<size_t>(r)] = kZero;
    }
    for (const QString &line : std::as_const(lines)) {
        // The first empty line ends the list; lines after it are not read as marks.
        if (line.isEmpty())
            break;
        const int i = FindParameterIndex(line);
        if (i < 0)
            continue;
        p.UPara.Cells(UP::BlindIndex, i + 1) = kOne;
        // The snapshot gets the same mark as the model, so a list just loaded counts as unchanged
        // until the user alters a mark.
        p.BlindSnapshot[static_cast<size_t>(i + 1)] = kOne;
    }
}

// Returns 1 when closing may go on and 0 when the window has to stay open. Nothing to save, and
// the answer No, both count as 1; Cancel and a failed write give 0.
int ParaTable::ConfirmSaveBlindPreset()
{
    if (!Model.Parameters)
        return 1;
    const inverter &inv = Model.CurrentInverter;
    QString name;
    if (GetXmlPara(QStringLiteral("PARA_DISP"), inv.TypeForm, inv.CpuVer, nullptr, &name) != 1 || name.isEmpty())
        return 1;
    TParameters &p = *Model.Parameters;
    auto snapshot = [&p](int r) {
        // Rows beyond the end of the snapshot count as unmarked, so a snapshot that was never
        // sized compares without reading past its end.
        return static_cast<size_t>(r) < p.BlindSnapshot.size() ? p.BlindSnapshot[static_cast<size_t>(r)] : kZero;
    };
    bool differs = false;
    for (int i = 0; i <= Model.DispLastIndex && !differs; ++i) {
        const QString &mark = upCell(UP::BlindIndex, i);
        const QString &was = snapshot(i + 1);
        // Only "1" counts as marked on either side, so an empty cell and "0" are equal and cause
        // no question.
        differs = (mark == kOne) != (was == kOne);
    }
    if (!differs)
        return 1;

    const QString text = Msg(145) + QStringLiteral("\n\n") + Msg(146) + u'\n' + Msg(147) + u'\n' + Msg(148);
    const int answer =
        showMessage(text, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::YesNoCancel, Placement::mainWindow());
    QCoreApplication::processEvents();
    if (answer == IdCancel)
        return 0;
    if (answer != IdYes)
        return 1;

    const QString path = blindListPath();
    QStringList numbers;
    // Writes one parameter number per line in parameter order, the form LoadBlindPreset reads
    // back. Marks are collected from the model, so parameters outside the present view are
    // included.
    for (int i = 0; i <= Model.DispLastIndex; ++i)
        if (upCell(UP::BlindIndex, i) == kOne)
            numbers.append(pdCell(PD::ComNo, i));
    QString error;
    if (path.isEmpty() || !writeTextLines(path, numbers, TextEncoding::Auto, &error)) {
        // The list stays as it was and the window stays open, so the user
        // can answer No or try again.
        showMessage(Msg(16) + u'\n' + (path.isEmpty() ? name : path) + u'\n' + error, Model.MsgBoxCaption,
                    MsgIcon::Error, MsgButtons::Ok, Placement::mainWindow());
        return 0;
    }
    // What is written is what the next close compares with.
    for (int i = 0; i <= Model.DispLastIndex; ++i)
        if (static_cast<size_t>(i + 1) < p.BlindSnapshot.size())
            p.BlindSnapshot[static_cast<size_t>(i + 1)] = upCell(UP::BlindIndex, i) == kOne ? kOne : kZero;
    return 1;
}

// --- Drawing and layout ---------------------------------------------------------------

void ParaTable::SetColumnRatios()
{
    // columnWidths reads the shipment option directly but takes its ratios from here, so this has
    // to run after the option changes for the two to agree.
    ColumnRatios = QVLOption.ParaShipment.Checked() ? kWithShipment : kWithoutShipment;
}

ColumnWidths ParaTable::columnWidths(int clientWidth) const
{
    // The widths are cut, not rounded: 0.08f is a little under 0.08, so a client width of 1000
    // gives 79 rather than 80. Each column comes out at or just under its share, which keeps the
    // sum within the client width.
    ColumnWidths w{};
    for (int c = 0; c < GridCol::Count; ++c)
        w[static_cast<size_t>(c)] =
            static_cast<int>(static_cast<double>(clientWidth) * static_cast<double>(ColumnRatios[static_cast<size_t>(c)]));
    // The hidden column is given as -1, which sets it apart from a column that merely came out 0
    // wide in a narrow window.
    if (!QVLOption.ParaShipment.Checked())
        w[GridCol::Shipment] = -1;
    return w;
}

CellStyle ParaTable::cellStyle(int col, int row, bool selected) const
{
    // Later assignments win, so the order of the steps below is the priority of the colours: the
    // selection covers the mark, and the mark covers the plain background. Moving a step changes
    // what the user sees where two states meet.
    CellStyle s;
    s.align = col == GridCol::Name                              ? (Qt::AlignLeft | Qt::AlignVCenter)
              : (col >= GridCol::Shipment && col <= GridCol::Unit) ? (Qt::AlignRight | Qt::AlignVCenter)
                                                                   : Qt::AlignCenter;
    if (row > 0 && col > 0)
        s.background = BgrToColor(col == GridCol::Value ? QVLOption.PSCellC : QVLOption.PNCellC);
    const int i = Model.Parameters ? FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, row)) : -1;
    // The heading row and rows without a parameter keep the alignment and background set above,
    // but `own` is false and no mark is looked up for them.
    if (i < 0 || row == 0) {
        s.own = false;
        return s;
    }
    const bool marked = upCell(UP::SelectIndex, i) == kOne;
    if (col == GridCol::Value && marked)
        s.background = QColor(0, 0, 255);
    if (!PopChgDisp->isChecked() && !PopBlind->isChecked() && !PopQuick->isChecked() &&
        QVLOption.CheckBox2.Checked() && PopCVDisp->isChecked() && col == GridCol::Unit) {
        const QString &kind = pdCell(PD::CurrentVoltIndex, i);
        if (kind == QLatin1String("C") || kind == QLatin1String("V"))
            s.background = BgrToColor(QVLOption.PCVCellC);
    }
    if (selected)
        s.background = QColor(0, 0, 160);
    if (col > 0) {
        int flag = 0;
        parseCellInt(pdCell(PD::Flag, i), &flag);
        if (flag & 1)
            s.text = QColor(255, 0, 0);
        // Tested after bit 0 on purpose of order: with both bits set, a flag of 3, the text is
        // grey and not red.
        if (flag & 2)
            s.text = QColor(192, 192, 192);
    }
    s.bold = col == GridCol::Value && upCell(UP::WriteIndex, i) == kOne;
    if (col == GridCol::Value) {
        if (upCell(UP::CommErrIndex, i) == kOne)
            s.text = QColor(192, 192, 192);
        // White text goes with the blue background of a marked value cell and replaces the grey of
        // a communication error; a selected cell takes the option's text colour after that.
        if (marked)
            s.text = QColor(255, 255, 255);
    }
    if (selected)
        s.text = BgrToColor(QVLOption.PSlctTextC);
    if (col == GridCol::Blind) {
        s.checkBox = true;
        s.checked = upCell(UP::BlindIndex, i) == kOne;
    }
    return s;
}

// --- Blind column clicks -------------------------------------------------------------

void ParaTable::setBlindCell(int row, bool blind)
{
    // A row that shows no parameter changes nothing.
    const int i = Model.Parameters ? FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, row)) : -1;
    if (i < 0)
        return;
    // Grid and model are changed together, so the new mark shows without a refill. The view's rows
    // are not filtered again: a row unmarked in the blind view stays until the next FillParaTable.
    StringGrid1.Cells(GridCol::Blind, row) = blind ? kOne : kZero;
    up().Cells(UP::BlindIndex, i + 1) = blind ? kOne : kZero;
    Q_EMIT cellsChanged();
}

bool ParaTable::blindPress(int col, int row)
{
    if (col != GridCol::Blind || row < 1 || row >= StringGrid1.RowCount())
        return false;
    if (!Model.Parameters || FindParameterIndex(StringGrid1.Cells(GridCol::ComNo, row)) < 0)
        return false;
    DragActive = true;
    m_dragRow = row;
    // The first cell decides for the whole drag: pressing on a marked row makes DragState false,
    // and all rows passed afterwards are unmarked, whatever they held before.
    DragState = StringGrid1.Cells(GridCol::Blind, row) != kOne;
    setBlindCell(row, DragState);
    SharedActions &s = SharedActions::instance();
    // A blind mark is a change to the loaded file's set, so overwriting that file becomes
    // possible; without a loaded file the command stays as it is.
    if (App.FileLoaded && !s.ParaSaveOverWrite->isEnabled())
        s.setEnabled(s.ParaSaveOverWrite, true);
    return true;
}

void ParaTable::blindDrag(int col, int row)
{
    if (!DragActive || col != GridCol::Blind || row < 1 || row >= StringGrid1.RowCount())
        return;
    // A quick drag skips rows between two mouse positions: they were passed
    // all the same.
    const int from = m_dragRow < 1 ? row : m_dragRow;
    const int step = row >= from ? 1 : -1;
    for (int r = from;; r += step) {
        // Covers the stretch from the last row to this one, both ends included: from 4 to 7 it
        // visits 4, 5, 6 and 7, from 7 to 4 the same rows upwards. Rows already in the wanted
        // state are skipped, which saves a cellsChanged signal for each.
        if (StringGrid1.Cells(GridCol::Blind, r) != (DragState ? kOne : kZero))
            setBlindCell(r, DragState);
        if (r == row)
            break;
    }
    m_dragRow = row;
}

// --- Activation ------------------------------------------------------------------------

void ParaTable::FormActivate()
{
    // A window activated while the check's dialog closes: the check and the
    // transfer that runs it own the link.
    if (AulTimeUnitCheckRunning())
        return;
    // Has to be read before UpdateCurrentVoltageBase, which may open the port itself; read later,
    // a port opened here would pass for one that was open already and would not be closed at the
    // end.
    const bool portWasOpen = Link.CommPortOpen;
    UpdateCurrentVoltageBase();
    UndoDepth = QVLOption.UndoMaxSet.Position;
    MainData.ParaTableAct = true;
    // The conditions are tested from left to right, so CheckCommunication runs only when the
    // setting, the drive check flag and the activation stage all allow it. Its result goes
    // straight into the check.
    if (!ReadOfferLastInverter(IniFile(App.ProgramIniPath)) && MainData.DrvChkAct && App.MainActivationStage != 1)
        AulTimeUnitCheck(CheckCommunication());
    // No activation leaves the port open behind it (the rated values'
    // link check opens it too); a port that was open already stays.
    if (Link.CommPortOpen && !portWasOpen)
        CloseCommPort();
}

} // namespace qvl
