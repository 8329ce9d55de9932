#pragma once

#include <QAbstractSocket>
#include <QDnsLookup>
#include <QNetworkReply>
#include <QString>

// Why an exchange over the network failed, as a short Russian reason for a box, a status line
// or a window line ("узел не найден", "соединение отклонено", "сервер ответил ошибкой: HTTP 404").
// Qt's own texts (errorString()) are English and name Qt's internals; the user sees these
// instead. The page fetcher keeps the socket library's wording that its messages always had.

// An answer that is not the one asked for: an error status (400 or more) or another unexpected one.
[[nodiscard]] QString httpStatusReason(int status);
// A reply's error; the HTTP status, when the server sent one, gives the detail.
[[nodiscard]] QString networkReason(QNetworkReply::NetworkError error, int httpStatus = 0);
[[nodiscard]] QString networkReason(const QNetworkReply& reply);
[[nodiscard]] QString socketReason(QAbstractSocket::SocketError error);
[[nodiscard]] QString dnsReason(QDnsLookup::Error error);
