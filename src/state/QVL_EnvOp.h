#pragma once
// The environment options: the settings store of the program. Every part of
// the program reads an option from here, by the name of the dialog control
// that shows it. Loaded once at start-up from the program ini [Options],
// written back each time the options dialog closes.

#include <QColor>
#include <QString>
#include <functional>

namespace qvl {

class IniFile;

// A check box of the store. Setting its state from code runs its click
// handler, as a user's click does, but only when the state really changes.
class OptionCheck {
public:
    bool Checked() const { return m_checked; }
    void setChecked(bool checked)
    {
        if (checked == m_checked)
            return;
        m_checked = checked;
        if (OnClick)
            OnClick();
    }
    // Sets the state without running the handler (design values).
    void init(bool checked) { m_checked = checked; }

    bool Enabled = true;
    std::function<void()> OnClick;

private:
    bool m_checked = false;
};

// An up-down control of the store.
struct OptionInt {
    int Position = 0;
    int Min = 0;
    int Max = 100;
    int Increment = 1;
};

// Colours are 0x00BBGGRR (red in the low byte), as the ini keeps them.
using BgrColor = int;

// The colour a BGR value names (red in the low byte), and back.
inline QColor BgrToColor(BgrColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
inline BgrColor ColorToBgr(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

class TQVLOption {
public:
    TQVLOption();

    // Tab 1 "Startup/Comm."
    OptionCheck StartLang, StartInv, PrinterChk, TypCapChk, MemberLogin, EEPWriteEnable, WriteNotChgPara,
        ParaErrDisp, ParaResult, CompMsgDisp, CompResult, SUMode, ReadError;
    // Tab 2 "File/Parameter"
    OptionCheck SaveNotChgPara, ParaSkipSave, FileRegist, ParaEnt;
    OptionInt UndoMaxSet{10, 0, 100, 1};
    OptionCheck ParaShipment, ParaDisp;
    // Tab 3 "Key Pad/Monitoring"
    OptionInt LedDispTime{260, 0, 1000, 5};
    OptionCheck DisconAlarm, MonKeep;
    BgrColor MonCB = 0xFFFFFF;
    OptionInt TBValSet{15, 0, 100, 1};
    OptionCheck FreeUnitMon;
    OptionInt ValMulti{100, 1, 20000, 10};
    QString Edit9; // the free-unit factor as shown: ValMulti / 100 with two decimals
    OptionInt MonRecPoint{3000, 1250, 10000, 1};
    OptionCheck CntMon;
    OptionInt CntMonTime{120, 30, 1440, 10};
    OptionInt CntMonSmp{10, 10, 300, 5};
    OptionCheck MonInvDrive, MonAlrmDisp, MonTripDisp, MonTripDataDisp;
    // Tab 4 "Member Login"
    QString Userid, Password, URL;
    // Tab 5 "Master's"
    OptionCheck MainteClear, DispBuffer;
    BgrColor PSTextC = 0, PSCellC = 0xFFFFFF, PNTextC = 0, PNCellC = 0xE0FFFF, PSlctTextC = 0xFFFFFF;
    OptionCheck CheckBox2;
    BgrColor PCVCellC = 0x00FFFF;
    OptionCheck CheckBox3, WinHelpSlct;
    OptionInt ComSpMarg{30, 0, 100, 1};
    OptionInt ComChkTimes{3, 1, 100, 1};
    BgrColor WaitMsgC = 0x808080, CTimeC = 0x808080, CErrC = 0x808080;
    OptionCheck CheckBox1;

    int LastUndoMax = 10;
    bool FieldInvalid = false;
    bool Option2Chk = false;

    // Handlers of the dialog and of other windows, connected when they exist.
    std::function<void()> ParaResultClick;
    std::function<void()> Edit9DmyChange;
    std::function<void(bool continuous)> SetMonitorLayout;

    // Fills the store from the program ini and settles what depends on it.
    void LoadOptions();
    // Writes the options back (the dialog's close).
    void FormClose();
    // "Restore to factory settings".
    void DefBtnClick();
    // "Set default colors".
    void Button1Click();
    // Registers or removes the parameter-file type by FileRegist.
    void FileRegistClick();
    // Removes the type's blind-list file when ParaDisp is unchecked.
    void ApplyParaDispOption();

    void reset();

private:
    // Every control of the key table to its default; with runHandlers the
    // check boxes that change run their click handlers.
    void setDefaults(bool runHandlers);
};

extern TQVLOption QVLOption;

// The factory settings: every option at its default, as on a fresh install.
const TQVLOption &FactoryOptions();

// What the options set off in the parts of the program above the store. The
// program installs its handler at start-up; without one these steps are left
// out.
class OptionEffects {
public:
    virtual ~OptionEffects() = default;
    // LoadOptions, when the start-up does not check the drive: the link check.
    virtual void checkCommunication() = 0;
    // LoadOptions: the table's last working row by the access level.
    virtual void setTableRows() = 0;
    // FormClose: no secret store could keep the member password.
    virtual void passwordNotKept(const QString &error) = 0;
    // FormClose: the program ini could not be written.
    virtual void settingsNotKept(const QString &path, const QString &error) = 0;
    // ApplyParaDispOption with ParaDisp unchecked: the type's blind list goes.
    virtual void removeBlindList() = 0;
};
void setOptionEffects(OptionEffects *effects);

// [Options] CheckInv as the start-up form and the main window's activation
// read it from the program ini: offer the last selected drive without
// searching or checking the link. Absent or unreadable gives the store's
// default (off), as the dialog shows it.
bool ReadOfferLastInverter(const IniFile &ini);

// The member-site password: from the desktop's secret store, or the one this
// run could not keep there. A clear [Options] Password of an earlier version
// is moved into the store and removed from the ini as soon as it is found.
QString ReadMemberPassword(IniFile &ini);
// Puts the password into the secret store and removes a clear value from the
// ini. False when no store could keep it: the password then lasts for this
// run only (see MemberPasswordLossUntold).
bool WriteMemberPassword(IniFile &ini, const QString &password, QString *error = nullptr);
// True once per run when the password lasts for this run only and the user
// has not been told yet; *error is the store's reason.
bool MemberPasswordLossUntold(QString *error);

} // namespace qvl
