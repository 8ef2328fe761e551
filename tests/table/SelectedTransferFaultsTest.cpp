// The selected import and export (F3, F2) against every fault of the
// simulated drive, in both protocols: a failed parameter keeps the table's value and is named
// in the one box at the end, every other marked parameter is transferred, and
// the drive holds nothing but the table's values.

#include <QSet>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <memory>

#include "DriveProfile.h"
#include "SimulatedDrive.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "identify/AulTimeUnit.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "support/ProgramFolder.h"
#include "table/ParaTable.h"
#include "table/Transfer.h"
#include "SelectedTransferFixture.h"

using namespace qvl;
using drivesim::Fault;

namespace {

enum class Proto { Maker, Modbus };

struct FaultCase {
    const char *name;
    std::function<Fault()> make; // about the target parameter only
    bool makerFails;             // the target's transfer fails
    bool modbusFails;
    const char *reason = "";     // why, as the box says it
    bool gone = false;           // and every one after it
    int settleMs = 0;            // the drive may still send this long after the command
    bool modbusOnly = false;
    const char *makerReason = nullptr; // where the maker's protocol says another
};

// The time-out of these tests is 1000 ms, generous for a busy machine. A late
// answer comes after it; each case waits it out before the next one starts.
const FaultCase kFaults[] = {
    {"Silence", [] { return Fault::silence(-1); }, true, true, "no answer"},
    {"LateWithinTheTimeOut", [] { return Fault::late(60); }, false, false},
    // "#" stands for any digit: the answer's time as measured.
    {"LateBeyondTheTimeOut", [] { return Fault::late(1300); }, true, true, "answered 13## ms late (time-out 1000 ms)",
     false, 1300},
    {"AnswerInPieces", [] { return Fault::pieces(2, 60); }, false, false},
    {"ExtraBytesAfterTheAnswer", [] { return Fault::extra(QByteArray("\x00\x5A", 2)); }, false, false},
    {"GarbageBeforeTheAnswer", [] { return Fault::garbage(QByteArray("\xA5\x5A", 2), -1); }, true, true,
     "bad answer"},
    {"BadSumOrCrc", [] { return Fault::badCheck(-1); }, true, true, "bad answer"},
    {"WrongFunction", [] { return Fault::wrongFunction(4, -1); }, true, true, "bad answer"},
    // A MODBUS exception; the maker's NAK, a single byte where an answer
    // belongs.
    {"ExceptionAnswer", [] { return Fault::exception(2, -1); }, true, true, "refused by the drive", false, 0, false,
     "bad answer"},
    {"WrongEcho", [] { return Fault::wrongAddress(-1); }, true, true, "bad answer"},
    // The link counts as lost after the link check's count of requests in
    // a row without an answer: the loop ends there with the link message.
    {"DriveDisappears", [] { return Fault::disappear(); }, true, true, "no answer", true},
};

class SelectedTransferFaults : public test::SelectedTransferFixture, public ::testing::WithParamInterface<Proto> {
protected:
    void SetUp() override
    {
        modbus = GetParam() == Proto::Modbus;
        ASSERT_NO_FATAL_FAILURE(startSampleDrive(modbus, 1000));
        // Four 16-bit parameters that take the value 1.
        for (int g = 1; marked.size() < 4; ++g) {
            const QString comNo = t->StringGrid1.Cells(GridCol::ComNo, g);
            if (pd(PD::Byte, comNo) != "4" && !(pd(PD::Flag, comNo).toInt() & 1) && pd(PD::Memory, comNo) != "1")
                marked.append(comNo);
        }
    }
    void markAndPlace()
    {
        for (const QString &comNo : marked)
            up(UP::SelectIndex, comNo) = "1";
        t->FillParaTable();
        for (int g = 1; g < t->StringGrid1.RowCount(); ++g) {
            if (t->StringGrid1.Cells(GridCol::ComNo, g) == marked[0]) {
                t->StringGrid1Click(g);
                t->Selection = {GridCol::Value, g, GridCol::Value, g};
            }
        }
    }
    // The marked parameters whose transfer fails in a case.
    QString reasonOf(const FaultCase &c) const
    {
        return QString::fromUtf8(!modbus && c.makerReason ? c.makerReason : c.reason);
    }
    // The marked parameters a case asks the drive about in vain; when the
    // drive is gone, the loop stops after the link check's count of them.
    QStringList failedIn(const FaultCase &c) const
    {
        if (!(modbus ? c.modbusFails : c.makerFails))
            return {};
        return c.gone ? marked.mid(1, kLinkProbes) : QStringList{marked[1]};
    }
    // The marked parameters the loop did not reach.
    QStringList notReachedIn(const FaultCase &c) const
    {
        return c.gone ? marked.mid(1 + kLinkProbes) : QStringList();
    }
    static QString rowLine(const QString &comNo)
    {
        const int i = FindParameterIndex(comNo);
        return Model.Parameters->ParaDat.Cells(PD::FTitle, i + 1) + ": " +
               Model.Parameters->ParaDat.Cells(PD::FName, i + 1);
    }
    // The boxes of a case: when the drive is gone, the link message with the
    // parameters not reached; then the box about the marked parameters that
    // failed: its first line, then each parameter as the grid names it, with
    // the reason. A MODBUS read after one that got no answer at all is not
    // sent: the line could not be put back in step, and a late answer to
    // the one before could still come and pass for its own.
    QStringList boxesFor(const FaultCase &c, const QString &first, bool reads = false) const
    {
        QStringList boxes;
        if (c.gone && (modbus ? c.modbusFails : c.makerFails)) {
            QStringList lines{Msg(3), "Stopped before these parameters; they were not transferred:"};
            for (const QString &comNo : notReachedIn(c))
                lines.append(rowLine(comNo));
            boxes.append(lines.join(u'\n'));
        }
        const QStringList failed = failedIn(c);
        if (failed.isEmpty())
            return boxes;
        QStringList lines{first};
        for (const QString &comNo : failed) {
            const bool notSent = c.gone && modbus && reads && comNo != failed.first();
            lines.append(rowLine(comNo) + "  (" +
                         (notSent ? QStringLiteral("not sent: the answer to an earlier request could still come")
                                  : reasonOf(c)) +
                         ")");
        }
        boxes.append(lines.join(u'\n'));
        return boxes;
    }
    // The boxes shown are `expected`, where "#" stands for any digit.
    void expectBoxes(const QStringList &expected) const
    {
        const QStringList shown = folder.boxes.texts();
        ASSERT_EQ(shown.size(), expected.size()) << shown.join(" | ").toStdString();
        for (qsizetype k = 0; k < shown.size(); ++k) {
            const QString pattern =
                QRegularExpression::escape(expected[k]).replace(QStringLiteral("\\#"), QStringLiteral("\\d"));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1$").arg(pattern)).match(shown[k]).hasMatch())
                << shown[k].toStdString() << "\nis not\n" << expected[k].toStdString();
        }
    }
    void arm(const FaultCase &c, bool write)
    {
        drive->clearFaults();
        const Fault f = c.make().on(address(marked[1]));
        drive->addFault(write ? f.writes() : f.reads());
        folder.boxes.clear();
    }

