/*
 * Rewrites parameter table cells from the rule lines of the current capacity file and carries each
 * change on to the rows that depend on it. A line is parsed into a trigger, a value and a target
 * with column/text pairs; when the trigger's table value matches, the pairs go into ParaDat one by
 * one, with UPara and the referring rows following at once. Later lines therefore see what earlier
 * ones changed. Parameter indexes count from 0 and grid rows from 1, hence the + 1 and - 1. Other
 * functions query the same rules without applying them, or apply them and then restore the tables.
 */
#include "model/CapacityRules.h"

#include <algorithm>

#include "state/AppState.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/ValueHelpers.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace qvl {

namespace {

const QString kRuleMarker = QStringLiteral("xxxx");
const QString kZero = QStringLiteral("0");

bool listHas(const QStringList &list, const QString &text)
{
    return list.contains(text, Qt::CaseInsensitive);
}

// Works on the text, so no digits are lost: "50" gives "-50" and "-50" gives "50".
QString negated(const QString &s)
{
    return s.startsWith(u'-') ? s.mid(1) : u'-' + s;
}

void note(QList<int> *list, int index)
{
    if (!list->contains(index))
        list->append(index);
}

bool isReference(const QString &dIndex)
{
    int d = 0;
    return parseCellInt(dIndex, &d) && d != 0;
}

// True when the row's shipment value refers to `comNo`.
bool refersTo(int row, const QString &comNo)
{
    const StringGrid &pd = Model.Parameters->ParaDat;
    return pd.Cells(PD::Default, row) == comNo && isReference(pd.Cells(PD::DIndex, row));
}

// A referring row takes the shipment value; its number joins CapParaR when
// the number it refers to is in `listed`.
void takeShipment(int row, const QString &shipment, const QStringList &listed, RuleTouches *touched)
{
    if (touched) {
        note(&touched->rows, row - 1);
        note(&touched->values, row - 1);
    }
    const StringGrid &pd = Model.Parameters->ParaDat;
    StringGrid &up = Model.Parameters->UPara;
    up.Cells(UP::Value, row) = shipment;
    up.Cells(UP::WriteIndex, row) = kZero;
    const QString comNo = pd.Cells(PD::ComNo, row);
    // The caller passes CapPara for the first level and CapParaR for the second, so a row is
    // listed only when the number it refers to was listed before it.
    if (listHas(listed, pd.Cells(PD::Default, row)) && !listHas(MainData.CapParaR, comNo))
        MainData.CapParaR.append(comNo);
}

// The rows whose shipment value refers to the target, two levels deep.
void updateReferringRows(int targetRow, RuleTouches *touched)
{
    const StringGrid &pd = Model.Parameters->ParaDat;
    const StringGrid &up = Model.Parameters->UPara;
    const QString target = pd.Cells(PD::ComNo, targetRow);
    // A target that itself refers on gives its resolved value, not its reference.
    const QString shipment = pd.Cells(PD::DIndex, targetRow) == QLatin1String("1") ? up.Cells(UP::Value, targetRow)
                                                                                    : pd.Cells(PD::Default, targetRow);
    const int last = Model.ParaLastIndex;
    for (int k = 0; k <= last; ++k) {
        const int kRow = k + 1;
        if (!refersTo(kRow, target))
            continue;
        // The first level must be taken before the inner loop, because it puts this row's number
        // into CapParaR, which the second level is checked against. With B referring to A and C to
        // B, a new value for A goes to B, then to C.
        takeShipment(kRow, shipment, MainData.CapPara, touched);
        const QString kComNo = pd.Cells(PD::ComNo, kRow);
        for (int l = 0; l <= last; ++l) {
            const int lRow = l + 1;
            if (refersTo(lRow, kComNo))
                takeShipment(lRow, shipment, MainData.CapParaR, touched);
        }
    }
}

// One (column, text) pair of a rule on the target's row, with its follow-up.
void applyRulePair(int row, int column, const QString &val, RuleTouches *touched)
{
    StringGrid &pd = Model.Parameters->ParaDat;
    StringGrid &up = Model.Parameters->UPara;
    // The definition cell is written before its follow-up because the cases below read the row
    // back, and later pairs of the same rule build on it.
    pd.Cells(column, row) = val;
    switch (column) {
    case PD::Default: {
        const QString dIndex = pd.Cells(PD::DIndex, row);
        if (touched && (dIndex == kZero || dIndex == QLatin1String("1")))
            note(&touched->values, row - 1);
        if (dIndex == kZero) {
            up.Cells(UP::Value, row) = val;
            up.Cells(UP::WriteIndex, row) = kZero;
        } else if (dIndex == QLatin1String("1")) {
            // With DIndex 1 the text is a communication number to look up. If the table has no
            // such parameter, the text is taken as a plain value and DIndex drops to 0, so that
            // the row no longer counts as a reference.
            if (FindParameterIndex(val) >= 0) {
                up.Cells(UP::Value, row) = GetShipmentValue(val);
            } else {
                pd.Cells(PD::DIndex, row) = kZero;
                up.Cells(UP::Value, row) = val;
            }
            up.Cells(UP::WriteIndex, row) = kZero;
        }
        const QString target = pd.Cells(PD::ComNo, row);
        if (!listHas(MainData.CapPara, target))
            MainData.CapPara.append(target);
        // Runs after the target's own value and CapPara entry are set, since the referring rows
        // copy the one and are listed by the other.
        updateReferringRows(row, touched);
        break;
    }
    case PD::DIndex:
        if (isReference(val)) {
            if (touched)
                note(&touched->values, row - 1);
            // Default is read as it stands at this pair, so a Default pair earlier in the line is
            // already in effect. A DIndex of 0 leaves UPara as it is.
            up.Cells(UP::Value, row) = GetShipmentValue(pd.Cells(PD::Default, row));
            up.Cells(UP::WriteIndex, row) = kZero;
        }
        break;
    case PD::High:
        up.Cells(UP::HValue, row) = val;
        break;
    case PD::HIndex:
        // High then holds a communication number, and the limit becomes that parameter's shipment
        // value; an HIndex of 0 leaves HValue as it is.
        if (val != kZero)
            up.Cells(UP::HValue, row) = GetShipmentValue(pd.Cells(PD::High, row));
        break;
    case PD::Low:
        up.Cells(UP::LValue, row) = val;
        break;
    case PD::LIndex:
        if (val != kZero) {
            const QString s = GetShipmentValue(pd.Cells(PD::Low, row));
            // An LIndex of -1 makes the lower limit the negative of the referenced value: a
            // shipment value of "50" gives LValue "-50".
            up.Cells(UP::LValue, row) = val == QLatin1String("-1") ? negated(s) : s;
        }
        break;
    default:
        break;
    }
}

} // namespace

