// The open's identity question of a "###" file, the recognition of a file
// by its content, and the choices of Save As: writer, preset filter and the
// extension a bare name gets; the table export's cells and separator.

#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "files/ParaOpen.h"
#include "files/SaveTargets.h"

using namespace qvl;
using qvl::test::FilesFolder;

namespace {

// One line of the question table: six facts go in, and the message, buttons and effect of No are
// what is expected. The name becomes part of the test's name, so it must be unique and hold
// nothing but letters, digits and underscores.
struct IdentityCase {
    const char *name;
    bool T, A, K, P, R, C;
    int message; // 0: no question
    // Not compared where the message is 0, as no box appears then.
    MsgButtons buttons;
    // These are the plan's switches reversed: true here means false there. Rows with OK and Cancel
    // leave them unread, because their question has no No.
    bool offCapacity, offCpu, offRevision; // after "No"
};

class FilesIdentity : public ::testing::TestWithParam<IdentityCase> {
protected:
    FilesFolder f;
};

// Rows that differ in K alone show its weight: CapacityOnly asks 10, CheckedCapacity 142;
// SameWithoutCpuCheck asks nothing, RevisionOnly 143.
const IdentityCase kIdentityRows[] = {
    {"OtherType", false, true, false, true, true, true, 144, MsgButtons::OkCancel, false, false, false},
    {"OtherArea", true, false, true, true, true, true, 151, MsgButtons::OkCancel, false, false, false},
    {"CapacityOnly", true, true, false, true, true, false, 10, MsgButtons::YesNoCancel, true, false, false},
    {"CapacityAndCpu", true, true, false, false, true, false, 10, MsgButtons::YesNoCancel, true, true, false},
    {"CpuOnly", true, true, false, false, true, true, 14, MsgButtons::YesNoCancel, false, true, false},
    {"SameWithoutCpuCheck", true, true, false, true, false, true, 0, MsgButtons::Ok, false, false, false},
    {"CheckedCpuDiffers", true, true, true, false, true, true, 144, MsgButtons::OkCancel, false, false, false},
    {"RevisionOnly", true, true, true, true, false, true, 143, MsgButtons::YesNoCancel, false, false, true},
    {"RevisionAndCapacity", true, true, true, true, false, false, 142, MsgButtons::YesNoCancel, true, false, true},
    {"CheckedCapacity", true, true, true, true, true, false, 142, MsgButtons::YesNoCancel, true, false, false},
    {"SameWithCpuCheck", true, true, true, true, true, true, 0, MsgButtons::Ok, false, false, false},
};

TEST_P(FilesIdentity, TheFirstFittingRowAsksItsQuestionAndItsAnswersAct)
{
    const IdentityCase &c = GetParam();
    IdentityFacts facts;
    facts.T = c.T;
    facts.A = c.A;
    facts.K = c.K;
    facts.P = c.P;
    facts.R = c.R;
    facts.C = c.C;
    facts.fileType = "KX120";
    facts.fileCapa = "-0.75";
    facts.fileCpu = "V100";
    const IdentityQuestion q = ThreeHashQuestion(facts);
    ASSERT_EQ(q.message, c.message);

    // The first button: OK switches the type, Yes too.
    OpenPlan first;
    f.boxes().clear();
    // The answer is scripted before the call because the question is put inside AskIdentity; with
    // message 0 it is simply not used.
    f.boxes().answers = {c.buttons == MsgButtons::OkCancel ? IdOk : IdYes};
    AskIdentity(q, facts, &first);
    EXPECT_TRUE(first.proceed);
    if (c.message == 0) {
        EXPECT_TRUE(f.boxes().shown.isEmpty());
        EXPECT_FALSE(first.switchType);
        return;
    }
    ASSERT_EQ(f.boxes().shown.size(), 1);
    const MessageRequest &box = f.boxes().shown[0].request;
    EXPECT_EQ(box.buttons, c.buttons);
    EXPECT_TRUE(box.text.startsWith(Msg(c.message) + "\n* KX120-0.75 (V100) \n\n")) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(Msg(13)));
    EXPECT_TRUE(first.switchType);
    EXPECT_TRUE(first.capacity && first.cpu && first.revision);

