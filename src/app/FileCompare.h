#pragma once
// "Parameter File Comparison": a parameter file on disk compared with the
// set in the table, without drive traffic. The file is read whole into
// MainData.FileBuffer1, its header's drive identity checked against the
// current drive with the user's questions, and the transfer window runs the
// comparison (Model.WorkMode 3); the result window lists the differences.
// The table, the current file and its comment stay as they are.

#include <QString>
#include <QStringList>

class QAction;

namespace qvl {

class TMain;

// The header and identity checks of a file to compare (`lines`, the whole
// file) against Model.CurrentInverter, with their boxes: an unknown header
// mark or a header cut short gives message 67, another type its box, another
// capacity ("###", "##") the capacity question (No leaves the capacity
// parameters out: Model.CompareCapaParams false), another CPU version
// ("###") the CPU question. The index of the first data line (8, 6 or 4)
// when the comparison may run, else 0.
int CheckCompareFile(const QStringList &lines);

// The command: the file dialog, the checks, the transfer window in its file
// comparison mode and the result window when the run and the options call
// for it.
void PopFileCompClick(TMain &main);

// Makes the menu item "PopFileComp" (caption [Main] Menu2m) and places it
// in the Parameter menu directly after "Parameter Comparison"; its click runs
// PopFileCompClick. Once per main window.
QAction *FileCompMenuAdd(TMain &main);

} // namespace qvl
