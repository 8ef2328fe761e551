#pragma once
// The printing windows as the main window uses them: the page setup dialog
// and the parameter print window, made once at start-up; the "Page Setup"
// and "Print" commands; and the close of the print window when the
// parameter set is replaced.
//
// The comment of the current set is kept by the main window (CommentsBuff);
// the page setup shows and edits that one text, so an edit reaches the next
// save and the report at once.

namespace qvl {

class TMain;

// Makes the page setup dialog (global `PrintSetWindow`, loading [Page]) and
// the print windows (globals `PrintWindowA` and `PrintWindowM`) under the main window and
// installs what they ask of it. Does nothing more after a failed start-up.
// From then on every communication result window's Print button follows
// the main window's Print command and prints the window's report.
void CreatePrintWindows(TMain &main);

// "Print" (Print, tool button ToolBprint): shows the print window with the
// report of the current set; nothing while the command is disabled.
void PrintClick(TMain &main);

// "Page Setup" (PrintSetup, tool button ToolBprinter): shows the page setup
// modally; nothing while the command is disabled.
void PrintSetupClick(TMain &main);

// New, Open and the parameter-list import, before their own work: closes
// the print windows that are showing.
void ClosePrintWindows();

} // namespace qvl
