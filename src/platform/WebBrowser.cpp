/*
 * Loads a page over the network, parses it with libxml2 and hands out light handles into the tree.
 * navigate() and submit() both go through start(), which ends a load under way, sends the request
 * and sets m_reply. From there finished() parses the answer or fail() records an error, and both
 * close in endLoad(), which clears m_reply and emits stateChanged. Documents and elements share
 * one tree through a shared pointer, so an element stays usable after the browser has moved to
 * another page.
 */
#include "platform/WebBrowser.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <functional>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include "platform/ResetForTests.h"

namespace qvl {

// Sole owner of a parsed tree. Copying is ruled out because two copies would free the same tree;
// WebDocument and WebElement share it by shared_ptr, and the last of them to go frees it.
struct WebDocumentData {
    explicit WebDocumentData(htmlDocPtr d, QUrl u) : doc(d), url(std::move(u)) {}
    ~WebDocumentData() { xmlFreeDoc(doc); }
    WebDocumentData(const WebDocumentData &) = delete;
    WebDocumentData &operator=(const WebDocumentData &) = delete;
    htmlDocPtr doc;
    QUrl url;
};

namespace {

constexpr int kStandardTransferTimeout = 30000;
constexpr int kMaxRedirects = 10;
// Read once in the WebBrowser constructor, so a change reaches only browsers created after it.
int g_defaultTransferTimeout = kStandardTransferTimeout;
const ResetForTests timeoutReset([] { g_defaultTransferTimeout = kStandardTransferTimeout; });

QString fromXml(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

// A libxml2 string the caller frees, as a QString.
QString takeXml(xmlChar *s)
{
    // The text is copied out before the buffer is freed; the order must stay.
    QString text = fromXml(s);
    xmlFree(s);
    return text;
}

// Without a tag any element passes. Tag names compare without regard to ASCII case, and null
// nodes, text and comments give false.
bool isElement(const xmlNode *n, const char *tag = nullptr)
{
    return n && n->type == XML_ELEMENT_NODE &&
           (!tag || (n->name && qstricmp(reinterpret_cast<const char *>(n->name), tag) == 0));
}

// Visits the descendants of `node` in document order; the visitor returns
// false to stop.
bool forEachDescendant(xmlNode *node, const std::function<bool(xmlNode *)> &visit)
{
    for (xmlNode *c = node ? node->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        // A false from the visitor is handed up through every level of the recursion, so it ends
        // the whole walk and not just one branch.
        if (!visit(c) || !forEachDescendant(c, visit))
            return false;
    }
    return true;
}

// Returns the attribute itself, not its text, so that callers can tell one written without a
// value, such as a bare "checked", from one that is absent.
xmlAttr *findAttribute(const xmlNode *n, const QByteArray &name)
{
    for (xmlAttr *a = n ? n->properties : nullptr; a; a = a->next)
        if (a->name && qstricmp(reinterpret_cast<const char *>(a->name), name.constData()) == 0)
            return a;
    return nullptr;
}

// An absent attribute and an empty one both read as empty text; where the difference matters,
// callers ask findAttribute() too.
QString attributeOf(const xmlNode *n, const char *name)
{
    xmlAttr *a = findAttribute(n, QByteArray(name));
    return a ? takeXml(xmlNodeListGetString(n->doc, a->children, 1)) : QString();
}

// Plain text of a node's content: see WebElement::innerText.
void appendText(const xmlNode *node, QString *out)
{
    for (const xmlNode *c = node->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            // Line breaks of the source are white space; only <br> breaks a line.
            QString text = fromXml(c->content);
            text.replace(u'\n', u' ').replace(u'\r', u' ');
            out->append(text);
        } else if (c->type == XML_ELEMENT_NODE) {
            if (isElement(c, "br")) {
                // innerText() splits at these breaks afterwards, which is why source line breaks
                // had to become spaces first: "a", a source break, "b", a br and "c" come out as
                // the two lines "a b" and "c".
                out->append(u'\n');
            } else if (!isElement(c, "script") && !isElement(c, "style")) {
                appendText(c, out);
            }
        }
    }
}

// Gathers the descendants with that tag, not the root itself. `make` is supplied by the calling
// class because WebElement's constructor is private to its friends. An empty tag matches nothing.
QList<WebElement> collect(xmlNode *root, const QString &tag,
                          const std::function<WebElement(xmlNode *)> &make)
{
    const QByteArray name = tag.toUtf8();
    QList<WebElement> found;
    forEachDescendant(root, [&](xmlNode *n) {
        if (isElement(n, name.constData()))
            found.append(make(n));
        return true;
    });
    return found;
}

// application/x-www-form-urlencoded: UTF-8, space as "+", every byte but
// letters, digits and "*-._" percent-encoded.
QByteArray formEncode(const QString &s)
{
    // Qt leaves "~" alone and encodes "*" by default, so both are turned round here. A typed plus
    // has already become %2B when %20 is replaced, so it cannot be mistaken for a space: "a b+c~"
    // gives "a+b%2Bc%7E".
    QByteArray e = s.toUtf8().toPercentEncoding("*", "~");
    e.replace("%20", "+");
    return e;
}

// The name/value pairs a form submits (its successful controls), in
// document order.
QList<QPair<QString, QString>> successfulControls(xmlNode *form)
{
    static const char *const notSubmitted[] = {"submit", "image", "reset", "button", "file"};
    QList<QPair<QString, QString>> pairs;
    forEachDescendant(form, [&](xmlNode *n) {
        const bool input = isElement(n, "input");
        if (!input && !isElement(n, "select") && !isElement(n, "textarea"))
            return true;
        const QString name = attributeOf(n, "name");
        // A control without a name has no key to be sent under, and the mere presence of
        // "disabled" keeps one out, whatever its value.
        if (name.isEmpty() || findAttribute(n, "disabled"))
            return true;
        if (input) {
            // A missing or unknown type matches none of the names below and is submitted like a
            // text input.
            const QByteArray type = attributeOf(n, "type").trimmed().toLower().toUtf8();
            for (const char *t : notSubmitted)
                if (type == t)
                    return true;
            const bool box = type == "checkbox" || type == "radio";
            if (box && !findAttribute(n, "checked"))
                return true;
            QString value = attributeOf(n, "value");
            // Presence is tested, not emptiness: a checked box without a value sends "on", while
            // one with an empty value sends the empty text.
            if (box && !findAttribute(n, "value"))
                value = QStringLiteral("on");
            pairs.append({name, value});
        } else if (isElement(n, "textarea")) {
            pairs.append({name, takeXml(xmlNodeGetContent(n))});
        } else {
            // A select: its selected options; a single choice without one
            // submits its first option.
            QList<xmlNode *> options;
            // Walks all descendants rather than direct children, so options inside an option group
            // are found as well.
            forEachDescendant(n, [&](xmlNode *o) {
                if (isElement(o, "option"))
                    options.append(o);
                return true;
            });
            const bool multiple = findAttribute(n, "multiple");
            QList<xmlNode *> chosen;
            for (xmlNode *o : options)
                if (findAttribute(o, "selected") && !findAttribute(o, "disabled"))
                    chosen.append(o);
            if (chosen.isEmpty() && !multiple && !options.isEmpty())
                chosen.append(options.first());
            // A single choice can submit one value only; when the markup selects several, the last
            // wins. With the second and third options selected, the third is sent.
            if (!multiple && chosen.size() > 1)
                chosen = {chosen.last()};
            for (xmlNode *o : chosen) {
                // As with boxes, an empty value attribute is sent as it stands; only an option
                // without the attribute falls back to its text, with white space collapsed.
                QString value = attributeOf(o, "value");
                if (!findAttribute(o, "value"))
                    value = takeXml(xmlNodeGetContent(o)).simplified();
                pairs.append({name, value});
            }
        }
        return true;
    });
    return pairs;
}

} // namespace

// --- WebElement -------------------------------------------------------------

QString WebElement::tagName() const
{
    return m_node ? fromXml(m_node->name).toLower() : QString();
}

QString WebElement::attribute(const QString &name) const
{
    return m_node ? attributeOf(m_node, name.toUtf8().constData()) : QString();
}

bool WebElement::hasAttribute(const QString &name) const
{
    return m_node && findAttribute(m_node, name.toUtf8());
}

QString WebElement::innerHtml() const
{
    if (!m_node)
        return {};
    QString html;
    xmlBufferPtr buf = xmlBufferCreate();
    for (xmlNode *c = m_node->children; c; c = c->next) {
        // The dump appends to the buffer, so it is emptied before each child; otherwise earlier
        // children would be added to the result again. Dumping child by child leaves out the
        // element's own tag.
        xmlBufferEmpty(buf);
        htmlNodeDump(buf, m_node->doc, c);
        html += QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buf)), xmlBufferLength(buf));
    }
    xmlBufferFree(buf);
    return html;
}

