#include "tv/ChannelCheck.h"

#include "net/NetworkRange.h"
#include "player/MediaAnswer.h"
#include "radio/StationHttp.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

struct ChannelCheck::Probe {
    int index = 0;
    RowStream stream;    // the row's stream: its headers go to its host alone
    bool inside = false; // the row itself names a host of the user's own network
    QUrl url;            // asked now
    QSslSocket* socket = nullptr;
    QTimer* deadline = nullptr;
    QByteArray head;
    bool headRead = false;
    int status = 0;
    QHash<QByteArray, QByteArray> fields; // the answer's header fields by their lower-case names
    qint64 length = -1;                   // the body's declared length; -1 when it runs to the end
    QByteArray body;
    int redirects = 0;
    int requests = 0;
    bool tlsFailed = false;
    bool atEntry = false; // asking a playlist's entry now, not the row's own address
};

namespace {

bool isWebAddress(const QUrl& url) {
    return url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s) &&
           !url.host().isEmpty();
}

// A host written as an address of the user's own machine or network (the name "localhost" too).
// Names are not resolved for this: it keeps a list or a redirect from the Internet from
// sending requests into the user's network by the plain means.
bool namesInside(const QUrl& url) {
    const QHostAddress literal(url.host());
    return url.host().compare(u"localhost"_s, Qt::CaseInsensitive) == 0 ||
           (!literal.isNull() && isInsideNetwork(literal));
}

QByteArray textStart(const QByteArray& body) {
    QByteArray text = body.startsWith("\xEF\xBB\xBF") ? body.sliced(3) : body;
    return text.trimmed().left(16).toLower();
}

enum class ListShape { None, M3u, Pls };

// Playlists the player opens: M3U (also HLS), PLS, and a bare list of addresses.
ListShape listShape(const QByteArray& body) {
    const QByteArray start = textStart(body);
    if (start.startsWith("#extm3u") || start.startsWith("#extinf") || start.startsWith("http://") ||
        start.startsWith("https://"))
        return ListShape::M3u;
    if (start.startsWith("[playlist]"))
        return ListShape::Pls;
    return ListShape::None;
}

// A playlist's first entry: the first line that is no directive (an HLS master's first
// variant, a media playlist's first segment), or a PLS list's File1. Empty when it has none.
QString firstEntry(const QByteArray& body, ListShape shape) {
    static const QRegularExpression plsFile(u"^file\\d+\\s*=\\s*(.+)$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QByteArray& rawLine : body.split('\n')) {
        QString line = QString::fromUtf8(rawLine).remove(QChar(0xFEFF)).trimmed();
        if (shape == ListShape::Pls) {
            if (const auto match = plsFile.match(line); match.hasMatch())
                return match.captured(1).trimmed();
        } else if (!line.isEmpty() && !line.startsWith(u'#')) {
            return line;
        }
    }
    return {};
}

CheckResult failureOf(QAbstractSocket::SocketError error, bool tlsFailed) {
    using Kind = CheckResult::Kind;
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return {Kind::NoHost};
    case QAbstractSocket::ConnectionRefusedError:
        return {Kind::Refused};
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return {Kind::Tls};
    case QAbstractSocket::SocketTimeoutError:
        return {Kind::Timeout};
    default:
        return {tlsFailed ? Kind::Tls : Kind::NoAnswer};
    }
}

} // namespace

CheckTarget CheckTarget::ofRow(const QString& rowText) {
    RowStream stream = RowStream::of(rowText);
    return {std::move(stream.address), std::move(stream.headers)};
}

ChannelCheck::ChannelCheck(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    m_options.jobs = std::max(1, m_options.jobs);
    m_proxy = m_options.proxyHost.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy)
                                            : QNetworkProxy(QNetworkProxy::HttpProxy, m_options.proxyHost,
                                                            static_cast<quint16>(m_options.proxyPort));
}

ChannelCheck::~ChannelCheck() {
    blockSignals(true);
    stopAll();
}

void ChannelCheck::start(const QList<CheckTarget>& targets) {
    cancel();
    m_targets = targets;
    m_results = QList<CheckResult>(targets.size());
    m_next = 0;
    m_done = 0;
    m_running = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_targets.isEmpty() && m_running) {
                m_running = false;
                emit finished();
            }
            startWaiting();
        },
        Qt::QueuedConnection);
}

