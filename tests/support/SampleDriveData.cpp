#include "support/SampleDriveData.h"

#include "model/Datas.h"
#include "model/TypeData.h"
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

} // namespace qvl::test
