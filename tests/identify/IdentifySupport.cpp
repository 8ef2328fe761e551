/*
 * Gives tests a program folder, a loaded drive type and a simulated drive to talk to, and reads
 * the results back. The constructor points program-wide hooks at members of the fixture, and the
 * destructor has to take them back before those members go. loadType puts the identity into the
 * shared App and Model state and then runs the loaders, which read it from there. startDrive
 * brings up the simulator first, because its port path must be in the ini file before the port
 * list and communication settings are read. The remaining methods look at table cells, the drive's
 * log and values, and the enabled state of the shared actions.
 */
#include "IdentifySupport.h"

#include <QAction>

#include "state/AppState.h"
#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "platform/IniFile.h"

namespace qvl::test {

const SampleType KX120_V101{"KX120_V101", "KX120", "V101", "-0.4", "120", "1", "101", "1", "0"};
const SampleType KX120_V100{"KX120_V100", "KX120", "V100", "-0.4", "120", "1", "100", "1", "0"};
const SampleType KX90A_V200{"KX90A_V200", "KX90(A)", "V200", "-20P4", "90", "1", "200", "1", "2"};

AulTimeUnitAnswer ScriptedAulDialog::ask(const AulTimeUnitQuestion &question)
{
    asked.append(question);
    AulTimeUnitAnswer answer;
    // takeFirst uses up the script, so one entry answers one question and a later question falls
    // back to 0.
    answer.Choice = choices.isEmpty() ? 0 : choices.takeFirst();
    // Only choice 1 reaches the drive, with the table's value; for other choices WriteResult keeps
    // its initial value.
    if (answer.Choice == 1)
        answer.WriteResult = AulTimeUnitWriteDrive(question.Kind, question.ParaComNo, question.TableValue);
    return answer;
}

SampleFixture::SampleFixture()
{
    setLanguage(QStringLiteral("English"));
    NewParameters()->FormCreate();
    setAulTimeUnitDialog(&dialog);
    // This callback and the change handler below capture the fixture, so they must not outlive it.
    DriveCheckUi.ShowOptionsDialog = [this] { ++optionsShown; };
    // The table window is open, so its selected transfers follow the checks too.
    SharedActions::instance().setTableOpen(true);
    // The table window shows a change the check makes.
    setShownChangeHandler([this](const ValueChangeEffect &) { ++tableFilled; });
}

SampleFixture::~SampleFixture()
{
    // The dialog is a member, so the shared pointer to it is cleared here, before members are
    // destroyed.
    setAulTimeUnitDialog(nullptr);
    DriveCheckUi = DriveCheckWindows();
    setShownChangeHandler(nullptr);
    // The port is closed while the simulated drive still runs, so the program lets go of the
    // pseudo-terminal before it disappears. The drive is null in tests that did not start one.
    CloseCommPort();
    if (drive)
        drive->stop();
}

// A failed ASSERT leaves only this method; the calling test goes on unless it checks for a fatal
// failure itself.
void SampleFixture::loadType(const SampleType &type, const QString &capaForm)
{
    App.TypeFolder = folder.file(QStringLiteral("dat/") + QLatin1String(type.folder));
    App.CapFolder = App.TypeFolder;
    App.TypeInfoIniPath = App.TypeFolder + QStringLiteral("/Info.ini");
    inverter &inv = Model.CurrentInverter;
    inv.TypeForm = QLatin1String(type.typeForm);
    inv.CpuVer = QLatin1String(type.cpuVer);
    // Only the capacity's name can be overridden: with "-1.5" for KX120_V101, CapaNo stays "1" and
    // CapaArea stays "0" as the sample has them.
    inv.CapaForm = capaForm.isEmpty() ? QLatin1String(type.capaForm) : capaForm;
    inv.TypeNo = QLatin1String(type.typeNo);
    inv.AreaNo = QLatin1String(type.areaNo);
    inv.CpuNo = QLatin1String(type.cpuNo);
    inv.CapaNo = QLatin1String(type.capaNo);
    inv.CapaArea = QLatin1String(type.capaArea);
    inv.AulNo = QStringLiteral("1");
    inv.TimeUnitNo = QStringLiteral("1");
    NewParameters()->FormCreate();
    LoadInvTable();
    LoadCapFile();
    ASSERT_TRUE(InitUParaTable());
    ASSERT_FALSE(App.StartupAbort);
    // Drops message boxes shown while loading, so that a test counts only those of its own
    // actions.
    folder.boxes.clear();
}

void SampleFixture::startDrive(const SampleType &type, const drivesim::IdentityProfile &profile, bool linkCheck)
{
    QString error;
    ASSERT_TRUE(table.load(folder.file(QStringLiteral("dat/") + QLatin1String(type.folder)), &error))
        << error.toStdString();
    drive = std::make_unique<drivesim::SimulatedDrive>(drivesim::DriveConfig(), table);
    ASSERT_TRUE(drivesim::applyIdentity(*drive, table, profile, &error)) << error.toStdString();
    ASSERT_TRUE(drive->start(&error)) << error.toStdString();
    IniFile ini(App.ProgramIniPath);
    ini.writeString(QStringLiteral("Ports"), QStringLiteral("COM1"), drive->portPath());
    // The maker's protocol at 19200 baud, even parity; a generous time-out
    // for a busy machine.
    ini.writeString(QStringLiteral("Comms"), QStringLiteral("Prtocol"), QStringLiteral("0"));
    ini.writeString(QStringLiteral("Comms"), QStringLiteral("Baudrate"), QStringLiteral("4"));
    ini.writeString(QStringLiteral("Comms"), QStringLiteral("Parity"), QStringLiteral("1"));
    ini.writeString(QStringLiteral("Comms"), QStringLiteral("Delay"), QStringLiteral("1000"));
    ListCommPorts();
    LoadCommSettings();
    if (linkCheck) {
        ASSERT_TRUE(CheckCommunication());
        // The link check sends requests of its own; clearing them lets the log start with what the
        // test does.
        clearDriveLog();
    }
}

QString SampleFixture::value(const QString &comNo) const
{
    return GetParaValueText(comNo);
}

QString SampleFixture::paraDat(const QString &comNo, int column) const
{
    const int i = FindParameterIndex(comNo);
    // Parameter index 0 is table row 1, hence the + 1. The text "(absent)" tells a missing
    // parameter from one with an empty cell.
    return i < 0 ? QStringLiteral("(absent)") : Model.Parameters->ParaDat.Cells(column, i + 1);
}

QStringList SampleFixture::driveLog() const
{
    QStringList lines;
    // Requests with another verdict are skipped, so a request missing from this list may still
    // have been sent.
    for (const drivesim::LoggedRequest &r : drive->requests()) {
        if (r.verdict != QLatin1String("answered"))
            continue;
        QString line = QString(QLatin1Char(r.command)) + u' ' + r.number();
        if (r.command != 'R')
            line += u'=' + QString::number(r.value);
        lines.append(line);
    }
    return lines;
}

void SampleFixture::clearDriveLog()
{
    drive->clearRequests();
}

quint16 SampleFixture::address(const char *comNo)
{
    quint16 a = 0;
    drivesim::addressOf(QLatin1String(comNo), &a);
    return a;
}

quint32 SampleFixture::driveValue(const char *comNo) const
{
    // Needs a drive created by startDrive; the pointer is not checked here.
    return drive->ram(address(comNo));
}

void SampleFixture::setDriveValue(const char *comNo, quint32 v)
{
    drive->setValue(address(comNo), v);
}

// True only if all the commands are enabled. False therefore means that at least one is disabled,
// not that all are.
bool SampleFixture::transfersEnabled() const
{
    for (QAction *a : SharedActions::instance().transferCommands())
        if (!a->isEnabled())
            return false;
    return true;
}

bool SampleFixture::driveToolsEnabled() const
{
    for (QAction *a : SharedActions::instance().driveToolCommands())
        if (!a->isEnabled())
            return false;
    return true;
}

} // namespace qvl::test
