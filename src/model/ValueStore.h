#pragma once
// The one place where the values of the parameter set change (UPara
// "Value"). Every road that changes values stores them with StoreValue
// inside one ParameterChange: typed entry, undo and redo, shipment values,
// a file or a list read, a transfer, the start-up choice, the answer of the
// multi-rating and time-unit check.
//
// When the outermost change ends, the capacity rules of every trigger (the
// time unit 0519, the multi-rating 0311, ...) whose value the change moved
// are applied once, for the value the table then holds. A value the change
// gave itself stays where a rule would set a shipment value (a file saved
// at 0.01 s brings its own 0009, whichever line comes first); a row the
// change did not give takes the shipment value of the new setting, and the
// change's effect names it. The changed marks of the rows the rules touched
// follow their new shipment values.
//
// A trigger's value changed anywhere else is refused: the store keeps the
// value of every trigger as it last passed here, and VerifyRuleTriggers
// puts that value back (with a line in the log). It runs when a change
// starts and ends, and where the set is shown, saved, checked against the
// drive or sent, so that such a value never reaches the screen, a file or
// the drive.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

namespace qvl {

enum class ValueOrigin {
    // The change's own value (typed, a file's line, the drive's answer, an
    // undo step): kept where a rule would set a shipment value.
    Given,
    // A shipment value: a rule sets the shipment value of its new setting.
    Shipment,
};

// A trigger whose value a change moved.
struct TriggerMove {
    int index = -1;
    QString before;
    QString after;
};

// What one change did.
struct ValueChangeEffect {
    QList<TriggerMove> triggers;
    // Every row whose value moved (the triggers, the rows given, the rows
    // the rules set), with the value it held before the change.
    QList<std::pair<int, QString>> before;
    // Rows the rules set to the shipment value of the new setting that the
    // change did not give itself, in table order.
    QList<int> reset;
    // Rows whose definition or value the rules touched.
    QList<int> governed;
    // The change is one the table window shows and records for undo (a
    // change made outside it; see ParameterChange::Shown).
    bool shownInTable = false;

    bool rulesApplied() const { return !triggers.isEmpty(); }
    // The value a row held before the change (its present value when the
    // change did not move it).
    QString valueBefore(int index) const;
};

class ParameterChange {
public:
    enum class Report {
        // The caller redraws and tells what the change did.
        ByCaller,
        // The table window shows the change, records it as one undo step and
        // tells the rows reset in its box (a change the table did not make).
        Shown,
    };
    // An inner change joins the outermost one, which does the work.
    explicit ParameterChange(Report report = Report::ByCaller);
    ~ParameterChange();
    ParameterChange(const ParameterChange &) = delete;
    ParameterChange &operator=(const ParameterChange &) = delete;

    // Ends the change: the outermost applies the rules and gives their
    // effect; an inner one gives an empty effect. Later calls do nothing.
    ValueChangeEffect commit();

private:
    bool m_open = true;
};

// Stores `text` as the value of parameter `index`; outside a change, the
// value is a change of its own.
void StoreValue(int index, const QString &text, ValueOrigin origin = ValueOrigin::Given);

// The table window's part in the changes it did not make (Report::Shown):
// installed by the table, which outlives none of the changes.
void setShownChangeHandler(std::function<void(const ValueChangeEffect &)> handler);

// A new set (the type's tables just loaded): its trigger values are where
// the store starts from.
void ResetRuleTriggers();

// Puts back the value of every trigger changed outside the value store;
// the rows put back as "ComNo = refused value". A change that is open keeps
// the triggers it stored.
//
// The rows the triggers govern are held to the present settings as well: a
// row whose limits are not those its definition gives (a row put back whole
// from before a setting changed) takes its own limits again, and a value
// outside them takes the row's shipment value; such a row is named too.
QStringList VerifyRuleTriggers();

// The name of a setting's value: the type.xml name of a multi-rating or
// time-unit value ("0.01 s"), else the value itself.
QString SettingValueName(const QString &comNo, const QString &value);

// "0519 changed to 0.01 s: 0009, 0010, 0500 set to their shipment values":
// the rows of the display range the change reset; empty when there are none.
QString RuleResetText(const ValueChangeEffect &effect);

} // namespace qvl
