/*
 * Keeps the two process-wide objects of the serial link and moves their values between memory and
 * the program ini. LoadCommSettings fills RSset first and derives the time-out and the frame gap
 * of Link from it; SaveCommSettings derives both again before it commits the file. Station number
 * and time-out are held twice, as field text and as a number to fall back on, and checkNumberField
 * decides which one counts. The two station-mode boxes exclude each other through their click
 * handlers. Table lookups turn list indexes into line settings and MODBUS pauses.
 */
#include "comm/CommState.h"

#include <QRegularExpression>
#include <cmath>

#include "comm/Link.h"
#include "state/AppState.h"
#include "platform/IniFile.h"
#include "platform/ResetForTests.h"

namespace qvl {

LinkState Link;
RSsetSettings RSset;
// The link closes its port before it starts afresh.
static const ResetForTests linkReset([] { CloseCommPort(); Link.reset(); }, ResetPhase::Link);
static const ResetForTests rssetReset([] { RSset.reset(); }, ResetPhase::Link);

// The ini stores the position in this table, not the rate, and ModbusFrameGapFor relies on the
// same order. Inserting or reordering entries would change the meaning of saved settings.
const int kBaudRates[kBaudRateCount] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
const int kDataBits[2] = {7, 8};
const LineSettings::StopBits kStopBits[3] = {LineSettings::StopBits::One, LineSettings::StopBits::OneAndHalf,
                                             LineSettings::StopBits::Two};
const LineSettings::Parity kParities[3] = {LineSettings::Parity::None, LineSettings::Parity::Even,
                                           LineSettings::Parity::Odd};

namespace {
const QString kComms = QStringLiteral("Comms");

// A value outside the range becomes the default, not the nearer bound: a saved baud rate index of
// 9 gives 4, not 7.
int inRange(int value, int low, int high, int def)
{
    return value >= low && value <= high ? value : def;
}
} // namespace

RSsetSettings::RSsetSettings()
{
    for (int i = 1; i <= 15; ++i)
        ComboAllPort_COM.append(QStringLiteral("COM%1").arg(i));
}

// The handlers call each other without looping: setDouhou(false) runs DouhouClick with Douhou
// already false, and that does nothing.
void RSsetSettings::AppendNoClick()
{
    if (AppendNo) {
        IdNmbEnabled = true;
        setDouhou(false);
    } else {
        IdNmbEnabled = false;
    }
}

void RSsetSettings::DouhouClick()
{
    if (Douhou) {
        setAppendNo(false);
        // Set here as well, because setAppendNo returns without running its handler when "Set
        // number" was already off.
        IdNmbEnabled = false;
    }
}

void RSsetSettings::setAppendNo(bool checked)
{
    if (AppendNo == checked)
        return;
    // The new state must be stored before the handler runs, since the handler reads it and may
    // come back through the other setter.
    AppendNo = checked;
    AppendNoClick();
}

void RSsetSettings::setDouhou(bool checked)
{
    if (Douhou == checked)
        return;
    Douhou = checked;
    DouhouClick();
}

// On a failed range check the caller gets the bound as replacement text, but value stays 0; value
// may be used only when ok is true.
NumberFieldCheck checkNumberField(const QString &text, int low, int high)
{
    NumberFieldCheck c;
    c.text = text;
    bool ok = false;
    const QString t = text.trimmed();
    // Digits with an optional sign and fraction; no locale, no exponent.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    const double v = number.match(t).hasMatch() ? t.toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(v)) {
        c.message = 67;
        return c;
    }
    // The bounds are tested before the fraction is cut off. With 0 to 255, "-0.5" and "255.5" are
    // both refused, although truncation would have brought them into range, while "254.9" passes
    // as 254.
    if (v < low) {
        c.message = 41;
        c.text = QString::number(low);
        return c;
    }
    if (v > high) {
        c.message = 41;
        c.text = QString::number(high);
        return c;
    }
    c.ok = true;
    c.value = static_cast<int>(std::trunc(v));
    return c;
}

int RSsetSettings::stationNumber() const
{
    const NumberFieldCheck c = checkNumberField(IdNmb, 0, 255);
    // A refused text such as "300" gives UpDown1, not the bound 255 that the check proposes as
    // text.
    return c.ok ? c.value : UpDown1;
}

int RSsetSettings::timeoutMs() const
{
    const NumberFieldCheck c = checkNumberField(Edit1, CommDefaults::DelayMin, CommDefaults::DelayMax);
    return c.ok ? c.value : UpDown2;
}

int ModbusFrameGapFor(int speedIndex)
{
    switch (speedIndex) {
    case 0:
        return 24;
    case 1:
        return 12;
    case 2:
        return 6;
    case 3:
        return 3;
    case 4:
        return 2;
    // Covers the indexes from 5 up and also any index outside the baud rate table.
    default:
        return 1;
    }
}

// At 9600 bps with 8 data bits, even parity and one stop bit, a character has 11 bits, so halves
// is 22. 7 * 22 * 1000000 / 38400 is 4010.4, rounded up to 4011 microseconds, which outweighs a
// gap of 3 ms. With a baud rate of 0 or less only the gap counts.
qint64 modbusSilenceUs(const LineSettings &line, int gapMs)
{
    qint64 silence = 0;
    if (line.baudRate > 19200) {
        silence = 1750;
    } else if (line.baudRate > 0) {
        // Bits of a character in halves (one and a half stop bits).
        const int stopHalves = line.stopBits == LineSettings::StopBits::One          ? 2
                               : line.stopBits == LineSettings::StopBits::OneAndHalf ? 3
                                                                                     : 4;
        const qint64 halves =
            2 * (1 + line.dataBits + (line.parity == LineSettings::Parity::None ? 0 : 1)) + stopHalves;
        // 3.5 characters: 7 half characters, rounded up.
        const qint64 denominator = 4LL * line.baudRate;
        silence = (7 * halves * 1000000 + denominator - 1) / denominator;
    }
    return qMax<qint64>(silence, qMax(0, gapMs) * 1000LL);
}

