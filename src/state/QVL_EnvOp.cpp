#include "state/QVL_EnvOp.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "platform/FileTypeRegistration.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/ResetForTests.h"
#include "platform/SecretStore.h"
#include "state/AppState.h"

namespace qvl {

TQVLOption QVLOption;
static const ResetForTests optionReset([] { QVLOption.reset(); });

namespace {

OptionEffects *g_effects = nullptr;
const ResetForTests effectsReset([] { g_effects = nullptr; });

const QString kOptions = QStringLiteral("Options");
const QString kPasswordKey = QStringLiteral("QARVELT member-site password");

enum class Kind { Bool, Int, Color };

struct Key {
    const char *name;
    Kind kind;
    OptionCheck TQVLOption::*check;
    OptionInt TQVLOption::*number;
    BgrColor TQVLOption::*color;
    int def;
    bool load; // LoadOptions reads it (every key here is written at the close)
};

constexpr Key b(const char *n, OptionCheck TQVLOption::*m, int def, bool load = true)
{
    return {n, Kind::Bool, m, nullptr, nullptr, def, load};
}
constexpr Key i(const char *n, OptionInt TQVLOption::*m, int def)
{
    return {n, Kind::Int, nullptr, m, nullptr, def, true};
}
constexpr Key c(const char *n, BgrColor TQVLOption::*m, int def)
{
    return {n, Kind::Color, nullptr, nullptr, m, def, true};
}

// The keys of [Options] in the order the loader reads them.
const Key kKeys[] = {
    b("CheckLang", &TQVLOption::StartLang, 1),
    b("CheckInv", &TQVLOption::StartInv, 1),
    b("CheckPrt", &TQVLOption::PrinterChk, 0),
    b("CheckInvTyp", &TQVLOption::TypCapChk, 1, false),
    b("MemberLogin", &TQVLOption::MemberLogin, 0),
    b("Eeprom", &TQVLOption::EEPWriteEnable, 1),
    b("ChgPara1", &TQVLOption::WriteNotChgPara, 1),
    b("ComDisp", &TQVLOption::ParaErrDisp, 0),
    b("Result", &TQVLOption::ParaResult, 1),
    b("CompDisp", &TQVLOption::CompMsgDisp, 0),
    b("ResultC", &TQVLOption::CompResult, 1),
    b("Mainte", &TQVLOption::SUMode, 0),
    b("ReadE", &TQVLOption::ReadError, 1),
    b("ChgPara2", &TQVLOption::SaveNotChgPara, 0),
    b("SkipFile", &TQVLOption::ParaSkipSave, 0),
    b("RegistFile", &TQVLOption::FileRegist, 1),
    b("Entkey", &TQVLOption::ParaEnt, 1),
    i("UndoMax", &TQVLOption::UndoMaxSet, 10),
    b("Shipment", &TQVLOption::ParaShipment, 0),
    b("ParaDisp", &TQVLOption::ParaDisp, 0),
    i("PanelTime1", &TQVLOption::LedDispTime, 260),
    b("DisconAlarm", &TQVLOption::DisconAlarm, 1),
    b("MonKeep", &TQVLOption::MonKeep, 0),
    c("MonBack", &TQVLOption::MonCB, 0xFFFFFF),
    i("MonVal", &TQVLOption::TBValSet, 15),
    b("MonMode2", &TQVLOption::FreeUnitMon, 0),
    i("MonMode2Multi", &TQVLOption::ValMulti, 100),
    i("MonMode2Point", &TQVLOption::MonRecPoint, 3000),
    b("MonMode3", &TQVLOption::CntMon, 0),
    i("MonMode3T", &TQVLOption::CntMonTime, 120),
    i("MonMode3Smp", &TQVLOption::CntMonSmp, 10),
    b("MonMode4", &TQVLOption::MonInvDrive, 0),
    b("MonMode5", &TQVLOption::MonAlrmDisp, 1),
    b("MonMode6", &TQVLOption::MonTripDisp, 1),
    b("MonMode7", &TQVLOption::MonTripDataDisp, 1),
    c("MSTC", &TQVLOption::PSTextC, 0),
    c("MSCC", &TQVLOption::PSCellC, 0xFFFFFF),
    c("MNTC", &TQVLOption::PNTextC, 0),
    c("MNCC", &TQVLOption::PNCellC, 0xE0FFFF),
    c("MSLTC", &TQVLOption::PSlctTextC, 0xFFFFFF),
    b("MCVCCC", &TQVLOption::CheckBox2, 0),
    c("MCVCC", &TQVLOption::PCVCellC, 0x00FFFF),
    b("MCVBOC", &TQVLOption::CheckBox3, 0),
    b("WHP", &TQVLOption::WinHelpSlct, 0),
    i("MMG2", &TQVLOption::ComSpMarg, 30),
    i("MMCT", &TQVLOption::ComChkTimes, 3),
    c("MWC", &TQVLOption::WaitMsgC, 0x808080),
    c("MTC", &TQVLOption::CTimeC, 0x808080),
    c("MEC", &TQVLOption::CErrC, 0x808080),
    b("MZV", &TQVLOption::CheckBox1, 0),
};

// Older names of two colour keys, read when the new one is absent.
QString olderKey(const QString &key)
{
    if (key == QLatin1String("MSCC"))
        return QStringLiteral("MCC");
    if (key == QLatin1String("MNCC"))
        return QStringLiteral("MBC");
    return QString();
}

void runHandler(const std::function<void()> &h)
{
    if (h)
        h();
}

} // namespace

TQVLOption::TQVLOption()
{
    reset();
}

void TQVLOption::reset()
{
    // Design values: the defaults of the table, TypCapChk checked.
    for (const Key &k : kKeys) {
        if (k.kind == Kind::Bool) {
            (this->*k.check).Enabled = true;
            (this->*k.check).OnClick = nullptr;
        }
    }
    setDefaults(false);
    MainteClear = OptionCheck();
    DispBuffer = OptionCheck();
    Userid.clear();
    Password.clear();
    URL.clear();
    Edit9 = QStringLiteral("1.00");
    LastUndoMax = UndoMaxSet.Position;
    FieldInvalid = false;
    Option2Chk = false;
    ParaResultClick = nullptr;
    Edit9DmyChange = nullptr;
    SetMonitorLayout = nullptr;
    FileRegist.OnClick = [this] { FileRegistClick(); };
}

void TQVLOption::LoadOptions()
{
    {
        const IniFile ini(App.ProgramIniPath);
        for (const Key &k : kKeys) {
            if (!k.load)
                continue;
            const QString key = QString::fromLatin1(k.name);
            switch (k.kind) {
            case Kind::Bool:
                (this->*k.check).setChecked(ini.readBool(kOptions, key, k.def != 0));
                if (&(this->*k.check) == &MemberLogin) {
                    MemberLogin.setChecked(false);
                    MemberLogin.Enabled = false;
                }
                if (&(this->*k.check) == &MonInvDrive)
                    runHandler(MonInvDrive.OnClick);
                break;
            case Kind::Int:
                (this->*k.number).Position = ini.readInteger(kOptions, key, k.def);
                if (&(this->*k.number) == &UndoMaxSet)
                    LastUndoMax = UndoMaxSet.Position;
                break;
            case Kind::Color: {
                int value = k.def;
                const QString older = olderKey(key);
                if (ini.valueExists(kOptions, key) || older.isEmpty())
                    value = ini.readInteger(kOptions, key, k.def);
                else
                    value = ini.readInteger(kOptions, older, k.def);
                this->*k.color = value;
                break;
            }
            }
        }
    }
    Edit9 = QString::number(ValMulti.Position / 100.0, 'f', 2);
    runHandler(ParaResultClick);
    if (!StartInv.Checked() && g_effects)
        g_effects->checkCommunication();
    FileRegistClick();
    runHandler(Edit9DmyChange);
    runHandler(FreeUnitMon.OnClick);
    runHandler(CntMon.OnClick);
    if (g_effects)
        g_effects->setTableRows();
    Option2Chk = IniFile(App.TypeInfoIniPath).readInteger(QStringLiteral("Setup"), QStringLiteral("Option2"), 0) != 0;
}

void TQVLOption::FormClose()
{
    IniFile ini(App.ProgramIniPath);
    for (const Key &k : kKeys) {
        const QString key = QString::fromLatin1(k.name);
        switch (k.kind) {
        case Kind::Bool:
            if (&(this->*k.check) == &SUMode && Access.MaintenanceMode)
                break;
            ini.writeBool(kOptions, key, (this->*k.check).Checked());
            break;
        case Kind::Int:
            ini.writeInteger(kOptions, key, (this->*k.number).Position);
            break;
        case Kind::Color:
            ini.writeInteger(kOptions, key, this->*k.color);
            break;
        }
    }
    ini.writeString(kOptions, QStringLiteral("Userid"), Userid);
    QString error;
    if (!WriteMemberPassword(ini, Password, &error) && g_effects)
        g_effects->passwordNotKept(error);
    if (SetMonitorLayout)
        SetMonitorLayout(CntMon.Checked());
    ApplyParaDispOption();
}

void TQVLOption::Button1Click()
{
    PSTextC = 0;
    PSCellC = 0xFFFFFF;
    PNTextC = 0;
    PNCellC = 0xE0FFFF;
    PSlctTextC = 0xFFFFFF;
    PCVCellC = 0x00FFFF;
    WaitMsgC = 0x808080;
    CTimeC = 0x808080;
    CErrC = 0x808080;
    CheckBox1.setChecked(false);
    CheckBox2.setChecked(false);
    CheckBox3.setChecked(false);
    WinHelpSlct.setChecked(false);
    ComSpMarg.Position = 30;
    ComChkTimes.Position = 3;
}

void TQVLOption::setDefaults(bool runHandlers)
{
    for (const Key &k : kKeys) {
        switch (k.kind) {
        case Kind::Bool:
            if (runHandlers)
                (this->*k.check).setChecked(k.def != 0);
            else
                (this->*k.check).init(k.def != 0);
            break;
        case Kind::Int:
            (this->*k.number).Position = k.def;
            break;
        case Kind::Color:
            this->*k.color = k.def;
            break;
        }
    }
}

void TQVLOption::DefBtnClick()
{
    setDefaults(true);
    MemberLogin.setChecked(false);
    TypCapChk.setChecked(true);
    Button1Click();
    runHandler(MonInvDrive.OnClick);
}

void TQVLOption::FileRegistClick()
{
    if (FileRegist.Checked() && !App.OpensFileArgument) {
        // A registration would open nothing: an earlier one of ours goes.
        logInfo(QStringLiteral("The parameter-file type is not registered: a file given to the program is not "
                               "opened yet."));
        FileTypeRegistration::removeOurs();
        return;
    }
    if (FileRegist.Checked())
        FileTypeRegistration::registerIfFree(QCoreApplication::applicationFilePath());
    else
        FileTypeRegistration::removeOurs();
}

void TQVLOption::ApplyParaDispOption()
{
    if (!ParaDisp.Checked() && g_effects)
        g_effects->removeBlindList();
}

void setOptionEffects(OptionEffects *effects)
{
    g_effects = effects;
}

bool ReadOfferLastInverter(const IniFile &ini)
{
    return ini.readBool(kOptions, QStringLiteral("CheckInv"), false);
}

QString ReadMemberPassword(const IniFile &ini)
{
    QString secret;
    bool found = false;
    if (secretStore().lookup(kPasswordKey, &secret, &found, nullptr) && found)
        return secret;
    return ini.readString(kOptions, QStringLiteral("Password"), QString());
}

bool WriteMemberPassword(IniFile &ini, const QString &password, QString *error)
{
    const bool clearInIni = ini.valueExists(kOptions, QStringLiteral("Password"));
    bool ok = false;
    if (password.isEmpty()) {
        ok = secretStore().remove(kPasswordKey, error);
        // Nothing to keep: an older clear value goes either way.
        if (clearInIni)
            ini.deleteKey(kOptions, QStringLiteral("Password"));
        return true;
    }
    ok = secretStore().store(kPasswordKey, QStringLiteral("QARVELT member site"), password, error);
    if (ok && clearInIni)
        ini.deleteKey(kOptions, QStringLiteral("Password"));
    return ok;
}

} // namespace qvl
