/*
 * Shows the pages of one CHM file in a single window, with the contents tree beside a text
 * browser. showHelpFile() opens the file and shares it with the window, which passes it on to the
 * browser. Tree entries, the home button and links inside the file end in showUrl(), which looks
 * up the entry and sets the browser's source; the browser then fetches the page and its pictures
 * through loadResource(). Each change of source, Back and Forward included, selects the matching
 * tree entry. The texts and the link opener are kept outside the window and so outlast it.
 */
#include "platform/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "platform/Log.h"
#include "platform/ResetForTests.h"
#include "platform/TextFile.h"

namespace qvl {

namespace {

const QString Scheme = QStringLiteral("chm");

// The help file's contents.
class ContentsTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // The widest entry, its indentation included, over every level of the
    // tree, folded or not; leaves every level folded.
    int widestEntry()
    {
        // The style and font must be settled before measuring, and the size hint covers only rows
        // that are laid out, so each level is unfolded first. Without rows to measure the hint can
        // be negative, hence the lower bound of 0.
        ensurePolished();
        expandAll();
        const int widest = qMax(0, sizeHintForColumn(0));
        collapseAll();
        return widest;
    }
};

// The panes' widths in a new window: the contents, and the page.
constexpr int ContentsPaneWidth = 240;
constexpr int PagePaneWidth = 660;
// The page's least width beside a wide contents pane.
constexpr int PageLeastWidth = 420;

// Becomes null by itself when the window is deleted, whoever deletes it.
QPointer<HelpWindow> g_window;
QString g_windowFileStamp; // which file the window shows, and its time stamp
HelpWindowTexts g_texts;
ExternalLinkOpener g_opener;

const ResetForTests helpReset([] {
    closeHelpWindow();
    g_texts = HelpWindowTexts();
    g_opener = nullptr;
});

bool openExternal(const QUrl &url)
{
    if (g_opener)
        return g_opener(url);
    return QDesktopServices::openUrl(url);
}

QString fileStamp(const QString &path)
{
    // Two paths to the same file, such as a link and its target, give one stamp, while a file
    // replaced under the same name gives a new one by its time or size.
    const QFileInfo info(path);
    return info.canonicalFilePath() + u'|' + QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|'
        + QString::number(info.size());
}

constexpr int PageRole = Qt::UserRole;

} // namespace

// --- Entry points ------------------------------------------------------------

bool showHelpFile(const QString &chmPath, const QString &page, const QString &anchor, QString *error)
{
    const QString stamp = fileStamp(chmPath);
    // The file is opened again only if the window has none or the stamp differs. A failed open
    // returns before the window or the stamp is touched, so a file shown earlier stays.
    if (!g_window || !g_window->file() || g_windowFileStamp != stamp) {
        auto file = std::make_shared<ChmFile>();
        if (!file->open(chmPath, error))
            return false;
        if (!g_window) {
            g_window = new HelpWindow();
            g_window->setTexts(g_texts);
            // The window has no owner: it goes with the program.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_window, [] { closeHelpWindow(); });
        }
        g_window->setFile(file);
        g_windowFileStamp = stamp;
    }
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    // The result is not passed on: true means that the file is open, and a page it lacks appears
    // as a notice in the window.
    g_window->showPage(page, anchor);
    return true;
}

void closeHelpWindow()
{
    delete g_window.data();
    g_window = nullptr;
    // Without a stamp the next showHelpFile() opens the file afresh.
    g_windowFileStamp.clear();
}

HelpWindow *helpWindow()
{
    return g_window.data();
}

void setHelpWindowTexts(const HelpWindowTexts &texts)
{
    // Kept for a window made later, as well as given to the present one.
    g_texts = texts;
    if (g_window)
        g_window->setTexts(texts);
}

void setExternalLinkOpener(ExternalLinkOpener opener)
{
    g_opener = std::move(opener);
}

// --- HelpBrowser -------------------------------------------------------------

