#include "monitor/RatedValues.h"

#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

namespace {

// The divisor of parameter `index`; 10 when there is none (or it is 0).
double divisorOf(int index)
{
    int m = 0;
    if (index < 0 || !Model.Parameters || !parseCellInt(Model.Parameters->ParaDat.Cells(PD::Mul, index + 1), &m) ||
        m == 0)
        return 10.0;
    return m;
}

// A read of the drive: the raw value, or false when it failed.
bool readDrive(int index, double *raw)
{
    quint8 status = 0;
    const quint32 v = TransactParameter(index, QString(), status, QStringLiteral("R"));
    if (status != 0)
        return false;
    *raw = static_cast<double>(v);
    return true;
}

} // namespace

void UpdateCurrentVoltageBase()
{
    // The on-line values need an open link: a window that checked the link
    // earlier may have closed the port since, so with the option on the link
    // is checked (and left open) here as well.
    if (!ReadOfferLastInverter(IniFile(App.ProgramIniPath)) ||
        (QVLOption.CheckBox3.Checked() && Link.CommPortOpen == 0))
        Monitor.LinkOk = CheckCommunication();
    const bool online = QVLOption.CheckBox3.Checked() && Monitor.LinkOk;

    const RatedBase table = TableRatedBase();
    Monitor.VoltageBase = table.voltage;
    Monitor.CurrentBase = table.current;
    Monitor.BaseReadFor.clear();
    if (!online)
        return;
    const int kV = FindParameterIndex(QStringLiteral("FE71"));
    if (kV >= 0) {
        double raw = 0;
        Monitor.VoltageBase = readDrive(kV, &raw) ? raw / divisorOf(kV) : VoltageClassBase();
    }
    int kC = FindParameterIndex(QStringLiteral("FE70"));
    if (kC < 0)
        kC = FindParameterIndex(QStringLiteral("FB58"));
    if (kC >= 0) {
        double raw = 0;
        if (readDrive(kC, &raw))
            Monitor.CurrentBase = raw / divisorOf(kC);
    }
    // They stand for the table as it is now; another capacity or other
    // table values take the table's own again (PresentRatedBase).
    Monitor.BaseReadFor = RatedBaseKey();
}

} // namespace qvl
