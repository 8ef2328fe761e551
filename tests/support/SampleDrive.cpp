/*
 * Sets a test up on the sample drive: one function loads the model from the program folder, the
 * other writes the line settings to the program ini and then has the program load them.
 * App.ProgramIniPath must already name the test's ini.
 */
#include "support/SampleDrive.h"

#include "comm/CommState.h"
#include "comm/Link.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"
#include "support/SampleDriveData.h"

namespace qvl::test {

bool loadSampleDrive(const ProgramFolder &folder)
{
    // After a failed load the load and save folders stay as they were.
    if (!loadSampleDriveFrom(folder.path()))
        return false;
    App.LoadFolder = folder.path();
    App.SaveFolder = folder.path();
    return true;
}

void pointCom1At(const QString &device, bool modbus, int timeoutMs)
{
    IniFile ini(App.ProgramIniPath);
    ini.writeString(QStringLiteral("Ports"), QStringLiteral("COM1"), device);
    ini.writeString(QStringLiteral("Comms"), QStringLiteral("Prtocol"), modbus ? QStringLiteral("1") : QStringLiteral("0"));
    // The ini holds codes: 4 is 19200 bps, and parity 1 is even.
    ini.writeString(QStringLiteral("Comms"), QStringLiteral("Baudrate"), QStringLiteral("4"));
    ini.writeString(QStringLiteral("Comms"), QStringLiteral("Parity"), QStringLiteral("1"));
    ini.writeString(QStringLiteral("Comms"), QStringLiteral("Delay"), QString::number(timeoutMs));
    ListCommPorts();
    LoadCommSettings();
}

} // namespace qvl::test
