// The end of the program, run in the program's own event loop: Exit ends it
// whatever window is open (a preview, its file dialog, any modal dialog or
// box), leaving no window behind; its questions cover a run's unsaved
// samples as they cover unsaved edits. The end of the session (SIGTERM
// through the program's own handler) asks nothing, keeps the unsaved table
// for the next start, which offers it, and writes the last folders; the
// desktop's session end asks where it may and keeps the work where not.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QTableWidget>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "AppTestSupport.h"
#include "app/FileCommands.h"
#include "app/MonitorCommands.h"
#include "app/PrintCommands.h"
#include "app/ProgramEntry.h"
#include "app/QVL_Main.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/ValueHelpers.h"
#include "monitor/QVL_Mon.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ProcessSignals.h"
#include "platform/QtMessageService.h"
#include "platform/TextFile.h"
#include "print/PageSetup.h"
#include "print/QVL_Print.h"
#include "print/QVL_PrintMon.h"
#include "print/QVL_PrintOp.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "support/AssistiveToggle.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"
#include "table/QVL_ParaTable.h"
#include "table/Transfer.h"

using namespace qvl;

namespace {

constexpr int kLoopLimitMs = 20000;

class ProgramEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        IniFile(App.ProgramIniPath).writeString("Options", "CheckInv", "1");
        ASSERT_TRUE(test::loadSampleDrive(folder));
        App.SaveFolder = folder.file("saved");
        App.LoadFolder = folder.file("loaded");
        Monitor.MonitorFolder = folder.file("runs");
        // What the program does when its last window closes proves nothing here.
        QApplication::setQuitOnLastWindowClosed(false);
        startProgram();
    }
    void TearDown() override
    {
        setMessageService(&folder.boxes);
        main.reset();
        QApplication::setQuitOnLastWindowClosed(true);
    }
    // The main window, its table, the monitoring and print windows, shown
    // and past the first activation.
    void startProgram()
    {
        table = test::makeFileWindows(main);
        CreateMonitoringWindow(*main);
        CreatePrintWindows(*main);
        main->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return App.MainActivationStage == 2; }, 10000));
        main->ParameterEditorClick();
    }
    // Runs the program's event loop until the program ends it, `during`
    // running in it first; false when it did not end within the limit (the
    // windows still shown are named).
    bool runUntilTheEnd(const std::function<void()> &during)
    {
        bool limited = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] {
            limited = true;
            stillShown = shownWindows();
            QCoreApplication::exit(1);
        });
        limit.start(kLoopLimitMs);
        QTimer::singleShot(0, during);
        RunProgramLoop();
        return !limited;
    }
    static QStringList shownWindows()
    {
        QStringList shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown.append(QString::fromLatin1(w->metaObject()->className()) + " \"" + w->windowTitle() + "\"");
        return shown;
    }
    // Types a value into the table's grid as a user does.
    void typeIntoTheTable(const char *value)
    {
        const int before = table->Table.EditCount;
        QTableView *grid = table->StringGrid1;
        grid->setCurrentIndex(grid->model()->index(1, GridCol::Value));
        QTest::keyClicks(grid, value);
        QTest::keyClick(grid, Qt::Key_Return);
        ASSERT_EQ(table->Table.EditCount, before + 1);
    }
    // The samples of a run in the monitoring window, in no file yet.
    static void recordSamples(int rows)
    {
        TMonitoring &w = *Monitoring;
        for (int i = 0; i < 10; ++i)
            w.AryCheckBox[i]->setChecked(i == 0);
        w.AryCheckBoxClick();
        w.ArySeriesBaseGrid->setRowCount(rows + 1);
        w.ArySeries[0]->clear();
        for (int r = 0; r < rows; ++r) {
            w.SampleTimes[r] = r * 100;
            w.setSampleCell(0, r + 1, QString::number(r * 100));
            w.setSampleCell(1, r + 1, QString::number(10 + r));
            w.ArySeries[0]->append(r, 10 + r);
        }
        w.PointsTaken = rows;
        w.RecordingUnsaved = true;
    }
    static QStringList values()
    {
        QStringList v;
        for (int r = 1; r <= Model.ParaLastIndex + 1; ++r)
            v << Model.Parameters->UPara.Cells(UP::Value, r);
        return v;
    }

    test::ProgramFolder folder;
    std::unique_ptr<TMain> main;
    TParameter *table = nullptr;
    QStringList stillShown;
};

