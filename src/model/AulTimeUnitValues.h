#pragma once
// The two settings that change the meaning of many other parameters, as the
// type data and the parameter table hold them: the multi-rating (type.xml
// "AUL", kind 1) and the acceleration/deceleration time unit ("TimeUnit",
// drive parameter F519, kind 2). Their numbers, the names of their values,
// the values the current capacity allows and the table's values.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qvl {

// "AUL" or "TimeUnit": the type.xml property of the setting.
QString AulTimeUnitProperty(int kind);

// The element text (a communication number) of a type.xml entry of the
// current type; empty when absent.
QString CurrentTypeParaNo(const QString &property);

// The numbers of the multi-rating and the time unit of the current type,
// upper-cased, those the type has. A file's values of them are loaded
// whatever else of it is left out: the other values depend on them.
QStringList CurrentSettingNumbers();

// Puts CurrentInverter's multi-rating and time-unit values into the table.
void AulTimeUnitSet();

// True when the table's value text is a whole number that equals the
// drive's value in 16 bits ("65535" and "-1" both equal -1).
bool AulValuesAgree(const QString &tableValue, qint16 driveValue);

// 1 with *substitute when `value` (of the multi-rating parameter `comNo`)
// is none of the values the current capacity allows and the type names a
// substitute for it; else 0.
int GetAulVal(const QString &comNo, const QString &value, QString *substitute);

// "AUL" or "F519": the setting's name in the dialog.
QString AulTimeUnitName(int kind);

// The names of the table's and the drive's value (type.xml "<key>_Val<n>"
// element texts; the multi-rating's as valid for the current capacity), or
// name + "=Inhibited" for a value without one.
struct AulValueNames {
    QString tableName;
    QString driveName;
};
AulValueNames AulTimeUnitValueNames(int kind, const QString &tableValue, qint16 driveValue);

} // namespace qvl
