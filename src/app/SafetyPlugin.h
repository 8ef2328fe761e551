#pragma once
// The optional safety plug-in: a shared library "libSafety.so" in the
// program folder (never the current folder) that exports "ShowForm"
// (app/SafetyPluginApi.h). When it loads, the Tools menu gets "Safety/
// Parameter" after Environment Options; the command hands the plug-in the
// link's state and shows the window it returns.

#include <QString>

class QAction;
class QLibrary;

namespace qvl {

class TMain;

struct SafetyState {
    QLibrary *SafetyLibrary = nullptr;
    void *SafetyShowForm = nullptr;
    QAction *SafetyParameter = nullptr;
    void *Safety = nullptr; // the window the last call returned
    void reset();
};
extern SafetyState Safety;

// The library's file in the program folder.
QString SafetyLibraryPath();

// Loads the plug-in once; a missing file is no error (nothing happens), a
// file that others than its owner may write, or that does not load, gives
// message 110; a library without "ShowForm" message 111.
void SafetyDllLoad(TMain &main);
// The command: link check, the call, the window, the port closed.
void SafetyParameterClick(TMain &main);
// Unloads the library (the main window's close).
void SafetyDllFree();

} // namespace qvl
