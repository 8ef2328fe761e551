#pragma once
// What the communication settings dialog does apart from its widgets: the
// field checks, the drive detection over the listed ports, and the presets of
// the selected drive type ([Def Comms] of its Info.ini). Everything works on
// the link settings store (RSset), which the dialog shows and edits.

#include <QString>
#include <QStringList>
#include <functional>

#include "comm/CommState.h"

namespace qvl {

// --- Field checks ---------------------------------------------------------------

// A number field's verdict: checkNumberField (comm/CommState.h).

// The field checks of the dialog on the store. Each failing check shows its
// box (error icon, MsgBoxCaption), sets RSset.InputError and returns false;
// a passing one clears it.
bool CheckIdNmb();   // RSset.IdNmb into UpDown1, 0..255
bool CheckEdit1();   // RSset.Edit1 into UpDown2, 30..5000
// A drop-down list's text against its items; *index takes the item.
bool CheckListText(const QStringList &items, const QString &text, int *index);
// The port list: passes without a box when no port is listed (the list is
// disabled then and nothing can be chosen).
bool CheckPortField();
// All checks in the order of the dialog's close (station number, port,
// time-out, baud rate, parity); each failing one shows its box.
bool CheckAllFields(const QString &speedText, const QStringList &speedItems, const QString &parityText,
                    const QStringList &parityItems);

// --- Detection -------------------------------------------------------------------

// Finds the line settings under which a drive answers a read of "0000": the
// selected port (RSset.ComboBox1) with the 30 rows of the detection table,
// then every other listed port. The probes use the dialog's station mode and
// number and Link.CommTimeout. The result goes to RSset.FoundPort,
// FoundProtocol, FoundSpeed and FoundParity (99 in the last three: nothing
// answered; FoundPort then keeps its value). The port stays open. `betweenRows`
// runs before each row (the dialog repaints there).
void DetectDrive(const std::function<void()> &betweenRows = {});

// The detection button: message 2 when no port is listed, else the detection;
// message 3 when nothing answered, else the found settings go into the store.
// True when a drive answered.
bool DetectDriveSettings(const std::function<void()> &betweenRows = {});

// --- Presets of the drive type ------------------------------------------------

struct PresetButtons {
    bool typeDefaults = false; // all four numbers of [Def Comms] are 0 or more
    bool tableSettings = false; // not all four Para_ values are "-"
};
// Reads [Def Comms] of App.TypeInfoIniPath.
PresetButtons LoadDriveCommPresets();
// The type's default settings (plus their offsets) into the store; "Set
// number" follows the station number. A value that falls outside its list
// leaves that setting as it is.
void ApplyTypeDefaultComms();
// The settings the parameter table holds for the drive, or the fixed numbers
// of [Def Comms], plus their offsets. A "-" entry, a communication number the
// table does not hold, or a value outside its list leaves that setting as it
// is. Nothing happens when all four entries are "-".
void ApplyTableComms();

} // namespace qvl
