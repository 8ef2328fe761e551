/*
 * Keeps the program options in one global store and moves them between memory, the program ini and
 * the secret store. The key table drives defaults, loading and saving, so an option added there
 * takes part in each, unless its load flag is off. LoadOptions fills the store and then runs the
 * handlers that depend on it; FormClose writes it back with one commit. The member-site password
 * goes through ReadMemberPassword and WriteMemberPassword, which share the record of a password
 * held for this run. Link checks, table rows and user notices go through the installed
 * OptionEffects object and are skipped while there is none.
 */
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

// Null until setOptionEffects is called, so each use tests it first. The object is not owned and
// must stay alive while it is installed.
OptionEffects *g_effects = nullptr;
const ResetForTests effectsReset([] { g_effects = nullptr; });

const QString kOptions = QStringLiteral("Options");
const QString kPasswordKey = QStringLiteral("QARVELT member-site password");
const QString kPassword = QStringLiteral("Password");

// The member-site password of this run when no secret store could keep it.
struct HeldPassword {
    bool held = false;
    QString value;
    QString error;
    // WriteMemberPassword does not clear this when a later store succeeds, so the user is told at
    // most once a run.
    bool told = false;
    // The store gave no answer (locked, not there) when the password was
    // read: the empty password the user saw is no wish to remove it.
    bool unread = false;
};
HeldPassword g_heldPassword;
const ResetForTests heldPasswordReset([] { g_heldPassword = HeldPassword(); });

enum class Kind { Bool, Int, Color };

// One row ties an ini key to a member of the store. The kind says which of the three member
// pointers is set; the other two are null and must not be dereferenced, so code that walks the
// table switches on the kind first.
struct Key {
    const char *name;
    Kind kind;
    OptionCheck TQVLOption::*check;
    OptionInt TQVLOption::*number;
    BgrColor TQVLOption::*color;
    int def;
    bool load; // LoadOptions reads it (every key here is written at the close)
};

// These builders are constexpr so that kKeys is initialized at compile time. QVLOption is defined
// above the table and its constructor already walks it in reset(), so a row that needed run-time
// initialization would still be empty then.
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
    b("CheckInv", &TQVLOption::StartInv, 0),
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

int keyDefault(const char *name)
{
    // An unlisted name falls through to 0, so a name passed here must be spelled as in the table.
    for (const Key &k : kKeys)
        if (qstrcmp(k.name, name) == 0)
            return k.def;
    return 0;
}

// Removes a clear password of an earlier version from the ini.
void dropClearPassword(IniFile &ini)
{
    // The existence test keeps an ini without the key untouched. A failed removal is logged and
    // the caller goes on.
    if (ini.valueExists(kOptions, kPassword) && !ini.deleteKey(kOptions, kPassword))
        logWarning(QStringLiteral("The clear member-site password could not be removed from %1: %2")
                       .arg(ini.fileName(), ini.lastError()));
}

void runHandler(const std::function<void()> &h)
{
    // Calling an empty std::function throws, and handlers are empty until a dialog or window
    // connects them.
    if (h)
        h();
}

} // namespace

TQVLOption::TQVLOption()
{
    reset();
}

const TQVLOption &FactoryOptions()
{
    // A separate object whose constructor applies the table's defaults on the first call, so
    // loading or editing QVLOption does not change it.
    static const TQVLOption factory;
    return factory;
}