bool modalIs(const char *className)
{
    QWidget *m = QApplication::activeModalWidget();
    return m && m->isVisible() && m->inherits(className);
}

// Exit through its accessible action (a screen reader's, an automation
// tool's), which reaches the menu while a modal window blocks the mouse:
// whatever is open, every window goes and the program's loop ends.
TEST_F(ProgramEnd, ExitEndsTheProgramWhateverWindowIsOpen)
{
    QtMessageService real;
    struct Case {
        const char *name;
        std::function<void(TMain &)> open; // may wait in the window's own loop
        std::function<bool()> up;
    };
    const Case cases[] = {
        {"the print preview",
         [](TMain &m) {
             m.setCommandEnabled(m.Print, true);
             m.Print->trigger();
         },
         [] { return PrintWindowA && PrintWindowA->isVisible(); }},
        {"the preview's Print to PDF dialog",
         [](TMain &m) {
             m.setCommandEnabled(m.Print, true);
             m.Print->trigger();
             // Print, once the report is laid out, to a PDF file.
             ASSERT_TRUE(QTest::qWaitFor([] { return PrintWindowA->Button2->isEnabled(); }, 10000));
             PageSetup.PrinterName = kPdfPrinter;
             PrintWindowA->Button2->click();
         },
         [] { return PrintWindowA && PrintWindowA->isVisible() && modalIs("QFileDialog"); }},
        {"Open's file dialog", [](TMain &m) { m.ParaOpen->trigger(); }, [] { return modalIs("QFileDialog"); }},
        {"Page Setup",
         [](TMain &m) {
             m.setCommandEnabled(m.PrintSetup, true);
             m.PrintSetup->trigger();
         },
         [] { return PrintSetWindow && PrintSetWindow->isVisible(); }},
        {"the options dialog", [](TMain &m) { m.MMItoolsSetting->trigger(); }, [] { return modalIs("QDialog"); }},
        {"the RS-232C dialog", [](TMain &m) { m.RS232C1->trigger(); }, [] { return modalIs("qvl::TRSset"); }},
        {"the About box", [](TMain &m) { m.Version->trigger(); }, [] { return modalIs("QDialog"); }},
        {"a message box", [](TMain &m) {
             QFile::remove(App.AppDir + "/QARVELT(Eng).chm");
             m.MMItoolsHelp->trigger();
         },
         [] { return modalIs("QMessageBox"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!main)
            startProgram();
        setMessageService(&real);
        bool exited = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (exited || !c.up())
                return;
            exited = true;
            test::pressMenuItemAccessibly(main->FileMenu, main->ToolsEnd);
        });
        user.start(20);
        const bool ended = runUntilTheEnd([&] { c.open(*main); });
        user.stop();
        setMessageService(&folder.boxes);
        EXPECT_TRUE(exited) << "the window did not come up";
        EXPECT_TRUE(ended) << "still shown: " << stillShown.join(", ").toStdString();
        EXPECT_TRUE(shownWindows().isEmpty()) << shownWindows().join(", ").toStdString();
        main.reset();
    }
}

