// The communication settings window: what only the window does. Its texts,
// the controls showing the store, a field check that keeps the dialog open,
// and closing on a machine without a serial port.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "CommTestSupport.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/QVL_COM.h"
#include "comm/QVL_SearchDrv.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "support/FakePort.h"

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

} // namespace
