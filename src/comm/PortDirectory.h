#pragma once
// The port names the program shows ("COM1" .. "COM15") and the devices they
// stand for: a name listed in the program ini's [Ports] section
// (COM3=/dev/ttyUSB0) is that device; the names it does not list take the
// system's serial devices that [Ports] does not name, USB adapters first and
// then the other ports, each group in the order of its device numbers.

#include <QString>
#include <QStringList>
#include <functional>

namespace qvl {

// The serial devices of the system (paths under /dev), in the directory's
// order. `sysClassTty` is the sysfs folder of tty devices; `devFolder` the
// folder of the device nodes.
QStringList systemSerialDevices(const QString &sysClassTty = QStringLiteral("/sys/class/tty"),
                                 const QString &devFolder = QStringLiteral("/dev"));

// Replaces the system device list (tests); an empty function restores it.
void setSystemSerialDeviceLister(std::function<QStringList()> lister);

// Device of each of the names, in their order (empty text: no device).
// `mapped` holds the [Ports] pairs.
QStringList mapPortNames(const QStringList &names, const QList<QPair<QString, QString>> &mapped,
                         const QStringList &systemDevices);

// The devices of the port names by the program ini and the system's devices
// (empty text: the name stands for no device).
QStringList PortDevices(const QStringList &portNames);
QString PortDevice(const QString &portName);

} // namespace qvl
