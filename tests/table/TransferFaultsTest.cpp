// The whole-table import, export and comparison against every fault the
// simulated drive can produce, in both protocols. Whatever the line does, a
// run ends within its time-outs, stores no wrong value in the table or the
// drive, says which parameter failed in a box, and leaves every other value
// as it should be.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>
#include <functional>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"
#include "support/SampleDriveLink.h"
#include "support/SpoilingPort.h"
#include "table/ResultReport.h"
#include "table/Transfer.h"
#include "TransferRunSupport.h"

using namespace qvl;
using drivesim::Fault;
using qvl::test::ProgramFolder;

namespace {

using test::QuietView;

enum class Proto { Maker, Modbus };
enum class Expect { Ok, Fails };
// What the user answers the box of a failed parameter.
enum class Answer { Ignore, RetryOnce, Abort };

struct FaultCase {
    const char *name;
    std::function<Fault(bool modbus)> make; // about the target parameter only
    Expect maker;
    Expect modbus;
    // Why the report says the row failed.
    const char *reason = "";
    Answer answer = Answer::Ignore;
    bool modbusOnly = false;
    // How long the drive may still send after the run: a MODBUS read answer
    // names no register, so an answer that comes later still would be taken
    // for a read of the next case.
    int settleMs = 0;
    const char *makerReason = nullptr; // where the maker's protocol says another
};

// Every fault: the time-out of these tests is 1000 ms, generous for a busy
// machine. A late answer comes after it; each case waits it out before the
// next one starts.
const FaultCase kFaults[] = {
    {"Silence", [](bool) { return Fault::silence(-1); }, Expect::Fails, Expect::Fails, "no answer"},
    {"SilenceThenRecovery", [](bool) { return Fault::silence(1); }, Expect::Ok, Expect::Ok, "", Answer::RetryOnce},
    {"LateWithinTheTimeOut", [](bool) { return Fault::late(60); }, Expect::Ok, Expect::Ok},
    // "#" stands for any digit: the answer's time as measured.
    {"LateBeyondTheTimeOut", [](bool) { return Fault::late(1300); }, Expect::Fails, Expect::Fails,
     "answered 13## ms late (time-out 1000 ms)",
     Answer::Ignore, false, 1300},
    {"AnswerInPieces", [](bool) { return Fault::pieces(2, 60); }, Expect::Ok, Expect::Ok},
    {"ExtraBytesAfterTheAnswer", [](bool) { return Fault::extra(QByteArray("\x00\x5A", 2)); }, Expect::Ok,
     Expect::Ok},
    {"GarbageBeforeTheAnswer", [](bool) { return Fault::garbage(QByteArray("\xA5\x5A", 2), -1); }, Expect::Fails,
     Expect::Fails, "bad answer"},
    {"BadSumOrCrc", [](bool) { return Fault::badCheck(-1); }, Expect::Fails, Expect::Fails, "bad answer"},
    {"WrongFunction", [](bool) { return Fault::wrongFunction(4, -1); }, Expect::Fails, Expect::Fails, "bad answer"},
    // A MODBUS exception; the maker's NAK, a single byte where an answer
    // belongs.
    {"ExceptionAnswer", [](bool) { return Fault::exception(2, -1); }, Expect::Fails, Expect::Fails,
     "refused by the drive", Answer::Ignore, false, 0, "bad answer"},
    {"WrongEcho", [](bool) { return Fault::wrongAddress(-1); }, Expect::Fails, Expect::Fails, "bad answer"},
    {"DriveDisappears", [](bool) { return Fault::disappear(); }, Expect::Fails, Expect::Fails, "no answer",
     Answer::Abort},
};

constexpr int kTarget = 4;   // the parameter the fault is about
constexpr int kLastRow = 7;  // the runs cover the rows up to this one
constexpr quint32 kSentinel = 4321;

class TransferFaults : public ::testing::TestWithParam<Proto> {
protected:
    void SetUp() override
    {
        modbus = GetParam() == Proto::Modbus;
        ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive, modbus, 1000));
        ASSERT_FALSE(App.StartupAbort);
        ASSERT_EQ(OpenCommPort(), 0);

