#pragma once
// Type maintenance, the part without windows: the features of
// the program's type data packages, the check-box tree of group, sub-group
// and type nodes with its state pictures, and the scan that tells which
// types are installed in the data root.
//
// A type feature's identifier is "<type form>_<CPU version>" (or three parts
// joined by "_"); it names the type whose type.xml "Type" element has the
// Name "<a>(<b>)" (or "<a>(<b>)(<c>)").

#include <QList>
#include <QString>
#include <functional>

namespace qvl {

// One feature of the product's package manifest.
struct FeatureInf {
    QString Feature; // identifier; for a type "<type form>_<CPU version>"
    QString Parent;  // identifier of the parent feature; empty for a top feature
    QString Title;   // the tree node's text
    QString Package; // type features: the archive, relative to the package folder
    bool Installed = false; // type features: the type's data folder is present
    QString Folder;  // type features: the data folder found by ScanTypeFolder
};

// A feature identifier that may be used at all: letters, digits and "_()-."
// only, not empty, not "." or "..".
bool isValidFeatureId(const QString &id);

// The type name a feature identifier stands for: "a_b" -> "a(b)",
// "a_b_c" -> "a(b)(c)" (parts trimmed); any other number of parts -> "".
QString featureTypeName(const QString &featureId);

// Sorts by Title (ordinal, "less than"), keeping the order of equal titles.
void sortFeaturesByTitle(QList<FeatureInf> &features);
// Index of the first feature whose Title equals `title`, -1 when none.
int FindFeatureByTitle(const QList<FeatureInf> &features, const QString &title);

// The data root in use: AppDir + the program ini's [Options] DF ("\dat"),
// as the type catalogue resolves it. Empty when DF leads out of the program
// folder.
QString typeMaintDataRoot();

// The Name attribute of the first "Type" child element of <folder>/type.xml
// (looked up without regard to case); empty when the file is missing,
// unreadable or names no type.
QString typeXmlTypeName(const QString &folderPath);

// --- State pictures ----------------------------------------------------------

enum TypeNodeState {
    StateUnchecked = 1,
    StateChecked = 2,
    StateUncheckedFixed = 3,
    StateCheckedFixed = 4,
    StatePartly = 5,
};
// Check values as the tree knows them.
enum TypeNodeCheck { CheckChecked = 1, CheckUnchecked = 2, CheckPartly = 3 };

// 1, 3 -> 2; 2, 4 -> 1; 5 -> 3; anything else -> 0.
int StateToCheck(int state);
// True for 1, 2 and 5.
bool IsToggleable(int state);
// The state for (check value, enabled), or `current` when the pair sets none.
int stateFor(int current, int check, bool enabled);

// --- The tree ----------------------------------------------------------------

struct TypeTreeNode {
    QString text;
    int level = 0;
    int parent = -1;
    QList<int> children;
    int state = StateUnchecked;
    int feature = -1; // index into the features the tree was built from
};

// The nodes in tree order (a node's children follow it, depth first).
struct TypeTree {
    QList<TypeTreeNode> nodes;
    int add(int parent, const QString &text, int feature);
    void clear() { nodes.clear(); }
    int size() const { return int(nodes.size()); }
};

void SetNodeState(TypeTree &tree, int node, int check, bool enabled);
void UpdateParentState(TypeTree &tree, int node);
// A click on the node's state picture: 1 -> 2, 2 and 5 -> 1, fixed nodes stay;
// then UpdateParentState.
void clickNodeState(TypeTree &tree, int node);

// The result of looking for a type feature's data folder.
struct TypeScan {
    bool installed = false; // result 1
    bool enabled = true;    // false: the current type, fixed
    QString folder;         // the folder found (installed only)
};

// ScanTypeFolder for a feature identifier: `currentType` is
// TypeForm + "(" + CpuVer + ")" of the current drive. A sub-folder of
// `dataRoot` counts when its type.xml names the type (Name starting with
// "KX", without regard to case, and equal to the mapped name) and it holds
// an Info.ini.
TypeScan scanTypeFolder(const QString &dataRoot, const QString &featureId, const QString &currentType);
// The same, setting the node's state from it; returns 1 installed / 0.
int ScanTypeFolder(TypeTree &tree, int node, const QString &dataRoot, const QString &featureId,
                   const QString &currentType, TypeScan *scan = nullptr);

// Builds the three levels from the features (top features, their children,
// their children's children as type nodes scanned in the data root) and sets
// each type feature's Installed and Folder. Returns the number of nodes.
int BuildTypeTree(TypeTree &tree, QList<FeatureInf> &features, const QString &dataRoot,
                  const QString &currentType);

// One change the OK button asks for.
struct TypeChange {
    enum Kind { Add, Remove };
    Kind kind;
    int feature; // index into the features
};
// For every type node in tree order: not installed and checked -> add;
// installed and unchecked -> remove; otherwise nothing.
QList<TypeChange> changedTypes(const TypeTree &tree, const QList<FeatureInf> &features);

} // namespace qvl
