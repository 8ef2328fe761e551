// Type maintenance without windows: the feature identifiers, the
// state pictures of the check-box tree, the scan of the data root, the
// package manifest, and adding and removing types from their packages with
// every hostile identifier, package path and archive entry refused.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/TypePackages.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/TypeFeatures.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// The smallest type description the tests need. The name goes in unescaped, so it must hold no XML
// special characters. It has the form the scan looks for, such as KX1(V1) for the feature KX1_V1.
QByteArray typeXml(const QByteArray &name)
{
    return "<?xml version=\"1.0\"?>\n<InverterType><Type Name=\"" + name + "\"/></InverterType>\n";
}

// One entry of an archive a test makes.
struct Entry {
    enum Kind { File, Dir, Symlink, Hardlink } kind = File;
    QByteArray name;
    QByteArray content; // File: the bytes; Symlink, Hardlink: the target
};

// These builders only fill an Entry and check nothing, so a path such as "../evil" reaches the
// archive unchanged. A file given no content holds one byte.
Entry file(const QByteArray &name, const QByteArray &content = "x") { return {Entry::File, name, content}; }
Entry dir(const QByteArray &name) { return {Entry::Dir, name, {}}; }
Entry linkEntry(const QByteArray &name, const QByteArray &target) { return {Entry::Symlink, name, target}; }
Entry hardEntry(const QByteArray &name, const QByteArray &target) { return {Entry::Hardlink, name, target}; }

// Writes a tar.gz with libarchive, entries exactly as given.
void writeArchive(const QString &path, const QList<Entry> &entries)
{
    // libarchive creates the file but not the folders above it.
    QDir().mkpath(QFileInfo(path).path());
    struct archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    // The ASSERT macros need a function that returns void. A failure here ends only this helper:
    // the calling test runs on, already marked as failed.
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const Entry &e : entries) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        switch (e.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size belongs to the tar header, so it must be set before the header is written;
            // libarchive takes no more data for the entry than it announces.
            archive_entry_set_size(entry, e.content.size());
            break;
        case Entry::Dir:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.content.constData());
            break;
        case Entry::Hardlink:
            // A hard link has no file type of its own in libarchive: it is a regular entry that
            // carries a link target. No size is set, because no data follows it.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, e.content.constData());
            break;
        }
        ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name.constData();
        // Only files have a body. For both kinds of link the content is the target, which already
        // went out with the header.
        if (e.kind == Entry::File && !e.content.isEmpty())
            archive_write_data(a, e.content.constData(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and the rest of the gzip stream, so the package can be
    // read only after this step.
    archive_write_close(a);
    archive_write_free(a);
}

// The entries of a folder, recursively, as relative paths (links not followed).
QStringList listTree(const QString &root)
{
    QStringList out;
    // Hidden and System bring in dot files and broken links too, so a leftover of a refused
    // package cannot escape the comparisons made with this list.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order; sorting makes the list comparable with a literal one.
    out.sort();
    return out;
}

// An empty parent makes a group, and an empty package means there is nothing to unpack. Installed
// and Folder keep their defaults: BuildTypeTree fills them from the data folder, and a test that
// skips the tree sets them itself.
FeatureInf feature(const QString &id, const QString &parent, const QString &title, const QString &package = {})
{
    FeatureInf f;
    f.Feature = id;
    f.Parent = parent;
    f.Title = title;
    f.Package = package;
    return f;
}

// Gives each test its own program folder with an empty data folder and an empty package folder.
// Tests fill these through addType and goodPackage and then pass root and packages to the
// functions under test, so a listing of root shows just what the test and those functions put
// there.
class TypePackagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.write("QARVELT.ini", "[Options]\r\nDF=\\dat\r\n");
        QDir().mkpath(folder.file("dat"));
        QDir().mkpath(folder.file("packages"));
        root = folder.file("dat");
        packages = folder.file("packages");
    }

    // Folder name and type name are separate because a type is found by the name in its type.xml:
    // KX1(V1) may lie in a folder "one". Without Info.ini the folder counts as incomplete, so the
    // scan passes over it and a package of the same type may replace it.
    void addType(const QString &folderName, const QByteArray &name, bool infoIni = true)
    {
        folder.write("dat/" + folderName + "/type.xml", typeXml(name));
        if (infoIni)
            folder.write("dat/" + folderName + "/Info.ini", "[Info]\r\n");
    }

    // A good package of a type: "<top>/type.xml" and "<top>/Info.ini".
    void goodPackage(const QString &fileName, const QByteArray &top, const QByteArray &name)
    {
        // One top folder and a type.xml whose name fits the feature are what addTypePackage
        // accepts. The sub-folder is there to show that nested entries are unpacked as well.
        writeArchive(packages + "/" + fileName, {dir(top), file(top + "/type.xml", typeXml(name)),
                                                 file(top + "/Info.ini", "[Info]\r\n"), dir(top + "/sub"),
                                                 file(top + "/sub/data.cap", "cap")});
    }

    // Two groups: "A" with sub-groups "A1" (types T1, T2) and "A2" (T3);
    // "B" with "B1" (T4, the current type's feature).
    QList<FeatureInf> sampleFeatures() const
    {
        QList<FeatureInf> f = {
            feature("GA", "", "A"),          feature("GA1", "GA", "A1"),     feature("GA2", "GA", "A2"),
            feature("KX1_V1", "GA1", "T1"),  feature("KX2_V1", "GA1", "T2"), feature("KX3_V1", "GA2", "T3"),
            feature("GB", "", "B"),          feature("GB1", "GB", "B1"),     feature("KX4_V1", "GB1", "T4"),
            feature("KX5_V1", "GB1", "T5"),
        };
        // LoadProductFeatures delivers its list in title order too. Sorting moves the entries, so
        // tests find an index by title afterwards and never rely on the order written above.
        sortFeaturesByTitle(f);
        return f;
    }

    // Finds the first node with this text, so the titles of a sample must differ from each other.
    // ADD_FAILURE is used because the function returns a value, which rules out the ASSERT macros.
    // state() uses the result as an index, so the text must exist.
    int node(const TypeTree &tree, const QString &text) const
    {
        for (int i = 0; i < tree.size(); ++i)
            if (tree.nodes[i].text == text)
                return i;
        ADD_FAILURE() << "no node " << text.toStdString();
        return -1;
    }
    int state(const TypeTree &tree, const QString &text) const { return tree.nodes[node(tree, text)].state; }

    test::ProgramFolder folder{false};
    QString root;
    QString packages;
};