QString WebElement::innerText() const
{
    if (!m_node)
        return {};
    QString raw;
    appendText(m_node, &raw);
    QStringList lines;
    for (const QString &line : raw.split(u'\n'))
        lines.append(line.simplified());
    // Blank lines are dropped at both ends only. A br, "a", two br, "b" and a br give "a", one
    // blank line and "b".
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    return lines.join(u'\n');
}

QString WebElement::value() const
{
    return attribute(QStringLiteral("value"));
}

// Writes the attribute into the shared tree, so other handles to the same element see the new
// value, and successfulControls() picks it up when the form is submitted. A null element ignores
// the call.
void WebElement::setValue(const QString &value)
{
    if (m_node)
        xmlSetProp(m_node, reinterpret_cast<const xmlChar *>("value"),
                   reinterpret_cast<const xmlChar *>(value.toUtf8().constData()));
}

QList<WebElement> WebElement::elementsByTagName(const QString &tag) const
{
    return collect(m_node, tag, [this](xmlNode *n) { return WebElement(m_doc, n); });
}

WebDocument WebElement::document() const
{
    return WebDocument(m_doc);
}

// --- WebDocument ------------------------------------------------------------

QUrl WebDocument::url() const
{
    return m_data ? m_data->url : QUrl();
}

WebElement WebDocument::elementById(const QString &id) const
{
    if (!m_data)
        return {};
    xmlNode *hit = nullptr;
    // The cast works because libxml2's document and node structures begin with the same fields,
    // among them the children that the walk starts from.
    forEachDescendant(reinterpret_cast<xmlNode *>(m_data->doc), [&](xmlNode *n) {
        // Without the presence test an empty `id` would match the first element that has no id at
        // all.
        if (findAttribute(n, "id") && attributeOf(n, "id") == id)
            hit = n;
        return hit == nullptr;
    });
    return hit ? WebElement(m_data, hit) : WebElement();
}

