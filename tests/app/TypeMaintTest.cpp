// The "Add/Remove type" dialog: the tree it shows from the package manifest
// and the data folder, clicks on the state pictures (and beside them), the
// language texts, and OK adding and removing types from their packages.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/QVL_TypeMaint.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// Each test gets a fresh program folder with settings, a language file, the packages and an empty
// data folder, then copies in the types that should count as installed. Only after that does it
// build the dialog, since the tree reflects the folder as it stands. Clicks go in as mouse events
// at picture positions, and the marks are read back by item title. OK and Cancel are judged by
// which type folders exist afterwards and by the message boxes the folder recorded.
class TypeMaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.write("QARVELT.ini", "[Options]\r\nDF=\\dat\r\n[Language]\r\nEnglish=1\r\n");
        folder.write("lng/English.ini", "[General]\r\nMessage1=QARVELT\r\n[TypeMaintenance]\r\n"
                                        "Form=Typen pflegen\r\nLabel1=Typen\r\n");
        setLanguage("English");
        // The shipped manifest and the packages the build made.
        const QString shipped = QStringLiteral(QVL_PROGRAM_DIR "/packages");
        QDir().mkpath(folder.file("packages"));
        for (const QString &name : QDir(shipped).entryList(QDir::Files))
            QFile::copy(shipped + "/" + name, folder.file("packages/" + name));
        QDir().mkpath(folder.file("dat"));
        // This makes KX120 (V101) the type in use, so once installed it shows as StateCheckedFixed
        // and clicks cannot clear it.
        Model.CurrentInverter.TypeForm = "KX120";
        Model.CurrentInverter.CpuVer = "V101";
    }

    // Puts a type in place without going through the dialog or its package. Only files directly in
    // the type's folder are copied, not subfolders.
    void install(const QString &typeFolder)
    {
        const QString from = QStringLiteral(QVL_DATA_DIR "/dat/") + typeFolder;
        QDir().mkpath(folder.file("dat/" + typeFolder));
        for (const QString &name : QDir(from).entryList(QDir::Files))
            QFile::copy(from + "/" + name, folder.file("dat/" + typeFolder + "/" + name));
    }

    // Clicks an item's state picture (or a point beside it) with the mouse.
    void click(TTypeMaintenance &dlg, const QString &title, bool onPicture = true)
    {
        QTreeWidgetItem *item = dlg.itemByTitle(title);
        // A failed ASSERT leaves only this helper; the calling test goes on to its own
        // expectations.
        ASSERT_NE(item, nullptr) << title.toStdString();
        const QRect picture = dlg.TreeView1->statePictureRect(item);
        ASSERT_TRUE(picture.isValid());
        const QRect row = dlg.TreeView1->visualItemRect(item);
        // The miss lands 4 pixels inside the row's right edge, so it still hits the item. The
        // check below proves that the point lies outside the picture.
        const QPoint at = onPicture ? picture.center() : QPoint(row.right() - 4, row.center().y());
        if (!onPicture) {
            ASSERT_FALSE(picture.contains(at));
        }
        // An item view takes its mouse input through the viewport, and visualItemRect uses
        // viewport coordinates too.
        QTest::mouseClick(dlg.TreeView1->viewport(), Qt::LeftButton, {}, at);
    }

    // The item is looked up on every call, so no pointer is kept across a second show of the
    // dialog.
    int state(TTypeMaintenance &dlg, const QString &title) { return dlg.stateOf(dlg.itemByTitle(title)); }

    test::ProgramFolder folder{false};
};

TEST_F(TypeMaintTest, ShowsTheShippedTypesWithTheCurrentOneFixed)
{
    install("KX120_V101");
    install("KX90A_V200");
    TTypeMaintenance dlg;
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.windowTitle(), "Typen pflegen");
    EXPECT_EQ(dlg.Label1->text(), "Typen");
    EXPECT_EQ(dlg.TreeView1->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.itemByTitle("Program files"), nullptr); // AppFile
    EXPECT_EQ(state(dlg, "KX120 (V101)"), StateCheckedFixed);
    EXPECT_EQ(state(dlg, "KX120 (V100)"), StateUnchecked);
    // V101 is installed and V100 is not, so the mixed mark appears here and carries up to the
    // series.
    EXPECT_EQ(state(dlg, "KX120 CPU V1"), StatePartly);
    EXPECT_EQ(state(dlg, "KX120 series"), StatePartly);
    EXPECT_EQ(state(dlg, "KX90(A) (V200)"), StateChecked);
    EXPECT_EQ(state(dlg, "KX90 series"), StateChecked);
    // A null QIcon has the cache key 0, so any other key proves that a picture was set.
    EXPECT_EQ(dlg.itemByTitle("KX120 (V101)")->icon(0).cacheKey() != 0, true);
}

