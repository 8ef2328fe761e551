// The multi-rating and time-unit check against the simulated drive, with the
// dialog answered by a script.
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

#include "IdentifySupport.h"
#include "state/QVL_EnvOp.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "state/AppState.h"

using namespace qvl;
using namespace qvl::test;
using drivesim::Fault;
using drivesim::IdentityProfile;
using drivesim::WriteEffect;

namespace {

IdentityProfile capacity(const char *form)
{
    IdentityProfile p;
    p.capacity = QLatin1String(form);
    return p;
}

class AulCheck : public SampleFixture {
protected:
    void SetUp() override
    {
        loadType(KX120_V101);
        startDrive(KX120_V101, capacity("-0.4"));
    }
    quint32 elapsed() { return folder.fakeClock.tickCount() - start; }
    void markTime() { start = folder.fakeClock.tickCount(); }
    bool locked() const { return RSset.SpDrv1 && !MainData.DrvChkAct && !transfersEnabled() && driveToolsEnabled(); }

    quint32 start = 0;
};

TEST_F(AulCheck, BothSettingsEqualAskNothing)
{
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAgreed);
    EXPECT_TRUE(dialog.asked.isEmpty());
    EXPECT_EQ(driveLog(), QStringList({"R 0311", "R 0519"}));

    // 0xFFFF is -1: a table value "-1" and a table value "65535" are both equal to it.
    setDriveValue("0311", 0xFFFF);
    for (const char *table : {"-1", "65535"}) {
        StoreValue(FindParameterIndex("0311"), QLatin1String(table));
        EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAgreed) << table;
    }
    EXPECT_TRUE(dialog.asked.isEmpty());

    // Without the link nothing is compared.
    clearDriveLog();
    setDriveValue("0311", 3);
    EXPECT_EQ(AulTimeUnitCheck(false), AulCheckAgreed);
    EXPECT_TRUE(driveLog().isEmpty());
}

TEST_F(AulCheck, AFailedReadLeavesTheSettingsUncheckedWithoutALock)
{
    Link.CommTimeout = 300; // shorter: the silenced reads get no answer
    // Twice: a read that fails once is asked once more.
    drive->addFault(Fault::silence(2));
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckNotChecked);
    EXPECT_TRUE(dialog.asked.isEmpty());
    EXPECT_FALSE(RSset.SpDrv1);
    EXPECT_TRUE(transfersEnabled());

    // The time unit's read fails after the multi-rating was taken from the drive.
    setDriveValue("0311", 2);
    dialog.choices = {2};
    drive->addFault(Fault::silence(2).on(address("0519")));
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckNotChecked);
    EXPECT_EQ(value("0311"), "2");
    EXPECT_FALSE(RSset.SpDrv1);
}

// One answer of a setting's read lost, spoilt or late (a noisy line, a
// drive busy for a moment) is asked once more: the check goes on and the
// transfer after it runs. Two in a row leave the setting unchecked.
TEST_F(AulCheck, ASettingsReadThatFailsOnceIsAskedOnceMore)
{
    Link.CommTimeout = 200;
    struct Case {
        const char *name;
        Fault fault;
    };
    const Case cases[] = {
        {"silence", Fault::silence()},
        {"bad check", Fault::badCheck()},
        {"late", Fault::late(1000)},
        {"cut", Fault::cut(3)},
    };
    for (const char *comNo : {"0311", "0519"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(comNo) + " " + c.name);
            drive->clearFaults();
            drive->addFault(c.fault.on(address(comNo)));
            EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAgreed);
            EXPECT_TRUE(dialog.asked.isEmpty());
        }
        SCOPED_TRACE(std::string(comNo) + " twice");
        drive->clearFaults();
        drive->addFault(Fault::silence(2).on(address(comNo)));
        EXPECT_EQ(AulTimeUnitCheck(true), AulCheckNotChecked);
    }
}

TEST_F(AulCheck, TakingTheDrivesMultiRatingAppliesItsRules)
{
    setDriveValue("0311", 2);
    dialog.choices = {2};
    MainData.DrvChkAct = true;
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckTableTaken);
    ASSERT_EQ(dialog.asked.size(), 1);
    EXPECT_EQ(dialog.asked[0].Kind, 1);
    EXPECT_EQ(dialog.asked[0].ParaComNo, "0311");
    EXPECT_EQ(dialog.asked[0].TableValue, "1");
    EXPECT_EQ(dialog.asked[0].DriveValue, 2);
    EXPECT_EQ(value("0311"), "2");
    // The rules of 0311 = 2 on -0.4, in their order; those of 0519 are not run.
    EXPECT_EQ(paraDat("0300", 2), "40");
    EXPECT_EQ(value("0300"), "40");
    EXPECT_EQ(Model.Parameters->UPara.Cells(1, FindParameterIndex("0300") + 1), "80");
    EXPECT_EQ(value("FE70"), "35");
    EXPECT_EQ(value("0601"), "1200");
    EXPECT_EQ(value("A005"), "1200");
    EXPECT_EQ(paraDat("0009", 12), "#.#");
    EXPECT_EQ(tableFilled, 1);
    // Nothing locked; the drive was not written.
    EXPECT_FALSE(RSset.SpDrv1);
    EXPECT_TRUE(MainData.DrvChkAct);
    EXPECT_EQ(driveValue("0311"), 2u);
    EXPECT_FALSE(driveLog().join(' ').contains("W") || driveLog().join(' ').contains("P"));
}

