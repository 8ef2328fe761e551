#pragma once
// Workbooks of the PC tools open in the desktop's spreadsheet program: the
// program the desktop has for the workbook's type (xdg-mime), when its
// desktop entry calls it a spreadsheet program, started from its entry's
// start line with the workbook as one argument, never through a shell.
// Whether a program opened the workbook is known, not assumed: a desktop
// without such a program, or a program that cannot be started, opens
// nothing and says so. Only the chosen workbook is opened; the spreadsheet
// program's own settings, its macro security among them, are never
// touched. The program keeps running and leaves the spreadsheet program
// open for the user. Tests install a launcher of their own.

#include <QString>

namespace qvl {

class SpreadsheetLauncher {
public:
    virtual ~SpreadsheetLauncher() = default;
    // Opens the workbook at `path` (an existing local file). True only when
    // a spreadsheet program was started with it.
    virtual bool openWorkbook(const QString &path) = 0;
};

// The launcher in use: the desktop's, unless another one is installed.
SpreadsheetLauncher &spreadsheetLauncher();
void setSpreadsheetLauncher(SpreadsheetLauncher *launcher);

} // namespace qvl