// What is open when the program is ended, and how it is ended: Exit pressed
// (through its accessible action, which reaches the menu while a modal
// window blocks the mouse), the window manager's close (alt+F4) of the top
// window in turn until the program ends, SIGTERM and SIGHUP through the
// program's own handler. Every time the program's loop ends with no window
// left and nothing asked, the print windows go without a check of what
// they held, and a kept file whose offer was on the screen stays for the
// next start (a box that the end took away is no answer).
TEST_F(ProgramEnd, EveryEndEndsTheProgramAndAKeptFileOnOfferStays)
{
    QtMessageService real;
    enum class End { Exit, CloseTopWindow, Term, Hangup };
    const struct {
        const char *name;
        End end;
    } ends[] = {{"Exit", End::Exit}, {"alt+F4", End::CloseTopWindow}, {"SIGTERM", End::Term}, {"SIGHUP", End::Hangup}};
    struct Situation {
        const char *name;
        std::function<void(TMain &)> open; // may wait in the window's own loop
        std::function<bool()> up;
        QString keptFile; // the kept file on offer, that stays
    };
    // The preview's file dialog, over a zoom out of range typed into its box.
    const auto printToPdf = [](QWidget *window, QComboBox *zoom, QPushButton *print) {
        ASSERT_TRUE(QTest::qWaitFor([print] { return print->isEnabled(); }, 10000));
        window->activateWindow();
        zoom->setFocus();
        zoom->lineEdit()->clear();
        QTest::keyClicks(zoom, "1");
        PageSetup.PrinterName = kPdfPrinter;
        print->click();
    };
    // (A box of the monitoring window's link check may be over it.)
    const auto fileDialogOver = [](QWidget *window) {
        if (!window || !window->isVisible())
            return false;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QFileDialog"))
                return true;
        return false;
    };
    const Situation situations[] = {
        {"the print preview's Print to PDF dialog",
         [&](TMain &m) {
             m.setCommandEnabled(m.Print, true);
             m.Print->trigger();
             printToPdf(PrintWindowA, PrintWindowA->ComboBox1, PrintWindowA->Button2);
         },
         [&] { return fileDialogOver(PrintWindowA); }, QString()},
        {"the monitoring print's Print to PDF dialog",
         [&](TMain &m) {
             recordSamples(6);
             Monitoring->RecordingUnsaved = false;
             MonChartClick(m);
             Monitoring->MonPrint->click();
             printToPdf(PrintWindowM, PrintWindowM->ComboBox1, PrintWindowM->Button1);
         },
         [&] { return fileDialogOver(PrintWindowM); }, QString()},
        {"the offer of a kept table", [](TMain &m) { m.OfferKeptWork(); }, [] { return modalIs("QMessageBox"); },
         KeptTablePath()},
        {"the offer of a kept recording", [](TMain &m) { m.OfferKeptWork(); }, [] { return modalIs("QMessageBox"); },
         KeptRecordingPath()},
    };
    const EndRequestSignals endSignals([](int) { EndOnRequest(); });
    ASSERT_TRUE(endSignals.active());
    for (const Situation &c : situations) {
        for (const auto &e : ends) {
            // (The window manager's close of the offer is its No.)
            if (!c.keptFile.isEmpty() && e.end == End::CloseTopWindow)
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + e.name);
            if (!main)
                startProgram();
            const QByteArray kept = "kept by the last session's end";
            if (!c.keptFile.isEmpty())
                folder.write(QFileInfo(c.keptFile).fileName(), kept);
            setMessageService(&real);
            bool ended = false;
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                if (!c.up() && !ended)
                    return;
                ended = true;
                switch (e.end) {
                case End::Exit:
                    user.stop();
                    test::pressMenuItemAccessibly(main->FileMenu, main->ToolsEnd);
                    break;
                case End::CloseTopWindow:
                    // The top window, as long as the program lives.
                    if (QWidget *top = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                          : QApplication::activeWindow())
                        top->close();
                    else
                        main->close();
                    break;
                case End::Term:
                case End::Hangup:
                    user.stop();
                    ::kill(::getpid(), e.end == End::Term ? SIGTERM : SIGHUP);
                    break;
                }
            });
            user.start(20);
            const bool loopEnded = runUntilTheEnd([&] { c.open(*main); });
            user.stop();
            setMessageService(&folder.boxes);
            EXPECT_TRUE(ended) << "the window did not come up";
            EXPECT_TRUE(loopEnded) << "still shown: " << stillShown.join(", ").toStdString();
            EXPECT_TRUE(shownWindows().isEmpty()) << shownWindows().join(", ").toStdString();
            main.reset();
            EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
            if (!c.keptFile.isEmpty()) {
                EXPECT_EQ(test::readBytes(c.keptFile), kept);
                QFile::remove(c.keptFile);
            }
        }
    }
}

