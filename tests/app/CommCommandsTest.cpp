// The main window's link commands: "RS-232C Setup" from the menu and the tool
// bar, and "Communication Check" with the settings dialog after a failed
// check.
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/QVL_Main.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/QVL_COM.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "support/FakePort.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

class CommCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage("English");
        NewParameters()->FormCreate();
        // The settings dialog is answered by Cancel whenever it shows.
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (RSsetForm && RSsetForm->isVisible()) {
                ++dialogs;
                RSsetForm->CancelBtn->click();
            }
        });
        closer.start(0);
    }
    int portBoxes() const { return static_cast<int>(folder.boxes.texts().count(Msg(2))); }

    test::ProgramFolder folder;
    QTimer closer;
    int dialogs = 0;
};

TEST_F(CommCommands, RS232CSetupOpensTheDialogFromMenuAndToolBar)
{
    TMain main;
    ASSERT_TRUE(main.RS232C1->isEnabled());
    main.RS232C1->trigger();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(RSsetForm->windowTitle(), "RS-232C Setup");

    QToolButton *tool = nullptr;
    for (QToolBar *bar : main.findChildren<QToolBar *>())
        if (QToolButton *b = qobject_cast<QToolButton *>(bar->widgetForAction(main.RS232C1)))
            tool = b;
    ASSERT_NE(tool, nullptr);
    tool->click();
    EXPECT_EQ(dialogs, 2);
}

TEST_F(CommCommands, EveryCommunicationCheckReportsAPortThatCannotBeOpened)
{
    // COM1 is listed, but opening it for the link fails (another program
    // holds it).
    folder.write("QARVELT.ini", "[Ports]\r\nCOM1=/dev/fake1\r\n");
    setPortOpener([this](const QString &device, QString *why) -> std::shared_ptr<SerialPort> {
        if (why) {
            *why = "busy";
            return nullptr;
        }
        return std::make_shared<FakePort>(folder.fakeClock, device);
    });
    ListCommPorts();
    LoadCommSettings();
    ASSERT_EQ(RSset.PortCount, 1);
    TMain main;

    main.ToolBlineClick();
    EXPECT_EQ(dialogs, 1);
    const int first = portBoxes();
    EXPECT_GE(first, 1);
    // The next click is not silent.
    main.ToolBlineClick();
    EXPECT_EQ(dialogs, 2);
    EXPECT_GT(portBoxes(), first);
    EXPECT_EQ(Link.CommPortOpen, 0);
}

} // namespace
