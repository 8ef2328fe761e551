#pragma once
// What the About box shows besides fixed texts, without its window: the
// names of the drive types installed in the data folder and the machine's
// memory figures.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qvl {

// The "Name" of the first "Type" element of each type folder's type.xml
// under AppDir + [Options] DF, in the order the file system lists the
// folders; only names beginning with the model prefix "KX" (any case) of
// folders that hold an Info.ini. A folder whose type.xml is missing, cannot
// be parsed or has no "Type" element is skipped (and logged).
QStringList ListInstalledTypeNames();

// The machine's memory use.
struct MemoryStatus {
    bool ok = false;          // the figures could be read
    int loadPercent = 0;      // memory in use, percent of the physical memory
    int physicalPercent = 0;  // (total - available) * 100 / total, truncated
    quint64 totalKb = 0;      // physical memory
    quint64 freeKb = 0;       // memory available to programs
};

// Figures from the text of /proc/meminfo (MemTotal and MemAvailable, else
// MemFree with Buffers and Cached for kernels without MemAvailable).
MemoryStatus MemoryStatusFrom(const QByteArray &meminfo);
MemoryStatus ReadMemoryStatus(const QString &meminfoPath = QStringLiteral("/proc/meminfo"));

} // namespace qvl
