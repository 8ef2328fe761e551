// PC tools: which tools a drive type offers and what PC_TOOL.xml says of
// them, the faults of that file, and running a tool: its file dialog, the
// folder it remembers per language, the parameter-list merge and the
// workbook handed to the spreadsheet launcher.

#include <QDir>
#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "files/PcTools.h"
#include "platform/IniFile.h"
#include "support/RecordingSpreadsheetLauncher.h"

using namespace qvl;
using qvl::test::FilesFolder;
using qvl::test::paraNo;

namespace {

const QString kTypeFolder = "KXB2A_V100";
const QString kTypeName = "KXB2(A)(V100)";

// The three kinds, each with English and German texts.
const QStringList kThreeTools = {
    R"(<Tool Name="Sheet" Type="1">)",
    R"( <Property Name="MENU_ENG">Sheet...</Property>)",
    R"( <Property Name="MENU_DEU">Blatt...</Property>)",
    R"( <Property Name="MACRO_ENG">Sheet.Run</Property>)",
    R"( <Property Name="FILE_ENG">ignored.xlsm</Property>)",
    R"(</Tool>)",
    R"(<Tool Name="Fixed" Type="2">)",
    R"( <Property Name="MENU_ENG">Fixed</Property>)",
    R"( <Property Name="MACRO_ENG">Fixed.Run</Property>)",
    R"( <Property Name="FILE_ENG">fixed.xlsx</Property>)",
    R"( <Property Name="FILE_DEU">fest.xlsx</Property>)",
    R"(</Tool>)",
    R"(<Tool Name="List" Type="3">)",
    R"( <Property Name="MENU_ENG">List...</Property>)",
    R"( <Property Name="menu_eng">wrong case</Property>)",
    R"( <Note Name="MENU_ENG">not a property</Note>)",
    R"(</Tool>)",
};

class PcToolsTest : public ::testing::Test {
protected:
    // The current type names these tools as PC_TOOL1_NAME, PC_TOOL2_NAME, ...
    // (an empty name leaves its number out).
    void offer(const QStringList &names)
    {
        QStringList paraNos = test::identityParaNos();
        for (int i = 0; i < names.size(); ++i)
            if (!names[i].isEmpty())
                paraNos << paraNo(QString("PC_TOOL%1_NAME").arg(i + 1), "", names[i]);
        f.m.writeType(kTypeFolder, kTypeName, paraNos);
    }
    void describe(const QStringList &tools)
    {
        f.m.write("PC_TOOL.xml", QStringList{R"(<?xml version="1.0" encoding="UTF-8"?>)", "<PcTools>"} + tools +
                                     QStringList{"</PcTools>"});
    }
    // Offers the three tools and reads them.
    void threeTools()
    {
        offer({"Sheet", "Fixed", "List"});
        describe(kThreeTools);
        PcToolListRead();
        ASSERT_EQ(PcTools.PcToolList.size(), 3);
    }
    const PcToolXmlInf &tool(int k) const { return PcTools.PcToolList.at(k); }
    QStringList names() const
    {
        QStringList s;
        for (const PcToolXmlInf &t : PcTools.PcToolList)
            s << t.ToolName;
        return s;
    }
    // Runs a tool; the next file dialog answers `chosen` (empty: Cancel).
    void run(int k, const QString &chosen)
    {
        boxes().clear();
        boxes().fileAnswers = {chosen};
        PcToolRun(k, dialog, [this](const QString &path) { merged << path; });
    }
    QString iniFolder(const QString &tool, const QString &lang = "ENG") const
    {
        return IniFile(App.ProgramIniPath).readString(tool, "PATH_" + lang, "<none>");
    }
    QString touch(const QString &relative)
    {
        f.m.write(relative, QByteArray("x"));
        return f.m.path(relative);
    }
    ScriptedMessageService &boxes() { return f.boxes(); }