    // "No" turns the row's switches off and loads without a switch; Cancel stops.
    OpenPlan no;
    // Two answers for two calls: the first AskIdentity takes No, the second Cancel.
    f.boxes().answers = {IdNo, IdCancel};
    AskIdentity(q, facts, &no);
    OpenPlan cancel;
    AskIdentity(q, facts, &cancel);
    EXPECT_FALSE(cancel.proceed);
    // Such a box offers no No, but the scripted one still has to stop the open, just as Cancel
    // does.
    if (c.buttons == MsgButtons::OkCancel) {
        EXPECT_FALSE(no.proceed);
        return;
    }
    EXPECT_TRUE(no.proceed);
    EXPECT_FALSE(no.switchType);
    // RevisionAndCapacity, for example, loads after No with capacity and revision off and cpu
    // still on.
    EXPECT_EQ(!no.capacity, c.offCapacity);
    EXPECT_EQ(!no.cpu, c.offCpu);
    EXPECT_EQ(!no.revision, c.offRevision);
}

INSTANTIATE_TEST_SUITE_P(Rows, FilesIdentity, ::testing::ValuesIn(kIdentityRows),
                         [](const ::testing::TestParamInfo<IdentityCase> &i) { return std::string(i.param.name); });

TEST(FilesRecognition, AFileIsKnownByItsContentAndAKeypadFileByItsName)
{
    FilesFolder f;
    // The keypad names below are matched against this global list, so it is set after FilesFolder
    // has made its own type setup.
    MainData.I_TypeBase = QStringList{"KXB2", "KXC"};
    const QStringList plain{"KXB2", "English", "0001,5"};
    const QStringList writer{"a", "b", "c", "Created By QARVELT", "x"};
    struct Case {
        const char *name;
        QStringList lines;
        OpenedKind kind;
    };
    // The content decides, not the extension: set.qvl is OneHash or ParameterList by its first
    // line. The writer-unit marker stands on the fourth line and wins even over a name that fits
    // the keypad.
    const Case cases[] = {
        {"set.txt", {"###", "KXB2(A)"}, OpenedKind::ThreeHash},
        {"set.dat", {"##", "KXB2(A)"}, OpenedKind::TwoHash},
        {"set.qvl", {"#", "KXB2(A)"}, OpenedKind::OneHash},
        {"set.qvl", plain, OpenedKind::ParameterList},
        {"set.cfg", writer, OpenedKind::WriterUnit},
        // A keypad file goes first, whatever its bytes read as.
        {"kxb2-2#3.CFG", {"###"}, OpenedKind::Keypad},
        // Named after a type base but holding a writer-unit file.
        {"KXB2-2#3.cfg", writer, OpenedKind::WriterUnit},
        // ".cfg" of no installed type base.
        {"other.cfg", {"###"}, OpenedKind::ThreeHash},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecogniseParaFile(c.name, c.lines), c.kind) << c.name;
}

