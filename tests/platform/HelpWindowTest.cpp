// The help window, offscreen: pages and anchors of the shipped help files,
// what a click on each kind of link does, and that a page gets nothing from
// outside its file.

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include "platform/HelpWindow.h"
#include "platform/Log.h"

using namespace qvl;

namespace {

QString dataFile(const QString &relative)
{
    return QStringLiteral(QVL_DATA_DIR "/") + relative;
}

const QString ProgramHelp = dataFile(QStringLiteral("QARVELT(Eng).chm"));
const QString Kx120Help = dataFile(QStringLiteral("dat/KX120_V101/KX120(Eng).chm"));
const QString Kx90Help = dataFile(QStringLiteral("dat/KX90A_V200/KX90(A)(Eng).chm"));
const QString LinksHelp = QStringLiteral(QVL_FIXTURES_DIR "/help/links.chm");
// Pages named by parameter titles with a "/" and a "%".
const QString NamesHelp = QStringLiteral(QVL_FIXTURES_DIR "/help/names.chm");

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        closeHelpWindow();
        clearLog();
        setExternalLinkOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override
    {
        closeHelpWindow();
        setExternalLinkOpener(nullptr);
    }

    HelpWindow &show(const QString &file, const QString &page = QString(), const QString &anchor = QString())
    {
        QString error;
        EXPECT_TRUE(showHelpFile(file, page, anchor, &error)) << qPrintable(error);
        QApplication::processEvents();
        HelpWindow *w = helpWindow();
        EXPECT_NE(w, nullptr);
        return *w;
    }

    // The top of the block that holds the anchor, in document coordinates;
    // -1 when the page has no such anchor.
    static int anchorTop(HelpBrowser *browser, const QString &anchor)
    {
        QTextDocument *doc = browser->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().anchorNames().contains(anchor))
                    return qRound(doc->documentLayout()->blockBoundingRect(b).top());
            }
        }
        return -1;
    }

    // Clicks the link whose text is `text`, as the user does.
    static void clickLink(HelpBrowser *browser, const QString &text)
    {
        QTextCursor found = browser->document()->find(text);
        ASSERT_FALSE(found.isNull()) << qPrintable(text);
        QTextCursor inside(browser->document());
        inside.setPosition(found.selectionStart() + 1);
        browser->setTextCursor(inside);
        browser->ensureCursorVisible();
        const QPoint at = browser->cursorRect(inside).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, browser->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, browser->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(browser->viewport(), &press);
        QApplication::sendEvent(browser->viewport(), &release);
        QApplication::processEvents();
    }

    QList<QUrl> opened;
};

