#pragma once
// The rule lines of a capacity file, which rewrite parameter definitions by
// the current value of a trigger parameter:
//   xxxx,<trigger>,<value>,<target>,<column>,<text>[,<column>,<text>...]
// When the trigger's table value is <value>, each (column, text) pair is
// written to the target's row of ParaDat, with its effect on UPara and on
// the rows that refer to the target.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qvl {

struct CapacityRule {
    // One (column, text) pair; Column -1 when the column field is no column
    // of ParaDat (the pair is left out).
    struct Pair {
        int Column = -1;
        QString ColumnText;
        QString Text;
    };
    QString Trigger;
    QString TriggerValue;
    QString Target;
    QList<Pair> Pairs;
};

// The rule of one capacity file line, fields trimmed of blanks; none for a
// line of another kind (no "xxxx" marker, fewer than four fields). A last
// field without its partner is ignored.
std::optional<CapacityRule> ParseCapacityRule(const QString &line);

// True when the trigger is in the table and its value, taken as 16 bits
// and written as a decimal number, is the rule's value.
bool CapacityRuleHolds(const CapacityRule &rule);

// The parameters rules touched, by index, each once in the order met: the
// targets and the rows that refer to them (`rows`), and of them those whose
// value a rule set to a shipment value (`values`).
struct RuleTouches {
    QList<int> rows;
    QList<int> values;
};

// Applies the rule lines of a capacity file's lines up to the first empty
// one: every rule whose condition holds (empty `onlyComNo`), or only those
// triggered by that number, in file order. `path` names the file in the log.
// `touched` (when given) gets what the rules touched.
void ApplyCapacityRules(const QStringList &lines, const QString &onlyComNo, const QString &path,
                        RuleTouches *touched = nullptr);

// Applies the capacity file's rule lines: every line whose condition holds
// (empty `onlyComNo`), or only those triggered by that number.
void CapFileRuleSet(const QString &onlyComNo, RuleTouches *touched = nullptr);

// The trigger numbers of the capacity file's rule lines, each once.
QStringList CapacityRuleTriggers();

// The parameters whose definition or value the rule lines of `trigger` may
// change, whatever value it holds: the targets of its lines and the rows
// that refer to them (two levels deep), by index in table order. Their raw
// values mean something else once the trigger holds another value.
QList<int> RuleGovernedRows(const QString &trigger);

// The display pattern (ParaDat "TMul") and divisor ("Mul") of every
// parameter, by index, as the rules give them when the triggers held the
// values of `triggerValues` (number -> raw value text) instead of the
// table's: the scale of a file saved at another time unit. `ratedCurrent`
// (when given) gets the rated current in amps that the percentages of such
// a file refer to: of the rules' rated current rows, or of `ratedValues`
// (number -> raw value text) where the file gives them. The table is left
// exactly as it was.
struct RowScale {
    QString pattern;
    QString mul;
};
QList<RowScale> RowScalesWith(const QHash<QString, QString> &triggerValues,
                              const QHash<QString, QString> &ratedValues = {}, double *ratedCurrent = nullptr);

} // namespace qvl