TEST_F(TypePackagesTest, FeatureIdentifiersMapToTypeNames)
{
    // Blanks are dropped and the identifier is split at "_". The first part stays as it is and
    // each further part goes into parentheses. Only two or three parts give a name: "KX120" has
    // one and "KX_90_A_V200" has four, so both give an empty text.
    EXPECT_EQ(featureTypeName("KX120_V101"), "KX120(V101)");
    EXPECT_EQ(featureTypeName("KX90_A_V200"), "KX90(A)(V200)");
    EXPECT_EQ(featureTypeName(" KX90 _ A_V200 "), "KX90(A)(V200)");
    EXPECT_EQ(featureTypeName("KX120"), "");
    EXPECT_EQ(featureTypeName("KX_90_A_V200"), "");

    for (const char *good : {"KX120_V101", "KX90(A)_V2.0", "a-b_c"})
        EXPECT_TRUE(isValidFeatureId(good)) << good;
    // A dot is allowed within an identifier, as in V2.0, but "." and ".." as a whole are refused
    // because they name folders. Separators, blanks, quotes and shell characters are refused
    // wherever they stand.
    for (const char *bad : {"", ".", "..", "../KX_V1", "KX/V1", "KX V1", "KX;rm -rf", "KX$V1", "KX\\V1", "KX\"V1"})
        EXPECT_FALSE(isValidFeatureId(bad)) << bad;
}

TEST_F(TypePackagesTest, StatePicturesAndCheckValues)
{
    // States 1 and 3 share one check value, and so do 2 and 4; in each pair the higher number is
    // the one that cannot be toggled. State 5 has a value of its own, and numbers outside 1 to 5
    // give 0.
    EXPECT_EQ(StateToCheck(1), 2);
    EXPECT_EQ(StateToCheck(3), 2);
    EXPECT_EQ(StateToCheck(2), 1);
    EXPECT_EQ(StateToCheck(4), 1);
    EXPECT_EQ(StateToCheck(5), 3);
    EXPECT_EQ(StateToCheck(0), 0);
    EXPECT_EQ(StateToCheck(6), 0);
    for (int s : {1, 2, 5})
        EXPECT_TRUE(IsToggleable(s));
    for (int s : {0, 3, 4, 6})
        EXPECT_FALSE(IsToggleable(s));
    // stateFor goes the other way: the check value and the changeable flag choose the state. The
    // first argument comes back unchanged where no state fits, as with check value 3 on a fixed
    // node (stays 2) or check value 0 (stays 4).
    EXPECT_EQ(stateFor(1, 1, true), 2);
    EXPECT_EQ(stateFor(1, 1, false), 4);
    EXPECT_EQ(stateFor(2, 2, true), 1);
    EXPECT_EQ(stateFor(2, 2, false), 3);
    EXPECT_EQ(stateFor(1, 3, true), 5);
    EXPECT_EQ(stateFor(2, 3, false), 2);
    EXPECT_EQ(stateFor(4, 0, true), 4);
}

