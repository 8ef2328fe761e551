/*
 * Collects writes to parameter values into one open change and applies the capacity rules when
 * that change ends. A ParameterChange opens it, StoreValue writes the cell at once and notes what
 * it held before, and the commit of the outermost change runs the rules for each trigger row that
 * moved and returns the effect. The open change is shared by the whole file, so nested changes
 * join the outer one. The parameter set also keeps the last accepted value of each trigger, and a
 * trigger altered without StoreValue is put back to it.
 */
#include "model/ValueStore.h"

#include <QHash>
#include <algorithm>

#include "model/AulTimeUnitValues.h"
#include "model/CapacityRules.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/Log.h"
#include "platform/ResetForTests.h"

namespace qvl {

namespace {

// The change that is open: the values it stored, with what the rows held
// before and where each value came from.
struct Pending {
    // Count of nested ParameterChange objects; the values are handled when it returns to 0.
    int depth = 0;
    ParameterChange::Report report = ParameterChange::Report::ByCaller;
    // The set that was loaded when the change opened, kept to notice at the end that another has
    // taken its place.
    TParameters *set = nullptr;
    // Rows in the order of their first store, each once; the rules of the triggers run in this
    // order.
    QList<int> order;
    // The text from before the first store of each row, not from before the latest.
    QHash<int, QString> before;
    QHash<int, ValueOrigin> origin;
};

Pending g_pending;
std::function<void(const ValueChangeEffect &)> g_shownHandler;
const ResetForTests pendingReset([] {
    g_pending = Pending();
    g_shownHandler = nullptr;
});

QString &valueCell(int index)
{
    // Callers must have checked Model.Parameters and the index.
    return Model.Parameters->UPara.Cells(UP::Value, index + 1);
}

QString comNoOf(int index)
{
    return Model.Parameters->ParaDat.Cells(PD::ComNo, index + 1);
}

// The same value: the same text, or the same number written otherwise.
bool sameValue(const QString &a, const QString &b)
{
    double x = 0;
    double y = 0;
    // "5" and "5.0" are the same value; two texts that are not numbers must match exactly.
    return a == b || (parseCellNumber(a, &x) && parseCellNumber(b, &y) && x == y);
}

RuleTriggerRecord &record()
{
    RuleTriggerRecord &r = Model.Parameters->RuleTriggers;
    // Filled at first use, and the values found then become the accepted ones. `r` refers into the
    // set, so it shows what ResetRuleTriggers stores.
    if (!r.known)
        ResetRuleTriggers();
    return r;
}

// Puts back every trigger that `keep` does not hold whose value differs
// from the one it last passed the store with.
QStringList refuseOutsideChanges(const QHash<int, QString> &keep)
{
    // `rows` and `values` of the record run in parallel, entry k of one belonging to entry k of
    // the other.
    QStringList refused;
    RuleTriggerRecord &r = record();
    for (qsizetype k = 0; k < r.rows.size(); ++k) {
        const int index = r.rows[k];
        if (keep.contains(index))
            continue;
        QString &cell = valueCell(index);
        if (sameValue(cell, r.values[k]))
            continue;
        logWarning(QStringLiteral("%1 was changed to %2 outside the value store: refused, %3 is kept")
                       .arg(comNoOf(index), cell, r.values[k]));
        // The refused text must be taken before the next line overwrites the cell.
        refused << comNoOf(index) + QStringLiteral(" = ") + cell;
        cell = r.values[k];
    }
    return refused;
}

// A row a setting governs holds the limits that its definition gives under
// the present setting. One that holds other limits was put back, limits and
// value, from before the setting changed: it takes its own limits again, and
// a value outside them takes the row's shipment value, the value the rules
// give. The rows whose value was replaced, as "ComNo = value".
QStringList repairGovernedRows()
{
    QStringList repaired;
    TParameters *p = Model.Parameters;
    const StringGrid &pd = p->ParaDat;
    StringGrid &up = p->UPara;
    for (int index : std::as_const(record().governed)) {
        if (index < 0 || index > Model.ParaLastIndex)
            continue;
        const int row = index + 1;
        // A limit that refers to another parameter counts as the row's own, because the High or
        // Low cell then holds a number to look up and not a limit to compare with.
        const bool ownHigh = pd.Cells(PD::HIndex, row) != QLatin1String("0") ||
                             sameValue(up.Cells(UP::HValue, row), pd.Cells(PD::High, row));
        const bool ownLow = pd.Cells(PD::LIndex, row) != QLatin1String("0") ||
                            sameValue(up.Cells(UP::LValue, row), pd.Cells(PD::Low, row));
        if (ownHigh && ownLow)
            continue;
        const QString comNo = comNoOf(index);
        logWarning(QStringLiteral("%1 held the limits %2 .. %3 of another setting: its own, %4 .. %5, are put back")
                       .arg(comNo, up.Cells(UP::LValue, row), up.Cells(UP::HValue, row), pd.Cells(PD::Low, row),
                            pd.Cells(PD::High, row)));
        // The limits go back before the value is judged, as CheckRowValue reads them from UPara. A
        // row defined as 0 .. 100 that held 0 .. 200 and the value 150 gets 100 back first, and
        // 150 then fails.
        if (!ownHigh)
            up.Cells(UP::HValue, row) = pd.Cells(PD::High, row);
        if (!ownLow)
            up.Cells(UP::LValue, row) = pd.Cells(PD::Low, row);
        QString &cell = valueCell(index);
        qint64 value = 0;
        if (ParseRawValue(cell.trimmed(), &value) && CheckRowValue(index, value) == RowValueFault::None)
            continue;
        const QString shipment = GetShipmentValue(comNo);
        double number = 0;
        // Without a usable shipment value the row keeps its value and is not reported.
        if (!parseCellNumber(shipment, &number))
            continue;
        logWarning(QStringLiteral("%1 = %2 lies outside them: it takes its shipment value %3").arg(comNo, cell, shipment));
        repaired << comNo + QStringLiteral(" = ") + cell;
        cell = shipment;
        UpdateChangedFlag(comNo, number);
    }
    return repaired;
}

// Works in a fixed order: refuse outside changes, find the triggers that moved, run their rules,
// restore what the change itself gave, then record the accepted values and build the list of
// differences.
ValueChangeEffect applyChange(const Pending &done)
{
    ValueChangeEffect effect;
    TParameters *p = Model.Parameters;
    if (!p || p != done.set) {
        if (!done.order.isEmpty())
            logWarning(QStringLiteral("A change of values ended on another parameter set: its rules are not applied."));
        return effect;
    }
    // Rows stored through the change are exempt; any other trigger is put back first, so that the
    // rules run on accepted settings.
    refuseOutsideChanges(done.before);
    RuleTriggerRecord &r = record();
    for (int index : done.order) {
        const QString &now = valueCell(index);
        // The first old text is compared with the final one, so a trigger stored as 1, 2 and 1
        // again starts no rules.
        if (r.rows.contains(index) && !sameValue(done.before.value(index), now))
            effect.triggers.append({index, done.before.value(index), now});
    }

    QStringList valueBefore;
    if (effect.rulesApplied()) {
        // What the rows held before the rules, to put back what the change gave.
        QStringList writeBefore;
        const StringGrid &up = p->UPara;
        // Each row is copied, so both lists can be read by parameter index. This has to happen
        // before the rules write.
        for (int i = 0; i <= Model.ParaLastIndex; ++i) {
            valueBefore.append(up.Cells(UP::Value, i + 1));
            writeBefore.append(up.Cells(UP::WriteIndex, i + 1));
        }
        RuleTouches touched;
        for (const TriggerMove &t : std::as_const(effect.triggers))
            CapFileRuleSet(comNoOf(t.index), &touched);
        for (int index : std::as_const(touched.values)) {
            // A row the change did not store keeps the rule's value and is reported as reset. One
            // stored as Given gets its value and write mark back. One stored with another origin
            // keeps the rule's value without being reported.
            const auto origin = done.origin.constFind(index);
            if (origin == done.origin.constEnd()) {
                effect.reset.append(index);
            } else if (*origin == ValueOrigin::Given) {
                valueCell(index) = valueBefore[index];
                p->UPara.Cells(UP::WriteIndex, index + 1) = writeBefore[index];
            }
        }
        // After the restoring above, so the changed flags are worked out from the values that
        // finally stand.
        for (int index : std::as_const(touched.rows)) {
            double v = 0;
            if (parseCellNumber(valueCell(index), &v))
                UpdateChangedFlag(comNoOf(index), v);
        }
        std::sort(effect.reset.begin(), effect.reset.end());
        effect.governed = touched.rows;
    }
    // Taken after the rules, which may have written triggers too; with older values here the next
    // check would put those rows back.
    for (qsizetype k = 0; k < r.rows.size(); ++k)
        r.values[k] = valueCell(r.rows[k]);

    for (int index : done.order)
        if (!sameValue(done.before.value(index), valueCell(index)))
            effect.before.append({index, done.before.value(index)});
    // Rows that only the rules touched are missing from `done.before`, so their old text comes
    // from the copy made before the rules ran.
    for (int index : std::as_const(effect.governed))
        if (!done.before.contains(index) && !sameValue(valueBefore.value(index), valueCell(index)))
            effect.before.append({index, valueBefore.value(index)});
    return effect;
}

} // namespace

QString ValueChangeEffect::valueBefore(int index) const
{
    for (const auto &[i, value] : before)
        if (i == index)
            return value;
    // A row not listed did not change, so its present text is also its earlier one.
    return Model.Parameters ? valueCell(index) : QString();
}

ParameterChange::ParameterChange(Report report)
{
    // Only the outermost change sets the report and the parameter set; the report asked for by a
    // nested one is ignored.
    if (g_pending.depth++ > 0)
        return;
    g_pending.report = report;
    g_pending.set = Model.Parameters;
    // What was changed elsewhere does not pass into this change.
    if (Model.Parameters)
        refuseOutsideChanges({});
}

ParameterChange::~ParameterChange()
{
    commit();
}

ValueChangeEffect ParameterChange::commit()
{
    // Makes a second commit harmless, in particular the one from the destructor after an explicit
    // call.
    if (!m_open)
        return {};
    m_open = false;
    // An inner change returns an empty effect; its values are part of what the outermost commit
    // returns.
    if (--g_pending.depth > 0)
        return {};
    // The shared state is emptied before the rules and the handler run, so a value stored by
    // either opens a change of its own.
    const Pending done = std::exchange(g_pending, Pending());
    ValueChangeEffect effect = applyChange(done);
    if (done.report == Report::Shown && g_shownHandler && !effect.before.isEmpty()) {
        // Set before the call, so that the handler and the caller both see it.
        effect.shownInTable = true;
        g_shownHandler(effect);
    }
    return effect;
}

void StoreValue(int index, const QString &text, ValueOrigin origin)
{
    if (!Model.Parameters || index < 0 || index > Model.ParaLastIndex)
        return;
    if (g_pending.depth == 0) {
        // A single store outside a change gets one of its own. The inner call finds the depth at 1
        // and writes, and leaving this block commits, so the rules have run when StoreValue
        // returns.
        ParameterChange change;
        StoreValue(index, text, origin);
        return;
    }
    QString &cell = valueCell(index);
    // Later stores of the same row keep the first old text; the origin below is replaced each
    // time, so the last one counts.
    if (!g_pending.before.contains(index)) {
        g_pending.before.insert(index, cell);
        g_pending.order.append(index);
    }
    g_pending.origin.insert(index, origin);
    cell = text;
}

void setShownChangeHandler(std::function<void(const ValueChangeEffect &)> handler)
{
    g_shownHandler = std::move(handler);
}

// Accepts the present values of the triggers as they are, so a trigger altered before this call is
// no longer refused afterwards.
void ResetRuleTriggers()
{
    TParameters *p = Model.Parameters;
    if (!p)
        return;
    RuleTriggerRecord r;
    r.known = true;
    for (const QString &comNo : CapacityRuleTriggers()) {
        const int index = FindParameterIndex(comNo);
        // Triggers that this table does not have are skipped, and one listed twice is entered
        // once.
        if (index < 0 || r.rows.contains(index))
            continue;
        r.rows.append(index);
        r.values.append(valueCell(index));
        for (int governed : RuleGovernedRows(comNo))
            if (!r.governed.contains(governed))
                r.governed.append(governed);
    }
    p->RuleTriggers = r;
}

QStringList VerifyRuleTriggers()
{
    if (!Model.Parameters)
        return {};
    // The rows of an open change are exempt only if it was opened on the present set, since the
    // same index may mean another parameter elsewhere.
    return refuseOutsideChanges(g_pending.depth > 0 && g_pending.set == Model.Parameters ? g_pending.before
                                                                                          : QHash<int, QString>()) +
           repairGovernedRows();
}

QString SettingValueName(const QString &comNo, const QString &value)
{
    // A time unit setting is shown by its name in the table; other parameters fall through to the
    // raw value.
    for (int kind = 1; kind <= 2; ++kind)
        if (comNo == CurrentTypeParaNo(AulTimeUnitProperty(kind)))
            return AulTimeUnitValueNames(kind, value, 0).tableName;
    return value;
}

QString RuleResetText(const ValueChangeEffect &effect)
{
    if (!Model.Parameters)
        return QString();
    QStringList rows;
    for (int index : effect.reset)
        if (index <= Model.DispLastIndex && !IsParaHidden(index))
            rows << comNoOf(index);
    if (rows.isEmpty())
        return QString();
    const QString section = QStringLiteral("AULTimeUnit");
    QStringList changed;
    for (const TriggerMove &t : effect.triggers)
        changed << LangText(section, QStringLiteral("RuleChanged"), QStringLiteral("%1 changed to %2"))
                       .arg(comNoOf(t.index), SettingValueName(comNoOf(t.index), t.after));
    // The first place takes the settings that moved and the second the rows that were reset, each
    // joined by commas.
    return LangText(section, QStringLiteral("RuleReset"), QStringLiteral("%1: %2 set to their shipment values"))
        .arg(changed.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")));
}

} // namespace qvl