void ChannelCheck::cancel() {
    if (!m_running)
        return;
    stopAll();
    m_running = false;
    emit finished();
}

void ChannelCheck::stopAll() {
    const auto probes = m_probes;
    m_probes.clear();
    for (const auto& probe : probes) {
        endProbe(*probe);
    }
}

void ChannelCheck::startWaiting() {
    while (m_running && m_probes.size() < m_options.jobs && m_next < m_targets.size())
        begin(m_next++);
}

void ChannelCheck::begin(int index) {
    const CheckTarget& target = m_targets[index];
    auto probe = std::make_shared<Probe>();
    probe->index = index;
    probe->stream = {target.address, target.headers};
    probe->inside = namesInside(target.address);
    m_probes.insert(index, probe);
    if (!isWebAddress(target.address)) {
        conclude(*probe, {CheckResult::Kind::NotChecked});
        return;
    }
    // The time counts for the address as a whole: a name that does not resolve, a server that
    // says nothing and a stream that trickles all end here.
    probe->deadline = new QTimer(this);
    probe->deadline->setSingleShot(true);
    connect(probe->deadline, &QTimer::timeout, this, [this, index] {
        if (const auto late = m_probes.value(index))
            conclude(*late, {CheckResult::Kind::Timeout});
    });
    probe->deadline->start(m_options.timeout);
    request(*probe, target.address);
}

void ChannelCheck::request(Probe& probe, const QUrl& url) {
    closeSocket(probe);
    probe.url = url;
    probe.head.clear();
    probe.headRead = false;
    probe.status = 0;
    probe.fields.clear();
    probe.length = -1;
    probe.body.clear();
    probe.tlsFailed = false;
    ++probe.requests;
    auto* socket = new QSslSocket(this);
    probe.socket = socket;
    // What the socket holds unread stays within what is read of an answer at all.
    socket->setReadBufferSize(readLimit);
    socket->setProxy(m_proxy);
    const int index = probe.index;
    const auto on = [this, index, socket](auto step) {
        return [this, index, socket, step](auto... arguments) {
            const auto found = m_probes.value(index);
            if (found && found->socket == socket)
                (this->*step)(*found, arguments...);
        };
    };
    const bool secure = url.scheme() == u"https"_s;
    connect(socket, secure ? &QSslSocket::encrypted : &QSslSocket::connected, this, on(&ChannelCheck::send));
    connect(socket, &QSslSocket::readyRead, this, on(&ChannelCheck::receive));
    connect(socket, &QSslSocket::disconnected, this, on(&ChannelCheck::endOfAnswer));
    connect(socket, &QSslSocket::errorOccurred, this, on(&ChannelCheck::socketFailed));
    connect(socket, &QSslSocket::sslErrors, this, [this, index, socket] {
        if (const auto found = m_probes.value(index); found && found->socket == socket)
            found->tlsFailed = true;
    });
    if (secure)
        socket->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
    else
        socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
}

void ChannelCheck::send(Probe& probe) {
    probe.socket->write(StationHttp::request(probe.url, probe.stream, false));
}

void ChannelCheck::receive(Probe& probe) {
    if (!probe.headRead && !readHead(probe))
        return;
    probe.body += probe.socket->read(readLimit - probe.body.size());
    const bool whole =
        probe.body.size() >= readLimit || (probe.length >= 0 && probe.body.size() >= probe.length);
    judge(probe, whole);
}

