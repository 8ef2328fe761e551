// The whole-table transfers without their window. TransferDrive runs them
// against the simulated drive of the KX120 sample on a pseudo-terminal, in
// both protocols; TransferRun covers what needs no drive (the file
// comparison, the progress) or a drive that misbehaves in ways the simulated
// one does not (a wrong echo, the second FE08 read), on the fake port.
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "model/AulTimeUnitValues.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/FakePort.h"
#include "support/ProgramFolder.h"
#include "support/SampleDriveLink.h"
#include "table/ResultReport.h"
#include "table/Transfer.h"
#include "table/Working.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

using namespace qvl;
using qvl::test::ProgramFolder;

namespace {

// The transfer window as the run sees it: records what it is told and can
// press Cancel at a given row step.
class FakeView final : public TransferView {
public:
    void setStatus(const QString &text) override { statuses.append(text); }
    void setHint(const QString &text, bool visible) override
    {
        hint = text;
        hintVisible = visible;
    }
    void setProgress(int percent) override { progress.append(percent); }
    void setRunning(bool on) override { running.append(on); }
    void repaintNow() override { ++repaints; }
    void processEvents() override
    {
        ++steps;
        if (run && steps == cancelAtStep)
            run->CancelRequested = true;
    }
    void showCompletion() override { ++completions; }
    void closeWindow() override { ++closes; }

    TransferRun *run = nullptr;
    int cancelAtStep = -1;
    QStringList statuses;
    QString hint;
    bool hintVisible = false;
    QList<int> progress;
    QList<bool> running;
    int repaints = 0;
    int steps = 0;
    int completions = 0;
    int closes = 0;
};

QString &pdCell(int column, int index)
{
    return Model.Parameters->ParaDat.Cells(column, index + 1);
}
QString &upCell(int column, int index)
{
    return Model.Parameters->UPara.Cells(column, index + 1);
}
int indexOf(const char *comNo)
{
    return FindParameterIndex(QLatin1String(comNo));
}
QString valueOf(const char *comNo)
{
    return upCell(UP::Value, indexOf(comNo));
}

void setOptions(bool readError, bool errDisp, bool changedOnly, bool eeprom, bool paraResult = true,
                bool compResult = true)
{
    QVLOption.ReadError.init(readError);
    QVLOption.ParaErrDisp.init(errDisp);
    QVLOption.WriteNotChgPara.init(changedOnly);
    QVLOption.EEPWriteEnable.init(eeprom);
    QVLOption.ParaResult.init(paraResult);
    QVLOption.CompResult.init(compResult);
    QVLOption.CompMsgDisp.init(false);
    QVLOption.ParaSkipSave.init(false);
    QVLOption.SUMode.init(false);
}

// ============================================================================
// Against the simulated drive
// ============================================================================

enum class Proto { Maker, Modbus };

class TransferDrive : public ::testing::TestWithParam<Proto> {
protected:
    void SetUp() override
    {
        modbus = GetParam() == Proto::Modbus;
        ASSERT_TRUE(test::serveSampleDriveOnCom1(folder, types, drive, modbus, 700));
        ASSERT_FALSE(App.StartupAbort);
        ASSERT_EQ(OpenCommPort(), 0);

        setOptions(true, false, false, true);
        Model.WorkLastRow = Model.ParaLastIndex;
        view.run = &run;
        folder.boxes.clear();
    }
    void TearDown() override
    {
        CloseCommPort();
        if (drive)
            drive->stop();
    }

    void runMode(int mode)
    {
        Model.WorkMode = mode;
        Model.ShowWorkResult = true;
        Model.WorkStarted = false;
        report.clear();
        run.FormShow();
        run.StBtnClick();
    }
    static quint16 address(const QString &comNo)
    {
        quint16 a = 0;
        drivesim::addressOf(comNo, &a);
        return a;
    }
    quint16 address(int index) const { return address(pdCell(PD::ComNo, index)); }
    // The drive takes the table's values.
    void driveFromTable()
    {
        for (int i = 0; i <= Model.ParaLastIndex; ++i)
            drive->setValue(address(i), static_cast<quint32>(DataTextToInt32(upCell(UP::Value, i))));
    }
    bool wide(int index) const { return pdCell(PD::Byte, index) == QLatin1String("4"); }
    // The result lines of the rows 0 .. last that MODBUS-RTU cannot carry
    // whole (its 32-bit rows), as a run lists them; none in the maker's
    // protocol. Maintenance-only rows are counted, not listed.
    QStringList notCarriedLines(int last) const
    {
        QStringList lines;
        for (int i = 0; modbus && i <= last; ++i)
            if (wide(i) && !pdCell(PD::ComNo, i).startsWith(u'F'))
                lines.append(pdCell(PD::FTitle, i) + ": " + pdCell(PD::FName, i) + "  (" + NotCarriedText() + ")");
        return lines;
    }
    int notCarriedCount(int last) const
    {
        int n = 0;
        for (int i = 0; modbus && i <= last; ++i)
            n += wide(i);
        return n;
    }
    // The result list of an import or export outside maintenance mode whose
    // only failures are `hiddenFailures` rows the user does not see and the
    // rows MODBUS-RTU cannot carry whole: the failures counted under their
    // heading; the rows not transferred in a section of their own, those
    // the user sees named, the others counted.
    QStringList notCarriedReport(int last, int hiddenFailures = 0) const
    {
        QStringList list{"* Communication Error Parameters"};
        if (hiddenFailures > 0)
            list.append(
                QString("%1 more parameter(s) not shown at this access level failed as well.").arg(hiddenFailures));
        const QStringList named = notCarriedLines(last);
        const int unseen = notCarriedCount(last) - static_cast<int>(named.size());
        if (notCarriedCount(last) > 0)
            list << "" << "* Parameters not transferred" << named;
        if (unseen > 0)
            list.append(QString("%1 more parameter(s) not shown at this access level are not transferred either.")
                            .arg(unseen));
        return list;
    }
    // A value of every row that its size and limits allow, as near to
    // wanted(row) as they let it be (limits that refer to other rows settle
    // in a few rounds); the table is left holding them. As the drive holds
    // them: the row's width of bits.
    QList<quint32> valuesWithinLimits(const std::function<quint32(int)> &wanted)
    {
        const int rows = Model.ParaLastIndex + 1;
        for (int i = 0; i < rows; ++i)
            upCell(UP::Value, i) = DriveValueText(i, wanted(i));
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; i < rows; ++i) {
                const RowLimits limits = EffectiveLimits(i);
                // A lower limit taken from a row that lies above the upper
                // limit: that row comes down to it.
                const int lowFrom = FindParameterIndex(pdCell(PD::Low, i));
                if (limits.high && limits.low && *limits.low > *limits.high && pdCell(PD::LIndex, i) != "0" &&
                    lowFrom >= 0)
                    upCell(UP::Value, lowFrom) = QString::number(static_cast<qint64>(*limits.high));
                double v = upCell(UP::Value, i).toDouble();
                if (limits.high && v > *limits.high)
                    v = *limits.high;
                if (limits.low && v < *limits.low)
                    v = *limits.low;
                upCell(UP::Value, i) = QString::number(static_cast<qint64>(v));
            }
        }
        QList<quint32> values;
        for (int i = 0; i < rows; ++i) {
            const qint64 v = upCell(UP::Value, i).toLongLong();
            EXPECT_EQ(CheckRowValue(i, v), RowValueFault::None) << pdCell(PD::ComNo, i).toStdString();
            values.append(static_cast<quint32>(v) & (wide(i) ? 0xFFFFFFFFu : 0xFFFFu));
        }
        return values;
    }

    // Reads of `comNo` the drive saw (answered or not).
    int readsOf(const char *comNo) const
    {
        int n = 0;
        for (const drivesim::LoggedRequest &r : drive->requests())
            n += r.command == 'R' && r.address == address(QLatin1String(comNo));
        return n;
    }

    ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    bool modbus = false;
    FakeView view;
    ResultReport report;
    TransferRun run{view, &report};
};

