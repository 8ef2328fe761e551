// The monitoring window's reads against the simulated KX120 drive on a
// pseudo-terminal: the alarm word and the trip code shown by their names, a
// read that gets no answer keeping the display, and the read time measured
// over a working link.
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/QVL_Mon.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

class MonitorDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage(QStringLiteral("English"));
        App.TypeFolder = folder.file(QStringLiteral("dat/KX120_V101"));
        App.CapFolder = App.TypeFolder;
        App.TypeInfoIniPath = App.TypeFolder + QStringLiteral("/Info.ini");
        inverter &inv = Model.CurrentInverter;
        inv.TypeForm = QStringLiteral("KX120");
        inv.CpuVer = QStringLiteral("V101");
        inv.CapaForm = QStringLiteral("-0.4");
        NewParameters()->FormCreate();
        LoadInvTable();
        LoadCapFile();
        ASSERT_TRUE(InitUParaTable());
        ASSERT_FALSE(App.StartupAbort);

        QString error;
        ASSERT_TRUE(types.load(App.TypeFolder, &error)) << error.toStdString();
        drive = std::make_unique<drivesim::SimulatedDrive>(drivesim::DriveConfig(), types);
        ASSERT_TRUE(drive->start(&error)) << error.toStdString();
        IniFile ini(App.ProgramIniPath);
        ini.writeString(QStringLiteral("Ports"), QStringLiteral("COM1"), drive->portPath());
        ini.writeString(QStringLiteral("Comms"), QStringLiteral("Prtocol"), QStringLiteral("0"));
        ini.writeString(QStringLiteral("Comms"), QStringLiteral("Baudrate"), QStringLiteral("4"));
        ini.writeString(QStringLiteral("Comms"), QStringLiteral("Parity"), QStringLiteral("1"));
        // Generous for a busy machine; each failed read waits this long.
        ini.writeString(QStringLiteral("Comms"), QStringLiteral("Delay"), QStringLiteral("700"));
        ListCommPorts();
        LoadCommSettings();

        window = std::make_unique<TMonitoring>();
        window->FormCreate();
        ASSERT_TRUE(window->MonItemsAvailable);
        window->MonSelect[10] = MonitorSelectFor(QStringLiteral("FC91"));
        window->MonSelect[11] = MonitorSelectFor(QStringLiteral("FC90"));
        ASSERT_GE(window->MonSelect[10].ParaIndex, 0);
        ASSERT_GE(window->MonSelect[11].ParaIndex, 0);
        ASSERT_EQ(OpenCommPort(), 0);
        folder.boxes.clear();
    }
    void TearDown() override
    {
        window.reset();
        CloseCommPort();
    }

    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::unique_ptr<TMonitoring> window;
};

TEST_F(MonitorDrive, AlarmWordAndTripCodeByName)
{
    drive->queueReads(0xFC91, {5, 0});
    window->ShowAlarmWord();
    EXPECT_EQ(Link.CommError, 0);
    EXPECT_EQ(window->Label_Alarm->text(), window->fc91Buff.value(0) + u',' + window->fc91Buff.value(2) + u',');
    window->ShowAlarmWord();
    EXPECT_EQ(window->Label_Alarm->text(), QString());

    drive->queueReads(0xFC90, {16, 12345 & 0xFF, 0});
    window->ShowTripCode();
    EXPECT_EQ(window->Label_Trip->text(), window->fc90Buff.value(window->fc90BuffNo.indexOf(QStringLiteral("16"))));
    EXPECT_TRUE(window->Tripped);
    window->ShowTripCode();
    EXPECT_EQ(window->Label_Trip->text(), Msg(127) + QStringLiteral("=57"));
    window->ShowTripCode();
    EXPECT_EQ(window->Label_Trip->text(), QString());
    EXPECT_TRUE(window->Tripped) << "only a new run or a reload clears it";
    EXPECT_TRUE(window->Label_ErrNo->isHidden());
}

TEST_F(MonitorDrive, ReadWithoutAnswerKeepsTheDisplay)
{
    drive->queueReads(0xFC91, {1});
    window->ShowAlarmWord();
    const QString shown = window->Label_Alarm->text();
    ASSERT_FALSE(shown.isEmpty());
    drive->failRead(0xFC91);
    window->ShowAlarmWord();
    EXPECT_EQ(Link.CommError, 1);
    EXPECT_EQ(window->Label_Alarm->text(), shown);
    EXPECT_FALSE(window->Label_ErrNo->isHidden());
    EXPECT_EQ(window->Label_ErrNo->text(), QStringLiteral("1"));
}

TEST_F(MonitorDrive, ReadTimeMeasuredOverTheLink)
{
    CloseCommPort();
    QVLOption.ComChkTimes.Position = 3;
    QVLOption.ComSpMarg.Position = 30;
    drive->clearRequests();
    window->MeasureReadTime();
    EXPECT_TRUE(window->LinkOk);
    EXPECT_GE(window->MinReadPeriod, 40);
    EXPECT_EQ(window->MinReadPeriod % 20, 0);
    // The link check's probe and three reads of CH2's item.
    EXPECT_EQ(drive->requests().size(), 4);
}

} // namespace
