// Parameter Import, Export and Comparison from the main window against the
// simulated drive: the guard write, the transfer window pressed as a user
// would, the values in the table or the drive afterwards, the result window
// when the outcome calls for it; and a drive that does not answer.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMenu>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QElapsedTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "support/AssistiveToggle.h"
#include "DriveProfile.h"
#include "SimulatedDrive.h"
#include "TypeTable.h"
#include "app/FileCommands.h"
#include "app/QVL_Main.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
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
#include "TransferCommandsFixture.h"
#include "TransferUser.h"
#include "table/QVL_ParaTable.h"
#include "table/QVL_Rep.h"
#include "table/Working.h"

using namespace qvl;

namespace {

class WholeTableCommands : public test::TransferCommandsFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(false)); }
};

TEST_F(WholeTableCommands, ImportReadsTheDriveIntoTheTableBehindTheAccessGuard)
{
    drive->setValue(0x0001, 5);
    drive->setValue(0x0003, 2);
    test::UserAtTheWindows user;
    main->DownLoadClick();

    EXPECT_EQ(user.runs, 1);
    EXPECT_EQ(value("0001"), "5");
    EXPECT_EQ(value("0003"), "2");
    // The guard came first, with the access value.
    const QStringList writes = drive->writeLog();
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_EQ(writes.first(), "P FB91=1");
    // A run without errors ends in its own completion text: no result window.
    EXPECT_TRUE(user.results.isEmpty());
    EXPECT_FALSE(Model.WorkStarted);
    EXPECT_EQ(ResultForm1, nullptr);
    EXPECT_EQ(Link.CommPortOpen, 0);
    // The table shows what was read.
    EXPECT_EQ(Parameter->Table.StringGrid1.Cells(GridCol::Value, 2).trimmed(), "5");
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
}

