// The main window's first activation after a start-up that found the
// simulated drive: the chosen multi-rating and time unit go into the table,
// table and drive are compared when the link is checked, and the capacity
// rules follow the values; a start from a file leaves all of this out.

#include <QComboBox>
#include <QPushButton>
#include <QGuiApplication>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "DriveProfile.h"
#include "SimulatedDrive.h"
#include "state/AppState.h"
#include "app/ProgramEntry.h"
#include "app/QVL_Main.h"
#include "app/QVL_Top.h"
#include "comm/CommState.h"
#include "identify/AulTimeUnit.h"
#include "model/Datas.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "support/ProgramFolder.h"
#include "table/QVL_ParaTable.h"

using namespace qvl;

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class ScriptedAul final : public AulTimeUnitDialog {
public:
    AulTimeUnitAnswer ask(const AulTimeUnitQuestion &q) override
    {
        asked.append(q);
        return {choice, 0};
    }
    int choice = 0;
    QList<AulTimeUnitQuestion> asked;
};

// The KX120 sample's simulated drive of capacity `capacity`, started and
// served as COM1 of the program ini.
std::unique_ptr<drivesim::SimulatedDrive> startDriveOnCom1(test::ProgramFolder &folder, drivesim::TypeTable &table,
                                                           const char *capacity)
{
    QString error;
    EXPECT_TRUE(table.load(folder.file("dat/KX120_V101"), &error)) << error.toStdString();
    auto drive = std::make_unique<drivesim::SimulatedDrive>(drivesim::DriveConfig(), table);
    drivesim::IdentityProfile profile;
    profile.capacity = QLatin1String(capacity);
    EXPECT_TRUE(drivesim::applyIdentity(*drive, table, profile, &error)) << error.toStdString();
    EXPECT_TRUE(drive->start(&error)) << error.toStdString();
    test::pointCom1At(drive->portPath());
    return drive;
}