QList<WebElement> WebDocument::elementsByTagName(const QString &tag) const
{
    if (!m_data)
        return {};
    return collect(reinterpret_cast<xmlNode *>(m_data->doc), tag,
                   [this](xmlNode *n) { return WebElement(m_data, n); });
}

WebDocument WebDocument::parse(const QByteArray &html, const QUrl &url, const QByteArray &charset)
{
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    const QByteArray name = url.toEncoded();
    htmlDocPtr doc = nullptr;
    // An empty body skips the parser and gets the blank document made below.
    if (!html.isEmpty()) {
        doc = htmlReadMemory(html.constData(), static_cast<int>(html.size()), name.constData(),
                             charset.isEmpty() ? nullptr : charset.constData(), options);
        // A character set libxml2 does not know: let the page say its own.
        if (!doc && !charset.isEmpty())
            doc = htmlReadMemory(html.constData(), static_cast<int>(html.size()), name.constData(), nullptr,
                                 options);
    }
    // A page that is empty or cannot be parsed still gets a tree, only without elements, so a
    // completed load does not look like "no page loaded".
    if (!doc)
        doc = htmlNewDocNoDtD(nullptr, nullptr);
    return WebDocument(std::make_shared<WebDocumentData>(doc, url));
}

// --- WebBrowser -------------------------------------------------------------

void WebBrowser::setDefaultTransferTimeout(int ms)
{
    g_defaultTransferTimeout = ms;
}

int WebBrowser::defaultTransferTimeout()
{
    return g_defaultTransferTimeout;
}

WebBrowser::WebBrowser(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_limit(new QTimer(this)),
      m_transferTimeout(g_defaultTransferTimeout)
{
    // The jar belongs to this browser's own manager: cookies carry over from one request to the
    // next, but not to another browser.
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
    // This timer is the overall limit of one load; start() arms it and endLoad() stops it.
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] { fail(tr("The page did not load in time.")); });
}

