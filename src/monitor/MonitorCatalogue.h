#pragma once
// What the current drive type can monitor, from the monitor sections of its
// Info.ini, and the monitoring window's settings in the program ini [Monitor].

#include <QList>
#include <QString>
#include <QStringList>

#include "monitor/MonitorValues.h"

namespace qvl {

class IniFile;

// An item code of the Monitor section: "FC11" (the whole value) or
// "FC11-3" (bit 3 of that word, one or two digits, 0..15).
struct MonitorItemCode {
    QString comNo;
    QString bitNo;
    // Four characters, and a bit number 0..15 where there is a "-".
    bool valid = false;
};
MonitorItemCode ParseMonitorItemCode(const QString &code);

// The record a read of this item needs, from the parameter table; ParaIndex
// -1 when the code is invalid or its number is not in the table.
MonitorSelect MonitorSelectFor(const QString &code);

// The monitor sections of a type: "<type> Monitor (<lang>)", "<type> Monitor
// Unit", "<type> Alarm (<lang>)", "<type> Trip (<lang>)".
struct MonitorCatalogue {
    QStringList AryMonNo;   // item codes, display order
    QStringList Captions;   // item captions (default "99")
    QList<bool> Available;  // the item can be read: a valid code in the table
    bool HasUnitSection = false;
    QStringList UnitBuff0, UnitBuff1, UnitBuff2;
    QStringList fc91BuffNo, fc91Buff;
    QStringList fc90BuffNo, fc90Buff;
};
QString MonitorSectionName(const QString &typeForm, const QString &languageCode);
QString MonitorUnitSectionName(const QString &typeForm);
QString AlarmSectionName(const QString &typeForm, const QString &languageCode);
QString TripSectionName(const QString &typeForm, const QString &languageCode);

// Reads the four sections (keys in file order, each value by its key).
MonitorCatalogue ReadMonitorCatalogue(const IniFile &info, const QString &typeForm, const QString &languageCode);

// Default colour of channel i as 0x00BBGGRR.
int DefaultChannelColor(int channel);

// The settings of [Monitor], as the window's fields hold them.
struct MonitorSettings {
    bool Select[10] = {true, true, true, true, true, false, false, false, false, false};
    int Item[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    bool Unit[10] = {};
    QString Bi[10];
    QString Plus[10];
    int MonCh[10] = {};
    QString Time = QStringLiteral("25");
    QString Scope = QStringLiteral("100");
    QString Min = QStringLiteral("0.00");
    QString Max = QStringLiteral("100.00");
    bool Zoom = false;
    bool Trig = false;
    int TrigCh = 0;
    int TrigSlope = 0;
    QString TrigLv = QStringLiteral("0.00");
    QString TrigPos = QStringLiteral("0");
    MonitorSettings();
};

// Reads [Monitor]. When Inv1 differs from `typeForm` or Inv3 from `cpuVer`
// the section is erased first (and *erased set) and the defaults come back.
MonitorSettings ReadMonitorSettings(IniFile &ini, const QString &typeForm, const QString &cpuVer,
                                    bool *erased = nullptr);
// Writes [Monitor] in its order: Inv1, Inv2, Inv3, Select, Item, Unit, Bi,
// Plus, MonCh, Min, Max, Zoom, Trig, TrigCh, TrigSlope, TrigLv, TrigPos, then
// Time, and Scope when `withScope` (the deactivation). False when a write
// failed.
bool WriteMonitorSettings(IniFile &ini, const MonitorSettings &s, const QString &typeForm, const QString &capaForm,
                          const QString &cpuVer, bool withScope);

} // namespace qvl