TEST(FirstActivation, PutsTheChosenMultiRatingIntoTheTableAndComparesItWithTheDriveWhenTheLinkIsChecked)
{
    struct Case {
        const char *name;
        const char *checkInv;  // at the activation; null: no such key
        bool openedWithFile;
        int questions;         // the multi-rating question shown
        const char *aul;       // the table's 0311 afterwards
        const char *carrier;   // Default of 0300, set by the capacity rules of 0311
    };
    const Case cases[] = {
        // The link is checked: the drive (HD) differs from the choice (ND);
        // the table takes the drive's value and its rules.
        {"link checked", "0", false, 1, "1", "120"},
        // The last drive is offered: no link, the choice and its rules.
        {"no link", "1", false, 0, "2", "40"},
        // A start from a file: the table keeps its values.
        {"from a file", "0", true, 0, "1", "120"},
        // No key: the last drive is not offered, as the start-up form reads
        // it, so the link is checked as with "0".
        {"no key", nullptr, false, 1, "1", "120"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ProgramFolder folder;
        drivesim::TypeTable table;
        const std::unique_ptr<drivesim::SimulatedDrive> drivePtr = startDriveOnCom1(folder, table, "-0.75");
        ASSERT_FALSE(::testing::Test::HasFailure());
        drivesim::SimulatedDrive &drive = *drivePtr;

        // The start-up finds the drive (HD); the user chooses ND.
        std::unique_ptr<TMain> main;
        {
            test::FormDriver driver({[](Ttype &f) {
                EXPECT_EQ(f.I_CapaForm->currentText(), "-0.75");
                EXPECT_EQ(f.I_AULForm->currentIndex(), 0);
                test::choose(f, f.I_AULForm, "ND (normal duty, 120% 60 s)");
                f.OkBtn->click();
            }});
            main = CreateProgramWindows({"qarvelt"});
            ASSERT_EQ(driver.formsShown(), 1);
        }
        ASSERT_FALSE(App.StartupAbort);
        EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
        // The program asks through the main window's dialog.
        EXPECT_EQ(aulTimeUnitDialog(), main->AulDialog.get());
        ASSERT_EQ(GetParaValueText("0311"), "1");

        ScriptedAul scripted;
        scripted.choice = 2; // the table takes the drive's value
        setAulTimeUnitDialog(&scripted);
        if (c.checkInv)
            IniFile(App.ProgramIniPath).writeString("Options", "CheckInv", QLatin1String(c.checkInv));
        else
            IniFile(App.ProgramIniPath).deleteKey("Options", "CheckInv");
        App.OpenedWithFile = c.openedWithFile;
        drive.clearRequests();

        main->FormActivate();

        EXPECT_EQ(App.MainActivationStage, 2);
        ASSERT_EQ(scripted.asked.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(scripted.asked[0].Kind, 1);
            EXPECT_EQ(scripted.asked[0].TableValue, "2");
            EXPECT_EQ(scripted.asked[0].DriveValue, 1);
        }
        EXPECT_EQ(GetParaValueText("0311"), c.aul);
        EXPECT_EQ(Model.Parameters->ParaDat.Cells(PD::Default, FindParameterIndex("0300") + 1), c.carrier);
        EXPECT_EQ(drive.requests().isEmpty(), c.checkInv && QLatin1String(c.checkInv) == QLatin1String("1"));
        EXPECT_EQ(Link.CommPortOpen, 0);
        // A later activation checks the link again (when the last drive is
        // not offered) and leaves no port open either.
        const int before = static_cast<int>(drive.requests().size());
        main->FormActivate();
        EXPECT_EQ(drive.requests().size() > before, !c.checkInv || QLatin1String(c.checkInv) == QLatin1String("0"));
        EXPECT_EQ(Link.CommPortOpen, 0);
        setAulTimeUnitDialog(nullptr);
        main.reset();
        drive.stop();
    }
}

TEST(FirstActivation, TheMainWindowShownWithoutFocusStillShowsAndFillsTheTable)
{
    test::ProgramFolder folder;
    drivesim::TypeTable table;
    const std::unique_ptr<drivesim::SimulatedDrive> drive = startDriveOnCom1(folder, table, "-0.4");
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::unique_ptr<TMain> main;
    {
        test::FormDriver driver({[](Ttype &f) { f.OkBtn->click(); }});
        main = CreateProgramWindows({"qarvelt"});
        ASSERT_EQ(driver.formsShown(), 1);
    }
    ASSERT_FALSE(App.StartupAbort);
    ASSERT_NE(Parameter, nullptr);
    ScriptedAul keep;
    keep.choice = 2;
    setAulTimeUnitDialog(&keep);
    // A desktop that never gives the new window the focus.
    QObject::disconnect(qApp, &QGuiApplication::focusWindowChanged, main.get(), nullptr);
    QObject::disconnect(qApp, &QGuiApplication::focusWindowChanged, Parameter, nullptr);

    main->show();
    // The table window comes with the main window, and with it the table
    // commands the main window forwards.
    EXPECT_TRUE(Parameter->isVisible());
    EXPECT_FALSE(main->ParameterEditor->isEnabled());
    EXPECT_TRUE(main->PopSlct2->isEnabled());
    EXPECT_TRUE(main->PopFind2->isEnabled());
    // Once the start-up is over, the first activation's work is done.
    EXPECT_TRUE(QTest::qWaitFor([] { return App.MainActivationStage == 2; }, 10000));
    const ParaTable &t = Parameter->Table;
    EXPECT_EQ(t.StringGrid1.Cells(GridCol::ComNo, 0), Msg(22));
    EXPECT_GT(t.StringGrid1.RowCount(), 200);
    EXPECT_EQ(t.StringGrid1.Cells(GridCol::ComNo, 1), "0000");
    EXPECT_EQ(t.StringGrid1.Cells(GridCol::Title, 1), "F000");
    EXPECT_EQ(t.StringGrid1.Cells(GridCol::Name, 1), "Operation panel frequency");
    EXPECT_EQ(Parameter->StringGrid1->model()->rowCount(), t.StringGrid1.RowCount() - 1);
    EXPECT_EQ(Link.CommPortOpen, 0);
    // A focus that arrives later is no second first activation.
    const int before = static_cast<int>(keep.asked.size());
    QTest::qWait(50);
    EXPECT_EQ(static_cast<int>(keep.asked.size()), before);
    setAulTimeUnitDialog(nullptr);
    main.reset();
    drive->stop();
}

} // namespace