std::optional<CapacityRule> ParseCapacityRule(const QString &line)
{
    QStringList fields = line.split(u',');
    for (QString &f : fields)
        f = trimBlanks(f);
    if (fields.size() < 4 || fields[0] != kRuleMarker)
        return std::nullopt;
    CapacityRule rule;
    rule.Trigger = fields[1];
    rule.TriggerValue = fields[2];
    rule.Target = fields[3];
    // Pairs start at field 4, and the integer division drops an odd last field: 6 fields give one
    // pair (fields 4 and 5), 7 fields give the same one, 4 fields give none.
    for (qsizetype j = 2; j < fields.size() / 2; ++j) {
        CapacityRule::Pair pair;
        pair.ColumnText = fields[2 * j];
        pair.Text = fields[2 * j + 1];
        int column = 0;
        if (parseCellInt(pair.ColumnText, &column) && column >= 0 && column < PD::ColumnCount)
            pair.Column = column;
        rule.Pairs.append(pair);
    }
    return rule;
}

bool CapacityRuleHolds(const CapacityRule &rule)
{
    const int triggerIndex = FindParameterIndex(rule.Trigger);
    if (triggerIndex < 0 || !Model.Parameters)
        return false;
    int current = 0;
    if (!parseCellInt(Model.Parameters->UPara.Cells(UP::Value, triggerIndex + 1), &current))
        return false;
    // The texts are compared, so a rule's value must be written in plain signed form: a cell of
    // "65535" becomes -1 and matches "-1" but not "65535", and "70000" becomes 4464.
    return QString::number(static_cast<qint16>(current)) == rule.TriggerValue;
}

void ApplyCapacityRules(const QStringList &lines, const QString &onlyComNo, const QString &path,
                        RuleTouches *touched)
{
    if (!Model.Parameters)
        return;
    for (const QString &line : lines) {
        if (trimBlanks(line).isEmpty())
            break; // the capacity data end at the first empty line
        const std::optional<CapacityRule> rule = ParseCapacityRule(line);
        if (!rule)
            continue;
        if (!onlyComNo.isEmpty() && onlyComNo != rule->Trigger)
            continue;
        if (!CapacityRuleHolds(*rule))
            continue;
        const int targetIndex = FindParameterIndex(rule->Target);
        if (targetIndex < 0)
            continue;
        if (touched)
            note(&touched->rows, targetIndex);
        for (const CapacityRule::Pair &pair : rule->Pairs) {
            if (pair.Column < 0) {
                logWarning(QStringLiteral("%1: rule \"%2\": column \"%3\" left out")
                               .arg(toInternalPath(path), line, pair.ColumnText));
                continue;
            }
            applyRulePair(targetIndex + 1, pair.Column, pair.Text, touched);
        }
    }
}

