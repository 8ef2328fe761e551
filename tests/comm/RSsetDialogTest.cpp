// The communication settings window: what only the window does. Its texts,
// the controls showing the store, a field check that keeps the dialog open,
// closing on a machine without a serial port, the station mode boxes however
// they are toggled, and what is typed against the simulated drive.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "CommTestSupport.h"
#include "SimulatedDrive.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/PortDirectory.h"
#include "comm/QVL_COM.h"
#include "comm/QVL_SearchDrv.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "support/AssistiveToggle.h"
#include "support/FakePort.h"
#include "support/FileReplacements.h"

using namespace qvl;
using namespace qvl::test;

namespace {

class RSsetDialog : public ::testing::Test {
protected:
    // Ports that open: COM1 and COM2 stand for fake devices.
    void withPorts()
    {
        fixture.writeIni("Ports", {"COM1=/dev/fake1", "COM2=/dev/fake2"});
        setPortOpener([this](const QString &device, QString *) -> std::shared_ptr<SerialPort> {
            return std::make_shared<FakePort>(fixture.folder.fakeClock, device);
        });
    }
    LinkFixture fixture;
};

TEST_F(RSsetDialog, ShowsTheLanguageTextsAndTheFreshDefaults)
{
    IniFile(App.LangIniPath).writeString("RS232C", "Form", "Serial link");
    IniFile(App.LangIniPath).writeString("RS232C", "ParityItems3", "Odd parity");
    withPorts();
    TRSset dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Serial link");
    EXPECT_EQ(dialog.CommParity->itemText(2), "Odd parity");
    EXPECT_EQ(dialog.Button3->text(), "Check the value with connected drive");

    EXPECT_TRUE(dialog.ProtocolItem0->isChecked());
    EXPECT_EQ(dialog.CommSpeed->currentIndex(), 4);
    EXPECT_EQ(dialog.CommParity->currentIndex(), 1);
    EXPECT_EQ(dialog.Edit1->text(), "200");
    EXPECT_FALSE(dialog.AppendNo->isChecked());
    EXPECT_FALSE(dialog.Douhou->isChecked());
    EXPECT_FALSE(dialog.IdNmb->isEnabled());
    // The first listed port, shown with its device.
    ASSERT_EQ(dialog.ComboBox1->count(), 2);
    EXPECT_EQ(dialog.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(dialog.ComboBox1->itemText(0), "COM1  (/dev/fake1)");
    dialog.CancelBtn->click();
}

TEST_F(RSsetDialog, BothStationModesSavedLoadAsBroadcast)
{
    fixture.writeIni("Comms", {"AppendNo=1", "Douhou=1", "ID=12"});
    TRSset dialog;
    dialog.show();
    EXPECT_TRUE(dialog.Douhou->isChecked());
    EXPECT_FALSE(dialog.AppendNo->isChecked());
    EXPECT_FALSE(dialog.IdNmb->isEnabled());
    EXPECT_EQ(dialog.IdNmb->text(), "12");

    dialog.AppendNo->click();
    EXPECT_FALSE(dialog.Douhou->isChecked());
    EXPECT_TRUE(dialog.IdNmb->isEnabled());
    dialog.CancelBtn->click();
}

TEST_F(RSsetDialog, OkIsRefusedWhileAFieldFailsAndSavesOnceAllPass)
{
    withPorts();
    fixture.writeIni("Comms", {"AppendNo=1"});
    TRSset dialog;
    dialog.show();
    dialog.IdNmb->setText("300");
    dialog.OkBtn->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.IdNmb->text(), "255");
    EXPECT_TRUE(fixture.folder.boxes.texts().contains(Msg(41)));

    dialog.Edit1->setText("0");
    dialog.CommSpeed->setCurrentIndex(2);
    dialog.OkBtn->click(); // the time-out now fails
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Edit1->text(), "30");
    dialog.OkBtn->click();
    EXPECT_FALSE(dialog.isVisible());
    const IniFile ini(App.ProgramIniPath);
    EXPECT_EQ(ini.readInteger("Comms", "ID", -1), 255);
    EXPECT_EQ(ini.readInteger("Comms", "Delay", -1), 30);
    EXPECT_EQ(ini.readInteger("Comms", "Baudrate", -1), 2);
    EXPECT_EQ(ini.readString("Comms", "Commport"), "COM1");
    EXPECT_EQ(Link.CommTimeout, 30);
}

