#pragma once
// The drive-information report and the trip report, without windows.
//
// The layout of both comes from the section [InverterInfo] of the current
// language file, in file order: key 1's value is the heading of the
// drive-information report, key 2's the heading of the trip report, and each
// further key is the caption of one line, written in front of the value text
// with nothing between them; its value is the communication number whose
// value the line shows ("-" when the key has none). A key beginning with
// "cr" gives an empty line.
//
// Some numbers have a meaning of their own: "FB07", "FB05" and "FE08" show
// the identified type form, capacity and CPU version (without its first
// character); "FE10".."FE13" and "FD10".."FD13" a past trip named by the type
// data ("PastTrip" + the caption's next-to-last character); "F025" the
// serial number ("Serial1".."Serial4"); "FE73" is shown in hexadecimal unless
// the type's "CPU2" is "D"; "FE14" is shown times 100. Any other number is
// read and shown with its parameter's decimals.
//
// A read the drive does not answer shows "Err." in place of its value (a
// serial number of which one part failed is "Err." as a whole); the log
// tells why. The identification shows "Err." by its own rule. A drive that
// answers later than the time-out as a rule is asked nothing more once that
// is known: the lines left show "Err.", and the drive-information report
// ends with the box that names the drive's answer time and the time-out.
//
// Both write into a result report that the caller owns (the result window's
// ResultReport) and use the open link; neither opens nor closes the port.
//
// Usage:
//     InverterInfoLists lists;
//     if (WriteInverterInfo(report, lists, tripCodes, tripNames, placement))
//         WriteAllMonitorValues(report, lists, items);

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "platform/MessageService.h"

namespace qvl {

class ResultReport;

// The [InverterInfo] keys and values, parallel by index (the hidden lists
// InvInfItem and InvInfComNo of the monitoring window).
struct InverterInfoLists {
    QStringList InvInfItem;
    QStringList InvInfComNo;
};

// The section name in the language file.
inline constexpr const char *kInverterInfoSection = "InverterInfo";

// The drive-information report, in this order: the lists refilled from the
// language file; with no key there, message 8 in a warning box at
// `placement`, pending events run, and false (nothing sent, nothing
// written). Otherwise: the heading appended, the transfer guard's access
// value written to FB91 (its outcome not examined), the connected drive
// identified, then one line per key from the third on. True when the
// section had keys.
bool WriteInverterInfo(ResultReport &report, InverterInfoLists &lists, const QStringList &fc90BuffNo,
                       const QStringList &fc90Buff, const Placement &placement);

// One monitor item of the drive type: its code ("FD00", "FD01-10") and caption.
struct MonitorItemLine {
    QString code;
    QString caption;
};

// The trip report's second part, after WriteInverterInfo filled `lists`:
// the first line becomes key 2's value (it stays as it is when the section
// has fewer than two keys), an empty line follows, then "caption : value"
// for each item, read from the drive now.
void WriteAllMonitorValues(ResultReport &report, const InverterInfoLists &lists,
                           const QList<MonitorItemLine> &items);

// --- The rules the reports are made of ---------------------------------------

// The shown value of a raw read of parameter `index`: the raw value as a
// decimal text by the parameter's width and sign, divided by its "Mul" (a
// "Mul" that is not a number other than 0 divides by 1).
double InverterInfoShownValue(int index, quint32 raw);


// The serial number line's value: each part found as upper-case hexadecimal
// (the parameter's width; -1 for none) padded with "0" to four characters,
// joined by one blank. Empty when no part was found.
struct SerialPart {
    quint32 raw = 0;
    int index = -1;
};
QString SerialNumberText(const QList<SerialPart> &parts);

// A past trip's value text: the name listed for the code, else message 127,
// "=" and the code. A code of 0 is looked up like any other.
QString PastTripText(qint32 code, const QStringList &codes, const QStringList &names);

// The value of a bit item: "ON" when bit `bitNo` of the 16-bit binary text
// of `valueText` is 1, else "OFF".
QString BitItemText(const QString &valueText, int bitNo);

} // namespace qvl
