#include "player/MediaReader.h"

#include "base/RussianLocale.h"
#include "net/NetworkReason.h"
#include "net/PlaybackProxy.h"
#include "player/MediaAnswer.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

using namespace Qt::StringLiterals;

struct MediaReader::Read {
    int number = 0;
    QUrl url;
    bool text = false;
    bool key = false; // an encrypted stream's AES-128 key: sixteen bytes of anything
    qint64 from = -1;
    qint64 to = -1;
    qint64 wanted = 0;
    qint64 cap = 0;
    QNetworkReply* reply = nullptr;
    QTimer* silence = nullptr;
    QByteArray head;
    bool headChecked = false;
    QByteArray held;
    qint64 received = 0;
    bool active = false;
    bool ended = false;
    bool announced = false;
    QString error;
    int status = 0;
    QString type;
    bool inside = false;           // the address now being read is inside the user's network
    int hops = 0;                  // redirects followed
    QList<QHostAddress> addresses; // where the check found the host, tried in turn
    qsizetype addressAt = 0;
};

MediaReader::MediaReader(QObject* parent) : QObject(parent) {
    // The view's own way to the network, never the proxy of the program's downloads.
    m_network.setProxyFactory(new PlaybackProxy::Factory);
}

MediaReader::~MediaReader() {
    blockSignals(true); // the channel that would carry them may be gone already
    endPage();
}

void MediaReader::startPage(const QString& rowText) {
    endPage();
    m_access.startPage(rowText);
}

void MediaReader::endPage() {
    const auto reads = m_reads;
    for (const auto& read : reads)
        finish(*read, u"the page was left"_s);
    m_reads.clear();
    m_waiting.clear();
    m_access.endPage();
}

int MediaReader::open(const QString& address, const QVariantMap& options) {
    auto read = std::make_shared<Read>();
    read->number = ++m_lastRead;
    read->url = QUrl(address, QUrl::TolerantMode);
    read->text = options.value(u"text"_s).toBool();
    read->key = options.value(u"key"_s).toBool();
    read->from = options.value(u"from"_s, -1).toLongLong();
    read->to = options.value(u"to"_s, -1).toLongLong();
    read->wanted = std::max<qint64>(0, options.value(u"wanted"_s, 0).toLongLong());
    read->cap = read->text ? m_limits.textAnswer : m_limits.mediaAnswer;
    if (read->wanted > 0)
        read->cap = std::min(read->cap, read->wanted);
    m_reads.insert(read->number, read);
    m_waiting.append(read->number);
    startWaiting();
    return read->number;
}

void MediaReader::startWaiting() {
    while (m_active < m_limits.readersAtOnce && !m_waiting.isEmpty()) {
        const auto read = m_reads.value(m_waiting.takeFirst());
        if (read && !read->ended)
            begin(*read);
    }
}

void MediaReader::begin(Read& read) {
    read.active = true;
    ++m_active;
    std::weak_ptr<Read> weak = m_reads.value(read.number);
    // The time without a byte counts from here: a name that does not resolve, a server that
    // says nothing, and a piece that nobody takes all end the read.
    read.silence = new QTimer(this);
    read.silence->setSingleShot(true);
    read.silence->setInterval(m_limits.silence);
    read.silence->start();
    connect(read.silence, &QTimer::timeout, this, [this, weak] {
        if (const auto read = weak.lock())
            finish(*read, u"no answer for %1 s"_s.arg(m_limits.silence.count() / 1000.0));
    });
    m_access.check(read.url, this,
                   [this, weak](const QString& refusal, bool inside, const QList<QHostAddress>& addresses) {
                       const auto read = weak.lock();
                       if (!read || read->ended)
                           return;
                       read->inside = inside;
                       read->addresses = addresses;
                       read->addressAt = 0;
                       if (refusal.isEmpty())
                           request(*read);
                       else
                           finish(*read, refusal);
                   });
}

