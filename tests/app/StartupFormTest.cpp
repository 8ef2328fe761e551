// The start-up form driven through its widgets: what it offers, the
// remembered choice, the language rules, the failures that end the start-up,
// and the commit of OK and Cancel.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "state/AppState.h"
#include "app/QVL_Main.h"
#include "app/QVL_Top.h"
#include "comm/CommState.h"
#include "support/FakePort.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/IniFile.h"
#include "support/ProgramFolder.h"

using namespace qvl;
using qvl::test::choose;

// Drives a Ttype over the files of a ProgramFolder: a test prepares the ini or the installed
// types, runs FormShowed, works the widgets and then checks the form, the program-wide App, Model,
// MainData and Link, and the ini on disk. FormShowed has to run before anything is chosen, since
// it fills the lists. Message boxes are collected by the ProgramFolder and compared as data. The
// cases that stand for New create a TMain before the form; the others run without one.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Returns the texts in display order, so one comparison catches a missing, extra or misplaced
// entry.
QStringList items(const QComboBox *box)
{
    QStringList l;
    for (int i = 0; i < box->count(); ++i)
        l.append(box->itemText(i));
    return l;
}

// The folder is rebuilt for each test. The helper writeIni writes QARVELT.ini into it while ini()
// reads App.ProgramIniPath; both must name the same file or the checks would look at the wrong
// one.
class StartupForm : public ::testing::Test {
protected:
    // The shipped ini plus the given lines (CR LF added).
    void writeIni(const QStringList &lines)
    {
        // The [Options] section is left open at the end, so lines given before the first section
        // header belong to it: CheckInv=1 followed by [Default] is an option. Each call replaces
        // the whole ini.
        QByteArray b = "[Language]\r\nEnglish=1\r\n[Options]\r\nDF=\\dat\r\n";
        for (const QString &l : lines)
            b += l.toLatin1() + "\r\n";
        folder.write("QARVELT.ini", b);
    }
    IniFile ini() const { return IniFile(App.ProgramIniPath); }

    // Not the SetUp that gtest calls by itself: a test calls it once the ini and the folder are
    // ready. The language box is enabled or disabled before FormShowed so that the form already
    // finds it in that state.
    std::unique_ptr<Ttype> setUp(bool langEnabled = true)
    {
        auto form = std::make_unique<Ttype>();
        form->LangForm->setEnabled(langEnabled);
        form->FormShowed();
        return form;
    }

    test::ProgramFolder folder;
};

TEST_F(StartupForm, AFirstStartOffersTheFirstEntriesWithTheirChoices)
{
    // No writeIni comes before this, so the form runs on the ini that the ProgramFolder brings
    // along.
    auto form = setUp();
    EXPECT_FALSE(App.StartupAbort);
    EXPECT_EQ(items(form->LangForm), QStringList{"English"});
    EXPECT_EQ(form->LangForm->currentIndex(), 0);
    EXPECT_EQ(items(form->I_TypeForm), (QStringList{"KX120", "KX90(A)"}));
    // The number lists run parallel to the type entries: "90" belongs to "KX90(A)" at index 1.
    EXPECT_EQ(form->Lists.I_TypeNo, (QStringList{"120", "90"}));
    EXPECT_EQ(form->Lists.I_AreaNo, (QStringList{"1", "1"}));
    EXPECT_EQ(form->I_TypeForm->currentText(), "KX120");
    EXPECT_EQ(items(form->I_CpuForm), (QStringList{"V101", "V100"}));
    EXPECT_EQ(form->I_CpuForm->currentText(), "V101");
    EXPECT_EQ(items(form->I_CapaForm), (QStringList{"-0.4", "-0.75", "-1.5", "-2.2", "-3.7"}));
    EXPECT_EQ(form->I_CapaForm->currentText(), "-0.4");
    EXPECT_EQ(form->I_AULForm->currentIndex(), 0);
    EXPECT_EQ(form->I_TimeUnitForm->currentIndex(), 0);

    // At start-up: no Cancel, OK at the bottom, the drive search offered.
    EXPECT_EQ(form->OkBtn->pos(), QPoint(268, 287));
    EXPECT_FALSE(form->CancelBtn->isVisibleTo(form.get()));
    EXPECT_TRUE(form->OkBtn->isEnabled());
    EXPECT_TRUE(form->SearchBtn->isEnabled());
    // The centring check of the remembered-choice test is worked out from this rectangle.
    EXPECT_EQ(form->geometry(), QRect(25, 25, 358, 327));
    // Without a member-site address the login is switched off in the ini.
    EXPECT_EQ(ini().readString("Options", "MemberLogin"), "0");
    // Nothing remembered: the drive search ran and found no port.
    EXPECT_EQ(folder.boxes.texts(), test::kNoPortSearchBoxes);

    // Escape does not close a form that offers no Cancel.
    form->reject();
    // QDialog calls reject for Escape. Neither a result nor a [Default] section may come of it.
    EXPECT_EQ(form->Result, Ttype::ResultNone);
    EXPECT_FALSE(ini().sectionExists("Default"));
}

