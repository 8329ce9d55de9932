#pragma once

#include "base/StreamHeaders.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QUrl>

#include <optional>

// What the program says and hears when it reads a station's or a channel's stream itself (the
// stream relay, the list check): a plain HTTP/1.0 request with the row's own headers, and the
// answers of old station servers too ("ICY 200 OK", header lines ended by LF alone).
namespace StationHttp {

// How the request names what it asks for: by its path to the station itself, or by its whole
// address to an HTTP proxy (with the proxy's user and password, when it wants them).
enum class Target { Origin, Absolute };

// The request for `url`. The row's User-Agent and Referer go only to the row's own stream (its
// host and port), the program's name otherwise; with `askTitles` the station is asked to put its
// titles on air into the audio (Icy-MetaData: 1).
[[nodiscard]] QByteArray request(const QUrl& url, const RowStream& row, bool askTitles,
                                 Target target = Target::Origin, const QString& proxyUser = {},
                                 const QString& proxyPassword = {});

struct AnswerHead {
    bool known = false;                   // the status line is ICY or HTTP/1.x
    int status = 0;                       // its code (0 where it is no number, or unknown)
    QHash<QByteArray, QByteArray> fields; // by lower-case name, the first of each name
    qsizetype bodyAt = 0;                 // where the body begins in the bytes read

    // Content-Length; -1 when there is none or it is no number.
    [[nodiscard]] qint64 length() const;
    // A redirect that names where to.
    [[nodiscard]] bool isRedirect() const;
};

// The head at the start of `bytes` (the status line, then header lines up to an empty one, its
// lines ended by CR LF or by LF alone: the first empty line ends it); nothing while its end has
// not come.
[[nodiscard]] std::optional<AnswerHead> readHead(QByteArrayView bytes);

} // namespace StationHttp