// All four indexes are tested before the first assignment, so *out is untouched when the result is
// false.
bool lineSettingsAt(int speed, int size, int stop, int parity, LineSettings *out)
{
    if (speed < 0 || speed >= kBaudRateCount || size < 0 || size > 1 || stop < 0 || stop > 2 || parity < 0
        || parity > 2)
        return false;
    out->baudRate = kBaudRates[speed];
    out->dataBits = kDataBits[size];
    out->stopBits = kStopBits[stop];
    out->parity = kParities[parity];
    return true;
}

void LoadCommSettings()
{
    const IniFile ini(App.ProgramIniPath);
    RSsetSettings &s = RSset;

    // The key is spelled the same way in SaveCommSettings; changing it in one place alone would
    // lose the saved protocol.
    s.ProtocolGr1 = inRange(ini.readInteger(kComms, QStringLiteral("Prtocol"), CommDefaults::Protocol), 0, 1,
                            CommDefaults::Protocol);
    s.CommSpeed = inRange(ini.readInteger(kComms, QStringLiteral("Baudrate"), CommDefaults::Baudrate), 0,
                          kBaudRateCount - 1, CommDefaults::Baudrate);

    // The port list must be filled before this runs. No saved port selects the first one listed,
    // while a saved port that is not listed leaves nothing selected.
    const QString port = ini.readString(kComms, QStringLiteral("Commport"));
    if (port.isEmpty())
        s.ComboBox1.ItemIndex = s.ComboBox1.Items.isEmpty() ? -1 : 0;
    else
        s.ComboBox1.selectText(port);

    s.CommParity = inRange(ini.readInteger(kComms, QStringLiteral("Parity"), CommDefaults::Parity), 0, 2,
                           CommDefaults::Parity);
    s.CommStop = inRange(ini.readInteger(kComms, QStringLiteral("Stopbits"), CommDefaults::Stopbits), 0, 2,
                         CommDefaults::Stopbits);
    s.CommSize = inRange(ini.readInteger(kComms, QStringLiteral("Bytesize"), CommDefaults::Bytesize), 0, 1,
                         CommDefaults::Bytesize);
    s.UpDown1 = inRange(ini.readInteger(kComms, QStringLiteral("ID"), CommDefaults::Id), 0, 255, CommDefaults::Id);
    s.setAppendNo(ini.readBool(kComms, QStringLiteral("AppendNo"), false));
    // Set after "Set number" so that "Broadcast" wins when the ini holds both as true: its handler
    // clears AppendNo again.
    s.setDouhou(ini.readBool(kComms, QStringLiteral("Douhou"), false));

    const int delay = qBound(CommDefaults::DelayMin,
                             ini.readInteger(kComms, QStringLiteral("Delay"), CommDefaults::Delay),
                             CommDefaults::DelayMax);
    // The cast loses nothing, because the bounds keep delay at 5000 or less.
    Link.CommTimeout = static_cast<qint16>(delay);
    s.UpDown2 = delay;
    s.Edit1 = QString::number(delay);

    s.IdNmb = QString::number(s.UpDown1);
    // Called directly because the setters skip their handlers when a state does not change;
    // IdNmbEnabled must match AppendNo after a reload too.
    s.AppendNoClick();

    Link.ModbusFrameGap = ModbusFrameGapFor(s.CommSpeed);
}

bool SaveCommSettings(QString *error)
{
    RSsetSettings &s = RSset;
    Link.ModbusFrameGap = ModbusFrameGapFor(s.CommSpeed);

    IniFile ini(App.ProgramIniPath);
    // Every key reaches the file in one replacement of it.
    ini.deferWrites();
    ini.writeInteger(kComms, QStringLiteral("Prtocol"), s.ProtocolGr1);
    // Without any port listed the saved one is kept for when it comes back.
    if (s.ComboBox1.Enabled)
        ini.writeString(kComms, QStringLiteral("Commport"), s.ComboBox1.Text());
    ini.writeInteger(kComms, QStringLiteral("Baudrate"), s.CommSpeed);
    ini.writeInteger(kComms, QStringLiteral("Parity"), s.CommParity);
    ini.writeInteger(kComms, QStringLiteral("Stopbits"), s.CommStop);
    ini.writeInteger(kComms, QStringLiteral("Bytesize"), s.CommSize);
    // Saves the number as checked, never the raw field text, so a refused entry does not reach the
    // ini.
    ini.writeInteger(kComms, QStringLiteral("ID"), s.stationNumber());
    ini.writeBool(kComms, QStringLiteral("AppendNo"), s.AppendNo);
    ini.writeBool(kComms, QStringLiteral("Douhou"), s.Douhou);

    // Link takes the new time-out before the commit, so it applies even when the file cannot be
    // written.
    Link.CommTimeout = static_cast<qint16>(s.timeoutMs());
    ini.writeInteger(kComms, QStringLiteral("Delay"), Link.CommTimeout);
    if (ini.commit())
        return true;
    if (error)
        *error = ini.lastError();
    return false;
}

} // namespace qvl