// Parameter Import asked for while an exchange drains the line for a late
// answer (an assistive tool's press of the command runs among what a drain
// lets run): the command waits for the exchange, then imports; the link
// message is not shown.
TEST_F(WholeTableCommands, ACommandAskedForDuringADrainWaitsForIt)
{
    drive->setValue(0x0001, 5);
    SharedActions::instance().setTransfersEnabled(true);
    ASSERT_EQ(OpenCommPort(), 0);
    // 0001's first read answered 1500 ms late (time-out 700 ms): the next
    // read of it drains.
    drive->addFault(drivesim::Fault::late(1500).on(0x0001).reads());
    struct AskImport final : DrainEvents {
        int runs = 0;
        void letEventsRun() override
        {
            if (runs++ == 0)
                SharedActions::instance().DownLoad->trigger();
        }
    } events;
    {
        const ScopedDrainEvents installed(events);
        const ExchangeOptions options = linkExchangeOptions();
        EXPECT_FALSE(readDriveNumber(QStringLiteral("0001"), options).ok);
        EXPECT_TRUE(readDriveNumber(QStringLiteral("0001"), options).ok);
    }
    EXPECT_GT(events.runs, 0);
    test::UserAtTheWindows user;
    QElapsedTimer waited;
    waited.start();
    while (user.runs == 0 && folder.boxes.shown.isEmpty() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_EQ(user.runs, 1) << folder.boxes.texts().join("|").toStdString();
    EXPECT_EQ(value("0001"), "5");
    EXPECT_TRUE(folder.boxes.texts().filter(Msg(3)).isEmpty()) << folder.boxes.texts().join("|").toStdString();
}

TEST_F(WholeTableCommands, AnEntryLeftOpenEndsWhenTheImportRefreshesTheTable)
{
    ParaTable &t = Parameter->Table;
    auto typeKeys = [&t](const QString &keys) {
        for (QChar c : keys)
            t.StringGrid1KeyPress(c);
    };
    t.StringGrid1Click(2);
    ASSERT_EQ(t.StringGrid1.Cells(GridCol::ComNo, 2), "0001");
    typeKeys("3");
    t.StringGrid1KeyDown(Qt::Key_Return);
    ASSERT_EQ(value("0001"), "3");
    // 7 typed without Enter, then the drive's 0 read in.
    t.StringGrid1Click(2);
    typeKeys("7");
    drive->setValue(0x0001, 0);
    test::UserAtTheWindows user;
    main->DownLoadClick();
    ASSERT_EQ(user.runs, 1);
    EXPECT_EQ(value("0001"), "0");
    EXPECT_FALSE(t.Typing);
    EXPECT_EQ(t.StringGrid1.Cells(GridCol::Value, 2).trimmed(), "0");
    for (int key : {Qt::Key_Escape, Qt::Key_Down, Qt::Key_Return}) {
        t.StringGrid1KeyDown(key);
        EXPECT_EQ(t.StringGrid1.Cells(GridCol::Value, 2).trimmed(), "0") << key;
        EXPECT_EQ(value("0001"), "0") << key;
    }
}

TEST_F(WholeTableCommands, ExportWritesTheTableAndComparisonListsADifference)
{
    QVLOption.WriteNotChgPara.init(false);
    setTableValue("0002", "2");
    test::UserAtTheWindows user;
    main->UpLoadClick();
    EXPECT_EQ(user.runs, 1);
    // Without maintenance mode the guard takes the release value.
    ASSERT_FALSE(drive->writeLog().isEmpty());
    EXPECT_EQ(drive->writeLog().first(), "P FB91=0");
    EXPECT_TRUE(drive->writeLog().contains("W 0002=2"));
    EXPECT_EQ(drive->eeprom(0x0002), 2u);

    // The drive changes one value; the comparison asks and lists it.
    drive->setValue(0x0003, 3);
    QVLOption.CompResult.init(true);
    QVLOption.CompMsgDisp.init(true);
    folder.boxes.answers = {IdIgnore};
    main->PopCompClick();
    EXPECT_EQ(user.runs, 2);
    ASSERT_EQ(folder.boxes.shown.size(), 1) << folder.boxes.texts().join("|").toStdString();
    EXPECT_TRUE(folder.boxes.shown[0].request.text.startsWith(Msg(72)));
    ASSERT_EQ(user.results.size(), 1);
    EXPECT_TRUE(user.results[0].contains("Forward/reverse run selection")) << user.results[0].toStdString();
    // A comparison changes nothing in the table.
    EXPECT_EQ(value("0003"), "0");
}

TEST_F(WholeTableCommands, CancelBeforeStartChangesNothing)
{
    drive->setValue(0x0001, 5);
    test::UserAtTheWindows user;
    user.cancelBeforeStart = true;
    const QString before = value("0001");
    main->DownLoadClick();
    EXPECT_EQ(user.runs, 0);
    EXPECT_EQ(value("0001"), before);
    EXPECT_TRUE(user.results.isEmpty());
    EXPECT_FALSE(WorkBar->isVisible());
}

// After a run the transfer window is hidden, not closed, and the result
// window its run reported into is gone. A press that reaches its buttons
// anyway, through their accessible actions as a screen reader or an
// automation tool presses them, starts nothing; the next command's showing
// takes the presses again.
TEST_F(WholeTableCommands, TheHiddenTransferWindowTakesNoPress)
{
    QVLOption.ParaResult.init(true);
    QVLOption.CompResult.init(true);
    const struct {
        const char *what;
        void (TMain::*command)();
    } commands[] = {
        {"import", &TMain::DownLoadClick},
        {"export", &TMain::UpLoadClick},
        {"comparison", &TMain::PopCompClick},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.what);
        {
            test::UserAtTheWindows user;
            (main.get()->*c.command)();
            ASSERT_EQ(user.runs, 1);
        }
        ASSERT_FALSE(WorkBar->isVisible());
        drive->clearRequests();
        Model.WorkStarted = false;
        const QList<QPushButton *> buttons = {WorkBar->StBtn, WorkBar->Button1, WorkBar->Button2};
        for (QPushButton *b : buttons) {
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
            test::pressAccessibly(b);
        }
        // A press lands once the button has shown itself down for a moment.
        const bool settled = QTest::qWaitFor(
            [&] { return std::none_of(buttons.begin(), buttons.end(), [](QPushButton *b) { return b->isDown(); }); },
            10000);
        ASSERT_TRUE(settled) << "a button of the hidden window stays down";
        EXPECT_TRUE(drive->requests().isEmpty());
        EXPECT_FALSE(Model.WorkStarted);
        EXPECT_FALSE(WorkBar->isVisible());
    }
}

