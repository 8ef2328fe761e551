// Monitoring samples (five channels and the trip code) against a drive whose
// answers come late, by half a time-out up to ten of them, on the trip-code
// read, on one channel or on every third request, in both protocols: a read
// either fails ("Err." on the window) or gives its own item's value, and
// the trip code never reads as a trip the drive does not have.
#include <gtest/gtest.h>

#include <tuple>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/Link.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/MonitorSampleReader.h"
#include "monitor/MonitorValues.h"
#include "support/ProgramFolder.h"
#include "support/SampleDriveLink.h"

using namespace qvl;
using drivesim::Fault;

namespace {

constexpr int kTimeoutMs = 50;
constexpr int kSamples = 12;

enum class Target { TripCodeRead, OneChannel, EveryThirdRequest };
enum class Proto { Maker, Modbus };
using Params = std::tuple<int, Proto, Target>; // the delay in tenths of the time-out

struct Channel {
    const char *code;
    quint16 address;
    quint16 value; // distinct for each channel
};
const Channel kChannels[] = {
    {"FD01", 0xFD01, 111}, {"FD03", 0xFD03, 333}, {"FD05", 0xFD05, 555},
    {"FD07", 0xFD07, 777}, {"FD09", 0xFD09, 999},
};

class LateMonitorAnswers : public ::testing::TestWithParam<Params> {
protected:
    void SetUp() override
    {
        const bool modbus = std::get<1>(GetParam()) == Proto::Modbus;
        ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive, modbus, kTimeoutMs));
        ASSERT_EQ(OpenCommPort(), 0);
    }
    void TearDown() override
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }

    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
};

TEST_P(LateMonitorAnswers, EachReadGivesItsOwnItemsValueOrFailsAndNoFalseTrip)
{
    const int delayMs = std::get<0>(GetParam()) * kTimeoutMs / 10;
    for (const Channel &c : kChannels)
        drive->setValue(c.address, c.value);
    drive->setValue(0xFC90, 0); // no trip
    const Fault late = Fault::late(delayMs);
    switch (std::get<2>(GetParam())) {
    case Target::TripCodeRead:
        drive->addFault(late.on(0xFC90).everyNth(1));
        break;
    case Target::OneChannel:
        drive->addFault(late.on(0xFD05).everyNth(1));
        break;
    case Target::EveryThirdRequest:
        drive->addFault(late.everyNth(3));
        break;
    }
    const MonitorSelect trip = MonitorSelectFor(QStringLiteral("FC90"));
    ASSERT_GE(trip.ParaIndex, 0);
    const QStringList codes{QStringLiteral("0"), QStringLiteral("1")};
    const QStringList names{QStringLiteral("no trip"), QStringLiteral("over-current")};

    int failed = 0;
    for (int sample = 0; sample < kSamples; ++sample) {
        SCOPED_TRACE(sample);
        for (const Channel &c : kChannels) {
            const MonitorSelect item = MonitorSelectFor(QLatin1String(c.code));
            ASSERT_GE(item.ParaIndex, 0) << c.code;
            QString text;
            if (!ReadMonitorItemText(item, &text)) {
                ++failed;
                continue;
            }
            EXPECT_EQ(text, QString::number(c.value)) << c.code;
        }
        QString text;
        bool tripped = false;
        if (ReadTripCode(trip, codes, names, QStringLiteral("unknown"), &text, &tripped)) {
            EXPECT_FALSE(tripped) << text.toStdString();
        } else {
            ++failed;
        }
    }
    // An answer within the time-out is taken as it comes.
    if (delayMs < kTimeoutMs) {
        EXPECT_EQ(failed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DelaysProtocolsTargets, LateMonitorAnswers,
    ::testing::Combine(::testing::Values(5, 15, 25, 50, 100), ::testing::Values(Proto::Maker, Proto::Modbus),
                       ::testing::Values(Target::TripCodeRead, Target::OneChannel, Target::EveryThirdRequest)),
    [](const ::testing::TestParamInfo<Params> &info) {
        const Target t = std::get<2>(info.param);
        return "Delay" + std::to_string(std::get<0>(info.param)) + "Tenths" +
               (std::get<1>(info.param) == Proto::Maker ? "Maker" : "Modbus") +
               (t == Target::TripCodeRead ? "TripCode" : t == Target::OneChannel ? "OneChannel" : "EveryThird");
    });

} // namespace