        // A failed parameter is kept, asked about in a box, every row written.
        QVLOption.ReadError.init(true);
        QVLOption.ParaErrDisp.init(true);
        QVLOption.WriteNotChgPara.init(false);
        QVLOption.EEPWriteEnable.init(true);
        QVLOption.ParaResult.init(false);
        QVLOption.CompResult.init(false);
        QVLOption.CompMsgDisp.init(false);
        QVLOption.ParaSkipSave.init(false);
        QVLOption.SUMode.init(false);
        for (int i = 0; i <= kLastRow; ++i)
            tableBefore.append(up(UP::Value, i));
    }
    void TearDown() override
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }

    static QString &up(int column, int index) { return test::upCell(column, index); }
    static QString pd(int column, int index) { return test::pdCell(column, index); }
    static quint16 address(int index) { return test::rowAddress(index); }
    static quint32 driveValueOf(int index) { return 1000u + static_cast<quint32>(index); }

    // One case: the table as loaded, the drive as given, the fault armed, a run.
    void runCase(const FaultCase &c, int mode, bool write, const std::function<void()> &driveState)
    {
        for (int i = 0; i <= kLastRow; ++i) {
            up(UP::Value, i) = tableBefore[i];
            up(UP::CommErrIndex, i) = QStringLiteral("0");
        }
        drive->clearFaults();
        drive->clearRequests();
        driveState();
        const Fault f = c.make(modbus).on(address(kTarget));
        drive->addFault(write ? f.writes() : f.reads());
        // The link may hold a late answer of the last case: it is purged.
        folder.boxes.clear();
        int asked = 0;
        folder.boxes.responder = [&](const MessageRequest &) {
            ++asked;
            switch (c.answer) {
            case Answer::RetryOnce:
                return asked == 1 ? int(IdRetry) : int(IdIgnore);
            case Answer::Abort:
                return int(IdAbort);
            default:
                return int(IdIgnore);
            }
        };
        Model.WorkLastRow = kLastRow;
        Model.WorkMode = mode;
        Model.ShowWorkResult = true;
        Model.WorkStarted = false;
        report.clear();
        run.FormShow();
        run.StBtnClick();
        // Each failed parameter was asked about once, naming it.
        if (fails(c) || c.answer == Answer::RetryOnce) {
            ASSERT_EQ(folder.boxes.shown.size(), 1) << folder.boxes.texts().join(" | ").toStdString();
            const QString text = folder.boxes.shown[0].request.text;
            EXPECT_TRUE(text.contains(pd(PD::FName, kTarget)) || text.contains(pd(PD::FTitle, kTarget)))
                << text.toStdString() << requestLog().toStdString();
        } else {
            EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join(" | ").toStdString();
        }
        const bool aborted = c.answer == Answer::Abort;
        EXPECT_EQ(run.outcome().aborted, aborted);
        if (!aborted) {
            EXPECT_EQ(run.outcome().failures, fails(c) ? 1 : 0) << report.text().toStdString();
            // The failed row is listed with what went wrong, under the
            // heading of communication errors.
            const QString line =
                pd(PD::FTitle, kTarget) + ": " + pd(PD::FName, kTarget) + "  (" + reasonOf(c, mode) + ")";
            const qsizetype heading = report.ResultDisp.indexOf("* Communication Error Parameters");
            const QString pattern =
                QRegularExpression::escape(line).replace(QStringLiteral("\\#"), QStringLiteral("\\d"));
            const qsizetype at =
                report.ResultDisp.indexOf(QRegularExpression(QStringLiteral("^%1$").arg(pattern)));
            EXPECT_EQ(at >= 0, fails(c)) << line.toStdString() << "\n" << report.text().toStdString();
            EXPECT_TRUE(at < 0 || (heading >= 0 && heading < at)) << report.text().toStdString();
        }
        drive->clearFaults();
        QThread::msleep(static_cast<unsigned long>(c.settleMs));
    }
    QString requestLog() const
    {
        QStringList lines;
        for (const drivesim::LoggedRequest &r : drive->requests())
            lines.append(r.toLine());
        return lines.join(u'\n');
    }
    // An export's write whose request went out could not be confirmed: the
    // drive may have taken it. A refusal is not so.
    QString reasonOf(const FaultCase &c, int mode) const
    {
        const QString reason = QString::fromUtf8(!modbus && c.makerReason ? c.makerReason : c.reason);
        if (mode != 1 || reason == QLatin1String("refused by the drive"))
            return reason;
        return QStringLiteral("could not be confirmed (%1); the drive may have taken it").arg(reason);
    }
    bool applies(const FaultCase &c) const { return !c.modbusOnly || modbus; }
    bool fails(const FaultCase &c) const { return (modbus ? c.modbus : c.maker) == Expect::Fails; }

    ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    bool modbus = false;
    QuietView view;
    ResultReport report;
    TransferRun run{view, &report};
    QStringList tableBefore;
};

TEST_P(TransferFaults, ImportStoresOnlyValuesTheDriveAnswered)
{
    for (const FaultCase &c : kFaults) {
        if (!applies(c))
            continue;
        SCOPED_TRACE(c.name);
        runCase(c, 0, false, [&] {
            for (int i = 0; i <= kLastRow; ++i)
                drive->setValue(address(i), driveValueOf(i));
        });
        // An aborted import stores nothing; otherwise every row the drive
        // answered gets its value and a failed row keeps the table's.
        const bool aborted = c.answer == Answer::Abort;
        for (int i = 0; i <= kLastRow; ++i) {
            const bool kept = aborted || (fails(c) && i == kTarget);
            const QString expected = kept ? tableBefore[i] : DriveValueText(i, driveValueOf(i));
            EXPECT_EQ(up(UP::Value, i), expected) << "row " << i;
        }
        // The failed parameter is marked as failed.
        EXPECT_EQ(pd(PD::Flag, kTarget).toInt() & 2, fails(c) ? 2 : 0);
    }
}

