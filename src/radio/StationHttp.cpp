/*
 * Writes the raw HTTP/1.0 request head for a station stream and parses a station's answer head.
 * Both accept the old ICY dialect. The parser returns nothing until a blank line has arrived, so a
 * caller can feed it growing bytes.
 */
#include "radio/StationHttp.h"

#include "base/Version.h"

#include <QList>
#include <QString>

using namespace Qt::StringLiterals;

QByteArray StationHttp::request(const QUrl& url, const RowStream& row, bool askTitles, Target target,
                                const QString& proxyUser, const QString& proxyPassword) {
    const int port = url.port();
    const QByteArray authority =
        url.host(QUrl::FullyEncoded).toLatin1() + (port >= 0 ? ':' + QByteArray::number(port) : QByteArray());
    QByteArray head = "GET ";
    if (target == Target::Absolute)
        head += url.scheme().toLatin1() + "://" + authority;
    head += url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (url.path().isEmpty())
        head += '/';
    head += " HTTP/1.0\r\nHost: " + authority + "\r\n";
    // Proxy credentials go only in the absolute form sent to an HTTP proxy, as Basic base64 of
    // "user:password".
    if (target == Target::Absolute && !proxyUser.isEmpty())
        head +=
            "Proxy-Authorization: Basic " + (proxyUser + u':' + proxyPassword).toUtf8().toBase64() + "\r\n";
    // The row's own User-Agent and Referer are sent only when the row's stream matches this URL,
    // as judged by isFor. Other hosts get the program's agent.
    const bool named = row.isFor(url);
    const QString agent = named && !row.headers.userAgent.isEmpty()
                              ? row.headers.userAgent
                              : u"Kvelto/"_s + QStringLiteral(KVELTO_VERSION);
    head += "User-Agent: " + agent.toUtf8() + "\r\n";
    if (named && !row.headers.referer.isEmpty())
        head += "Referer: " + row.headers.referer.toUtf8() + "\r\n";
    head += "Accept: */*\r\n";
    if (askTitles)
        head += "Icy-MetaData: 1\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

qint64 StationHttp::AnswerHead::length() const {
    bool ok = false;
    // A missing field gives an empty value, which fails the conversion and yields -1, as does a
    // negative length.
    const qint64 length = fields.value("content-length").toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

bool StationHttp::AnswerHead::isRedirect() const {
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return redirect && !fields.value("location").isEmpty();
}

std::optional<StationHttp::AnswerHead> StationHttp::readHead(QByteArrayView bytes) {
    // The first empty line ends the head, whichever way its lines end: audio after a head of bare
    // line feeds may hold CR LF CR LF of its own.
    qsizetype end = -1;
    qsizetype bodyAt = 0;
    // Example: "HTTP/1.0 200 OK\r\nA: b\r\n\r\n" finds its LF at 22 followed by CR LF, so bodyAt
    // is 25. The CR at 21 is then dropped from the head.
    for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', at + 1)) {
        if (at + 1 < bytes.size() && bytes[at + 1] == '\n') {
            end = at;
            bodyAt = at + 2;
            break;
        }
        if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') {
            end = at;
            bodyAt = at + 3;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;
    // Strips the CR before the final LF; the CRs on other lines are removed later by trimmed().
    if (end > 0 && bytes[end - 1] == '\r')
        --end;
    AnswerHead head;
    head.bodyAt = bodyAt;
    QList<QByteArray> lines = bytes.first(end).toByteArray().split('\n');
    const QList<QByteArray> status = lines.takeFirst().trimmed().split(' ');
    // A line such as "HTTP/1.1 200 OK" or "ICY 200 OK" is known. Anything else keeps status 0,
    // which callers treat as a refusal.
    head.known = status.size() >= 2 && (status[0] == "ICY" || status[0].startsWith("HTTP/1."));
    if (head.known)
        head.status = status[1].toInt();
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = line.first(colon).trimmed().toLower();
        // A repeated name keeps its first value.
        if (!head.fields.contains(name))
            head.fields.insert(name, line.sliced(colon + 1).trimmed());
    }
    return head;
}