void MediaReader::request(Read& read) {
    // Straight to an address the check found: the name looked up again could answer another one,
    // inside the user's network (DNS rebinding). The name still goes as the Host and to TLS
    // (its name and certificate). Through a proxy, the proxy connects.
    QUrl connectTo = read.url;
    if (read.addressAt < read.addresses.size() && !read.addresses[read.addressAt].isNull() &&
        QHostAddress(read.url.host()).isNull() &&
        PlaybackProxy::forAddress(read.url).type() == QNetworkProxy::NoProxy)
        connectTo.setHost(read.addresses[read.addressAt].toString());
    QNetworkRequest request(connectTo);
    if (connectTo != read.url) {
        const int port = read.url.port();
        request.setRawHeader("Host", read.url.host(QUrl::FullyEncoded).toLatin1() +
                                         (port >= 0 ? ':' + QByteArray::number(port) : QByteArray()));
        request.setPeerVerifyName(read.url.host());
    }
    // Each hop of a redirect is asked here, once, after its check: the network's own following
    // of checked redirects asked a chain's later hops more than once.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "*/*");
    // Otherwise the network names the system's language, or "en,*" when it has none.
    request.setRawHeader("Accept-Language", RussianLocale::acceptLanguage);
    if (m_access.rowStream().isFor(read.url)) {
        if (!m_access.rowStream().headers.referer.isEmpty())
            request.setRawHeader("Referer", m_access.rowStream().headers.referer.toUtf8());
        if (!m_access.rowStream().headers.userAgent.isEmpty())
            request.setRawHeader("User-Agent", m_access.rowStream().headers.userAgent.toUtf8());
    }
    if (read.from >= 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(read.from) + '-' +
                                          (read.to >= 0 ? QByteArray::number(read.to) : QByteArray()));
    QNetworkReply* reply = m_network.get(request);
    read.reply = reply;
    // The network's own buffer stays small: what the script has not taken waits on the socket.
    reply->setReadBufferSize(m_limits.piece);
    read.silence->start();

    std::weak_ptr<Read> weak = m_reads.value(read.number);
    connect(reply, &QNetworkReply::readyRead, this, [this, weak] {
        if (const auto read = weak.lock())
            drain(*read);
    });
    connect(reply, &QNetworkReply::finished, this, [this, weak] {
        if (const auto read = weak.lock())
            drain(*read);
    });
}

void MediaReader::follow(Read& read, const QUrl& target) {
    if (QNetworkReply* reply = std::exchange(read.reply, nullptr)) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    if (++read.hops > m_limits.redirects) {
        finish(read, u"more than %1 redirects"_s.arg(m_limits.redirects));
        return;
    }
    read.silence->start();
    // Between http and https either way: streams move like that (each hop is checked).
    std::weak_ptr<Read> weak = m_reads.value(read.number);
    m_access.check(
        target, this,
        [this, weak, target](const QString& refusal, bool inside, const QList<QHostAddress>& addresses) {
            const auto read = weak.lock();
            if (!read || read->ended)
                return;
            if (!refusal.isEmpty()) {
                finish(*read, refusal);
            } else if (inside && !read->inside) {
                finish(*read, u"a redirect from the Internet into the user's network"_s);
            } else {
                read->inside = inside;
                read->addresses = addresses;
                read->addressAt = 0;
                read->url = target;
                request(*read);
            }
        });
}

void MediaReader::drain(Read& read) {
    if (read.ended || !read.reply)
        return;
    QNetworkReply* reply = read.reply;
    read.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (read.status >= 400) {
        finish(read, u"HTTP status %1"_s.arg(read.status));
        return;
    }
    // A host's address that takes no connection: its next one, as a socket given the name would.
    const QNetworkReply::NetworkError error = reply->error();
    const bool unreachable =
        error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError ||
        error == QNetworkReply::TimeoutError || error == QNetworkReply::UnknownNetworkError;
    if (reply->isFinished() && read.status == 0 && read.received == 0 && unreachable &&
        read.addressAt + 1 < read.addresses.size() &&
        QHostAddress(reply->url().host()) == read.addresses[read.addressAt]) {
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
        read.reply = nullptr;
        ++read.addressAt;
        request(read);
        return;
    }
    static const QSet<int> redirects = {301, 302, 303, 307, 308};
    if (redirects.contains(read.status) && reply->hasRawHeader("Location")) {
        follow(read, read.url.resolved(QUrl::fromEncoded(reply->rawHeader("Location"))));
        return;
    }
    if (read.status >= 300 && !reply->isFinished())
        return;
    read.type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!takePieces(read))
        return;
    const bool enough = read.wanted > 0 && read.received >= read.wanted;
    const bool whole = enough || (reply->isFinished() && reply->bytesAvailable() == 0);
    const bool failed = !enough && reply->isFinished() && reply->error() != QNetworkReply::NoError;
    if (!checkHead(read, whole, failed))
        return;
    if (whole) {
        finish(read, failed ? networkReason(*reply) : QString());
        return;
    }
    if (read.headChecked && !read.held.isEmpty() && !read.announced) {
        read.announced = true;
        emit changed(read.number);
    }
}

