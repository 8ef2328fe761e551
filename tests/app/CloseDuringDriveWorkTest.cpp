// Closing a window never cuts a running drive operation off the drive. Each
// operation runs against the simulated drive as a user runs it; in the
// middle of it the table window, the RS-232C dialog and the Key Pad are
// closed and the main window is asked to close. The windows go (the main
// window stays and says why; the RS-232C dialog waits while its own search
// runs), the port stays open under the operation, and the drive goes on
// getting the operation's requests to its end.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TransferCommandsFixture.h"
#include "TransferUser.h"
#include "app/FileCommands.h"
#include "app/MonitorCommands.h"
#include "app/ProgramEntry.h"
#include "comm/QVL_COM.h"
#include "comm/QVL_LKV.h"
#include "monitor/MonitorCatalogue.h"
#include "model/Language.h"
#include "model/ValueStore.h"
#include "monitor/QVL_Mon.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "platform/Clock.h"
#include "platform/ProcessSignals.h"
#include "platform/TextFile.h"
#include "state/SharedActions.h"
#include "table/QVL_Rep.h"
#include "table/Transfer.h"

using namespace qvl;

namespace {

// The parameter a line of a transfer's lists names (FailedRowLine).
int FindParameterIndexByLine(const QString &line)
{
    for (int i = 0; i <= Model.ParaLastIndex; ++i)
        if (FailedRowLine(i) == line)
            return i;
    return -1;
}

// The monitoring window set to read FD00 and FD01 every 0.3 s, `points`
// samples a channel.
void SelectTwoChannels(int points)
{
    TMonitoring &w = *Monitoring;
    w.MonSelect[0] = MonitorSelectFor(QStringLiteral("FD00"));
    w.MonSelect[1] = MonitorSelectFor(QStringLiteral("FD01"));
    for (int i = 0; i < 10; ++i)
        w.AryCheckBox[i]->setChecked(i < 2);
    w.AryCheckBoxClick();
    w.TimeVal->setText(QStringLiteral("0.3"));
    w.PointsPerChannel = points;
}

class CloseDuringDriveWork : public test::TransferCommandsFixture {
protected:
    void SetUp() override
    {
        start(false);
        showWindows();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_fire)
                m_fire();
        });
    }
    // The windows of the program besides the main window's table and
    // transfer windows, shown, the table window open.
    void showWindows()
    {
        QVLOption.ParaResult.init(true);
        CreateMonitoringWindow(*main);
        RSsetForm = new TRSset(main.get());
        RunPLKV = new TRunPLKV(main.get());
        main->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return App.MainActivationStage == 2; }, 10000));
        main->ParameterEditorClick();
        ASSERT_TRUE(Parameter->isVisible());
        folder.boxes.clear();
        drive->clearRequests();
    }
    // The program started again, over the same drive and program folder;
    // the last start's kept work is offered only when asked for.
    void startAgain()
    {
        main.reset();
        main = std::make_unique<TMain>();
        auto *t = new TParameter(main.get());
        main->connectTableWindow(t);
        new TWorkBar(main.get());
        t->InitParaTable(true, true, false);
        showWindows();
    }

    // The end of the session (`signal` through the program's own handler)
    // while `operation` runs in the program's loop, on the system's clock:
    // sent once `running` holds where the operation lets events in. False when the loop did not
    // end within the limit, or when the session's end had to cut the
    // operation off.
    bool endSessionWhile(int signal, const std::function<bool()> &running, const std::function<void()> &operation)
    {
        const EndRequestSignals endSignals([](int) { EndOnRequest(); });
        EXPECT_TRUE(endSignals.active());
        bool cutOff = false;
        main->CutOffAtSessionEnd = [&cutOff] {
            cutOff = true;
            QCoreApplication::exit(1);
        };
        m_fired = false;
        const auto send = [&] {
            if (!m_fired && running()) {
                m_fired = true;
                requestsAtClose = static_cast<int>(drive->requests().size());
                ::kill(::getpid(), signal);
            }
        };
        // On the system's clock: the operation lets the events in at its own
        // pace, as it does in the program.
        setClock(nullptr);
        QTimer often;
        QObject::connect(&often, &QTimer::timeout, send);
        often.start(5);
        bool limited = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] {
            limited = true;
            QCoreApplication::exit(1);
        });
        limit.start(60000);
        QTimer::singleShot(0, operation);
        RunProgramLoop();
        setClock(&folder.fakeClock);
        EXPECT_TRUE(m_fired) << "the operation did not come to run";
        EXPECT_FALSE(cutOff) << "the operation was cut off";
        EXPECT_FALSE(limited) << "the program did not end";
        return m_fired && !cutOff && !limited;
    }
    void TearDown() override
    {
        folder.fakeClock.onProcessEvents = nullptr;
        TransferCommandsFixture::TearDown();
    }

    // Runs `close` once, the first time `running` holds where the operation
    // lets events in (the tests' clock or the window system's timers).
    void closeWhile(const std::function<bool()> &running, const std::function<void()> &close)
    {
        m_fire = [this, running, close] {
            if (m_fired || !running())
                return;
            m_fired = true;
            close();
        };
        folder.fakeClock.onProcessEvents = [this] { m_fire(); };
        m_timer.start(5);
    }

    // The windows closed one after the other; the ones whose close closed
    // the port are named. The Key Pad's own close ends its polling: it is
    // not closed while it runs.
    void closeEveryWindow(bool keypadRuns)
    {
        // The search opens the port at one line setting after another: the
        // port counts as taken only when it was open before the close.
        const auto close = [this](const char *name, QWidget *w) {
            const bool wasOpen = Link.CommPortOpen != 0;
            const bool accepted = w->close();
            if (wasOpen && !Link.CommPortOpen)
                portTakenBy.append(QString::fromLatin1(name));
            return accepted;
        };
        close("the table window", Parameter);
        tableClosed = !Parameter->isVisible();
        rssetRefused = !close("the RS-232C dialog", RSsetForm);
        if (!keypadRuns)
            close("the Key Pad", RunPLKV);
        mainRefused = !close("the main window", main.get()) && main->isVisible();
        requestsAtClose = static_cast<int>(drive->requests().size());
    }

    // What every case shows: the windows were closed while the operation
    // ran, none of them took the port, the table window went, and the main
    // window stayed and said why, in the only box shown.
    void expectTheWindowsWentAndThePortStayed(const char *whyKey) const
    {
        EXPECT_TRUE(m_fired) << "nothing was closed while the operation ran";
        EXPECT_TRUE(portTakenBy.isEmpty()) << portTakenBy.join(", ").toStdString();
        EXPECT_TRUE(tableClosed);
        EXPECT_TRUE(mainRefused);
        const QString why = LangText(QStringLiteral("Main"), QString::fromLatin1(whyKey), QString());
        EXPECT_FALSE(why.isEmpty()) << whyKey;
        EXPECT_EQ(folder.boxes.texts().join("|").toStdString(), why.toStdString());
    }

    // Requests the drive answered after the windows were closed.
    int answeredAfterClose() const
    {
        const QList<drivesim::LoggedRequest> all = drive->requests();
        int n = 0;
        for (qsizetype i = requestsAtClose; i < all.size(); ++i)
            n += all[i].verdict == QLatin1String("answered");
        return n;
    }

    bool m_fired = false;
    std::function<void()> m_fire;
    QTimer m_timer;
    QStringList portTakenBy;
    bool tableClosed = false;
    bool rssetRefused = false;
    bool mainRefused = false;
    int requestsAtClose = -1;
};

