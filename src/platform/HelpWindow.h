#pragma once
// The help window: shows the pages of a compiled help file (".chm") that the
// program reads itself, with the file's contents tree, Back, Forward and Home.
// One window serves the whole program (its help and every drive type's
// parameter help); asking for another file shows that file in it.
//
// What a page may do is limited to the window: its pages, pictures and style
// sheets come from the same help file only (nothing is read from the disk or
// the network), and no script runs. Links between pages of the file and to
// anchors are followed in the window; a plain http(s) link goes to the
// desktop's browser, and only when the user clicks it; any other link is
// ignored.

#include <QMainWindow>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <memory>

#include "platform/ChmFile.h"

class QAction;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvl {

// Opens the help window (making it when needed) on `chmPath` at `page` (a
// path inside the file, "html/a.htm" or "/html/a.htm", any case; empty: the
// file's default page), scrolled to `anchor` (the name of an <a name> in the
// page; empty: the top). A page the file does not hold is shown as a short
// notice in the window. False, with the reason in *error and nothing shown,
// when the file cannot be read: it is missing, damaged, not a compiled help
// file, or a WinHelp file (".hlp"), which this system cannot show.
bool showHelpFile(const QString &chmPath, const QString &page = QString(), const QString &anchor = QString(),
                  QString *error = nullptr);


// Closes the help window and frees its file (when the program ends).
void closeHelpWindow();

class HelpWindow;
// The help window, or null while it was never opened (tests).
HelpWindow *helpWindow();

// The window's texts; the program sets them from its language file.
struct HelpWindowTexts {
    QString title = QStringLiteral("Help");
    QString back = QStringLiteral("Back");
    QString forward = QStringLiteral("Forward");
    QString home = QStringLiteral("Home");
    QString contents = QStringLiteral("Contents");
    QString missingPage = QStringLiteral("This topic is not in the help file: %1");
};
void setHelpWindowTexts(const HelpWindowTexts &texts);

// Where a clicked http(s) link goes: the desktop's browser
// (QDesktopServices::openUrl) unless a test installs its own.
using ExternalLinkOpener = std::function<bool(const QUrl &)>;
void setExternalLinkOpener(ExternalLinkOpener opener);

// The page view: a text browser whose resources come from the help file.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget *parent = nullptr);

    void setFile(std::shared_ptr<const ChmFile> file);
    // The address of a page of the file in this browser ("chm:/html/a.htm#x").
    static QUrl pageUrl(const QString &page, const QString &anchor = QString());

    // Serves addresses of the help file; every other address gives nothing.
    QVariant loadResource(int type, const QUrl &name) override;

private:
    std::shared_ptr<const ChmFile> m_file;
};

class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override;

    // Shows `file` (already open) from its default page, with its contents.
    void setFile(std::shared_ptr<const ChmFile> file);
    const ChmFile *file() const { return m_file.get(); }

    // Shows a page of the file (empty: the default page), scrolled to the
    // anchor. False when the file does not hold the page (a notice shows).
    bool showPage(const QString &page, const QString &anchor = QString());
    // The page shown, as a path of the file ("/html/a.htm"); empty for none.
    QString currentPage() const;

    // What a click on a link in a page does (see the top of this header).
    void followLink(const QUrl &link);

    void setTexts(const HelpWindowTexts &texts);

    HelpBrowser *browser() const { return m_browser; }
    QTreeWidget *contentsTree() const { return m_tree; }
    QAction *backAction() const { return m_back; }
    QAction *forwardAction() const { return m_forward; }
    QAction *homeAction() const { return m_home; }

private:
    void fillContents();
    // The contents pane as wide as its widest entry, within reason.
    void fitContentsPane();
    void selectContentsItem(const QUrl &source);
    bool showUrl(const QUrl &url);
    void showMissing(const QString &page);

    std::shared_ptr<const ChmFile> m_file;
    HelpBrowser *m_browser = nullptr;
    QTreeWidget *m_tree = nullptr;
    QSplitter *m_splitter = nullptr;
    QAction *m_back = nullptr;
    QAction *m_forward = nullptr;
    QAction *m_home = nullptr;
    HelpWindowTexts m_texts;
    bool m_showingNotice = false; // a notice stands in place of the page
};

} // namespace qvl
