/*
 * Checks how the messages of the program are read from the language file and what start-up does
 * when that file is missing, short or without messages. Messages are numbered by their position in
 * the General section, counted from 0, so the first test holds the shipped file to an unbroken
 * order. The other tests each prepare a file in their own program folder, set the language and
 * then create the parameters object, whose FormCreate does the loading. The outcome is read from
 * the message list, the shared App and Model state, the recorded boxes and the log.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "state/AppState.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "support/ProgramFolder.h"

using namespace qvl;
using qvl::test::ProgramFolder;

namespace {

// The shipped language file: messages are found by position, so one missing
// or misplaced line shifts every later number.
TEST(ShippedLanguageFile, HoldsEveryMessageInOrderWithoutGapsOrEmptyTexts)
{
    const IniFile lang(QStringLiteral(QVL_DATA_DIR "/lng/English.ini"));
    const auto general = lang.readSectionValues("General");
    // Stops the test when the list is short, since the positions looked up below go as far as 85.
    ASSERT_GE(general.size(), 162);
    for (int i = 0; i < general.size(); ++i) {
        // Position i must hold key i + 1: entry 0 is Message1 and entry 85 is Message86.
        EXPECT_EQ(general[i].first, QStringLiteral("Message%1").arg(i + 1));
        EXPECT_FALSE(general[i].second.isEmpty()) << "message " << i;
    }
    struct Given {
        int n;
        const char *text;
    };
    const Given given[] = {
        {0, "Confirmation"},
        {2, "Usable serial port is not found."},
        {3, "Communication cannot be established.."},
        {85, "QARVELT is closed."},
    };
    for (const Given &g : given)
        EXPECT_EQ(general[g.n].second.toStdString(), g.text) << "message " << g.n;

    const IniFile prog(QStringLiteral(QVL_DATA_DIR "/QARVELT.ini"));
    EXPECT_EQ(prog.readSection("Language"), QStringList({"English"}));
}

class LanguageFile : public ::testing::Test {
protected:
    // The language paths have to be set before create, because FormCreate reads the file they
    // point to.
    void SetUp() override { setLanguage("English"); }
    TParameters *create()
    {
        TParameters *p = NewParameters();
        p->FormCreate();
        return p;
    }
    ProgramFolder folder;
};

TEST_F(LanguageFile, ShippedFileGivesTheCaptionAndTheInvalidInputText)
{
    TParameters *p = create();
    EXPECT_FALSE(App.StartupAbort);
    EXPECT_EQ(Model.MsgBoxCaption, "Confirmation");
    // The text used for wrong input is taken from position 67 of the list.
    EXPECT_EQ(Model.InvalidInputMessage, p->Messages[67]);
    EXPECT_EQ(p->ParaDat.RowCount(), 3000);
    EXPECT_EQ(p->UPara.RowCount(), 3000);
    EXPECT_DOUBLE_EQ(p->ParaDatColRatio, 1.0 / 19);
    EXPECT_DOUBLE_EQ(p->UParaColRatio, 1.0 / 11);
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
    EXPECT_TRUE(loggedLines().isEmpty());
}

TEST_F(LanguageFile, AnAbortedStartUpLeavesTheDesignSizesAndShowsNothing)
{
    // Set before create, so FormCreate finds the abort already requested. UPara then keeps 1200
    // rows instead of growing to 3000, which shows that the set-up was skipped.
    App.StartupAbort = true;
    TParameters *p = create();
    EXPECT_EQ(p->ParaDat.RowCount(), 3000);
    EXPECT_EQ(p->UPara.RowCount(), 1200);
    EXPECT_TRUE(p->Messages.isEmpty());
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
}

TEST_F(LanguageFile, PositionNotKeyNameMakesTheNumberAndAShiftIsLoggedOnce)
{
    folder.write("lng/English.ini", "[General]\r\nMessage1=Caption\r\nMessage3=third\r\nMessage2=second\r\n"
                                    "Message4=\r\n");
    TParameters *p = create();
    EXPECT_EQ(p->Messages, QStringList({"Caption", "third", "second", ""}));
    // Position 1 holds the line named Message3, so that text is returned; the key name has no say.
    EXPECT_EQ(Msg(1), "third");
    EXPECT_EQ(Msg(3), "");          // an empty value is an empty message, not "-"
    EXPECT_EQ(Msg(40), "");         // beyond the list
    const QStringList log = loggedLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("Message2")) << log[0].toStdString();
    // Loading the same shifted file again must not add a second line to the log.
    create();
    EXPECT_EQ(loggedLines().size(), 1);
}

TEST_F(LanguageFile, AShortListFallsBackToEnglishForTheCaptionInvalidInputAndClosingTexts)
{
    // With two messages, positions 67 and 85 lie beyond the list. These have built-in English
    // texts, while any other position out of range, such as 86, gives an empty text.
    folder.write("lng/English.ini", "[General]\r\nMessage1=Bevestiging\r\nMessage2=x\r\n");
    create();
    EXPECT_EQ(Model.MsgBoxCaption, "Bevestiging");
    EXPECT_EQ(Model.InvalidInputMessage, "Data is incorrect.");
    EXPECT_EQ(Msg(85), "QARVELT is closed.");
    EXPECT_EQ(Msg(86), "");
}

TEST_F(LanguageFile, MissingFileAsksForAnotherAndCancelEndsTheStartUp)
{
    QFile::remove(folder.file("lng/English.ini"));
    // SetUp already set the paths while the file was there, so they are worked out again after its
    // removal.
    setLanguage("English");
    create();
    EXPECT_TRUE(App.StartupAbort);
    // No answer was prepared for the file dialog, which counts as cancelling. The first box
    // reports the missing file and the second the closing; both texts are built in, since no
    // message could be loaded.
    ASSERT_EQ(folder.boxes.shown.size(), 2);
    EXPECT_EQ(folder.boxes.shown[0].request.text, "Not found Language data file.");
    EXPECT_EQ(folder.boxes.shown[0].request.caption, "Confirmation");
    EXPECT_EQ(folder.boxes.shown[0].request.icon, MsgIcon::Warning);
    EXPECT_EQ(folder.boxes.shown[1].request.text, "QARVELT is closed.");
    ASSERT_EQ(folder.boxes.fileRequests.size(), 1);
    EXPECT_EQ(folder.boxes.fileRequests[0].folder, App.LangFolder);
    EXPECT_TRUE(folder.boxes.fileRequests[0].filter.startsWith("Language Data (*.ini)|*.ini"));
}

TEST_F(LanguageFile, AFileChosenElsewhereReplacesTheLanguagePathsForEveryLaterRead)
{
    QFile::remove(folder.file("lng/English.ini"));
    folder.write("elsewhere/Mine.ini", "[General]\r\nMessage1=Mine\r\n[Main]\r\nForm=My caption\r\n");
    setLanguage("English");
    // The answer must be waiting before create, which asks for the file while it runs.
    folder.boxes.fileAnswers = {folder.file("elsewhere/Mine.ini")};
    TParameters *p = create();
    EXPECT_FALSE(App.StartupAbort);
    // The folder changes along with the file path, so later lookups such as LangText read the
    // chosen file; a key it lacks gives the default passed in.
    EXPECT_EQ(App.LangFolder, folder.file("elsewhere"));
    EXPECT_EQ(App.LangIniPath, folder.file("elsewhere/Mine.ini"));
    EXPECT_EQ(p->Messages, QStringList({"Mine"}));
    EXPECT_EQ(LangText("Main", "Form", "QARVELT"), "My caption");
    EXPECT_EQ(LangText("Main", "Missing", "English default"), "English default");
}

TEST_F(LanguageFile, AFileWithoutMessagesIsRefused)
{
    // The General section exists but is empty. Such a file ends the start-up with one box holding
    // both sentences, and the column ratio of 0 shows that the table set-up was not reached.
    folder.write("lng/English.ini", "[General]\r\n[Main]\r\nForm=x\r\n");
    TParameters *p = create();
    EXPECT_TRUE(App.StartupAbort);
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_EQ(folder.boxes.shown[0].request.text, "Selected Language data file is not valid.\nQARVELT is closed.");
    EXPECT_TRUE(p->Messages.isEmpty());
    EXPECT_EQ(p->ParaDatColRatio, 0.0);
}

TEST_F(LanguageFile, LanguageFilesAreFoundWithoutRegardToCase)
{
    QFile::rename(folder.file("lng/English.ini"), folder.file("lng/ENGLISH.INI"));
    // Called again after the renaming, so that the search by name meets the upper-case file.
    setLanguage("English");
    EXPECT_EQ(App.LanguageCode, "Eng");
    create();
    EXPECT_FALSE(App.StartupAbort);
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
}

} // namespace