// OK writes [Comms] in one replacement of the program ini; an ini that
// cannot be written is told, naming the file and the reason, and the
// settings hold for the rest of the run.
TEST_F(RSsetDialog, OkWritesTheIniOnceOrSaysTheSettingsWereNotKept)
{
    withPorts();
    {
        TRSset dialog;
        dialog.show();
        FileReplacements replacements(App.ProgramIniPath);
        dialog.CommSpeed->setCurrentIndex(2);
        dialog.OkBtn->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(replacements.count(), 1);
        EXPECT_EQ(IniFile(App.ProgramIniPath).readInteger("Comms", "Baudrate", -1), 2);
        EXPECT_TRUE(fixture.folder.boxes.texts().isEmpty());
    }

    // A folder below a plain file cannot exist, whoever runs the test; the
    // machine's own serial device stands for the ports the ini mapped.
    fixture.folder.write("plain", "x");
    App.ProgramIniPath = fixture.folder.file("plain/QARVELT.ini");
    setSystemSerialDeviceLister([] { return QStringList{"/dev/fake1"}; });
    TRSset dialog;
    dialog.show();
    dialog.CommSpeed->setCurrentIndex(3);
    dialog.OkBtn->click();
    EXPECT_FALSE(dialog.isVisible());
    const QStringList texts = fixture.folder.boxes.texts();
    ASSERT_EQ(texts.size(), 1) << texts.join(" | ").toStdString();
    const QString head = Msg(16) + "\n" + App.ProgramIniPath + "\n";
    EXPECT_TRUE(texts[0].startsWith(head)) << texts[0].toStdString();
    EXPECT_GT(texts[0].size(), head.size()); // the reason
    EXPECT_EQ(RSset.CommSpeed, 3);
}

TEST_F(RSsetDialog, WithoutAnySerialPortCancelAndTheCloseBoxClose)
{
    // A saved port, no port on the machine.
    fixture.writeIni("Comms", {"Commport=COM3"});
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        TRSset dialog;
        dialog.show();
        EXPECT_FALSE(dialog.ComboBox1->isEnabled());
        if (closeBox)
            dialog.close();
        else
            dialog.CancelBtn->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
        // The saved port is kept for the day it is plugged in again.
        EXPECT_EQ(IniFile(App.ProgramIniPath).readString("Comms", "Commport"), "COM3");
    }
    // The detection says there is no port.
    TRSset dialog;
    dialog.show();
    dialog.Button3->click();
    EXPECT_EQ(fixture.folder.boxes.texts(), QStringList{Msg(2)});
    dialog.CancelBtn->click();
}

TEST_F(RSsetDialog, CancelBringsBackTheSavedSettings)
{
    withPorts();
    fixture.writeIni("Comms", {"Baudrate=3", "Commport=COM2"});
    TRSset dialog;
    dialog.show();
    EXPECT_EQ(dialog.ComboBox1->currentIndex(), 1);
    dialog.CommSpeed->setCurrentIndex(7);
    dialog.ProtocolItem1->click();
    dialog.CancelBtn->click();
    EXPECT_EQ(RSset.CommSpeed, 3);
    EXPECT_EQ(RSset.ProtocolGr1, 0);
    EXPECT_EQ(IniFile(App.ProgramIniPath).readInteger("Comms", "Baudrate", -1), 3);
}

TEST_F(RSsetDialog, TheSearchPromptsComSetupOpensTheDialog)
{
    TSearchDrv prompt;
    ASSERT_TRUE(prompt.SetupBtn->isEnabled());
    int shown = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (RSsetForm && RSsetForm->isVisible()) {
            ++shown;
            RSsetForm->CancelBtn->click();
        }
    });
    closer.start(0);
    prompt.SetupBtn->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(prompt.Started, 0);
}