TEST_F(TypePackagesTest, TreeStartsFromTheDataFolderWithTheCurrentTypeFixed)
{
    addType("one", "KX1(V1)");
    addType("four", "KX4(V1)");
    QList<FeatureInf> features = sampleFeatures();
    TypeTree tree;
    // The result is the number of nodes: two groups, three sub-groups and five types make 10.
    EXPECT_EQ(BuildTypeTree(tree, features, root, "KX4(V1)"), 10);

    // Group, its sub-groups, their types, in title order.
    QStringList texts;
    // The level is put before the text, so one list checks both depth and order: "1A1" is the node
    // "A1" on level 1.
    for (const TypeTreeNode &n : tree.nodes)
        texts << QString::number(n.level) + n.text;
    EXPECT_EQ(texts, (QStringList{"0A", "1A1", "2T1", "2T2", "1A2", "2T3", "0B", "1B1", "2T4", "2T5"}));

    // T1 is marked because the folder "one" holds KX1(V1), and T2 has no folder, which leaves A1
    // and A partly marked. T4 is installed and is the current type, so it is marked and fixed.
    EXPECT_EQ(state(tree, "T1"), StateChecked);
    EXPECT_EQ(state(tree, "T2"), StateUnchecked);
    EXPECT_EQ(state(tree, "A1"), StatePartly);
    EXPECT_EQ(state(tree, "A"), StatePartly);
    EXPECT_EQ(state(tree, "T4"), StateCheckedFixed);
    EXPECT_EQ(state(tree, "B1"), StatePartly);
    EXPECT_TRUE(features[FindFeatureByTitle(features, "T1")].Installed);
    EXPECT_EQ(features[FindFeatureByTitle(features, "T1")].Folder, "one");

    // The fixed node does not change on a click, nor on its group's.
    clickNodeState(tree, node(tree, "T4"));
    EXPECT_EQ(state(tree, "T4"), StateCheckedFixed);
    clickNodeState(tree, node(tree, "B")); // partly -> unmarked
    // The clicked group shows the state the click gave it, even though the fixed T4 below it is
    // still marked.
    EXPECT_EQ(state(tree, "B"), StateUnchecked);
    EXPECT_EQ(state(tree, "T4"), StateCheckedFixed);
    EXPECT_EQ(state(tree, "T5"), StateUnchecked);
    // A click on a group alone is no change: T4 is fixed, and T5 was not installed and is still
    // unmarked.
    EXPECT_TRUE(changedTypes(tree, features).isEmpty());
}

TEST_F(TypePackagesTest, MarkingTypesMarksSubGroupAndGroup)
{
    QList<FeatureInf> features = sampleFeatures();
    TypeTree tree;
    // KX9(V9) is none of the sample types and the data folder is empty, so no node is fixed and
    // all start unmarked.
    BuildTypeTree(tree, features, root, "KX9(V9)");
    for (const char *n : {"A", "A1", "A2", "T1", "T2", "T3"})
        EXPECT_EQ(state(tree, n), StateUnchecked) << n;

    // Marks travel upwards one level at a time. T1 is one of two types in A1, so A1 and A are
    // partly marked. T2 completes A1, but A stays partly marked until T3 completes A2.
    clickNodeState(tree, node(tree, "T1"));
    EXPECT_EQ(state(tree, "T1"), StateChecked);
    EXPECT_EQ(state(tree, "A1"), StatePartly);
    EXPECT_EQ(state(tree, "A"), StatePartly);

    clickNodeState(tree, node(tree, "T2"));
    EXPECT_EQ(state(tree, "A1"), StateChecked);
    EXPECT_EQ(state(tree, "A"), StatePartly);
    clickNodeState(tree, node(tree, "T3"));
    EXPECT_EQ(state(tree, "A2"), StateChecked);
    EXPECT_EQ(state(tree, "A"), StateChecked);

    // A partly marked group becomes unmarked, and so does all below it.
    clickNodeState(tree, node(tree, "T3"));
    EXPECT_EQ(state(tree, "A"), StatePartly);
    clickNodeState(tree, node(tree, "A"));
    for (const char *n : {"A", "A1", "A2", "T1", "T2", "T3"})
        EXPECT_EQ(state(tree, n), StateUnchecked) << n;

    // A sub-group click is passed down and up.
    clickNodeState(tree, node(tree, "A2"));
    EXPECT_EQ(state(tree, "T3"), StateChecked);
    // A1 is still unmarked, so A has one of its two sub-groups marked.
    EXPECT_EQ(state(tree, "A"), StatePartly);
}

