/*
 * Fetches pages and files over HTTP or HTTPS synchronously on the calling thread. download()
 * follows redirects and calls exchange() once per hop. exchange() builds the request head and
 * sends it on the connection that connectionFor() returns. connectionFor() reuses the single kept
 * connection when its key and state allow, or else opens a new one directly, through the proxy, or
 * through a tunnel. Cookies from every answer go into m_cookies and are sent back on later
 * requests. m_busy bars a second Get while one is under way, and m_deadline bounds the whole Get,
 * redirects included.
 */
#include "net/PageFetcher.h"

#include "base/Failure.h"
#include "net/CharsetDecoder.h"
#include "net/HttpAddress.h"
#include "net/HttpConnection.h"

#include <QFile>
#include <QUrl>

#include <boost/asio/ssl/context.hpp>

using namespace Qt::StringLiterals;

namespace {

constexpr char userAgent[] = "Mozilla/3.0 (compatible; Indy Library)";

// A plain request through a proxy names the whole address, because the proxy must know where to
// go; direct requests and requests in a tunnel name only the target. Cookie2 is sent only together
// with a Cookie line.
QByteArray requestHead(const HttpAddress& address, bool absoluteTarget, const QByteArray& cookies) {
    QByteArray head;
    head.reserve(256 + cookies.size());
    head += "GET " + (absoluteTarget ? address.absoluteTarget() : address.target()) + " HTTP/1.1\r\n";
    head += "Content-Type: text/html\r\n";
    head += "Host: " + address.hostHeader() + "\r\n";
    head += "Accept: text/html, */*\r\n";
    head += "Accept-Encoding: identity\r\n";
    head += QByteArray("User-Agent: ") + userAgent + "\r\n";
    if (!cookies.isEmpty()) {
        head += "Cookie: " + cookies + "\r\n";
        head += "Cookie2: $Version=\"1\"\r\n";
    }
    head += "\r\n";
    return head;
}

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// 300, 304 and 305 are not listed, so they reach isSuccess in download() and fail with their
// status line.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Returns the first matching header, with the name compared case-insensitively; a missing header
// and an empty value both give an empty array.
QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const char* wanted) {
    for (const auto& [name, value] : headers)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Where a redirect leads: Location resolved against the address that answered.
// Servers put raw UTF-8 (or, rarely, Latin-1) into Location; both are read.
QString redirectTarget(const HttpAddress& from, const QByteArray& location) {
    // Latin-1 maps every byte to one character, so it is the fallback that cannot fail.
    const QString text =
        QByteArrayView(location).isValidUtf8() ? QString::fromUtf8(location) : QString::fromLatin1(location);
    const QUrl relative(text, QUrl::TolerantMode);
    const QUrl base = QUrl::fromEncoded(from.absoluteTarget(), QUrl::TolerantMode);
    const QUrl target = base.resolved(relative);
    // A target with no host, such as a file: address, is refused here rather than being sent on.
    if (!relative.isValid() || !target.isValid() || target.host().isEmpty())
        throw Failure(u"The server redirected to an unusable address \"%1\"."_s.arg(text));
    return target.toString(QUrl::FullyEncoded);
}

} // namespace

PageFetcher::PageFetcher() = default;
PageFetcher::~PageFetcher() = default;

// The connection took its timeouts when it was built, so it is dropped for the next Get to open
// one with the new values.
void PageFetcher::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds silence) {
    m_connectTimeout = connect;
    m_silenceTimeout = silence;
    m_connection.reset();
}

// The TLS context reads its CA files only once, and a live connection holds the old context, so
// both are dropped.
void PageFetcher::setExtraCaFile(const QString& path) {
    m_extraCaFile = path;
    m_tlsContext.reset();
    m_connection.reset();
}

// Built lazily and stored only after it succeeds, so a failed read of the extra file throws and
// the next call tries again.
boost::asio::ssl::context& PageFetcher::tlsContext() {
    if (!m_tlsContext) {
        auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
        boost::system::error_code ec;
        context->set_default_verify_paths(ec);
        if (!m_extraCaFile.isEmpty()) {
            context->load_verify_file(QFile::encodeName(m_extraCaFile).toStdString(), ec);
            if (ec)
                throw Failure(u"The certificate file %1 could not be read."_s.arg(m_extraCaFile));
        }
        m_tlsContext = std::move(context);
    }
    return *m_tlsContext;
}