TEST_P(TransferDrive, WholeTableImportExportAndComparisonAgree)
{
    // Every row gets a value of its own within its limits; 32-bit rows
    // beyond 16 bits where the protocol carries them. MODBUS-RTU carries no
    // 32-bit row: those keep the table's value, which the drive holds too.
    // The multi-rating and time unit keep theirs: the limits are theirs.
    const QStringList settings = CurrentSettingNumbers();
    const QList<quint32> sent = valuesWithinLimits([this, &settings](int i) {
        if (settings.contains(pdCell(PD::ComNo, i)))
            return static_cast<quint32>(upCell(UP::Value, i).toUInt());
        if (!modbus && wide(i))
            return 0x80000000u + static_cast<quint32>(i);
        return static_cast<quint32>(i * 211 + 7) & 0xFFFF;
    });
    QStringList before;
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        drive->setValue(address(i), sent[i]);
        upCell(UP::Value, i) = modbus && wide(i) ? DriveValueText(i, sent[i]) : QStringLiteral("0");
        before.append(upCell(UP::Value, i));
    }
    const int last = Model.ParaLastIndex;
    const int failures = notCarriedCount(last);
    runMode(0);
    EXPECT_TRUE(Model.WorkStarted);
    EXPECT_EQ(run.outcome().failures, failures);
    EXPECT_EQ(run.outcome().notCarried, failures);
    EXPECT_EQ(report.ResultDisp, notCarriedReport(last));
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        // FC10 is read with its long answer: its first word.
        const QString expected = modbus && wide(i) ? before[i] : DriveValueText(i, sent[i]);
        EXPECT_EQ(upCell(UP::Value, i), expected) << pdCell(PD::ComNo, i).toStdString();
    }
    if (!modbus) {
        EXPECT_EQ(valueOf("0451"), QStringLiteral("2147483794"));
    }
    EXPECT_EQ(readsOf("0451"), modbus ? 0 : 1);
    EXPECT_EQ(view.progress.last(), 100);
    // ParaResult on: the completion display without failures, else the
    // result window.
    EXPECT_EQ(view.completions, failures == 0 ? 1 : 0);
    EXPECT_EQ(Model.ShowWorkResult, failures > 0);
    EXPECT_EQ(view.statuses.last() == "Communication was finished without error.", failures == 0);

    // Export everything to a drive that holds zeros.
    for (int i = 0; i <= Model.ParaLastIndex; ++i)
        drive->setValue(address(i), 0);
    drive->clearRequests();
    runMode(1);
    EXPECT_EQ(run.outcome().failures, 0) << report.text().toStdString();
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        const bool neverWritten = pdCell(PD::Flag, i).toInt() & 1;
        EXPECT_EQ(drive->ram(address(i)), neverWritten ? 0u : sent[i]) << pdCell(PD::ComNo, i).toStdString();
    }
    // The guard rows (Flag bit 0) are never written.
    for (const drivesim::LoggedRequest &w : drive->writes())
        EXPECT_NE(w.number(), "FB91");

    // The drive now holds the table: nothing differs; MODBUS-RTU lists its
    // 32-bit rows rather than compare a part of them.
    for (int i = 0; i <= Model.ParaLastIndex; ++i)
        if (pdCell(PD::Flag, i).toInt() & 1)
            drive->setValue(address(i), sent[i]);
    runMode(2);
    EXPECT_EQ(run.outcome().differences, 0) << report.text().toStdString();
    EXPECT_EQ(run.outcome().failures, failures);
    if (failures == 0) {
        EXPECT_EQ(report.ResultDisp.last(), "No Item.");
        EXPECT_EQ(view.hint, "No Different Value.");
    } else {
        // Not compared is not a communication error: the rows have a heading
        // of their own.
        const QStringList expected =
            QStringList{"* Different Value Parameters", "        Inverter     QARVELT  Title", "No Item.", "",
                        "* Parameters not transferred"} +
            notCarriedLines(last);
        EXPECT_EQ(report.ResultDisp.mid(0, expected.size()), expected) << report.text().toStdString();
        EXPECT_FALSE(report.ResultDisp.contains("* Communication Error Parameters")) << report.text().toStdString();
    }
}

