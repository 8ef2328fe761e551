#pragma once
// The program's start: one running instance per user, the program folder,
// the windows in their order (the first of which runs the start-up), then
// the application's event loop.

#include <QStringList>
#include <memory>

class QApplication;

namespace qvl {

class DrainEvents;
class TMain;

// What the program lets run while the exchange drains the line: the events
// that are not the user's input. RunProgram installs it.
DrainEvents &programDrainEvents();

// The windows of the program in their order; the main window's creation runs
// the start-up. The windows made after it do nothing when the start-up was
// aborted. The main window is not shown here.
std::unique_ptr<TMain> CreateProgramWindows(const QStringList &arguments);

// The program's event loop. EndProgramLoop ends it and every loop running
// inside it (a modal dialog's), and a loop started after that returns at
// once; outside the program's loop it does nothing but mark the program as
// ending (programEnding), which it always does.
int RunProgramLoop();
void EndProgramLoop();

// The end of the session or the terminal (SIGTERM, SIGHUP), taken in the
// event loop: once the main window is up it ends the session in order
// (TMain::EndSession); during the start-up the start-up is abandoned.
void EndOnRequest();

// The whole run with the command line that `app` left (argc, argv). 1 when
// another instance runs (after "Already running."), else 0.
int RunProgram(QApplication &app, int argc, const char *const *argv);

} // namespace qvl