TEST_F(StartupForm, TheRowsOfMultiRatingAndTimeUnitFollowTheChosenType)
{
    // A type with time-unit choices but no multi-rating.
    const QString root = folder.file("dat");
    // Copying a type and then dropping its multi-rating lines gives a combination that the shipped
    // types used here do not have.
    test::copyType(root, "KX120_V101", "KX120", "KX130_V101", "KX130");
    QByteArray xml = test::readBytes(root + "/KX130_V101/type.xml");
    QByteArrayList kept;
    // Works line by line and drops a whole line, so it relies on no other entry sharing a line
    // with a multi-rating one.
    for (const QByteArray &line : xml.split('\n'))
        if (!line.contains("\"AUL"))
            kept.append(line);
    test::writeBytes(root + "/KX130_V101/type.xml", kept.join('\n'));

    struct Case {
        const char *type, *cpu, *capa;
        QStringList aul;       // empty: row hidden
        QStringList timeUnit;  // empty: row hidden
        int timeLabelTop;
    };
    // Capacity and CPU both narrow the choices: "-3.7" leaves HD alone, and V100 drops LD and the
    // time units. Without a multi-rating row the time-unit label moves up by 44, from 278 to 234.
    // The last row repeats the first to prove that the label moves back down. The label position
    // in rows without time units is not checked.
    const Case cases[] = {
        {"KX120", "V101", "-0.4",
         {"HD (heavy duty, 150% 60 s)", "ND (normal duty, 120% 60 s)", "LD (light duty, 110% 60 s)"},
         {"0.1 s", "0.01 s"},
         278},
        {"KX120", "V101", "-3.7", {"HD (heavy duty, 150% 60 s)"}, {"0.1 s", "0.01 s"}, 278},
        {"KX120", "V100", "-0.4", {"HD (heavy duty, 150% 60 s)", "ND (normal duty, 120% 60 s)"}, {}, 278},
        {"KX90(A)", "V200", "-20P4", {}, {}, 278},
        {"KX130", "V101", "-0.4", {}, {"0.1 s", "0.01 s"}, 234},
        {"KX120", "V101", "-0.4",
         {"HD (heavy duty, 150% 60 s)", "ND (normal duty, 120% 60 s)", "LD (light duty, 110% 60 s)"},
         {"0.1 s", "0.01 s"},
         278},
    };
    // One form serves all rows, because the point is how the rows change when the type changes,
    // not only how they look at first.
    auto form = setUp();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.cpu + " " + c.capa);
        // The order matters: the CPUs offered depend on the type, and the capacities on the CPU,
        // as "-3.7" is there with V101 but not with V100.
        choose(*form, form->I_TypeForm, c.type);
        choose(*form, form->I_CpuForm, c.cpu);
        choose(*form, form->I_CapaForm, c.capa);
        EXPECT_EQ(form->I_AULForm->isVisibleTo(form.get()), !c.aul.isEmpty());
        EXPECT_EQ(form->Label_AUL->isVisibleTo(form.get()), !c.aul.isEmpty());
        EXPECT_EQ(form->I_AULForm->isEnabled(), !c.aul.isEmpty());
        if (!c.aul.isEmpty()) {
            EXPECT_EQ(items(form->I_AULForm), c.aul);
            EXPECT_EQ(form->Label_AUL->text(), "Multi-rating");
        }
        EXPECT_EQ(form->I_TimeUnitForm->isVisibleTo(form.get()), !c.timeUnit.isEmpty());
        if (!c.timeUnit.isEmpty()) {
            EXPECT_EQ(items(form->I_TimeUnitForm), c.timeUnit);
            // These are the numbers behind the entries, in the same order, so index 1 stands for
            // "2".
            EXPECT_EQ(form->I_TimeUnitNo, (QStringList{"1", "2"}));
            EXPECT_EQ(form->Label_TimeUnit->y(), c.timeLabelTop);
            EXPECT_EQ(form->I_TimeUnitForm->y(), c.timeLabelTop + 18);
        }
    }
}

