#include "support/SampleDriveData.h"

#include <cmath>

#include "model/CapacityRules.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "state/AppState.h"

namespace qvl::test {

bool loadSampleDriveFrom(const QString &programFolder)
{
    setLanguage(QStringLiteral("English"));
    App.TypeFolder = programFolder + QStringLiteral("/dat/KX120_V101");
    App.CapFolder = App.TypeFolder;
    App.TypeInfoIniPath = App.TypeFolder + QStringLiteral("/Info.ini");
    inverter &inv = Model.CurrentInverter;
    inv.TypeForm = QStringLiteral("KX120");
    inv.CpuVer = QStringLiteral("V101");
    inv.CapaForm = QStringLiteral("-0.4");
    inv.TypeNo = QStringLiteral("120");
    inv.AreaNo = QStringLiteral("1");
    inv.CpuNo = QStringLiteral("101");
    inv.CpuRev = QStringLiteral("0-9");
    inv.CapaNo = QStringLiteral("1");
    inv.CapaArea = QStringLiteral("0");
    NewParameters()->FormCreate();
    LoadInvTable();
    LoadCapFile();
    if (!InitUParaTable())
        return false;
    Model.DispLastIndex = Model.UserParaLastIndex;
    I_TypeFormSet();
    I_TypeNoSet();
    return true;
}

bool loadShippedType(const QString &programFolder, const QString &folder, const QString &typeForm,
                     const QString &cpuVer, const QString &capaForm)
{
    App.TypeFolder = programFolder + QStringLiteral("/dat/") + folder;
    App.CapFolder = App.TypeFolder;
    App.TypeInfoIniPath = App.TypeFolder + QStringLiteral("/Info.ini");
    inverter &inv = Model.CurrentInverter;
    inv.TypeForm = typeForm;
    inv.CpuVer = cpuVer;
    inv.CapaForm = capaForm;
    NewParameters()->FormCreate();
    LoadInvTable();
    if (App.StartupAbort)
        return false;
    LoadCapFile();
    if (App.StartupAbort || !InitUParaTable())
        return false;
    CapFileRuleSet(QString());
    return true;
}

QString RowValueFaultText(int index, const QString &value)
{
    double v = 0;
    if (parseCellNumber(value, &v) && v == std::trunc(v) &&
        CheckRowValue(index, static_cast<qint64>(v)) == RowValueFault::None)
        return QString();
    const RowLimits limits = EffectiveLimits(index);
    const auto limit = [](const std::optional<double> &l) { return l ? QString::number(*l, 'f', 0) : QStringLiteral("-"); };
    return QStringLiteral("%1 = %2, limits %3 .. %4, %5 bits")
        .arg(Model.Parameters->ParaDat.Cells(PD::ComNo, index + 1), value, limit(limits.low), limit(limits.high))
        .arg(RowSizeOf(index).bits);
}

} // namespace qvl::test
