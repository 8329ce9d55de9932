/*
 * Builds the HTTP/1.0 GET that opens a station's stream and parses the head of the server's
 * answer. request() writes the request line and fields, taking the row's Referer and User-Agent
 * only when the row's stream is on the requested host and port. readHead() waits for a whole head,
 * reads an HTTP/1.x or ICY status line and keeps each field under its lower-cased name. length()
 * and isRedirect() then read those fields.
 */
#include "base/StationHttp.h"

#include "base/Version.h"

#include <QList>
#include <QString>

using namespace Qt::StringLiterals;

QByteArray StationHttp::request(const QUrl& url, const RowStream& row, bool askTitles) {
    const int port = url.port();
    QByteArray head =
        "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (url.path().isEmpty())
        head += '/';
    // url.port() is -1 when the address names no port; the Host field then carries the host alone.
    head += " HTTP/1.0\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1() +
            (port >= 0 ? ':' + QByteArray::number(port) : QByteArray()) + "\r\n";
    // A redirect to another host gets the default User-Agent and no Referer, since the row's
    // headers belong to its own stream.
    const bool named = row.isFor(url);
    const QString agent = named && !row.headers.userAgent.isEmpty()
                              ? row.headers.userAgent
                              : u"Kvelto/"_s + QStringLiteral(KVELTO_VERSION);
    head += "User-Agent: " + agent.toUtf8() + "\r\n";
    if (named && !row.headers.referer.isEmpty())
        head += "Referer: " + row.headers.referer.toUtf8() + "\r\n";
    head += "Accept: */*\r\n";
    // Asks an ICY server to put stream titles between the audio blocks.
    if (askTitles)
        head += "Icy-MetaData: 1\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

qint64 StationHttp::AnswerHead::length() const {
    bool ok = false;
    const qint64 length = fields.value("content-length").toLongLong(&ok);
    // A missing, unparsable or negative Content-Length all give -1.
    return ok && length >= 0 ? length : -1;
}

bool StationHttp::AnswerHead::isRedirect() const {
    // A redirect status counts only with a Location to go to.
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return redirect && !fields.value("location").isEmpty();
}

std::optional<StationHttp::AnswerHead> StationHttp::readHead(QByteArrayView bytes) {
    qsizetype end = bytes.indexOf("\r\n\r\n");
    qsizetype bodyAt = end + 4;
    // A head ended by bare LFs is taken only when no CRLF blank line is found; bodyAt skips the
    // separator's 4 or 2 bytes.
    if (end < 0 && (end = bytes.indexOf("\n\n")) >= 0)
        bodyAt = end + 2;
    // No blank line yet: the head is not whole.
    if (end < 0)
        return std::nullopt;
    AnswerHead head;
    head.bodyAt = bodyAt;
    // Splitting at '\n' leaves a trailing '\r' on each line; the trims below remove it.
    QList<QByteArray> lines = bytes.first(end).toByteArray().split('\n');
    const QList<QByteArray> status = lines.takeFirst().trimmed().split(' ');
    // The status line needs at least a protocol and a code; otherwise the head is not known and
    // status is left unset.
    head.known = status.size() >= 2 && (status[0] == "ICY" || status[0].startsWith("HTTP/1."));
    if (head.known)
        head.status = status[1].toInt();
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or with nothing before it, carry no field name.
        if (colon <= 0)
            continue;
        const QByteArray name = line.first(colon).trimmed().toLower();
        // Of repeated fields, the first one kept wins.
        if (!head.fields.contains(name))
            head.fields.insert(name, line.sliced(colon + 1).trimmed());
    }
    return head;
}