TEST_F(AulCheck, TakingTheDrivesTimeUnitRewritesTheTimesByReference)
{
    setDriveValue("0519", 2);
    dialog.choices = {2};
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckTableTaken);
    ASSERT_EQ(dialog.asked.size(), 1);
    EXPECT_EQ(dialog.asked[0].Kind, 2);
    EXPECT_EQ(paraDat("0009", 2), "1000");
    EXPECT_EQ(paraDat("0009", 12), "#.##");
    EXPECT_EQ(paraDat("0009", 13), "100");
    EXPECT_EQ(paraDat("0009", 9), "60000");
    for (const char *comNo : {"0009", "0010", "0500", "0501", "0510", "0511", "A006"})
        EXPECT_EQ(value(comNo), "1000") << comNo;
    for (const char *comNo : {"0501", "0511"})
        EXPECT_TRUE(MainData.CapParaR.contains(comNo)) << comNo;
}

TEST_F(AulCheck, ChangingTheDriveWritesTheTableValueAndWaitsForTheCapacity)
{
    struct Case {
        const char *name;
        WriteEffect effect;
        bool eeprom;
        int result;
    };
    const Case cases[] = {
        {"at once, RAM", WriteEffect::atOnce(), false, AulCheckAgreed},
        {"at once, EEPROM", WriteEffect::atOnce(), true, AulCheckAgreed},
        // Two reads still give 0 while the drive re-rates: the third attempt sees the value.
        {"after two reads", WriteEffect::afterReads(2, 0), false, AulCheckAgreed},
        // The old value is read back three times: not changed.
        {"after five reads", WriteEffect::afterReads(5), false, AulCheckAborted},
        {"never", WriteEffect::never(), false, AulCheckAborted},
    };
    for (const Case &c : cases) {
        RSset.SpDrv1 = false;
        MainData.DrvChkAct = true;
        QVLOption.EEPWriteEnable.init(c.eeprom);
        setDriveValue("0311", 2);
        drive->setWriteEffect(address("0311"), c.effect);
        dialog.choices = {1};
        clearDriveLog();
        markTime();
        EXPECT_EQ(AulTimeUnitCheck(true), c.result) << c.name;
        const QStringList log = driveLog();
        EXPECT_EQ(log.count(QString(c.eeprom ? "W" : "P") + " 0311=1"), 1) << c.name;
        if (c.result == AulCheckAgreed) {
            EXPECT_EQ(driveValue("0311"), 1u) << c.name;
            EXPECT_FALSE(RSset.SpDrv1) << c.name;
            EXPECT_TRUE(transfersEnabled()) << c.name; // the link check enabled them again
            // The capacity number was watched until it held still (three equal reads).
            EXPECT_GE(log.count("R FB05"), 4) << c.name;
            EXPECT_TRUE(log.contains("R 0519")) << c.name; // the time unit was compared after
        } else {
            EXPECT_TRUE(locked()) << c.name;
            EXPECT_GE(elapsed(), 3000u) << c.name; // three paced attempts
            EXPECT_FALSE(log.contains("R 0519")) << c.name;
        }
    }
}