TEST_P(TransferFaults, ExportWritesOnlyTheTablesValues)
{
    for (const FaultCase &c : kFaults) {
        if (!applies(c))
            continue;
        SCOPED_TRACE(c.name);
        runCase(c, 1, true, [&] {
            for (int i = 0; i <= kLastRow; ++i)
                drive->setValue(address(i), kSentinel);
        });
        // The drive holds the table's value or (where the write failed) its own.
        for (int i = 0; i <= kLastRow; ++i) {
            const quint32 held = drive->ram(address(i));
            const bool written = DriveValueText(i, held) == tableBefore[i];
            EXPECT_TRUE(written || held == kSentinel) << "row " << i << " holds " << held;
            if (!fails(c) && !(pd(PD::Flag, i).toInt() & 1)) {
                EXPECT_TRUE(written) << "row " << i;
            }
        }
        // The export changes nothing in the table.
        for (int i = 0; i <= kLastRow; ++i)
            EXPECT_EQ(up(UP::Value, i), tableBefore[i]) << "row " << i;
    }
}

TEST_P(TransferFaults, ComparisonFindsNoDifferenceThatIsNotThere)
{
    for (const FaultCase &c : kFaults) {
        if (!applies(c))
            continue;
        SCOPED_TRACE(c.name);
        runCase(c, 2, false, [&] {
            for (int i = 0; i <= kLastRow; ++i)
                drive->setValue(address(i), static_cast<quint32>(DataTextToInt32(tableBefore[i])));
        });
        EXPECT_EQ(run.outcome().differences, 0) << report.text().toStdString();
        for (int i = 0; i <= kLastRow; ++i)
            EXPECT_EQ(up(UP::Value, i), tableBefore[i]) << "row " << i;
    }
}

// A write the line alters on its way, its sum or CRC kept: the drive takes
// another value and answers with it. The row is not written as far as the
// table knows: it is marked, and listed with the value sent and the one the
// drive answered.
TEST_P(TransferFaults, AWriteTheLineAlteredIsNamedNeverTakenAsWritten)
{
    const quint16 sent = static_cast<quint16>(DataTextToInt32(tableBefore[kTarget]));
    const quint16 altered = sent + 5;
    CloseCommPort();
    setPortOpener([&](const QString &device, QString *why) -> std::shared_ptr<SerialPort> {
        std::shared_ptr<SerialPort> port = TermiosPort::open(device, why);
        return port ? std::make_shared<test::SpoilingPort>(port, address(kTarget), altered) : nullptr;
    });
    ASSERT_EQ(OpenCommPort(), 0);
    for (int i = 0; i <= kLastRow; ++i)
        up(UP::CommErrIndex, i) = QStringLiteral("0");
    folder.boxes.responder = [](const MessageRequest &) { return int(IdIgnore); };
    Model.WorkLastRow = kLastRow;
    Model.WorkMode = 1;
    Model.WorkStarted = false;
    report.clear();
    run.FormShow();
    run.StBtnClick();
    setPortOpener({});

    EXPECT_EQ(drive->ram(address(kTarget)), altered);
    EXPECT_EQ(run.outcome().failures, 1) << report.text().toStdString();
    const QString line = pd(PD::FTitle, kTarget) + ": " + pd(PD::FName, kTarget) + "  (sent " +
                         ShownRowValue(kTarget, sent) + ", the drive answered " + ShownRowValue(kTarget, altered) + ")";
    EXPECT_TRUE(report.ResultDisp.contains(line)) << line.toStdString() << "\n" << report.text().toStdString();
    EXPECT_EQ(pd(PD::Flag, kTarget).toInt() & 2, 2);
    EXPECT_EQ(up(UP::CommErrIndex, kTarget), QStringLiteral("1"));

    // A write whose caller looks only at the exchange's status (the transfer
    // guard before every whole-table transfer) fails as well.
    CloseCommPort();
    setPortOpener([&](const QString &device, QString *why) -> std::shared_ptr<SerialPort> {
        std::shared_ptr<SerialPort> port = TermiosPort::open(device, why);
        return port ? std::make_shared<test::SpoilingPort>(port, 0xFB91, 7) : nullptr;
    });
    ASSERT_EQ(OpenCommPort(), 0);
    EXPECT_FALSE(WriteTransferGuard(kTransferGuardAccess));
    setPortOpener({});
    EXPECT_EQ(drive->ram(0xFB91), 7u);
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, TransferFaults, ::testing::Values(Proto::Maker, Proto::Modbus),
                         [](const auto &info) { return info.param == Proto::Maker ? "Maker" : "Modbus"; });

} // namespace