TEST_F(StartupForm, TheRememberedChoiceIsOfferedWhileItIsInstalled)
{
    // A row expects either one warning, the boxes of the drive search, or no box at all.
    struct Case {
        const char *name;
        QStringList ini;
        const char *type, *cpu, *capa;
        int aulIndex;
        int timeUnitIndex; // -1: no time-unit choices
        const char *box;   // expected box text, or nullptr
        bool searched;     // no usable last selection: the drive search ran
    };
    // The indexes only have to be present for the choice to count as remembered. InvCpuNo=1 would
    // mean V100, yet the row that names V101 ends up on V101. The section header comes first here,
    // so CheckInv must be placed ahead of this list to stay in [Options].
    const QStringList known = {"[Default]", "InvTypeNo=0", "InvFormNo=1", "InvCpuNo=1"};
    // Where the remembered drive is gone, the form falls back to the first entries but still uses
    // the remembered multi-rating: InvAULNo=2 selects index 1. With the option off, numbers 3 and
    // 2 are ignored and both indexes stay 0. The warning joins the labels as type, CPU in
    // brackets, then capacity.
    const Case cases[] = {
        {"remembered V100",
         QStringList{"CheckInv=1"} + known + QStringList{"InvType=KX120", "InvForm=-0.75", "InvCpu=V100", "InvAULNo=2"},
         "KX120", "V100", "-0.75", 1, -1, nullptr, false},
        {"remembered V101 with both choices",
         QStringList{"CheckInv=1"} + known +
             QStringList{"InvType=KX120", "InvForm=-0.75", "InvCpu=V101", "InvAULNo=3", "InvTimeUnitNo=2"},
         "KX120", "V101", "-0.75", 2, 1, nullptr, false},
        {"capacity no longer offered",
         QStringList{"CheckInv=1"} + known + QStringList{"InvType=KX120", "InvForm=-3.7", "InvCpu=V100", "InvAULNo=2"},
         "KX120", "V101", "-0.4", 1, 0, "Not found the Last Inverter data file.\nKX120(V100)-3.7", false},
        {"type no longer installed",
         QStringList{"CheckInv=1"} + known + QStringList{"InvType=KX200", "InvForm=-1", "InvCpu=V1"}, "KX120",
         "V101", "-0.4", 0, 0, "Not found the Last Inverter data file.\nKX200(V1)-1", false},
        {"option off",
         QStringList{"CheckInv=0"} + known +
             QStringList{"InvType=KX90(A)", "InvForm=-20P7", "InvCpu=V200", "InvAULNo=3", "InvTimeUnitNo=2"},
         "KX120", "V101", "-0.4", 0, 0, nullptr, true},
        {"nothing remembered", QStringList{"CheckInv=1"}, "KX120", "V101", "-0.4", 0, 0, nullptr, true},
        {"a text missing: first entries, remembered values",
         QStringList{"CheckInv=1"} + known + QStringList{"InvType=KX120", "InvCpu=V100", "InvAULNo=2", "InvTimeUnitNo=2"},
         "KX120", "V101", "-0.4", 1, 1, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes appear while setUp runs, so the previous row's must be cleared before it.
        folder.boxes.clear();
        writeIni(c.ini);
        auto form = setUp();
        EXPECT_FALSE(App.StartupAbort);
        EXPECT_EQ(form->I_TypeForm->currentText(), c.type);
        EXPECT_EQ(form->I_CpuForm->currentText(), c.cpu);
        EXPECT_EQ(form->I_CapaForm->currentText(), c.capa);
        EXPECT_EQ(form->I_AULForm->currentIndex(), c.aulIndex);
        if (c.timeUnitIndex >= 0) {
            EXPECT_EQ(form->I_TimeUnitForm->currentIndex(), c.timeUnitIndex);
        } else {
            // V100 has no time units, so the box must be hidden and its index means nothing.
            EXPECT_FALSE(form->I_TimeUnitForm->isVisibleTo(form.get()));
        }
        if (c.box) {
            ASSERT_EQ(folder.boxes.shown.size(), 1);
            // For a box of 300 by 120 over the form of 358 by 327, the offsets are (358 - 300) / 2
            // = 29 and (327 - 120) / 2 = 103, rounded down, added to the form's corner at 25, 25.
            const MessageRequest &r = folder.boxes.shown[0].request;
            EXPECT_EQ(r.text, c.box);
            EXPECT_EQ(r.caption, "Confirmation");
            EXPECT_EQ(r.icon, MsgIcon::Warning);
            // Centred over the form.
            EXPECT_EQ(r.placement.place(QSize(300, 120)), QPoint(25 + 29, 25 + 103));
        } else if (c.searched) {
            EXPECT_EQ(folder.boxes.texts(), test::kNoPortSearchBoxes);
        } else {
            EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
        }
    }
}

TEST_F(StartupForm, TheLanguageFollowsTheOptionAndARememberedNumberOutsideTheListTakesTheFirst)
{
    // The second language is the English file with one message changed, so the caption in Model
    // tells which file was loaded. It is written once and serves all rows.
    QByteArray german = test::readBytes(folder.file("lng/English.ini"));
    german.replace("Message1=Confirmation", "Message1=Bestaetigung");
    folder.write("lng/Deutsch.ini", german);

    struct Case {
        const char *checkLang; // nullptr: key absent
        int langNo;
        bool newRoad;          // the main window has completed the start-up
        int shown;
        const char *language;
        const char *caption;
    };
    // With CheckLang absent the two results part: the list shows English at 0 while Deutsch is in
    // effect. CheckLang=0 gives English at start-up, but Deutsch once the main window has
    // completed it. With two languages, 5 and -1 both lie outside 0 to 1 and give the first.
    const Case cases[] = {
        {"1", 1, false, 1, "Deutsch", "Bestaetigung"},
        {"0", 1, false, 0, "English", "Confirmation"},
        {"0", 1, true, 1, "Deutsch", "Bestaetigung"},
        {nullptr, 1, false, 0, "Deutsch", "Bestaetigung"},
        {"1", 5, false, 0, "English", "Confirmation"},
        {"1", -1, false, 0, "English", "Confirmation"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.checkLang ? c.checkLang : "absent") << " LangNo " << c.langNo
                                        << (c.newRoad ? " New" : ""));
        // Built by hand because writeIni lists English alone. The order in [Language] makes
        // English number 0 and Deutsch number 1.
        QByteArray ini = "[Language]\r\nEnglish=1\r\nDeutsch=1\r\n[Options]\r\n";
        if (c.checkLang)
            ini += QByteArray("CheckLang=") + c.checkLang + "\r\n";
        ini += "[Default]\r\nLangNo=" + QByteArray::number(c.langNo) + "\r\n";
        folder.write("QARVELT.ini", ini);
        std::unique_ptr<TMain> main;
        if (c.newRoad) {
            // Has to exist with StartUp set before the form is set up. Being owned by the row, it
            // is gone before the next one, which may stand for a first start again.
            main = std::make_unique<TMain>();
            main->StartUp = true;
        }
        auto form = setUp();
        // The list stays complete in every row, even where the remembered number is refused.
        EXPECT_EQ(items(form->LangForm), (QStringList{"English", "Deutsch"}));
        EXPECT_EQ(form->LangForm->currentIndex(), c.shown);
        EXPECT_EQ(App.LanguageName, c.language);
        EXPECT_EQ(Model.MsgBoxCaption, c.caption);
    }
}

