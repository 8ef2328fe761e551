// One file of the sample drive's type folder replaced by the input (which
// file: QVL_FUZZ_TYPE_FILE, set by the build for each target: 1 type.xml,
// 2 the table, 3 a capacity file, 4 Info.ini), then read as the program
// reads it: type.xml by the catalogue, its queries and the PC tools it lists;
// the others by the load of the type's table (".inv"), its capacity file
// (".cap") and shipment values, and Info.ini also for its monitor items and
// alarm and trip texts.

#include "FuzzSupport.h"

#include "files/PcTools.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "monitor/MonitorCatalogue.h"
#include "platform/IniFile.h"
#include "state/AppState.h"

using namespace qvl;

namespace {
const QString kType = QStringLiteral("KX120");
const QString kCpu = QStringLiteral("V101");
const QString kCapa = QStringLiteral("-0.4");

QString fuzzedFile()
{
    switch (QVL_FUZZ_TYPE_FILE) {
    case 1:
        return QStringLiteral("dat/KX120_V101/type.xml");
    case 2:
        return QStringLiteral("dat/KX120_V101/KX120(Eng).inv");
    case 3:
        return QStringLiteral("dat/KX120_V101/KX120-0.4.cap");
    default:
        return QStringLiteral("dat/KX120_V101/Info.ini");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::writeInput(fuzzedFile(), data, size);
    App.StartupAbort = false;
    App.TypeFolder = fuzz::programFolder() + QStringLiteral("/dat/KX120_V101");
    App.CapFolder = App.TypeFolder;
    App.TypeInfoIniPath = App.TypeFolder + QStringLiteral("/Info.ini");
    inverter &inv = Model.CurrentInverter;
    inv.TypeForm = kType;
    inv.CpuVer = kCpu;
    inv.CapaForm = kCapa;

    if (QVL_FUZZ_TYPE_FILE == 1) {
        // The catalogue and the queries of type.xml, and the PC tools it lists.
        I_TypeFormSet();
        I_TypeNoSet();
        I_CpuFormSet(kType);
        I_CapaChk(kType, kCpu);
        QString value;
        GetXmlPara(QStringLiteral("CHECK_CPU_VER"), kType, kCpu, &value);
        GetXmlCapaPara(QStringLiteral("CapaDrive"), kType, kCpu, kCapa, &value);
        for (int mode = 0; mode <= 2; ++mode) {
            MainData.ParaNoList.clear();
            MainData.ParaValueList.clear();
            GetXmlTypePara(kType, kCpu, kCapa, mode);
        }
        for (int kind = 1; kind <= 3; ++kind) {
            XmlQueryError error;
            GetXmlCapaParaNo(kType, kCpu, kind, &error);
        }
        PcToolListRead();
        return 0;
    }

    // The type's tables: the table, its capacity file and the shipment values,
    // with Info.ini's display settings and conversions.
    LoadInvTable();
    if (!App.StartupAbort)
        LoadCapFile();
    if (!App.StartupAbort)
        InitUParaTable();
    if (QVL_FUZZ_TYPE_FILE == 4) {
        IniFile info(App.TypeInfoIniPath);
        ReadMonitorCatalogue(info, kType, App.LanguageCode);
    }
    return 0;
}