TEST_F(TypePackagesTest, GroupClickPassesDownToChangeableNodesOnly)
{
    // T4 is installed and can be changed, while the current type KX5(V1) has no folder. Group B
    // thus holds one changeable node and one fixed, unmarked node.
    addType("four", "KX4(V1)");
    QList<FeatureInf> features = sampleFeatures();
    TypeTree tree;
    BuildTypeTree(tree, features, root, "KX5(V1)"); // T5 not installed and fixed
    EXPECT_EQ(state(tree, "T5"), StateUncheckedFixed);
    EXPECT_EQ(state(tree, "B"), StatePartly);
    clickNodeState(tree, node(tree, "B")); // partly -> unmarked
    EXPECT_EQ(state(tree, "T4"), StateUnchecked);
    // This second click finds B unmarked and marks it. B and B1 then show as fully marked although
    // T5 kept its state, since the click is passed on and the groups are not worked out again from
    // their types.
    clickNodeState(tree, node(tree, "B"));
    EXPECT_EQ(state(tree, "B"), StateChecked);
    EXPECT_EQ(state(tree, "B1"), StateChecked);
    EXPECT_EQ(state(tree, "T4"), StateChecked);
    EXPECT_EQ(state(tree, "T5"), StateUncheckedFixed);
    EXPECT_TRUE(changedTypes(tree, features).isEmpty()); // T4 back as it was, T5 fixed
}

TEST_F(TypePackagesTest, OnlyChangedTypesAreAddedOrRemoved)
{
    addType("one", "KX1(V1)");
    addType("two", "KX2(V1)");
    QList<FeatureInf> features = sampleFeatures();
    TypeTree tree;
    BuildTypeTree(tree, features, root, "KX9(V9)");
    clickNodeState(tree, node(tree, "T2"));  // installed -> remove
    clickNodeState(tree, node(tree, "T3"));  // not installed -> add
    clickNodeState(tree, node(tree, "T5"));  // add
    clickNodeState(tree, node(tree, "T5"));  // ...and back: nothing
    // The marks are compared with what was installed when the tree was built; the clicks
    // themselves are not recorded. T1 is still marked and T5 was toggled twice, so only T2 and T3
    // differ.
    const QList<TypeChange> changes = changedTypes(tree, features);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].kind, TypeChange::Remove);
    // A change holds an index into the feature list, so the list must not be sorted or reloaded
    // between changedTypes and the use of its result.
    EXPECT_EQ(features[changes[0].feature].Title, "T2");
    EXPECT_EQ(changes[1].kind, TypeChange::Add);
    EXPECT_EQ(features[changes[1].feature].Title, "T3");
}

TEST_F(TypePackagesTest, ScanNeedsInfoIniAndTwoOrThreeParts)
{
    // Each folder misses one condition: KX1(V1) has no Info.ini, KX120 has one part and
    // KX(1)(2)(3) has four. ZZ7(V1) has the file and two parts, and is still passed over for the
    // way its name begins.
    addType("noinfo", "KX1(V1)", false);
    addType("one", "KX120");
    addType("four", "KX(1)(2)(3)");
    addType("other", "ZZ7(V1)");
    TypeTree tree;
    // A single bare node is enough, since the scan writes its finding to the node whose index it
    // is given.
    const int n = tree.add(-1, "t", 0);
    for (const char *id : {"KX1_V1", "KX120", "KX_1_2_3", "ZZ7_V1"}) {
        TypeScan scan;
        EXPECT_EQ(ScanTypeFolder(tree, n, root, id, "KX0(V0)", &scan), 0) << id;
        EXPECT_EQ(tree.nodes[n].state, StateUnchecked) << id;
        // The current type passed in is KX0(V0), which matches none of the identifiers, so the
        // node stays open to change even when nothing is found.
        EXPECT_TRUE(scan.enabled) << id;
    }
    addType("three", "KX90(A)(V200)");
    // Three parts and an Info.ini are accepted although the folder is called "three". The result
    // changes from 0 to 1 and the node becomes marked.
    EXPECT_EQ(ScanTypeFolder(tree, n, root, "KX90_A_V200", "KX0(V0)"), 1);
    EXPECT_EQ(tree.nodes[n].state, StateChecked);
}