HelpBrowser::HelpBrowser(QWidget *parent) : QTextBrowser(parent)
{
    // Links are followed by the window (HelpWindow::followLink), never by the
    // browser itself: it would hand other schemes to the desktop.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void HelpBrowser::setFile(std::shared_ptr<const ChmFile> file)
{
    m_file = std::move(file);
}

QUrl HelpBrowser::pageUrl(const QString &page, const QString &anchor)
{
    QUrl url;
    url.setScheme(Scheme);
    // Decoded mode takes "%" as a plain character: a page named "a%20b.htm" keeps that name and
    // comes back unchanged when the path is read fully decoded.
    url.setPath(page, QUrl::DecodedMode);
    if (!anchor.isEmpty())
        url.setFragment(anchor, QUrl::DecodedMode);
    return url;
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    // A relative name counts from the page shown: "../img/x.png" in /html/a.htm is /img/x.png.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    // Whatever lies outside the help file is refused here, so a page cannot make the browser read
    // local files or other addresses.
    if (!m_file || url.scheme().compare(Scheme, Qt::CaseInsensitive) != 0) {
        logInfo(QStringLiteral("Help: not loaded (outside the help file): %1").arg(name.toDisplayString()));
        return QVariant();
    }
    const QString path = ChmFile::normalizePath(url.path(QUrl::FullyDecoded));
    QByteArray bytes;
    QString error;
    if (path.isEmpty() || !m_file->read(path, &bytes, &error)) {
        // The error text is still empty if the path itself was unusable and nothing was read; the
        // log then names the address.
        logInfo(QStringLiteral("Help: %1").arg(error.isEmpty() ? name.toDisplayString() : error));
        return QVariant();
    }
    switch (type) {
    case QTextDocument::HtmlResource:
    case QTextDocument::StyleSheetResource:
    case QTextDocument::MarkdownResource:
        return decodeText(bytes);
    default:
        return bytes; // pictures: the document makes an image of the bytes
    }
}

// --- HelpWindow --------------------------------------------------------------

HelpWindow::HelpWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    // An open help window does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *splitter = new QSplitter(this);
    m_tree = new ContentsTree(splitter);
    m_tree->setObjectName(QStringLiteral("HelpContents"));
    m_tree->setColumnCount(1);
    m_tree->header()->hide();
    // The column is never narrower than its longest entry (fillContents):
    // a pane narrower than that scrolls sideways, and never elides a title.
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tree->setTextElideMode(Qt::ElideNone);
    m_browser = new HelpBrowser(splitter);
    m_browser->setObjectName(QStringLiteral("HelpPage"));
    splitter->addWidget(m_tree);
    splitter->addWidget(m_browser);
    // Width gained when the window grows goes to the page, and the contents pane keeps its own.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ContentsPaneWidth, PagePaneWidth});
    setCentralWidget(splitter);
    m_splitter = splitter;

    auto *bar = addToolBar(QString());
    bar->setObjectName(QStringLiteral("HelpToolBar"));
    bar->setMovable(false);
    m_back = bar->addAction(QString(), m_browser, &QTextBrowser::backward);
    m_forward = bar->addAction(QString(), m_browser, &QTextBrowser::forward);
    // An empty page name stands for the file's default page.
    m_home = bar->addAction(QString(), this, [this] { showPage(QString()); });
    m_back->setShortcut(QKeySequence::Back);
    m_forward->setShortcut(QKeySequence::Forward);
    // Off until the browser reports that there is a page to go back or forward to.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::selectContentsItem);
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const QString local = item->data(0, PageRole).toString();
        // An entry without a page, such as a mere heading, opens nothing. Only the first "#"
        // divides: "a.htm#b#c" gives the page "a.htm" and the anchor "b#c".
        if (!local.isEmpty())
            showPage(local.section(u'#', 0, 0), local.section(u'#', 1));
    });
    // One click opens a page. Where the style activates on a click too, showPage() runs twice, and
    // the second time showUrl() finds the source already set.
    connect(m_tree, &QTreeWidget::itemClicked, m_tree, &QTreeWidget::itemActivated);

    setTexts(m_texts);
    resize(ContentsPaneWidth + PagePaneWidth, 640);
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::setTexts(const HelpWindowTexts &texts)
{
    // Callers in this class pass m_texts itself to renew the window title; the assignment then
    // changes nothing.
    m_texts = texts;
    m_back->setText(texts.back);
    m_forward->setText(texts.forward);
    m_home->setText(texts.home);
    m_tree->setHeaderLabel(texts.contents);
    const QString fileTitle = m_file ? m_file->title() : QString();
    setWindowTitle(fileTitle.isEmpty() ? texts.title : fileTitle + QStringLiteral(" - ") + texts.title);
}

