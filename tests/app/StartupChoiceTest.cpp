// The start-up form's remembered choice without the form: the [Default]
// section written and read back, the language and the entries picked from
// the remembered values, and the type and area numbers of the form's own
// catalogue.

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <optional>

#include "AppTestSupport.h"
#include "app/StartupChoice.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/IniFile.h"
#include "support/FileReplacements.h"
#include "support/ProgramFolder.h"

using namespace qvl;

// Exercises the start-up form's decisions on plain values, with no widget involved. The [Default]
// section is written and read through IniFile objects in a temporary folder; the language, the
// road, the list entries and the choice index are picked from values handed in directly; the type
// and area numbers come from the type.xml files of a ProgramFolder. Most tests walk a table of
// cases, and SCOPED_TRACE names the row that failed. The drive built by chosenDrive feeds the ini
// tests, and expectSameDrive checks what comes back.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// gtest builds a new fixture for each test, so each one gets its own empty folder and no ini
// exists until writeIni or the code under test creates it.
class RememberedChoice : public ::testing::Test {
protected:
    QString iniPath() const { return dir.filePath(QStringLiteral("QARVELT.ini")); }
    // Takes raw bytes so that a case controls line ends, quotes and stray blanks exactly.
    void writeIni(const QByteArray &bytes) const { test::writeBytes(iniPath(), bytes); }

    QTemporaryDir dir;
};

// The three indexes 1, 4 and 0 differ from one another, as do the texts, so two keys swapped in
// writing or reading would show up as a mismatch.
inverter chosenDrive()
{
    inverter inv;
    inv.TypeIndex = 1;
    inv.CapaIndex = 4;
    inv.CpuIndex = 0;
    inv.TypeForm = QStringLiteral("KX90(A)");
    inv.CapaForm = QStringLiteral("-20P4");
    inv.CpuVer = QStringLiteral("V200");
    inv.AulNo = QStringLiteral("3");
    inv.TimeUnitNo = QStringLiteral("2");
    return inv;
}

// Compares just the eight fields that travel through the ini; TypeNo, for one, is not stored
// there. EXPECT rather than ASSERT lets one run report every field that differs.
void expectSameDrive(const inverter &read, const inverter &written)
{
    EXPECT_EQ(read.TypeIndex, written.TypeIndex);
    EXPECT_EQ(read.CapaIndex, written.CapaIndex);
    EXPECT_EQ(read.CpuIndex, written.CpuIndex);
    EXPECT_EQ(read.TypeForm, written.TypeForm);
    EXPECT_EQ(read.CapaForm, written.CapaForm);
    EXPECT_EQ(read.CpuVer, written.CpuVer);
    EXPECT_EQ(read.AulNo, written.AulNo);
    EXPECT_EQ(read.TimeUnitNo, written.TimeUnitNo);
}

TEST_F(RememberedChoice, WhatIsWrittenReadsBackAndTheOtherKeysAndSectionsStay)
{
    // The old InvType and LangNo stand in an order of their own behind a foreign key, between two
    // other sections. That makes it visible whether the write changes values in place or rebuilds
    // the section.
    writeIni("[Language]\r\nEnglish=1\r\n[Default]\r\nExtra=kept\r\nInvType=KX120\r\nLangNo=0\r\n"
             "[Options]\r\nCheckInv=1\r\n");
    IniFile ini(iniPath());
    const inverter written = chosenDrive();
    // Created after writeIni and before the write under test, so that the fixture's own write
    // stays out of the count.
    test::FileReplacements replacements(iniPath());
    ASSERT_TRUE(writeRememberedChoice(ini, 1, written));
    EXPECT_EQ(replacements.count(), 1); // every key in one replacement of the ini

    inverter read;
    // A marker in a field that has no ini key: reading must fill its own fields and leave the rest
    // of the struct as it was.
    read.TypeNo = QStringLiteral("untouched");
    // A second IniFile on the same path, so the drive is read through an object that took no part
    // in the write.
    readRememberedDrive(IniFile(iniPath()), &read);
    expectSameDrive(read, written);
    EXPECT_EQ(read.TypeNo, "untouched");
    EXPECT_EQ(readRememberedLanguage(ini), 1);

    // Keys already there keep their place; the others follow in order.
    EXPECT_EQ(ini.readSection("Default"), (QStringList{"Extra", "InvType", "LangNo", "InvTypeNo", "InvFormNo",
                                                       "InvCpuNo", "InvForm", "InvCpu", "InvAULNo", "InvTimeUnitNo"}));
    EXPECT_EQ(ini.readString("Default", "Extra"), "kept");
    EXPECT_EQ(ini.readString("Options", "CheckInv"), "1");
    EXPECT_EQ(ini.readSections(), (QStringList{"Language", "Default", "Options"}));
}

