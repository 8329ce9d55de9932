/*
 * Checks how Qt's reply, socket and DNS failures are turned into short Russian reasons, first from
 * a table of codes and then from real failures on this machine. Each table row holds one reason
 * with the reply error, HTTP status, socket error and DNS error that should all yield it. Absent
 * fields are skipped, so a row tests one, two or three of the functions. The second test provokes
 * a refused connection and HTTP errors from a local server, and expects the same texts the table
 * gives.
 */
#include "net/NetworkReason.h"
#include "support/LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A port on this machine where nothing listens any more.
quint16 closedLoopbackPort() {
    // With no port given, listen picks a free one. The server is destroyed on return, so that port
    // refuses connections afterwards.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

QString reasonOfGet(QNetworkAccessManager& network, const QString& address) {
    // The unique_ptr deletes the reply when the function returns. qWaitFor runs the event loop for
    // up to 10 s, and a reply still unfinished then yields a placeholder that fails the comparison
    // instead of hanging.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return u"(no answer)"_s;
    return networkReason(*reply);
}

} // namespace

TEST(NetworkReason, NamesEachOfQtsFailuresInShortRussian) {
    using R = QNetworkReply::NetworkError;
    using S = QAbstractSocket::SocketError;
    using D = QDnsLookup::Error;
    // The fields are filled in order, so a row that stops early leaves the status 0 and the socket
    // and DNS errors absent.
    const struct {
        QString reason;
        std::optional<R> reply;
        int status = 0;
        std::optional<S> socket = {};
        std::optional<D> dns = {};
    } cases[] = {
        {u"узел не найден"_s, R::HostNotFoundError, 0, S::HostNotFoundError, D::NotFoundError},
        {u"соединение отклонено"_s, R::ConnectionRefusedError, 0, S::ConnectionRefusedError},
        {u"время ожидания истекло"_s, R::TimeoutError, 0, S::SocketTimeoutError},
        {u"ошибка TLS"_s, R::SslHandshakeFailedError, 0, S::SslHandshakeFailedError},
        {u"ошибка TLS"_s, {}, 0, S::SslInternalError},
        {u"прокси отказал"_s, R::ProxyConnectionRefusedError, 0, S::ProxyConnectionRefusedError},
        {u"прокси отказал"_s, R::ProxyConnectionClosedError, 0, S::ProxyConnectionClosedError},
        {u"прокси не найден"_s, R::ProxyNotFoundError, 0, S::ProxyNotFoundError},
        {u"прокси требует имя и пароль"_s, R::ProxyAuthenticationRequiredError, 407,
         S::ProxyAuthenticationRequiredError},
        {u"сервер закрыл соединение"_s, R::RemoteHostClosedError, 0, S::RemoteHostClosedError},
        {u"сеть недоступна"_s, R::TemporaryNetworkFailureError, 0, S::NetworkError},
        {u"запрос прерван"_s, R::OperationCanceledError, 0, {}, D::OperationCancelledError},
        {u"слишком много перенаправлений"_s, R::TooManyRedirectsError},
        // The server's refusals keep their status as the detail.
        {u"сервер ответил ошибкой: HTTP 404"_s, R::ContentNotFoundError, 404},
        {u"сервер ответил ошибкой: HTTP 403"_s, R::ContentAccessDenied, 403},
        {u"сервер ответил ошибкой: HTTP 503"_s, R::ServiceUnavailableError, 503},
        {u"сервер ответил ошибкой: HTTP 418"_s, R::UnknownContentError, 418},
        {u"сервер отказал"_s, R::ContentNotFoundError, 0},
        {u"ошибка сети"_s, R::UnknownNetworkError, 0, S::UnknownSocketError},
        {u"DNS-сервер отказал"_s, {}, 0, {}, D::ServerFailureError},
        {u"DNS недоступен"_s, {}, 0, {}, D::ResolverError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        if (c.reply) {
            // The numeric code is printed on a mismatch, since the enum itself does not print
            // readably.
            EXPECT_EQ(networkReason(*c.reply, c.status), c.reason) << int(*c.reply);
        }
        if (c.socket) {
            EXPECT_EQ(socketReason(*c.socket), c.reason) << int(*c.socket);
        }
        if (c.dns) {
            EXPECT_EQ(dnsReason(*c.dns), c.reason) << int(*c.dns);
        }
    }
    // Nothing failed, nothing to say.
    EXPECT_EQ(networkReason(R::NoError), QString());
    // A DNS lookup with no error also gives no reason.
    EXPECT_EQ(dnsReason(D::NoError), QString());
    // An answer that is no error yet not the one asked for.
    EXPECT_EQ(httpStatusReason(204), u"неожиданный ответ сервера: HTTP 204"_s);
}

// What Qt reports for real refusals on this machine reads the same.
TEST(NetworkReason, ReadsQtsRealFailuresOnThisMachine) {
    // The same closed port is used twice: once through the network manager and once through a raw
    // socket. Both must read as a refused connection.
    const quint16 closed = closedLoopbackPort();
    QNetworkAccessManager network;
    // With no proxy, the request goes straight to loopback, so a system proxy cannot turn the
    // refusal into a proxy error.
    network.setProxy(QNetworkProxy::NoProxy);
    EXPECT_EQ(reasonOfGet(network, u"http://127.0.0.1:%1/"_s.arg(closed)), u"соединение отклонено"_s);
    LoopbackHttpServer server;
    // Only "/gone" is routed; "/missing" is expected to come back as a 404.
    server.routeRaw("/gone", "HTTP/1.1 410 Gone\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(reasonOfGet(network, server.url(u"/missing"_s)), u"сервер ответил ошибкой: HTTP 404"_s);
    EXPECT_EQ(reasonOfGet(network, server.url(u"/gone"_s)), u"сервер ответил ошибкой: HTTP 410"_s);

    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress::LocalHost, closed);
    // The connection is refused, so waitForConnected returns false and error() holds the socket's
    // reason.
    EXPECT_FALSE(socket.waitForConnected(10000));
    EXPECT_EQ(socketReason(socket.error()), u"соединение отклонено"_s);
}
