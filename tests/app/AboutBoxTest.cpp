// The About box: the installed types it lists (folders it must skip
// included), the memory figures from /proc/meminfo's text, and the box's
// face: selection, figures, the product name's size and the background.

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QComboBox>
#include <QProgressBar>
#include <gtest/gtest.h>
#include <algorithm>

#include "AppTestSupport.h"
#include "app/AboutInfo.h"
#include "app/QVL_Ver.h"
#include "app/ToolIcons.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// The %1 is filled by a byte replacement on a copy, so the template itself stays as written.
const QByteArray kTypeXml = "<InverterType><Type Name=\"%1\"/></InverterType>";

class AboutBoxTest : public ::testing::Test {
protected:
    // A null `typeXml` leaves type.xml out, while an empty but non-null one would still be
    // written; `infoIni` false leaves out Info.ini. A test can thus make a folder that lacks just
    // one of the files.
    void addFolder(const QString &folderName, const QByteArray &typeXml, bool infoIni = true)
    {
        if (!typeXml.isNull())
            folder.write("dat/" + folderName + "/type.xml", typeXml);
        if (infoIni)
            folder.write("dat/" + folderName + "/Info.ini", "[Info]\r\n");
        if (typeXml.isNull() && !infoIni)
            folder.write("dat/" + folderName + "/readme.txt", "x");
    }
    static QByteArray typeXml(const char *name) { return QByteArray(kTypeXml).replace("%1", name); }

    test::ProgramFolder folder{false};
};

TEST_F(AboutBoxTest, ListsTheTypesOfUsableFoldersAndSkipsTheOthers)
{
    // The ini must name the data root under which `addFolder` puts its folders, here dat.
    folder.write("QARVELT.ini", "[Options]\r\nDF=\\dat\r\n");
    addFolder("a", typeXml("KX120(V101)"));
    addFolder("b", "<InverterType><Type Name=\"broken\""); // cannot be parsed
    addFolder("c", "<InverterType><Other Name=\"KX7\"/></InverterType>"); // no Type element
    addFolder("d", typeXml("kx90(A)(V200)"));               // the prefix in any case
    // The name itself would be accepted, so only the missing Info.ini can keep this folder out of
    // the list.
    addFolder("e", typeXml("KX55(V1)"), false);             // no Info.ini
    addFolder("f", typeXml("ZZ10(V1)"));                    // another maker's prefix
    addFolder("g", QByteArray());                           // no type.xml
    addFolder("h", typeXml("KX300(V3)"));
    QStringList names = ListInstalledTypeNames();
    // Sorting makes the check independent of the order in which folders are found. QString
    // compares by character code, so the capital KX names come before kx90.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{"KX120(V101)", "KX300(V3)", "kx90(A)(V200)"}));
}

TEST_F(AboutBoxTest, MemoryFiguresComeFromMeminfo)
{
    struct Case {
        const char *what;
        QByteArray text;
        // The expected figures are in the order ok, load percent, physical percent, total, free.
        // With MemAvailable, 6000000 of 8000000 kB are used, which is 75 %. Without it, free is
        // 1000 + 1 + 0 = 1001, so 1999 of 3000 are used, 66.6 %: the load is expected rounded to
        // 67, the physical figure cut to 66. Without a total, a default MemoryStatus is expected.
        MemoryStatus want;
    } cases[] = {
        {"available memory", "MemTotal:  8000000 kB\nMemFree:  1000 kB\nMemAvailable:  2000000 kB\n",
         {true, 75, 75, 8000000, 2000000}},
        {"older kernel", "MemTotal: 3000 kB\nMemFree: 1000 kB\nBuffers: 1 kB\nCached: 0 kB\n",
         {true, 67, 66, 3000, 1001}},
        {"no total", "MemFree: 1000 kB\n", {}},
    };
    for (const Case &c : cases) {
        // Names the case in a failure message, as the loop goes on after a failed EXPECT.
        SCOPED_TRACE(c.what);
        const MemoryStatus s = MemoryStatusFrom(c.text);
        EXPECT_EQ(s.ok, c.want.ok);
        EXPECT_EQ(s.loadPercent, c.want.loadPercent);
        EXPECT_EQ(s.physicalPercent, c.want.physicalPercent);
        EXPECT_EQ(s.totalKb, c.want.totalKb);
        EXPECT_EQ(s.freeKb, c.want.freeKb);
    }
    // The machine's real figures change from run to run, so only the success of the reading can be
    // checked.
    EXPECT_TRUE(ReadMemoryStatus().ok);
}

