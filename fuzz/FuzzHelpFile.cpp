// A compiled help file (".chm") as the help window reads it: open, the
// contents, every entry looked up through the file's index and read, and
// every site map (contents and keyword index) parsed.

#include "FuzzSupport.h"

#include "platform/ChmFile.h"

using namespace qvl;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startProgram(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("fuzz.chm"), data, size);
    ChmFile chm;
    if (!chm.open(path))
        return 0;
    const QString page = chm.defaultPage();
    if (page.isEmpty() || chm.findEntry(page.section(u'#', 0, 0)).isEmpty())
        __builtin_trap(); // an open file has a page to show
    for (const QString &entry : chm.entries()) {
        if (entry.endsWith(u'/'))
            continue;
        const QString text = chm.readText(entry);
        if (entry.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive)
            || entry.endsWith(QLatin1String(".hhk"), Qt::CaseInsensitive))
            parseSitemap(text);
    }
    return 0;
}
