/*
 * Checks the fields of the communication set-up, searches the ports for a drive that answers and
 * fills the settings from the type's presets. All three work on the shared RSset store: the checks
 * turn texts into positions and leave their verdict in InputError, the search writes the Found
 * fields, which are copied to the settings only after a success, and the presets reach the
 * controls through a table of member pointers. Where presets are applied, the station number field
 * is brought into line last.
 */
#include "comm/CommSetup.h"

#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "comm/StartupSearch.h"
#include "model/Datas.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "state/AppState.h"

namespace qvl {

namespace {

const QString kDefComms = QStringLiteral("Def Comms");

QString caption()
{
    return Model.MsgBoxCaption.isEmpty() ? Msg(0) : Model.MsgBoxCaption;
}

void box(int message, MsgIcon icon)
{
    showMessage(Msg(message), caption(), icon, MsgButtons::Ok, Placement::screen640());
}

bool failed()
{
    // The flag holds the verdict of the latest check only, so a later passed() clears an earlier
    // failure.
    RSset.InputError = 1;
    return false;
}

bool passed()
{
    RSset.InputError = 0;
    return true;
}

// A number field of the store: its text and the up-down position it feeds.
bool checkStoreNumber(QString &text, int &position, int low, int high)
{
    const NumberFieldCheck c = checkNumberField(text, low, high);
    // The text is written back even when the check fails, whereas the position keeps its old value
    // until a number is accepted.
    text = c.text;
    if (!c.ok) {
        box(c.message, MsgIcon::Error);
        return failed();
    }
    position = c.value;
    return passed();
}

} // namespace

bool CheckIdNmb()
{
    return checkStoreNumber(RSset.IdNmb, RSset.UpDown1, 0, 255);
}

bool CheckEdit1()
{
    return checkStoreNumber(RSset.Edit1, RSset.UpDown2, CommDefaults::DelayMin, CommDefaults::DelayMax);
}

bool CheckListText(const QStringList &items, const QString &text, int *index)
{
    // An empty text is refused even if the list holds an empty entry. On a refusal the index stays
    // as it was.
    const qsizetype i = text.isEmpty() ? -1 : items.indexOf(text);
    if (i < 0) {
        box(67, MsgIcon::Error);
        return failed();
    }
    *index = static_cast<int>(i);
    return passed();
}

bool CheckPortField()
{
    // Without ports there is nothing to choose, so the field passes and the other settings can
    // still be accepted.
    if (RSset.PortCount < 1)
        return passed();
    return CheckListText(RSset.ComboBox1.Items, RSset.ComboBox1.Text(), &RSset.ComboBox1.ItemIndex);
}

bool CheckAllFields(const QString &speedText, const QStringList &speedItems, const QString &parityText,
                    const QStringList &parityItems)
{
    bool ok = CheckIdNmb();
    // The call stands before "&& ok" so that it runs even after a failure; in the other order the
    // first bad field would keep the later ones from being checked.
    ok = CheckPortField() && ok;
    ok = CheckEdit1() && ok;
    ok = CheckListText(speedItems, speedText, &RSset.CommSpeed) && ok;
    ok = CheckListText(parityItems, parityText, &RSset.CommParity) && ok;
    // Each check has overwritten the flag, so the combined verdict is set again here. Otherwise a
    // bad station number followed by a good parity would leave it at 0.
    RSset.InputError = ok ? 0 : 1;
    return ok;
}

void DetectDrive(const std::function<void()> &betweenRows)
{
    RSsetSettings &s = RSset;
    const DetectionTable table = detectionTable();
    const int rows = static_cast<int>(table.ComboSpeed.size());

    // Tries the table's rows on one port in order and stops at the first that is answered,
    // recording the port and the row's settings. True ends the whole search.
    const auto tryPort = [&](int port) {
        for (int j = 0; j < rows; ++j) {
            if (betweenRows)
                betweenRows();
            const DetectionRow r = detectionRow(table.ComboSpeed, table.ComboParity, table.ComboProtocol, j);
            const bool answered = tryDetectionRow(
                r, [&](int speed, int parity) { return OpenCommPortAt(port, speed, parity); },
                [&](int protocol, bool oneShot) {
                    if (oneShot)
                        s.NoStartChar = 1;
                    // Most settings tried get no answer: that is no failure to log.
                    ExchangeOptions options =
                        linkExchangeOptions(protocol != 0 ? FrameProtocol::Modbus : FrameProtocol::Maker);
                    options.logFailure = false;
                    // The one-shot probe only brings a drive back in step.
                    options.answerUsed = !oneShot;
                    return readDriveNumber(QStringLiteral("0000"), options).ok;
                });
            if (answered) {
                s.FoundPort = port;
                s.FoundProtocol = r.protocol;
                s.FoundSpeed = r.speed;
                s.FoundParity = r.parity;
                return true;
            }
        }
        return false;
    };

    // The selected port goes first and is skipped in the loop below: with three ports and 1
    // selected the order is 1, 0, 2. A selection beyond the port count becomes -1, which equals no
    // port, so the loop tries them all.
    const int selected = s.ComboBox1.ItemIndex < s.PortCount ? s.ComboBox1.ItemIndex : -1;
    if (selected >= 0 && tryPort(selected))
        return;
    for (int i = 0; i < s.PortCount; ++i)
        if (i != selected && tryPort(i))
            return;

    // Reached only when no port answered. DetectDriveSettings recognises the failed search by
    // these marks, which also replace the results of an earlier search.
    s.FoundProtocol = 99;
    s.FoundSpeed = 99;
    s.FoundParity = 99;
}

bool DetectDriveSettings(const std::function<void()> &betweenRows)
{
    RSsetSettings &s = RSset;
    if (s.PortCount < 1) {
        box(2, MsgIcon::Warning);
        return false;
    }
    DetectDrive(betweenRows);
    if (s.FoundSpeed == 99 || s.FoundParity == 99 || s.FoundProtocol == 99) {
        box(3, MsgIcon::Warning);
        return false;
    }
    // The settings change only from here on, so a failed search leaves them as they were. The
    // frame gap is derived from the speed and therefore follows its assignment.
    s.ProtocolGr1 = s.FoundProtocol;
    s.ComboBox1.ItemIndex = s.FoundPort;
    s.CommSpeed = s.FoundSpeed;
    s.CommParity = s.FoundParity;
    Link.ModbusFrameGap = ModbusFrameGapFor(s.CommSpeed);
    return true;
}

// --- Presets --------------------------------------------------------------------

namespace {

// Ties the ini keys of one setting to the store member it fills, so that the preset functions can
// treat the four settings in one loop.
struct PresetTarget {
    const char *number; // key of the number ("Protocol")
    const char *para;   // key of the drive parameter ("Para_Protocol")
    const char *offset; // key of the offset ("Protocol_B")
    int applied;        // default of the number when applied
    int count;          // values the control takes: 0 .. count - 1
    int RSsetSettings::*control;
};

const PresetTarget kTargets[] = {
    {"Protocol", "Para_Protocol", "Protocol_B", 0, 2, &RSsetSettings::ProtocolGr1},
    {"Baudrate", "Para_Baudrate", "Baudrate_B", 4, kBaudRateCount, &RSsetSettings::CommSpeed},
    {"Parity", "Para_Parity", "Parity_B", 1, 3, &RSsetSettings::CommParity},
    {"InvNo", "Para_InvNo", "InvNo_B", 0, 256, &RSsetSettings::UpDown1},
};

QString key(const char *k)
{
    return QString::fromLatin1(k);
}

// A value outside the control's range leaves the control as it is.
void applyTo(const PresetTarget &t, int value)
{
    if (value >= 0 && value < t.count)
        RSset.*t.control = value;
}

// "Set number" follows the station number; the field shows the number.
void stationFollows()
{
    RSset.IdNmb = QString::number(RSset.UpDown1);
    RSset.setAppendNo(RSset.UpDown1 != 0);
    RSset.AppendNoClick();
}

} // namespace

PresetButtons LoadDriveCommPresets()
{
    const IniFile ini(App.TypeInfoIniPath);
    PresetButtons b;
    // The two flags work in opposite ways: one absent or negative number takes typeDefaults away,
    // while a single parameter entry other than "-" is enough for tableSettings.
    b.typeDefaults = true;
    for (const PresetTarget &t : kTargets) {
        if (ini.readInteger(kDefComms, key(t.number), -1) < 0)
            b.typeDefaults = false;
        if (ini.readString(kDefComms, key(t.para), QStringLiteral("-")) != QLatin1String("-"))
            b.tableSettings = true;
    }
    return b;
}

void ApplyTypeDefaultComms()
{
    const IniFile ini(App.TypeInfoIniPath);
    // An absent number counts as its default: Parity without a key is 1, and an offset of 1 gives
    // 2. An offset of 2 gives 3, which is outside 0 to 2, so the control keeps its value.
    for (const PresetTarget &t : kTargets)
        applyTo(t, ini.readInteger(kDefComms, key(t.number), t.applied) + ini.readInteger(kDefComms, key(t.offset), 0));
    // Comes after the loop because it reads UpDown1, which the InvNo row may just have changed.
    stationFollows();
}

void ApplyTableComms()
{
    const IniFile ini(App.TypeInfoIniPath);
    QString para[4];
    bool any = false;
    // All entries are read before any is applied: if all four are "-", the function returns
    // without touching the controls or the station field.
    for (int i = 0; i < 4; ++i) {
        para[i] = ini.readString(kDefComms, key(kTargets[i].para), QStringLiteral("-"));
        any |= para[i] != QLatin1String("-");
    }
    if (!any)
        return;
    for (int i = 0; i < 4; ++i) {
        const PresetTarget &t = kTargets[i];
        const int offset = ini.readInteger(kDefComms, key(t.offset), 0);
        if (para[i] == QLatin1String("-"))
            continue;
        // A "Fixed" entry takes its number from the ini instead of from a parameter value. The
        // sign is tested before the offset is added, as an absent number of -1 with an offset of 1
        // would otherwise be applied as 0.
        if (para[i].contains(QLatin1String("Fixed"))) {
            const int fixed = ini.readInteger(kDefComms, key(t.number), -1);
            if (fixed >= 0)
                applyTo(t, fixed + offset);
            continue;
        }
        int value = 0;
        // The value is fetched only for a parameter that is found; if either step fails, this
        // control keeps its setting and the loop goes on.
        if (FindParameterIndex(para[i]) >= 0 && GetParaValue(para[i], &value) == 1)
            applyTo(t, value + offset);
    }
    stationFollows();
}

} // namespace qvl