TEST_F(RSsetDialog, OkTakesTheStationModeBoxesAsShownHoweverTheyWereToggled)
{
    withPorts();
    TRSset dialog;
    dialog.show();
    toggleAccessibly(dialog.AppendNo);
    ASSERT_TRUE(dialog.AppendNo->isChecked());
    // The click rules follow the change: the number field opens.
    EXPECT_TRUE(dialog.IdNmb->isEnabled());
    EXPECT_TRUE(RSset.AppendNo);
    dialog.OkBtn->click();
    ASSERT_FALSE(dialog.isVisible());
    EXPECT_TRUE(IniFile(App.ProgramIniPath).readBool("Comms", "AppendNo", false));

    dialog.show();
    ASSERT_TRUE(dialog.AppendNo->isChecked());
    toggleAccessibly(dialog.Douhou);
    // Broadcast takes over: "Set number" is cleared as a click would.
    EXPECT_TRUE(dialog.Douhou->isChecked());
    EXPECT_FALSE(dialog.AppendNo->isChecked());
    EXPECT_FALSE(dialog.IdNmb->isEnabled());
    // The keyboard: focus on the box, space.
    dialog.Douhou->setFocus();
    QTest::keyClick(dialog.Douhou, Qt::Key_Space);
    EXPECT_FALSE(dialog.Douhou->isChecked());
    dialog.OkBtn->click();
    ASSERT_FALSE(dialog.isVisible());
    const IniFile ini(App.ProgramIniPath);
    EXPECT_FALSE(ini.readBool("Comms", "AppendNo", true));
    EXPECT_FALSE(ini.readBool("Comms", "Douhou", true));
    EXPECT_FALSE(RSset.AppendNo);
    EXPECT_FALSE(RSset.Douhou);
}

// The dialog against the simulated drive answering the maker's protocol as
// station 3.
class RSsetDialogPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(types.load(commTypeFolder(), nullptr));
        drivesim::DriveConfig config;
        config.station = 3;
        drive = std::make_unique<drivesim::SimulatedDrive>(config, types);
        QString error;
        ASSERT_TRUE(drive->start(&error)) << error.toStdString();
        fixture.writeIni("Ports", {"COM1=" + drive->portPath()});
        fixture.writeIni("Comms", {"AppendNo=1", "ID=7", "Delay=1000"});
    }
    void TearDown() override
    {
        CloseCommPort();
        drive->stop();
    }
    // Replaces a field's text as the user does: select all, type.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    LinkFixture fixture;
    drivesim::TypeTable types;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
};

TEST_F(RSsetDialogPty, AStationNumberAndATimeOutTypedWithAPointAreTheOnesUsedAndSaved)
{
    struct Case {
        const char *station, *timeout;
        int timeoutMs;
    } cases[] = {{"3.", "500.", 500}, {"3.0", "750.0", 750}, {" 3.9", "250.5", 250}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.station);
        TRSset dialog;
        dialog.show();
        type(dialog.IdNmb, QString::fromLatin1(c.station));
        type(dialog.Edit1, QString::fromLatin1(c.timeout));
        drive->clearRequests();
        dialog.OkBtn->click();
        EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());
        ASSERT_FALSE(dialog.isVisible());
        // OK's link check reached the drive as station 3.
        const QList<drivesim::LoggedRequest> requests = drive->requests();
        ASSERT_FALSE(requests.isEmpty());
        for (const drivesim::LoggedRequest &r : requests) {
            EXPECT_EQ(r.station, 3);
            EXPECT_EQ(r.verdict, "answered");
        }
        const IniFile ini(App.ProgramIniPath);
        EXPECT_EQ(ini.readString("Comms", "ID"), "3");
        EXPECT_EQ(ini.readInteger("Comms", "Delay", -1), c.timeoutMs);
        EXPECT_EQ(Link.CommTimeout, c.timeoutMs);

        // The program goes on with them.
        drive->clearRequests();
        ASSERT_EQ(OpenCommPort(), 0);
        EXPECT_EQ(TransactCommNo("0001", QString(), Link.CommError, RSset.ProtocolGr1, "R"), drive->ram(0x0001));
        EXPECT_EQ(Link.CommError, 0);
        ASSERT_EQ(drive->requests().size(), 1);
        EXPECT_EQ(drive->requests()[0].station, 3);
        CloseCommPort();
    }
}

} // namespace