void HelpWindow::setFile(std::shared_ptr<const ChmFile> file)
{
    // The window and the browser share the file, so the earlier one lives until both have let go
    // of it.
    m_file = std::move(file);
    m_browser->setFile(m_file);
    m_browser->clear();
    m_browser->clearHistory();
    fillContents();
    setTexts(m_texts);
}

void HelpWindow::fillContents()
{
    m_tree->clear();
    if (!m_file)
        return;
    // A std::function, because the lambda calls itself for the children and needs a name to do so.
    std::function<void(QTreeWidgetItem *, const QList<ChmTopic> &)> add = [&](QTreeWidgetItem *parent,
                                                                              const QList<ChmTopic> &topics) {
        for (const ChmTopic &t : topics) {
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
            // An entry without a name shows its page path, so that no row is blank.
            const QString title = t.name.isEmpty() ? t.local : t.name;
            item->setText(0, title);
            item->setToolTip(0, title);
            item->setData(0, PageRole, t.local);
            add(item, t.children);
        }
    };
    add(nullptr, m_file->contents());
    fitContentsPane();
}

void HelpWindow::fitContentsPane()
{
    // The cast holds because the constructor makes m_tree a ContentsTree.
    const int widest = static_cast<ContentsTree *>(m_tree)->widestEntry();
    // Must follow the measuring, which leaves the tree folded. The top entries are opened so that
    // their children show.
    m_tree->expandToDepth(0);
    m_tree->header()->setMinimumSectionSize(widest);

    // The pane as wide as that while the page keeps its least room; a
    // window not yet on the screen first widens, within the screen, so that
    // the page keeps its whole room.
    const int pane = widest + 2 * m_tree->frameWidth() + m_tree->verticalScrollBar()->sizeHint().width();
    if (!isVisible()) {
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const int room = screen ? screen->availableGeometry().width() : width();
        // With a window of 900, a pane of 320 and a screen of 1920 the width becomes 320 + 660 =
        // 980. The upper bound is at least the present width, so the bounds stay in order on a
        // narrow screen, and the window never shrinks here.
        resize(qBound(width(), pane + PagePaneWidth, qMax(width(), room)), height());
    }
    // Before the window is shown the splitter has not been laid out, so its own width says nothing
    // yet.
    const int total = isVisible() ? m_splitter->width() : width();
    // With a total of 980 the limits are 240 and 560, and a pane of 320 fits. With a total of 700
    // they are 240 and 350, so a pane of 500 is cut to 350 and scrolls sideways.
    const int fitted = qBound(qMin(ContentsPaneWidth, total / 2), pane, qMax(total / 2, total - PageLeastWidth));
    m_splitter->setSizes({fitted, total - fitted});
}

void HelpWindow::selectContentsItem(const QUrl &source)
{
    if (source.scheme() != Scheme)
        return;
    const QString page = source.path(QUrl::FullyDecoded).toLower();
    const QString anchor = source.fragment(QUrl::FullyDecoded);
    QTreeWidgetItem *pageMatch = nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QString local = (*it)->data(0, PageRole).toString();
        if (local.section(u'#', 0, 0).toLower() != page)
            continue;
        // An entry with the very anchor wins; otherwise the first entry of the page is taken. With
        // "a.htm" and "a.htm#x" in the tree, the anchor "x" selects the second and an unknown
        // anchor "y" the first.
        if (local.section(u'#', 1) == anchor) {
            pageMatch = *it;
            break;
        }
        if (!pageMatch)
            pageMatch = *it;
    }
    if (pageMatch) {
        // The selection follows the page here, so the tree must not report it as a choice of the
        // user.
        const QSignalBlocker block(m_tree);
        m_tree->setCurrentItem(pageMatch);
    }
}

bool HelpWindow::showPage(const QString &page, const QString &anchor)
{
    if (!m_file)
        return false;
    if (page.isEmpty()) {
        // The default page may bring its own anchor, which counts only if the caller gave none.
        const QString start = m_file->defaultPage();
        return showUrl(HelpBrowser::pageUrl(start.section(u'#', 0, 0),
                                            anchor.isEmpty() ? start.section(u'#', 1) : anchor));
    }
    const QString clean = ChmFile::normalizePath(page);
    if (clean.isEmpty()) {
        showMissing(page);
        return false;
    }
    return showUrl(HelpBrowser::pageUrl(clean, anchor));
}

