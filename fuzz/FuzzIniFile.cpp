// Ini files as the program reads them (the program ini, language files,
// Info.ini): every section and key, the typed reads, the monitoring
// window's settings, a write that keeps the rest of the file, and a write
// that would add a line refused.

#include "FuzzSupport.h"

#include "monitor/MonitorCatalogue.h"
#include "platform/IniFile.h"

using namespace qvl;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startProgram(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("fuzz.ini"), data, size);
    IniFile ini(path);
    const QStringList sections = ini.readSections();
    for (const QString &section : sections) {
        const auto values = ini.readSectionValues(section);
        // The typed reads of a few keys each: every read reads the file again.
        for (const auto &pair : values.mid(0, 4)) {
            ini.readInteger(section, pair.first, 0);
            ini.readFloat(section, pair.first, 0.0);
            ini.readBool(section, pair.first, false);
            ini.valueExists(section, pair.first);
        }
    }
    ReadMonitorSettings(ini, QStringLiteral("KX120"), QStringLiteral("V101"));
    const QString section = sections.isEmpty() ? QStringLiteral("File") : sections.first();
    ini.writeString(section, QStringLiteral("LoadPath"), QStringLiteral("C:\\data"));
    if (ini.readString(section, QStringLiteral("LoadPath")) != QStringLiteral("C:\\data"))
        __builtin_trap(); // a value written must read back
    // A value with a line break is refused and adds no section.
    if (ini.writeString(section, QStringLiteral("LoadPath"), QStringLiteral("x\r\n[Injected]\r\nk=v"))
        || ini.sectionExists(QStringLiteral("Injected")) != sections.contains(QStringLiteral("Injected"), Qt::CaseInsensitive))
        __builtin_trap();
    ini.deleteKey(section, QStringLiteral("LoadPath"));
    ini.eraseSection(QStringLiteral("Monitor"));
    return 0;
}
