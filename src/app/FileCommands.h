#pragma once
// The file commands of the main window: New, Open, Save and Save As, and
// the merge of a parameter list into the current set. Each handler does
// nothing while its command is disabled, so that a tool button and a menu
// item act alike.
//
// The current file is LoadFolder + CurrentFileName (AppState); the writers
// write SaveFolder + SaveFileName. The comment of the current set travels in
// the main window's CommentsBuff (CommentsChk: it holds a file's comment for
// the page setup).

#include <QString>
#include <functional>

namespace qvl {

class TMain;

// Unsaved edits of the table: message 119 (OK, Cancel) when there are any.
// True when there are none or the user lets them go (New, Open, a dropped
// file and the program's close ask it).
bool mayDiscardEdits();

// New: asks before unsaved edits are lost, lets the user choose a drive in
// the start-up form and loads its shipment values. A type whose data cannot
// be loaded is reported and the program stays with the type it had.
void ParaMakeNewClick(TMain &main);

// Open: asks before unsaved edits are lost, lets the user choose a file and
// opens it (OpenParaFile).
void ParaOpenClick(TMain &main);

// The open procedure for a chosen file: the keypad reader first, then
// recognition by content, identity check with
// its question, a switch of drive type where the user wants it, and the
// load. The file becomes current only when its values are loaded; a refused,
// cancelled or failed open leaves the set, the type and the current file as
// they were. True when the file was loaded.
bool OpenParaFile(TMain &main, const QString &path);

// Save: writes the current set over the current file: a keypad file at
// once, a writer-unit configuration file (any other ".cfg") after the save
// dialog has confirmed its name, every other name in the parameter file
// layout.
void ParaSaveOverWriteClick(TMain &main);

// Save As: writes the set under a name chosen in the save dialog, as a
// parameter file, the table export (".csv"), a writer-unit configuration
// file or a keypad file (".cfg", by the filters the type offers); for a
// keypad file the dialog starts with the keypad's next free name.
void ParaSaveChangeNameClick(TMain &main);

// Merges a parameter list (".pcl") into the current set and refreshes the
// table; the merged values count as an unsaved edit.
void PclFileMerge(TMain &main, const QString &path);

// The table's unsaved edits kept when the session ends without a question:
// a parameter file beside the program ini (the program folder, or the
// user's data folder when that cannot be written).
QString KeptTablePath();
// Writes the set there when the table holds unsaved edits. False with the
// reason when it could not be written; true when it was or nothing needed
// keeping (*kept then says which).
bool KeepUnsavedTable(TMain &main, bool *kept, QString *error);
// At the start: a table kept at the end of the last session is offered.
// Yes opens it as a set not saved under any name yet; either answer
// removes the kept file.
void OfferKeptTable(TMain &main);
// Offers a file kept at the end of the last session, when there is one: a
// box says `what` it holds, names it and asks `question`; Yes runs `open`.
// The file is removed after either answer, but stays when `open` failed.
void OfferKeptFile(const QString &path, const QString &what, const QString &question,
                   const std::function<bool(const QString &)> &open);

// At the start: the record of an export that the end of the last session
// cut off (CutExportRecordPath) is offered, naming what it says: Yes shows
// the parameters written and not written in the result window; either
// answer removes the record.
void OfferCutExportRecord(TMain &main);

// The main window's caption for the current drive: "QARVELT <type><capacity>
// (CPU Ver.<cpu>)".
QString DriveCaption();

} // namespace qvl