// A run's samples that are in no file are asked about at Exit as unsaved
// edits are: Cancel keeps the program with its windows, OK ends it.
TEST_F(ProgramEnd, ExitAsksAboutTheUnsavedSamplesOfTheLastRun)
{
    Monitoring->RecordingUnsaved = true;
    folder.boxes.answers = {IdCancel};
    test::pressMenuItemAccessibly(main->FileMenu, main->ToolsEnd);
    const QString question = LangText("Monitor", "RecordingNotSaved", QString());
    ASSERT_FALSE(question.isEmpty());
    EXPECT_EQ(folder.boxes.texts(), QStringList{question});
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(table->isVisible());

    folder.boxes.clear();
    folder.boxes.answers = {IdOk};
    const bool ended = runUntilTheEnd([&] { test::pressMenuItemAccessibly(main->FileMenu, main->ToolsEnd); });
    EXPECT_TRUE(ended) << "still shown: " << stillShown.join(", ").toStdString();
    EXPECT_EQ(folder.boxes.texts(), QStringList{question});
}

// SIGTERM with unsaved edits, through the program's own handler: nothing is
// asked, the table is kept beside the program ini, the last folders are
// written and the program's loop ends. The next start offers the kept
// table; Yes brings the edit back as a change not saved yet.
TEST_F(ProgramEnd, TheEndOfTheSessionKeepsTheUnsavedTableForTheNextStart)
{
    typeIntoTheTable("3");
    const QStringList edited = values();
    recordSamples(4);
    const EndRequestSignals endSignals([](int) { EndOnRequest(); });
    ASSERT_TRUE(endSignals.active());
    const bool ended = runUntilTheEnd([] { ::kill(::getpid(), SIGTERM); });
    EXPECT_TRUE(ended) << "still shown: " << stillShown.join(", ").toStdString();
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    EXPECT_TRUE(shownWindows().isEmpty()) << shownWindows().join(", ").toStdString();
    const QString kept = KeptTablePath();
    EXPECT_EQ(folderOf(kept), folderOf(App.ProgramIniPath));
    ASSERT_TRUE(QFileInfo(kept).isFile());
    const QString keptRun = KeptRecordingPath();
    EXPECT_EQ(folderOf(keptRun), folderOf(App.ProgramIniPath));
    ASSERT_TRUE(QFileInfo(keptRun).isFile());
    const IniFile ini(App.ProgramIniPath);
    EXPECT_EQ(ini.readString("File", "SavePath"), folder.file("saved"));
    EXPECT_EQ(ini.readString("File", "LoadPath"), folder.file("loaded"));
    EXPECT_EQ(ini.readString("Monitor", "MonPath"), folder.file("runs"));

    // The next start, from the shipment values.
    main.reset();
    ASSERT_TRUE(test::loadSampleDrive(folder));
    ASSERT_NE(values(), edited);
    App.MainActivationStage = 0;
    App.LoadFolder = folder.file("loaded");
    folder.boxes.answers = {IdYes, IdYes};
    startProgram();
    // (The monitoring window's link check may say more after them.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder.boxes.shown.size() >= 2; }, 10000))
        << folder.boxes.texts().join("|").toStdString();
    EXPECT_TRUE(folder.boxes.shown[0].request.text.contains(kept)) << folder.boxes.texts().join("|").toStdString();
    EXPECT_TRUE(folder.boxes.shown[1].request.text.contains(keptRun)) << folder.boxes.texts().join("|").toStdString();
    // The run's samples, still in no file of the user's.
    EXPECT_TRUE(Monitoring->isVisible());
    EXPECT_EQ(Monitoring->PointsTaken, 4);
    EXPECT_TRUE(Monitoring->RecordingUnsaved);
    EXPECT_EQ(Monitor.MonitorFolder.toStdString(), folder.file("runs").toStdString());
    EXPECT_FALSE(QFileInfo::exists(keptRun));
    EXPECT_EQ(values(), edited);
    EXPECT_EQ(table->Table.EditCount, 1);
    EXPECT_TRUE(App.CurrentFileName.isEmpty());
    // The user's folder stays the one to open from.
    EXPECT_EQ(App.LoadFolder.toStdString(), folder.file("loaded").toStdString());
    EXPECT_FALSE(QFileInfo::exists(kept));

    // Offered once: No would have dropped it too.
    main.reset();
    App.MainActivationStage = 0;
    folder.boxes.clear();
    startProgram();
    QTest::qWait(50);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
}

