#pragma once
// A member web site for tests, on 127.0.0.1 at a port the system chooses
// (plain HTTP/1.1, one request per connection). Under its base address
// (baseUrl(), "http://127.0.0.1:<port>/member/") it serves the login page
// "login_ji.asp": a form with the action "login_ji.asp", the inputs
// "H_KA_CD" and "H_KA_PASS" and a <span> for the error text, and a session
// cookie. The form's POST gets the member page for the right credentials and
// the login page again, with the error text in its span, for wrong ones. It
// records every request it receives; nothing else is contacted.
//
// A site made with `tls` speaks HTTPS with the certificate of
// tests/fixtures/web (for 127.0.0.1), which no system trusts: trustCertificate()
// makes this process trust it until the site goes.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <memory>

class QTcpSocket;

namespace qvl::test {

class LocalWebSite : public QObject {
public:
    enum class Mode {
        Normal,
        // The login page's form has another action, so nothing matches.
        NoMatchingForm,
        // The right credentials get a page that is neither the member page
        // nor the login page.
        UnexpectedPage,
        // Requests are read and never answered.
        NeverAnswer,
        // The login page under the base address redirects to `redirectTo`
        // (an address on this site, served like the base address).
        Redirect,
    };

    struct Request {
        QByteArray method;
        QByteArray path; // with the query
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QByteArray header(const char *name) const { return headers.value(QByteArray(name).toLower()); }
        // A field of a URL-encoded body.
        QString formValue(const QString &name) const;
    };

    explicit LocalWebSite(bool tls = false);
    ~LocalWebSite() override;

    // Adds the site's certificate to the certificate authorities this process trusts.
    void trustCertificate();

    // "http://127.0.0.1:<port>/member/" ("https" with `tls`)
    QString baseUrl() const;
    QString origin() const;

    Mode mode = Mode::Normal;
    QString loginId = QStringLiteral("kx-user");
    QString password = QStringLiteral("s3cret pass");
    QString memberTitle = QStringLiteral("Member Service");
    QString loginTitle = QStringLiteral("Member Login");
    // The error text as the site writes it into the span (markup included).
    QString errorHtml = QStringLiteral("Login ID or password is <b>not correct</b> &amp; was refused.");
    QString sessionCookie = QStringLiteral("ASPSESSIONID=QVL42");
    QString redirectTo;

    QList<Request> requests;
    QList<Request> posts() const;

private:
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    QByteArray loginPage(const QString &error) const;

    void accept();

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    bool m_trusted = false;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace qvl::test