// While an import, an export or a comparison runs (the Key Pad takes the
// same lock, but its loop waits on the tests' clock, which lets no event in),
// the program does not end and the main window's commands do nothing, however
// they come: Files > Exit and New pressed through the menu's accessible
// actions, the window's close box, a quit asked of the program. Each refused
// end says why in a box that does not hold the work up. The port stays open
// under the work, which goes on to its end with every row answered; then Exit
// ends the program.
TEST_F(WholeTableCommands, ExitAndCommandsDuringATransferDoNothing)
{
    QVLOption.ParaResult.init(true);
    // The export writes every row.
    QVLOption.WriteNotChgPara.init(false);
    main->show();
    // The program's first activation is over when the user starts working.
    ASSERT_TRUE(QTest::qWaitFor([] { return App.MainActivationStage == 2; }, 10000));
    const QString type = Model.CurrentInverter.TypeForm;
    const struct {
        const char *what;
        void (TMain::*command)();
        std::function<bool()> running;
        const char *why;
    } cases[] = {
        {"import", &TMain::DownLoadClick, [] { return WorkBar && WorkBar->Run.Running; },
         "A transfer with the drive is running. Let it end or cancel it, then exit."},
        {"export", &TMain::UpLoadClick, [] { return WorkBar && WorkBar->Run.Running; },
         "A transfer with the drive is running. Let it end or cancel it, then exit."},
        {"comparison", &TMain::PopCompClick, [] { return WorkBar && WorkBar->Run.Running; },
         "A comparison is running. Let it end or cancel it, then exit."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::UserAtTheWindows user;
        int tries = 0;
        bool held = true;
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (!c.running() || tries > 0)
                return;
            ++tries;
            test::pressMenuItemAccessibly(main->FileMenu, main->ToolsEnd);
            test::pressMenuItemAccessibly(main->FileMenu, main->ParaMakeNew);
            held = !main->close() && main->isVisible();
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
            held = held && main->isVisible() && Link.CommPortOpen != 0 && c.running();
        });
        during.start(5);
        (main.get()->*c.command)();
        during.stop();
        EXPECT_EQ(tries, 1);
        EXPECT_TRUE(held);
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(Model.CurrentInverter.TypeForm, type);
        // No row failed: no result window, no box but the three words why
        // the program did not end.
        EXPECT_TRUE(user.results.isEmpty()) << user.results.join("|").toStdString();
        EXPECT_EQ(folder.boxes.texts(), QStringList(3, QString::fromLatin1(c.why)));
        folder.boxes.clear();
    }
    // The work over, Exit ends the program.
    test::pressMenuItemAccessibly(main->FileMenu, main->ToolsEnd);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(WholeTableCommands, ADriveOfAnotherCapacityStopsTheTransfersByTheOption)
{
    // The drive answers as a -0.75; the table is a -0.4.
    drivesim::IdentityProfile other;
    other.capacity = "-0.75";
    QString error;
    ASSERT_TRUE(drivesim::applyIdentity(*drive, table, other, &error)) << error.toStdString();
    drive->setValue(0x0001, 5);
    struct Case {
        const char *name;
        bool typCapChk;
        QList<int> answers; // to the drive check's question
        bool transferred;
    };
    const Case cases[] = {
        {"check on, Cancel", true, {IdCancel}, false},
        {"check on, OK (options, then still stopped)", true, {IdOk}, false},
        {"check off: no question, the import runs", false, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setTableValue("0001", "1");
        QVLOption.TypCapChk.init(c.typCapChk);
        folder.boxes.clear();
        folder.boxes.answers = c.answers;
        test::UserAtTheWindows user;
        main->DownLoadClick();
        EXPECT_EQ(user.runs, c.transferred ? 1 : 0);
        EXPECT_EQ(value("0001"), c.transferred ? "5" : "1");
        EXPECT_EQ(folder.boxes.shown.size(), c.answers.size()) << folder.boxes.texts().join("|").toStdString();
        EXPECT_EQ(ResultForm1, nullptr);
    }
}

TEST_F(WholeTableCommands, AnActivationLeavesAPortThatWasOpenOpenAndClosesOnlyWhatItOpened)
{
    // A transfer has the port open while its window lets events run: an
    // activation of the main window or the table must not close it.
    ASSERT_TRUE(CheckCommunication());
    ASSERT_EQ(Link.CommPortOpen, 1);
    IniFile(App.ProgramIniPath).writeString("Options", "CheckInv", "0");
    App.MainActivationStage = 2;
    MainData.DrvChkAct = true;
    main->FormActivate();
    Parameter->FormActivate();
    EXPECT_EQ(Link.CommPortOpen, 1);
    // Closed, each activation checks the link and closes what it opened.
    CloseCommPort();
    drive->clearRequests();
    main->FormActivate();
    EXPECT_EQ(Link.CommPortOpen, 0);
    Parameter->FormActivate();
    EXPECT_EQ(Link.CommPortOpen, 0);
    EXPECT_FALSE(drive->requests().isEmpty());
}

// An import that loses the drive before its end: the rows it could not read
// keep their failed mark, every one is listed (those the user does not see
// by number), and Save As says once how many rows hold values that were not
// read from the drive: No writes nothing, Yes writes the file. Read again,
// the rows lose their mark and Save asks nothing.
TEST_F(WholeTableCommands, AnImportCutOffKeepsTheFailedMarksAndSaveSaysHowMany)
{
    QVLOption.ParaErrDisp.init(false);
    QVLOption.ParaResult.init(true);
    QVLOption.ReadError.init(true);
    auto address = [](const QString &comNo) {
        quint16 a = 0;
        drivesim::addressOf(comNo, &a);
        return a;
    };
    auto comNoAt = [](int index) { return Model.Parameters->ParaDat.Cells(PD::ComNo, index + 1); };
    const int last = Model.ParaLastIndex;
    drive->failRead(address("0009"));
    drive->failRead(address("0742")); // hidden at the user level
    // The drive is gone from the read of the row three before the last on.
    drive->addFault(drivesim::Fault::disappear().on(address(comNoAt(last - 3))).reads());
    test::UserAtTheWindows user;
    main->DownLoadClick();
    ASSERT_EQ(user.runs, 1);

    // The rows that failed hold values not read from the drive, and show
    // so in silver (unless never written).
    const QList<int> failed = {FindParameterIndex("0009"), FindParameterIndex("0742"), last - 3, last - 2, last - 1, last};
    for (int i : failed) {
        EXPECT_EQ(Model.Parameters->UPara.Cells(UP::CommErrIndex, i + 1), "1") << i;
        const int flag = Model.Parameters->ParaDat.Cells(PD::Flag, i + 1).toInt();
        EXPECT_TRUE((flag & 1) || (flag & 2)) << i;
    }
    const int marked = CountUnreadValues();
    EXPECT_EQ(marked, failed.size());
    ASSERT_EQ(user.results.size(), 1);
    const QString listed = user.results[0];
    EXPECT_TRUE(listed.contains(Model.Parameters->ParaDat.Cells(PD::FName, FindParameterIndex("0009") + 1)))
        << listed.toStdString();
    EXPECT_FALSE(listed.contains(Model.Parameters->ParaDat.Cells(PD::FName, FindParameterIndex("0742") + 1)))
        << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("not shown at this access level failed as well"))) << listed.toStdString();

    folder.boxes.clear();
    folder.boxes.fileAnswers = {folder.file("cut.qvl")};
    folder.boxes.answers = {IdNo};
    ParaSaveChangeNameClick(*main);
    ASSERT_EQ(folder.boxes.shown.size(), 1) << folder.boxes.texts().join("|").toStdString();
    EXPECT_TRUE(folder.boxes.shown[0].request.text.startsWith(QString::number(marked) + " parameter(s) hold values"))
        << folder.boxes.shown[0].request.text.toStdString();
    EXPECT_EQ(folder.boxes.shown[0].request.buttons, MsgButtons::YesNo);
    EXPECT_FALSE(QFile::exists(folder.file("cut.qvl")));

    folder.boxes.clear();
    folder.boxes.fileAnswers = {folder.file("cut.qvl")};
    folder.boxes.answers = {IdYes};
    ParaSaveChangeNameClick(*main);
    EXPECT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_TRUE(QFile::exists(folder.file("cut.qvl")));

    // A file opened gives every row its value: none is unread any more.
    folder.boxes.clear();
    ASSERT_TRUE(OpenParaFile(*main, folder.file("cut.qvl"))) << folder.boxes.texts().join("|").toStdString();
    EXPECT_EQ(CountUnreadValues(), 0);
    // The marks once more, for the read that clears them.
    for (int i : failed)
        Model.Parameters->UPara.Cells(UP::CommErrIndex, i + 1) = "1";

    // The drive back: a new import reads every row and clears the marks.
    drive->clearFaults();
    main->DownLoadClick();
    EXPECT_EQ(CountUnreadValues(), 0);
    folder.boxes.clear();
    ParaSaveOverWriteClick(*main);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
}