    FilesFolder f;
    test::RecordingSpreadsheetLauncher launcher;
    FileDialogRequest dialog{.title = "Open"};
    QStringList merged;
};

TEST_F(PcToolsTest, ReadsEachNamedToolWithItsKindTextsAndFolder)
{
    IniFile(App.ProgramIniPath).writeString("List", "PATH_ENG", f.m.path("lists"));
    threeTools();
    EXPECT_EQ(names(), (QStringList{"Sheet", "Fixed", "List"}));

    EXPECT_EQ(tool(0).ToolType, 1);
    EXPECT_EQ(tool(0).MenuCaption, "Sheet...");
    EXPECT_EQ(tool(0).MacroName, "Sheet.Run");
    // Only a fixed-workbook tool takes its workbook's name.
    EXPECT_EQ(tool(0).WorkbookFile, "");
    EXPECT_EQ(tool(1).ToolType, 2);
    EXPECT_EQ(tool(1).WorkbookFile, "fixed.xlsx");
    // Property names match exactly, and only Property elements count.
    EXPECT_EQ(tool(2).ToolType, 3);
    EXPECT_EQ(tool(2).MenuCaption, "List...");
    EXPECT_EQ(tool(2).MacroName, "");

    // The folder: the program folder unless the program ini keeps one.
    EXPECT_EQ(tool(0).Folder, App.AppDir);
    EXPECT_EQ(tool(2).Folder, f.m.path("lists"));
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(PcToolsTest, ToolNumbersRunFromOneWithoutAGap)
{
    describe(kThreeTools);
    struct Case {
        const char *name;
        QStringList offered;
        QStringList read;
    };
    const Case cases[] = {
        {"tools 1 and 3: only 1", {"Sheet", "", "List"}, {"Sheet"}},
        {"no tool 1: none", {"", "Fixed"}, {}},
        {"the same name twice: two entries", {"List", "List"}, {"List", "List"}},
    };
    for (const Case &c : cases) {
        offer(c.offered);
        PcToolListRead();
        EXPECT_EQ(names(), c.read) << c.name;
        EXPECT_TRUE(boxes().shown.isEmpty()) << c.name;
    }
    EXPECT_EQ(tool(0).MenuCaption, tool(1).MenuCaption);
}

TEST_F(PcToolsTest, TextsAndWorkbookFollowTheLanguage)
{
    offer({"Sheet", "Fixed"});
    describe(kThreeTools);
    struct Case {
        QString language;
        QString sheetCaption, sheetMacro, fixedFile;
    };
    const Case cases[] = {
        {"English", "Sheet...", "Sheet.Run", "fixed.xlsx"},
        {"Deutsch", "Blatt...", "", "fest.xlsx"},
        // A language without its own properties: empty texts.
        {"Francais", "", "", ""},
    };
    for (const Case &c : cases) {
        setLanguage(c.language);
        PcToolListRead();
        ASSERT_EQ(PcTools.PcToolList.size(), 2) << c.language.toStdString();
        EXPECT_EQ(tool(0).MenuCaption, c.sheetCaption);
        EXPECT_EQ(tool(0).MacroName, c.sheetMacro);
        EXPECT_EQ(tool(1).WorkbookFile, c.fixedFile);
    }
    EXPECT_EQ(PcToolLanguageKey(), "FRA");
}

TEST_F(PcToolsTest, ALaterElementOfTheSameNameSetsWhatItHoldsAgain)
{
    offer({"Sheet"});
    describe(kThreeTools + QStringList{R"(<Other Name="Sheet" Type="2">)",
                                       R"( <Property Name="MACRO_ENG">Later.Run</Property>)", "</Other>"});
    PcToolListRead();
    ASSERT_EQ(PcTools.PcToolList.size(), 1);
    EXPECT_EQ(tool(0).ToolType, 2);
    EXPECT_EQ(tool(0).MacroName, "Later.Run");
    EXPECT_EQ(tool(0).MenuCaption, "Sheet...");
}

TEST_F(PcToolsTest, WithoutPcToolXmlOneMessageAndNoTools)
{
    offer({"Sheet", "List"});
    PcToolListRead();
    EXPECT_TRUE(PcTools.PcToolList.isEmpty());
    EXPECT_EQ(boxes().texts(), QStringList{Msg(132)});
    EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Warning);

    // A type that offers none does not look for the file.
    boxes().clear();
    offer({});
    PcToolListRead();
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(PcToolsTest, AFaultyFileEndsTheReadingWithTheToolsReadBefore)
{
    const QStringList first = {R"(<Tool Name="A" Type="3"><Property Name="MENU_ENG">A</Property></Tool>)"};
    struct Case {
        const char *name;
        QStringList second; // the element of tool B
        QString routine;    // the caption; empty: the message box caption
        QString contains;
        QStringList read;
    };
    const Case cases[] = {
        {"element without Name", {R"(<Tool Type="3"/>)"}, "TMain::PclPctAdd", "\"Name\"", {}},
        {"no Type", {R"(<Tool Name="B"/>)"}, "TMain::PclPctAdd", "\"Type\"", {"A"}},
        {"Type not a number", {R"(<Tool Name="B" Type="x1"/>)"}, "TMain::PclPctAdd", "\"x1\"", {"A"}},
        {"Type beyond 16 bits", {R"(<Tool Name="B" Type="65537"/>)"}, "TMain::PclPctAdd", "\"65537\"", {"A"}},
        {"Property without Name", {R"(<Tool Name="B" Type="1"><Property>x</Property></Tool>)"}, "TMain::PclPctAdd",
         "\"Name\"", {"A"}},
        {"matching Property without text",
         {R"(<Tool Name="B" Type="1"><Property Name="MACRO_ENG"> </Property></Tool>)"}, "TMain::PclPctAdd",
         "MACRO_ENG", {"A"}},
    };
    offer({"A", "B", "C"});
    for (const Case &c : cases) {
        boxes().clear();
        // Tool C is described and never reached.
        describe(first + c.second + QStringList{R"(<Tool Name="C" Type="3"/>)"});
        PcToolListRead();
        EXPECT_EQ(names(), c.read) << c.name;
        ASSERT_EQ(boxes().shown.size(), 1) << c.name;
        const MessageRequest &box = boxes().shown[0].request;
        EXPECT_EQ(box.caption, c.routine) << c.name;
        EXPECT_EQ(box.icon, MsgIcon::Error) << c.name;
        EXPECT_TRUE(box.text.contains(c.contains)) << c.name << ": " << box.text.toStdString();
    }

    // Not well-formed: the path, a blank line and the parser's reason.
    boxes().clear();
    f.m.write("PC_TOOL.xml", QByteArray("<PcTools><Tool Name=\"A\" Type=\"3\"></PcTools>"));
    PcToolListRead();
    EXPECT_TRUE(PcTools.PcToolList.isEmpty());
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().shown[0].request.text.startsWith(f.m.path("PC_TOOL.xml") + "\n\n"));
    EXPECT_EQ(boxes().shown[0].request.caption, Msg(0));
    EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Warning);
}

