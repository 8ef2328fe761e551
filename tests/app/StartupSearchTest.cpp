// The start-up drive search against the simulated drive on a pseudo-terminal
// reached as COM1: found with the saved settings by one probe, found after
// trying rows (with the one-shot requests after each failed probe), not
// found, cancelled from the progress window, an identification that fails
// on the type data, and the "Search Drive" prompt.

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "DriveProfile.h"
#include "SimulatedDrive.h"
#include "state/AppState.h"
#include "app/QVL_Top.h"
#include "comm/CommState.h"
#include "comm/QVL_Progress.h"
#include "comm/QVL_SearchDrv.h"
#include "platform/IniFile.h"
#include "support/ProgramFolder.h"

using namespace qvl;

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}


namespace {

const QString kNoDrive = QStringLiteral("Communication cannot be established..");

class StartupSearch : public ::testing::Test {
protected:
    StartupSearch()
    {
        // The bar as the progress window shows it whenever events run.
        folder.fakeClock.onProcessEvents = [this] {
            if (StartupProgress && StartupProgress->isVisible())
                bar.append(StartupProgress->ProgressBar1->value());
            if (onStep)
                onStep();
        };
    }
    ~StartupSearch() override { folder.fakeClock.onProcessEvents = nullptr; }

    // The simulated drive of KX120 V101, capacity -0.75, mapped as COM1.
    void startDrive(const drivesim::DriveConfig &config)
    {
        QString error;
        ASSERT_TRUE(table.load(folder.file("dat/KX120_V101"), &error)) << error.toStdString();
        drive = std::make_unique<drivesim::SimulatedDrive>(config, table);
        drivesim::IdentityProfile profile;
        profile.capacity = "-0.75";
        ASSERT_TRUE(drivesim::applyIdentity(*drive, table, profile, &error)) << error.toStdString();
        ASSERT_TRUE(drive->start(&error)) << error.toStdString();
        ini().writeString("Ports", "COM1", drive->portPath());
    }
    // The drive at ND and 0.01 s, at the line settings the ini saved.
    void startDriveAtTheSavedSettings()
    {
        startDrive(driveAt(drivesim::Protocol::Maker, 19200, drivesim::Parity::Even));
        drive->setValue(0x0311, 2);
        drive->setValue(0x0519, 2);
        write("Comms",
              {"Commport=COM1", "Baudrate=4", "Parity=1", "Prtocol=0", "Bytesize=0", "Stopbits=2", "Delay=1000"});
    }
    static drivesim::DriveConfig driveAt(drivesim::Protocol protocol, int baud, drivesim::Parity parity)
    {
        drivesim::DriveConfig c;
        c.protocol = protocol;
        c.baud = baud;
        c.parity = parity;
        return c;
    }
    void write(const QString &section, const QStringList &lines)
    {
        IniFile i = ini();
        for (const QString &l : lines)
            i.writeString(section, l.section(u'=', 0, 0), l.section(u'=', 1));
    }
    IniFile ini() const { return IniFile(App.ProgramIniPath); }
    std::unique_ptr<Ttype> setUpForm()
    {
        auto form = std::make_unique<Ttype>();
        form->FormShowed();
        return form;
    }
    // The raw bytes of the drive's log, one entry a request.
    QStringList requestBytes() const
    {
        QStringList out;
        for (const drivesim::LoggedRequest &r : drive->requests())
            out.append(QString::fromLatin1(r.raw.toHex(' ').toUpper()));
        return out;
    }
    int requestsAbout(quint16 address, bool answered) const
    {
        int n = 0;
        for (const drivesim::LoggedRequest &r : drive->requests())
            n += r.address == address && (r.verdict == QLatin1String("answered")) == answered ? 1 : 0;
        return n;
    }
    void expectFound(const Ttype &form, const char *capa = "-0.75")
    {
        EXPECT_EQ(form.I_TypeForm->currentText(), "KX120");
        EXPECT_EQ(form.I_CpuForm->currentText(), "V101");
        EXPECT_EQ(form.I_CapaForm->currentText(), capa);
    }
    void expectFirstEntries(const Ttype &form)
    {
        EXPECT_EQ(form.I_TypeForm->currentIndex(), 0);
        EXPECT_EQ(form.I_CpuForm->currentIndex(), 0);
        EXPECT_EQ(form.I_CapaForm->currentIndex(), 0);
    }
    static QList<int> listingBar() { return {0, 0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8, 8, 9}; }