TEST_P(TransferDrive, A32BitValueBeyond16BitsIsNeverCutByTheProtocol)
{
    // 3000000000 on the drive, 7 in the table. MODBUS-RTU reads one
    // register: the row is not transferred, keeps 7 and is listed with the
    // reason, in the import and in the comparison; the maker's protocol
    // carries the whole value.
    const int i = indexOf("0451");
    Model.WorkLastRow = i;
    upCell(UP::Value, i) = QStringLiteral("7");
    drive->setValue(address(i), 3000000000u);
    const QString line = "F451: Pulse counter preset value  (" + NotCarriedText() + ")";
    setOptions(false, true, false, true); // fall back to the shipment value, ask about failures
    runMode(0);
    EXPECT_EQ(valueOf("0451"), modbus ? "7" : "3000000000");
    EXPECT_EQ(run.outcome().notCarried, modbus ? 1 : 0);
    // Under a heading of its own, not among the communication errors.
    const QStringList section{"", "* Parameters not transferred", line};
    const auto endsWithSection = [&] { return report.ResultDisp.mid(report.ResultDisp.size() - 3) == section; };
    EXPECT_EQ(report.ResultDisp.contains(line), modbus);
    EXPECT_EQ(endsWithSection(), modbus) << report.text().toStdString();
    EXPECT_EQ(readsOf("0451"), modbus ? 0 : 1);
    // No question: a retry could not carry it either.
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    EXPECT_EQ(pdCell(PD::Flag, i).toInt() & 2, modbus ? 2 : 0);
    EXPECT_EQ(view.completions, modbus ? 0 : 1);
    EXPECT_EQ(Model.ShowWorkResult, modbus);

    runMode(2);
    EXPECT_EQ(run.outcome().differences, 0);
    EXPECT_EQ(run.outcome().notCarried, modbus ? 1 : 0);
    EXPECT_EQ(report.ResultDisp.contains(line), modbus) << report.text().toStdString();
    EXPECT_EQ(endsWithSection(), modbus) << report.text().toStdString();
    EXPECT_FALSE(report.ResultDisp.contains("* Communication Error Parameters")) << report.text().toStdString();
    EXPECT_EQ(readsOf("0451"), modbus ? 0 : 2);

    // The export lists it likewise; the drive keeps its value.
    upCell(UP::Value, i) = QStringLiteral("3000000001");
    runMode(1);
    EXPECT_EQ(run.outcome().notCarried, modbus ? 1 : 0);
    EXPECT_EQ(report.ResultDisp.contains(line), modbus) << report.text().toStdString();
    EXPECT_EQ(endsWithSection(), modbus) << report.text().toStdString();
    EXPECT_EQ(drive->ram(address(i)), modbus ? 3000000000u : 3000000001u);
    EXPECT_EQ(valueOf("0451"), "3000000001");
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
}

TEST_P(TransferDrive, EdgeValuesKeepTheirWidthAndSign)
{
    struct Case {
        const char *comNo;
        quint32 drive;
        const char *stored;
        bool makerOnly; // a 32-bit row: MODBUS-RTU carries none whole
    };
    const Case cases[] = {
        {"0001", 0xFFFF, "65535", false},          // 16 bits unsigned
        {"0343", 0xFFFF, "-1", false},             // 16 bits signed
        {"0343", 0x8000, "-32768", false},
        {"0451", 0xFFFF, "65535", true},           // 32 bits unsigned
        {"0452", 0xFFFF, "65535", true},           // 32 bits signed
        {"0451", 0x80000000u, "2147483648", true},
        {"0451", 0xFFFFFFFFu, "4294967295", true},
        {"0452", 0x80000000u, "-2147483648", true},
    };
    setOptions(true, false, false, true);
    for (const Case &c : cases) {
        if (c.makerOnly && modbus)
            continue;
        SCOPED_TRACE(std::string(c.comNo) + " " + c.stored);
        const int i = indexOf(c.comNo);
        // The row as wide as its size: an export writes what its limits allow.
        const bool wide = pdCell(PD::Byte, i) == QLatin1String("4");
        const bool isSigned = upCell(UP::LValue, i).toLongLong() < 0;
        upCell(UP::HValue, i) = isSigned ? (wide ? "2147483647" : "32767") : (wide ? "4294967295" : "65535");
        upCell(UP::LValue, i) = isSigned ? (wide ? "-2147483648" : "-32768") : "0";
        Model.WorkLastRow = i; // the rows up to it
        drive->setValue(address(i), c.drive);
        runMode(0);
        EXPECT_EQ(valueOf(c.comNo), c.stored);

        // Written back, the echo matches the stored text.
        drive->setValue(address(i), 0);
        runMode(1);
        EXPECT_EQ(run.outcome().failures, 0) << report.text().toStdString();
        EXPECT_EQ(drive->ram(address(i)), c.drive);

        runMode(2);
        EXPECT_EQ(run.outcome().differences, 0) << report.text().toStdString();
    }
}

TEST_P(TransferDrive, AValueOutsideItsRowIsNotWrittenAndIsListedWithTheReason)
{
    // Values no file and no entry lets into the table any longer, put there
    // through the model: above and below the limits, and outside the size
    // of a row whose limits do not bound it.
    setOptions(true, false, false, true);
    Model.WorkLastRow = indexOf("0010");
    const QList<quint32> held = valuesWithinLimits([](int) { return 1u; });
    for (int i = 0; i <= Model.WorkLastRow; ++i)
        drive->setValue(address(i), held[i]);
    upCell(UP::Value, indexOf("0008")) = "99999";
    upCell(UP::Value, indexOf("0010")) = "-5";
    upCell(UP::Value, indexOf("0009")) = "65536";
    Model.Parameters->ParaDat.Cells(PD::High, indexOf("0009") + 1) = ""; // no limit in its definition either
    upCell(UP::HValue, indexOf("0009")) = "";
    upCell(UP::Value, indexOf("0007")) = "2";
    drive->clearRequests();
    runMode(1);

    QStringList written;
    for (const drivesim::LoggedRequest &w : drive->writes())
        written << w.number();
    EXPECT_TRUE(written.contains("0007")) << written.join(' ').toStdString();
    for (const char *comNo : {"0008", "0009", "0010"}) {
        EXPECT_FALSE(written.contains(comNo)) << comNo;
        EXPECT_EQ(drive->ram(address(QLatin1String(comNo))), held[indexOf(comNo)]) << comNo;
        EXPECT_EQ(pdCell(PD::Flag, indexOf(comNo)), "2") << comNo;
    }
    EXPECT_EQ(drive->ram(address(QStringLiteral("0007"))), 2u);
    EXPECT_EQ(run.outcome().failures, 3);
    // Nothing went over the line for them: they are not communication errors.
    EXPECT_EQ(report.ResultDisp,
              QStringList({"* Communication Error Parameters", "", "* Parameters not transferred",
                           "F008: Maximum frequency  (not written: 999.99 is outside the limits 30.00 to 400.00)",
                           "F009: Acceleration time 1  (not written: 6553.6 does not fit the parameter's 16 bits)",
                           "F010: Deceleration time 1  (not written: -0.5 is outside the limits 0.1 to 3600.0)"}))
        << report.text().toStdString();
}