TEST_F(CloseDuringDriveWork, AMonitoringRunGoesOnReadingWhenTheTableWindowAndTheOthersClose)
{
    TMonitoring &w = *Monitoring;
    SelectTwoChannels(12);
    int passes = 0;
    closeWhile([&] { return Monitor.MonitorRunning && ++passes == 3; }, [&] { closeEveryWindow(false); });
    w.MonStartClick();

    expectTheWindowsWentAndThePortStayed("ExitWhileMonitoring");
    // Every sample after the close was read from the drive.
    EXPECT_GE(answeredAfterClose(), 2 * 8);
    EXPECT_EQ(w.Label_ErrNo->text(), "0");
    EXPECT_EQ(w.PointsTaken, 12);
    // The run closed the port at its end.
    EXPECT_EQ(Link.CommPortOpen, 0);
}

TEST_F(CloseDuringDriveWork, AWholeTableTransferGoesOnToItsLastRow)
{
    struct Case {
        const char *name;
        void (TMain::*command)();
        const char *why;
    };
    for (const Case &c : {Case{"import", &TMain::DownLoadClick, "ExitWhileTransfer"},
                          Case{"comparison", &TMain::PopCompClick, "ExitWhileComparison"}}) {
        SCOPED_TRACE(c.name);
        m_fired = false;
        portTakenBy.clear();
        main->ParameterEditorClick();
        folder.boxes.clear();
        drive->clearRequests();
        test::UserAtTheWindows user;
        closeWhile([] { return WorkBar && WorkBar->Run.Running; },
                   [&] { closeEveryWindow(false); });
        (main.get()->*c.command)();
        m_timer.stop();

        expectTheWindowsWentAndThePortStayed(c.why);
        // Every row after the close was answered: no result window lists a
        // failed row.
        EXPECT_GT(answeredAfterClose(), 100);
        EXPECT_TRUE(user.results.isEmpty()) << user.results.join("|").toStdString();
        EXPECT_EQ(Link.CommPortOpen, 0);
    }
}