TEST_F(RememberedChoice, MissingOrUnreadableValuesGiveTheDefaults)
{
    struct Case {
        const char *name;
        QByteArray ini;
        int language, typeIndex, capaIndex, cpuIndex;
        const char *typeForm, *aul, *timeUnit;
    };
    // Each key is judged alone: x, an empty value and 1.5 are not whole numbers and give the
    // defaults, while InvCpuNo=2 beside them still reads as 2. For the texts the default stands
    // for an absent key only: without InvAULNo the result is "0", but an empty InvTimeUnitNo=
    // gives "". The last row also shows names matching in lower case, quotes removed and blanks
    // trimmed.
    const Case cases[] = {
        {"no ini", {}, 0, kNotInIni, kNotInIni, kNotInIni, "", "0", "0"},
        {"no section", "[Options]\r\nCheckInv=1\r\n", 0, kNotInIni, kNotInIni, kNotInIni, "", "0", "0"},
        {"numbers that are none", "[Default]\r\nLangNo=x\r\nInvTypeNo=\r\nInvFormNo=1.5\r\nInvCpuNo=2\r\n", 0,
         kNotInIni, kNotInIni, 2, "", "0", "0"},
        {"texts given", "[default]\r\ninvtype=\"KX120\"\r\nInvAULNo= 2 \r\nInvTimeUnitNo=\r\n", 0, kNotInIni,
         kNotInIni, kNotInIni, "KX120", "2", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's ini. The first row has no bytes and writes nothing, so without
        // this removal it would depend on its place in the table.
        QFile::remove(iniPath());
        if (!c.ini.isEmpty())
            writeIni(c.ini);
        const IniFile ini(iniPath());
        // Starts from a filled drive, so a field the read skips would keep its old value, such as
        // "-20P4" in CapaForm, and fail.
        inverter read = chosenDrive();
        readRememberedDrive(ini, &read);
        EXPECT_EQ(readRememberedLanguage(ini), c.language);
        EXPECT_EQ(read.TypeIndex, c.typeIndex);
        EXPECT_EQ(read.CapaIndex, c.capaIndex);
        EXPECT_EQ(read.CpuIndex, c.cpuIndex);
        EXPECT_EQ(read.TypeForm, c.typeForm);
        // No row gives InvForm or InvCpu, so both must come back empty in all of them.
        EXPECT_EQ(read.CapaForm, "");
        EXPECT_EQ(read.CpuVer, "");
        EXPECT_EQ(read.AulNo, c.aul);
        EXPECT_EQ(read.TimeUnitNo, c.timeUnit);
    }
}

TEST_F(RememberedChoice, AWriteThatFailsIsReported)
{
    // The parent folder does not exist, so the ini cannot be created there and the write has to
    // fail.
    IniFile ini(dir.filePath(QStringLiteral("no such folder/QARVELT.ini")));
    EXPECT_FALSE(writeRememberedChoice(ini, 0, chosenDrive()));
    EXPECT_FALSE(ini.lastError().isEmpty());
}

TEST(StartupPick, TheLanguageAppliedAndShown)
{
    // The language in effect and the entry shown in the list are separate results because they can
    // differ. With count languages the usable remembered numbers run from 0 to count - 1.
    struct Case {
        int remembered, count, checkLang;
        bool starting;
        int applied, shown;
    };
    // The value -3 counts as off just like 0, while kNotInIni has a rule of its own: LangNo 1 of 2
    // is then applied as 1 but shown as 0.
    const Case cases[] = {
        {1, 2, 1, true, 1, 1},          // the option on: the remembered language
        {1, 2, 0, true, 0, 0},          // the option off at start-up: the first
        {1, 2, -3, true, 0, 0},
        {1, 2, 0, false, 1, 1},         // on New the option does not matter
        {1, 2, kNotInIni, true, 1, 0},  // no option: applied, but the list shows the first
        {2, 2, 1, true, 0, 0},          // no longer in the list
        {-1, 2, 1, false, 0, 0},
        {0, 0, 1, true, 0, 0},          // no languages at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "LangNo " << c.remembered << " of " << c.count << ", CheckLang "
                                        << c.checkLang << (c.starting ? ", start-up" : ", New"));
        const LanguagePick pick = pickLanguage(c.remembered, c.count, c.checkLang, c.starting);
        EXPECT_EQ(pick.applied, c.applied);
        EXPECT_EQ(pick.shown, c.shown);
    }
}