bool MediaReader::takePieces(Read& read) {
    QNetworkReply* reply = read.reply;
    while (!read.ended) {
        const qint64 room = std::min(m_limits.piece - read.held.size(), read.cap - read.received + 1);
        if (room <= 0)
            break;
        const QByteArray piece = reply->read(room);
        if (piece.isEmpty())
            break;
        read.silence->start();
        read.received += piece.size();
        m_inFlight += piece.size();
        if (read.head.size() < MediaAnswer::headBytes)
            read.head += piece.left(MediaAnswer::headBytes - read.head.size());
        read.held += piece;
        if (read.wanted > 0 && read.received >= read.wanted) {
            // Only the start was wanted (to tell a playlist from a stream, which never ends).
            read.held.chop(read.received - read.wanted);
            read.head.truncate(read.wanted);
            break;
        }
        if (read.received > read.cap) {
            finish(read, u"the answer is longer than %1 bytes"_s.arg(read.cap));
            return false;
        }
        if (m_inFlight > m_limits.inFlight) {
            finish(read, u"too much is being read at once"_s);
            return false;
        }
    }
    return !read.ended;
}

bool MediaReader::checkHead(Read& read, bool whole, bool failed) {
    if (read.headChecked || (read.head.size() < MediaAnswer::headBytes && !whole))
        return true;
    QNetworkReply* reply = read.reply;
    if (failed) {
        finish(read, networkReason(*reply));
        return false;
    }
    const bool isKey = read.key && whole && read.head.size() == 16;
    if (!isKey && !MediaAnswer::isPlayable(read.head,
                                           reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())) {
        finish(read, u"neither a playlist nor media"_s);
        return false;
    }
    read.headChecked = true;
    return true;
}

void MediaReader::finish(Read& read, const QString& error) {
    if (read.ended)
        return;
    read.ended = true;
    read.error = error;
    if (!error.isEmpty())
        read.held.clear();
    m_inFlight -= read.received;
    if (QTimer* silence = std::exchange(read.silence, nullptr))
        silence->deleteLater();
    if (QNetworkReply* reply = std::exchange(read.reply, nullptr)) {
        disconnect(reply, nullptr, this, nullptr);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
    if (read.active) {
        read.active = false;
        --m_active;
        // Started from the event loop: finish() may run inside a caller that walks the reads.
        QMetaObject::invokeMethod(this, &MediaReader::startWaiting, Qt::QueuedConnection);
    }
    if (!read.announced) {
        read.announced = true;
        emit changed(read.number);
    }
}

QVariantMap MediaReader::take(int number) {
    const auto read = m_reads.value(number);
    if (!read)
        return {{u"done"_s, false}, {u"error"_s, u"no such read"_s}};
    QVariantMap out;
    if (read->headChecked && !read->held.isEmpty())
        out.insert(u"data"_s, QString::fromLatin1(std::exchange(read->held, {}).toBase64()));
    out.insert(u"done"_s, read->ended && read->error.isEmpty());
    out.insert(u"error"_s, read->error);
    out.insert(u"status"_s, read->status);
    out.insert(u"url"_s, read->url.toString(QUrl::FullyEncoded));
    out.insert(u"type"_s, read->type);
    out.insert(u"received"_s, read->received);
    read->announced = false;
    if (read->ended) {
        m_reads.remove(number);
    } else if (read->reply) {
        read->silence->start();
        // Read on from the network after this answer has gone back, not inside it: a new
        // piece is announced to a caller that has what came before.
        std::weak_ptr<Read> weak = read;
        QMetaObject::invokeMethod(
            this,
            [this, weak] {
                if (const auto read = weak.lock())
                    drain(*read);
            },
            Qt::QueuedConnection);
    }
    return out;
}

void MediaReader::cancel(int number) {
    if (const auto read = m_reads.take(number))
        finish(*read, u"cancelled"_s);
    m_waiting.removeAll(number);
}