bool ChannelCheck::readHead(Probe& probe) {
    constexpr qsizetype headLimit = 16 * 1024;
    probe.head += probe.socket->read(headLimit + 4 - probe.head.size());
    std::optional<StationHttp::AnswerHead> answer = StationHttp::readHead(probe.head);
    if (!answer) {
        if (probe.head.size() > headLimit)
            conclude(probe, {CheckResult::Kind::NoAnswer});
        return false;
    }
    // Old radio servers answer "ICY 200 OK".
    if (!answer->known) {
        conclude(probe, {CheckResult::Kind::NoAnswer});
        return false;
    }
    const bool redirect = answer->isRedirect();
    probe.status = answer->status;
    probe.length = answer->length();
    probe.fields = std::move(answer->fields);
    probe.headRead = true;
    probe.body = probe.head.sliced(answer->bodyAt).left(readLimit);
    if (redirect) {
        ++probe.redirects;
        follow(probe, probe.url.resolved(QUrl::fromEncoded(probe.fields.value("location"))), Hop::Redirect);
        return false;
    }
    if (probe.status < 200 || probe.status >= 300) {
        conclude(probe, {CheckResult::Kind::Http, probe.status});
        return false;
    }
    return true;
}

void ChannelCheck::endOfAnswer(Probe& probe) {
    // The server closed: what has come is the whole answer, or there was none.
    const int index = probe.index;
    QSslSocket* socket = probe.socket;
    if (socket->bytesAvailable() > 0)
        receive(probe);
    const auto found = m_probes.value(index);
    if (!found || found->socket != socket)
        return; // the answer said enough already
    if (!found->headRead)
        conclude(*found, {found->tlsFailed ? CheckResult::Kind::Tls : CheckResult::Kind::NoAnswer});
    else
        judge(*found, true);
}

void ChannelCheck::socketFailed(Probe& probe, QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) {
        endOfAnswer(probe);
        return;
    }
    conclude(probe, failureOf(error, probe.tlsFailed));
}

void ChannelCheck::judge(Probe& probe, bool whole) {
    const QByteArray& body = probe.body;
    if (!whole && body.size() < MediaAnswer::headBytes)
        return;
    if (const ListShape shape = listShape(body); shape != ListShape::None) {
        if (!whole)
            return; // its first entry may come further down
        const QString entry = firstEntry(body, shape);
        if (entry.isEmpty() || probe.requests >= maxRequests) {
            conclude(probe, {CheckResult::Kind::NotMedia});
            return;
        }
        follow(probe, probe.url.resolved(QUrl(entry)), Hop::ListEntry);
        return;
    }
    const bool media = !body.isEmpty() && MediaAnswer::isPlayable(body.left(MediaAnswer::headBytes),
                                                                  probe.fields.value("content-type"));
    conclude(probe, {media ? CheckResult::Kind::Ok : CheckResult::Kind::NotMedia});
}

void ChannelCheck::follow(Probe& probe, const QUrl& next, Hop hop) {
    if (!isWebAddress(next)) {
        // A list's entry of another protocol (rtmp, udp …) cannot be asked here; a redirect
        // there is no answer of a web server.
        conclude(probe,
                 {hop == Hop::ListEntry ? CheckResult::Kind::NotChecked : CheckResult::Kind::NoAnswer});
        return;
    }
    if (probe.redirects > maxRedirects || (namesInside(next) && !probe.inside)) {
        conclude(probe, {CheckResult::Kind::NoAnswer});
        return;
    }
    if (hop == Hop::ListEntry)
        probe.atEntry = true;
    request(probe, next);
}

void ChannelCheck::closeSocket(Probe& probe) {
    if (QSslSocket* socket = std::exchange(probe.socket, nullptr)) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort(); // the connection ends now, before another one may open
        socket->deleteLater();
    }
}

void ChannelCheck::endProbe(Probe& probe) {
    closeSocket(probe);
    if (QTimer* deadline = std::exchange(probe.deadline, nullptr)) {
        deadline->stop();
        deadline->deleteLater();
    }
}

void ChannelCheck::conclude(Probe& probe, CheckResult result) {
    const int index = probe.index;
    result.ofEntry = result.failed() && probe.atEntry;
    endProbe(probe);
    m_probes.remove(index); // `probe` is gone from here on
    m_results[index] = result;
    ++m_done;
    emit checked(index, result);
    emit progress(m_done, static_cast<int>(m_targets.size()));
    if (m_done == m_targets.size()) {
        m_running = false;
        emit finished();
        return;
    }
    // The next address starts from the event loop, after this one's connection has been let go.
    QMetaObject::invokeMethod(this, &ChannelCheck::startWaiting, Qt::QueuedConnection);
}