TEST(StartupPick, TheRememberedDriveIsFoundInTheListsOrNotAtAll)
{
    // The order of these lists fixes the expected indexes: "KX90(A)" is 1, "-1.5" is 2 and "V100"
    // is 1.
    const QStringList types = {"KX120", "KX90(A)"};
    const QStringList capas = {"-0.4", "-0.75", "-1.5"};
    const QStringList cpus = {"V101", "V100"};
    struct Case {
        const char *name;
        bool offer;
        int typeIndex, capaIndex, cpuIndex;
        const char *type, *capa, *cpu;
        StartupRoad road;
        std::optional<ChoiceIndexes> found; // on the remembered road
    };
    // The road depends on the option, on the three indexes being present and on the labels being
    // filled; the labels alone then decide the entries. Indexes of 7 lie outside all three lists,
    // yet "KX120", "-0.4" and "V101" are still found at 0, 0, 0. An absent index leads to the
    // drive search, an empty label to the first entries.
    const Case cases[] = {
        {"all offered", true, 0, 1, 1, "KX90(A)", "-1.5", "V100", StartupRoad::Remembered, ChoiceIndexes{1, 2, 1}},
        {"case ignored", true, 0, 0, 0, "kx90(a)", "-0.75", "v101", StartupRoad::Remembered, ChoiceIndexes{1, 1, 0}},
        {"indexes are not used", true, 7, 7, 7, "KX120", "-0.4", "V101", StartupRoad::Remembered,
         ChoiceIndexes{0, 0, 0}},
        {"type gone", true, 0, 0, 0, "KX200", "-0.4", "V101", StartupRoad::Remembered, std::nullopt},
        {"capacity gone", true, 0, 0, 0, "KX120", "-3.7", "V101", StartupRoad::Remembered, std::nullopt},
        {"CPU gone", true, 0, 0, 0, "KX120", "-0.4", "V102", StartupRoad::Remembered, std::nullopt},
        {"option off", false, 0, 0, 0, "KX120", "-0.4", "V101", StartupRoad::SearchDrive, std::nullopt},
        {"type index absent", true, kNotInIni, 0, 0, "KX120", "-0.4", "V101", StartupRoad::SearchDrive, std::nullopt},
        {"capacity index absent", true, 0, kNotInIni, 0, "KX120", "-0.4", "V101", StartupRoad::SearchDrive,
         std::nullopt},
        {"CPU index absent", true, 0, 0, kNotInIni, "KX120", "-0.4", "V101", StartupRoad::SearchDrive, std::nullopt},
        {"a label missing", true, 0, 0, 0, "KX120", "", "V101", StartupRoad::FirstEntries, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        inverter remembered;
        remembered.TypeIndex = c.typeIndex;
        remembered.CapaIndex = c.capaIndex;
        remembered.CpuIndex = c.cpuIndex;
        remembered.TypeForm = c.type;
        remembered.CapaForm = c.capa;
        remembered.CpuVer = c.cpu;
        EXPECT_EQ(startupRoad(remembered, c.offer), c.road);
        // The other roads do not look the labels up, so their rows carry no expected indexes.
        if (c.road != StartupRoad::Remembered)
            continue;
        const std::optional<ChoiceIndexes> found = findRemembered(remembered, types, capas, cpus);
        // Has to be fatal: the block below dereferences c.found on the strength of found having a
        // value.
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(found->type, c.found->type);
            EXPECT_EQ(found->capa, c.found->capa);
            EXPECT_EQ(found->cpu, c.found->cpu);
        }
    }
}

TEST(StartupPick, TheMultiRatingOrTimeUnitEntryOfANumber)
{
    // The argument current is a number as the type data gives it, while index is a position in the
    // list: 2 among 1, 2, 3 is at index 1.
    struct Case {
        QStringList numbers;
        int current;
        bool takeFirst;
        int index;
    };
    // Both " 3 " and "3" read as 3, so the later one at index 2 wins. An empty list gives 0 as
    // well, so a result of 0 does not prove that an entry exists.
    const Case cases[] = {
        {{"1", "2", "3"}, 2, false, 1},
        {{"1", "2", "3"}, 2, true, 0},   // the user changed the type, CPU or capacity
        {{"1", "2", "3"}, 7, false, 0},  // not offered
        {{"1", " 3 ", "3"}, 3, false, 2}, // the last of equal numbers
        {{"x", "2"}, 0, false, 0},       // what is no number counts as 0
        {{"0"}, 5, false, 0},            // the filler of a type without entries
        {{}, 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.numbers.join(",").toStdString() << " current " << c.current);
        EXPECT_EQ(pickChoiceIndex(c.numbers, c.current, c.takeFirst), c.index);
    }
}

