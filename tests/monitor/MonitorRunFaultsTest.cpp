// A monitoring run against every fault of the simulated drive on one read of
// its first channel: the run takes every planned sample, a sample whose read
// failed repeats the channel's last raw value and counts as an error, and a
// read the drive answered whole shows the drive's value.
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QSpinBox>
#include <QCheckBox>
#include <QTableWidget>
#include <QThread>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "MonitorDriveSupport.h"
#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/QVL_Mon.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"

using namespace qvl;
using drivesim::Fault;

namespace {

struct FaultCase {
    const char *name;
    std::function<Fault()> make;
    bool fails;
    bool gone = false;  // no read after it is answered
    int settleMs = 0;   // the drive may still send this long after the run
};

// The time-out of these tests is 700 ms.
const FaultCase kFaults[] = {
    {"Silence", [] { return Fault::silence(1); }, true},
    {"LateWithinTheTimeOut", [] { return Fault::late(60); }, false},
    {"LateBeyondTheTimeOut", [] { return Fault::late(1800); }, true, false, 1800},
    {"AnswerInPieces", [] { return Fault::pieces(2, 60); }, false},
    {"GarbageBeforeTheAnswer", [] { return Fault::garbage(QByteArray("\xA5\x5A", 2)); }, true},
    {"BadSum", [] { return Fault::badCheck(); }, true},
    {"WrongEcho", [] { return Fault::wrongAddress(); }, true},
    {"DriveDisappears", [] { return Fault::disappear(); }, true, true},
};

class MonitorRunFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive));

        window = std::make_unique<TMonitoring>();
        window->FormCreate();
        ASSERT_TRUE(window->MonItemsAvailable);
        window->MonSelect[10] = MonitorSelectFor(QStringLiteral("FC91"));
        window->MonSelect[11] = MonitorSelectFor(QStringLiteral("FC90"));
        for (int i = 0; i < 10; ++i)
            window->AryCheckBox[i]->setChecked(i < 2);
        window->AryCheckBoxClick();
        QVLOption.CheckBox1.setChecked(false); // a failed read repeats the last raw value
        folder.boxes.clear();
    }
    void TearDown() override
    {
        folder.fakeClock.onProcessEvents = nullptr;
        window.reset();
        CloseCommPort();
    }

    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::unique_ptr<TMonitoring> window;
};

TEST_F(MonitorRunFaults, EverySampleIsTakenAndAFailedReadRepeatsTheLastValue)
{
    for (const FaultCase &c : kFaults) {
        SCOPED_TRACE(c.name);
        window->TimeVal->setText(QStringLiteral("0.3"));
        window->PointsPerChannel = 3;
        window->MonSelect[0] = MonitorSelectFor(QStringLiteral("FD01"));
        window->MonSelect[0].Divisor = 10.0f;
        drive->clearFaults();
        drive->setValue(0xFD01, 1234);
        // The first sample is read whole; then the fault meets the second
        // one's read, and the drive's value changes.
        bool armed = false;
        folder.fakeClock.onProcessEvents = [&] {
            if (!armed && Monitor.MonitorRunning && window->ArySeries[0]->count() == 1) {
                armed = true;
                drive->setValue(0xFD01, 4321);
                drive->addFault(c.make().on(0xFD01).reads());
            }
        };
        window->MonStartClick();
        folder.fakeClock.onProcessEvents = nullptr;
        drive->clearFaults();
        QThread::msleep(static_cast<unsigned long>(c.settleMs));

        ASSERT_TRUE(armed);
        ASSERT_EQ(window->PointsTaken, 3);
        EXPECT_EQ(window->ArySeriesBaseGrid->item(1, 1)->text(), QStringLiteral("123.4"));
        EXPECT_EQ(window->ArySeriesBaseGrid->item(2, 1)->text(), c.fails ? QStringLiteral("123.4") : QStringLiteral("432.1"));
        EXPECT_EQ(window->ArySeriesBaseGrid->item(3, 1)->text(), c.gone ? QStringLiteral("123.4") : QStringLiteral("432.1"));
        EXPECT_FALSE(window->Label_ErrNo->text().isEmpty());
        if (c.fails) {
            EXPECT_GE(window->Label_ErrNo->text().toInt(), 1);
        }
        EXPECT_FALSE(Monitor.MonitorRunning);
    }
}

} // namespace
