/*
 * Loads a shipped type into the global Model and App, and explains why a value does not fit a row
 * of it. Both loaders select the paths and identity first, because the table loading they share
 * takes no arguments and works on that global state. RowValueFaultText needs a loaded type, as it
 * reads the parameter grid and the limits in force.
 */
#include "support/SampleDriveData.h"

#include <cmath>

#include "model/CapacityRules.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "state/AppState.h"

namespace qvl::test {

namespace {

// The paths and the drive identity of a shipped type, as the start-up sets them.
void selectShippedType(const QString &programFolder, const QString &folder, const QString &typeForm,
                       const QString &cpuVer, const QString &capaForm)
{
    App.TypeFolder = programFolder + QStringLiteral("/dat/") + folder;
    App.CapFolder = App.TypeFolder;
    App.TypeInfoIniPath = App.TypeFolder + QStringLiteral("/Info.ini");
    inverter &inv = Model.CurrentInverter;
    inv.TypeForm = typeForm;
    inv.CpuVer = cpuVer;
    inv.CapaForm = capaForm;
}

// The type's table, its capacity file and the values of UPara.
bool loadTypeTables()
{
    NewParameters()->FormCreate();
    // The loaders report failure through App.StartupAbort, so it is tested after each;
    // InitUParaTable runs only when both went through.
    LoadInvTable();
    if (App.StartupAbort)
        return false;
    LoadCapFile();
    return !App.StartupAbort && InitUParaTable();
}

} // namespace

bool loadSampleDriveFrom(const QString &programFolder)
{
    setLanguage(QStringLiteral("English"));
    selectShippedType(programFolder, QStringLiteral("KX120_V101"), QStringLiteral("KX120"), QStringLiteral("V101"),
                      QStringLiteral("-0.4"));
    inverter &inv = Model.CurrentInverter;
    inv.TypeNo = QStringLiteral("120");
    inv.AreaNo = QStringLiteral("1");
    inv.CpuNo = QStringLiteral("101");
    inv.CpuRev = QStringLiteral("0-9");
    inv.CapaNo = QStringLiteral("1");
    inv.CapaArea = QStringLiteral("0");
    if (!loadTypeTables())
        return false;
    // These steps follow the tables, since UserParaLastIndex belongs to the loaded type.
    Model.DispLastIndex = Model.UserParaLastIndex;
    I_TypeFormSet();
    I_TypeNoSet();
    return true;
}

bool loadShippedType(const QString &programFolder, const QString &folder, const QString &typeForm,
                     const QString &cpuVer, const QString &capaForm)
{
    // Language and the identity numbers (TypeNo, CpuNo and the like) are not touched here and keep
    // their earlier values.
    selectShippedType(programFolder, folder, typeForm, cpuVer, capaForm);
    if (!loadTypeTables())
        return false;
    CapFileRuleSet(QString());
    return true;
}

QString RowValueFaultText(int index, const QString &value)
{
    double v = 0;
    // The whole-number test comes before the cast: "12.5" parses, but trunc gives 12, so it is a
    // fault without CheckRowValue being asked.
    if (parseCellNumber(value, &v) && v == std::trunc(v) &&
        CheckRowValue(index, static_cast<qint64>(v)) == RowValueFault::None)
        return QString();
    const RowLimits limits = EffectiveLimits(index);
    // A limit the row does not have prints as "-", for example "limits 0 .. -".
    const auto limit = [](const std::optional<double> &l) { return l ? QString::number(*l, 'f', 0) : QStringLiteral("-"); };
    return QStringLiteral("%1 = %2, limits %3 .. %4, %5 bits")
        .arg(Model.Parameters->ParaDat.Cells(PD::ComNo, index + 1), value, limit(limits.low), limit(limits.high))
        .arg(RowSizeOf(index).bits);
}

} // namespace qvl::test
