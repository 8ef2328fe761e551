#pragma once
// The main window's "Inverter Info." command (menu item MonInvInfo, tool
// button ToolBInvInfo): the drive's identity, past trips, serial number and
// the other values the language file lists, in a result window of its own.

class QWidget;

namespace qvl {

// Checks the link; when it is down shows message 3. Otherwise sets WorkMode
// to 4, makes a result window docked under `main` (ResultForm1), writes the
// drive-information report into it through the monitoring window's lists,
// shows it modally, deletes it and closes the serial port.
void MonInvInfoClick(QWidget &main);

} // namespace qvl
