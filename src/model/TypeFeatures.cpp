/*
 * Builds a three-level check-box tree of features, marks the types whose data folder is installed,
 * and turns the user's clicks into a list of additions and removals. BuildTypeTree scans the data
 * root for each third-level feature, stores Installed and Folder in it, and then derives the group
 * states from the leaves. Clicks go through clickNodeState, which spreads the new state down and
 * recomputes the levels above. changedTypes finally compares the check states with the Installed
 * flags left by the build. Nodes and changes hold indexes into the feature list, so sort it before
 * building, not after.
 */
#include "model/TypeFeatures.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "platform/Paths.h"

namespace qvl {

bool isValidFeatureId(const QString &id)
{
    // The dot is an allowed character, so the two names that mean a directory have to be refused
    // here. The loop then rejects path separators, blanks and letters outside ASCII: "KX1_2"
    // passes, "a/b" does not.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'_' || u == u'(' || u == u')' || u == u'-' || u == u'.';
        if (!ok)
            return false;
    }
    return true;
}

QString featureTypeName(const QString &featureId)
{
    // Empty parts are kept by the split and counted: "a_b" gives "a(b)", "a_" gives "a()", and "a"
    // alone gives an empty name.
    const QStringList parts = featureId.split(u'_');
    if (parts.size() == 2)
        return parts[0].trimmed() + u'(' + parts[1].trimmed() + u')';
    if (parts.size() == 3)
        return parts[0].trimmed() + u'(' + parts[1].trimmed() + QStringLiteral(")(") + parts[2].trimmed() + u')';
    return QString();
}

void sortFeaturesByTitle(QList<FeatureInf> &features)
{
    std::stable_sort(features.begin(), features.end(),
                     [](const FeatureInf &a, const FeatureInf &b) { return a.Title < b.Title; });
}

int FindFeatureByTitle(const QList<FeatureInf> &features, const QString &title)
{
    for (int i = 0; i < features.size(); ++i)
        if (features[i].Title == title)
            return i;
    return -1;
}

QString typeMaintDataRoot()
{
    return TypeDataRoot(readDataFolderSetting());
}

QString typeXmlTypeName(const QString &folderPath)
{
    const QString path = findPathNoCase(joinPath(folderPath, QStringLiteral("type.xml")));
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return QString();
    QDomDocument doc;
    if (!doc.setContent(f.readAll()))
        return QString();
    // The first "Type" element decides. If it has no Name the result is empty, and later elements
    // are not tried.
    for (const QDomElement &e : childElements(doc.documentElement()))
        if (e.tagName() == QLatin1String("Type"))
            return e.attribute(QStringLiteral("Name"));
    return QString();
}

// --- State pictures ----------------------------------------------------------

int StateToCheck(int state)
{
    switch (state) {
    case StateUnchecked:
    case StateUncheckedFixed:
        return CheckUnchecked;
    case StateChecked:
    case StateCheckedFixed:
        return CheckChecked;
    case StatePartly:
        return CheckPartly;
    // 0 is no check value, so stateFor answers it with the current state and an unknown parent
    // state changes no child.
    default:
        return 0;
    }
}

bool IsToggleable(int state)
{
    return state == StateUnchecked || state == StateChecked || state == StatePartly;
}

int stateFor(int current, int check, bool enabled)
{
    if (check == CheckChecked)
        return enabled ? StateChecked : StateCheckedFixed;
    if (check == CheckUnchecked)
        return enabled ? StateUnchecked : StateUncheckedFixed;
    // There is no fixed picture for partly checked, so that value on a disabled node keeps the
    // state it had.
    if (check == CheckPartly && enabled)
        return StatePartly;
    return current;
}

// --- The tree ----------------------------------------------------------------

int TypeTree::add(int parent, const QString &text, int feature)
{
    TypeTreeNode n;
    n.text = text;
    n.parent = parent;
    // The parent must already be in the tree, since its level is read here. Nodes refer to each
    // other by index because appending may move the list's storage.
    n.level = parent < 0 ? 0 : nodes[parent].level + 1;
    n.feature = feature;
    nodes.append(n);
    const int index = int(nodes.size()) - 1;
    if (parent >= 0)
        nodes[parent].children.append(index);
    return index;
}

void SetNodeState(TypeTree &tree, int node, int check, bool enabled)
{
    TypeTreeNode &n = tree.nodes[node];
    n.state = stateFor(n.state, check, enabled);
}

namespace {

// A changeable child takes the parent's check value; a fixed one keeps its own.
void pushDown(TypeTree &tree, int parent, int child)
{
    if (IsToggleable(tree.nodes[child].state))
        SetNodeState(tree, child, StateToCheck(tree.nodes[parent].state), true);
}

// A parent's state from its children.
void recompute(TypeTree &tree, int parent, bool partlyCounts)
{
    const TypeTreeNode &p = tree.nodes[parent];
    if (p.children.isEmpty())
        return;
    // With children checked, unchecked, `all` is false and `any` true, so the parent becomes
    // partly checked. The result is set as enabled, so a parent stays clickable even when its
    // children are fixed.
    bool all = true;
    bool any = false;
    for (int c : p.children) {
        const int check = StateToCheck(tree.nodes[c].state);
        if (check == CheckChecked)
            any = true;
        else
            all = false;
        // A partly checked sub-group must count for the group above it, or a group with only
        // partly checked sub-groups would show as unchecked.
        if (partlyCounts && check == CheckPartly)
            any = true;
    }
    SetNodeState(tree, parent, all ? CheckChecked : any ? CheckPartly : CheckUnchecked, true);
}

} // namespace

