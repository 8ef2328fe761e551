// A monitoring run against every fault of the simulated drive, in both
// protocols, on one or every later read of its first channel and on every
// channel at once: the run takes every planned sample, a sample whose read
// failed is marked as not read (the chart draws the channel's last value in
// its place) and counts as an error, the other channel reads on, and a read
// the drive answered whole shows the drive's value.
#include <QFileInfo>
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

#include "support/SampleDriveLink.h"
#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/MonitorFileCommands.h"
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

enum class Proto { Maker, Modbus };

struct FaultCase {
    const char *name;
    std::function<Fault()> make; // about the first channel's reads
    bool makerFails;
    bool modbusFails;
    bool lasting = false;    // every later read of the channel fails too
    bool gone = false;       // no read of any channel after it is answered
    int settleMs = 0;        // the drive may still send this long after the run
    bool modbusOnly = false;
};

// The time-out of these tests is 700 ms. A late answer comes after it, and
// within twice it: what a failed read's late answer is waited out for.
const FaultCase kFaults[] = {
    {"SilenceThenRecovery", [] { return Fault::silence(1); }, true, true},
    {"SilenceOnEveryLaterRead", [] { return Fault::silence(-1); }, true, true, true},
    {"LateWithinTheTimeOut", [] { return Fault::late(60); }, false, false},
    {"LateBeyondTheTimeOut", [] { return Fault::late(910); }, true, true, false, false, 910},
    {"AnswerInPieces", [] { return Fault::pieces(2, 60); }, false, false},
    {"ExtraBytesAfterTheAnswer", [] { return Fault::extra(QByteArray("\x00\x5A", 2)); }, false, false},
    {"GarbageBeforeTheAnswer", [] { return Fault::garbage(QByteArray("\xA5\x5A", 2)); }, true, true},
    {"GarbageOnEveryLaterRead", [] { return Fault::garbage(QByteArray("\xA5\x5A", 2), -1); }, true, true, true},
    {"BadSumOrCrc", [] { return Fault::badCheck(); }, true, true},
    {"WrongFunction", [] { return Fault::wrongFunction(4); }, true, true},
    // A MODBUS exception; the maker's NAK.
    {"ExceptionAnswer", [] { return Fault::exception(2); }, true, true},
    {"WrongEcho", [] { return Fault::wrongAddress(); }, true, true},
    {"DriveDisappears", [] { return Fault::disappear(); }, true, true, true, true},
};

class MonitorRunFaults : public ::testing::TestWithParam<Proto> {
protected:
    void SetUp() override
    {
        modbus = GetParam() == Proto::Modbus;
        ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive, modbus));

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

    // `points` samples of FD01 (CH1) and FD03 (CH2); `arm` runs once the
    // first sample is plotted, before the second one's reads.
    void runSamples(int points, const std::function<void()> &arm)
    {
        window->TimeVal->setText(QStringLiteral("0.3"));
        window->PointsPerChannel = points;
        window->MonSelect[0] = MonitorSelectFor(QStringLiteral("FD01"));
        window->MonSelect[0].Divisor = 10.0f;
        window->MonSelect[1] = MonitorSelectFor(QStringLiteral("FD03"));
        window->MonSelect[1].Divisor = 10.0f;
        drive->clearFaults();
        drive->setValue(0xFD01, 1234);
        drive->setValue(0xFD03, 5678);
        armed = false;
        folder.fakeClock.onProcessEvents = [&] {
            if (!armed && Monitor.MonitorRunning && window->m_runPoints[0].size() == 1) {
                armed = true;
                drive->setValue(0xFD01, 4321);
                drive->setValue(0xFD03, 8765);
                arm();
            }
        };
        window->MonStartClick();
        folder.fakeClock.onProcessEvents = nullptr;
        drive->clearFaults();
    }
    QString cell(int row, int channel) const { return window->ArySeriesBaseGrid->item(row, channel + 1)->text(); }

    bool modbus = false;
    bool armed = false;
    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::unique_ptr<TMonitoring> window;
};

TEST_P(MonitorRunFaults, EverySampleIsTakenAndAFailedReadIsMarkedNotRead)
{
    for (const FaultCase &c : kFaults) {
        if (c.modbusOnly && !modbus)
            continue;
        SCOPED_TRACE(c.name);
        runSamples(3, [&] { drive->addFault(c.make().on(0xFD01).reads()); });
        QThread::msleep(static_cast<unsigned long>(c.settleMs));

        const bool fails = modbus ? c.modbusFails : c.makerFails;
        ASSERT_TRUE(armed);
        ASSERT_EQ(window->PointsTaken, 3);
        // A failed read is marked as not read in the table; the chart
        // draws the last value in its place.
        const QString before = QStringLiteral("123.4"), after = QStringLiteral("432.1"), notRead = QStringLiteral("Err.");
        EXPECT_EQ(cell(1, 0), before);
        EXPECT_EQ(cell(2, 0), fails ? notRead : after);
        EXPECT_EQ(cell(3, 0), c.lasting ? notRead : after);
        if (fails) {
            EXPECT_DOUBLE_EQ(window->ArySeries[0]->at(1).y(), window->ArySeries[0]->at(0).y());
        }
        // The other channel reads on, unless the drive is gone.
        EXPECT_EQ(cell(1, 1), QStringLiteral("567.8"));
        EXPECT_EQ(cell(2, 1), c.gone ? notRead : QStringLiteral("876.5"));
        EXPECT_EQ(cell(3, 1), c.gone ? notRead : QStringLiteral("876.5"));
        const int errors = window->Label_ErrNo->text().toInt();
        if (fails) {
            EXPECT_GE(errors, c.lasting ? 2 : 1);
        }
        EXPECT_FALSE(Monitor.MonitorRunning);
    }
}

