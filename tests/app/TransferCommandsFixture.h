#pragma once
// The main window with its table and transfer windows on the KX120 sample,
// the simulated drive of that type on COM1 of the program ini, for the tests
// that run the transfer commands as a user does.

#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "DriveProfile.h"
#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "app/QVL_Main.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "identify/AulTimeUnit.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"
#include "support/SampleDriveLink.h"
#include "table/QVL_ParaTable.h"
#include "table/Working.h"

namespace qvl::test {

// Keeps the table's multi-rating and time unit (no question pops up).
class KeepTable final : public AulTimeUnitDialog {
public:
    AulTimeUnitAnswer ask(const AulTimeUnitQuestion &) override { return {2, 0}; }
};

inline void loadSampleType(ProgramFolder &folder)
{
    ASSERT_TRUE(loadSampleDrive(folder));
    // The main window's catalogue lists, as the start-up leaves them: the
    // drive check reads the type's numbers there.
    I_CpuFormSet("KX120");
    I_CapaChk("KX120", "V101");
    inverter &inv = Model.CurrentInverter;
    const int type = MainData.I_TypeForm.indexOf("KX120");
    const int cpu = MainData.I_CpuForm.indexOf("V101");
    const int capa = MainData.I_CapaForm.indexOf("-0.4");
    ASSERT_TRUE(type >= 0 && cpu >= 0 && capa >= 0);
    inv.TypeNo = MainData.I_TypeNo.value(type);
    inv.AreaNo = MainData.I_AreaNo.value(type);
    inv.CpuNo = MainData.I_CpuNo.value(cpu);
    inv.CapaNo = MainData.I_CapaNo.value(capa);
    inv.CapaArea = MainData.I_CapaArea.value(capa);
}

class TransferCommandsFixture : public ::testing::Test {
protected:
    // The drive speaks the maker's protocol, or MODBUS-RTU.
    void start(bool modbus)
    {
        ASSERT_TRUE(startSampleTypeDrive(folder, table, drive, modbus));
        pointCom1At(drive->portPath());
        if (modbus)
            IniFile(App.ProgramIniPath).writeString("Comms", "Prtocol", "1");
        // The last drive is offered: activations do not check the link.
        IniFile(App.ProgramIniPath).writeString("Options", "CheckInv", "1");
        ListCommPorts();
        LoadCommSettings();
        loadSampleType(folder);
        setAulTimeUnitDialog(&keep);

        main = std::make_unique<TMain>();
        auto *t = new TParameter(main.get());
        main->connectTableWindow(t);
        new TWorkBar(main.get());
        t->InitParaTable(true, true, false);
        drive->clearRequests();
    }
    void TearDown() override
    {
        setAulTimeUnitDialog(nullptr);
        main.reset();
        if (drive)
            drive->stop();
    }
    QString value(const char *comNo) const { return GetParaValueText(QLatin1String(comNo)); }
    void setTableValue(const char *comNo, const QString &v)
    {
        Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex(QLatin1String(comNo)) + 1) = v;
    }

    ProgramFolder folder;
    drivesim::TypeTable table;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    KeepTable keep;
    std::unique_ptr<TMain> main;
};

} // namespace qvl::test
