// One layout check over every window of the program: each window opened as
// the user opens it, with the shipped data, the sample drive type and the
// simulated drive on the link, in each state that shows other texts (tabs,
// pages, modes), at the size it opens at and at a large one; no visible
// control may partly cover a sibling and no caption may be cut short.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "DrivePanel.h"
#include "DriveProfile.h"
#include "LayoutCheck.h"
#include "SimulatedDrive.h"
#include "app/ParametersView.h"
#include "app/ProgramEntry.h"
#include "app/QVL_EnvOpDialog.h"
#include "app/QVL_Login.h"
#include "app/QVL_Main.h"
#include "app/QVL_SU.h"
#include "app/QVL_Top.h"
#include "app/QVL_TypeMaint.h"
#include "app/QVL_Ver.h"
#include "comm/CommState.h"
#include "comm/QVL_COM.h"
#include "comm/QVL_LKV.h"
#include "comm/QVL_Progress.h"
#include "comm/QVL_SearchDrv.h"
#include "identify/QVL_AUL.h"
#include "monitor/QVL_FreeMemo.h"
#include "monitor/QVL_Mon.h"
#include "platform/Clock.h"
#include "platform/HelpWindow.h"
#include "platform/IniFile.h"
#include "print/QVL_Print.h"
#include "print/QVL_PrintMon.h"
#include "print/QVL_PrintOp.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "support/ProgramFolder.h"
#include "support/WindowReport.h"
#include "table/QVL_ParaTable.h"
#include "table/QVL_Rep.h"
#include "table/Working.h"

using namespace qvl;

namespace {

// Lets the windows lay themselves out.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// What the check found, window by window.
class Findings {
public:
    // Checks `window` in its current state at the size it has and at a large
    // one, then gives it its size back.
    void look(const QString &name, QWidget *window, const QString &state = QString())
    {
        m_seen.insert(name);
        settle();
        record(name, state, test::layoutFaults(window));
        const QSize before = window->size();
        // The largest and the smallest size the user may give it.
        const QSize smallest = window->minimumSize().expandedTo(window->minimumSizeHint()).boundedTo(
            window->maximumSize());
        for (const QSize &size : {kLarge.boundedTo(window->maximumSize()).expandedTo(window->minimumSize()), smallest}) {
            window->resize(size);
            settle();
            if (window->size() != before)
                record(name, state + QStringLiteral(" at ") + sizeText(window->size()), test::layoutFaults(window));
        }
        window->resize(before);
        settle();
    }
    QStringList faultsOf(const QString &name) const { return m_faults.value(name); }
    QStringList seen() const { return QStringList(m_seen.begin(), m_seen.end()); }

private:
    static QString sizeText(const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }
    void record(const QString &name, const QString &state, const QStringList &faults)
    {
        for (const QString &f : faults)
            m_faults[name].append(state.isEmpty() ? f : QStringLiteral("[%1] %2").arg(state.trimmed(), f));
    }
    static constexpr QSize kLarge{1600, 1000};
    QHash<QString, QStringList> m_faults;
    QSet<QString> m_seen;
};

// Runs `step` once on the first shown window of class T, from the event
// loop: a modal window's own loop included. The step closes the window.
template <class T>
class AtWindow : public QObject {
public:
    explicit AtWindow(std::function<void(T &)> step) : m_step(std::move(step))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }
    bool reached() const { return m_reached; }

private:
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            T *window = dynamic_cast<T *>(w);
            if (!window || !window->isVisible())
                continue;
            m_timer.stop();
            m_reached = true;
            // Not from the timer's own call: the timers must go on firing
            // inside the step.
            QMetaObject::invokeMethod(
                this, [this, at = QPointer<T>(window)] {
                    if (at)
                        m_step(*at);
                },
                Qt::QueuedConnection);
            return;
        }
    }
    std::function<void(T &)> m_step;
    QTimer m_timer;
    bool m_reached = false;
};

