#pragma once
// PC tools: commands that a drive type offers at the end of the Tools menu.
// The type's type.xml names them (PC_TOOL1_NAME, PC_TOOL2_NAME, ..., up to
// the first number it lacks); "PC_TOOL.xml" in the program folder tells
// what each one is:
//
//   <AnyRoot>
//    <AnyName Name="<tool name>" Type="1|2|3">
//     <Property Name="MENU_<LANG>">menu caption</Property>
//     <Property Name="MACRO_<LANG>">macro to run</Property>
//     <Property Name="FILE_<LANG>">fixed workbook (Type 2 only)</Property>
//    </AnyName>
//   </AnyRoot>
//
// <LANG> is the language code in upper case ("ENG"). Kinds: 1 a workbook
// the user picks, 2 a fixed workbook beside the tool's folder, 3 a parameter
// list (".pcl") merged into the table. A workbook opens in the desktop's
// spreadsheet program (platform/SpreadsheetLauncher.h) and the user is told
// which macro to run there. The folder last used for a tool is kept per
// language in the program ini: [<tool name>] PATH_<LANG>.

#include <QList>
#include <QString>
#include <functional>

#include "platform/MessageService.h"

namespace qvl {

struct PcToolXmlInf {
    QString ToolName;     // as type.xml names it; also its program ini section
    qint16 ToolType = 0;  // 1, 2 or 3; 0 when PC_TOOL.xml does not describe it
    QString MenuCaption;  // MENU_<LANG>
    QString Folder;       // where its file dialog starts; the program folder by default
    QString WorkbookFile; // FILE_<LANG>, relative to Folder; kind 2 only
    QString MacroName;    // MACRO_<LANG>
};

struct PcToolState {
    // The tools of the current drive type, in the order of their numbers;
    // the menu item of entry k carries k.
    QList<PcToolXmlInf> PcToolList;

    void reset() { PcToolList.clear(); }
};

extern PcToolState PcTools;

// The language part of the property and ini keys: the language code in
// upper case.
QString PcToolLanguageKey();

// Rebuilds PcTools.PcToolList for the current drive type. A missing
// "PC_TOOL.xml" (message 132), one that is not well-formed or that lacks
// what a tool needs is reported in a box, and the list keeps the tools read
// before the fault.
void PcToolListRead();

// Runs the tool at `index` of the list. `dialog` is the shared open dialog:
// its filter, file name, folder and filter index are set here, its title is
// kept. A parameter list goes to `mergeList` with its full path; a workbook
// goes to the spreadsheet launcher. A cancelled dialog ends the command.
void PcToolRun(int index, FileDialogRequest &dialog, const std::function<void(const QString &)> &mergeList);

} // namespace qvl