    bool modbus = false;
    QStringList marked;
};

TEST_P(SelectedTransferFaults, ImportTakesOnlyWhatTheDriveAnswered)
{
    for (const FaultCase &c : kFaults) {
        if (c.modbusOnly && !modbus)
            continue;
        SCOPED_TRACE(c.name);
        for (const QString &comNo : marked) {
            up(UP::Value, comNo) = "0";
            up(UP::CommErrIndex, comNo) = "0";
            drive->setValue(address(comNo), 1);
        }
        arm(c, false);
        markAndPlace();
        t->PopDownLoadClick();
        drive->clearFaults();
        QThread::msleep(static_cast<unsigned long>(c.settleMs));

        const QStringList failed = failedIn(c);
        const QStringList notReached = notReachedIn(c);
        // One box naming each parameter not read and why.
        expectBoxes(boxesFor(c, Msg(149), true));
        for (const QString &comNo : marked) {
            const bool bad = failed.contains(comNo);
            // A parameter not reached keeps its value and its mark.
            const bool kept = bad || notReached.contains(comNo);
            EXPECT_EQ(up(UP::Value, comNo), kept ? "0" : "1") << comNo.toStdString();
            EXPECT_EQ(up(UP::CommErrIndex, comNo), bad ? "1" : "0") << comNo.toStdString();
        }
    }
}

TEST_P(SelectedTransferFaults, ExportWritesOnlyTheTablesValues)
{
    for (const FaultCase &c : kFaults) {
        if (c.modbusOnly && !modbus)
            continue;
        SCOPED_TRACE(c.name);
        for (const QString &comNo : marked) {
            up(UP::Value, comNo) = "1";
            up(UP::CommErrIndex, comNo) = "0";
            drive->setValue(address(comNo), 0);
        }
        arm(c, true);
        markAndPlace();
        t->PopUpLoadClick();
        drive->clearFaults();
        QThread::msleep(static_cast<unsigned long>(c.settleMs));

        const QStringList failed = failedIn(c);
        const QStringList notReached = notReachedIn(c);
        // One box naming each parameter not written and why.
        expectBoxes(boxesFor(c, "Some parameters could not be confirmed as written."));
        for (const QString &comNo : marked) {
            // The table keeps its value; the drive holds it or its own.
            EXPECT_EQ(up(UP::Value, comNo), "1") << comNo.toStdString();
            const quint32 held = drive->ram(address(comNo));
            EXPECT_TRUE(held == 1 || ((failed.contains(comNo) || notReached.contains(comNo)) && held == 0))
                << comNo.toStdString() << " " << held;
            EXPECT_EQ(up(UP::CommErrIndex, comNo), failed.contains(comNo) ? "1" : "0") << comNo.toStdString();
        }
    }
}

TEST_P(SelectedTransferFaults, A32BitValueIsCarriedWholeOrNamedWithTheReason)
{
    // 3000000000 on the drive, 7 in the table. MODBUS-RTU has one register
    // per number: F3 does not read 0451 and F2 does not write a value beyond
    // 16 bits; the box names it with the reason. The maker's protocol
    // carries the whole value.
    const QString notCarried = NotCarriedText() + ".\nF451: Pulse counter preset value";
    drive->setValue(address("0451"), 3000000000u);
    up(UP::Value, "0451") = "7";
    up(UP::Value, marked[0]) = "0";
    drive->setValue(address(marked[0]), 1);
    up(UP::SelectIndex, "0451") = "1";
    markAndPlace();
    t->PopDownLoadClick();
    EXPECT_EQ(folder.boxes.texts(), modbus ? QStringList{notCarried} : QStringList());
    EXPECT_EQ(up(UP::Value, "0451"), modbus ? "7" : "3000000000");
    EXPECT_EQ(up(UP::CommErrIndex, "0451"), modbus ? "1" : "0");
    EXPECT_EQ(up(UP::Value, marked[0]), "1");

    // F2 of the marked rows.
    folder.boxes.clear();
    up(UP::Value, "0451") = "3000000001";
    up(UP::SelectIndex, "0451") = "1";
    markAndPlace();
    t->PopUpLoadClick();
    EXPECT_EQ(folder.boxes.texts(), modbus ? QStringList{notCarried} : QStringList());
    EXPECT_EQ(drive->ram(address("0451")), modbus ? 3000000000u : 3000000001u);
    EXPECT_EQ(up(UP::Value, "0451"), "3000000001");
    EXPECT_EQ(up(UP::WriteIndex, "0451"), modbus ? "1" : "0");

    // F2 of a value being typed.
    folder.boxes.clear();
    for (int g = 1; g < t->StringGrid1.RowCount(); ++g)
        if (t->StringGrid1.Cells(GridCol::ComNo, g) == "0451")
            t->StringGrid1Click(g);
    for (QChar c : QStringLiteral("70000"))
        t->StringGrid1KeyPress(c);
    t->PopUpLoadClick();
    EXPECT_EQ(folder.boxes.texts(), modbus ? QStringList{notCarried} : QStringList());
    EXPECT_EQ(drive->ram(address("0451")), modbus ? 3000000000u : 70000u);
    EXPECT_EQ(up(UP::Value, "0451"), "70000");
    EXPECT_EQ(up(UP::WriteIndex, "0451"), modbus ? "1" : "0");
}

// A window that shows the loop: it counts the steps and stops the loop at
// one of them, as Cancel confirmed in the transfer window does.
class StoppingWindow final : public StepWindow {
public:
    explicit StoppingWindow(int stopAt) : m_stopAt(stopAt) { setSelectedTransferWindow(this); }
    ~StoppingWindow() override { setSelectedTransferWindow(nullptr); }
    void openSteps(int workMode) override { opened.append(workMode); }
    bool step(int) override { return ++steps != m_stopAt; }
    void closeSteps() override { ++closed; }
    QList<int> opened;
    int steps = 0;
    int closed = 0;

private:
    int m_stopAt;
};

// Every parameter the grid shows marked (Select All and Select), the drive
// gone quiet from the third on: F3 and F2 end with the link message after
// the link check's count of requests without an answer, name the marked
// parameters they did not reach, and let the program's events run while
// they wait (a timer fires during them).
TEST_P(SelectedTransferFaults, ADriveGoneQuietEndsTheLoopWithTheLinkMessageWhileEventsRun)
{
    // The default time-out: the link counts as lost once the line has been
    // silent for twenty time-outs since the first unanswered request.
    test::pointCom1At(drive->portPath(), modbus, 200);
    QStringList all;
    for (int g = 1; g < t->StringGrid1.RowCount(); ++g) {
        const QString comNo = t->StringGrid1.Cells(GridCol::ComNo, g);
        const int i = FindParameterIndex(comNo);
        // Parameters that F2 writes a 0 to.
        if (i >= 0 && !(pd(PD::Flag, comNo).toInt() & 1) && pd(PD::Byte, comNo) != "4" &&
            WriteRefusal(i, "0").isEmpty())
            all.append(comNo);
    }
    ASSERT_GT(all.size(), 20);
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "F2" : "F3");
        for (const QString &comNo : all) {
            up(UP::SelectIndex, comNo) = "1";
            up(UP::Value, comNo) = "0";
        }
        t->FillParaTable();
        QSet<quint16> fromThird;
        for (const QString &comNo : all.mid(2))
            fromThird.insert(address(comNo));
        drive->clearFaults();
        const Fault gone = Fault::disappear().on(address(all[2]));
        drive->addFault(write ? gone.writes() : gone.reads());
        folder.boxes.clear();
        drive->clearRequests();
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(5);
        if (write)
            t->PopUpLoadClick();
        else
            t->PopDownLoadClick();
        timer.stop();
        drive->clearFaults();