WebBrowser::~WebBrowser()
{
    if (m_reply) {
        // Disconnected first because abort() emits finished(), which would otherwise run the
        // load's closing steps and signal listeners from inside the destructor.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

QNetworkCookieJar *WebBrowser::cookieJar() const
{
    return m_manager->cookieJar();
}

void WebBrowser::navigate(const QUrl &url)
{
    start(QNetworkRequest(url), "GET", {});
}

QUrl WebBrowser::formActionUrl(const WebElement &form) const
{
    const QUrl page = form.document().url();
    const QString action = form.attribute(QStringLiteral("action")).trimmed();
    // A relative action replaces the last part of the page's path: "check" on a page at
    // /member/login.html leads to /member/check.
    return action.isEmpty() ? page : page.resolved(QUrl(action));
}

// True means that the form was handed to start(), not that it arrived; a failed load shows later
// in errorString().
bool WebBrowser::submit(const WebElement &form)
{
    if (form.isNull() || form.tagName() != QLatin1String("form"))
        return false;
    QByteArray encoded;
    for (const auto &[name, value] : successfulControls(form.m_node)) {
        if (!encoded.isEmpty())
            encoded += '&';
        // Names and values are encoded one by one, so the separators stay unambiguous: name "a b"
        // and note "x&y" give name=a+b&note=x%26y.
        encoded += formEncode(name) + '=' + formEncode(value);
    }
    QUrl target = formActionUrl(form);
    const QUrl page = form.document().url();
    const bool get = form.attribute(QStringLiteral("method")).trimmed().compare(QLatin1String("get"),
                                                                                Qt::CaseInsensitive) == 0;
    // The form's fields replace a query that the action already carried.
    if (get)
        target.setQuery(QString::fromLatin1(encoded));
    QNetworkRequest request(target);
    // Where the form came from, as browsers say it; an https page's address
    // is not sent to an http one.
    if (!(page.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")))
        request.setRawHeader("Referer", page.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo).toEncoded());
    if (get) {
        start(request, "GET", {});
    } else {
        // Origin names only the page's scheme, host and port, and goes with POST alone.
        request.setRawHeader("Origin", page.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                     QUrl::RemoveUserInfo)
                                           .toEncoded());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        start(request, "POST", encoded);
    }
    return true;
}

void WebBrowser::start(QNetworkRequest request, const QByteArray &method, const QByteArray &body)
{
    // stop() reports the old load as failed and emits stateChanged before the new one begins. The
    // error is cleared after it, or "Stopped." would stay on as the new load's message.
    if (m_reply)
        stop();
    m_error.clear();
    const QString scheme = request.url().scheme().toLower();
    if (!request.url().isValid() || request.url().host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // A refused address ends like a failed load but without ever being busy. The signal goes
        // out before navigate() or submit() returns, so check busy() before waiting for a change.
        m_document = WebDocument();
        m_readyState = ReadyUninitialized;
        m_error = tr("Only http and https addresses can be loaded: %1")
                      .arg(request.url().toDisplayString(QUrl::RemoveUserInfo));
        Q_EMIT stateChanged();
        return;
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(m_transferTimeout);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.8");
    m_reply = method == "POST" ? m_manager->post(request, body) : m_manager->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &WebBrowser::finished);
    // The transfer time-out starts anew whenever bytes arrive, so a page that trickles in is ended
    // only by this limit: 120 s at the default of 30 s.
    m_limit->start(4 * m_transferTimeout);
    m_readyState = ReadyLoading;
    Q_EMIT stateChanged();
}

void WebBrowser::finished()
{
    QNetworkReply *reply = m_reply;
    // The sender test keeps a signal from an earlier reply from ending the current load. It also
    // means that this slot does nothing when called directly.
    if (!reply || sender() != reply)
        return;
    // A reply with an HTTP status is a page, even an error page; no status
    // means the request failed (no connection, TLS, time-out, a refused
    // redirect).
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt numbers connection and proxy errors below 200 and protocol errors from 301 to 399. A
    // missing page (error 203) and a server error (from 401) pass and are parsed, while a
    // connection lost midway (error 2) fails even though a status had arrived.
    const int error = reply->error();
    if (!status.isValid() || (error > 0 && error < 200) || (error > 300 && error < 400)) {
        // Nobody cancels a reply that is still ours: its transfer time-out
        // ended it (the reply calls that "cancelled").
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            fail(tr("The site sent nothing for %1 s: the page did not load in time.")
                     .arg(QString::number(m_transferTimeout / 1000.0, 'g', 6)));
        else
            fail(reply->errorString());
        return;
    }
    QByteArray charset;
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // The first part is the media type and is skipped. Quotes are removed, so charset="utf-8"
    // gives utf-8; of several charsets the last counts.
    for (const QString &param : type.split(u';').mid(1)) {
        const QString p = param.trimmed();
        if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            charset = p.mid(8).remove(u'"').trimmed().toLatin1();
    }
    // The body is read before endLoad(), whose abort() closes the reply, and the document and
    // state are set before it because it signals the listeners.
    m_document = WebDocument::parse(reply->readAll(), reply->url(), charset);
    m_readyState = ReadyComplete;
    endLoad();
}

void WebBrowser::fail(const QString &error)
{
    // With no load under way there is nothing to fail, so stop() on an idle browser leaves its
    // document and error as they are.
    if (!m_reply)
        return;
    m_error = error.isEmpty() ? tr("The page could not be loaded.") : error;
    m_document = WebDocument();
    m_readyState = ReadyUninitialized;
    endLoad();
}

void WebBrowser::stop()
{
    fail(tr("Stopped."));
}

// Needs a reply in m_reply. That is cleared before the signal so that listeners find busy() false
// and may start the next load at once. The reply is disconnected before abort(), which would emit
// finished() again, and deleted later because its own signal may still be running.
void WebBrowser::endLoad()
{
    m_limit->stop();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    Q_EMIT stateChanged();
}

// Returns at the first stateChanged, which may be the start of a load as well as its end, and does
// not tell a change from the time running out; to wait for a page, repeat while busy(). Events run
// meanwhile, so other slots can be called during the wait.
void WebBrowser::waitForStateChange(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    connect(this, &WebBrowser::stateChanged, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace qvl