// The monitoring window activated while a whole-table transfer runs (a
// click on it, or an activation the window system delivers late): its link
// check waits until the transfer is over, and the port stays the
// transfer's.
TEST_F(CloseDuringDriveWork, TheMonitoringWindowActivatedDuringATransferLeavesThePortToIt)
{
    MonChartClick(*main);
    ASSERT_TRUE(Monitoring->isVisible());
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return main->isActiveWindow(); }, 10000));
    folder.boxes.clear();
    drive->clearRequests();
    test::UserAtTheWindows user;
    closeWhile([] { return WorkBar && WorkBar->Run.Running && Link.CommPortOpen; },
               [] { QApplication::setActiveWindow(Monitoring); });
    main->DownLoadClick();
    m_timer.stop();

    EXPECT_TRUE(m_fired);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    EXPECT_TRUE(user.results.isEmpty()) << user.results.join("|").toStdString();
    EXPECT_GT(static_cast<int>(drive->requests().size()), 100);
}

TEST_F(CloseDuringDriveWork, ASelectedImportReadsEveryMarkedParameter)
{
    TParameters &p = *Model.Parameters;
    for (int i = 0; i < 40; ++i)
        p.UPara.Cells(UP::SelectIndex, i + 1) = QStringLiteral("1");
    Parameter->Table.FillParaTable();
    closeWhile([] { return SharedActions::instance().commandsHeld() && Link.CommPortOpen; },
               [&] { closeEveryWindow(false); });
    Parameter->Table.PopDownLoadClick();
    m_timer.stop();

    // No box but the word why: none names a parameter not read.
    expectTheWindowsWentAndThePortStayed("ExitWhileTransfer");
    EXPECT_GT(answeredAfterClose(), 5);
    EXPECT_EQ(Link.CommPortOpen, 0);
}

TEST_F(CloseDuringDriveWork, TheKeyPadGoesOnPollingUntilItIsClosedItself)
{
    int passes = 0;
    int passesAfterClose = 0;
    folder.fakeClock.onProcessEvents = [&] {
        if (!SharedActions::instance().commandsHeld() || !RunPLKV->isVisible())
            return;
        ++passes;
        if (passes == 3) {
            m_fired = true;
            closeEveryWindow(true);
        } else if (m_fired && ++passesAfterClose == 5) {
            // Its own close ends it.
            RunPLKV->close();
        }
    };
    main->InvRunPLKVClick();

    expectTheWindowsWentAndThePortStayed("ExitWhileKeyPad");
    EXPECT_GE(answeredAfterClose(), 4);
    EXPECT_FALSE(RunPLKV->isVisible());
    EXPECT_EQ(Link.CommPortOpen, 0);
}

