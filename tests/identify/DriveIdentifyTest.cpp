// Identification of the connected drive and the check before a transfer,
// against the simulated drive of the sample types.
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include "IdentifySupport.h"
#include "state/QVL_EnvOp.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/IniFile.h"

using namespace qvl;
using namespace qvl::test;
using drivesim::IdentityProfile;

namespace {

// A profile with only the capacity set; tests switch on flags such as wrongCpu afterwards to make
// it misfit.
IdentityProfile capacity(const char *form)
{
    IdentityProfile p;
    p.capacity = QLatin1String(form);
    return p;
}

// Tests either call identify() to look at the raw result of TypeXmlCheck, or run DriveTypeCheck or
// TypeChangeCheck and look at the flags and the recorded boxes. A drive is stopped before the next
// one is started in the same test.
class DriveIdentify : public SampleFixture {
protected:
    void SetUp() override
    {
        loadType(KX120_V101);
        QVLOption.TypCapChk.init(true);
    }
    // Returns 1 when type and CPU are found, even without a capacity, 0 when either is missing,
    // and -1 on an error in the catalogue data. The indices are reset first, so a -1 left in one
    // of them belongs to this run and not to an earlier one.
    int identify()
    {
        I_TypeFormSet();
        I_TypeNoSet();
        typeIdx = capaIdx = cpuIdx = -1;
        return TypeXmlCheck(&typeIdx, &capaIdx, &cpuIdx, IdFromDrive);
    }
    // An index of -1 is outside the lists and gives "-". Capacity names bring their own hyphen:
    // "KX120" and "-0.4" give "KX120-0.4 (V101)", while a missing capacity gives "KX120- (V101)".
    QString found() const
    {
        return MainData.I_TypeForm.value(typeIdx, "-") + MainData.I_CapaForm.value(capaIdx, "-") + " (" +
               MainData.I_CpuForm.value(cpuIdx, "-") + ")";
    }
    QStringList boxTexts() const { return folder.boxes.texts(); }