void UpdateParentState(TypeTree &tree, int node)
{
    if (node < 0 || node >= tree.size())
        return;
    const TypeTreeNode &n = tree.nodes[node];
    // A group or sub-group pushes its state down first, and parents are recomputed afterwards from
    // the new child states. A type node has nothing below it, so its sub-group is recomputed first
    // and then the group, which reads the sub-group's result.
    switch (n.level) {
    case 0:
        for (int c : tree.nodes[node].children) {
            pushDown(tree, node, c);
            for (int g : tree.nodes[c].children)
                pushDown(tree, c, g);
        }
        break;
    case 1:
        for (int c : tree.nodes[node].children)
            pushDown(tree, node, c);
        recompute(tree, n.parent, true);
        break;
    case 2: {
        const int parent = n.parent;
        recompute(tree, parent, false);
        recompute(tree, tree.nodes[parent].parent, true);
        break;
    }
    default:
        break;
    }
}

void clickNodeState(TypeTree &tree, int node)
{
    if (node < 0 || node >= tree.size())
        return;
    TypeTreeNode &n = tree.nodes[node];
    // A partly checked node goes to unchecked, so a click never leaves a partly state to be pushed
    // down to the children.
    if (IsToggleable(n.state))
        n.state = n.state == StateUnchecked ? StateChecked : StateUnchecked;
    UpdateParentState(tree, node);
}

TypeScan scanTypeFolder(const QString &dataRoot, const QString &featureId, const QString &currentType)
{
    TypeScan scan;
    const QString name = featureTypeName(featureId);
    // Tested before the early return, so the current type stays fixed even when the data root is
    // missing.
    if (name == currentType)
        scan.enabled = false;
    if (name.isEmpty() || dataRoot.isEmpty() || !QFileInfo(dataRoot).isDir())
        return scan;
    const QStringList folders =
        QDir(dataRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &folder : folders) {
        const QString path = joinPath(dataRoot, folder);
        const QString typeName = typeXmlTypeName(path);
        // The prefix ignores case but the full name must match exactly. A folder without a
        // readable type.xml yields an empty name and drops out here.
        if (typeName.left(2).toUpper() != QLatin1String("KX") || typeName != name)
            continue;
        if (!QFileInfo(findPathNoCase(joinPath(path, QStringLiteral("Info.ini")))).isFile())
            continue;
        // Folders come in name order, so the first match wins when several name the same type.
        scan.installed = true;
        scan.folder = folder;
        break;
    }
    return scan;
}

int ScanTypeFolder(TypeTree &tree, int node, const QString &dataRoot, const QString &featureId,
                   const QString &currentType, TypeScan *out)
{
    const TypeScan scan = scanTypeFolder(dataRoot, featureId, currentType);
    SetNodeState(tree, node, scan.installed ? CheckChecked : CheckUnchecked, scan.enabled);
    if (out)
        *out = scan;
    return scan.installed ? 1 : 0;
}

int BuildTypeTree(TypeTree &tree, QList<FeatureInf> &features, const QString &dataRoot,
                  const QString &currentType)
{
    tree.clear();
    for (int i = 0; i < features.size(); ++i) {
        if (!features[i].Parent.isEmpty())
            continue;
        const int top = tree.add(-1, features[i].Title, i);
        for (int k = 0; k < features.size(); ++k) {
            if (features[k].Parent != features[i].Feature)
                continue;
            const int child = tree.add(top, features[k].Title, k);
            for (int l = 0; l < features.size(); ++l) {
                if (features[l].Parent != features[k].Feature)
                    continue;
                const int leaf = tree.add(child, features[l].Title, l);
                TypeScan scan;
                features[l].Installed =
                    ScanTypeFolder(tree, leaf, dataRoot, features[l].Feature, currentType, &scan) == 1;
                features[l].Folder = scan.folder;
            }
        }
    }
    // Runs once all nodes exist, because a parent's state depends on all its children. Groups
    // without type nodes keep the initial unchecked state.
    for (int n = 0; n < tree.size(); ++n)
        if (tree.nodes[n].level == 2)
            UpdateParentState(tree, n);
    return tree.size();
}

QList<TypeChange> changedTypes(const TypeTree &tree, const QList<FeatureInf> &features)
{
    QList<TypeChange> out;
    for (const TypeTreeNode &n : tree.nodes) {
        if (n.level != 2)
            continue;
        const int i = FindFeatureByTitle(features, n.text);
        if (i < 0)
            continue;
        const int check = StateToCheck(n.state);
        // A fixed node never yields a change, so the current type can be neither added nor
        // removed.
        if (!features[i].Installed && check == CheckChecked && n.state != StateCheckedFixed)
            out.append({TypeChange::Add, i});
        else if (features[i].Installed && check == CheckUnchecked && n.state != StateUncheckedFixed)
            out.append({TypeChange::Remove, i});
    }
    return out;
}

} // namespace qvl