// Waits, letting events run, until `done` holds; after a minute, fails the
// test with what the windows show.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) {
            ADD_FAILURE() << "Still waiting after a minute. Windows open:\n"
                          << test::openWindowsReport().toStdString();
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class WindowLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(types.load(folder.file("dat/KX120_V101"), &error)) << error.toStdString();
        drive = std::make_unique<drivesim::SimulatedDrive>(drivesim::DriveConfig(), types);
        drivesim::IdentityProfile profile;
        profile.capacity = "-0.75";
        ASSERT_TRUE(drivesim::applyIdentity(*drive, types, profile, &error)) << error.toStdString();
        // The keypad shows "8888" with every lamp lit, in both phases.
        panel = drivesim::installPanel(*drive);
        panel->setScript(QByteArray::fromHex("7F7F7F7FDF7F7F7F7FDF"));
        ASSERT_TRUE(drive->start(&error)) << error.toStdString();
        test::pointCom1At(drive->portPath());
    }
    void TearDown() override
    {
        main.reset();
        if (drive)
            drive->stop();
    }

    test::ProgramFolder folder;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    std::shared_ptr<drivesim::DrivePanel> panel;
    std::unique_ptr<TMain> main;
    Findings findings;
};

// A whole-table transfer as the user runs it: Start, and OK at the end; the
// window is looked at before, during and after the run.
void runTransfer(Findings &findings, TWorkBar &w)
{
    findings.look("transfer window", &w, w.windowTitle() + " before Start");
    bool lookedDuring = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!lookedDuring && w.Run.Running && w.ProgressBar1->value() > 0) {
            lookedDuring = true;
            findings.look("transfer window", &w, w.windowTitle() + " during the run");
        }
    });
    during.start(5);
    w.StBtn->click();
    ASSERT_TRUE(waitFor([&] { return w.Button2->isVisible(); }));
    during.stop();
    findings.look("transfer window", &w, w.windowTitle() + " after the run");
    w.Button2->click();
}

// A modal window opened by `open` as the user opens it: looked at as it shows,
// then closed by `close` (its Cancel).
template <class T>
void lookAtModal(Findings &findings, const QString &name, const std::function<void()> &open,
                 const std::function<void(T &)> &close)
{
    AtWindow<T> user([&](T &d) {
        findings.look(name, &d);
        close(d);
    });
    open();
    EXPECT_TRUE(user.reached()) << name.toStdString();
}