void TQVLOption::reset()
{
    // Design values: the defaults of the table, TypCapChk checked.
    for (const Key &k : kKeys) {
        // LoadOptions disables MemberLogin, so Enabled has to be restored as well as the state.
        // Handlers connected by a window are dropped here.
        if (k.kind == Kind::Bool) {
            (this->*k.check).Enabled = true;
            (this->*k.check).OnClick = nullptr;
        }
    }
    // Runs without handlers, and before LastUndoMax below copies the default undo position.
    setDefaults(false);
    MainteClear = OptionCheck();
    DispBuffer = OptionCheck();
    Userid.clear();
    Password.clear();
    URL.clear();
    // Matches the default ValMulti position of 100, which stands for a factor of 1.00.
    Edit9 = QStringLiteral("1.00");
    LastUndoMax = UndoMaxSet.Position;
    FieldInvalid = false;
    Option2Chk = false;
    ParaResultClick = nullptr;
    Edit9DmyChange = nullptr;
    SetMonitorLayout = nullptr;
    // The handler captures this object, so a copy of the store would carry a handler that still
    // acts on the original.
    FileRegist.OnClick = [this] { FileRegistClick(); };
}

// Reads the table row by row, and a box that changes runs its handler at once. Such a handler sees
// the options of later rows at their former values, so what needs the complete set is run after
// the loop.
void TQVLOption::LoadOptions()
{
    {
        const IniFile ini(App.ProgramIniPath);
        for (const Key &k : kKeys) {
            // A skipped option keeps its present value, which FormClose still writes to the ini.
            if (!k.load)
                continue;
            const QString key = QString::fromLatin1(k.name);
            switch (k.kind) {
            case Kind::Bool:
                (this->*k.check).setChecked(ini.readBool(kOptions, key, k.def != 0));
                // Whatever the ini says, member login ends up unchecked and disabled after
                // loading.
                if (&(this->*k.check) == &MemberLogin) {
                    MemberLogin.setChecked(false);
                    MemberLogin.Enabled = false;
                }
                // setChecked runs the handler only on a change, so it is called here for an
                // unchanged state too. After a change it has then run twice.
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
                // The new name wins when both exist. The older name is read only when the new one
                // is absent, and the default applies when neither is there.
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
    // Edit9 is derived, not stored in the ini: a ValMulti of 250 shows as "2.50".
    Edit9 = QString::number(ValMulti.Position / 100.0, 'f', 2);
    runHandler(ParaResultClick);
    if (!StartInv.Checked() && g_effects)
        g_effects->checkCommunication();
    // FileRegist is checked by default, so an ini value of 1 changes nothing and setChecked runs
    // no handler. The explicit call makes the registration follow the option at each load.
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
    // All keys reach the file in one replacement of it.
    ini.deferWrites();
    for (const Key &k : kKeys) {
        const QString key = QString::fromLatin1(k.name);
        switch (k.kind) {
        case Kind::Bool:
            // In maintenance mode the SUMode row is skipped, so the ini keeps the value it had.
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
    // The login's credentials are kept again only when they changed.
    const bool credentialsChanged = Userid != ini.readString(kOptions, QStringLiteral("Userid")) ||
                                    Password != ReadMemberPassword(ini);
    // Must stay after the comparison above, which needs the former Userid from the ini.
    ini.writeString(kOptions, QStringLiteral("Userid"), Userid);
    // Comes before the commit because it may also delete the clear password key from this ini.
    if (credentialsChanged)
        WriteMemberPassword(ini, Password);
    if (!ini.commit()) {
        logWarning(QStringLiteral("The options could not be written to %1: %2").arg(ini.fileName(), ini.lastError()));
        if (g_effects)
            g_effects->settingsNotKept(ini.fileName(), ini.lastError());
    }
    QString error;
    // MemberPasswordLossUntold marks the loss as told when asked, so it is called only after a
    // change of credentials.
    if (credentialsChanged && MemberPasswordLossUntold(&error) && g_effects)
        g_effects->passwordNotKept(error);
    if (SetMonitorLayout)
        SetMonitorLayout(CntMon.Checked());
    ApplyParaDispOption();
}

// Repeats the table's defaults for these options. DefBtnClick calls it after setDefaults, so the
// values here win, and a default has to be changed in both places.
void TQVLOption::Button1Click()
{
    PSTextC = 0;
    PSCellC = 0xFFFFFF;
    PNTextC = 0;
    PNCellC = 0xE0FFFF;
    PSlctTextC = 0xFFFFFF;
    // Red is the low byte: 0x00FFFF is red 255, green 255, blue 0, which is yellow.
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
    // Only the position of a number changes; its limits and increment stay. Edit9 and LastUndoMax
    // are not in the table and are not touched.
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

// Changes the store and writes no option to the ini itself; that is left to FormClose. Handlers of
// boxes that change do run at once, so FileRegist can alter the file-type registration before the
// dialog closes.
void TQVLOption::DefBtnClick()
{
    setDefaults(true);
    MemberLogin.setChecked(false);
    TypCapChk.setChecked(true);
    Button1Click();
    // Run explicitly because setDefaults skips the handler when MonInvDrive was already at its
    // default.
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
    // Reached with the box checked only when the program opens a file argument. An unchecked box
    // removes the registration in either case.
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
    // Reads the ini and not QVLOption, so the answer does not depend on LoadOptions having run.
    return ini.readBool(kOptions, QStringLiteral("CheckInv"), keyDefault("CheckInv") != 0);
}

QString ReadMemberPassword(IniFile &ini)
{
    // The held password comes before the store, because the store refused it and may still have an
    // older one.
    if (g_heldPassword.held) {
        dropClearPassword(ini);
        return g_heldPassword.value;
    }
    const SecretAnswer stored = secretStore().lookup(kPasswordKey);
    // A stored password takes precedence: a clear one left in the ini is removed without being
    // read.
    if (stored.done()) {
        dropClearPassword(ini);
        return stored.secret;
    }
    if (!ini.valueExists(kOptions, kPassword)) {
        // NotFound is a real answer, that nothing is stored. Any other failure means a password
        // may exist that could not be read, and WriteMemberPassword must not remove it for an
        // empty field.
        if (!stored.done() && stored.outcome != SecretAnswer::NotFound)
            g_heldPassword.unread = true;
        return QString();
    }
    // An earlier version's clear value: into the store, out of the ini.
    const QString clear = ini.readString(kOptions, kPassword);
    // The result can be ignored: if the store refuses, the value is held for this run and the next
    // read returns it from there.
    WriteMemberPassword(ini, clear);
    return clear;
}

bool WriteMemberPassword(IniFile &ini, const QString &password, QString *error)
{
    dropClearPassword(ini);
    // What the store holds was never shown: an empty field does not remove it.
    if (password.isEmpty() && g_heldPassword.unread)
        return true;
    // From here on the user's wish is known: a password was typed, or the empty one was read as
    // such. An empty password removes the stored entry.
    g_heldPassword.unread = false;
    const SecretAnswer answer = password.isEmpty()
                                    ? secretStore().remove(kPasswordKey)
                                    : secretStore().store(kPasswordKey, QStringLiteral("QARVELT member site"), password);
    const bool kept = answer.done();
    // A locked store may give no text of its own, so the log and the user's notice get a reason
    // here.
    const QString storeError = answer.outcome == SecretAnswer::Locked && answer.error.isEmpty()
                                   ? QStringLiteral("The keyring is locked.")
                                   : answer.error;
    // Nothing to keep: no store is needed for that.
    if (kept || password.isEmpty()) {
        g_heldPassword.held = false;
        g_heldPassword.value.clear();
        return true;
    }
    // The reason is kept with the password because FormClose asks for it later, through
    // MemberPasswordLossUntold.
    g_heldPassword.held = true;
    g_heldPassword.value = password;
    g_heldPassword.error = storeError;
    logWarning(QStringLiteral("The member-site password lasts for this run only: %1").arg(storeError));
    if (error)
        *error = storeError;
    return false;
}

bool MemberPasswordLossUntold(QString *error)
{
    if (!g_heldPassword.held || g_heldPassword.told)
        return false;
    // Asking counts as telling: a second call returns false, so the caller has to show the message
    // it gets now.
    g_heldPassword.told = true;
    if (error)
        *error = g_heldPassword.error;
    return true;
}

} // namespace qvl
