#pragma once
// A small web browser without a window, for the member-site login: it loads
// pages over HTTP(S) (QNetworkAccessManager with a cookie jar), parses them
// with libxml2's HTML parser and offers what a page script would use: the
// document, its elements by id and by tag name, an element's attributes,
// inner HTML and plain text, an input's value and the submission of a form.
//
// One page loads at a time and asynchronously: navigate() or submit() start
// a load and make the browser busy; when it ends, busy() is false and
// readyState() is ReadyComplete with the new document, or ReadyUninitialized
// with no document and errorString() saying why. Only http and https
// addresses are loaded. TLS certificates are always verified (an SSL error
// fails the load), a redirect never leads from https to http, and every
// request has a transfer time-out (no bytes for that long) and an overall
// limit of four times that.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

struct _xmlNode;
class QNetworkAccessManager;
class QNetworkCookieJar;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace qvl {

struct WebDocumentData;
class WebDocument;

// An element of a loaded document; it keeps its document alive. A null
// element (not found) answers every question with an empty text.
class WebElement {
public:
    WebElement() = default;
    bool isNull() const { return !m_node; }

    // The tag name in lower case ("form", "input").
    QString tagName() const;
    // The attribute's value as written in the page (entities decoded,
    // addresses not resolved); empty when the element has no such attribute.
    // Names are matched without regard to case.
    QString attribute(const QString &name) const;
    bool hasAttribute(const QString &name) const;
    // The markup of the element's content, as the parser keeps it.
    QString innerHtml() const;
    // The element's content as plain text: the tags left out, entities
    // decoded, runs of white space as one space, <br> as a line break, each
    // line trimmed; script and style content left out.
    QString innerText() const;
    // The value of an input element: what setValue set, else its "value"
    // attribute.
    QString value() const;
    void setValue(const QString &value);
    // The element's descendants with that tag name, in document order.
    QList<WebElement> elementsByTagName(const QString &tag) const;
    WebDocument document() const;

private:
    friend class WebDocument;
    friend class WebBrowser;
    WebElement(std::shared_ptr<WebDocumentData> doc, _xmlNode *node) : m_doc(std::move(doc)), m_node(node) {}
    std::shared_ptr<WebDocumentData> m_doc;
    _xmlNode *m_node = nullptr;
};

// A parsed page; null when no page is loaded.
class WebDocument {
public:
    WebDocument() = default;
    bool isNull() const { return !m_data; }
    // The address the page came from (after redirects).
    QUrl url() const;
    // The first element whose id is exactly `id`, in document order.
    WebElement elementById(const QString &id) const;
    // The elements with that tag name (without regard to case), in document order.
    QList<WebElement> elementsByTagName(const QString &tag) const;

    // Parses a page; `charset` from the response's content type, or empty.
    static WebDocument parse(const QByteArray &html, const QUrl &url, const QByteArray &charset = {});

private:
    friend class WebElement;
    explicit WebDocument(std::shared_ptr<WebDocumentData> data) : m_data(std::move(data)) {}
    std::shared_ptr<WebDocumentData> m_data;
};

class WebBrowser : public QObject {
    Q_OBJECT

public:
    // The ready states of a page; only ReadyComplete and ReadyUninitialized
    // stand for a finished load.
    enum ReadyState { ReadyUninitialized = 0, ReadyLoading = 1, ReadyComplete = 4 };

    explicit WebBrowser(QObject *parent = nullptr);
    ~WebBrowser() override;

    // Starts loading an address (GET); a load under way is stopped first.
    void navigate(const QUrl &url);
    // Submits a form of the current document: its successful controls
    // (named, enabled inputs other than buttons and files, checked boxes,
    // selected options, text areas), URL-encoded as UTF-8, to its action
    // resolved against the page's address (the page itself when it has
    // none); GET when its method says "get", else POST. False when the
    // element is not a form.
    bool submit(const WebElement &form);
    // The address a form would be submitted to.
    QUrl formActionUrl(const WebElement &form) const;
    // Stops a load under way: it ends as failed.
    void stop();

    bool busy() const { return m_reply != nullptr; }
    int readyState() const { return m_readyState; }
    WebDocument document() const { return m_document; }
    // Why the last load failed; empty after a good one.
    QString errorString() const { return m_error; }

    // Lets events run until the browser's state changes or `ms` pass.
    void waitForStateChange(int ms);

    // The transfer time-out of the next requests, in milliseconds.
    void setTransferTimeout(int ms) { m_transferTimeout = ms; }
    int transferTimeout() const { return m_transferTimeout; }
    // The time-out new browsers start with (30 s; tests shorten it).
    static void setDefaultTransferTimeout(int ms);
    static int defaultTransferTimeout();

    QNetworkCookieJar *cookieJar() const;

Q_SIGNALS:
    // Busy or the ready state changed.
    void stateChanged();

private:
    void start(QNetworkRequest request, const QByteArray &method, const QByteArray &body);
    void finished();
    void fail(const QString &error);
    void endLoad();

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_limit;
    int m_readyState = ReadyUninitialized;
    int m_transferTimeout;
    WebDocument m_document;
    QString m_error;
};

} // namespace qvl
