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
#include <functional>
#include <gtest/gtest.h>

#include "TransferCommandsFixture.h"
#include "TransferUser.h"
#include "app/MonitorCommands.h"
#include "comm/QVL_COM.h"
#include "comm/QVL_LKV.h"
#include "monitor/MonitorCatalogue.h"
#include "model/Language.h"
#include "monitor/QVL_Mon.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"

using namespace qvl;

namespace {

class CloseDuringDriveWork : public test::TransferCommandsFixture {
protected:
    void SetUp() override
    {
        start(false);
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
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_fire)
                m_fire();
        });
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
    w.MonSelect[0] = MonitorSelectFor(QStringLiteral("FD00"));
    w.MonSelect[1] = MonitorSelectFor(QStringLiteral("FD01"));
    for (int i = 0; i < 10; ++i)
        w.AryCheckBox[i]->setChecked(i < 2);
    w.AryCheckBoxClick();
    w.TimeVal->setText(QStringLiteral("0.3"));
    w.PointsPerChannel = 12;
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