// "(QVL) -> (INV)": the rows the setting governs follow it in the same
// step, as the table holds them, the maintenance row A006 among them at the
// user level (written with the guard's access value, which is given back
// after it); a box names what was written, and a row whose write failed as
// one the drive does not hold as the table shows it.
TEST_F(AulCheck, TheRowsOfAWrittenSettingFollowItWhateverTheAccessLevel)
{
    ASSERT_FALSE(Access.MaintenanceMode);
    const int a006 = FindParameterIndex("A006");
    ASSERT_GT(a006, Model.UserParaLastIndex);
    StoreValue(FindParameterIndex("0519"), "2");
    ASSERT_EQ(value("A006"), "1000");
    const char *rows[] = {"0009", "0010", "0500", "0501", "0510", "0511", "A006"};
    struct Case {
        const char *name;
        const char *failing; // the row whose write gets no answer
    };
    const Case cases[] = {{"every row taken", nullptr}, {"A006 not answered", "A006"}, {"0500 not answered", "0500"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setDriveValue("0519", 1);
        for (const char *r : rows)
            setDriveValue(r, 100);
        Link.CommTimeout = 300; // shorter: the silenced write gets no answer
        if (c.failing)
            drive->failWrite(address(c.failing));
        dialog.choices = {1};
        clearDriveLog();
        folder.boxes.clear();
        EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAgreed);
        const QStringList log = driveLog();
        const qsizetype setting = log.indexOf("W 0519=2");
        ASSERT_GE(setting, 0) << log.join('|').toStdString();
        for (const char *r : rows) {
            const bool failing = c.failing && QLatin1String(r) == QLatin1String(c.failing);
            EXPECT_EQ(driveValue(r), failing ? 100u : 1000u) << r;
            if (!failing) {
                EXPECT_GT(log.indexOf(QString("W ") + r + "=1000"), setting) << r;
            }
            EXPECT_EQ(Model.Parameters->UPara.Cells(UP::CommErrIndex, FindParameterIndex(r) + 1), failing ? "1" : "0")
                << r;
        }
        // A006 alone is beyond the user range: the access value before it, the release value after.
        const qsizetype open = log.indexOf("P FB91=1");
        EXPECT_GT(open, log.indexOf("W 0511=1000")) << log.join('|').toStdString();
        EXPECT_EQ(log.indexOf("P FB91=0"), open + (c.failing && QLatin1String(c.failing) == "A006" ? 1 : 2))
            << log.join('|').toStdString();
        ASSERT_EQ(folder.boxes.shown.size(), 1);
        const QString box = folder.boxes.shown[0].request.text;
        if (!c.failing) {
            EXPECT_EQ(box, "0519 (0.01 s) written: 0009, 0010, 0500, 0501, 0510, 0511, A006 written with it, as "
                           "the table shows them");
        } else {
            const QString title = QLatin1String(c.failing) == "A006" ? "A006: Acceleration time 4" : "F500: Acceleration time 2";
            EXPECT_TRUE(box.endsWith("The drive does not hold what the table shows: these parameters that 0519 (0.01 s) "
                                     "governs were not written:\n" +
                                     title + "  (could not be confirmed (no answer); the drive may have taken it)"))
                << box.toStdString();
            EXPECT_FALSE(box.section("\n\n", 0, 0).contains(QLatin1String(c.failing))) << box.toStdString();
        }
        drive->clearFaults();
    }
}

// A write of the setting that fails gives a box naming the setting with
// the table's value and the reason; nothing it governs is written and the
// transfer commands are locked.
TEST_F(AulCheck, AFailedWriteOfTheSettingIsNamedWithItsReason)
{
    StoreValue(FindParameterIndex("0519"), "2");
    struct Case {
        const char *name;
        std::function<void()> fault;
        const char *reason;
    };
    const Case cases[] = {
        {"no answer", [this] { drive->failWrite(address("0519")); },
         "could not be confirmed (no answer); the drive may have taken it"},
        {"not taken", [this] { drive->setWriteEffect(address("0519"), WriteEffect::never()); },
         "the drive did not give the value written back within three reads"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RSset.SpDrv1 = false;
        setDriveValue("0519", 1);
        drive->clearFaults();
        drive->setWriteEffect(address("0519"), WriteEffect::atOnce());
        Link.CommTimeout = 300; // shorter: the silenced write gets no answer
        c.fault();
        dialog.choices = {1};
        clearDriveLog();
        folder.boxes.clear();
        EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAborted);
        EXPECT_TRUE(locked());
        for (const QString &w : driveLog())
            EXPECT_TRUE(w.startsWith("R ") || w.startsWith("W 0519=") || w.startsWith("P 0519="))
                << w.toStdString();
        ASSERT_EQ(folder.boxes.shown.size(), 1);
        EXPECT_EQ(folder.boxes.shown[0].request.text,
                  QString("0519 (0.01 s) could not be written to the drive: %1. Nothing that it governs was written.")
                      .arg(c.reason));
    }
}

TEST_F(AulCheck, AReadBackOfZeroIsAValue)
{
    StoreValue(FindParameterIndex("0519"), "0");
    setDriveValue("0519", 1);
    dialog.choices = {1};
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAgreed);
    EXPECT_EQ(driveValue("0519"), 0u);
}

