#pragma once
// The main window's side of the start with a parameter file argument: runs
// the file start (app/StartWithFile) in the window's creation and brings the
// window into the state of an opened file, or hands over to the start-up
// form when the file names a parameter the type does not know.

#include <QString>

namespace qvl {

class TMain;

// Called by the main window's creation in place of StartTypeSelect when the
// first argument is not empty.
void StartWithFileArgument(TMain &main, const QString &argument);

} // namespace qvl
