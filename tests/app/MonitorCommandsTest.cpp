// The monitoring window as the main window uses it, on the KX120 sample: made
// at start-up with the type's monitor items in every channel row, shown by
// the Monitor command, its settings kept across a restart with "Keep Monitor
// Setup", and read again after the parameter set changes.
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

#include "app/MonitorCommands.h"
#include "app/QVL_Main.h"
#include "model/Datas.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/QVL_Mon.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"

using namespace qvl;

namespace {

class MonitorCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        IniFile(App.ProgramIniPath).writeString("Options", "CheckInv", "1");
        ASSERT_TRUE(test::loadSampleDrive(folder));
        startProgram();
    }
    // The main window and the monitoring window as the program entry makes them.
    void startProgram()
    {
        main.reset();
        main = std::make_unique<TMain>();
        main->setCommandAvailable(main->MonChart, true);
        CreateMonitoringWindow(*main);
    }
    QStringList catalogueCaptions() const
    {
        const IniFile info(App.TypeInfoIniPath);
        return ReadMonitorCatalogue(info, Model.CurrentInverter.TypeForm, App.LanguageCode).Captions;
    }

    test::ProgramFolder folder;
    std::unique_ptr<TMain> main;
};

TEST_F(MonitorCommands, TheSampleTypesItemsAreInEveryRow)
{
    ASSERT_NE(Monitoring, nullptr);
    const QStringList captions = catalogueCaptions();
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_TRUE(Monitoring->MonItemsAvailable);
    EXPECT_TRUE(main->MonChart->isEnabled());
    for (QComboBox *box : Monitoring->AryMonName) {
        QStringList items;
        for (int k = 0; k < box->count(); ++k)
            items << box->itemText(k);
        EXPECT_EQ(items, captions);
    }
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join(u'|').toStdString();

    MonChartClick(*main);
    EXPECT_TRUE(Monitoring->isVisible());
    EXPECT_TRUE(main->MonitorWindow.Showing());
    EXPECT_FALSE(main->Monitor->menuAction()->isEnabled());
    Monitoring->close();
    EXPECT_FALSE(Monitoring->isVisible());
    EXPECT_TRUE(main->Monitor->menuAction()->isEnabled());
}

TEST_F(MonitorCommands, SettingsSurviveARestartWithKeepMonitorSetup)
{
    QVLOption.MonKeep.init(true);
    Monitoring->AryMonName[0]->setCurrentIndex(3);
    Monitoring->AryMonNameChange(0);
    Monitoring->AryPlus[0]->setText("-7");
    Monitoring->AryPlusExit(0);
    MonChartClick(*main);
    Monitoring->close();

    startProgram();
    EXPECT_EQ(Monitoring->AryMonName[0]->currentIndex(), 3);
    EXPECT_EQ(Monitoring->AryPlus[0]->text(), "-7");
    EXPECT_EQ(Monitoring->MonOffset[0], -7);
}

TEST_F(MonitorCommands, ReloadReadsTheCatalogueAndSettingsAgain)
{
    Monitoring->AryMonName[1]->setCurrentIndex(5);
    Monitoring->AryMonNameChange(1);
    Monitoring->FormDeactivate();
    Monitoring->AryMonName[1]->setCurrentIndex(0);
    ReloadMonitorCatalogue();
    EXPECT_EQ(Monitoring->AryMonName[1]->currentIndex(), 5);
    EXPECT_EQ(Monitoring->AryMonName[1]->count(), catalogueCaptions().size());

    // Settings of another CPU version are not restored.
    Model.CurrentInverter.CpuVer = "V100";
    ReloadMonitorCatalogue();
    EXPECT_EQ(Monitoring->AryMonName[1]->currentIndex(), 1);
}

} // namespace