TEST_F(TypePackagesTest, ManifestSkipsAppFileAndHostileIdsAndSortsByTitle)
{
    // A second manifest in the same folder shows that the lookup goes by the product name inside
    // the file and not by the first XML file it meets.
    folder.write("packages/other.xml", "<Product Name=\"SOMEONE\"/>");
    folder.write("packages/features.xml",
                 "<Product Name=\"QARVELT\">"
                 "<Feature Id=\"AppFile\" Title=\"Program\"/>"
                 "<Feature Id=\"G\" Title=\"Zeta group\"/>"
                 "<Feature Id=\"S\" Parent=\"G\" Title=\"Sub\"/>"
                 "<Feature Id=\"KX1_V1\" Parent=\"S\" Title=\"Alpha\" Package=\"a.tar.gz\"/>"
                 "<Feature Id=\"../../KX_V1\" Parent=\"S\" Title=\"Evil\" Package=\"e.tar.gz\"/>"
                 "<Feature Id=\"KX2_V1\" Parent=\"S;x\" Title=\"Evil parent\"/>"
                 "</Product>");
    const QString manifest = FindInstalledProduct("QARVELT");
    EXPECT_EQ(QFileInfo(manifest).fileName(), "features.xml");
    EXPECT_TRUE(FindInstalledProduct("NOBODY").isEmpty());

    QList<FeatureInf> features;
    ASSERT_EQ(LoadProductFeatures(manifest, features), 0);
    QStringList titles;
    for (const FeatureInf &f : features)
        titles << f.Title;
    // Three of the six entries remain. The program entry and the one with a path as its identifier
    // are skipped, and so is KX2_V1, whose own identifier is good but whose parent is not. The
    // group comes first in the file and last here, in title order.
    EXPECT_EQ(titles, (QStringList{"Alpha", "Sub", "Zeta group"}));
    EXPECT_EQ(features[0].Package, "a.tar.gz");

    QString why;
    // An empty path is what FindInstalledProduct returns for an unknown product. Loading it must
    // fail with -1 and give a reason, so a caller can pass the result on unchecked.
    EXPECT_EQ(LoadProductFeatures(QString(), features, &why), -1);
    EXPECT_FALSE(why.isEmpty());
}

TEST_F(TypePackagesTest, ShippedManifestMatchesTheShippedTypesAndItsPackages)
{
    const QString program = QStringLiteral(QVL_PROGRAM_DIR);
    // FindInstalledProduct takes only a product name and searches the current program folder, so
    // that folder must be switched from the test's own to the shipped one first.
    setProgramFolder(program);
    const QString manifest = FindInstalledProduct(App.ProductTitle);
    ASSERT_FALSE(manifest.isEmpty());
    QList<FeatureInf> features;
    ASSERT_EQ(LoadProductFeatures(manifest, features), 0);
    TypeTree tree;
    BuildTypeTree(tree, features, program + "/dat", "KX120(V101)");
    int types = 0;
    for (const TypeTreeNode &n : tree.nodes) {
        // Types stand on level 2. Groups and sub-groups have neither a data folder nor a package
        // to check.
        if (n.level != 2)
            continue;
        ++types;
        const FeatureInf &f = features[n.feature];
        EXPECT_TRUE(f.Installed) << f.Feature.toStdString();
        EXPECT_TRUE(QFileInfo(program + "/packages/" + f.Package).isFile()) << f.Package.toStdString();
    }
    // Without this count a tree with no types would pass, as the checks in the loop would never
    // run. It has to be adjusted when a type is added to the shipped set or taken out.
    EXPECT_EQ(types, 3);
    EXPECT_EQ(state(tree, "KX120 (V101)"), StateCheckedFixed);
    EXPECT_EQ(FindFeatureByTitle(features, "Program files"), -1);
}

