/*
 * Finds which parameters of the current type hold the multi-rating and the time unit, and checks,
 * names and stores their values by the type's XML data. Kind 1 selects the AUL properties and any
 * other kind the TimeUnit ones. Apart from the plain value comparison and the two name helpers,
 * the functions depend on Model.CurrentInverter, which must be set first. In the numbered searches
 * a lookup result of 1 means found, and a negative one ends the search.
 */
#include "model/AulTimeUnitValues.h"

#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"

namespace qvl {

QString AulTimeUnitProperty(int kind)
{
    return kind == 1 ? QStringLiteral("AUL") : QStringLiteral("TimeUnit");
}

QString CurrentTypeParaNo(const QString &property)
{
    const inverter &inv = Model.CurrentInverter;
    QString text;
    // A property the type lacks and a failed lookup both end as an empty string; callers cannot
    // tell them apart.
    if (GetXmlPara(property, inv.TypeForm, inv.CpuVer, nullptr, &text) != 1)
        return QString();
    return text;
}

QStringList CurrentSettingNumbers()
{
    QStringList numbers;
    // The multi-rating comes first, then the time unit. A setting without a number is left out, so
    // the list holds two entries at most and position does not tell the kind.
    for (int kind = 1; kind <= 2; ++kind)
        if (const QString no = CurrentTypeParaNo(AulTimeUnitProperty(kind)).toUpper(); !no.isEmpty())
            numbers << no;
    return numbers;
}

void AulTimeUnitSet()
{
    if (!Model.Parameters)
        return;
    const inverter &inv = Model.CurrentInverter;
    const struct {
        int kind;
        QString value;
    } settings[] = {{1, inv.AulNo}, {2, inv.TimeUnitNo}};
    // Declared outside the loop, so one object spans both stores.
    ParameterChange change;
    for (const auto &s : settings) {
        const int index = FindParameterIndex(CurrentTypeParaNo(AulTimeUnitProperty(s.kind)));
        // An unchosen value would leave no number in the cell.
        if (index >= 0 && !s.value.isEmpty())
            StoreValue(index, s.value);
    }
}

bool AulValuesAgree(const QString &tableValue, qint16 driveValue)
{
    int table = 0;
    // The table's number is narrowed to 16 bits before comparing, as the drive's value is signed:
    // "65535" in the table agrees with -1 from the drive. A cell without a number never agrees.
    return parseCellInt(tableValue, &table) && static_cast<qint16>(table) == driveValue;
}

// Returns 1 only when the value is not allowed for the current capacity and a substitute exists;
// `substitute` is written only then. With 0 and 1 allowed and "2" asked for, the first loop finds
// no match and the second takes the first substitute listed for "2". An unknown parameter, an
// unreadable value or a failed lookup gives 0, just like a valid value.
int GetAulVal(const QString &comNo, const QString &value, QString *substitute)
{
    if (FindParameterIndex(comNo) < 0)
        return 0;
    int wanted = 0;
    if (!parseCellInt(value, &wanted))
        return 0;
    const inverter &inv = Model.CurrentInverter;
    for (int n = 1; n <= 8; ++n) {
        QString number;
        const int r = GetXmlCapaPara(QStringLiteral("AUL_Val%1").arg(n), inv.TypeForm, inv.CpuVer, inv.CapaForm,
                                     &number);
        if (r < 0)
            return 0;
        int allowed = 0;
        if (r == 1 && parseCellInt(number, &allowed) && allowed == wanted)
            return 0; // valid for this capacity
    }
    for (int n = 1; n <= 8; ++n) {
        QString sub;
        const int r = GetXmlCapaSub(QStringLiteral("AUL_Val%1").arg(n), inv.TypeForm, inv.CpuVer, value, &sub);
        if (r < 0)
            return 0;
        if (r == 1) {
            if (substitute)
                *substitute = sub;
            return 1;
        }
    }
    return 0;
}

QString AulTimeUnitName(int kind)
{
    return kind == 1 ? QStringLiteral("AUL") : QStringLiteral("F519");
}

AulValueNames AulTimeUnitValueNames(int kind, const QString &tableValue, qint16 driveValue)
{
    const inverter &inv = Model.CurrentInverter;
    const QString key = AulTimeUnitProperty(kind);
    AulValueNames names;
    int table = 0;
    // Without this flag a cell that holds no number could be taken for the value 0 and get its
    // name.
    const bool tableIsNumber = parseCellInt(tableValue, &table);
    for (int n = 1; n <= 8; ++n) {
        const QString property = key + QStringLiteral("_Val%1").arg(n);
        QString number;
        QString text;
        const int r = kind == 1 ? GetXmlCapaPara(property, inv.TypeForm, inv.CpuVer, inv.CapaForm, &number, &text)
                                : GetXmlPara(property, inv.TypeForm, inv.CpuVer, &number, &text);
        // An error ends the search but keeps the names found so far. A gap in the numbering is
        // only skipped, and if two entries carry the same value, the later one gives the name.
        if (r < 0)
            break;
        int value = 0;
        if (r != 1 || !parseCellInt(number, &value))
            continue;
        if (tableIsNumber && table == value)
            names.tableName = text;
        if (value == driveValue)
            names.driveName = text;
    }
    // Stands in for a value without a listed name, so the dialog does not show a blank:
    // "AUL=Inhibited" or "F519=Inhibited".
    const QString inhibited = AulTimeUnitName(kind) + QStringLiteral("=Inhibited");
    if (names.tableName.isEmpty())
        names.tableName = inhibited;
    if (names.driveName.isEmpty())
        names.driveName = inhibited;
    return names;
}

} // namespace qvl