        EXPECT_GT(ticks, 0) << "no event ran during the loop";
        int asked = 0;
        for (const drivesim::LoggedRequest &r : drive->requests())
            asked += fromThird.contains(r.address) ? 1 : 0;
        // A MODBUS read after one that got no answer is not sent: the line
        // could not be put back in step.
        EXPECT_EQ(asked, modbus && !write ? 1 : kLinkProbes);
        const QStringList texts = folder.boxes.texts();
        ASSERT_FALSE(texts.isEmpty());
        const QString linkBox = texts[0];
        EXPECT_TRUE(linkBox.startsWith(Msg(3) + "\nStopped before these parameters; they were not transferred:\n" +
                                       rowLine(all[2 + kLinkProbes])))
            << linkBox.toStdString();
        for (const QString &comNo : all.mid(2 + kLinkProbes))
            EXPECT_EQ(up(UP::CommErrIndex, comNo), "0") << comNo.toStdString();
        for (const QString &comNo : all)
            up(UP::SelectIndex, comNo) = "0";
    }
}

// The window the loop shows in: opened for the loop's mode, a step after
// each parameter asked, Cancel there stops the loop at once, and the
// parameters it did not reach are named; it is closed before the boxes.
TEST_P(SelectedTransferFaults, CancelInTheLoopsWindowStopsItAndNamesWhatWasNotReached)
{
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "F2" : "F3");
        for (const QString &comNo : marked) {
            up(UP::Value, comNo) = write ? "1" : "0";
            drive->setValue(address(comNo), write ? 0 : 1);
        }
        folder.boxes.clear();
        markAndPlace();
        StoppingWindow window(2);
        if (write)
            t->PopUpLoadClick();
        else
            t->PopDownLoadClick();
        EXPECT_EQ(window.opened, QList<int>{write ? 1 : 0});
        EXPECT_EQ(window.steps, 2);
        EXPECT_EQ(window.closed, 1);
        QStringList lines{"Stopped before these parameters; they were not transferred:"};
        for (const QString &comNo : marked.mid(2))
            lines.append(rowLine(comNo));
        EXPECT_EQ(folder.boxes.texts(), QStringList{lines.join(u'\n')});
        for (int k = 0; k < marked.size(); ++k) {
            const bool done = k < 2;
            if (write)
                EXPECT_EQ(drive->ram(address(marked[k])), done ? 1u : 0u) << k;
            else
                EXPECT_EQ(up(UP::Value, marked[k]), done ? "1" : "0") << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, SelectedTransferFaults, ::testing::Values(Proto::Maker, Proto::Modbus),
                         [](const auto &info) { return info.param == Proto::Modbus ? "Modbus" : "Maker"; });

} // namespace