TEST_P(TransferDrive, CancelAfterRowNineStoresRowsZeroToNine)
{
    QStringList before;
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        drive->setValue(address(i), 1000u + static_cast<quint32>(i));
        before.append(upCell(UP::Value, i));
    }
    // The first request is withdrawn (Cancel), the second taken (OK).
    struct Case {
        bool withdrawFirst;
        int lastStored;
    } cases[] = {{false, 9}, {true, 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.withdrawFirst);
        for (int i = 0; i <= Model.ParaLastIndex; ++i)
            upCell(UP::Value, i) = before[i];
        drive->clearRequests();
        folder.boxes.clear();
        view = FakeView();
        view.run = &run;
        view.cancelAtStep = 10; // the row step after row 9
        int asked = 0;
        folder.boxes.responder = [&](const MessageRequest &r) {
            ++asked;
            EXPECT_EQ(r.text, "Stop the processing?");
            EXPECT_EQ(r.buttons, MsgButtons::OkCancel);
            EXPECT_EQ(r.caption, Model.MsgBoxCaption);
            if (c.withdrawFirst && asked == 1) {
                view.cancelAtStep = 12;
                return int(IdCancel);
            }
            return int(IdOk);
        };
        for (int i = 0; i <= Model.ParaLastIndex; ++i)
            upCell(UP::CommErrIndex, i) = "0";
        runMode(0);
        EXPECT_TRUE(run.outcome().cancelled);
        for (int i = 0; i <= Model.ParaLastIndex; ++i) {
            EXPECT_EQ(upCell(UP::Value, i), i <= c.lastStored ? QString::number(1000 + i) : before[i]) << i;
            // The rows after the cut were not read: marked as failed rows are.
            EXPECT_EQ(upCell(UP::CommErrIndex, i), i <= c.lastStored ? "0" : "1") << i;
        }
        EXPECT_EQ(CountUnreadValues(), Model.ParaLastIndex - c.lastStored);
        const QString next = pdCell(PD::ComNo, c.lastStored + 1);
        EXPECT_EQ(readsOf(next.toLatin1().constData()), 0); // never read
        EXPECT_NE(view.progress.last(), 100);
        EXPECT_EQ(view.completions, 1);
        EXPECT_EQ(view.statuses.last(), "Processing was aborted.");
    }
}