TEST_F(HelpWindowTest, OpensAPageScrolledToItsAnchor)
{
    struct Case {
        QString file;
        QString page;
        QString anchor;
        QString text; // on the page
    };
    const Case cases[] = {
        {Kx120Help, QStringLiteral("html/KX120.html"), QStringLiteral("F039"),
         QStringLiteral("F039 Panel \"RUN\" key enable")},
        {Kx120Help, QStringLiteral("/HTML/kx120.html"), QStringLiteral("F897"),
         QStringLiteral("F897 Panel's key-beep selection")},
        {LinksHelp, QStringLiteral("pages/second.htm"), QStringLiteral("Panel \"RUN\" key, 100% on"),
         QStringLiteral("The text at the quoted anchor.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.anchor));
        HelpWindow &w = show(c.file, c.page, c.anchor);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.browser()->toPlainText().contains(c.text));
        const int top = anchorTop(w.browser(), c.anchor);
        ASSERT_GT(top, 0);
        const int scrolled = w.browser()->verticalScrollBar()->value();
        EXPECT_GT(scrolled, 0);
        EXPECT_LE(std::abs(scrolled - top), 40) << "scrolled " << scrolled << ", anchor at " << top;
    }

    // Without an anchor, the top of the page; a "/" and a "%" in a parameter's
    // page name are a folder and a plain character of the file.
    HelpWindow &w = show(NamesHelp, QStringLiteral("html/v/f control mode selection.htm"));
    EXPECT_EQ(w.currentPage().toStdString(), "/html/v/f control mode selection.htm");
    EXPECT_EQ(w.browser()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(w.browser()->toPlainText().contains(QStringLiteral("0015")));
    show(NamesHelp, QStringLiteral("html/motor 150%-overload time limit.htm"));
    EXPECT_TRUE(w.browser()->toPlainText().contains(QStringLiteral("Motor 150%-overload time limit")));
}

TEST_F(HelpWindowTest, ClickedLinksStayInTheFileOrGoToTheBrowser)
{
    struct Case {
        const char *link;
        const char *pageAfter;
        const char *shownText; // on the page after
        const char *toBrowser; // what the desktop's browser got, or empty
    };
    const Case cases[] = {
        {"Inside", "/pages/second.htm", "The text at the far anchor.", ""},
        {"Same file by name", "/pages/second.htm", "Second page", ""},
        {"Web", "/index.htm", "Links", "http://example.com/manual"},
        {"Local file", "/index.htm", "Links", ""},
        {"Script link", "/index.htm", "Links", ""},
        {"Other file", "/index.htm", "Links", ""},
        // Climbing above the file's root stays in the file and finds nothing.
        {"Above the root", "/index.htm", "This topic is not in the help file: /outside.htm", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        opened.clear();
        HelpWindow &w = show(LinksHelp, QStringLiteral("index.htm"));
        ASSERT_EQ(w.currentPage().toStdString(), "/index.htm");
        clickLink(w.browser(), QString::fromUtf8(c.link));
        EXPECT_EQ(w.currentPage().toStdString(), c.pageAfter);
        EXPECT_TRUE(w.browser()->toPlainText().contains(QString::fromUtf8(c.shownText)))
            << qPrintable(w.browser()->toPlainText().left(200));
        if (*c.toBrowser)
            EXPECT_EQ(opened, QList<QUrl>{QUrl(QString::fromUtf8(c.toBrowser))});
        else
            EXPECT_TRUE(opened.isEmpty());
    }

    // The link to the anchor scrolled there; Back and Forward retrace the way.
    HelpWindow &w = show(LinksHelp, QStringLiteral("index.htm"));
    clickLink(w.browser(), QStringLiteral("Inside"));
    const int top = anchorTop(w.browser(), QStringLiteral("far"));
    EXPECT_LE(std::abs(w.browser()->verticalScrollBar()->value() - top), 40);
    ASSERT_TRUE(w.backAction()->isEnabled());
    w.backAction()->trigger();
    EXPECT_EQ(w.currentPage().toStdString(), "/index.htm");
    ASSERT_TRUE(w.forwardAction()->isEnabled());
    w.forwardAction()->trigger();
    EXPECT_EQ(w.currentPage().toStdString(), "/pages/second.htm");
    clickLink(w.browser(), QStringLiteral("Back to the start"));
    EXPECT_EQ(w.currentPage().toStdString(), "/index.htm");
}

TEST_F(HelpWindowTest, APageGetsNothingFromOutsideItsFile)
{
    HelpWindow &w = show(LinksHelp);
    HelpBrowser *b = w.browser();
    EXPECT_EQ(w.currentPage().toStdString(), "/index.htm");
    // The page asked for its pictures while it was laid out: the one in the
    // file came, those on the disk and the network were refused.
    const QString log = loggedLines().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("file:///usr/share/pixmaps/debian-logo.png"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("http://example.com/track.png"))) << qPrintable(log);
    EXPECT_FALSE(b->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pages/dot.png"))).isNull());
    EXPECT_TRUE(b->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname"))).isNull());
    EXPECT_TRUE(b->loadResource(QTextDocument::HtmlResource, QUrl(QStringLiteral("http://example.com/"))).isNull());
    EXPECT_TRUE(b->loadResource(QTextDocument::HtmlResource, QUrl(QStringLiteral("../../etc/passwd"))).isNull());
    // No script runs: its text neither ran nor shows.
    EXPECT_FALSE(b->toPlainText().contains(QStringLiteral("SCRIPT RAN")));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HelpWindowTest, TheContentsTreeLeadsToItsPagesAndFollowsThePageShown)
{
    HelpWindow &w = show(ProgramHelp);
    EXPECT_EQ(w.currentPage().toStdString(), "/html/index.htm");
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("QARVELT Help")));
    QTreeWidget *tree = w.contentsTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree->topLevelItem(0);
    QStringList names;
    for (int i = 0; i < top->childCount(); ++i)
        names << top->child(i)->text(0);
    EXPECT_EQ(names, QStringList({"Starting the program", "The main window", "The parameter table",
                                  "Reading and writing the drive", "Options"}));
    emit tree->itemClicked(top->child(2), 0);
    EXPECT_EQ(w.currentPage().toStdString(), "/html/table.htm");
    EXPECT_TRUE(w.browser()->toPlainText().contains(QStringLiteral("Show Parameter Help")));

    w.showPage(QStringLiteral("html/options.htm"));
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Options"));

    // A page the file lacks shows a notice in the window.
    QString error;
    EXPECT_TRUE(showHelpFile(ProgramHelp, QStringLiteral("html/nothing.htm"), QString(), &error));
    EXPECT_TRUE(w.browser()->toPlainText().contains(QStringLiteral("not in the help file: /html/nothing.htm")));

    // Another file replaces the first in the same window, with its own contents.
    HelpWindow &again = show(Kx90Help);
    EXPECT_EQ(&again, &w);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("KX90(A) parameters"));
}

// Every entry of the contents tree is drawn whole: at the window's ordinary
// size the pane is wide enough for the longest; a pane the user narrows
// scrolls sideways to the rest, and the entry's tip holds its whole title.
TEST_F(HelpWindowTest, TheContentsTreeShowsItsEntriesWhole)
{
    struct Case {
        const char *what;
        QString file;
        int paneWidth; // the pane the user drags it to; 0: as the window gives it
    };
    const Case cases[] = {
        {"the program's help", ProgramHelp, 0},
        {"a drive type's parameters", Kx120Help, 0},
        {"a drive type's parameters, the pane narrowed", Kx120Help, 160},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HelpWindow &w = show(c.file);
        QTreeWidget *tree = w.contentsTree();
        tree->expandAll();
        if (c.paneWidth > 0) {
            auto *splitter = qobject_cast<QSplitter *>(tree->parentWidget());
            ASSERT_NE(splitter, nullptr);
            splitter->setSizes({c.paneWidth, w.width() - c.paneWidth});
        }
        QApplication::processEvents();
        QScrollBar *across = tree->horizontalScrollBar();
        const int viewport = tree->viewport()->width();
        int widest = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QModelIndex index = tree->indexFromItem(*it);
            QStyleOptionViewItem option;
            option.initFrom(tree);
            option.font = tree->font();
            const int needed = tree->itemDelegateForIndex(index)->sizeHint(option, index).width();
            const QRect drawn = tree->visualRect(index);
            // Drawn in full: its cell holds the whole text, never an elided one.
            EXPECT_GE(drawn.width(), needed) << qPrintable((*it)->text(0)) << " in " << viewport;
            EXPECT_EQ((*it)->toolTip(0).toStdString(), (*it)->text(0).toStdString());
            widest = std::max(widest, drawn.right() + 1 + across->value());
        }
        if (c.paneWidth == 0) {
            EXPECT_LE(widest, viewport); // the pane shows every entry whole
            EXPECT_EQ(across->maximum(), 0);
            // ...and the page keeps room for its text.
            EXPECT_GE(w.browser()->width(), 400);
        } else {
            EXPECT_GT(widest, viewport);
            EXPECT_GE(across->maximum(), widest - viewport); // the rest is reached by scrolling
        }
    }
}

TEST_F(HelpWindowTest, AFileItCannotShowIsRefusedWithTheReason)
{
    QTemporaryDir dir;
    const QString winHelp = dir.filePath(QStringLiteral("KX9(Eng).hlp"));
    {
        QFile f(winHelp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("?_\x03\x00");
    }
    struct Case {
        QString file;
        const char *reason;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("QARVELT(Fra).chm")), "does not exist"},
        {winHelp, "WinHelp"},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(showHelpFile(c.file, QString(), QString(), &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << qPrintable(error);
        EXPECT_EQ(helpWindow(), nullptr); // no empty window
    }
    // A window already open keeps showing its file.
    HelpWindow &w = show(ProgramHelp, QStringLiteral("html/table.htm"));
    QString error;
    EXPECT_FALSE(showHelpFile(winHelp, QString(), QString(), &error));
    EXPECT_EQ(helpWindow(), &w);
    EXPECT_EQ(w.file()->path(), ProgramHelp);
    EXPECT_EQ(w.currentPage().toStdString(), "/html/table.htm");
}

} // namespace