    test::ProgramFolder folder;
    drivesim::TypeTable table;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    QList<int> bar;
    std::function<void()> onStep;
};

TEST_F(StartupSearch, ADriveAtTheSavedSettingsIsFoundByOneProbeAndGivesItsMultiRatingAndTimeUnit)
{
    startDriveAtTheSavedSettings();

    // Nothing remembered: the set-up searches.
    auto form = setUpForm();
    EXPECT_FALSE(App.StartupAbort);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    expectFound(*form);
    // Multi-rating and time unit as the drive has them (mode 3).
    EXPECT_EQ(form->I_AULForm->currentIndex(), 1);
    EXPECT_EQ(form->I_TimeUnitForm->currentIndex(), 1);

    // One probe, answered; every other request was the identification's or
    // the form's reads, all answered.
    EXPECT_EQ(requestsAbout(0x0000, true), 1);
    for (const drivesim::LoggedRequest &r : drive->requests())
        EXPECT_EQ(r.verdict, "answered") << r.toLine().toStdString();

    // The bar: the listing, then full at once.
    EXPECT_EQ(bar, listingBar());
    ASSERT_TRUE(StartupProgress);
    EXPECT_EQ(StartupProgress->ProgressBar1->value(), 100);
    EXPECT_FALSE(StartupProgress->isVisible());
    EXPECT_EQ(StartupProgress->windowTitle(), "Type Searching...");

    // The settings found are kept; data and stop bits are not touched.
    const IniFile i = ini();
    EXPECT_EQ(i.readString("Comms", "Commport"), "COM1");
    EXPECT_EQ(i.readString("Comms", "Prtocol"), "0");
    EXPECT_EQ(i.readString("Comms", "Baudrate"), "4");
    EXPECT_EQ(i.readString("Comms", "Parity"), "1");
    EXPECT_EQ(i.readString("Comms", "Bytesize"), "0");
    EXPECT_EQ(i.readString("Comms", "Stopbits"), "2");

    // The port stays open for the form's reads until the form closes.
    EXPECT_EQ(Link.CommPortOpen, 1);
    form->OkBtn->click();
    EXPECT_EQ(Link.CommPortOpen, 0);
    EXPECT_EQ(Model.CurrentInverter.AulNo, "2");
    EXPECT_EQ(Model.CurrentInverter.TimeUnitNo, "2");
    EXPECT_EQ(Model.CurrentInverter.CapaForm, "-0.75");
}

// The user chooses the capacity the search found once more, from the list
// as a mouse or keys do: the multi-rating and time unit read from the drive
// stay. Another capacity offers the first entries of its own lists.
TEST_F(StartupSearch, TheSameCapacityChosenAgainKeepsTheSettingsReadFromTheDrive)
{
    startDriveAtTheSavedSettings();
    auto form = setUpForm();
    expectFound(*form);
    const auto choose = [&form](int index) {
        QComboBox *capa = form->I_CapaForm;
        capa->showPopup();
        capa->view()->setCurrentIndex(capa->model()->index(index, 0));
        QTest::keyClick(capa->view(), Qt::Key_Return);
    };
    const int found = form->I_CapaForm->currentIndex();
    choose(found);
    EXPECT_EQ(form->I_CapaForm->currentText(), "-0.75");
    EXPECT_EQ(form->I_AULForm->currentText(), "ND (normal duty, 120% 60 s)");
    EXPECT_EQ(form->I_TimeUnitForm->currentText(), "0.01 s");

    choose(found == 0 ? 1 : 0);
    EXPECT_EQ(form->I_AULForm->currentIndex(), 0);
    EXPECT_EQ(form->I_TimeUnitForm->currentIndex(), 0);
    form->CancelBtn->click();
}

TEST_F(StartupSearch, SearchDriveFindsADriveAfterTryingRowsAndSelectsIt)
{
    startDrive(driveAt(drivesim::Protocol::Maker, 19200, drivesim::Parity::Even));
    // The remembered choice is another type; no port was saved.
    write("Options", {"CheckInv=1"});
    write("Default", {"InvTypeNo=1", "InvFormNo=1", "InvCpuNo=0", "InvType=KX90(A)", "InvForm=-20P7", "InvCpu=V200"});
    write("Comms", {"Baudrate=3", "Parity=1", "Prtocol=0", "Delay=150"});
    auto form = setUpForm();
    EXPECT_EQ(form->I_TypeForm->currentText(), "KX90(A)");
    EXPECT_TRUE(drive->requests().isEmpty());
    ASSERT_TRUE(form->SearchBtn->isEnabled());

    QTimer::singleShot(0, [] {
        ASSERT_TRUE(SearchDrv);
        SearchDrv->StartBtn->click();
    });
    form->SearchBtnClick();

    EXPECT_FALSE(App.StartupAbort);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    expectFound(*form);
    // Rows 0 (9600 bps) and 1 (MODBUS) fail, each followed by its one-shot
    // request; row 2 answers.
    const QStringList sent = requestBytes();
    ASSERT_GE(sent.size(), 5);
    EXPECT_EQ(sent.mid(0, 5), (QStringList{"2F 52 00 00 81", "52 00 00 52", "FB 03 00 00 00 01 90 50",
                                           "03 00 00 00 01 01 B8", "2F 52 00 00 81"}));
    EXPECT_EQ(requestsAbout(0x0000, true), 1);
    EXPECT_EQ(bar, listingBar() + QList<int>({20, 23, 26}));

    const IniFile i = ini();
    EXPECT_EQ(i.readString("Comms", "Commport"), "COM1");
    EXPECT_EQ(i.readString("Comms", "Baudrate"), "4");
    EXPECT_EQ(i.readString("Comms", "Parity"), "1");
    EXPECT_EQ(i.readString("Comms", "Prtocol"), "0");

    // The choices are open again.
    for (QWidget *w : QList<QWidget *>{form->LangForm, form->I_TypeForm, form->I_CapaForm, form->I_CpuForm,
                                       form->I_AULForm, form->I_TimeUnitForm, form->SearchBtn, form->OkBtn})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(StartupSearch, AModbusDriveIsFoundOnTheSavedPortAfterTheOneShotRequestWithoutSlaveByte)
{
    startDrive(driveAt(drivesim::Protocol::Modbus, 38400, drivesim::Parity::Even));
    write("Comms", {"Commport=COM1", "Baudrate=4", "Parity=1", "Prtocol=1", "Delay=150"});
    auto form = setUpForm();

    EXPECT_FALSE(App.StartupAbort);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    expectFound(*form);
    // The saved settings fail; the next request starts with the function code.
    const QStringList sent = requestBytes();
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[0], "FB 03 00 00 00 01 90 50");
    EXPECT_EQ(sent[1], "03 00 00 00 01 01 B8");
    // Found at row 5 of the saved port's table.
    EXPECT_EQ(bar, listingBar() + QList<int>({10, 10, 10, 11, 11, 11}));
    const IniFile i = ini();
    EXPECT_EQ(i.readString("Comms", "Prtocol"), "1");
    EXPECT_EQ(i.readString("Comms", "Baudrate"), "5");
    EXPECT_EQ(i.readString("Comms", "Parity"), "1");
    // The identification spoke MODBUS to slave 251.
    for (const drivesim::LoggedRequest &r : drive->requests()) {
        if (r.verdict == QLatin1String("answered")) {
            EXPECT_EQ(r.station, 251);
        }
    }
    EXPECT_GT(requestsAbout(0xFB07, true), 0);
}

TEST_F(StartupSearch, SavedSettingsOutsideTheirTablesStartTheSearchFromTheDefaults)
{
    // Protocol index 2 would probe in MODBUS-RTU and then count the answering
    // drive as not found; the search starts from the maker's protocol instead.
    startDrive(driveAt(drivesim::Protocol::Modbus, 9600, drivesim::Parity::Even));
    write("Comms", {"Commport=COM1", "Baudrate=3", "Parity=1", "Prtocol=2", "Delay=150"});
    auto form = setUpForm();

    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    expectFound(*form);
    const QStringList sent = requestBytes();
    ASSERT_GE(sent.size(), 1);
    EXPECT_EQ(sent[0], "2F 52 00 00 81");
    EXPECT_EQ(ini().readString("Comms", "Prtocol"), "1");
    EXPECT_EQ(ini().readString("Comms", "Baudrate"), "3");
}

TEST_F(StartupSearch, ADriveAtARateNeverTriedIsNotFound)
{
    startDrive(driveAt(drivesim::Protocol::Maker, 4800, drivesim::Parity::Even));
    write("Comms", {"Delay=30"});
    auto form = setUpForm();

    EXPECT_FALSE(App.StartupAbort);
    ASSERT_EQ(folder.boxes.texts(), QStringList{kNoDrive});
    const MessageRequest &box = folder.boxes.shown[0].request;
    EXPECT_EQ(box.caption, "Confirmation");
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    EXPECT_EQ(box.placement.place(QSize(300, 120)), QPoint(25 + 29, 25 + 103)); // centred over the form
    expectFirstEntries(*form);
    EXPECT_EQ(requestsAbout(0x0000, true), 0);
    EXPECT_FALSE(ini().valueExists("Comms", "Commport"));

    // One port: the bar reaches 100 at row 24 and stays there.
    QList<int> expected = listingBar();
    for (int j = 0; j < 30; ++j)
        expected.append(qMin(100, j * 60 / 18 + 20));
    EXPECT_EQ(bar, expected);
    EXPECT_FALSE(StartupProgress->isVisible());
}

TEST_F(StartupSearch, CancelInTheProgressWindowEndsTheSearchAsAFailure)
{
    startDrive(driveAt(drivesim::Protocol::Maker, 19200, drivesim::Parity::Even));
    struct Case {
        const char *name;
        int cancelAtStep;   // the bar values seen when Cancel is pressed
        QStringList probes; // what the search sent
    };
    // During the listing (no port listed yet: no "no port" box), and before
    // row 1 of the detection (row 0 and its one-shot request were sent).
    const Case cases[] = {{"listing", 2, {}}, {"detection", 18, {"2F 52 00 00 81", "52 00 00 52"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder.boxes.clear();
        drive->clearRequests();
        bar.clear();
        write("Comms", {"Delay=150"});
        IniFile(App.ProgramIniPath).deleteKey("Comms", "Commport");
        onStep = [this, &c] {
            if (bar.size() == c.cancelAtStep && StartupProgress && StartupProgress->isVisible())
                StartupProgress->Button1->click();
        };
        auto form = setUpForm();
        onStep = nullptr;

        EXPECT_EQ(folder.boxes.texts(), QStringList{kNoDrive});
        expectFirstEntries(*form);
        ASSERT_TRUE(StartupProgress);
        EXPECT_EQ(StartupProgress->Cancelled, 1);
        EXPECT_FALSE(StartupProgress->isVisible());
        EXPECT_EQ(bar.size(), c.cancelAtStep);
        // (The form's own reads of the multi-rating and time unit may follow
        // over the port the detection left open.)
        EXPECT_EQ(requestBytes().mid(0, c.probes.size()), c.probes);
        EXPECT_EQ(requestBytes().count("2F 52 00 00 81"), c.probes.isEmpty() ? 0 : 1);
        EXPECT_FALSE(ini().valueExists("Comms", "Commport"));
    }
}

TEST_F(StartupSearch, AnIdentificationThatFailsOnTheTypeDataEndsTheStartUpAndClosesTheProgressWindow)
{
    startDrive(driveAt(drivesim::Protocol::Maker, 19200, drivesim::Parity::Even));
    // The drive says it is V100, whose type data lost their type.xml after the
    // form was set up.
    drive->setValue(0xFE08, 100);
    write("Options", {"CheckInv=1"});
    write("Default", {"InvTypeNo=0", "InvFormNo=0", "InvCpuNo=0", "InvType=KX120", "InvForm=-0.4", "InvCpu=V101"});
    write("Comms", {"Commport=COM1", "Baudrate=4", "Parity=1", "Prtocol=0", "Delay=1000"});
    auto form = setUpForm();
    ASSERT_FALSE(App.StartupAbort);
    ASSERT_TRUE(QFile::remove(folder.file("dat/KX120_V100/type.xml")));

    QTimer::singleShot(0, [] { SearchDrv->StartBtn->click(); });
    form->SearchBtnClick();

    EXPECT_TRUE(App.StartupAbort);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    ASSERT_TRUE(StartupProgress);
    EXPECT_FALSE(StartupProgress->isVisible());
    // The form closed without committing anything.
    EXPECT_EQ(form->Result, Ttype::ResultNone);
    EXPECT_FALSE(ini().valueExists("Default", "LangNo"));
    EXPECT_EQ(Link.CommPortOpen, 0);
}

TEST_F(StartupSearch, ThePromptTakesItsTextsFromTheLanguageFileAndItsCancelRunsNoSearch)
{
    startDrive(driveAt(drivesim::Protocol::Maker, 19200, drivesim::Parity::Even));
    write("Options", {"CheckInv=1"});
    write("Default", {"InvTypeNo=0", "InvFormNo=0", "InvCpuNo=0", "InvType=KX120", "InvForm=-0.4", "InvCpu=V101"});
    auto form = setUpForm();

    {
        TSearchDrv prompt;
        EXPECT_EQ(prompt.windowTitle(), "Search Drive");
        EXPECT_EQ(prompt.Label1->text(), "Detects connected drive.");
        EXPECT_EQ(prompt.StartBtn->text(), "Start");
        EXPECT_EQ(prompt.pos(), Placement::mainWindow().place(prompt.size()));
        EXPECT_EQ(prompt.Started, 0);
    }
    // Without the key the caption is the built-in default, without a space.
    test::editFile(folder.file("lng/English.ini"), "Form=Search Drive\r\n", "");
    {
        TSearchDrv prompt;
        EXPECT_EQ(prompt.windowTitle(), "SearchDrive");
    }

    QTimer::singleShot(0, [] { SearchDrv->CancelBtn->click(); });
    form->SearchBtnClick();
    EXPECT_EQ(SearchDrv->Started, 0);
    EXPECT_FALSE(StartupProgress);
    EXPECT_TRUE(drive->requests().isEmpty());
    EXPECT_TRUE(form->SearchBtn->isEnabled());
}

// A setting or an identity the drive did not tell: each way a read can fail
// (no answer, bytes that are no answer, the drive's refusal, an answer after
// the time-out), on every read of the multi-rating, the time unit or the
// capacity. Nothing is selected in the drive's name; one box says which
// read failed and how; OK waits until the user chose.
struct UnreadCase {
    const char *name;
    quint16 number;
    std::function<drivesim::Fault()> fault;
    const char *how; // as the box says it
};

const UnreadCase kUnread[] = {
    {"multi-rating, silence", 0x0311, [] { return drivesim::Fault::silence(-1); }, "no answer"},
    {"multi-rating, garbage", 0x0311, [] { return drivesim::Fault::garbage(QByteArray("\xA5\x5A", 2), -1); },
     "bad answer"},
    {"multi-rating, error answer", 0x0311, [] { return drivesim::Fault::exception(2, -1); }, "bad answer"},
    {"multi-rating, late", 0x0311, [] { return drivesim::Fault::late(900, -1); }, "no answer"},
    {"time unit, silence", 0x0519, [] { return drivesim::Fault::silence(-1); }, "no answer"},
    {"time unit, garbage", 0x0519, [] { return drivesim::Fault::garbage(QByteArray("\xA5\x5A", 2), -1); },
     "bad answer"},
    {"time unit, error answer", 0x0519, [] { return drivesim::Fault::exception(2, -1); }, "bad answer"},
    {"time unit, late", 0x0519, [] { return drivesim::Fault::late(900, -1); }, "no answer"},
    {"capacity, silence", 0xFB05, [] { return drivesim::Fault::silence(-1); }, "no answer"},
    {"capacity, garbage", 0xFB05, [] { return drivesim::Fault::garbage(QByteArray("\xA5\x5A", 2), -1); },
     "bad answer"},
    {"capacity, error answer", 0xFB05, [] { return drivesim::Fault::exception(2, -1); }, "bad answer"},
    {"capacity, late", 0xFB05, [] { return drivesim::Fault::late(900, -1); }, "no answer"},
};

TEST_F(StartupSearch, WhatTheDriveDidNotTellIsNeverShownAsItsSetting)
{
    startDrive(driveAt(drivesim::Protocol::Maker, 19200, drivesim::Parity::Even));
    for (const UnreadCase &c : kUnread) {
        SCOPED_TRACE(c.name);
        // LD and 0.01 s: neither is the first entry of its row.
        drive->clearFaults();
        drive->setValue(0x0311, 3);
        drive->setValue(0x0519, 2);
        drive->addFault(c.fault().on(c.number).reads());
        folder.boxes.clear();
        IniFile(App.ProgramIniPath).eraseSection("Default");
        write("Comms", {"Commport=COM1", "Baudrate=4", "Parity=1", "Prtocol=0", "Delay=300"});

        auto form = setUpForm();
        ASSERT_FALSE(App.StartupAbort);
        const QString number = QString::number(c.number, 16).toUpper().rightJustified(4, u'0');
        EXPECT_EQ(form->I_TypeForm->currentText(), "KX120");
        EXPECT_EQ(form->I_CpuForm->currentText(), "V101");
        if (c.number == 0xFB05) {
            // The link failed, not the drive: no word of an unknown capacity.
            EXPECT_EQ(folder.boxes.texts().join('|'), "The link failed while the drive was being identified:\n" +
                                                          number + ": " + c.how +
                                                          "\nCheck the connection, then select the Type, Capa. or "
                                                          "search the drive again.");
            EXPECT_EQ(form->I_AULForm->currentText(), "LD (light duty, 110% 60 s)");
            EXPECT_EQ(form->I_TimeUnitForm->currentText(), "0.01 s");
            continue;
        }
        QComboBox *unread = c.number == 0x0311 ? form->I_AULForm : form->I_TimeUnitForm;
        QComboBox *told = c.number == 0x0311 ? form->I_TimeUnitForm : form->I_AULForm;
        const QString title = c.number == 0x0311 ? "Multi-rating" : "Unit of Acc/Dec time";
        EXPECT_EQ(folder.boxes.texts().join('|'), "These settings could not be read from the drive:\n" + title +
                                                        " (" + number + "): " + c.how +
                                                        "\nSelect each of them as the drive is set.");
        // Read twice, the second time once the first's answer can no longer come.
        EXPECT_EQ(requestsAbout(c.number, false) + requestsAbout(c.number, true), 2);
        EXPECT_EQ(unread->currentIndex(), -1);
        EXPECT_EQ(told->currentText(), c.number == 0x0311 ? "0.01 s" : "LD (light duty, 110% 60 s)");

        // OK asks for the choice first and keeps the form open.
        form->show();
        folder.boxes.clear();
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        EXPECT_EQ(folder.boxes.texts().join('|'), "Select each of them as the drive is set.\n" + title);
        EXPECT_EQ(form->Result, Ttype::ResultNone);
        EXPECT_FALSE(ini().sectionExists("Default"));

        // The user picks the drive's setting from the keyboard, then OK.
        unread->setFocus();
        const int wanted = c.number == 0x0311 ? 2 : 1;
        for (int i = 0; i <= wanted; ++i)
            QTest::keyClick(unread, Qt::Key_Down);
        ASSERT_EQ(unread->currentIndex(), wanted);
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        EXPECT_EQ(form->Result, Ttype::ResultOk);
        EXPECT_EQ(Model.CurrentInverter.AulNo, "3");
        EXPECT_EQ(Model.CurrentInverter.TimeUnitNo, "2");
        drive->clearFaults();
        drive->clearRequests();
        QThread::msleep(1000);
    }
}

TEST_F(StartupSearch, ASettingWhoseFirstReadFailedIsReadAgainAndShownAsRead)
{
    startDrive(driveAt(drivesim::Protocol::Maker, 19200, drivesim::Parity::Even));
    drive->setValue(0x0311, 3);
    drive->setValue(0x0519, 2);
    drive->addFault(drivesim::Fault::late(900).on(0x0311).reads());
    drive->addFault(drivesim::Fault::silence().on(0x0519).reads());
    write("Comms", {"Commport=COM1", "Baudrate=4", "Parity=1", "Prtocol=0", "Delay=300"});

    auto form = setUpForm();
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
    EXPECT_EQ(form->I_AULForm->currentText(), "LD (light duty, 110% 60 s)");
    EXPECT_EQ(form->I_TimeUnitForm->currentText(), "0.01 s");
    // Each was read again once its late or lost answer had passed.
    EXPECT_EQ(requestsAbout(0x0311, true), 2);
    EXPECT_EQ(requestsAbout(0x0519, true) + requestsAbout(0x0519, false), 2);
}

TEST_F(StartupSearch, AnIdentificationReadThatFailsIsNamedAsTheLinkFailing)
{
    startDrive(driveAt(drivesim::Protocol::Maker, 19200, drivesim::Parity::Even));
    // The type number never comes back.
    drive->addFault(drivesim::Fault::silence(-1).on(0xFB07).reads());
    write("Comms", {"Commport=COM1", "Baudrate=4", "Parity=1", "Prtocol=0", "Delay=300"});

    auto form = setUpForm();
    EXPECT_EQ(folder.boxes.texts(), QStringList{"The link failed while the drive was being identified:\n"
                                                "FB07: no answer\nCheck the connection, then select the Type, "
                                                "Capa. or search the drive again."});
    expectFirstEntries(*form);
}

} // namespace