TEST_F(WindowLayout, NoWindowHasACoveredControlOrACutCaption)
{
    TMain *m = nullptr;
    struct Window {
        QString name;
        std::function<void()> visit; // opens the window, looks at each state, closes it
    };
    const QList<Window> windows = {
        {"start-up form",
         [&] {
             test::FormDriver driver({[&](Ttype &f) {
                 findings.look("start-up form", &f);
                 f.OkBtn->click();
             }});
             main = CreateProgramWindows({"qarvelt"});
             ASSERT_EQ(driver.formsShown(), 1);
             ASSERT_FALSE(App.StartupAbort);
             m = main.get();
         }},
        {"main window",
         [&] {
             m->show();
             settle();
             findings.look("main window", m);
         }},
        {"parameter table",
         [&] {
             m->ParameterEditorClick();
             findings.look("parameter table", Parameter);
         }},
        {"find dialog",
         [&] {
             Parameter->ShowFindDialog();
             ASSERT_TRUE(Parameter->FindDialog1);
             findings.look("find dialog", Parameter->FindDialog1);
             Parameter->FindDialog1->reject();
         }},
        {"RS-232C setup",
         [&] {
             AtWindow<TRSset> user([&](TRSset &d) {
                 findings.look("RS-232C setup", &d, "maker's protocol");
                 d.ProtocolItem1->click();
                 findings.look("RS-232C setup", &d, "MODBUS-RTU");
                 d.reject();
             });
             m->RS232C1Click();
             EXPECT_TRUE(user.reached());
         }},
        {"options dialog",
         [&] {
             AtWindow<TQVLOptionDialog> user([&](TQVLOptionDialog &d) {
                 for (int i = 0; i < d.PageControl1->count(); ++i) {
                     if (!d.PageControl1->isTabVisible(i))
                         continue;
                     d.PageControl1->setCurrentIndex(i);
                     findings.look("options dialog", &d, d.PageControl1->tabText(i));
                 }
                 d.CancelBtn->click();
             });
             m->MMItoolsSettingClick();
             EXPECT_TRUE(user.reached());
         }},
        {"maintenance password",
         [&] {
             lookAtModal<TMMIMtpass>(findings, "maintenance password", [&] { m->MMIMtClick(); }, [](TMMIMtpass &d) { d.reject(); });
         }},
        {"About",
         [&] {
             lookAtModal<TAboutBox>(findings, "About", [&] { m->VersionClick(); }, [](TAboutBox &d) { d.reject(); });
         }},
        {"type maintenance",
         [&] {
             lookAtModal<TTypeMaintenance>(findings, "type maintenance", [&] { m->AddRemoveTypeClick(); }, [](TTypeMaintenance &d) { d.Button2->click(); });
         }},
        {"time-unit dialog",
         [&] {
             // The multi-rating and the time unit differing from the drive.
             const AulTimeUnitQuestion questions[] = {{1, "0311", "2", 1}, {2, "0519", "1", 2}};
             for (const AulTimeUnitQuestion &q : questions) {
                 AtWindow<TAULTimeUnit> user([&](TAULTimeUnit &d) {
                     findings.look("time-unit dialog", &d, d.windowTitle());
                     d.Cancel->click();
                 });
                 m->AulDialog->ask(q);
                 EXPECT_TRUE(user.reached());
             }
         }},
        {"login",
         [&] {
             TLogin form(nullptr, m);
             form.show();
             findings.look("login", &form);
             form.reject();
         }},
        {"keypad",
         [&] {
             // The panel's loop runs on real time.
             setClock(nullptr);
             // The user waits for the panel, looks, closes it and confirms
             // the warning, all while its loop runs.
             int stage = 0;
             QTimer user;
             QObject::connect(&user, &QTimer::timeout, [&] {
                 TRunPLKV *d = RunPLKV;
                 if (!d || !d->isVisible())
                     return;
                 if (stage == 0 && d->FLED->text() == "8888" && d->FRUN->isVisible()) {
                     stage = 1;
                     findings.look("keypad", d, "every lamp lit");
                     QTest::mouseClick(d->Label1, Qt::LeftButton);
                 } else if (stage == 1 && d->closeWarningBox()) {
                     stage = 2;
                     d->closeWarningBox()->button(QMessageBox::Ok)->click();
                 }
             });
             user.start(20);
             m->InvRunPLKVClick();
             setClock(&folder.fakeClock);
             EXPECT_GE(stage, 1);
         }},
        {"transfer window",
         [&] {
             // Comparison, import and export, each with its own texts.
             for (void (TMain::*command)() : {&TMain::PopCompClick, &TMain::DownLoadClick, &TMain::UpLoadClick}) {
                 AtWindow<TWorkBar> user([&](TWorkBar &w) { runTransfer(findings, w); });
                 AtWindow<TResultForm1> result([&](TResultForm1 &r) { r.close(); });
                 (m->*command)();
                 EXPECT_TRUE(user.reached());
             }
         }},
        {"result window",
         [&] {
             AtWindow<TResultForm1> user([&](TResultForm1 &r) {
                 findings.look("result window", &r, "drive information");
                 r.close();
             });
             m->MonInvInfoClick();
             EXPECT_TRUE(user.reached());
         }},
        {"monitoring window",
         [&] {
             m->MonChartClick();
             ASSERT_TRUE(Monitoring && Monitoring->isVisible());
             // Options chosen by the user in the options dialog, with OK.
             const auto options = [&](const std::function<void(TQVLOptionDialog &)> &choose) {
                 AtWindow<TQVLOptionDialog> user([&](TQVLOptionDialog &d) {
                     choose(d);
                     d.OkBtn->click();
                 });
                 m->MMItoolsSettingClick();
                 EXPECT_TRUE(user.reached());
             };
             const auto tabs = [&](const QString &state) {
                 for (int i = 0; i < Monitoring->PageControl1->count(); ++i) {
                     if (!Monitoring->PageControl1->isTabVisible(i))
                         continue;
                     Monitoring->PageControl1->setCurrentIndex(i);
                     findings.look("monitoring window", Monitoring,
                                   state + u' ' + Monitoring->PageControl1->tabText(i));
                 }
                 Monitoring->PageControl1->setCurrentIndex(0);
             };
             tabs("before a run");
             Monitoring->Trigger->click();
             tabs("trigger on");
             Monitoring->Trigger->click();
             // Without the alarm and trip display the ten channels show.
             // (The window takes them when the user comes back to it.)
             const auto alarmAndTripDisplay = [&](bool on) {
                 options([on](TQVLOptionDialog &d) {
                     for (QCheckBox *c : {d.MonAlrmDisp, d.MonTripDisp})
                         if (c->isChecked() != on)
                             c->click();
                 });
                 m->activateWindow();
                 settle();
                 m->MonChartClick();
                 settle();
             };
             alarmAndTripDisplay(false);
             ASSERT_FALSE(Monitoring->AryCheckBox[9]->isHidden());
             tabs("ten channels");
             // A run in which the drive reports an alarm, shown as the
             // options ask: the window is looked at while the alarm shows.
             alarmAndTripDisplay(true);
             drive->setValue(0xFC91, 0x0009);
             bool lookedDuring = false;
             folder.fakeClock.onProcessEvents = [&] {
                 if (!lookedDuring && Monitor.MonitorRunning && !Monitoring->Label_Alarm->text().isEmpty()) {
                     lookedDuring = true;
                     findings.look("monitoring window", Monitoring, "during a run with an alarm");
                 }
             };
             Monitoring->MonStart->click();
             folder.fakeClock.onProcessEvents = nullptr;
             ASSERT_TRUE(waitFor([&] { return !Monitor.MonitorRunning; }));
             EXPECT_TRUE(lookedDuring);
             tabs("after the run");
             // Continuous monitoring, chosen in the options.
             options([](TQVLOptionDialog &d) { d.CntMon->click(); });
             tabs("continuous monitoring");
             options([](TQVLOptionDialog &d) { d.CntMon->click(); });
         }},
        {"free memo",
         [&] {
             lookAtModal<TFreeMemo>(findings, "free memo", [&] { Monitoring->FreeMemo->click(); }, [](TFreeMemo &d) { d.reject(); });
         }},
        {"monitor print window",
         [&] {
             Monitoring->MonPrint->click();
             ASSERT_TRUE(PrintWindowM && PrintWindowM->isVisible());
             findings.look("monitor print window", PrintWindowM);
             PrintWindowM->close();
         }},
        {"page setup",
         [&] {
             lookAtModal<TPrintSetWindow>(findings, "page setup", [&] { m->PrintSetupClick(); }, [](TPrintSetWindow &d) { d.reject(); });
         }},
        {"parameter print window",
         [&] {
             m->PrintClick();
             ASSERT_TRUE(PrintWindowA && PrintWindowA->isVisible());
             findings.look("parameter print window", PrintWindowA);
             PrintWindowA->close();
         }},
        {"help window",
         [&] {
             m->MMItoolsHelpClick();
             HelpWindow *help = nullptr;
             for (QWidget *w : QApplication::topLevelWidgets())
                 if (auto *h = qobject_cast<HelpWindow *>(w); h && h->isVisible())
                     help = h;
             ASSERT_TRUE(help);
             findings.look("help window", help);
             closeHelpWindow();
         }},
        {"buffer table",
         [&] {
             // The options' view of the program's tables.
             TParametersView view;
             view.refresh();
             view.placeUnder(m);
             view.show();
             findings.look("buffer table", &view);
             view.close();
         }},
        {"drive search and progress",
         [&] {
             // New, and a drive search from the start-up form.
             test::FormDriver driver({[&](Ttype &f) {
                 findings.look("start-up form", &f, "by New");
                 // A type without the multi-rating and time-unit rows.
                 test::choose(f, f.I_TypeForm, "KX90(A)");
                 findings.look("start-up form", &f, "KX90(A)");
                 test::choose(f, f.I_TypeForm, "KX120");
                 AtWindow<TSearchDrv> prompt([&](TSearchDrv &d) {
                     findings.look("drive search and progress", &d, "prompt");
                     d.StartBtn->click();
                 });
                 f.SearchBtn->click();
                 EXPECT_TRUE(prompt.reached());
                 // The search's progress window, shown again as it was.
                 ASSERT_TRUE(StartupProgress);
                 StartupProgress->show();
                 findings.look("drive search and progress", StartupProgress, "progress");
                 StartupProgress->hide();
                 findings.look("start-up form", &f, "after the search");
                 // Settings the drive did not tell: shown without a selection.
                 f.I_AULForm->setCurrentIndex(-1);
                 f.I_TimeUnitForm->setCurrentIndex(-1);
                 findings.look("start-up form", &f, "settings not read");
                 f.CancelBtn->click();
             }});
             m->ParaMakeNewClick();
             EXPECT_EQ(driver.formsShown(), 1);
         }},
    };
    for (const Window &w : windows) {
        SCOPED_TRACE(w.name.toStdString());
        w.visit();
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(findings.seen().contains(w.name));
    }

    for (const Window &w : windows) {
        const QStringList faults = findings.faultsOf(w.name);
        EXPECT_TRUE(faults.isEmpty()) << w.name.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
    }
}

} // namespace
