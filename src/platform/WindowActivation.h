#pragma once
// Which focus changes count as a window's activation. The toolkit activates
// a window again after every message box, file dialog and switch from
// another program; the program's "on activation" steps are meant only for a
// switch from another of its own windows.

class QWindow;

namespace qvl {

// True when the focus came from `previous`, a window of this program that is
// neither a message box nor a file dialog.
bool isActivationFromProgramWindow(QWindow *previous);

// A modal dialog of the program is open (a transfer, a question): the
// windows under it are not being activated by the user, whatever the focus
// does, and their activation steps must not touch the link meanwhile.
bool aModalDialogIsOpen();

} // namespace qvl
