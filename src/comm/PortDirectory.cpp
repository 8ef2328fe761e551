/*
 * Finds the serial devices of the system and shares them out among the port names the program
 * shows. PortDevices reads the ini pairs and the device list, from the installed lister or from
 * sysfs, and mapPortNames joins the two by position. PortDevice looks up a single name by mapping
 * the full list, so its answer agrees with what the list shows.
 */
#include "comm/PortDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "state/AppState.h"
#include "comm/CommState.h"
#include "platform/IniFile.h"
#include "platform/ResetForTests.h"

namespace qvl {

namespace {

std::function<QStringList()> &lister()
{
    static std::function<QStringList()> f;
    return f;
}
const ResetForTests listerReset([] { lister() = nullptr; }, ResetPhase::Link);

bool isUsbName(const QString &name)
{
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}

// A serial port that the kernel knows of but that has no hardware behind it
// (the legacy 8250 ports) reports type 0.
bool hasHardware(const QString &ttyFolder)
{
    if (!QFileInfo::exists(ttyFolder + QStringLiteral("/device")))
        return false;
    QFile type(ttyFolder + QStringLiteral("/type"));
    // A port without a readable type entry, or with text there that is not a number, is kept; only
    // a parsed 0 rules it out.
    if (type.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int t = QString::fromLatin1(type.readAll()).trimmed().toInt(&ok);
        if (ok && t == 0)
            return false;
    }
    return true;
}

// "ttyS2" before "ttyS10": the name, then its trailing number.
bool byNameAndNumber(const QString &a, const QString &b)
{
    const auto split = [](const QString &s) {
        int i = static_cast<int>(s.size());
        while (i > 0 && s[i - 1].isDigit())
            --i;
        // "ttyS10" becomes ("ttyS", 10) and "ttyS2" becomes ("ttyS", 2), so 2 sorts before 10
        // where plain text order would not. A name without trailing digits counts as number 0.
        return std::make_pair(s.left(i), s.mid(i).toLongLong());
    };
    return split(a) < split(b);
}

} // namespace

QStringList systemSerialDevices(const QString &sysClassTty, const QString &devFolder)
{
    const QStringList names = QDir(sysClassTty).entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    QStringList usb;
    QStringList other;
    for (const QString &name : names) {
        if (!hasHardware(sysClassTty + u'/' + name))
            continue;
        if (!QFileInfo::exists(devFolder + u'/' + name))
            continue;
        (isUsbName(name) ? usb : other).append(name);
    }
    std::sort(usb.begin(), usb.end(), byNameAndNumber);
    std::sort(other.begin(), other.end(), byNameAndNumber);
    QStringList devices;
    for (const QString &n : usb + other)
        devices.append(devFolder + u'/' + n);
    return devices;
}

void setSystemSerialDeviceLister(std::function<QStringList()> f)
{
    lister() = std::move(f);
}

QStringList mapPortNames(const QStringList &names, const QList<QPair<QString, QString>> &mapped,
                         const QStringList &systemDevices)
{
    QStringList devices(names.size());
    QStringList taken;
    // The ini's devices are placed before any free one is given out; otherwise an early unlisted
    // name could take the device meant for a later one. With COM2=/dev/ttyUSB0 and the system
    // devices ttyUSB0 and ttyS0, COM1 gets ttyS0, COM2 ttyUSB0 and COM3 nothing.
    for (int i = 0; i < names.size(); ++i) {
        for (const auto &kv : mapped) {
            if (kv.first.compare(names[i], Qt::CaseInsensitive) == 0 && !kv.second.trimmed().isEmpty()) {
                devices[i] = kv.second.trimmed();
                taken.append(devices[i]);
                break;
            }
        }
    }
    int next = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (!devices[i].isEmpty())
            continue;
        while (next < systemDevices.size() && taken.contains(systemDevices[next]))
            ++next;
        if (next < systemDevices.size())
            devices[i] = systemDevices[next++];
    }
    return devices;
}

QStringList PortDevices(const QStringList &portNames)
{
    const IniFile ini(App.ProgramIniPath);
    const QStringList system = lister() ? lister()() : systemSerialDevices();
    return mapPortNames(portNames, ini.readSectionValues(QStringLiteral("Ports")), system);
}

QString PortDevice(const QString &portName)
{
    const QStringList &names = RSset.ComboAllPort_COM;
    const int at = names.indexOf(portName);
    if (at < 0)
        return QString();
    // The whole list is mapped because the device of an unlisted name depends on the names before
    // it; mapped alone, it would get the first free device.
    return PortDevices(names).value(at);
}

} // namespace qvl
