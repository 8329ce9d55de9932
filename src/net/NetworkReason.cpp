/*
 * Turns Qt's network-reply, socket and DNS error codes into short Russian reasons for messages.
 * Wordings shared by several codes are kept in helper functions, so the same failure reads alike
 * whichever API reports it. For the reply and DNS codes, an empty reason stands for no error.
 */
#include "net/NetworkReason.h"

using namespace Qt::StringLiterals;

namespace {

// The reasons several of Qt's errors share.
QString netReasonHostNotFound() {
    return u"узел не найден"_s;
}
QString netReasonRefused() {
    return u"соединение отклонено"_s;
}
QString netReasonTimedOut() {
    return u"время ожидания истекло"_s;
}
QString netReasonClosed() {
    return u"сервер закрыл соединение"_s;
}
QString netReasonTls() {
    return u"ошибка TLS"_s;
}
QString netReasonProxyRefused() {
    return u"прокси отказал"_s;
}
QString netReasonProxyNotFound() {
    return u"прокси не найден"_s;
}
QString netReasonProxyPassword() {
    return u"прокси требует имя и пароль"_s;
}
QString netReasonOffline() {
    return u"сеть недоступна"_s;
}
QString netReasonSomeNetwork() {
    return u"ошибка сети"_s;
}

} // namespace

// A status of 400 or above reads as a server error; anything lower reads as an unexpected answer.
// For example, 404 gives the error wording and 304 gives the unexpected one.
QString httpStatusReason(int status) {
    if (status >= 400)
        return u"сервер ответил ошибкой: HTTP %1"_s.arg(status);
    return u"неожиданный ответ сервера: HTTP %1"_s.arg(status);
}

// Transport and proxy errors get fixed reasons. Every code not listed, which includes the content
// and server errors, falls through to the HTTP status.
QString networkReason(QNetworkReply::NetworkError error, int httpStatus) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::NoError:
        return {};
    case E::HostNotFoundError:
        return netReasonHostNotFound();
    case E::ConnectionRefusedError:
        return netReasonRefused();
    case E::TimeoutError:
        return netReasonTimedOut();
    case E::RemoteHostClosedError:
        return netReasonClosed();
    case E::OperationCanceledError:
        return u"запрос прерван"_s;
    case E::SslHandshakeFailedError:
        return netReasonTls();
    // These three codes all mean that the network itself is unavailable, so they share one reason.
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
        return netReasonOffline();
    case E::TooManyRedirectsError:
        return u"слишком много перенаправлений"_s;
    case E::InsecureRedirectError:
        return u"перенаправление с https на http"_s;
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::UnknownProxyError:
        return netReasonProxyRefused();
    case E::ProxyNotFoundError:
        return netReasonProxyNotFound();
    case E::ProxyTimeoutError:
        return u"прокси не отвечает"_s;
    case E::ProxyAuthenticationRequiredError:
        return netReasonProxyPassword();
    case E::ProtocolUnknownError:
        return u"адрес не http и не https"_s;
    case E::ProtocolInvalidOperationError:
    case E::ProtocolFailure:
        return u"ответ сервера не по протоколу"_s;
    case E::UnknownNetworkError:
        return netReasonSomeNetwork();
    default:
        break;
    }
    // What remains are the server's refusals (403, 404, 500 …): its status says it best.
    if (httpStatus >= 400)
        return httpStatusReason(httpStatus);
    return u"сервер отказал"_s;
}

// A missing status attribute turns into 0 through toInt, so such errors read as the generic
// refusal.
QString networkReason(const QNetworkReply& reply) {
    return networkReason(reply.error(), reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

// This switch has no empty result: every unlisted code, unknown ones included, gives the generic
// network reason.
QString socketReason(QAbstractSocket::SocketError error) {
    using E = QAbstractSocket::SocketError;
    switch (error) {
    case E::HostNotFoundError:
        return netReasonHostNotFound();
    case E::ConnectionRefusedError:
        return netReasonRefused();
    case E::SocketTimeoutError:
        return netReasonTimedOut();
    case E::RemoteHostClosedError:
        return netReasonClosed();
    case E::SslHandshakeFailedError:
    case E::SslInternalError:
    case E::SslInvalidUserDataError:
        return netReasonTls();
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyProtocolError:
        return netReasonProxyRefused();
    case E::ProxyNotFoundError:
        return netReasonProxyNotFound();
    case E::ProxyConnectionTimeoutError:
        return u"прокси не отвечает"_s;
    case E::ProxyAuthenticationRequiredError:
        return netReasonProxyPassword();
    case E::NetworkError:
    case E::TemporaryError:
        return netReasonOffline();
    case E::SocketAccessError:
    case E::SocketResourceError:
        return u"соединение не открывается"_s;
    default:
        return netReasonSomeNetwork();
    }
}

// Any DNS code not listed here gives the generic DNS reason.
QString dnsReason(QDnsLookup::Error error) {
    using E = QDnsLookup::Error;
    switch (error) {
    case E::NoError:
        return {};
    case E::NotFoundError:
        return netReasonHostNotFound();
    case E::ServerFailureError:
    case E::ServerRefusedError:
        return u"DNS-сервер отказал"_s;
    case E::OperationCancelledError:
        return u"запрос прерван"_s;
    case E::ResolverError:
        return u"DNS недоступен"_s;
    case E::InvalidReplyError:
        return u"неверный ответ DNS"_s;
    default:
        return u"ошибка DNS"_s;
    }
}
