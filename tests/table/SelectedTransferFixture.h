#pragma once
// The selected transfers' tests: the KX120 sample's simulated drive on COM1
// of the program ini, the sample's table loaded and the table window's grid
// over it.
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "DriveProfile.h"
#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "identify/AulTimeUnit.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "support/ProgramFolder.h"
#include "support/SampleDriveLink.h"
#include "table/ParaTable.h"

namespace qvl::test {

// Keeps the table's multi-rating and time unit (no question pops up).
class KeepTable final : public AulTimeUnitDialog {
public:
    AulTimeUnitAnswer ask(const AulTimeUnitQuestion &) override { return {2, 0}; }
};

class SelectedTransferFixture : public ::testing::Test {
protected:
    // The drive speaks the maker's protocol or MODBUS-RTU; `delayMs` is the
    // time-out, generous for a busy machine (each failed transfer waits it).
    void startSampleDrive(bool modbus, int delayMs)
    {
        ASSERT_TRUE(startSampleTypeDrive(folder, types, drive, modbus));
        IniFile ini(App.ProgramIniPath);
        ini.writeString("Ports", "COM1", drive->portPath());
        ini.writeString("Comms", "Commport", "COM1");
        ini.writeString("Comms", "Baudrate", "4");
        ini.writeString("Comms", "Parity", "1");
        ini.writeString("Comms", "Prtocol", modbus ? "1" : "0");
        ini.writeString("Comms", "Delay", QString::number(delayMs));
        ListCommPorts();
        LoadCommSettings();
        setAulTimeUnitDialog(&keep);

        setLanguage("English");
        App.TypeFolder = folder.file("dat/KX120_V101");
        App.CapFolder = App.TypeFolder;
        App.TypeInfoIniPath = App.TypeFolder + "/Info.ini";
        Model.CurrentInverter.TypeForm = "KX120";
        Model.CurrentInverter.CpuVer = "V101";
        Model.CurrentInverter.CapaForm = "-0.4";
        NewParameters()->FormCreate();
        LoadInvTable();
        LoadCapFile();
        ASSERT_TRUE(InitUParaTable());
        Model.DispLastIndex = Model.UserParaLastIndex;
        QVLOption.EEPWriteEnable.init(true);

        actions.setTableOpen(true);
        t = std::make_unique<ParaTable>();
        t->InitParaTable(true, true, false);
    }
    void TearDown() override
    {
        setAulTimeUnitDialog(nullptr);
        t.reset();
        CloseCommPort();
        if (drive)
            drive->stop();
    }

    static quint16 address(const QString &comNo)
    {
        quint16 a = 0;
        drivesim::addressOf(comNo, &a);
        return a;
    }
    QString &up(int col, const QString &comNo)
    {
        return Model.Parameters->UPara.Cells(col, FindParameterIndex(comNo) + 1);
    }
    QString &pd(int col, const QString &comNo)
    {
        return Model.Parameters->ParaDat.Cells(col, FindParameterIndex(comNo) + 1);
    }

    ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    KeepTable keep;
    SharedActions &actions = SharedActions::instance();
    std::unique_ptr<ParaTable> t;
};

} // namespace qvl::test