TEST_F(StartupForm, FailuresOfTheSetUpEndTheStartUpWithoutCommitting)
{
    struct Case {
        const char *name;
        std::function<void(test::ProgramFolder &)> damage;
        const char *text;
        const char *caption;
    };
    // A null text means that only the caption is compared, here the name of the step that failed.
    const Case cases[] = {
        {"no type installed",
         [](test::ProgramFolder &f) { QDir(f.file("dat")).removeRecursively(); },
         "Not found Inverter data file.\nQARVELT is closed.", "Confirmation"},
        {"a type number without its value",
         [](test::ProgramFolder &f) {
             test::editFile(f.file("dat/KX90A_V200/type.xml"), "Property=\"Type\" Value=\"90\"", "Property=\"Type\"");
         },
         nullptr, "Ttype::I_TypeNoSet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each row keeps the damage from reaching the next one. The box
        // count below is taken from this folder, not from the fixture's.
        test::ProgramFolder fresh;
        // The damage must be done before FormShowed, which reads the types.
        c.damage(fresh);
        auto form = std::make_unique<Ttype>();
        form->FormShowed();
        EXPECT_TRUE(App.StartupAbort);
        // The form ends with neither OK nor Cancel, so App.StartupAbort is the sign that the
        // start-up failed.
        EXPECT_EQ(form->Result, Ttype::ResultNone);
        ASSERT_EQ(fresh.boxes.shown.size(), 1) << fresh.boxes.texts().join("|").toStdString();
        if (c.text) {
            EXPECT_EQ(fresh.boxes.shown[0].request.text, c.text);
        }
        EXPECT_EQ(fresh.boxes.shown[0].request.caption, c.caption);
        EXPECT_FALSE(IniFile(App.ProgramIniPath).sectionExists("Default"));
        // Together with the ini check above this shows that a failed set-up leaves both the saved
        // and the current choice empty.
        EXPECT_TRUE(Model.CurrentInverter.TypeForm.isEmpty());
    }
}

TEST_F(StartupForm, OkCommitsTheChoiceIntoTheIdentityThePathsAndTheIni)
{
    // The foreign key Extra stands in [Default] so that the commit can be seen to keep it and its
    // place.
    writeIni({"[File]", "BmpPath=", "[Default]", "Extra=kept"});
    auto form = setUp();
    // CPU and capacity come before multi-rating and time unit, because changing one of the former
    // takes the latter back to their first entries.
    choose(*form, form->I_CpuForm, "V101");
    choose(*form, form->I_CapaForm, "-1.5");
    choose(*form, form->I_AULForm, "ND (normal duty, 120% 60 s)");
    choose(*form, form->I_TimeUnitForm, "0.01 s");
    form->OkBtn->click();

    EXPECT_EQ(form->Result, Ttype::ResultOk);
    const inverter &inv = Model.CurrentInverter;
    EXPECT_EQ(inv.TypeForm, "KX120");
    EXPECT_EQ(inv.TypeIndex, 0);
    EXPECT_EQ(inv.TypeNo, "120");
    EXPECT_EQ(inv.AreaNo, "1");
    EXPECT_EQ(inv.CapaForm, "-1.5");
    EXPECT_EQ(inv.CapaIndex, 2);
    // Index and number are different things: "-1.5" is the third entry, so its index is 2 while
    // its number is "3".
    EXPECT_EQ(inv.CapaNo, "3");
    EXPECT_EQ(inv.CapaArea, "0");
    EXPECT_EQ(inv.CpuVer, "V101");
    EXPECT_EQ(inv.CpuIndex, 0);
    EXPECT_EQ(inv.CpuNo, "101");
    EXPECT_EQ(inv.CpuRev, "0-9");
    // Here too the number is stored, not the position: ND stands at index 1 and has number "2".
    EXPECT_EQ(inv.AulNo, "2");
    EXPECT_EQ(inv.TimeUnitNo, "2");

    const IniFile i = ini();
    const QStringList keys = {"Extra", "LangNo", "InvTypeNo", "InvFormNo", "InvCpuNo", "InvType", "InvForm", "InvCpu",
                              "InvAULNo", "InvTimeUnitNo"};
    EXPECT_EQ(i.readSection("Default"), keys);
    // Runs parallel to keys. InvTypeNo and InvFormNo hold list indexes in spite of their names: 0
    // rather than the type number 120, and 2 rather than the capacity number 3. InvAULNo and
    // InvTimeUnitNo do hold numbers.
    const QStringList values = {"kept", "0", "0", "2", "0", "KX120", "-1.5", "V101", "2", "2"};
    for (int k = 0; k < keys.size(); ++k)
        EXPECT_EQ(i.readString("Default", keys[k]), values[k]) << keys[k].toStdString();

    EXPECT_EQ(App.LanguageName, "English");
    EXPECT_EQ(App.LanguageCode, "Eng");
    EXPECT_EQ(App.LangIniPath, folder.file("lng/English.ini"));
    EXPECT_EQ(App.TypeFolder, folder.file("dat/KX120_V101"));
    EXPECT_EQ(App.CapFolder, App.TypeFolder);
    EXPECT_EQ(App.TypeInfoIniPath, folder.file("dat/KX120_V101/Info.ini"));
    // The language code goes into the name of the help file, in brackets, so the path depends on
    // the language as well as on the type.
    EXPECT_EQ(App.ParaHelpFilePath, folder.file("dat/KX120_V101/KX120(Eng).chm"));
    EXPECT_EQ(App.HelpFilePath, folder.file("QARVELT(Eng).chm"));
    // MainData receives every CPU of the chosen type, not just the selected one, with the numbers
    // in the same order.
    EXPECT_EQ(MainData.I_CpuForm_M, (QStringList{"V101", "V100"}));
    EXPECT_EQ(MainData.I_CpuNo_M, (QStringList{"101", "100"}));
}

TEST_F(StartupForm, TheParameterHelpFolderOfTheTypeIsTakenUnderTheProgramFolder)
{
    auto form = setUp();
    choose(*form, form->I_CpuForm, "V100");
    form->OkBtn->click();
    EXPECT_EQ(Model.CurrentInverter.TimeUnitNo, "");   // V100 has no time-unit choices
    // The help path leads into the V101 folder although V100 was chosen, so it must not be derived
    // from App.TypeFolder, which is the V100 folder.
    EXPECT_EQ(App.ParaHelpFilePath, folder.file("dat/KX120_V101/KX120(Eng).chm"));
    EXPECT_EQ(App.TypeFolder, folder.file("dat/KX120_V100"));
}

TEST_F(StartupForm, CancelOnNewChangesNothingButClosesTheOpenPort)
{
    writeIni({"CheckInv=1", "[Default]", "LangNo=0", "InvTypeNo=0", "InvFormNo=0", "InvCpuNo=1", "InvType=KX120",
              "InvForm=-0.4", "InvCpu=V100", "InvAULNo=1"});
    // Taken before the form exists and compared as a whole at the end, so an added, changed or
    // reordered key would show.
    const QList<QPair<QString, QString>> before = ini().readSectionValues("Default");
    TMain main;
    main.show();
    setLanguage("English");
    // Set by hand instead of through an OK, so no commit has filled App.TypeFolder; finding it
    // still empty at the end shows that Cancel sets no paths.
    Model.CurrentInverter.TypeForm = "KX120";
    Model.CurrentInverter.CapaForm = "-0.4";
    Model.CurrentInverter.CpuVer = "V100";
    const inverter kept = Model.CurrentInverter;
    // Both the handle and the flag describe the open port, so both are set here and both must be
    // reset at the end.
    Link.CommHandle = std::make_shared<FakePort>(folder.fakeClock);
    Link.CommPortOpen = 1;

    auto form = setUp(/*langEnabled=*/false); // New disables the language box
    // Cancel takes the bottom place at 287 that OK has at start-up, and OK moves up by 35 to 252.
    EXPECT_EQ(form->OkBtn->pos(), QPoint(268, 252));
    EXPECT_EQ(form->CancelBtn->pos(), QPoint(268, 287));
    EXPECT_TRUE(form->CancelBtn->isVisibleTo(form.get()));
    EXPECT_TRUE(form->CancelBtn->isEnabled());
    EXPECT_FALSE(form->LangForm->isEnabled());
    // V100 is the second CPU in the list, so this proves that the remembered choice was taken and
    // not the first entries.
    EXPECT_EQ(form->I_CpuForm->currentText(), "V100");

    // Gives Cancel a real change to discard; without it the comparisons below would hold
    // trivially.
    choose(*form, form->I_TypeForm, "KX90(A)");
    form->CancelBtn->click();
    EXPECT_EQ(form->Result, Ttype::ResultCancel);
    EXPECT_EQ(Model.CurrentInverter.TypeForm, kept.TypeForm);
    EXPECT_EQ(Model.CurrentInverter.CapaForm, kept.CapaForm);
    EXPECT_EQ(Model.CurrentInverter.CpuVer, kept.CpuVer);
    EXPECT_EQ(Model.CurrentInverter.TypeIndex, kept.TypeIndex);
    EXPECT_EQ(ini().readSectionValues("Default"), before);
    EXPECT_TRUE(App.TypeFolder.isEmpty());
    EXPECT_EQ(App.LanguageName, "English");
    // By the time Cancel is done the port must be released: the flag is back at 0 and the shared
    // handle is empty.
    EXPECT_EQ(Link.CommPortOpen, 0);
    EXPECT_FALSE(Link.CommHandle);
}

} // namespace
