#pragma once
// The PC-tool items at the end of the main window's Tools menu: one item per
// tool that the current drive type offers (files/PcTools.h), after a
// separator, each carrying its index in the tool list as its data.

class QAction;
class QMenu;

namespace qvl {

class TMain;

// Rebuilds the tool list and the items: the PC-tool items after the main
// window's first ToolsFixedCount items of `tools` go, then the separator
// ("Separator") and one item per tool follow when the type offers any.
void PclPctAdd(TMain &main, QMenu &tools);

// Runs the tool of a PC-tool item (the sender): its index is the item's data.
// A parameter list is merged into the table (PclFileMerge).
void MenuItemClick(TMain &main, QAction *sender);

} // namespace qvl