TEST_F(AulCheck, ATypeWithoutANumberToWriteCannotChangeTheDrive)
{
    QFile xml(folder.file("dat/KX120_V101/type.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QByteArray text = xml.readAll();
    xml.close();
    text.replace("<ParaNo Property=\"AULset\" Value=\"\">0311</ParaNo>", "");
    folder.write("dat/KX120_V101/type.xml", text);

    setDriveValue("0311", 2);
    dialog.choices = {1};
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAborted);
    EXPECT_TRUE(locked());
    EXPECT_EQ(driveValue("0311"), 2u);
    for (const QString &line : driveLog())
        EXPECT_TRUE(line.startsWith("R ")) << line.toStdString();
}

TEST_F(AulCheck, CancelAndTypeChangeLock)
{
    setDriveValue("0311", 3);
    MainData.DrvChkAct = true;
    dialog.choices = {0};
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAborted);
    EXPECT_TRUE(locked());
    EXPECT_EQ(dialog.asked.size(), 1); // the time unit is not looked at

    // A drive of another CPU version: a warning, no dialog, the lock.
    drive->stop();
    startDrive(KX120_V100, capacity("-0.4"));
    setDriveValue("0311", 2);
    RSset.SpDrv1 = false;
    dialog.asked.clear();
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAborted);
    EXPECT_TRUE(dialog.asked.isEmpty());
    EXPECT_TRUE(locked());
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_EQ(folder.boxes.shown[0].request.text, Msg(128) + u'\n' + Msg(129));
}

TEST_F(AulCheck, BothDifferTheTimeUnitPassDecides)
{
    setDriveValue("0311", 2);
    setDriveValue("0519", 2);
    // Take the drive's multi-rating, then change the drive's time unit.
    dialog.choices = {2, 1};
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAgreed);
    ASSERT_EQ(dialog.asked.size(), 2);
    EXPECT_EQ(value("0311"), "2");
    EXPECT_EQ(driveValue("0519"), 1u);

    // Change the drive's multi-rating, then take the drive's time unit.
    loadType(KX120_V101);
    setDriveValue("0311", 3);
    setDriveValue("0519", 2);
    dialog.asked.clear();
    dialog.choices = {1, 2};
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckTableTaken);
    EXPECT_EQ(driveValue("0311"), 1u);
    EXPECT_EQ(value("0519"), "2");
}

TEST_F(AulCheck, AulTimeUnitSetPutsTheChosenValues)
{
    Model.CurrentInverter.AulNo = "3";
    Model.CurrentInverter.TimeUnitNo = "2";
    AulTimeUnitSet();
    EXPECT_EQ(value("0311"), "3");
    EXPECT_EQ(value("0519"), "2");

    // The older CPU has no time unit.
    loadType(KX120_V100);
    Model.CurrentInverter.AulNo = "2";
    Model.CurrentInverter.TimeUnitNo = "2";
    AulTimeUnitSet();
    EXPECT_EQ(value("0311"), "2");
    EXPECT_EQ(FindParameterIndex("0519"), -1);
}

TEST_F(AulCheck, PacedReads)
{
    // A drive value of -1 is a success, told apart from a failure.
    setDriveValue("0311", 0xFFFF);
    qint16 v = 0;
    markTime();
    EXPECT_TRUE(ReadParaRetry("0311", &v));
    EXPECT_EQ(v, -1);
    EXPECT_EQ(elapsed(), 1000u); // the first read comes a second after the call

    // 0 three times: no value.
    setDriveValue("0311", 0);
    markTime();
    EXPECT_FALSE(ReadParaRetry("0311", &v));
    EXPECT_EQ(elapsed(), 3000u);
    // With an expected value 0 is good.
    EXPECT_TRUE(ReadParaRetry("0311", &v, 0));

    // FB05 unsettled for some reads, then stable.
    clearDriveLog();
    drive->queueReads(address("FB05"), {7, 1, 7, 1});
    markTime();
    EXPECT_EQ(WaitParaStable("FB05"), 0);
    EXPECT_EQ(driveLog().count("R FB05"), 7); // four changing, then three equal to the last
    EXPECT_EQ(elapsed(), 6000u);

    // Always changing: -1 after ten rounds.
    drive->queueReads(address("FB05"), {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1});
    markTime();
    EXPECT_EQ(WaitParaStable("FB05"), -1);
    EXPECT_EQ(elapsed(), 10000u);

    // A dead link is not stable.
    Link.CommTimeout = 50; // shorter: most reads below get no answer, and each waits out its span
    drive->addFault(Fault::make(Fault::Kind::Silence, -1));
    markTime();
    EXPECT_EQ(WaitParaStable("FB05"), -1);
    EXPECT_EQ(elapsed(), 0u); // the first read failed
    drive->clearFaults();
    // Dying after the first read: failed reads never count as equal.
    folder.fakeClock.onProcessEvents = [this] { drive->setConnected(false); };
    markTime();
    EXPECT_EQ(WaitParaStable("FB05"), -1);
    EXPECT_EQ(elapsed(), 10000u);
    folder.fakeClock.onProcessEvents = nullptr;
}

} // namespace