TEST_F(WholeTableCommands, ADriveThatDoesNotAnswerGivesMessage3AndNoWindow)
{
    // The link check waits for a late answer to its probe until the line has
    // been silent for twenty time-outs: the default time-out keeps that short.
    IniFile(App.ProgramIniPath).writeString("Comms", "Delay", "200");
    LoadCommSettings();
    drive->setConnected(false);
    test::UserAtTheWindows user;
    for (auto command : {&TMain::DownLoadClick, &TMain::UpLoadClick, &TMain::PopCompClick}) {
        folder.boxes.clear();
        // The commands stay available: the user may have just plugged the drive out.
        SharedActions::instance().setTransfersEnabled(true);
        (main.get()->*command)();
        ASSERT_FALSE(folder.boxes.shown.isEmpty());
        EXPECT_EQ(folder.boxes.shown.last().request.text, Msg(3));
    }
    EXPECT_EQ(user.runs, 0);
    EXPECT_EQ(ResultForm1, nullptr);
    EXPECT_TRUE(drive->writeLog().isEmpty());
    EXPECT_EQ(Link.CommPortOpen, 0);
}

// A drive that answers every request later than the time-out: the checks
// before a transfer (the link, the multi-rating read) fail, and the box says
// that the time-out is too short, not that the link cannot be established.
// No transfer window opens, nothing is written.
TEST_F(WholeTableCommands, ADriveThatAnswersEveryRequestLateIsNamedBeforeAnyTransfer)
{
    IniFile(App.ProgramIniPath).writeString("Comms", "Delay", "50");
    LoadCommSettings();
    drive->addFault(drivesim::Fault::late(125).everyNth(1));
    test::UserAtTheWindows user;
    for (auto command : {&TMain::DownLoadClick, &TMain::UpLoadClick, &TMain::PopCompClick}) {
        folder.boxes.clear();
        SharedActions::instance().setTransfersEnabled(true);
        (main.get()->*command)();
        ASSERT_FALSE(folder.boxes.shown.isEmpty());
        EXPECT_TRUE(folder.boxes.shown.last().request.text.startsWith("The drive answers in about "))
            << folder.boxes.texts().join(" | ").toStdString();
        EXPECT_TRUE(folder.boxes.shown.last().request.text.contains("later than the time-out of 50 ms"));
    }
    EXPECT_EQ(user.runs, 0);
    EXPECT_EQ(ResultForm1, nullptr);
    EXPECT_TRUE(drive->writeLog().isEmpty());
    drive->clearFaults();
}

} // namespace