TEST_P(TransferDrive, RetriesReadTheRowAgainAndListItOnce)
{
    // A retry asks the same number again: it waits out the span in which the
    // answer to the last ask could still come (a short time-out, a short span).
    Link.CommTimeout = 100;
    setOptions(true, true, false, true);
    Model.WorkLastRow = indexOf("0009");
    drive->failRead(address(QStringLiteral("0009")), 4);
    folder.boxes.answers = {IdRetry, IdRetry, IdRetry, IdIgnore};
    const QString before = valueOf("0009");
    runMode(0);
    EXPECT_EQ(readsOf("0009"), 4);
    ASSERT_EQ(folder.boxes.shown.size(), 4);
    EXPECT_EQ(folder.boxes.shown[0].request.text,
              "Data is incorrect.\nCommunication error at parameter: F009\n\n"
              "Abort: Stop the processing.\nRetry: Try this parameter again.\nIgnore: Skip this parameter and go on.");
    EXPECT_EQ(folder.boxes.shown[0].request.buttons, MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(folder.boxes.shown[0].request.caption, Model.MsgBoxCaption);
    EXPECT_EQ(folder.boxes.shown[0].request.placement.kind(), Placement::Kind::MainWindow);
    EXPECT_EQ(report.ResultDisp,
              QStringList({"* Communication Error Parameters", "F009: Acceleration time 1  (no answer)"}));
    EXPECT_EQ(run.outcome().failures, 1);
    EXPECT_EQ(pdCell(PD::Flag, indexOf("0009")), "2");
    EXPECT_EQ(valueOf("0009"), before); // ReadError: the table value stays
    // A failure: no completion display, the window closes.
    EXPECT_EQ(view.completions, 0);
    EXPECT_EQ(view.closes, 1);
    EXPECT_TRUE(Model.ShowWorkResult);
}

TEST_P(TransferDrive, AbortStoresNothingAndNeedsNoResultWindow)
{
    setOptions(true, true, false, true);
    Model.WorkLastRow = indexOf("0009");
    drive->setValue(address(QStringLiteral("0001")), 4321);
    drive->failRead(address(QStringLiteral("0005")));
    folder.boxes.answers = {IdAbort};
    const QString before = valueOf("0001");
    // An edit not yet written, on a row an earlier import did not read.
    upCell(UP::WriteIndex, indexOf("0001")) = "1";
    upCell(UP::CommErrIndex, indexOf("0001")) = "1";
    runMode(0);
    EXPECT_TRUE(run.outcome().aborted);
    EXPECT_EQ(valueOf("0001"), before);
    // Read, but not stored: the row keeps its marks with its value.
    EXPECT_EQ(upCell(UP::WriteIndex, indexOf("0001")), "1");
    EXPECT_EQ(upCell(UP::CommErrIndex, indexOf("0001")), "1");
    EXPECT_EQ(pdCell(PD::Flag, indexOf("0005")), "2");
    EXPECT_FALSE(Model.ShowWorkResult);
    EXPECT_TRUE(Model.WorkStarted);
    EXPECT_EQ(readsOf("0006"), 0);
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(view.running, QList<bool>({true, false}));
}

TEST_P(TransferDrive, FailedReadsFallBackByTheOptions)
{
    struct Case {
        const char *name;
        bool readError;
        const char *comNo;
        const char *dIndex; // null: as the type has it
        const char *expected;
        int boxes;
    };
    // 0010 takes the shipment value of 0009; 0213 that of 0204, which takes 0012's.
    const Case cases[] = {
        {"table value", true, "0010", nullptr, "77", 0},
        {"own shipment value", false, "0009", nullptr, "100", 0},
        {"shipment value of the named parameter", false, "0010", nullptr, "100", 0},
        {"a chain of references", false, "0213", nullptr, "6000", 0},
        // No shipment value (message 32): the table value stays.
        {"a reference that is none", false, "0009", "2", "77", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setOptions(c.readError, false, false, true);
        const int i = indexOf(c.comNo);
        const QString dIndex = pdCell(PD::DIndex, i);
        if (c.dIndex)
            pdCell(PD::DIndex, i) = QLatin1String(c.dIndex);
        Model.WorkLastRow = i;
        upCell(UP::Value, i) = QStringLiteral("77");
        drive->failRead(address(QLatin1String(c.comNo)));
        folder.boxes.clear();
        runMode(0);
        pdCell(PD::DIndex, i) = dIndex;
        EXPECT_EQ(valueOf(c.comNo), c.expected);
        EXPECT_EQ(run.outcome().failures, 1);
        EXPECT_EQ(folder.boxes.shown.size(), c.boxes); // ParaErrDisp off: no question
    }
}

// A failed row the user does not see (hidden at the access level, or a
// maintenance row outside maintenance mode) is counted and listed by number,
// never by name; it keeps the failed mark.
TEST_P(TransferDrive, FailedRowsTheUserDoesNotSeeAreCountedAndListedByNumber)
{
    setOptions(true, false, false, true);
    Model.WorkLastRow = Model.ParaLastIndex;
    drive->failRead(address(QStringLiteral("0742"))); // Flag 12: hidden at the user level
    drive->failRead(address(QStringLiteral("FD00"))); // maintenance-only
    runMode(0);
    const int last = Model.ParaLastIndex;
    EXPECT_EQ(run.outcome().failures, 2 + notCarriedCount(last));
    EXPECT_EQ(report.ResultDisp, notCarriedReport(last, 2));
    EXPECT_EQ(pdCell(PD::Flag, indexOf("0742")), "14");
    EXPECT_EQ(pdCell(PD::Flag, indexOf("FD00")), "1"); // bit 0 set: bit 1 untouched
    EXPECT_EQ(view.completions, 0); // a counted failure prevents it

    Access.MaintenanceMode = true;
    drive->failRead(address(QStringLiteral("FD01")));
    runMode(0);
    // In maintenance mode the maintenance-only FD18 is listed too.
    QStringList listed{"* Communication Error Parameters", "FD01: Inverter status 1  (no answer)"};
    if (modbus)
        listed << "" << "* Parameters not transferred" << notCarriedLines(last)
               << "FD18: Cumulative input power  (" + NotCarriedText() + ")";
    EXPECT_EQ(report.ResultDisp, listed);
    Access.MaintenanceMode = false;
}

TEST_P(TransferDrive, ExportSkipsUnchangedAndGuardedRowsAndWritesRamRowsToRam)
{
    if (modbus)
        GTEST_SKIP() << "MODBUS-RTU has one write for EEPROM and RAM";
    struct Case {
        const char *name;
        bool changedOnly;
        bool eeprom;
        QStringList log;
    };
    // Changed: 0001 (EEPROM), 0007 (RAM), FB91 (never written).
    const Case cases[] = {
        {"changed rows to EEPROM", true, true, {"W 0001=5", "P 0007=1"}},
        {"changed rows to RAM", true, false, {"P 0001=5", "P 0007=1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setOptions(true, false, c.changedOnly, c.eeprom);
        for (int i = 0; i <= Model.ParaLastIndex; ++i)
            upCell(UP::ChangeIndex, i) = QStringLiteral("0");
        for (const char *n : {"0001", "0007", "FB91"}) {
            upCell(UP::ChangeIndex, indexOf(n)) = QStringLiteral("1");
            upCell(UP::WriteIndex, indexOf(n)) = QStringLiteral("1");
        }
        upCell(UP::Value, indexOf("0001")) = QStringLiteral("5");
        upCell(UP::Value, indexOf("0007")) = QStringLiteral("1");
        drive->clearRequests();
        view.completions = 0;
        runMode(1);
        EXPECT_EQ(drive->writeLog(), c.log);
        EXPECT_EQ(upCell(UP::WriteIndex, indexOf("0001")), "0");
        EXPECT_EQ(upCell(UP::WriteIndex, indexOf("FB91")), "1");
        EXPECT_EQ(view.completions, 1);
    }
    // Every row but the guarded ones, EEPROM rows with W and RAM rows with P.
    setOptions(true, false, false, true);
    drive->clearRequests();
    runMode(1);
    int written = 0;
    for (const drivesim::LoggedRequest &w : drive->writes()) {
        const int i = FindParameterIndex(w.number());
        ASSERT_GE(i, 0) << w.number().toStdString();
        EXPECT_EQ(QString(QLatin1Char(w.command)), pdCell(PD::Memory, i) == "RAM" ? "P" : "W") << i;
        ++written;
    }
    int writable = 0;
    for (int i = 0; i <= Model.ParaLastIndex; ++i)
        writable += !(pdCell(PD::Flag, i).toInt() & 1);
    EXPECT_EQ(written, writable);
}

TEST_P(TransferDrive, FailedWriteIsListedAndKeepsTheTable)
{
    setOptions(true, false, false, true);
    Model.WorkLastRow = indexOf("0009");
    drive->failWrite(address(QStringLiteral("0004")));
    runMode(1);
    // The request went out: the drive may have taken it.
    EXPECT_EQ(report.ResultDisp,
              QStringList({"* Communication Error Parameters",
                           "F004: Panel display selection  (could not be confirmed (no answer); the drive may have "
                           "taken it)"}));
    EXPECT_EQ(pdCell(PD::Flag, indexOf("0004")), "2");
    EXPECT_EQ(readsOf("0004"), 0);

    // Written again, the row loses its failed mark.
    runMode(1);
    EXPECT_EQ(pdCell(PD::Flag, indexOf("0004")), "0");
}

TEST_P(TransferDrive, ComparisonReportsDifferencesUpToTheUserRangeOutsideMaintenance)
{
    driveFromTable();
    const int user = Model.UserParaLastIndex;
    ASSERT_LT(user, Model.ParaLastIndex);
    drive->setValue(address(user), DataTextToInt32(upCell(UP::Value, user)) + 1);
    drive->setValue(address(user + 1), DataTextToInt32(upCell(UP::Value, user + 1)) + 1);
    Model.WorkLastRow = user + 1;
    struct Case {
        bool maintenance;
        int differences;
    } cases[] = {{false, 1}, {true, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maintenance);
        Access.MaintenanceMode = c.maintenance;
        runMode(2);
        EXPECT_EQ(run.outcome().differences, c.differences) << report.text().toStdString();
        ASSERT_GE(report.ResultDisp.size(), 2 + c.differences);
        EXPECT_EQ(report.ResultDisp[0], "* Different Value Parameters");
        EXPECT_EQ(report.ResultDisp[1], "        Inverter     QARVELT  Title");
        EXPECT_TRUE(report.ResultDisp[2].endsWith("  (" + pdCell(PD::FName, user) + ")"));
        if (c.maintenance) {
            EXPECT_TRUE(report.ResultDisp[3].endsWith("  (" + pdCell(PD::FName, user + 1) + ")"));
        }
        // Differences and ParaResult: the completion display, the result
        // window after it; rows not compared (MODBUS-RTU's 32-bit rows)
        // count as failures, which go straight to the result window.
        EXPECT_EQ(view.completions, notCarriedCount(user + 1) == 0 ? 1 : 0);
        EXPECT_FALSE(view.hintVisible);
        EXPECT_TRUE(Model.ShowWorkResult);
        view.completions = 0;
    }
    Access.MaintenanceMode = false;
}

TEST_P(TransferDrive, DifferenceQuestionRetriesAndIgnores)
{
    driveFromTable();
    setOptions(true, false, false, true);
    QVLOption.CompMsgDisp.init(true);
    Model.WorkLastRow = indexOf("0009");
    drive->setValue(address(QStringLiteral("0004")), 3);
    folder.boxes.answers = {IdRetry, IdIgnore};
    runMode(2);
    EXPECT_EQ(readsOf("0004"), 2);
    ASSERT_EQ(folder.boxes.shown.size(), 2);
    EXPECT_EQ(folder.boxes.shown[0].request.text,
              "Data is different.\nParameter: F004\n\n"
              "Abort: Stop the processing.\nRetry: Try this parameter again.\nIgnore: Skip this parameter and go on.");
    EXPECT_EQ(run.outcome().differences, 1);
    EXPECT_EQ(report.ResultDisp.mid(2), QStringList({"F004:          3 ,         0  (Panel display selection)"}));

    // Abort ends the run at once: no result window follows.
    folder.boxes.answers = {IdAbort};
    runMode(2);
    EXPECT_TRUE(run.outcome().aborted);
    EXPECT_FALSE(Model.ShowWorkResult);
    EXPECT_EQ(report.ResultDisp.size(), 2);
}

TEST_P(TransferDrive, ComparisonListsFailedReadsAfterTheDifferences)
{
    driveFromTable();
    setOptions(true, false, false, true);
    QVLOption.ParaSkipSave.init(true);
    Model.WorkLastRow = indexOf("0009");
    drive->failRead(address(QStringLiteral("0004")));
    runMode(2);
    EXPECT_EQ(report.ResultDisp,
              QStringList({"* Different Value Parameters", "        Inverter     QARVELT  Title", "No Item.", "",
                           "* Communication Error Parameters", "F004: Panel display selection  (no answer)"}));
    EXPECT_TRUE(run.outcome().autoSaved);
    QStringList saved;
    ASSERT_TRUE(readTextLines(run.outcome().savedPath, &saved));
    EXPECT_EQ(saved, report.ResultDisp);
    EXPECT_EQ(view.closes, 1);
}

TEST_P(TransferDrive, GuardWriteGoesToFb91AndReportsAFailure)
{
    EXPECT_TRUE(WriteTransferGuard(kTransferGuardAccess));
    EXPECT_EQ(drive->writeLog(), QStringList{modbus ? "W FB91=1" : "P FB91=1"});
    // A write whose answer was lost once is made once more; twice, the
    // guard is not written. The same write again waits until the lost
    // answer can no longer come: a short time-out keeps that short.
    Link.CommTimeout = 100;
    drive->clearRequests();
    drive->failWrite(address(QStringLiteral("FB91")));
    EXPECT_TRUE(WriteTransferGuard(kTransferGuardRelease));
    EXPECT_EQ(drive->writeLog(), QStringList{modbus ? "W FB91=0" : "P FB91=0"});
    drive->failWrite(address(QStringLiteral("FB91")), 2);
    EXPECT_FALSE(WriteTransferGuard(kTransferGuardRelease));
    EXPECT_EQ(Link.CommError, 1);
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, TransferDrive, ::testing::Values(Proto::Maker, Proto::Modbus),
                         [](const auto &info) { return info.param == Proto::Maker ? "Maker" : "Modbus"; });

// ============================================================================
// Without a drive, or on the fake port
// ============================================================================

// One parameter of a hand-made table.
struct P {
    QString comNo;
    QString value = "0";
    QString title = "";
    QString byte = "2";
    QString low = "0";
    QString mul = "1";
    QString tmul = "#";
    QString flag = "0";
    QString memory = "EEP";
};

class TransferRun_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage(QStringLiteral("English"));
        NewParameters()->FormCreate();
        App.TypeInfoIniPath = folder.file(QStringLiteral("Info.ini"));
        setOptions(true, false, false, true);
        view.run = &run;
    }
    void load(const QList<P> &params, int userLast = -1)
    {
        TParameters *p = Model.Parameters;
        p->ParaDat.setRow(0, ParaDatHeadings);
        p->UPara.setRow(0, UParaHeadings);
        for (int i = 0; i < params.size(); ++i) {
            const P &x = params[i];
            p->ParaDat.setRow(i + 1, {x.comNo, "0", x.value, "F" + x.comNo, x.title, "", x.byte, "0", "0", "65535", "0",
                                      x.low, x.tmul, x.mul, x.memory, x.flag, "0", ""});
            p->UPara.setRow(i + 1, {x.value, "65535", x.low, "0", "0", "0", "0", "0", "0", "0"});
        }
        Model.ParaLastIndex = params.size() - 1;
        Model.UserParaLastIndex = userLast < 0 ? Model.ParaLastIndex : userLast;
        Model.WorkLastRow = Model.ParaLastIndex;
        RebuildComNoList();
    }
    void runMode(int mode)
    {
        Model.WorkMode = mode;
        Model.ShowWorkResult = true;
        report.clear();
        run.FormShow();
        run.StBtnClick();
    }
    // The maker's protocol on the fake port: reads answer `values`, writes
    // echo what was written, or `echo` for the numbers it names.
    void fakeDrive()
    {
        port = std::make_shared<FakePort>(folder.fakeClock);
        Link.CommHandle = port;
        Link.CommPortOpen = 1;
        Link.CommTimeout = 200;
        port->onWrite = [this](const QByteArray &request) {
            const bool is32 = request.at(1) == 'L';
            const int at = is32 ? 2 : 1;
            const char cmd = request.at(at);
            const QString number = QString::fromLatin1(request.mid(at + 1, 2).toHex().toUpper());
            ++requestsFor[number + cmd];
            if (silentFor.contains(number + cmd) && silentFor[number + cmd]-- > 0)
                return;
            QByteArray answer = request.left(at + 3);
            quint32 v = 0;
            if (cmd == 'R') {
                v = values.value(number);
            } else {
                for (int i = at + 3; i < request.size() - 1; ++i)
                    v = (v << 8) | static_cast<quint8>(request.at(i));
                written.append(QString(QLatin1Char(cmd)) + u' ' + number + u'=' + QString::number(v));
                v = echo.value(number, v);
            }
            for (int b = (is32 ? 3 : 1); b >= 0; --b)
                answer.append(static_cast<char>((v >> (8 * b)) & 0xFF));
            answer.append(static_cast<char>(SumChecksum(reinterpret_cast<const quint8 *>(answer.constData()),
                                                        static_cast<int>(answer.size()) - 1)));
            port->feed(answer, 2);
        };
    }

    ProgramFolder folder;
    FakeView view;
    ResultReport report;
    TransferRun run{view, &report};
    std::shared_ptr<FakePort> port;
    QHash<QString, quint32> values;
    QHash<QString, quint32> echo;
    QHash<QString, int> silentFor;
    QHash<QString, int> requestsFor;
    QStringList written;
};

using TransferRunTest = TransferRun_;

TEST_F(TransferRunTest, EchoThatDiffersFailsTheRow)
{
    load({{.comNo = "0001", .value = "5", .title = "Speed"},
          {.comNo = "0002", .value = "07", .title = "Mode"},
          {.comNo = "0003", .value = "9", .title = "Gain"},
          {.comNo = "0004", .value = "125", .title = "Time", .mul = "10", .tmul = "#.#"}});
    fakeDrive();
    echo["0001"] = 6; // the drive took another value
    echo["0004"] = 120;
    for (int i = 0; i < 4; ++i)
        upCell(UP::WriteIndex, i) = QStringLiteral("1");
    runMode(1);
    EXPECT_EQ(written, QStringList({"W 0001=5", "W 0002=7", "W 0003=9", "W 0004=125"}));
    // A leading zero: the echo text "7" differs from "07". The value sent
    // and what the drive answered are named as the table shows the row's
    // values.
    EXPECT_EQ(report.ResultDisp,
              QStringList({"* Communication Error Parameters", "Speed: F0001  (sent 5, the drive answered 6)",
                           "Mode: F0002  (sent 7, the drive answered 7)",
                           "Time: F0004  (sent 12.5, the drive answered 12.0)"}));
    EXPECT_EQ(pdCell(PD::Flag, 0), "2");
    EXPECT_EQ(upCell(UP::WriteIndex, 0), "1");
    EXPECT_EQ(upCell(UP::WriteIndex, 2), "0");
    EXPECT_EQ(run.outcome().failures, 3);
}

TEST_F(TransferRunTest, Kx90CpuFixUpComparesNumbers)
{
    struct Case {
        const char *cpu;
        bool secondReadFails;
        const char *p0630;
    } cases[] = {
        {"250", false, "0"}, {"1200", false, "5"}, {"300", false, "5"}, {"301", false, "5"}, {"299", true, "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cpu);
        load({{.comNo = "0630", .value = "1"}, {.comNo = "FE08", .value = "0"}});
        Model.CurrentInverter.TypeForm = QStringLiteral("KX90");
        fakeDrive();
        values["0630"] = 5;
        values["FE08"] = QString::fromLatin1(c.cpu).toUInt();
        requestsFor.clear();
        if (c.secondReadFails) {
            // The loop's read succeeds, the fix-up's read gets no answer.
            port->onWrite = [this, inner = port->onWrite](const QByteArray &r) {
                if (r.mid(2, 2) == QByteArray("\xFE\x08", 2) && requestsFor.value("FE08R") == 1) {
                    ++requestsFor["FE08R"];
                    return;
                }
                inner(r);
            };
        }
        runMode(0);
        EXPECT_EQ(valueOf("0630"), c.p0630);
        EXPECT_EQ(valueOf("FE08"), c.cpu);
        EXPECT_EQ(requestsFor.value("FE08R"), 2);
    }
}

TEST_F(TransferRunTest, ProgressStaysWithinTheBar)
{
    struct Case {
        qint64 index;
        int last;
        int percent;
    } cases[] = {{0, 0, 0}, {1, 0, 100}, {5, 10, 50}, {11, 10, 100}, {-1, 10, 0}, {2999, 2998, 100}};
    for (const Case &c : cases)
        EXPECT_EQ(TransferProgress(c.index, c.last), c.percent) << c.index << "/" << c.last;

    // A run over one row ends at 100.
    load({{.comNo = "0001", .value = "5"}});
    fakeDrive();
    values["0001"] = 5;
    runMode(0);
    EXPECT_EQ(view.progress, QList<int>({0, 100, 100}));
}

// The transfer window follows its run at the display's pace: the events run
// once a frame of the display, not once a row, the progress bar moves ten
// times a second, and Cancel still reaches the run.
TEST_F(TransferRunTest, TheWindowFollowsTheRunAtTheDisplaysPace)
{
    QList<P> params;
    for (int i = 1; i <= 300; ++i)
        params.append({.comNo = QStringLiteral("%1").arg(i, 4, 16, QLatin1Char('0')).toUpper()});
    load(params);
    fakeDrive(); // each answer 2 ms after its request: 600 ms of the clock for the table
    TWorkBar window(nullptr);
    int moves = 0;
    QObject::connect(window.ProgressBar1, &QProgressBar::valueChanged, [&] { ++moves; });
    // Events run when a zero timer fires.
    int eventRounds = 0;
    QTimer rounds;
    QObject::connect(&rounds, &QTimer::timeout, [&] { ++eventRounds; });
    rounds.start(0);

    Model.WorkMode = 0;
    window.show();
    window.Run.setReport(&report);
    const quint32 start = folder.fakeClock.tickCount();
    window.StBtn->click();
    const quint32 took = folder.fakeClock.tickCount() - start;
    ASSERT_GE(took, 600u);
    EXPECT_EQ(window.Run.outcome().failures, 0);
    EXPECT_EQ(window.ProgressBar1->value(), 100);
    const int frames = static_cast<int>(took) / window.framePeriodMs() + 1;
    EXPECT_GT(moves, 3);
    EXPECT_LE(moves, static_cast<int>(took) / TWorkBar::kBarPeriodMs + 2);
    EXPECT_GT(eventRounds, 3);
    EXPECT_LE(eventRounds, frames + 2);

    // Cancel while the rows go on: the run stops at the frame that hears it.
    window.hide();
    folder.boxes.answers = {IdOk};
    requestsFor.clear();
    bool pressed = false;
    int requestsWhenPressed = 0;
    QObject::connect(&rounds, &QTimer::timeout, [&] {
        if (!pressed && window.Run.Running && folder.fakeClock.tickCount() - start > took + 200) {
            pressed = true;
            for (const int n : std::as_const(requestsFor))
                requestsWhenPressed += n;
            window.Button1->click();
        }
    });
    window.show();
    window.Run.setReport(&report);
    window.StBtn->click();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(window.Run.outcome().cancelled);
    int requests = 0;
    for (const int n : std::as_const(requestsFor))
        requests += n;
    EXPECT_EQ(requests, requestsWhenPressed);
}

TEST_F(TransferRunTest, ShowAndCancelBeforeStart)
{
    load({{.comNo = "0001"}});
    QVLOption.WriteNotChgPara.init(true);
    Model.WorkMode = 1;
    run.FormShow();
    EXPECT_EQ(view.statuses, QStringList{"Press Start to export the parameters."});
    EXPECT_TRUE(view.hintVisible);
    EXPECT_EQ(view.hint, "Only changed parameters are exported.");
    EXPECT_EQ(TransferCaption(1), "Parameter Export");
    // Cancel before Start closes; a cancel during a run only asks to stop.
    EXPECT_TRUE(run.Button1Click());
    EXPECT_FALSE(Model.WorkStarted);
    run.Running = true;
    EXPECT_FALSE(run.Button1Click());
    EXPECT_TRUE(run.CancelRequested);
}

// --- The file comparison ---------------------------------------------------------

// A difference line: name, file value, table value, each right-aligned in ten.
QString diffLine(const QString &name, const QString &file, const QString &table, const QString &fname)
{
    return QStringLiteral("%1: %2 ,%3  (%4)").arg(name).arg(file, 10).arg(table, 10).arg(fname);
}

TEST_F(TransferRunTest, FileComparisonListsDifferencesAndTheThreeSections)
{
    load({{.comNo = "0001", .value = "7", .title = "Acc", .mul = "10", .tmul = "#.#"},
          {.comNo = "0002", .value = "3", .title = "Dec"},
          {.comNo = "0003", .value = "1", .title = "Mode"},
          {.comNo = "0004", .value = "4", .title = "Ga"},
          {.comNo = "0005", .value = "9", .title = "Capa"},
          {.comNo = "0006", .value = "6", .title = "Hidden", .flag = "16"},
          {.comNo = "0007", .value = "2", .title = "Not in file"}});
    MainData.CapPara = QStringList{"0005"};
    // An empty line does not end the data lines: 0099 after it is read.
    MainData.FileBuffer1 = {"###", "KX120", "0001,007", "0002,3", "0003,abc", "0004,5", "0005,1", "0006,0",
                            "", "0099,12"};
    Model.CompareStartLine = 2;
    Model.CompareCapaParams = false;
    QVLOption.ParaSkipSave.init(true);
    runMode(3);
    const QStringList expected = {
        "* Different Value Parameters",
        "            File     QARVELT  Title",
        // "007" against "7": different texts, the same number.
        " Acc:        0.7 ,       0.7  (F0001)",
        // Not a number: listed as it stands.
        diffLine("Mode", "abc", "       1", "F0003"),
        diffLine("  Ga", "       5", "       4", "F0004"),
        "",
        "* Parameters not exist in Parameter Table",
        "0099: 12",
        "",
        // Rows the file lacks: missing from the file, not from the drive.
        "* Parameters not exist in File",
        "0007: 2",
        "",
        "* Comparison skip Parameters",
        "0005: 9",
    };
    EXPECT_EQ(report.ResultDisp, expected);
    EXPECT_EQ(run.outcome().differences, 3);
    EXPECT_TRUE(MainData.FileBuffer1.isEmpty());
    EXPECT_TRUE(run.outcome().autoSaved); // a number missing from the table
    EXPECT_EQ(view.closes, 1);
    EXPECT_TRUE(Model.ShowWorkResult);
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
}

TEST_F(TransferRunTest, FileComparisonRules)
{
    struct Case {
        const char *name;
        QString disp;
        bool suMode;
        bool capa;
        QStringList file;
        QStringList report;
        bool completion;
        bool autoSaved;
    };
    const QString heading = "* Different Value Parameters";
    const QString columns = "            File     QARVELT  Title";
    const QString skipped = "* Comparison skip Parameters";
    const Case cases[] = {
        {"capacity row left out", "0*", false, false, {"0001,7", "0002,4"},
         {heading, columns, "No Item.", "", skipped, "0002: 3"}, false, false},
        {"capacity row compared when asked", "0*", false, true, {"0001,7", "0002,4"},
         {heading, columns, diffLine(" Dec", "       4", "       3", "F0002")}, true, true},
        {"all equal", "0*", false, true, {"0001,7", "0002,3"}, {heading, columns, "No Item."}, true, false},
        {"beyond Disp passed over", "00", false, true, {"0001,7", "0002,3", "0100,1"},
         {heading, columns, "No Item."}, true, false},
        {"beyond Disp with SUMode", "00", true, true, {"0001,7", "0002,3", "0100,1"},
         {heading, columns, "No Item.", "", "* Parameters not exist in Parameter Table", "0100: 1"}, false, true},
        {"only rows missing from the file", "0*", false, true, {"0001,7"},
         {heading, columns, "No Item.", "", "* Parameters not exist in File", "0002: 3"}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load({{.comNo = "0001", .value = "7", .title = "Acc"}, {.comNo = "0002", .value = "3", .title = "Dec"}});
        MainData.CapPara = QStringList{"0002"};
        folder.write(QStringLiteral("Info.ini"), QByteArray("[Setup]\r\nDisp=") + c.disp.toLatin1() + "\r\n");
        setOptions(true, false, false, true);
        QVLOption.SUMode.init(c.suMode);
        QVLOption.ParaSkipSave.init(true);
        Model.CompareCapaParams = c.capa;
        Model.CompareStartLine = 0;
        MainData.FileBuffer1 = c.file;
        view.completions = 0;
        runMode(3);
        EXPECT_EQ(report.ResultDisp, c.report);
        EXPECT_EQ(view.completions, c.completion ? 1 : 0);
        EXPECT_EQ(run.outcome().autoSaved, c.autoSaved);
    }
}

} // namespace