TEST_F(AboutBoxTest, TheBoxSelectsTheCurrentTypeAndShowsTheFigures)
{
    folder.write("QARVELT.ini", "[Options]\r\nDF=\\dat\r\n");
    addFolder("a", typeXml("KX120:V101"));
    addFolder("b", typeXml("KX90:V200"));
    // Load and physical percent differ, 40 and 39, so that bars fed with each other's figure would
    // fail the test.
    const MemoryStatus mem{true, 40, 39, 4096, 2500};
    const auto memory = [mem] { return mem; };

    Model.CurrentInverter.TypeForm = "KX90";
    Model.CurrentInverter.CpuVer = "V200";
    {
        TAboutBox box(nullptr, memory);
        EXPECT_EQ(box.I_CpuVer->currentText(), "KX90:V200");
        EXPECT_EQ(box.pgsLoad->value(), 40);
        EXPECT_EQ(box.pgsPhysical->value(), 39);
        EXPECT_EQ(box.lblPhysicalTotal->text(), "4096 KB Total");
        EXPECT_EQ(box.lblPhysicalFree->text(), "2500 KB Free");
        EXPECT_EQ(box.Label3->text(), "Ver.2.01");
        EXPECT_EQ(box.width(), 304);
        EXPECT_LE(QFontMetrics(box.ProductName->font()).horizontalAdvance(box.ProductName->text()), 140);
        EXPECT_TRUE(box.Image2->pixmap().isNull());
    }
    // A longer name is shrunk until it fits.
    App.ProductTitle = "QARVELT DRIVE CONFIGURATOR";
    // The title is changed before this box is made, as the test looks at the face straight after
    // construction.
    TAboutBox shrunk(nullptr, memory);
    EXPECT_LT(shrunk.ProductName->font().pixelSize(), 36);
    EXPECT_LE(QFontMetrics(shrunk.ProductName->font()).horizontalAdvance(shrunk.ProductName->text()), 140);

    // The sample types name themselves "KX90(A)(V200)": that form matches too.
    addFolder("c", typeXml("KX120(V100)"));
    // KX120 is also listed with V101 in folder a, so the version has to decide between the two.
    Model.CurrentInverter.TypeForm = "KX120";
    Model.CurrentInverter.CpuVer = "V100";
    {
        TAboutBox sample(nullptr, memory);
        EXPECT_EQ(sample.I_CpuVer->currentText(), "KX120(V100)");
    }

    // A type that is not listed: the first entry.
    Model.CurrentInverter.TypeForm = "KX1";
    // KX1 begins both KX120 names but is neither of them, so no entry may match on a partial name.
    TAboutBox other(nullptr, memory);
    EXPECT_EQ(other.I_CpuVer->currentIndex(), 0);
    EXPECT_EQ(other.I_CpuVer->count(), 3);
}

TEST_F(AboutBoxTest, ARelativeBackgroundPathReplacesTheFace)
{
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // Makes the img folder exist first, because QImage::save does not create folders.
    folder.write("img/keep", "");
    ASSERT_TRUE(picture.save(folder.file("img/back.bmp")));
    folder.write("QARVELT.ini", "[File]\r\nBmpVerBackPath=img\\back.bmp\r\n");
    TAboutBox box(nullptr, [] { return MemoryStatus(); });
    EXPECT_FALSE(box.Image2->pixmap().isNull());
    // The box is never shown, so isVisible would be false for every label; isHidden tells whether
    // this one was hidden explicitly.
    EXPECT_TRUE(box.Image1->isHidden());
    EXPECT_TRUE(box.ProductName->isHidden());

    // A path that names no file keeps the standard face.
    folder.write("QARVELT.ini", "[File]\r\nBmpVerBackPath=img\\none.bmp\r\n");
    TAboutBox plain(nullptr, [] { return MemoryStatus(); });
    EXPECT_TRUE(plain.Image2->pixmap().isNull());
    EXPECT_FALSE(plain.Image1->isHidden());
    // No type folder was added in this test, so the list is empty and the box must cope with that.
    EXPECT_EQ(plain.I_CpuVer->count(), 0);
}

// The program's own icon, set for the whole program at its start: a picture
// of its own (not the desktop's generic one), which the About box shows.
TEST_F(AboutBoxTest, TheFaceShowsTheProgramsOwnIcon)
{
    // Both sides of a comparison go through one pixel format, so that equality depends on the
    // pixels alone.
    const auto image = [](const QPixmap &p) { return p.toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage own = image(programIcon().pixmap(QSize(48, 48)));
    ASSERT_EQ(own.size(), QSize(48, 48));
    int opaque = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            opaque += qAlpha(own.pixel(x, y)) > 128 ? 1 : 0;
    // More than 1152 of the 2304 pixels must be over half opaque.
    EXPECT_GT(opaque, 48 * 48 / 2); // drawn, not a dot

    // The window icon belongs to the whole application, so it is kept here and put back at the end
    // for the tests that follow. The ASSERT above comes before the change, so its early return
    // cannot leave the icon replaced.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(programIcon());
    TAboutBox box(nullptr, [] { return MemoryStatus(); });
    EXPECT_EQ(image(box.Image1->pixmap()), own);
    EXPECT_EQ(image(box.windowIcon().pixmap(QSize(48, 48))), own);
    QApplication::setWindowIcon(before);
}

} // namespace
