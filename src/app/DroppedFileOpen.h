#pragma once
// The main window's side of a parameter file dropped on the table window:
// the open procedure of the Open command on the dropped path, without its
// dialog. The table window admits the drop (table/DroppedFiles.h) and calls
// what is installed here.

#include <QString>

namespace qvl {

class TMain;
class TParameter;

// Opens a dropped file (its full path) for `main`: the lists of the previous
// identity check are emptied and the file goes through OpenParaFile. The
// file becomes current only when it is loaded. The keyboard focus stays
// where it was. True when the file was loaded.
bool OpenDroppedParaFile(TMain &main, const QString &path);

// Makes `table` open the files dropped on it through OpenDroppedParaFile.
// Called once, when the table window has been made under the main window.
void InstallDroppedFileOpen(TMain &main, TParameter &table);

} // namespace qvl
