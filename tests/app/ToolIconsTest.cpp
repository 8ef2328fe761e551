// The tool buttons' pictures: each button draws one without any icon theme,
// the pictures are all in use and all different, and a theme that has the
// button's freedesktop icon wins over the program's own picture.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/ToolIcons.h"

using namespace qvl;

namespace {

// The tool bar's buttons that show a picture (all but the link lamp).
const char *const kButtons[] = {
    "ToolBnew", "ToolBopen", "ToolBsav",  "ToolBsavas", "ToolBprinter", "ToolBprint", "ToolBrs",    "ToolBTable",
    "ToolBundo", "ToolBredo", "ToolBpr",  "ToolBpw",    "ToolBpsr",     "ToolBpsw",   "ToolBpcp",   "ToolBfind",
    "ToolBCV",  "ToolBQuick", "ToolBpanel", "ToolBInvInfo", "ToolBmon", "ToolBop",    "ToolBhelp",
};

QImage render(const QIcon &icon)
{
    return icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                ++n;
    return n;
}

// Each test starts with no icon theme at all: no theme name, no fallback
// theme and a search path with nothing in it.
class ToolIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_emptyThemes.isValid());
        m_themeName = QIcon::themeName();
        m_fallbackName = QIcon::fallbackThemeName();
        m_searchPaths = QIcon::themeSearchPaths();
        m_fallbackPaths = QIcon::fallbackSearchPaths();
        QIcon::setThemeSearchPaths({m_emptyThemes.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setFallbackThemeName(QString());
        QIcon::setThemeName(QString());
    }
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
        QIcon::setFallbackThemeName(m_fallbackName);
        QIcon::setThemeName(m_themeName);
    }

    QTemporaryDir m_emptyThemes;

private:
    QString m_themeName;
    QString m_fallbackName;
    QStringList m_searchPaths;
    QStringList m_fallbackPaths;
};

} // namespace

TEST_F(ToolIcons, EveryButtonDrawsItsOwnPictureWithoutATheme)
{
    QSet<QString> inTable;
    for (const ToolPicture &p : toolPictures())
        inTable.insert(QString::fromLatin1(p.button));
    EXPECT_EQ(inTable.size(), qsizetype(std::size(kButtons))) << "a button the tool bar does not have";

    for (const char *button : kButtons) {
        SCOPED_TRACE(button);
        EXPECT_TRUE(inTable.contains(QString::fromLatin1(button)));
        const QIcon icon = toolButtonIcon(QString::fromLatin1(button));
        ASSERT_FALSE(icon.isNull());
        const QImage image = render(icon);
        ASSERT_EQ(image.size(), QSize(24, 24));
        // A picture, not a dot: the SVG plugin drew the file.
        EXPECT_GT(opaquePixels(image), 40);
    }
    EXPECT_TRUE(toolButtonIcon(QStringLiteral("ToolBline")).isNull());
    EXPECT_TRUE(toolButtonIcon(QStringLiteral("NoSuchButton")).isNull());
}

TEST_F(ToolIcons, EveryPictureIsUsedAndNoTwoButtonsLookAlike)
{
    QSet<QString> resources;
    QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("*.svg")}, QDir::Files);
    while (it.hasNext())
        resources.insert(it.next());
    ASSERT_FALSE(resources.isEmpty());

    QSet<QString> used;
    QSet<QString> themes;
    QList<QPair<QString, QImage>> drawn;
    for (const ToolPicture &p : toolPictures()) {
        SCOPED_TRACE(p.button);
        const QString path = toolPicturePath(QString::fromLatin1(p.picture));
        EXPECT_TRUE(resources.contains(path)) << path.toStdString();
        EXPECT_FALSE(used.contains(path)) << "picture shared: " << path.toStdString();
        used.insert(path);
        const QString theme = QString::fromLatin1(p.theme);
        if (!theme.isEmpty()) {
            EXPECT_FALSE(themes.contains(theme)) << "theme icon shared: " << p.theme;
            themes.insert(theme);
        }
        const QImage image = render(toolButtonIcon(QString::fromLatin1(p.button)));
        for (const auto &[other, otherImage] : drawn)
            EXPECT_NE(image, otherImage) << "draws the same as " << other.toStdString();
        drawn.append({QString::fromLatin1(p.button), image});
    }
    for (const QString &path : resources)
        EXPECT_TRUE(used.contains(path)) << "no button shows " << path.toStdString();
}

// A theme with "document-new" only: New shows the theme's icon, Open (the
// theme lacks "document-open") and the import button (no theme name) keep
// the program's pictures.
TEST_F(ToolIcons, TheThemeWinsWhereItHasTheIcon)
{
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QDir root(themes.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("plain/24x24/actions")));
    QFile index(root.filePath(QStringLiteral("plain/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Plain\nDirectories=24x24/actions\n\n"
                "[24x24/actions]\nSize=24\nType=Fixed\nContext=Actions\n");
    index.close();
    QImage red(24, 24, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(root.filePath(QStringLiteral("plain/24x24/actions/document-new.png"))));

    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("plain"));

    const struct {
        const char *button;
        const char *ownPicture; // null: the theme's red square
    } cases[] = {
        {"ToolBnew", nullptr},
        {"ToolBopen", "open"},
        {"ToolBpr", "import"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        const QImage image = render(toolButtonIcon(QString::fromLatin1(c.button)));
        if (c.ownPicture)
            EXPECT_EQ(image, render(QIcon(toolPicturePath(QString::fromLatin1(c.ownPicture)))));
        else
            EXPECT_EQ(image.pixel(12, 12), QColor(Qt::red).rgba());
    }
}
