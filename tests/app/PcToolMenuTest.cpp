// The PC-tool items of the Tools menu on the sample types: built after the
// fixed items from the shipped PC_TOOL.xml, rebuilt for another type without
// duplicates or left-overs, and run: the list tool merges the shipped sample
// list into the table, the fixed-workbook tool hands the shipped workbook to
// the spreadsheet launcher.

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

#include "app/PcToolMenu.h"
#include "app/QVL_Main.h"
#include "files/PcTools.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"
#include "support/RecordingSpreadsheetLauncher.h"
#include "table/QVL_ParaTable.h"

using namespace qvl;

namespace {

// Drives PclPctAdd against a real main window and table, with recorders in place of message boxes,
// file dialogs and the spreadsheet program. SetUp loads one type's parameters, wires the table to
// the window and notes the menu before any tool is added. The tests then build the menu, sometimes
// after useType has switched type, and read it back through toolItems or trigger an entry found by
// item. ToolsFixedCount is the shared boundary between the fixed entries and the tools.
class PcToolMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage("English");
        // The folders and the inverter have to be in place before the loaders below run.
        useType("KX120_V101", "V101");
        NewParameters()->FormCreate();
        LoadInvTable();
        LoadCapFile();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-built fixture.
        ASSERT_TRUE(InitUParaTable());
        Model.DispLastIndex = Model.UserParaLastIndex;
        I_TypeFormSet();
        I_TypeNoSet();

        main = std::make_unique<TMain>();
        table = new TParameter(main.get());
        main->connectTableWindow(table);
        table->InitParaTable(true, true, false);
        // Taken while the menu holds only its fixed items; after a PclPctAdd it would count tools
        // as fixed.
        main->ToolsFixedCount = static_cast<int>(main->option->actions().size());
        // The list holds pointers, so comparing against it later proves that the same actions
        // survived, not just equal captions.
        fixedItems = main->option->actions();
    }

    // Switches only the paths and the inverter's identity. The parameters and the table loaded in
    // SetUp stay as they were.
    void useType(const QString &dir, const QString &cpu)
    {
        App.TypeFolder = folder.file("dat/" + dir);
        App.CapFolder = App.TypeFolder;
        App.TypeInfoIniPath = App.TypeFolder + "/Info.ini";
        inverter &inv = Model.CurrentInverter;
        inv.TypeForm = dir.startsWith("KX120") ? "KX120" : "KX90(A)";
        inv.CpuVer = cpu;
        inv.CapaForm = dir.startsWith("KX120") ? "-0.4" : "-20P4";
    }

    // The items after the fixed ones: "-" for the separator, else the caption.
    QStringList toolItems() const
    {
        QStringList s;
        const QList<QAction *> all = main->option->actions();
        // Starts at the boundary, so with a count of 0 the fixed items would be listed too.
        for (qsizetype i = main->ToolsFixedCount; i < all.size(); ++i)
            s << (all[i]->isSeparator() ? QString("-") : all[i]->text());
        return s;
    }
    QAction *item(const QString &caption) const
    {
        // The caption must match in full, dots included; without a match the result is null, so
        // callers assert before triggering.
        for (QAction *a : main->option->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    QString value(const QString &comNo) const
    {
        // Row 0 holds no parameter, so index 8 is read from row 9.
        return Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex(comNo) + 1);
    }

    // Members are destroyed in reverse order, so the window goes before the launcher and the
    // folder.
    test::ProgramFolder folder;
    test::RecordingSpreadsheetLauncher launcher;
    std::unique_ptr<TMain> main;
    TParameter *table = nullptr;
    QList<QAction *> fixedItems;
};

