#pragma once
// The start-up form's remembered choice: the [Default] section of the program
// ini (language, drive type, capacity, CPU version, multi-rating and time
// unit), and which entries of the form's lists to select from it, with the
// fallbacks when a remembered value is no longer offered.

#include <QString>
#include <QStringList>
#include <optional>

namespace qvl {

class IniFile;
struct inverter;

// What an integer key of the ini gives when it is absent: [Default] InvTypeNo,
// InvFormNo and InvCpuNo, and [Options] CheckLang.
constexpr int kNotInIni = 999;

// [Default] LangNo; 0 when absent.
int readRememberedLanguage(const IniFile &ini);
// The drive of [Default] into `inv`: the three indexes (kNotInIni when
// absent), the type form, capacity and CPU labels (empty when absent) and
// the multi-rating and time-unit numbers ("0" when absent). The other
// fields stay as they are.
void readRememberedDrive(const IniFile &ini, inverter *inv);
// Writes the language number and the drive in that order, replacing what
// [Default] held and keeping its other keys. False when a write failed
// (the ini's lastError() says why); every key is tried all the same.
bool writeRememberedChoice(IniFile &ini, int languageNumber, const inverter &inv);

// The language the set-up applies and the entry the language list shows.
// They part when [Options] CheckLang is absent: the list shows the first
// entry while the remembered language is applied.
struct LanguagePick {
    int applied = 0;
    int shown = 0;
};
// `remembered`: [Default] LangNo; `count`: the languages of the list;
// `checkLang`: [Options] CheckLang (kNotInIni when absent); `starting`: the
// program's first selection (not New). At start-up a CheckLang below 1
// takes the first language; so does a number outside the list.
LanguagePick pickLanguage(int remembered, int count, int checkLang, bool starting);

// How the set-up comes to the type, capacity and CPU it offers.
enum class StartupRoad {
    SearchDrive,  // the option is off or an index is not remembered: the drive decides
    Remembered,   // the remembered labels, while the lists offer them
    FirstEntries, // a label is missing: the first entries
};
StartupRoad startupRoad(const inverter &remembered, bool offerLastInverter);

// Positions in the type, capacity and CPU lists.
struct ChoiceIndexes {
    int type = 0;
    int capa = 0;
    int cpu = 0;
};
// Where the remembered labels stand in the lists, case ignored; nothing
// when one of them is not offered.
std::optional<ChoiceIndexes> findRemembered(const inverter &remembered, const QStringList &typeForms,
                                            const QStringList &capaForms, const QStringList &cpuForms);
// Position of a text in a list, case ignored; -1 when absent.
int positionOfText(const QStringList &list, const QString &text);

// A multi-rating or time-unit number as the form compares it: a whole
// number, blanks around it ignored; 0 for anything else.
int choiceNumber(const QString &text);
// The entry to select among the numbers of the multi-rating or time-unit
// choices: the last one whose number is `current`, else the first. The
// first as well when `takeFirst` (the user changed the type, CPU or
// capacity).
int pickChoiceIndex(const QStringList &numbers, int current, bool takeFirst);

} // namespace qvl
