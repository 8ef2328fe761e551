/*
 * Turns a drive type's monitor sections into parallel lists and keeps the monitoring window's
 * settings in the program ini. Item codes are parsed first, then looked up in the parameter table,
 * and the outcome decides whether an item counts as available. The section names are built from
 * the type form and, except for the units, the language code. Settings belong to one type form and
 * CPU version: reading them for another drive discards the stored section and gives the defaults.
 */
#include "monitor/MonitorCatalogue.h"

#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"

#include <utility>

namespace qvl {

namespace {

const QString kMonitor = QStringLiteral("Monitor");

bool isDecimalDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Compares against the characters 0 to 9 themselves, since QChar's own digit test also accepts
    // digits of other scripts.
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The result is parallel to keys: a key without a value still yields an entry, the default, so
// that indexes keep matching.
QStringList valuesOf(const IniFile &ini, const QString &section, const QStringList &keys, const QString &def)
{
    QStringList values;
    values.reserve(keys.size());
    for (const QString &key : keys)
        values.append(ini.readString(section, key, def));
    return values;
}

} // namespace

MonitorItemCode ParseMonitorItemCode(const QString &code)
{
    MonitorItemCode r;
    r.comNo = code.left(4);
    // The rest after "-" is cut to two characters here; a longer code is refused below by its
    // total length.
    if (code.size() > 4 && code.at(4) == u'-')
        r.bitNo = code.mid(5, 2);
    if (r.comNo.size() != 4)
        return r;
    if (code.size() == 4) {
        r.valid = true;
    } else if (code.at(4) == u'-' && code.size() <= 7 && isDecimalDigits(r.bitNo)) {
        // "FC11-3" gives bit 3 and is valid, "FC11-16" fails the range, and "FC11-" fails because
        // its bit text is empty. Reading position 4 is in range: comNo has four characters and the
        // length is not 4, so the code has at least five.
        r.valid = r.bitNo.toInt() <= 15;
    }
    return r;
}

MonitorSelect MonitorSelectFor(const QString &code)
{
    MonitorSelect s;
    const MonitorItemCode item = ParseMonitorItemCode(code);
    // The bit text is handed over even for an invalid code; such a record is recognised by its
    // ParaIndex, not by BitNo.
    s.BitNo = item.bitNo;
    if (!item.valid)
        return s;
    s.ParaIndex = FindParameterIndex(item.comNo);
    // Without a table or a matching row the remaining fields keep the defaults of MonitorSelect.
    if (s.ParaIndex < 0 || !Model.Parameters)
        return s;
    const StringGrid &pd = Model.Parameters->ParaDat;
    // The parameter with index i stands in grid row i + 1.
    const int row = s.ParaIndex + 1;
    int v = 0;
    // A cell that does not parse counts as 0, for the size as for the low limit.
    s.ByteSize = parseCellInt(pd.Cells(PD::Byte, row), &v) ? v : 0;
    s.LowLimit = parseCellInt(pd.Cells(PD::Low, row), &v) ? v : 0;
    double d = 0;
    // The divisor is never 0, so a value can be divided by it unchecked; an unreadable or zero
    // cell gives 1.
    s.Divisor = parseCellNumber(pd.Cells(PD::Mul, row), &d) && d != 0 ? static_cast<float>(d) : 1.0f;
    return s;
}

QString MonitorSectionName(const QString &typeForm, const QString &languageCode)
{
    return typeForm + QStringLiteral(" Monitor (") + languageCode + u')';
}

QString MonitorUnitSectionName(const QString &typeForm)
{
    return typeForm + QStringLiteral(" Monitor Unit");
}

QString AlarmSectionName(const QString &typeForm, const QString &languageCode)
{
    return typeForm + QStringLiteral(" Alarm (") + languageCode + u')';
}

QString TripSectionName(const QString &typeForm, const QString &languageCode)
{
    return typeForm + QStringLiteral(" Trip (") + languageCode + u')';
}

MonitorCatalogue ReadMonitorCatalogue(const IniFile &info, const QString &typeForm, const QString &languageCode)
{
    MonitorCatalogue c;
    const QString monitor = MonitorSectionName(typeForm, languageCode);
    c.AryMonNo = info.readSection(monitor);
    c.Captions = valuesOf(info, monitor, c.AryMonNo, QStringLiteral("99"));
    // Appends one flag per code, keeping Available parallel to AryMonNo and Captions. An item
    // missing from the table stays listed, marked false, so that positions do not shift.
    for (const QString &code : std::as_const(c.AryMonNo))
        c.Available.append(MonitorSelectFor(code).ParaIndex >= 0);

    const QString unit = MonitorUnitSectionName(typeForm);
    c.UnitBuff0 = info.readSection(unit);
    c.HasUnitSection = !c.UnitBuff0.isEmpty();
    // UnitBuff1 holds the keys without their first two characters; the full keys remain in
    // UnitBuff0, because the values are looked up by them.
    for (const QString &key : std::as_const(c.UnitBuff0))
        c.UnitBuff1.append(key.mid(2));
    c.UnitBuff2 = valuesOf(info, unit, c.UnitBuff0, QStringLiteral("(-)"));

    const QString alarm = AlarmSectionName(typeForm, languageCode);
    c.fc91BuffNo = info.readSection(alarm);
    c.fc91Buff = valuesOf(info, alarm, c.fc91BuffNo, QStringLiteral("-"));

    const QString trip = TripSectionName(typeForm, languageCode);
    c.fc90BuffNo = info.readSection(trip);
    c.fc90Buff = valuesOf(info, trip, c.fc90BuffNo, QStringLiteral("-"));
    return c;
}

int DefaultChannelColor(int channel)
{
    // The numbers are decimal forms of 0x00BBGGRR: 255 is 0x0000FF, pure red, and 16711680 is
    // 0xFF0000, pure blue. A channel outside 0 to 9 gets 0, black.
    static const int colours[10] = {255, 16711680, 65280, 16711935, 16776960, 128, 8388608, 32768, 8388736, 8421376};
    return channel >= 0 && channel < 10 ? colours[channel] : 0;
}

// The per-channel texts and colours are set here, as they have no initialisers in the declaration.
MonitorSettings::MonitorSettings()
{
    for (int i = 0; i < 10; ++i) {
        Bi[i] = QStringLiteral("1");
        Plus[i] = QStringLiteral("0");
        MonCh[i] = DefaultChannelColor(i);
    }
}

MonitorSettings ReadMonitorSettings(IniFile &ini, const QString &typeForm, const QString &cpuVer, bool *erased)
{
    const QString inv1 = ini.readString(kMonitor, QStringLiteral("Inv1"), QStringLiteral("-"));
    const QString inv3 = ini.readString(kMonitor, QStringLiteral("Inv3"), QStringLiteral("-"));
    // A missing entry reads as "-" and so differs from a real type form, which makes a first start
    // take the same path as a changed drive. Inv2, the capacity, is written but not compared, so a
    // change of capacity alone keeps the settings.
    const bool other = inv1 != typeForm || inv3 != cpuVer;
    if (other)
        ini.eraseSection(kMonitor);
    if (erased)
        *erased = other;

    MonitorSettings s;
    if (other)
        return s;
    for (int i = 0; i < 10; ++i) {
        // The keys count channels from 1 while the arrays count from 0: Item1 fills Item[0].
        const QString n = QString::number(i + 1);
        s.Item[i] = ini.readInteger(kMonitor, QStringLiteral("Item") + n, i);
        s.Unit[i] = ini.readBool(kMonitor, QStringLiteral("Unit") + n, false);
        s.Bi[i] = ini.readString(kMonitor, QStringLiteral("Bi") + n, QStringLiteral("1"));
        s.Plus[i] = ini.readString(kMonitor, QStringLiteral("Plus") + n, QStringLiteral("0"));
        s.MonCh[i] = ini.readInteger(kMonitor, QStringLiteral("MonCh") + n, DefaultChannelColor(i));
        // Without an entry the first five channels are selected, matching the defaults of the
        // structure.
        s.Select[i] = ini.readBool(kMonitor, QStringLiteral("Select") + n, i < 5);
    }
    // Passing the field itself as the default keeps the structure's initial value when the key is
    // absent.
    s.Time = ini.readString(kMonitor, QStringLiteral("Time"), s.Time);
    s.Scope = ini.readString(kMonitor, QStringLiteral("Scope"), s.Scope);
    s.Min = ini.readString(kMonitor, QStringLiteral("Min"), s.Min);
    s.Max = ini.readString(kMonitor, QStringLiteral("Max"), s.Max);
    s.Zoom = ini.readBool(kMonitor, QStringLiteral("Zoom"), false);
    s.TrigCh = ini.readInteger(kMonitor, QStringLiteral("TrigCh"), 0);
    s.TrigSlope = ini.readInteger(kMonitor, QStringLiteral("TrigSlope"), 0);
    s.TrigLv = ini.readString(kMonitor, QStringLiteral("TrigLv"), s.TrigLv);
    s.TrigPos = ini.readString(kMonitor, QStringLiteral("TrigPos"), s.TrigPos);
    s.Trig = ini.readBool(kMonitor, QStringLiteral("Trig"), false);
    return s;
}

bool WriteMonitorSettings(IniFile &ini, const MonitorSettings &s, const QString &typeForm, const QString &capaForm,
                          const QString &cpuVer, bool withScope)
{
    // Every key reaches the file in one replacement of it.
    ini.deferWrites();
    // The three helpers bring texts, flags and numbers down to writeString, flags as "1" or "0".
    // Their results are not looked at; the outcome comes from the commit at the end.
    auto text = [&](const QString &key, const QString &value) { ini.writeString(kMonitor, key, value); };
    auto flag = [&](const QString &key, bool value) { text(key, value ? QStringLiteral("1") : QStringLiteral("0")); };
    auto number = [&](const QString &key, int value) { text(key, QString::number(value)); };

    text(QStringLiteral("Inv1"), typeForm);
    text(QStringLiteral("Inv2"), capaForm);
    text(QStringLiteral("Inv3"), cpuVer);
    for (int i = 0; i < 10; ++i)
        flag(QStringLiteral("Select%1").arg(i + 1), s.Select[i]);
    for (int i = 0; i < 10; ++i)
        number(QStringLiteral("Item%1").arg(i + 1), s.Item[i]);
    for (int i = 0; i < 10; ++i)
        flag(QStringLiteral("Unit%1").arg(i + 1), s.Unit[i]);
    for (int i = 0; i < 10; ++i)
        text(QStringLiteral("Bi%1").arg(i + 1), s.Bi[i]);
    for (int i = 0; i < 10; ++i)
        text(QStringLiteral("Plus%1").arg(i + 1), s.Plus[i]);
    for (int i = 0; i < 10; ++i)
        number(QStringLiteral("MonCh%1").arg(i + 1), s.MonCh[i]);
    text(QStringLiteral("Min"), s.Min);
    text(QStringLiteral("Max"), s.Max);
    flag(QStringLiteral("Zoom"), s.Zoom);
    flag(QStringLiteral("Trig"), s.Trig);
    number(QStringLiteral("TrigCh"), s.TrigCh);
    number(QStringLiteral("TrigSlope"), s.TrigSlope);
    text(QStringLiteral("TrigLv"), s.TrigLv);
    text(QStringLiteral("TrigPos"), s.TrigPos);
    text(QStringLiteral("Time"), s.Time);
    // Without withScope the key is not touched, so a Scope value already in the section stays.
    if (withScope)
        text(QStringLiteral("Scope"), s.Scope);
    return ini.commit();
}

} // namespace qvl