// The key changes with the proxy's host or port, so a change to the proxy settings forces a new
// connection on the next Get.
HttpConnection& PageFetcher::connectionFor(const HttpAddress& address, bool viaProxy) {
    const QByteArray proxy = HttpAddress::wireHost(m_proxyServer.trimmed());
    // What the connection leads to: the host itself, the proxy, or a tunnel through it.
    QByteArray key;
    if (!viaProxy)
        key = address.scheme() + "://" + address.authority();
    else if (address.isTls())
        key = "tunnel " + proxy + ':' + QByteArray::number(m_proxyPort) + " to " + address.authority();
    else
        key = "proxy " + proxy + ':' + QByteArray::number(m_proxyPort);

    // A kept connection is used only when it leads to the same place and reports that it is still
    // reusable and not stale.
    if (m_connection && (key != m_connectionKey || !m_connection->isReusable() || m_connection->isStale()))
        m_connection.reset();
    if (m_connection) {
        // The deadline and the wait callback belong to the current Get, so a reused connection is
        // given them afresh.
        m_connection->setDeadline(m_deadline, m_totalTimeout);
        m_connection->setKeepWaiting(m_keepWaiting);
        return *m_connection;
    }

    auto connection = std::make_unique<HttpConnection>(m_connectTimeout, m_silenceTimeout);
    connection->setDeadline(m_deadline, m_totalTimeout);
    connection->setKeepWaiting(m_keepWaiting);
    // Through a proxy, TLS runs inside the tunnel, and it is started with the target's host, not
    // the proxy's.
    if (viaProxy) {
        connection->connect(proxy, m_proxyPort);
        if (address.isTls())
            connection->openTunnel(address.authority(), userAgent);
    } else {
        connection->connect(address.host(), address.port());
    }
    if (address.isTls())
        connection->startTls(tlsContext(), address.host());
    // Stored only after every step has succeeded; if a step throws, the half-opened connection is
    // destroyed with the local pointer.
    m_connection = std::move(connection);
    m_connectionKey = key;
    return *m_connection;
}

QString PageFetcher::get(const QString& address) {
    return fetch(address).text;
}

FetchedPage PageFetcher::fetch(const QString& address) {
    const auto [answer, from] = download(address);
    // 204 carries no body, so the page is empty instead of being decoded.
    if (answer.status == 204)
        return {QString(), from};
    return {CharsetDecoder::decode(answer.body, headerValue(answer.headers, "content-type")), from};
}

FetchedFile PageFetcher::fetchFile(const QString& address) {
    const auto [answer, from] = download(address);
    return {answer.status == 204 ? QByteArray() : answer.body, from};
}

std::pair<HttpAnswer, QString> PageFetcher::download(const QString& address) {
    // The wait callback may run other code of the program; none of it may start a second
    // Get on the connection this one is using.
    if (m_busy)
        throw Failure(u"Another download is under way."_s);
    m_busy = true;
    // The guard's destructor clears m_busy on every way out of download(), thrown failures
    // included.
    const struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{m_busy};
    // Set once per Get, so every redirect hop shares the same total time.
    m_deadline = std::chrono::steady_clock::now() + m_totalTimeout;
    QString current = address;
    // With maxRedirects at 10, the eleventh redirect answer arrives when redirects is 10 and fails
    // the Get, so ten redirects are followed.
    for (int redirects = 0;; ++redirects) {
        const HttpAddress target = HttpAddress::parse(current);
        HttpAnswer answer = exchange(target);
        const QString statusLine = QString::fromLatin1(answer.statusLine);
        if (!answer.status)
            throw Failure(statusLine);
        // Cookies are kept from redirect answers too, before the status is judged, so the next hop
        // receives them.
        m_cookies.storeFromAnswer(answer.headers, target.url());
        const int status = *answer.status;
        if (isRedirect(status)) {
            // Without a Location there is nowhere to go: the status line says what happened.
            if (const QByteArray location = headerValue(answer.headers, "location").trimmed();
                !location.isEmpty()) {
                if (redirects == maxRedirects)
                    throw Failure(u"Too many redirects."_s);
                current = redirectTarget(target, location);
                continue;
            }
        }
        if (!isSuccess(status))
            throw Failure(statusLine);
        // A broken body counts only once the status is a success.
        if (answer.bodyFailure)
            throw Failure(*answer.bodyFailure);
        // The address returned is the last hop's, not necessarily the one asked for.
        return {std::move(answer), current};
    }
}

HttpAnswer PageFetcher::exchange(const HttpAddress& target) {
    // The proxy setting is read afresh on every hop.
    const bool viaProxy = !m_proxyServer.trimmed().isEmpty();
    // A zero port fails before any request head is built, and the kept connection is dropped.
    if ((viaProxy ? m_proxyPort : target.port()) == 0) {
        m_connection.reset();
        throw Failure(QString());
    }

    const QByteArray head =
        requestHead(target, viaProxy && !target.isTls(), m_cookies.cookieHeader(target.url()));
    HttpAnswer answer;
    try {
        answer = connectionFor(target, viaProxy).exchange(head);
    } catch (const Failure&) {
        m_connection.reset();
        throw;
    }
    // A connection that cannot take another request is dropped at once instead of waiting for
    // connectionFor() to drop it.
    if (!m_connection->isReusable())
        m_connection.reset();
    return answer;
}
