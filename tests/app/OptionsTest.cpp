/*
 * Checks how the options form moves settings between the program ini and its controls. Typically a
 * test writes an ini, calls LoadOptions, looks at the controls, calls FormClose and reads the file
 * back. QVLOption, App and Access are global objects, so a test that changes a mode flag has to
 * put it back. The member password goes through ReadMemberPassword and a secret store that the
 * test folder controls, and file type registration follows LoadOptions and the check box at once.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "state/AppState.h"
#include "platform/FileTypeRegistration.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

class Options : public ::testing::Test {
protected:
    // Starts without a stored ini, so LoadOptions falls back to defaults unless the test writes
    // its own file.
    void SetUp() override { QFile::remove(App.ProgramIniPath); }
    // A new object for each call, so a check after FormClose does not depend on what an earlier
    // object has read.
    IniFile ini() const { return IniFile(App.ProgramIniPath); }
    test::ProgramFolder folder;
};

TEST_F(Options, FirstRunGivesTheDefaultsAndTheCloseWritesEveryStoredKey)
{
    QVLOption.LoadOptions();
    EXPECT_TRUE(QVLOption.StartLang.Checked());
    EXPECT_TRUE(QVLOption.TypCapChk.Checked());
    EXPECT_FALSE(QVLOption.ParaShipment.Checked());
    EXPECT_EQ(QVLOption.UndoMaxSet.Position, 10);
    EXPECT_EQ(QVLOption.LedDispTime.Position, 260);
    EXPECT_EQ(QVLOption.PNCellC, 0xE0FFFF);
    // Shown with two decimals but stored in hundredths: the close below writes this 1.00 as
    // MonMode2Multi=100.
    EXPECT_EQ(QVLOption.Edit9, "1.00");

    QVLOption.FormClose();
    const QStringList keys = ini().readSection("Options");
    // The exact count catches a key that is added or dropped; the message then lists the keys
    // found.
    EXPECT_EQ(keys.size(), 51) << keys.join(",").toStdString();
    for (const char *absent : {"Password", "URL", "DF"})
        EXPECT_FALSE(keys.contains(absent)) << absent;
    struct Written {
        const char *key;
        const char *value;
    };
    // Colours are stored as decimal numbers: MNCC 14745599 is the 0xE0FFFF checked above.
    const Written written[] = {
        {"CheckInvTyp", "1"}, {"MemberLogin", "0"}, {"Eeprom", "1"},     {"Shipment", "0"},
        {"UndoMax", "10"},    {"MonBack", "16777215"}, {"MNCC", "14745599"}, {"MCVCC", "65535"},
        {"MWC", "8421504"},   {"MonMode2Multi", "100"}, {"Userid", ""},
    };
    // The fallback "missing" tells an absent key from one stored empty, as Userid is here.
    for (const Written &w : written)
        EXPECT_EQ(ini().readString("Options", w.key, "missing").toStdString(), w.value) << w.key;
}

TEST_F(Options, StoredValuesAndOlderColourKeysAreRead)
{
    folder.write("QARVELT.ini", "[Options]\r\nCheckLang=0\r\nShipment=1\r\nUndoMax=25\r\nMCC=255\r\n"
                                "MBC=abc\r\nPanelTime1=x\r\nMonMode2Multi=150\r\nCheckInvTyp=0\r\n");
    QVLOption.LoadOptions();
    EXPECT_FALSE(QVLOption.StartLang.Checked());
    EXPECT_TRUE(QVLOption.ParaShipment.Checked());
    EXPECT_EQ(QVLOption.UndoMaxSet.Position, 25);
    EXPECT_EQ(QVLOption.LastUndoMax, 25);
    EXPECT_EQ(QVLOption.PSCellC, 255);               // older key MCC
    EXPECT_EQ(QVLOption.PNCellC, 0xE0FFFF);          // not a number: default
    EXPECT_EQ(QVLOption.LedDispTime.Position, 260);
    // MonMode2Multi=150 divided by 100.
    EXPECT_EQ(QVLOption.Edit9, "1.50");
    EXPECT_TRUE(QVLOption.TypCapChk.Checked());      // checked at every start
    QVLOption.FormClose();
    // The close stores the colour under the current key MSCC, so the 255 read from MCC is carried
    // over.
    EXPECT_EQ(ini().readInteger("Options", "MSCC", -1), 255);
    // With both keys present the current one wins: 16 from MSCC, not 255 from MCC.
    folder.write("QARVELT.ini", "[Options]\r\nMSCC=16\r\nMCC=255\r\n");
    QVLOption.LoadOptions();
    EXPECT_EQ(QVLOption.PSCellC, 16);
}

TEST_F(Options, WithoutTheLastDriveOfferedTheLinkIsCheckedAtLoad)
{
    // No port answers in the test folder: the check fails and switches the
    // drive commands off, which shows that it ran.
    folder.write("QARVELT.ini", "[Options]\r\nCheckInv=0\r\n[Ports]\r\nCOM1=/nonexistent/tty\r\n");
    // Enabled beforehand, since a command that was already off would prove nothing.
    SharedActions::instance().DownLoad->setEnabled(true);
    QVLOption.LoadOptions();
    EXPECT_FALSE(SharedActions::instance().DownLoad->isEnabled());
}

TEST_F(Options, MemberLoginIsShownOffAndEveryCloseWritesZero)
{
    // A stored 1 has no effect: the box loads unchecked and disabled, and the close replaces the 1
    // with 0.
    folder.write("QARVELT.ini", "[Options]\r\nMemberLogin=1\r\n");
    QVLOption.LoadOptions();
    EXPECT_FALSE(QVLOption.MemberLogin.Checked());
    EXPECT_FALSE(QVLOption.MemberLogin.Enabled);
    QVLOption.FormClose();
    EXPECT_EQ(ini().readString("Options", "MemberLogin"), "0");
}

TEST_F(Options, AMaintenanceCodeDoesNotReachTheFile)
{
    folder.write("QARVELT.ini", "[Options]\r\nMainte=0\r\n");
    QVLOption.LoadOptions();
    Access.MaintenanceMode = true;
    // While MaintenanceMode is on, the checked box is not stored and Mainte keeps its 0.
    QVLOption.SUMode.setChecked(true);
    QVLOption.FormClose();
    EXPECT_EQ(ini().readString("Options", "Mainte"), "0");
    // Same box state, but with the mode off the close writes 1, so the flag alone decides. This
    // also resets the global for later tests.
    Access.MaintenanceMode = false;
    QVLOption.FormClose();
    EXPECT_EQ(ini().readString("Options", "Mainte"), "1");
}

TEST_F(Options, CheckBoxHandlersRunOnRealChangesOnlyAlsoFromCode)
{
    int clicks = 0;
    QVLOption.ParaShipment.OnClick = [&] { ++clicks; };
    // The box is already unchecked, so setting false is no change and the handler stays silent.
    QVLOption.ParaShipment.setChecked(false);
    EXPECT_EQ(clicks, 0);
    QVLOption.ParaShipment.setChecked(true);
    EXPECT_EQ(clicks, 1);
    // Moved away from their defaults so that the reset to 30 and 0xFFFFFF can be seen.
    QVLOption.ComSpMarg.Position = 77;
    QVLOption.PSCellC = 1;
    // Unchecking the box from code is a real change from true to false, hence the second click.
    QVLOption.DefBtnClick();                 // the shipment column goes at once
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(QVLOption.ParaShipment.Checked());
    EXPECT_EQ(QVLOption.ComSpMarg.Position, 30);
    EXPECT_EQ(QVLOption.PSCellC, 0xFFFFFF);
}

TEST_F(Options, ThePasswordLivesInTheSecretStoreNeverInTheIni)
{
    folder.write("QARVELT.ini", "[Options]\r\nPassword=old-clear\r\n");
    IniFile file = ini();
    // Written by an earlier version: moved into the store as it is found.
    EXPECT_EQ(ReadMemberPassword(file), "old-clear");
    EXPECT_FALSE(ini().valueExists("Options", "Password"));
    // Exactly one entry: the value was moved, not copied beside another.
    EXPECT_EQ(folder.secrets.secrets.values(), QStringList{"old-clear"});
    QVLOption.Password = "s3cret";
    QVLOption.FormClose();
    EXPECT_EQ(ReadMemberPassword(file), "s3cret");
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
    QFile f(App.ProgramIniPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Searches the raw bytes, so the password would be found under any key or section.
    EXPECT_FALSE(f.readAll().contains("s3cret"));
}

// Without a secret store the password lasts for the run: the user hears it
// once, when the credentials change, and a clear value leaves the ini.
TEST_F(Options, WithoutASecretStoreThePasswordIsNotKeptAndTheUserIsToldOnce)
{
    // The same Userid as set on the form below, so the first close sees an unchanged login.
    folder.write("QARVELT.ini", "[Options]\r\nUserid=me\r\nPassword=old-clear\r\n");
    folder.secrets.available = false;
    IniFile file = ini();
    QVLOption.Userid = "me";
    QVLOption.Password = ReadMemberPassword(file); // as the main window fills it
    EXPECT_EQ(QVLOption.Password, "old-clear");
    // The clear value leaves the ini even though no store can take it; from here it is held in
    // memory only.
    EXPECT_FALSE(ini().valueExists("Options", "Password"));
    QVLOption.FormClose();                           // nothing about the login changed
    EXPECT_TRUE(folder.boxes.shown.isEmpty());

    QVLOption.Password = "new-one";
    QVLOption.FormClose();
    // An assertion that stops the test, because the next line indexes the first box.
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_TRUE(folder.boxes.shown[0].request.text.contains("password"));
    EXPECT_EQ(ReadMemberPassword(file), "new-one"); // for the rest of the run
    // A changed user name is a change of the login too, yet the message is not repeated.
    QVLOption.Userid = "someone else";
    QVLOption.FormClose();
    EXPECT_EQ(folder.boxes.shown.size(), 1);
    QFile f(App.ProgramIniPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("new-one"));
    EXPECT_FALSE(bytes.contains("old-clear"));
}

// A keyring left locked at the start: the password cannot be shown, and an
// OK in the Options with the field as it was removes nothing from the store,
// even when the keyring is unlocked by then. A password typed is kept.
TEST_F(Options, ALockedKeyringAtTheStartLosesNoPassword)
{
    IniFile file = ini();
    // Stored while the keyring is still open, so there is something to lose.
    ASSERT_TRUE(WriteMemberPassword(file, "kept"));
    folder.secrets.locked = true;
    QVLOption.Userid = "me";
    QVLOption.Password = ReadMemberPassword(file); // as the main window fills it
    // The locked store gives an empty string after one unlock prompt, the same value as for no
    // password at all.
    EXPECT_EQ(QVLOption.Password, "");
    EXPECT_EQ(folder.secrets.unlockPrompts, 1);
    folder.secrets.unlockAccepted = true; // the next prompt is answered
    // The field is still as it was read, so the close must not take the empty text as a wish to
    // delete.
    QVLOption.FormClose();
    EXPECT_EQ(ReadMemberPassword(file), "kept");
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join('|').toStdString();

    QVLOption.Password = "new-one";
    QVLOption.FormClose();
    EXPECT_EQ(ReadMemberPassword(file), "new-one");
    // Again an empty field, but now it replaces a password that was known, so the entry is
    // removed.
    QVLOption.Password = "";
    QVLOption.FormClose();
    EXPECT_TRUE(folder.secrets.secrets.isEmpty()) << "a password the user saw and cleared goes";
}

// Adds the switch that registration depends on. The base SetUp runs first, so these tests also
// begin without an ini and get the default for RegistFile.
class FileTypes : public Options {
protected:
    // Registration is for a program that opens the file it is given.
    void SetUp() override
    {
        Options::SetUp();
        App.OpensFileArgument = true;
    }
    // The MIME package that registration writes; it exists only while the claim is the program's
    // own.
    QString ours() const
    {
        return FileTypeRegistration::dataHome() + "/mime/packages/" + FileTypeRegistration::packageFileName();
    }
    // The desktop entry written together with the package; the tests expect both to appear and
    // disappear as a pair.
    QString entry() const
    {
        return FileTypeRegistration::dataHome() + "/applications/" + FileTypeRegistration::desktopFileName();
    }
};

TEST_F(FileTypes, RegistersWhenFreeAndRemovesOnlyItsOwn)
{
    QVLOption.LoadOptions();                         // RegistFile defaults to 1
    EXPECT_TRUE(QFile::exists(ours()));
    EXPECT_TRUE(QFile::exists(entry()));
    EXPECT_EQ(FileTypeRegistration::currentOwner(), FileTypeRegistration::Owner::Ours);
    // Unchecking removes both files at once, without waiting for FormClose.
    QVLOption.FileRegist.setChecked(false);
    EXPECT_FALSE(QFile::exists(ours()));
    EXPECT_FALSE(QFile::exists(entry()));
}

TEST_F(FileTypes, NothingIsRegisteredWhileAGivenFileIsNotOpenedAndAnEarlierRegistrationGoes)
{
    QVLOption.LoadOptions();                         // registered while the switch is on
    ASSERT_EQ(FileTypeRegistration::currentOwner(), FileTypeRegistration::Owner::Ours);
    App.OpensFileArgument = false;
    // Loading again with the switch off withdraws the registration made by the first load.
    QVLOption.LoadOptions();
    EXPECT_TRUE(QVLOption.FileRegist.Checked());     // the option itself is kept
    EXPECT_FALSE(QFile::exists(ours()));
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_EQ(FileTypeRegistration::currentOwner(), FileTypeRegistration::Owner::None);
}

TEST_F(FileTypes, AnotherProgramsClaimIsLeftAlone)
{
    // A package of another name that claims *.qvl; currentOwner has to find it by its content. The
    // write helper takes a path relative to the folder, hence the conversion.
    const QString theirs = FileTypeRegistration::dataHome() + "/mime/packages/other.xml";
    folder.write(QDir(folder.path()).relativeFilePath(theirs),
                 "<mime-info><mime-type type=\"application/x-other\"><glob pattern=\"*.qvl\"/></mime-type>"
                 "</mime-info>");
    QVLOption.LoadOptions();
    EXPECT_FALSE(QFile::exists(ours()));
    EXPECT_EQ(FileTypeRegistration::currentOwner(), FileTypeRegistration::Owner::Other);
    // Switching the option off deletes only the program's own files, so the foreign package
    // survives.
    QVLOption.FileRegist.setChecked(false);
    EXPECT_TRUE(QFile::exists(theirs));
}

} // namespace