// The end of the session (SIGTERM, SIGHUP) while a drive operation runs:
// the operation stops at its next step, nothing is asked, no window stays,
// the port is let go and the program ends. What the user would lose is kept
// for the next start: the samples of the run so far, which the next start
// offers; an export cut off leaves the drive half-written, and the next
// start names the parameters it wrote and those it did not.
TEST_F(CloseDuringDriveWork, TheEndOfTheSessionStopsWhatRunsAndKeepsWhatItLeaves)
{
    struct Case {
        const char *name;
        std::function<void()> prepare;
        std::function<bool()> running;
        std::function<void()> operation;
        const char *left; // "samples", "record" or nothing
    };
    int passes = 0;
    const auto writes = [this] {
        int n = 0;
        for (const drivesim::LoggedRequest &r : drive->requests())
            n += (r.command == 'W' || r.command == 'P') && r.number() != "FB91" && r.verdict == "answered";
        return n;
    };
    const Case cases[] = {
        {"a monitoring run",
         [] { SelectTwoChannels(200); },
         [&] { return Monitor.MonitorRunning && ++passes == 8; }, [] { Monitoring->MonStartClick(); }, "samples"},
        {"an export",
         // Every parameter, changed or not, each write reaching a slow drive
         // a little late.
         [this] {
             QVLOption.WriteNotChgPara.init(false);
             drive->addFault(drivesim::Fault::held(20, -1));
         },
         [&] { return WorkBar && WorkBar->Run.Running && writes() >= 10; },
         [this] { main->ParaExport(); }, "record"},
        {"a selected export",
         [this] {
             drive->addFault(drivesim::Fault::held(20, -1));
             for (int i = 0; i < 60; ++i)
                 Model.Parameters->UPara.Cells(UP::SelectIndex, i + 1) = QStringLiteral("1");
             Parameter->Table.FillParaTable();
         },
         [&] { return SharedActions::instance().commandsHeld() && writes() >= 5; },
         [] { Parameter->Table.PopUpLoadClick(); }, "record"},
        {"an import", [this] { drive->addFault(drivesim::Fault::held(20, -1)); },
         [this] { return WorkBar && WorkBar->Run.Running && drive->requests().size() >= 20; },
         [this] { main->ParaImport(); }, ""},
        {"the Key Pad", [] {},
         [&] { return SharedActions::instance().commandsHeld() && RunPLKV->isVisible() && ++passes == 3; },
         [this] { main->InvRunPLKVClick(); }, ""},
        {"an export at 0.01 s",
         // The time unit goes first with the rows it governs, in one step
         // that the end does not cut; what it wrote is in the record too.
         [this] {
             QVLOption.WriteNotChgPara.init(false);
             drive->setValue(0x0519, 2);
             StoreValue(FindParameterIndex(QStringLiteral("0519")), QStringLiteral("2"));
             Parameter->Table.FillParaTable();
             drive->addFault(drivesim::Fault::held(20, -1));
         },
         [&] { return WorkBar && WorkBar->Run.Running && writes() >= 10; },
         [this] { main->ParaExport(); }, "record"},
    };
    for (const Case &c : cases) {
        for (const int signal : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.name) + (signal == SIGTERM ? ", SIGTERM" : ", SIGHUP"));
            c.prepare();
            passes = 0;
            {
                const test::UserAtTheWindows user;
                const bool ended = endSessionWhile(signal, c.running, c.operation);
                drive->clearFaults();
                if (!ended)
                    return;
            }
            EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
            for (QWidget *w : QApplication::topLevelWidgets())
                EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
            EXPECT_EQ(Link.CommPortOpen, 0);
            // It stopped at its next step: a row or two, a sample, a poll.
            EXPECT_LE(static_cast<int>(drive->requests().size()) - requestsAtClose, 10);
            const QString left = c.left;

            // The run's samples so far, offered at the next start.
            const int taken = Monitoring->PointsTaken;
            EXPECT_EQ(QFileInfo::exists(KeptRecordingPath()), left == "samples");
            if (left == "samples") {
                EXPECT_GT(taken, 0);
                EXPECT_LT(taken, 200);
            }
            // The export's record, against what the drive got.
            QStringList written, notWritten;
            QString summary;
            const QString record = CutExportRecordPath();
            EXPECT_EQ(QFileInfo::exists(record), left == "record");
            if (left == "record") {
                QStringList lines;
                ASSERT_TRUE(readTextLines(record, &lines));
                // Named, or counted where the user does not see them.
                QStringList *section = nullptr;
                int *unseen = nullptr;
                int writtenUnseen = 0, notWrittenUnseen = 0;
                static const QRegularExpression counted("^(\\d+) more parameter");
                for (const QString &line : lines) {
                    if (line.startsWith("* Parameters written")) {
                        section = &written;
                        unseen = &writtenUnseen;
                    } else if (line.startsWith("* Parameters not written")) {
                        section = &notWritten;
                        unseen = &notWrittenUnseen;
                    } else if (const QRegularExpressionMatch m = counted.match(line); m.hasMatch() && unseen) {
                        *unseen += m.captured(1).toInt();
                    } else if (section && !line.isEmpty()) {
                        section->append(line);
                    }
                }
                EXPECT_EQ(written.size() + writtenUnseen, writes());
                EXPECT_GT(notWritten.size(), 0);
                QSet<QString> driveWrote;
                for (const drivesim::LoggedRequest &r : drive->requests())
                    if ((r.command == 'W' || r.command == 'P') && r.verdict == "answered")
                        driveWrote.insert(r.number());
                for (const QString &line : std::as_const(notWritten)) {
                    const int index = FindParameterIndexByLine(line);
                    ASSERT_GE(index, 0) << line.toStdString();
                    EXPECT_FALSE(driveWrote.contains(Model.Parameters->ParaDat.Cells(PD::ComNo, index + 1).trimmed())) << line.toStdString();
                }
                for (const QString &line : std::as_const(written)) {
                    const int index = FindParameterIndexByLine(line);
                    ASSERT_GE(index, 0) << line.toStdString();
                    EXPECT_TRUE(driveWrote.contains(Model.Parameters->ParaDat.Cells(PD::ComNo, index + 1).trimmed())) << line.toStdString();
                }
                summary = QString("%1 parameter(s) written, %2 not written")
                              .arg(written.size() + writtenUnseen)
                              .arg(notWritten.size() + notWrittenUnseen);
                EXPECT_TRUE(lines.value(0).contains(summary)) << lines.value(0).toStdString();
            }

            startAgain();
            if (left == "samples") {
                folder.boxes.answers = {IdYes};
                OfferKeptRecording(*main);
                EXPECT_EQ(Monitoring->PointsTaken, taken);
                EXPECT_TRUE(Monitoring->RecordingUnsaved);
                Monitoring->RecordingUnsaved = false;
                Monitoring->close();
            }
            if (left == "record") {
                folder.boxes.answers = {IdYes};
                test::UserAtTheWindows reader;
                OfferCutExportRecord(*main);
                ASSERT_EQ(folder.boxes.shown.size(), 1);
                const QString box = folder.boxes.shown[0].request.text;
                EXPECT_TRUE(box.contains(record)) << box.toStdString();
                EXPECT_TRUE(box.contains(summary)) << box.toStdString();
                ASSERT_EQ(reader.results.size(), 1);
                EXPECT_TRUE(reader.results[0].contains(notWritten.value(0))) << reader.results[0].toStdString();
                EXPECT_FALSE(QFileInfo::exists(record));
            }
            folder.boxes.clear();
            drive->clearRequests();
        }
    }
}

// The RS-232C dialog's search for the drive takes the drive operation lock:
// the program does not end meanwhile, and the dialog itself does not close
// under its search; afterwards the port stays open at the settings found
// until the dialog closes.
TEST_F(CloseDuringDriveWork, TheLinkSettingsSearchRunsToItsEnd)
{
    RSsetForm->show();
    // While the search has the port open: it closes it between the settings
    // it tries (and before the first), and a window closed then would find
    // it closed already.
    closeWhile([] { return SharedActions::instance().commandsHeld() && Link.CommPortOpen; },
               [&] { closeEveryWindow(false); });
    RSsetForm->Button3->click();
    m_timer.stop();

    expectTheWindowsWentAndThePortStayed("ExitWhileLinkSearch");
    EXPECT_TRUE(rssetRefused);
    EXPECT_GE(answeredAfterClose(), 1);
    EXPECT_TRUE(RSsetForm->isVisible());
    EXPECT_EQ(Link.CommPortOpen, 1);

    // Its search over, the dialog closes, and the port with it.
    RSsetForm->CancelBtn->click();
    EXPECT_FALSE(RSsetForm->isVisible());
    EXPECT_EQ(Link.CommPortOpen, 0);
}

} // namespace