TEST_F(PcToolsTest, AListToolMergesTheChosenFileAndRemembersItsFolderPerLanguage)
{
    threeTools();
    QDir().mkpath(f.m.path("lists"));
    const QString list = touch("lists/my list.pcl");
    run(2, list);
    EXPECT_EQ(merged, QStringList{list});
    // The dialog: the program folder, the pattern, the language file's filter
    // (the built-in one here), the first filter; the title stays.
    ASSERT_EQ(boxes().fileRequests.size(), 1);
    const FileDialogRequest &asked = boxes().fileRequests[0];
    EXPECT_EQ(asked.folder, App.AppDir + "/");
    EXPECT_EQ(asked.fileName, "*.pcl");
    EXPECT_EQ(asked.filter, "PCL Files (*.pcl)|*.pcl");
    EXPECT_EQ(asked.filterIndex, 1);
    EXPECT_EQ(asked.title, "Open");
    EXPECT_TRUE(launcher.opened.isEmpty());

    EXPECT_EQ(tool(2).Folder, f.m.path("lists"));
    EXPECT_EQ(iniFolder("List"), f.m.path("lists"));
    // The next dialog starts there, and so does the next list read.
    run(2, QString());
    EXPECT_EQ(boxes().fileRequests[0].folder, f.m.path("lists") + "/");
    PcToolListRead();
    EXPECT_EQ(tool(2).Folder, f.m.path("lists"));

    // Another language has its own folder: the program folder.
    setLanguage("Deutsch");
    PcToolListRead();
    EXPECT_EQ(tool(2).Folder, App.AppDir);
    run(2, QString());
    EXPECT_EQ(boxes().fileRequests[0].folder, App.AppDir + "/");
}

TEST_F(PcToolsTest, AFolderThatIsGoneStartsTheDialogInTheProgramFolder)
{
    IniFile(App.ProgramIniPath).writeString("Sheet", "PATH_ENG", f.m.path("gone"));
    threeTools();
    EXPECT_EQ(tool(0).Folder, f.m.path("gone"));
    run(0, QString());
    ASSERT_EQ(boxes().fileRequests.size(), 1);
    EXPECT_EQ(boxes().fileRequests[0].folder, App.AppDir + "/");
    EXPECT_EQ(boxes().fileRequests[0].fileName, "*.xls*");
    EXPECT_EQ(boxes().fileRequests[0].filter, "Excel Files (*.xls;*.xlsm)|*.xls;*.xlsm");
}

TEST_F(PcToolsTest, ACancelledDialogDoesNothing)
{
    IniFile(App.ProgramIniPath).writeString("List", "PATH_ENG", f.m.path("lists"));
    threeTools();
    const QByteArray ini = f.bytes(App.ProgramIniPath);
    // The list tool, the picked workbook, and the fixed workbook that is missing.
    for (int k : {2, 0, 1}) {
        const QString folder = tool(k).Folder;
        run(k, QString());
        EXPECT_EQ(boxes().fileRequests.size(), 1) << k;
        EXPECT_TRUE(boxes().shown.isEmpty()) << k;
        EXPECT_EQ(tool(k).Folder, folder) << k;
    }
    EXPECT_TRUE(merged.isEmpty());
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_EQ(f.bytes(App.ProgramIniPath), ini);
}