TEST(FilesSaveTargets, SaveAsPicksTheWriterByExtensionThenFilter)
{
    struct Case {
        const char *ext;
        bool writerUnit, keypad;
        int index;
        SaveWriter writer;
    };
    // The index settles .CFG when both units are offered: 3 is the writer unit, 4 the keypad, 1
    // neither. With one unit offered, index 1 is enough; with none, 3 does not help.
    const Case cases[] = {
        {".CSV", false, false, 1, SaveWriter::TableCsv},
        {".QVL", true, true, 2, SaveWriter::ParaFile},
        {".DAT", false, false, 2, SaveWriter::ParaFile},
        {".CFG", true, false, 1, SaveWriter::WriterUnitCfg},
        {".CFG", false, true, 1, SaveWriter::KeypadCfg},
        {".CFG", true, true, 3, SaveWriter::WriterUnitCfg},
        {".CFG", true, true, 4, SaveWriter::KeypadCfg},
        {".CFG", true, true, 1, SaveWriter::NoCfgFilter},
        {".CFG", false, false, 3, SaveWriter::NoCfgFilter},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SaveAsWriterFor(c.ext, c.writerUnit, c.keypad, c.index), c.writer)
            << c.ext << ' ' << c.writerUnit << c.keypad << ' ' << c.index;

    EXPECT_EQ(SaveWriterFor(".CFG", true), SaveWriter::KeypadCfg);
    EXPECT_EQ(SaveWriterFor(".CFG", false), SaveWriter::WriterUnitCfg);
    EXPECT_EQ(SaveWriterFor(".PCL", false), SaveWriter::ParaFile);

    // Presets: the current file's extension; an unknown one keeps the index.
    EXPECT_EQ(SaveAsPresetIndex(".CSV", false, false, false, 1), 2);
    // In the calls that expect a new index the starting one differs from it, so the result cannot
    // come from keeping it. The last two keep 2: .CFG has no unit offered and .DAT no filter of
    // its own.
    EXPECT_EQ(SaveAsPresetIndex(".QVL", false, false, false, 2), 1);
    EXPECT_EQ(SaveAsPresetIndex(".CFG", true, true, true, 1), 4);
    EXPECT_EQ(SaveAsPresetIndex(".CFG", true, true, false, 1), 3);
    EXPECT_EQ(SaveAsPresetIndex(".CFG", false, false, false, 2), 2);
    EXPECT_EQ(SaveAsPresetIndex(".DAT", false, false, false, 2), 2);

    // A name gets an extension only when it has none of the three.
    EXPECT_EQ(WithSaveExtension("x.txt", 2), "x.txt.csv");
    EXPECT_EQ(WithSaveExtension("x", 1), "x.qvl");
    EXPECT_EQ(WithSaveExtension("x", 4), "x.cfg");
    // An extension already there beats the chosen filter, and its letter case is kept.
    EXPECT_EQ(WithSaveExtension("x.QVL", 2), "x.QVL");
    EXPECT_EQ(WithSaveExtension("x.Csv", 1), "x.Csv");
}

TEST(FilesTableCsv, CellsHoldingTheSeparatorOrAQuoteAreQuoted)
{
    StringGrid grid(10, 2);
    const QStringList titles{"Title", "No.", "Name", "Value", "Ship", "Low", "High", "Unit", "Chg", "Blind"};
    // The cells need quotes for different reasons: the title holds a quote and so is quoted with
    // either separator, its inner quotes doubled; acc1,2 needs them only when the comma parts the
    // cells. The Ship column depends on the first flag, and Blind is in neither result.
    const QStringList row{"Acc; dec \"fast\"", "0009", "acc1,2", "10,0", "5,0", "0", "3600", "s", "*", "1"};
    for (int c = 0; c < 10; ++c) {
        grid.Cells(c, 0) = titles[c];
        grid.Cells(c, 1) = row[c];
    }
    // Decimal comma: ";" parts the cells, so the commas of numbers need no quotes.
    EXPECT_EQ(TableCsvLines(grid, false, true),
              (QStringList{"Title;No.;Name;Value;Low;High;Unit;Chg",
                           "\"Acc; dec \"\"fast\"\"\";0009;acc1,2;10,0;0;3600;s;*"}));
    // Decimal point: "," parts them; the shipment column when asked for.
    EXPECT_EQ(TableCsvLines(grid, true, false)[1],
              "\"Acc; dec \"\"fast\"\"\",0009,\"acc1,2\",\"10,0\",\"5,0\",0,3600,s,*");
    // An empty cell stays empty; it does not become a pair of quotes.
    EXPECT_EQ(CsvCell("", u','), "");
}

} // namespace