TEST_F(TypePackagesTest, ShippedPackagesInstallIntoAnEmptyDataFolder)
{
    const QString shipped = QStringLiteral(QVL_PROGRAM_DIR "/packages");
    QList<FeatureInf> features;
    ASSERT_EQ(LoadProductFeatures(shipped + "/features.xml", features), 0);
    for (const FeatureInf &f : features) {
        // Groups and sub-groups carry no package.
        if (f.Package.isEmpty())
            continue;
        const PackageResult r = addTypePackage(shipped, root, f);
        EXPECT_TRUE(r.ok) << f.Feature.toStdString() << ": " << r.error.toStdString();
    }
    CatalogueLists lists;
    // The scan takes the data folder relative to the program folder, here the test's own, so it
    // sees only what was just unpacked.
    ASSERT_TRUE(TypeFolderScan(lists, "\\dat", false));
    QStringList names;
    for (const typeFolderInf &t : lists.TypeFolderList)
        names << t.Folder;
    // The order is part of the check. For these names it is the reverse of plain text order, with
    // V101 ahead of V100.
    EXPECT_EQ(names, (QStringList{"KX90A_V200", "KX120_V101", "KX120_V100"}));
    EXPECT_TRUE(QFileInfo(root + "/KX120_V101/KX120(Eng).inv").isFile());
}

TEST_F(TypePackagesTest, AddedTypeShowsInTheCatalogueAndRemovedTypeDoesNot)
{
    goodPackage("KX7_V1.tar.gz", "KX7_V1", "KX7(V1)");
    addType("KX8_V1", "KX8(V1)");
    QList<FeatureInf> features = {feature("KX7_V1", "S", "T7", "KX7_V1.tar.gz"), feature("KX8_V1", "S", "T8")};
    // No tree is built here, so the two fields the removal depends on are set by hand: that the
    // type is installed, and the folder it lies in.
    features[1].Installed = true;
    features[1].Folder = "KX8_V1";

    // Each change names its feature by index, and the result is the number of changes that failed.
    EXPECT_EQ(applyTypeChanges({{TypeChange::Add, 0}, {TypeChange::Remove, 1}}, features, packages, root), 0);
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("\n").toStdString();
    // The test has run no scan yet, so these lists show that applying the changes also refreshes
    // the shared catalogue.
    EXPECT_TRUE(MainData.I_TypeForm.contains("KX7"));
    EXPECT_FALSE(MainData.I_TypeForm.contains("KX8"));
    EXPECT_EQ(listTree(root), (QStringList{"KX7_V1", "KX7_V1/Info.ini", "KX7_V1/sub", "KX7_V1/sub/data.cap",
                                           "KX7_V1/type.xml"}));

    // What the start-up form reads: a fresh scan of the data folder.
    CatalogueLists lists;
    TypeFolderScan(lists, "\\dat", false);
    EXPECT_EQ(lists.I_TypeForm, QStringList{"KX7"});
}

TEST_F(TypePackagesTest, FailuresAreReportedAndTheNextChangeIsTried)
{
    goodPackage("KX7_V1.tar.gz", "KX7_V1", "KX7(V1)");
    // The feature whose package does not exist comes first. The second type can therefore be
    // installed only if the loop goes on after a failure.
    QList<FeatureInf> features = {feature("KX6_V1", "S", "Type six", "missing.tar.gz"),
                                  feature("KX7_V1", "S", "Type seven", "KX7_V1.tar.gz")};
    EXPECT_EQ(applyTypeChanges({{TypeChange::Add, 0}, {TypeChange::Add, 1}}, features, packages, root), 1);
    // One box for the one failure, naming the type by its title and giving the reason.
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_TRUE(folder.boxes.shown[0].request.text.contains("Type six"));
    EXPECT_TRUE(folder.boxes.shown[0].request.text.contains("missing"));
    EXPECT_EQ(folder.boxes.shown[0].request.icon, MsgIcon::Error);
    EXPECT_TRUE(QFileInfo(root + "/KX7_V1/type.xml").isFile());
}

