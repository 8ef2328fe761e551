#pragma once
// Workbooks of the PC tools open in the desktop's program for their file
// type: the local file's URL goes to the desktop (xdg-open with the path as
// one argument, never through a shell). Only the chosen workbook is opened;
// the spreadsheet program's own settings, its macro security among them,
// are never touched. The program keeps running and leaves the spreadsheet
// program open for the user. Tests install a launcher of their own.

#include <QString>

namespace qvl {

class SpreadsheetLauncher {
public:
    virtual ~SpreadsheetLauncher() = default;
    // Opens the workbook at `path` (an existing local file). False when the
    // desktop could not start a program for it.
    virtual bool openWorkbook(const QString &path) = 0;
};

// The launcher in use: the desktop's, unless another one is installed.
SpreadsheetLauncher &spreadsheetLauncher();
void setSpreadsheetLauncher(SpreadsheetLauncher *launcher);

} // namespace qvl
