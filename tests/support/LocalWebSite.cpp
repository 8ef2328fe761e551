/*
 * Serves a small login site on the loopback address, over plain HTTP or TLS. Each connection
 * collects bytes until a whole request is there; the request is recorded for the test to inspect
 * and then, unless `mode` forbids it, answered and the connection closed. The work hangs on Qt
 * signals, so the event loop must run for a request to be served. Adding the site's certificate
 * changes the process-wide TLS defaults, and the destructor takes it out again.
 */
#include "support/LocalWebSite.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace qvl::test {

namespace {

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(QVL_FIXTURES_DIR "/web/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QSslCertificate siteCertificate()
{
    return QSslCertificate(fixture("localhost.crt"), QSsl::Pem);
}

QByteArray page(const QString &title, const QString &body)
{
    return (QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + title +
            QStringLiteral("</title></head>\n<body>\n") + body + QStringLiteral("\n</body></html>\n"))
        .toUtf8();
}

QByteArray response(const QByteArray &status, const QByteArray &body, const QList<QByteArray> &headers = {})
{
    QByteArray r = "HTTP/1.1 " + status + "\r\n";
    for (const QByteArray &h : headers)
        r += h + "\r\n";
    // A null body leaves out the content type; an empty one, as the redirect passes, keeps it.
    if (!body.isNull())
        r += "Content-Type: text/html; charset=utf-8\r\n";
    r += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return r;
}

} // namespace

QString LocalWebSite::Request::formValue(const QString &name) const
{
    QByteArray b = body;
    // A form sends a blank as '+', which QUrlQuery leaves alone, so it is replaced before the
    // percent codes are decoded: `a+b%2Bc` gives `a b+c`.
    b.replace('+', ' ');
    const QUrlQuery q(QString::fromLatin1(b));
    return q.queryItemValue(name, QUrl::FullyDecoded);
}

LocalWebSite::LocalWebSite(bool tls) : m_tls(tls)
{
    if (tls) {
        auto *server = new QSslServer;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(siteCertificate());
        conf.setPrivateKey(QSslKey(fixture("localhost.key"), QSsl::Rsa, QSsl::Pem));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(conf);
        m_server.reset(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // Port 0 lets the system pick a free port, which `origin` reads back from the server.
    m_server->listen(QHostAddress::LocalHost, 0);
    // A TLS connection is pending once its handshake is done.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
}

void LocalWebSite::accept()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        s->setParent(this);
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_pending.remove(s);
            s->deleteLater();
        });
        // Bytes that came in before `readyRead` was connected raise no signal here, so they are
        // read at once.
        if (s->bytesAvailable() > 0)
            readFrom(s);
    }
}

LocalWebSite::~LocalWebSite()
{
    m_server->close();
    if (m_trusted) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> cas = conf.caCertificates();
        // Takes the certificate out of the current defaults instead of restoring a saved copy, so
        // other changes made meanwhile stay.
        cas.removeAll(siteCertificate());
        conf.setCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(conf);
    }
}

void LocalWebSite::trustCertificate()
{
    // This reaches connections that take up the default configuration afterwards, so it has to
    // come before the client connects.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(siteCertificate());
    QSslConfiguration::setDefaultConfiguration(conf);
    m_trusted = true;
}

QString LocalWebSite::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_server->serverPort());
}

QString LocalWebSite::baseUrl() const
{
    return origin() + QStringLiteral("/member/");
}

QList<LocalWebSite::Request> LocalWebSite::posts() const
{
    QList<Request> p;
    for (const Request &r : requests)
        if (r.method == "POST")
            p.append(r);
    return p;
}

void LocalWebSite::readFrom(QTcpSocket *socket)
{
    QByteArray &buf = m_pending[socket];
    buf += socket->readAll();
    const int end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request r;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (const QByteArray &line : lines.mid(1)) {
        // Splits at the first colon, so that `Host: localhost:8080` keeps its port in the value.
        const int colon = line.indexOf(':');
        if (colon > 0)
            r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const int length = r.header("Content-Length").toInt();
    // A missing length reads as 0, so a GET is complete at its blank line. With the header end
    // found at 100 and a length of 20, 124 bytes are needed; the 4 are the two line ends.
    if (buf.size() < end + 4 + length)
        return;
    r.body = buf.mid(end + 4, length);
    // Emptied before the answer, because closing the socket there may remove this entry, after
    // which `buf` must not be touched.
    buf.clear();
    requests.append(r);
    // In `NeverAnswer` the request is still recorded and the socket stays open, so the client is
    // left waiting.
    if (mode != Mode::NeverAnswer)
        answer(socket, r);
}

QByteArray LocalWebSite::loginPage(const QString &error) const
{
    const QString action = mode == Mode::NoMatchingForm ? QStringLiteral("./login_ji.asp?retry=1")
                                                        : QStringLiteral("login_ji.asp");
    // The two-argument `arg` fills both places in one pass, so a `%1` within the error text is not
    // replaced again.
    return page(loginTitle,
                QStringLiteral("<h1>Member login</h1>\n"
                               "<form name=\"login\" method=\"post\" action=\"%1\">\n"
                               "<input type=\"hidden\" name=\"mode\" value=\"login\">\n"
                               "<p>Login ID <input type=\"text\" id=\"H_KA_CD\" name=\"H_KA_CD\" value=\"\"></p>\n"
                               "<p>Password <input type=\"password\" id=\"H_KA_PASS\" name=\"H_KA_PASS\"></p>\n"
                               "<p class=\"error\"><span id=\"error\">%2</span></p>\n"
                               "<input type=\"submit\" name=\"send\" value=\"Login\">\n"
                               "</form>")
                    .arg(action, mode == Mode::NoMatchingForm ? errorHtml : error));
}

void LocalWebSite::answer(QTcpSocket *socket, const Request &r)
{
    // The query is dropped, so the form's `./login_ji.asp?retry=1` reaches the same page.
    const QByteArray path = r.path.split('?').value(0);
    QByteArray out;
    if (mode == Mode::Redirect && r.method == "GET" && path == "/member/login_ji.asp") {
        out = response("302 Found", QByteArray(""), {"Location: " + redirectTo.toUtf8()});
    } else if (!path.endsWith("/login_ji.asp")) {
        out = response("404 Not Found", page(QStringLiteral("Not Found"), QStringLiteral("<p>No such page.</p>")));
    } else if (r.method == "POST") {
        const bool right = r.formValue(QStringLiteral("H_KA_CD")) == loginId &&
                           r.formValue(QStringLiteral("H_KA_PASS")) == password;
        // A wrong login gets status 200 too, so a client has to tell it by the page.
        // `UnexpectedPage` takes effect after a right login.
        if (!right)
            out = response("200 OK", loginPage(errorHtml));
        else if (mode == Mode::UnexpectedPage)
            out = response("200 OK", page(QStringLiteral("Maintenance"), QStringLiteral("<p>Closed today.</p>")));
        else
            out = response("200 OK", page(memberTitle, QStringLiteral("<p>Welcome.</p>")));
    } else {
        out = response("200 OK", loginPage(QString()),
                       {"Set-Cookie: " + sessionCookie.toUtf8() + "; path=/; HttpOnly"});
    }
    socket->write(out);
    // Qt sends the bytes still waiting before it closes the connection, so the answer is not cut
    // off.
    socket->disconnectFromHost();
}

} // namespace qvl::test