TEST_F(TypePackagesTest, HostileArchivesAreRefusedAndLeaveNothing)
{
    const QByteArray t = "KX7_V1";
    // These entries alone make a complete package of KX7(V1), so a refusal can come only from the
    // extra entries of a case.
    const QList<Entry> good = {dir(t), file(t + "/type.xml", typeXml("KX7(V1)")), file(t + "/Info.ini")};
    struct Case {
        const char *what;
        QList<Entry> extra;
        const char *reason;
    };
    // Some targets look harmless as text. With "up" pointing at the type folder, "up/up/../.."
    // shortens to that folder, but followed step by step it climbs to the program folder. The link
    // a/b/l with the target "../.." ends in the type folder; a hard link to it placed two levels
    // higher keeps that target and ends in the program folder. Hence a link may not lead through
    // or to another link at all.
    const QList<Case> cases = {
        {"absolute", {file("/tmp/qvl-evil-absolute")}, "leads out"},
        {"dot-dot", {file(t + "/../../evil")}, "leads out"},
        {"dot-dot at the top", {file("../evil")}, "leads out"},
        {"link out, absolute", {linkEntry(t + "/out", "/etc")}, "link leading out"},
        {"link out, relative", {linkEntry(t + "/out", "../../..")}, "link leading out"},
        {"through a link", {linkEntry(t + "/in", "."), file(t + "/in/evil")}, "symlink"},
        {"hard link out", {hardEntry(t + "/passwd", "/etc/passwd")}, "hard link leading out"},
        {"hard link up", {hardEntry(t + "/x", t + "/../../QARVELT.ini")}, "hard link leading out"},
        {"second top folder", {file("KX8_V1/type.xml")}, "more than one folder"},
        // Chains: every link alone looks inside, together they lead out
        // (d -> e/f -> .. is the type folder, so g -> d/.. is the data folder).
        {"chain", {dir(t + "/e"), linkEntry(t + "/e/f", ".."), linkEntry(t + "/d", "e/f"), linkEntry(t + "/g", "d/..")},
         "points at a link"},
        {"chain made backwards",
         {dir(t + "/e"), linkEntry(t + "/g", "d/.."), linkEntry(t + "/d", "e/f"), linkEntry(t + "/e/f", "..")},
         "points at a link"},
        {"chain through a folder link", {linkEntry(t + "/up", "."), linkEntry(t + "/x", "up/up/../..")},
         "points at a link"},
        {"hard link to a link", {dir(t + "/a"), dir(t + "/a/b"), linkEntry(t + "/a/b/l", "../.."),
                                 hardEntry(t + "/l2", t + "/a/b/l")},
         "points at a link"},
        {"hard link through a link", {linkEntry(t + "/in", "."), hardEntry(t + "/x", t + "/in/type.xml")},
         "points at a link"},
    };
    folder.write("outside/keep.txt", "keep");
    const QStringList before = listTree(root);
    for (const Case &c : cases) {
        QList<Entry> entries = good;
        entries += c.extra;
        writeArchive(packages + "/evil.tar.gz", entries);
        const PackageResult r = addTypePackage(packages, root, feature("KX7_V1", "S", "T", "evil.tar.gz"));
        EXPECT_FALSE(r.ok) << c.what;
        // The reason is compared too, so a case cannot pass because the package was refused for
        // something else.
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason))) << c.what << ": " << r.error.toStdString();
        // The data folder must look as it did before: no half-unpacked type and no working folder
        // may stay behind.
        EXPECT_EQ(listTree(root), before) << c.what << ": " << r.error.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists("/tmp/qvl-evil-absolute"));
    // Both dot-dot cases end here: from the data folder, "KX7_V1/../../evil" and "../evil" each
    // name "evil" in the program folder.
    EXPECT_FALSE(QFileInfo::exists(folder.file("evil")));
    EXPECT_EQ(listTree(folder.file("outside")), QStringList{"keep.txt"});
}