namespace {

// The lines of the current capacity file (one of the type's own); false
// when there is none or it cannot be read (logged).
bool readCapacityFile(QStringList *lines, QString *path)
{
    const inverter &inv = Model.CurrentInverter;
    // Only one of the type's own capacity files is read (the capacity form
    // may come from a parameter file).
    const QString wanted = inv.TypeForm + inv.CapaForm + QStringLiteral(".cap");
    // Holds the wanted path until a listed file is found, so that the warning below can name a
    // missing file.
    Model.CapFilePath = joinPath(App.CapFolder, wanted);
    path->clear();
    if (isPlainFileName(wanted)) {
        for (const QString &n : capacityFileNames(App.CapFolder, inv.TypeForm)) {
            if (n.compare(wanted, Qt::CaseInsensitive) == 0) {
                *path = joinPath(App.CapFolder, n);
                break;
            }
        }
    }
    QString readError;
    if (path->isEmpty() || !readTextLines(*path, lines, &readError)) {
        lines->clear();
        logWarning(QStringLiteral("Capacity rules not applied: %1 %2")
                       .arg(toInternalPath(Model.CapFilePath), path->isEmpty() ? QStringLiteral("not found") : readError));
        return false;
    }
    Model.CapFilePath = *path;
    return true;
}

} // namespace

void CapFileRuleSet(const QString &onlyComNo, RuleTouches *touched)
{
    if (!Model.Parameters)
        return;
    QStringList &buffer = MainData.FileBuffer5;
    buffer.clear();
    QString path;
    if (readCapacityFile(&buffer, &path))
        ApplyCapacityRules(buffer, onlyComNo, path, touched);
    buffer.clear();
}

namespace {

// The rule lines of the current capacity file, up to its first empty line.
QList<CapacityRule> capacityRules()
{
    QStringList lines;
    QString path;
    QList<CapacityRule> rules;
    if (!Model.Parameters || !readCapacityFile(&lines, &path))
        return rules;
    for (const QString &line : std::as_const(lines)) {
        if (trimBlanks(line).isEmpty())
            break;
        if (const std::optional<CapacityRule> rule = ParseCapacityRule(line))
            rules.append(*rule);
    }
    return rules;
}

} // namespace

QStringList CapacityRuleTriggers()
{
    QStringList triggers;
    for (const CapacityRule &rule : capacityRules())
        if (!triggers.contains(rule.Trigger))
            triggers.append(rule.Trigger);
    return triggers;
}

QList<int> RuleGovernedRows(const QString &trigger)
{
    QList<int> governed;
    for (const CapacityRule &rule : capacityRules()) {
        // The condition is not tested: a line for any value of the trigger counts, because the
        // trigger may take that value later.
        const int target = rule.Trigger == trigger ? FindParameterIndex(rule.Target) : -1;
        if (target < 0 || governed.contains(target))
            continue;
        governed.append(target);
        // The rows whose shipment value follows the target, two levels deep.
        const StringGrid &pd = Model.Parameters->ParaDat;
        for (int k = 0; k <= Model.ParaLastIndex; ++k) {
            if (!refersTo(k + 1, rule.Target))
                continue;
            if (!governed.contains(k))
                governed.append(k);
            for (int l = 0; l <= Model.ParaLastIndex; ++l)
                if (refersTo(l + 1, pd.Cells(PD::ComNo, k + 1)) && !governed.contains(l))
                    governed.append(l);
        }
    }
    std::sort(governed.begin(), governed.end());
    return governed;
}

QList<RowScale> RowScalesWith(const QHash<QString, QString> &triggerValues,
                              const QHash<QString, QString> &ratedValues, double *ratedCurrent)
{
    QList<RowScale> scales;
    TParameters *p = Model.Parameters;
    if (!p)
        return scales;
    // Copied before the first change and put back at the end, because the rules below write into
    // the live tables and append to both lists. A return added in between would leave the caller's
    // table altered.
    const StringGrid paraDat = p->ParaDat;
    const StringGrid uPara = p->UPara;
    const QStringList capPara = MainData.CapPara;
    const QStringList capParaR = MainData.CapParaR;
    QStringList applied;
    for (auto it = triggerValues.cbegin(); it != triggerValues.cend(); ++it) {
        const int index = FindParameterIndex(it.key());
        if (index < 0)
            continue;
        p->UPara.Cells(UP::Value, index + 1) = it.value();
        applied << it.key();
    }
    // All trigger values are in place before the first rule runs, so the rules work on the
    // complete set and not on a mix of given and table values.
    for (const QString &comNo : std::as_const(applied))
        CapFileRuleSet(comNo);
    // Put in after the rules, which may write the same rows, so that the given values win.
    for (auto it = ratedValues.cbegin(); it != ratedValues.cend(); ++it)
        if (const int index = FindParameterIndex(it.key()); index >= 0)
            p->UPara.Cells(UP::Value, index + 1) = it.value();
    // Must come before the tables are put back, since the rated current wanted is that of the
    // changed rows. Without a parameter table the function has already returned and *ratedCurrent
    // is left unwritten.
    if (ratedCurrent)
        *ratedCurrent = TableRatedBase().current;
    // One entry for each parameter in table order, so scales[i] belongs to parameter i; the texts
    // are copied out and outlast the restore.
    for (int i = 0; i <= Model.ParaLastIndex; ++i)
        scales.append({p->ParaDat.Cells(PD::TMul, i + 1), p->ParaDat.Cells(PD::Mul, i + 1)});
    p->ParaDat = paraDat;
    p->UPara = uPara;
    MainData.CapPara = capPara;
    MainData.CapParaR = capParaR;
    return scales;
}

} // namespace qvl