void HelpWindow::showMissing(const QString &page)
{
    // The notice replaces the text but not the browser's source, so showUrl() needs this flag to
    // know that the page is no longer on view.
    m_showingNotice = true;
    // The name can come from a link in the page, so it is escaped after it is put into the text
    // and cannot act as markup.
    m_browser->setHtml(QStringLiteral("<p>%1</p>").arg(m_texts.missingPage.arg(page).toHtmlEscaped()));
}

// Needs an open file, which showPage() and followLink() check before they call. False means that
// the notice is shown instead of the page.
bool HelpWindow::showUrl(const QUrl &url)
{
    const QString asked = url.path(QUrl::FullyDecoded);
    const QString entry = m_file->findEntry(asked);
    if (entry.isEmpty()) {
        showMissing(asked);
        return false;
    }
    const QString anchor = url.fragment(QUrl::FullyDecoded);
    // Built from the name that the file itself gives the entry, so differing spellings of a link
    // lead to one address.
    const QUrl target = HelpBrowser::pageUrl(entry, anchor);
    // A page already on view at the same anchor is not loaded again. The type is given outright,
    // so the browser does not guess it from the file's ending.
    if (m_browser->source().adjusted(QUrl::RemoveFragment) != target.adjusted(QUrl::RemoveFragment)
        || m_browser->source().fragment(QUrl::FullyDecoded) != anchor)
        m_browser->setSource(target, QTextDocument::HtmlResource);
    else if (m_showingNotice)
        m_browser->reload(); // the page again in place of the notice
    m_showingNotice = false;
    // The browser scrolls to the fragment in its encoded form; an anchor
    // named by a parameter's title holds blanks, quotes and "%".
    if (!anchor.isEmpty())
        m_browser->scrollToAnchor(anchor);
    else
        m_browser->moveCursor(QTextCursor::Start);
    return true;
}

QString HelpWindow::currentPage() const
{
    const QUrl source = m_browser->source();
    // Empty as long as the browser has no source within a help file.
    return source.scheme() == Scheme ? source.path(QUrl::FullyDecoded) : QString();
}

void HelpWindow::followLink(const QUrl &link)
{
    if (!m_file)
        return;
    const QString scheme = link.scheme().toLower();
    if (link.isRelative() || scheme == Scheme) {
        // A bare "#anchor" is relative too and stays on the page shown. Without a page as base the
        // result has no scheme, and nothing happens.
        const QUrl target = m_browser->source().resolved(link);
        if (target.scheme() == Scheme)
            showUrl(target);
        return;
    }
    // Only web links are handed on; schemes such as "file" or "mailto" reach the log line at the
    // end.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (!openExternal(link))
            logWarning(QStringLiteral("Help: the browser did not open %1").arg(link.toDisplayString()));
        return;
    }
    // "ms-its:name.chm::/page.htm" and "mk:@MSITStore:name.chm::/page.htm"
    // name a page of a help file; only this file's pages are shown.
    if (scheme == QLatin1String("ms-its") || scheme == QLatin1String("mk")) {
        // Decoded first, since the separators and backslashes searched for below may be
        // percent-encoded in the link.
        const QString text = QUrl::fromPercentEncoding(link.toEncoded());
        const qsizetype sep = text.indexOf(QLatin1String("::"));
        if (sep > 0) {
            // From "mk:@MSITStore:C:\help\name.chm::/page.htm#a" the part after the last single
            // colon is "\help\name.chm", which leaves "name.chm"; the rest is "/page.htm#a".
            // Folders are dropped, as the link may name a place on another computer.
            QString fileName = text.left(sep).section(u':', -1);
            fileName.replace(u'\\', u'/');
            fileName = fileName.section(u'/', -1);
            if (fileName.compare(QFileInfo(m_file->path()).fileName(), Qt::CaseInsensitive) == 0) {
                const QString rest = text.mid(sep + 2);
                showUrl(HelpBrowser::pageUrl(ChmFile::normalizePath(rest.section(u'#', 0, 0)), rest.section(u'#', 1)));
                return;
            }
        }
    }
    logInfo(QStringLiteral("Help: link not followed: %1").arg(link.toDisplayString()));
}

} // namespace qvl