    int typeIdx = -1, capaIdx = -1, cpuIdx = -1;
};

TEST_F(DriveIdentify, EachIdentificationNumberIsReadOnce)
{
    struct Case {
        const SampleType &type;
        const char *capacity;
        const char *found;
        QStringList reads;
    };
    // The expected order is type and CPU numbers first, then FB05 and FB06 for the capacity. The
    // whole log is compared, so a repeated or additional read fails the test as well.
    const Case cases[] = {
        {KX120_V101, "-2.2", "KX120-2.2 (V101)", {"R FB07", "R FE08", "R FE09", "R FB72", "R FB05", "R FB06"}},
        // V100 differs from V101 in FE08 only: the second pair is judged from the cache.
        {KX120_V100, "-0.75", "KX120-0.75 (V100)", {"R FB07", "R FE08", "R FE09", "R FB72", "R FB05", "R FB06"}},
        // KX90(A) comes last in the catalogue and adds FB73.
        {KX90A_V200, "-40P4", "KX90(A)-40P4 (V200)",
         {"R FB07", "R FE08", "R FE09", "R FB72", "R FB73", "R FB05", "R FB06"}},
    };
    for (const Case &c : cases) {
        startDrive(c.type, capacity(c.capacity));
        EXPECT_EQ(identify(), 1) << c.found;
        EXPECT_EQ(found(), c.found);
        EXPECT_EQ(driveLog(), c.reads) << c.found;
        // Port and drive are both closed down before the next case starts its own drive.
        CloseCommPort();
        drive->stop();
    }
}

TEST_F(DriveIdentify, ProfilesThatDoNotFit)
{
    // Wrong area: no type at all.
    IdentityProfile p = capacity("-0.4");
    p.wrongArea = true;
    startDrive(KX120_V101, p);
    EXPECT_EQ(identify(), 0);
    EXPECT_EQ(typeIdx, -1);
    drive->stop();

    // A CPU no catalogue entry has: the type alone.
    p = capacity("-0.4");
    p.wrongCpu = true;
    startDrive(KX120_V101, p);
    // The result is 0 although typeIdx is set, so 0 alone does not mean that no type was found.
    EXPECT_EQ(identify(), 0);
    EXPECT_EQ(found(), "KX120- (-)");
    drive->stop();

    // An unknown capacity number: type and CPU without a capacity.
    p = capacity("-0.4");
    p.unknownCapacity = true;
    startDrive(KX120_V101, p);
    // A missing capacity does not lower the result; only capaIdx tells.
    EXPECT_EQ(identify(), 1);
    EXPECT_EQ(found(), "KX120- (V101)");
}

TEST_F(DriveIdentify, ADriveThatDoesNotAnswerIsNoTypeThatExpectsZero)
{
    // A single type whose identification expects 0 everywhere.
    QDir(folder.file("dat")).removeRecursively();
    // With the other types removed, this is the only candidate. If a failed read counted as 0, it
    // would match a drive that says nothing.
    folder.write("dat/KXZ_V100/type.xml",
                 "<InverterType><Type Name=\"KXZ(V100)\">"
                 "<ParaNo Property=\"Type\" Value=\"0\">FB07</ParaNo>"
                 "<ParaNo Property=\"Area\" Value=\"0-9\">FB72</ParaNo>"
                 "<ParaNo Property=\"CapaDrive\" Value=\"0\">FB05</ParaNo>"
                 "<ParaNo Property=\"CapaInit\" Value=\"0\">FB05</ParaNo>"
                 "</Type></InverterType>");
    folder.write("dat/KXZ_V100/Info.ini", "[Setup]\r\nDisp=0*\r\n");
    // This gives the capacity "-0.4" the number 0, the value a lost answer could be mistaken for.
    folder.write("dat/KXZ_V100/KXZ-0.4.cap", "FB05,0\r\n");
    folder.write("dat/KXZ_V100/KXZ(Eng).inv",
                 "FB05,0,0,FB05,Capacity,,2,0,0,65535,0,0,,,,1\r\n"
                 "FB07,0,0,FB07,Type,,2,0,0,65535,0,0,,,,1\r\n"
                 "FB72,0,0,FB72,Area,,2,0,0,9,0,0,,,,1\r\n");
    startDrive(SampleType{"KXZ_V100", "KXZ", "V100", "-0.4", "0", "0", "", "0", ""}, IdentityProfile());
    EXPECT_EQ(identify(), 1); // it answers: found, with capacity number 0
    EXPECT_EQ(found(), "KXZ-0.4 (V100)");

    Link.CommTimeout = 300; // shorter: some reads below get no answer
    // No answer about the capacity (asked twice): no capacity, although one
    // has number 0.
    drive->addFault(drivesim::Fault::silence(2).on(0xFB05));
    EXPECT_EQ(identify(), 1);
    EXPECT_EQ(found(), "KXZ- (V100)");

    // Now the type reads fail too, and not even the type may be reported.
    drive->setConnected(false);
    EXPECT_EQ(identify(), 0);
    EXPECT_EQ(typeIdx, -1);
}

// One row of the table below: the drive and settings going in, the box and flags coming out. When
// question is set, reasons only says that a box is due, because the box then shows the question
// texts in place of the list.
struct CheckCase {
    const char *name;
    const SampleType *drive;
    const char *capacity;
    // 0 is an import, where a mismatch asks; 2 is a comparison, where it only warns.
    int workMode;
    bool typCapChk;
    int answer;             // to a question
    QStringList reasons;    // message numbers in the box, in order
    bool question;          // OK/Cancel asked
    bool typeCheck, formCheck, comCancel;
    int optionsShown;
};

// GoogleTest finds this overload by the argument's namespace and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class DriveCheck : public DriveIdentify, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(DriveCheck, ReasonsBoxesAndFlags)
{
    const CheckCase &c = GetParam();
    Model.WorkMode = c.workMode;
    QVLOption.TypCapChk.init(c.typCapChk);
    // Both flags start at a known value. CPUCheck starts as true so that the expectation below
    // proves that the check cleared it.
    MainData.ComCancel = false;
    MainData.CPUCheck = true;
    startDrive(*c.drive, capacity(c.capacity));
    // Queued in advance, because the check asks and uses the answer within the one call.
    folder.boxes.answers = {c.answer};

    DriveTypeCheck();

    EXPECT_EQ(MainData.TypeCheck, c.typeCheck);
    EXPECT_EQ(MainData.FormCheck, c.formCheck);
    EXPECT_FALSE(MainData.CPUCheck);
    EXPECT_EQ(MainData.ComCancel, c.comCancel);
    EXPECT_EQ(optionsShown, c.optionsShown);
    // No reasons means no box at all, so there is no text to compare.
    if (c.reasons.isEmpty()) {
        EXPECT_TRUE(folder.boxes.shown.isEmpty());
        return;
    }
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    const MessageRequest &box = folder.boxes.shown[0].request;
    EXPECT_EQ(box.caption, Msg(0));
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    EXPECT_EQ(box.buttons, c.question ? MsgButtons::OkCancel : MsgButtons::Ok);
    // The text is message 78, the identity line, an empty line, and then either the question or
    // one line for each reason. For the -0.75 drive the identity line reads "KX120-0.75 (V101)".
    QString expected = Msg(78);
    const QString identity = QString(c.drive->typeForm) + c.capacity + " (" + c.drive->cpuVer + ")\n";
    expected += identity + u'\n';
    if (c.question) {
        expected += Msg(108) + "\n\n" + Msg(109);
    } else {
        for (const QString &n : c.reasons)
            expected += Msg(n.toInt()) + u'\n';
    }
    EXPECT_EQ(box.text, expected);
}

// The rows show what each number stands for: 74 another type, 106 another CPU version, 75 another
// capacity. A CPU difference alone warns and leaves both flags true. Another capacity clears only
// formCheck, another type clears both. Cancel in a question sets comCancel, while OK leaves it
// false and, in the capacity row, opens the options once. With typCapChk off the flags are still
// worked out, but nothing is shown, so the prepared Cancel has no effect.
const CheckCase kCheckCases[] = {
    {"the table's own drive", &KX120_V101, "-0.4", 0, true, IdOk, {}, false, true, true, false, 0},
    {"CPU only, CHECK_CPU_VER 1: a warning", &KX120_V100, "-0.4", 0, true, IdOk, {"106"}, false, true, true, false,
     0},
    {"another capacity: question, Cancel", &KX120_V101, "-0.75", 0, true, IdCancel, {"75"}, true, true, false, true,
     0},
    {"another capacity: question, OK opens the options", &KX120_V101, "-0.75", 0, true, IdOk, {"75"}, true, true,
     false, false, 1},
    {"another type when comparing: a warning", &KX90A_V200, "-20P4", 2, true, IdOk, {"74", "106", "75"}, false,
     false, false, false, 0},
    {"another type on import: question", &KX90A_V200, "-20P4", 0, true, IdCancel, {"74", "106", "75"}, true, false,
     false, true, 0},
    {"TypCapChk off: no box", &KX90A_V200, "-20P4", 0, false, IdCancel, {}, false, false, false, false, 0},
};

// The cases are numbered in table order, from Cases/DriveCheck.ReasonsBoxesAndFlags/0 to /6, so
// inserting a row shifts the names after it.
INSTANTIATE_TEST_SUITE_P(Cases, DriveCheck, ::testing::ValuesIn(kCheckCases));

TEST_F(DriveIdentify, ProfilesGiveTheirReasons)
{
    struct Case {
        const char *name;
        bool wrongArea, wrongCpu, unknownCapacity;
        const char *identity;
        QList<int> reasons;
        bool typeCheck;
    };
    // Each part that was not identified reads "Err." and adds its message: 76 for the type, 107
    // for the CPU, 77 for the capacity. A wrong CPU also loses the capacity, hence two messages,
    // but the type still counts as matching.
    const Case cases[] = {
        {"wrong area", true, false, false, "Err.Err. (Err.)", {76, 107, 77}, false},
        {"wrong CPU", false, true, false, "KX120Err. (Err.)", {107, 77}, true},
        {"unknown capacity", false, false, true, "KX120Err. (V101)", {77}, true},
    };
    // Comparing: the reasons are listed in a warning.
    Model.WorkMode = 2;
    for (const Case &c : cases) {
        IdentityProfile p = capacity("-0.4");
        p.wrongArea = c.wrongArea;
        p.wrongCpu = c.wrongCpu;
        p.unknownCapacity = c.unknownCapacity;
        startDrive(KX120_V101, p);
        // Boxes pile up over the cases, and the check for exactly one box needs an empty list.
        folder.boxes.clear();
        DriveTypeCheck();
        EXPECT_EQ(MainData.TypeCheck, c.typeCheck) << c.name;
        EXPECT_FALSE(MainData.FormCheck) << c.name;
        ASSERT_EQ(folder.boxes.shown.size(), 1) << c.name;
        QString expected = Msg(78) + QLatin1String(c.identity) + "\n\n";
        for (int n : c.reasons)
            expected += Msg(n) + u'\n';
        EXPECT_EQ(folder.boxes.shown[0].request.text, expected) << c.name;
        CloseCommPort();
        drive->stop();
    }
}

TEST_F(DriveIdentify, AnIdentificationErrorLeavesNothingIdentified)
{
    // A capacity file of the found type without its capacity number.
    folder.write("dat/KX120_V101/KX120-9.9.cap", "FB05,\r\nFB06,0\r\n");
    startDrive(KX120_V101, capacity("-0.4"));
    EXPECT_EQ(identify(), -1);
    // DriveTypeCheck treats the error like an unknown type: all three parts read "Err.", with the
    // same three reasons as for a wrong area.
    Model.WorkMode = 2;
    DriveTypeCheck();
    EXPECT_FALSE(MainData.TypeCheck);
    EXPECT_FALSE(MainData.FormCheck);
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_EQ(folder.boxes.shown[0].request.text,
              Msg(78) + "Err.Err. (Err.)\n\n" + Msg(76) + u'\n' + Msg(107) + u'\n' + Msg(77) + u'\n');
}

TEST_F(DriveIdentify, TypeChangeCheckComparesTypeFormAndCpuLabel)
{
    startDrive(KX120_V101, capacity("-0.75"));
    EXPECT_EQ(TypeChangeCheck(), 0); // another capacity is no change of type
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
    drive->stop();

    // Same type form, but CPU label V100 against the loaded V101: that alone counts as a change
    // and is reported in a box.
    startDrive(KX120_V100, capacity("-0.4"));
    EXPECT_EQ(TypeChangeCheck(), 1);
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_EQ(folder.boxes.shown[0].request.text, Msg(128) + u'\n' + Msg(129));
    drive->stop();
    // Emptied so that the box about V100 is not counted in the silent case below.
    folder.boxes.clear();

    // Without CHECK_CPU_VER the CPU label is not compared.
    loadType(KX90A_V200);
    IdentityProfile p = capacity("-20P4");
    startDrive(KX90A_V200, p);
    EXPECT_EQ(TypeChangeCheck(), 0);
    // A drive that does not answer is of no known type: the check cannot
    // tell, and says nothing of another type.
    Link.CommTimeout = 300; // nothing will answer
    folder.boxes.clear();
    drive->setConnected(false);
    // A value of its own, so that callers can tell "could not check" from 0 (same type) and 1
    // (another type).
    EXPECT_EQ(TypeChangeCheck(), TypeNotChecked);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << boxTexts().join("|").toStdString();
}

TEST_F(DriveIdentify, TheCheckBeforeATransferNamesTheReadsThatFailed)
{
    startDrive(KX120_V101, capacity("-0.4"));
    Link.CommTimeout = 300;
    struct Case {
        const char *name;
        drivesim::Fault fault;
        const char *how;
    };
    // A count of -1 keeps the fault on for every read until clearFaults, so the repeat fails too.
    // Late answers take 700 ms against a timeout of 300 ms and therefore count as no answer,
    // whereas garbage and an error answer do arrive and count as bad.
    const Case cases[] = {
        {"silence", drivesim::Fault::silence(-1), "no answer"},
        {"garbage", drivesim::Fault::garbage(QByteArray("\xA5\x5A", 2), -1), "bad answer"},
        {"error answer", drivesim::Fault::exception(2, -1), "bad answer"},
        {"late", drivesim::Fault::late(700, -1), "no answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder.boxes.clear();
        folder.boxes.answers = {IdCancel};
        drive->clearFaults();
        // Only reads of FB05 are disturbed, so type and CPU are identified and just the capacity
        // is missing.
        drive->addFault(drivesim::Fault(c.fault).on(0xFB05).reads());
        Model.WorkMode = 1;
        MainData.ComCancel = false;
        DriveTypeCheck();
        EXPECT_TRUE(MainData.TypeCheck);
        EXPECT_FALSE(MainData.FormCheck);
        ASSERT_EQ(folder.boxes.shown.size(), 1);
        // The capacity is not called unknown without saying why (a late
        // answer may spoil the read after it as well: that one is named too).
        const QString text = folder.boxes.shown[0].request.text;
        EXPECT_TRUE(text.startsWith(Msg(78) + "KX120Err. (V101)\n\n" + Msg(164) + "\nFB05: " + c.how + "\n"))
            << text.toStdString();
        // After the list of failed reads comes the usual question, and the queued Cancel must set
        // ComCancel.
        EXPECT_TRUE(text.endsWith("\n\n" + Msg(108) + "\n\n" + Msg(109))) << text.toStdString();
        EXPECT_TRUE(MainData.ComCancel);
        drive->clearFaults();
        // Longer than the 700 ms of the late answer, so a delayed answer has run out before the
        // simulated drive is used again or taken down.
        QThread::msleep(800);
    }
}

// One answer of an identity read lost, spoilt or late is asked for once
// more: the drive is identified and nothing is asked.
TEST_F(DriveIdentify, AnIdentityReadThatFailsOnceIsAskedOnceMore)
{
    startDrive(KX120_V101, capacity("-0.4"));
    Link.CommTimeout = 200;
    // Without a count each fault strikes once, so the repeated read gets a proper answer. The late
    // answer comes after 1000 ms, well past the timeout of 200 ms.
    const drivesim::Fault faults[] = {drivesim::Fault::silence(), drivesim::Fault::badCheck(),
                                      drivesim::Fault::late(1000), drivesim::Fault::garbage(QByteArray("\xA5\x5A", 2))};
    // FB05 belongs to the capacity and FB07 is the first of the type reads, so the repeat is
    // proved for both stages.
    for (const quint16 number : {0xFB05, 0xFB07}) {
        for (const drivesim::Fault &fault : faults) {
            SCOPED_TRACE(QString::number(number, 16).toStdString() + " " + std::to_string(int(fault.kind)));
            folder.boxes.clear();
            // No box is expected. Should one appear, this Cancel would set ComCancel as well, and
            // the expectations below would fail on both.
            folder.boxes.answers = {IdCancel};
            drive->clearFaults();
            drive->addFault(fault.on(number).reads());
            Model.WorkMode = 1;
            MainData.ComCancel = false;
            DriveTypeCheck();
            EXPECT_TRUE(MainData.TypeCheck);
            EXPECT_TRUE(MainData.FormCheck);
            EXPECT_TRUE(folder.boxes.shown.isEmpty());
            EXPECT_FALSE(MainData.ComCancel);
        }
    }
}

} // namespace