// A kept table cut short (a disk that filled, a file cut by hand): the
// offer and the open name it as cut, the open lists the parameters the file
// lacks, which keep the values the start gave them, and a last line cut in
// its middle is not taken, its value perhaps cut as well.
TEST_F(ProgramEnd, AKeptTableCutShortIsNamedAsCut)
{
    // (A save writes only the changed parameters.)
    QVLOption.SaveNotChgPara.init(true);
    typeIntoTheTable("3");
    const QStringList edited = values();
    ASSERT_TRUE(main->CommitSession(false));
    const QString kept = KeptTablePath();
    const QByteArray whole = test::readBytes(kept);
    ASSERT_FALSE(whole.isEmpty());
    // Every parameter is kept, one line each after the header.
    ASSERT_EQ(whole.count("\r\n"), 8 + Model.ParaLastIndex + 1);
    const qsizetype lineEnd = whole.indexOf("\r\n", whole.size() / 2) + 2;
    struct Case {
        const char *name;
        qsizetype size;
        bool offerSaysCut; // the last line is cut in its middle
    };
    const Case cases[] = {{"in the middle of a line", lineEnd + 7, true}, {"after a whole line", lineEnd, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(kept, whole.left(c.size));
        QStringList keptLines;
        ASSERT_TRUE(readTextLines(kept, &keptLines));
        // The parameters the file holds whole.
        const int held = static_cast<int>(keptLines.size()) - 8 - (c.offerSaysCut ? 1 : 0);

        main.reset();
        ASSERT_TRUE(test::loadSampleDrive(folder));
        const QStringList shipment = values();
        App.MainActivationStage = 0;
        folder.boxes.clear();
        folder.boxes.answers = {IdYes, IdOk};
        startProgram();
        ASSERT_TRUE(QTest::qWaitFor([&] { return folder.boxes.shown.size() >= 2; }, 10000))
            << folder.boxes.texts().join("|").toStdString();
        const QString offer = folder.boxes.shown[0].request.text;
        EXPECT_TRUE(offer.contains(kept)) << offer.toStdString();
        EXPECT_EQ(offer.contains("cut short"), c.offerSaysCut) << offer.toStdString();
        const QString cut = folder.boxes.shown[1].request.text;
        EXPECT_TRUE(cut.contains(kept)) << cut.toStdString();
        EXPECT_TRUE(cut.contains(QString("%1 of the table's %2 parameters").arg(held).arg(Model.ParaLastIndex + 1)))
            << cut.toStdString();
        EXPECT_TRUE(cut.contains(FailedRowLine(held))) << cut.toStdString();
        // The values of the whole lines, the start's for the others.
        const QStringList now = values();
        EXPECT_EQ(now.mid(0, held), edited.mid(0, held));
        EXPECT_EQ(now.mid(held), shipment.mid(held));
        EXPECT_FALSE(QFileInfo::exists(kept));
    }
}

// The desktop ends the session. Where it lets the program ask, the close's
// questions come: Cancel keeps the session from ending, OK lets the edits
// go and the quit that follows asks nothing more. Where it does not, the
// edits are kept for the next start without a question.
TEST_F(ProgramEnd, TheDesktopsSessionEndAsksWhereItMayAndKeepsTheWorkWhereNot)
{
    typeIntoTheTable("3");
    folder.boxes.answers = {IdCancel};
    EXPECT_FALSE(main->CommitSession(true));
    EXPECT_EQ(folder.boxes.texts(), QStringList{Msg(119)});

    folder.boxes.clear();
    folder.boxes.answers = {IdOk};
    EXPECT_TRUE(main->CommitSession(true));
    EXPECT_EQ(folder.boxes.texts(), QStringList{Msg(119)});
    EXPECT_FALSE(QFileInfo::exists(KeptTablePath()));
    folder.boxes.clear();
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    // The quit stays with the application until its loop runs again, and
    // every dialog's loop would end at once until then.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    // Without a question allowed.
    main.reset();
    startProgram();
    typeIntoTheTable("3");
    folder.boxes.clear();
    EXPECT_TRUE(main->CommitSession(false));
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    EXPECT_TRUE(QFileInfo(KeptTablePath()).isFile());
    // An edit made after that is asked about again.
    typeIntoTheTable("4");
    folder.boxes.answers = {IdCancel};
    EXPECT_FALSE(main->close());
    EXPECT_EQ(folder.boxes.texts(), QStringList{Msg(119)});
}

} // namespace
