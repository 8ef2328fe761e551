/*
 * Moves the last choice between the [Default] section and an inverter, and decides how much of it
 * can still be used. The reading functions put fixed marks in place of absent keys, 999 for an
 * index and an empty text for a label; startupRoad tests for these marks to choose between the
 * drive search, the remembered labels and the first entries. The selection functions work on their
 * arguments alone and fall back to the first entry or to no result.
 */
#include "app/StartupChoice.h"

#include "model/Datas.h"
#include "platform/IniFile.h"

namespace qvl {

namespace {

const QString kDefault = QStringLiteral("Default");

} // namespace

int readRememberedLanguage(const IniFile &ini)
{
    return ini.readInteger(kDefault, QStringLiteral("LangNo"), 0);
}

void readRememberedDrive(const IniFile &ini, inverter *inv)
{
    inv->TypeIndex = ini.readInteger(kDefault, QStringLiteral("InvTypeNo"), kNotInIni);
    inv->CapaIndex = ini.readInteger(kDefault, QStringLiteral("InvFormNo"), kNotInIni);
    inv->CpuIndex = ini.readInteger(kDefault, QStringLiteral("InvCpuNo"), kNotInIni);
    inv->TypeForm = ini.readString(kDefault, QStringLiteral("InvType"));
    inv->CapaForm = ini.readString(kDefault, QStringLiteral("InvForm"));
    inv->CpuVer = ini.readString(kDefault, QStringLiteral("InvCpu"));
    inv->AulNo = ini.readString(kDefault, QStringLiteral("InvAULNo"), QStringLiteral("0"));
    inv->TimeUnitNo = ini.readString(kDefault, QStringLiteral("InvTimeUnitNo"), QStringLiteral("0"));
}

bool writeRememberedChoice(IniFile &ini, int languageNumber, const inverter &inv)
{
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("LangNo"), QString::number(languageNumber)},
        {QStringLiteral("InvTypeNo"), QString::number(inv.TypeIndex)},
        {QStringLiteral("InvFormNo"), QString::number(inv.CapaIndex)},
        {QStringLiteral("InvCpuNo"), QString::number(inv.CpuIndex)},
        {QStringLiteral("InvType"), inv.TypeForm},
        {QStringLiteral("InvForm"), inv.CapaForm},
        {QStringLiteral("InvCpu"), inv.CpuVer},
        {QStringLiteral("InvAULNo"), inv.AulNo},
        {QStringLiteral("InvTimeUnitNo"), inv.TimeUnitNo},
    };
    // Every key reaches the file in one replacement of it.
    ini.deferWrites();
    // These calls are held back by deferWrites, so the outcome of the writing is known only from
    // commit.
    for (const auto &[key, value] : values)
        ini.writeString(kDefault, key, value);
    return ini.commit();
}

LanguagePick pickLanguage(int remembered, int count, int checkLang, bool starting)
{
    int applied = remembered;
    // An absent CheckLang is 999 and so passes the test for below 1. A remembered 5 with three
    // languages is out of range and becomes 0.
    if ((starting && checkLang < 1) || applied < 0 || applied >= count)
        applied = 0;
    // With 2 remembered, three languages and no CheckLang, 2 is applied and 0 shown; with
    // CheckLang 1 both are 2.
    return {applied, checkLang == kNotInIni ? 0 : applied};
}

StartupRoad startupRoad(const inverter &remembered, bool offerLastInverter)
{
    // The indexes are tested before the labels, so complete labels with one index absent still
    // lead to the drive search.
    if (!offerLastInverter || remembered.TypeIndex == kNotInIni || remembered.CapaIndex == kNotInIni ||
        remembered.CpuIndex == kNotInIni)
        return StartupRoad::SearchDrive;
    if (remembered.TypeForm.isEmpty() || remembered.CapaForm.isEmpty() || remembered.CpuVer.isEmpty())
        return StartupRoad::FirstEntries;
    return StartupRoad::Remembered;
}

int positionOfText(const QStringList &list, const QString &text)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

std::optional<ChoiceIndexes> findRemembered(const inverter &remembered, const QStringList &typeForms,
                                            const QStringList &capaForms, const QStringList &cpuForms)
{
    // The positions come from the labels, not from the remembered indexes, so a list whose order
    // has changed still gives the right entry.
    const ChoiceIndexes found{positionOfText(typeForms, remembered.TypeForm),
                              positionOfText(capaForms, remembered.CapaForm),
                              positionOfText(cpuForms, remembered.CpuVer)};
    if (found.type < 0 || found.capa < 0 || found.cpu < 0)
        return std::nullopt;
    return found;
}

int choiceNumber(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // " 12 " gives 12 and "1a" gives 0, so an unreadable entry matches a current number of 0.
    return ok ? v : 0;
}

int pickChoiceIndex(const QStringList &numbers, int current, bool takeFirst)
{
    if (takeFirst)
        return 0;
    // Runs from the end so that the last of equal numbers wins: 1, 2, 2 with current 2 gives
    // position 2.
    for (qsizetype i = numbers.size() - 1; i >= 0; --i)
        if (choiceNumber(numbers[i]) == current)
            return static_cast<int>(i);
    return 0;
}

} // namespace qvl