TEST_F(PcToolMenu, TheTypesToolsFollowTheFixedItemsAndARebuildReplacesThem)
{
    PclPctAdd(*main, *main->option);
    EXPECT_EQ(toolItems(), (QStringList{"-", "Parameter Sheet...", "Setup Sheet", "Import Parameter List..."}));
    const QList<QAction *> all = main->option->actions();
    EXPECT_EQ(all.mid(0, main->ToolsFixedCount), fixedItems);
    EXPECT_EQ(all[main->ToolsFixedCount]->objectName(), "Separator");
    for (int k = 0; k < 3; ++k) {
        // The separator takes the first place after the fixed items, so tool k sits at count + 1 +
        // k and carries k as its data.
        EXPECT_EQ(all[main->ToolsFixedCount + 1 + k]->data().toInt(), k);
        EXPECT_TRUE(all[main->ToolsFixedCount + 1 + k]->objectName().isEmpty());
    }

    // Again for the same type: the same items, once.
    PclPctAdd(*main, *main->option);
    EXPECT_EQ(toolItems().size(), 4);

    // A type with one tool, then one without any: the fixed items stay.
    useType("KX120_V100", "V100");
    PclPctAdd(*main, *main->option);
    EXPECT_EQ(toolItems(), (QStringList{"-", "Import Parameter List..."}));
    useType("KX90A_V200", "V200");
    PclPctAdd(*main, *main->option);
    // Without tools the separator goes as well.
    EXPECT_TRUE(toolItems().isEmpty());
    EXPECT_EQ(main->option->actions(), fixedItems);
    EXPECT_TRUE(PcTools.PcToolList.isEmpty());
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join('|').toStdString();
}

TEST_F(PcToolMenu, ARebuildBeforeTheFixedCountIsTakenKeepsTheFixedItems)
{
    main->ToolsFixedCount = 0;
    PclPctAdd(*main, *main->option);
    PclPctAdd(*main, *main->option);
    const QList<QAction *> all = main->option->actions();
    // One separator and three tools; a second build that piled up would give 8.
    ASSERT_EQ(all.size(), fixedItems.size() + 4);
    EXPECT_EQ(all.mid(0, fixedItems.size()), fixedItems);
}

TEST_F(PcToolMenu, TheListToolMergesTheChosenListIntoTheTable)
{
    PclPctAdd(*main, *main->option);
    QAction *import = item("Import Parameter List...");
    ASSERT_TRUE(import);
    // Were the value already 50, the check after the import would prove nothing.
    ASSERT_NE(value("0009"), "50");

    // Cancelled: nothing changes.
    folder.boxes.fileAnswers = {QString()};
    import->trigger();
    EXPECT_EQ(table->Table.EditCount, 0);
    EXPECT_EQ(IniFile(App.ProgramIniPath).readString("ListImport", "PATH_ENG"), "");

    folder.boxes.fileAnswers = {folder.file("KX120_Sample.pcl")};
    import->trigger();
    // The cancelled request counts too.
    EXPECT_EQ(folder.boxes.fileRequests.size(), 2);
    EXPECT_EQ(folder.boxes.fileRequests.last().fileName, "*.pcl");
    EXPECT_EQ(main->OpenDialog1.filter, "PCL Files (*.pcl)|*.pcl");
    EXPECT_EQ(value("0008"), "6000");
    EXPECT_EQ(value("0009"), "50");
    EXPECT_EQ(value("0010"), "50");
    EXPECT_GT(table->Table.EditCount, 0);
    // Only the folder of the chosen list is remembered, without the file name.
    EXPECT_EQ(IniFile(App.ProgramIniPath).readString("ListImport", "PATH_ENG"), folder.path());
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join('|').toStdString();
}

TEST_F(PcToolMenu, TheFixedWorkbookToolOpensTheShippedWorkbook)
{
    PclPctAdd(*main, *main->option);
    QAction *setup = item("Setup Sheet");
    ASSERT_TRUE(setup);
    setup->trigger();
    EXPECT_TRUE(folder.boxes.fileRequests.isEmpty());
    EXPECT_EQ(launcher.opened, QStringList{folder.file("SetupSheet.xlsx")});
    // Asserted because the next check indexes the first box.
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_TRUE(folder.boxes.shown[0].request.text.endsWith("\nSetupSheet.Start"));
}

} // namespace