// The samples of a finished run are in no file until Save As writes them as
// a monitor file or a table; a picture of the chart does not hold them. The
// program's close asks about them meanwhile.
TEST_P(MonitorRunFaults, ARunsSamplesAreUnsavedUntilAFileHoldsThem)
{
    Monitor.MonitorFolder = folder.path();
    EXPECT_FALSE(window->RecordingUnsaved);
    const struct Step {
        const char *saveAs; // empty: a run
        bool unsavedAfter;
    } steps[] = {{"", true}, {"run.bmp", true}, {"run.jpg", true}, {"run.csv", false},
                 {"", true}, {"run.mon", false}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.saveAs);
        if (*step.saveAs == 0) {
            runSamples(3, [] {});
            ASSERT_EQ(window->PointsTaken, 3);
        } else {
            folder.boxes.fileAnswers = {folder.file(QString::fromLatin1(step.saveAs))};
            MonFileClick(*window);
            ASSERT_TRUE(QFileInfo::exists(folder.file(QString::fromLatin1(step.saveAs))))
                << folder.boxes.texts().join(u'|').toStdString();
        }
        EXPECT_EQ(window->RecordingUnsaved, step.unsavedAfter);
    }
}

// Every channel silent for two samples in a row: the run still ends with
// its planned samples, each failed sample counted once and marked as not
// read, and the drive's new values read once it answers again.
TEST_P(MonitorRunFaults, EveryChannelSilentForTwoSamplesThenAnswering)
{
    runSamples(4, [&] {
        drive->addFault(Fault::silence(2).on(0xFD01).reads());
        drive->addFault(Fault::silence(2).on(0xFD03).reads());
    });

    ASSERT_TRUE(armed);
    ASSERT_EQ(window->PointsTaken, 4);
    const QStringList first = {cell(1, 0), cell(2, 0), cell(3, 0), cell(4, 0)};
    const QStringList second = {cell(1, 1), cell(2, 1), cell(3, 1), cell(4, 1)};
    EXPECT_EQ(first, (QStringList{"123.4", "Err.", "Err.", "432.1"}));
    EXPECT_EQ(second, (QStringList{"567.8", "Err.", "Err.", "876.5"}));
    EXPECT_EQ(window->Label_ErrNo->text(), QStringLiteral("2"));
    EXPECT_FALSE(Monitor.MonitorRunning);
}

// A 32-bit item: the maker's protocol reads it whole; one MODBUS register
// would give only its low half, so MODBUS sends no read and marks every
// sample of the channel as not read instead of drawing a cut value.
TEST_P(MonitorRunFaults, AThirtyTwoBitItemIsReadWholeOrNotAtAll)
{
    window->TimeVal->setText(QStringLiteral("0.3"));
    window->PointsPerChannel = 2;
    window->MonSelect[0] = MonitorSelectFor(QStringLiteral("FD18"));
    window->MonSelect[1] = MonitorSelectFor(QStringLiteral("FD03"));
    ASSERT_EQ(window->MonSelect[0].ByteSize, 4);
    drive->setValue(0xFD18, 3000000000u); // low half 24064 (0x5E00)
    drive->setValue(0xFD03, 5678);
    window->MonStartClick();

    ASSERT_EQ(window->PointsTaken, 2);
    const QString expected = modbus ? QStringLiteral("Err.") : QStringLiteral("300000000");
    EXPECT_EQ(cell(1, 0), expected);
    EXPECT_EQ(cell(2, 0), expected);
    EXPECT_EQ(cell(1, 1), QStringLiteral("567.8"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("567.8"));
    bool sentFd18 = false;
    for (const drivesim::LoggedRequest &r : drive->requests())
        sentFd18 |= r.address == 0xFD18;
    EXPECT_EQ(sentFd18, !modbus);
}

INSTANTIATE_TEST_SUITE_P(Protocols, MonitorRunFaults, ::testing::Values(Proto::Maker, Proto::Modbus),
                         [](const auto &info) { return info.param == Proto::Modbus ? "Modbus" : "Maker"; });

} // namespace