TEST_F(TypePackagesTest, InsideLinksAreKept)
{
    const QByteArray t = "KX7_V1";
    // The two targets are read differently. A symbolic link's target counts from the folder the
    // link is in, so "../Info.ini" is the type's own file. A hard link's target is a path within
    // the archive and so begins with the top folder.
    writeArchive(packages + "/ok.tar.gz", {dir(t), file(t + "/type.xml", typeXml("KX7(V1)")), file(t + "/Info.ini"),
                                           dir(t + "/sub"), linkEntry(t + "/sub/info", "../Info.ini"),
                                           hardEntry(t + "/copy.xml", t + "/type.xml")});
    const PackageResult r = addTypePackage(packages, root, feature("KX7_V1", "S", "T", "ok.tar.gz"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The entry must still be a link after unpacking, not a copy of the file it points to.
    EXPECT_TRUE(QFileInfo(root + "/KX7_V1/sub/info").isSymLink());
    EXPECT_TRUE(QFileInfo(root + "/KX7_V1/copy.xml").isFile());
}

TEST_F(TypePackagesTest, HostileIdsAndPackagePathsAreRefused)
{
    goodPackage("KX7_V1.tar.gz", "KX7_V1", "KX7(V1)");
    folder.write("elsewhere/KX7_V1.tar.gz", "");
    QFile::copy(packages + "/KX7_V1.tar.gz", folder.file("elsewhere/KX7_V1.tar.gz"));
    QFile::link(folder.file("elsewhere"), packages + "/link");
    // The third path holds no ".." and reads as if it stayed in the package folder, but "link"
    // points out of it, so the check has to follow links. The last one shows that backslashes
    // count as separators.
    for (const char *path : {"../elsewhere/KX7_V1.tar.gz", "/etc/passwd", "link/KX7_V1.tar.gz",
                             "..\\elsewhere\\KX7_V1.tar.gz"}) {
        const PackageResult r = addTypePackage(packages, root, feature("KX7_V1", "S", "T", path));
        EXPECT_FALSE(r.ok) << path;
        EXPECT_TRUE(r.error.contains("leads out")) << path << ": " << r.error.toStdString();
    }
    for (const char *id : {"KX7_V1;touch x", "../KX7_V1", "..", "KX 7_V1"}) {
        // The package itself exists and is good, so the identifier alone causes the refusal.
        EXPECT_FALSE(addTypePackage(packages, root, feature(id, "S", "T", "KX7_V1.tar.gz")).ok) << id;
        FeatureInf f = feature(id, "S", "T");
        f.Folder = "KX7_V1";
        EXPECT_FALSE(removeTypeFolder(root, f).ok) << id;
    }
    // A package of another type than its feature names.
    EXPECT_FALSE(addTypePackage(packages, root, feature("KX9_V1", "S", "T", "KX7_V1.tar.gz")).ok);
    // The data folder started empty and must still be so after all the refused calls.
    EXPECT_TRUE(listTree(root).isEmpty());
}

TEST_F(TypePackagesTest, AnotherTypesFolderIsNotOverwritten)
{
    goodPackage("KX7_V1.tar.gz", "KX7_V1", "KX7(V1)");
    addType("kx7_v1", "KX8(V1)"); // the same name in other case, another type
    // The existing folder is found although its name differs in case, and its type.xml decides: it
    // holds KX8(V1), so the package of KX7(V1) may not take its place.
    const PackageResult r = addTypePackage(packages, root, feature("KX7_V1", "S", "T", "KX7_V1.tar.gz"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("KX8(V1)")) << r.error.toStdString();
    EXPECT_EQ(listTree(root), (QStringList{"kx7_v1", "kx7_v1/Info.ini", "kx7_v1/type.xml"}));

    // An incomplete folder of the same type is replaced.
    removeTreeNoFollow(root + "/kx7_v1");
    addType("KX7_V1", "KX7(V1)", false);
    // This file is not in the package, so it shows whether the old folder is replaced as a whole
    // or merely unpacked over.
    folder.write("dat/KX7_V1/stale.txt", "old");
    const PackageResult again = addTypePackage(packages, root, feature("KX7_V1", "S", "T", "KX7_V1.tar.gz"));
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_TRUE(QFileInfo(root + "/KX7_V1/Info.ini").isFile());
    EXPECT_FALSE(QFileInfo::exists(root + "/KX7_V1/stale.txt"));
}

TEST_F(TypePackagesTest, RemoverStaysInsideTheDataFolder)
{
    folder.write("outside/keep.txt", "keep");
    addType("KX7_V1", "KX7(V1)");
    // Two links inside the type folder lead to a folder and a file outside it. The removal must
    // delete the links and leave their targets alone.
    QFile::link(folder.file("outside"), root + "/KX7_V1/out");
    QFile::link(folder.file("outside/keep.txt"), root + "/KX7_V1/file");
    // This link lies directly in the data folder, so its name looks like that of a type folder.
    QFile::link(folder.file("outside"), root + "/linked");

    FeatureInf f = feature("KX7_V1", "S", "T");
    // An empty name would mean the data folder itself, and "linked" would lead outside through a
    // link. A missing folder is reported as a failure too, not taken as already removed.
    for (const char *bad : {"..", "../outside", "/tmp", "linked", "", "missing"}) {
        f.Folder = bad;
        EXPECT_FALSE(removeTypeFolder(root, f).ok) << bad;
    }
    f.Folder = "KX7_V1";
    const PackageResult r = removeTypeFolder(root, f);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The type folder is gone with the links in it, while "linked" remains because its removal was
    // refused. The next check shows that the folder all these links point to still has its file.
    EXPECT_EQ(listTree(root), QStringList{"linked"});
    EXPECT_EQ(listTree(folder.file("outside")), QStringList{"keep.txt"});
}

} // namespace