TEST_F(TypeMaintTest, ClicksOnStatePicturesOnly)
{
    install("KX120_V101");
    TTypeMaintenance dlg;
    dlg.show();
    QApplication::processEvents();

    click(dlg, "KX120 (V101)"); // fixed
    EXPECT_EQ(state(dlg, "KX120 (V101)"), StateCheckedFixed);
    click(dlg, "KX120 (V100)", false); // beside the picture
    EXPECT_EQ(state(dlg, "KX120 (V100)"), StateUnchecked);
    // V101 is already checked, so adding V100 leaves nothing unchecked below and both parents go
    // from partly to checked.
    click(dlg, "KX120 (V100)");
    EXPECT_EQ(state(dlg, "KX120 (V100)"), StateChecked);
    EXPECT_EQ(state(dlg, "KX120 CPU V1"), StateChecked);
    EXPECT_EQ(state(dlg, "KX120 series"), StateChecked);

    click(dlg, "KX90 series");
    EXPECT_EQ(state(dlg, "KX90(A) (V200)"), StateChecked);
    // The series is fully checked at this point, so the click clears it: V100 follows, while the
    // fixed V101 resists.
    click(dlg, "KX120 series");
    EXPECT_EQ(state(dlg, "KX120 (V100)"), StateUnchecked);
    EXPECT_EQ(state(dlg, "KX120 (V101)"), StateCheckedFixed);
    // The group's click is passed down; the group itself keeps its new mark.
    EXPECT_EQ(state(dlg, "KX120 CPU V1"), StateUnchecked);
    EXPECT_EQ(state(dlg, "KX120 series"), StateUnchecked);
}

TEST_F(TypeMaintTest, ACollapsingClickMarksNothing)
{
    TTypeMaintenance dlg;
    dlg.show();
    QApplication::processEvents();
    QTreeWidgetItem *sub = dlg.itemByTitle("KX120 CPU V1");
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->isExpanded());
    const QRect row = dlg.TreeView1->visualItemRect(sub);
    // Half an indentation left of the item's rectangle is where the branch arrow sits: with an
    // indentation of 20, the click lands 10 pixels left of the row.
    QTest::mouseClick(dlg.TreeView1->viewport(), Qt::LeftButton, {},
                      QPoint(row.left() - dlg.TreeView1->indentation() / 2, row.center().y()));
    EXPECT_FALSE(sub->isExpanded());
    EXPECT_EQ(state(dlg, "KX120 CPU V1"), StateUnchecked);
    EXPECT_EQ(state(dlg, "KX120 (V100)"), StateUnchecked);
    EXPECT_FALSE(dlg.Collapsing);
    // The next click on the picture counts again.
    click(dlg, "KX120 CPU V1");
    EXPECT_EQ(state(dlg, "KX120 CPU V1"), StateChecked);
}

TEST_F(TypeMaintTest, OkAddsAndRemovesTheChangedTypes)
{
    install("KX120_V101");
    install("KX120_V100");
    TTypeMaintenance dlg;
    dlg.show();
    QApplication::processEvents();
    // Both KX120 versions start out checked because they are installed, so one click unmarks V100.
    // KX90(A) starts unchecked, so the same kind of click marks it for adding.
    click(dlg, "KX120 (V100)");   // remove
    click(dlg, "KX90(A) (V200)"); // add
    QTest::mouseClick(dlg.Button1, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.file("dat/KX120_V100")));
    // This type was never copied in by install(), so its files can only have come from OK.
    EXPECT_TRUE(QFileInfo(folder.file("dat/KX90A_V200/Info.ini")).isFile());
    EXPECT_TRUE(QFileInfo(folder.file("dat/KX120_V101/Info.ini")).isFile());
    // The catalogue was read anew.
    EXPECT_EQ(MainData.I_TypeForm, (QStringList{"KX120", "KX90(A)"}));

    // Shown again: the tree from the data folder as it is now.
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(state(dlg, "KX120 (V100)"), StateUnchecked);
    EXPECT_EQ(state(dlg, "KX90(A) (V200)"), StateChecked);
    dlg.Button2Click();
}

TEST_F(TypeMaintTest, FailureIsReportedAndCancelChangesNothing)
{
    install("KX120_V101");
    // Only the archive goes; the manifest still lists V100, so it can be marked but not added.
    QFile::remove(folder.file("packages/KX120_V100.tar.gz"));
    TTypeMaintenance dlg;
    dlg.show();
    QApplication::processEvents();
    click(dlg, "KX120 (V100)");
    click(dlg, "KX90(A) (V200)");
    dlg.Button2Click();
    EXPECT_FALSE(QFileInfo::exists(folder.file("dat/KX90A_V200")));

    dlg.show();
    QApplication::processEvents();
    // Cancel dropped the earlier marks. Had they survived, the next two clicks would clear them
    // instead of setting them.
    EXPECT_EQ(state(dlg, "KX120 (V100)"), StateUnchecked);
    click(dlg, "KX120 (V100)");
    click(dlg, "KX90(A) (V200)");
    dlg.Button1Click();
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_TRUE(folder.boxes.shown[0].request.text.contains("KX120 (V100)"));
    // The failure of V100 does not stop the other marked type from being added.
    EXPECT_TRUE(QFileInfo(folder.file("dat/KX90A_V200/type.xml")).isFile());
}

TEST_F(TypeMaintTest, NoManifestShowsAnEmptyTree)
{
    // The packages must be gone before the dialog is built and shown. OK on the empty tree then
    // has nothing to add or remove and raises no box.
    QDir(folder.file("packages")).removeRecursively();
    TTypeMaintenance dlg;
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.TreeView1->topLevelItemCount(), 0);
    dlg.Button1Click();
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
}

} // namespace