TEST_F(PcToolsTest, TheLauncherGetsExactlyThePickedWorkbookAndTheUserTheMacro)
{
    threeTools();
    QDir().mkpath(f.m.path("books"));
    // Characters a shell would act on are part of the name, nothing more.
    const QString book = touch("books/it's a $(book); `x`.xlsm");
    run(0, book);
    EXPECT_EQ(launcher.opened, QStringList{book});
    EXPECT_TRUE(merged.isEmpty());
    ASSERT_EQ(boxes().shown.size(), 1);
    const MessageRequest &box = boxes().shown[0].request;
    EXPECT_TRUE(box.text.startsWith(book + "\n\n")) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith("\nSheet.Run")) << box.text.toStdString();
    EXPECT_EQ(box.icon, MsgIcon::Information);
    EXPECT_EQ(iniFolder("Sheet"), f.m.path("books"));

    // A picked file that does not exist: its path and message 133, nothing opened.
    launcher.opened.clear();
    run(0, f.m.path("books/missing.xlsm"));
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_EQ(boxes().texts(), QStringList{f.m.path("books/missing.xlsm") + "\n\n" + Msg(133)});
}

TEST_F(PcToolsTest, AWorkbookTheDesktopCannotOpenIsReported)
{
    threeTools();
    launcher.succeeds = false;
    const QString book = touch("book.xlsm");
    run(0, book);
    EXPECT_EQ(launcher.opened, QStringList{book});
    // Said so, and no macro named.
    EXPECT_EQ(boxes().texts(), QStringList{book + "\n\nNo spreadsheet program opened the workbook."});
}

TEST_F(PcToolsTest, TheFixedWorkbookOpensWithoutADialogAndStaysInItsFolder)
{
    threeTools();
    const QString fixed = touch("fixed.xlsx");
    run(1, QString());
    EXPECT_EQ(launcher.opened, QStringList{fixed});
    EXPECT_TRUE(boxes().fileRequests.isEmpty());
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().shown[0].request.text.endsWith("\nFixed.Run"));

    // Missing in the tool's folder: the user picks one; the fixed name stays.
    QFile::remove(fixed);
    launcher.opened.clear();
    const QString picked = touch("other.xlsm");
    run(1, picked);
    EXPECT_EQ(boxes().fileRequests.size(), 1);
    EXPECT_EQ(launcher.opened, QStringList{picked});
    EXPECT_EQ(tool(1).WorkbookFile, "fixed.xlsx");

    // A name that leads out of the tool's folder is not opened.
    QDir().mkpath(f.m.path("tools"));
    IniFile(App.ProgramIniPath).writeString("Fixed", "PATH_ENG", f.m.path("tools"));
    describe(QStringList{R"(<Tool Name="Fixed" Type="2"><Property Name="FILE_ENG">../other.xlsm</Property></Tool>)"});
    offer({"Fixed"});
    PcToolListRead();
    ASSERT_EQ(tool(0).Folder, f.m.path("tools"));
    launcher.opened.clear();
    run(0, QString());
    EXPECT_EQ(boxes().fileRequests.size(), 1);
    EXPECT_TRUE(launcher.opened.isEmpty());
}

TEST_F(PcToolsTest, AToolThatPcToolXmlDoesNotDescribeOpensNothing)
{
    offer({"Unknown"});
    describe(kThreeTools);
    PcToolListRead();
    ASSERT_EQ(PcTools.PcToolList.size(), 1);
    EXPECT_EQ(tool(0).ToolType, 0);
    EXPECT_EQ(tool(0).MenuCaption, "");
    run(0, f.m.path("x.xlsm"));
    EXPECT_TRUE(boxes().fileRequests.isEmpty());
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_EQ(boxes().texts(), QStringList{"Unknown\n\n" + Msg(134)});
    // An index without a tool does nothing.
    run(5, f.m.path("x.xlsm"));
    EXPECT_TRUE(boxes().shown.isEmpty());
}

TEST_F(PcToolsTest, AToolNameThatWouldBreakTheProgramIniIsNotWrittenThere)
{
    offer({"Evil]&#13;&#10;[Options"});
    describe({R"(<Tool Name="Evil]&#13;&#10;[Options" Type="3"/>)"});
    PcToolListRead();
    ASSERT_EQ(PcTools.PcToolList.size(), 1);
    const QByteArray ini = f.bytes(App.ProgramIniPath);
    QDir().mkpath(f.m.path("lists"));
    run(0, touch("lists/a.pcl"));
    EXPECT_EQ(merged.size(), 1);
    // Remembered for the run, but the ini keeps its sections.
    EXPECT_EQ(tool(0).Folder, f.m.path("lists"));
    EXPECT_EQ(f.bytes(App.ProgramIniPath), ini);
}

} // namespace