// The type and area numbers of the shipped types, read on a catalogue of the
// form's own; each case spoils a type.xml after the catalogue was read.
class FormTypeNumbers : public ::testing::Test {
protected:
    // A fatal failure here keeps gtest from running the test body, which needs a filled catalogue.
    // The caption is set first because one failure case expects its box under it. "KX90(A)" must
    // be the second type, since typeXml points at its file and the expected numbers change in
    // second place.
    void SetUp() override
    {
        Model.MsgBoxCaption = QStringLiteral("Confirmation");
        ASSERT_TRUE(TypeFolderScan(lists, QStringLiteral("\\dat"), false));
        ASSERT_EQ(lists.I_TypeForm, (QStringList{"KX120", "KX90(A)"}));
    }
    QString typeXml() const { return folder.file(QStringLiteral("dat/KX90A_V200/type.xml")); }

    test::ProgramFolder folder;
    CatalogueLists lists;
};

TEST_F(FormTypeNumbers, EveryTypeGetsItsNumbersOrTheFormStopsAtTheFirstFailure)
{
    const Placement over = Placement::centredOver(QRect(25, 25, 358, 327));
    struct Case {
        const char *name;
        std::function<void(const QString &typeXml)> spoil;
        int result;
        QStringList typeNo, areaNo; // when the result is 1
        const char *caption;        // the one box, or none
        const char *textHas;
    };
    // Only the second type's file is changed, so "120" and the first area "1" stay fixed while a
    // missing area entry turns the second into "99". The failures differ in what the user sees: a
    // missing Value is reported under the caption passed in, broken XML under the program's
    // caption, and a deleted file gives -1 with no box.
    const Case cases[] = {
        {"shipped", [](const QString &) {}, 1, {"120", "90"}, {"1", "1"}, nullptr, nullptr},
        {"no area entry",
         [](const QString &p) { test::editFile(p, "<ParaNo Property=\"Area\" Value=\"1\">FB72</ParaNo>", ""); }, 1,
         {"120", "90"}, {"1", "99"}, nullptr, nullptr},
        {"a later type entry without its value is not read",
         [](const QString &p) {
             test::editFile(p, "<ParaNo Property=\"Area\"",
                            "<ParaNo Property=\"Type\">FB00</ParaNo><ParaNo Property=\"Area\"");
         },
         1, {"120", "90"}, {"1", "1"}, nullptr, nullptr},
        {"the type entry without its value",
         [](const QString &p) { test::editFile(p, "Property=\"Type\" Value=\"90\"", "Property=\"Type\""); }, -1, {},
         {}, "Form::Numbers", "has no attribute \"Value\""},
        {"not well formed", [](const QString &p) { test::editFile(p, "</InverterType>", "</Inverter>"); }, -1, {}, {},
         "Confirmation", "KX90A_V200/type.xml\n\n"},
        {"gone", [](const QString &p) { QFile::remove(p); }, -1, {}, {}, nullptr, nullptr},
    };
    // Kept once and written back before each row; otherwise the removed area entry of one row
    // would carry over into the next.
    const QByteArray shipped = test::readBytes(typeXml());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(typeXml(), shipped);
        folder.boxes.clear();
        c.spoil(typeXml());
        EXPECT_EQ(StartupTypeNoSet(lists, QStringLiteral("\\dat"), QStringLiteral("Form::Numbers"), over), c.result);
        // After a failure the number lists are not compared, so nothing here fixes what they hold
        // then.
        if (c.result == 1) {
            EXPECT_EQ(lists.I_TypeNo, c.typeNo);
            EXPECT_EQ(lists.I_AreaNo, c.areaNo);
        }
        if (!c.caption) {
            EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("|").toStdString();
            // Ends the row for the successes and for the deleted file, which is a failure without
            // a box.
            continue;
        }
        // Fatal, because shown[0] is read next.
        ASSERT_EQ(folder.boxes.shown.size(), 1);
        const MessageRequest &r = folder.boxes.shown[0].request;
        EXPECT_EQ(r.caption, c.caption);
        EXPECT_EQ(r.icon, MsgIcon::Error);
        EXPECT_TRUE(r.text.contains(c.textHas)) << r.text.toStdString();
        EXPECT_EQ(r.placement.kind(), Placement::Kind::CentredOver);
    }
}

} // namespace
