#pragma once

// The stream relay's sessions: read by the relay alone (StreamRelay.cpp).
#include "player/MediaReader.h"
#include "radio/IcyMetadataCutter.h"
#include "radio/StationHttp.h"
#include "radio/StationRoute.h"
#include "radio/StreamRelay.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

// One engine connection and the station reading that feeds it; or a station opened before the
// engine asked for it, whose answer and audio wait for the engine's connection.
class StreamRelay::Session : public QObject {
public:
    static constexpr qint64 piece = 64 * 1024;

    Session(StreamRelay& relay, QTcpSocket* engine) : Session(relay) { adopt(engine); }

    // The station of stream `id`, opened now.
    Session(StreamRelay& relay, const QString& id, const QUrl& station) : Session(relay) {
        m_id = id;
        m_start = station;
        m_relayAddress = relay.addressOf(id);
        relay.m_waiting.insert(id, this);
        QTimer::singleShot(relay.m_limits.unclaimed, this, [this] {
            if (!m_engine)
                end();
        });
        open(m_start);
    }

    ~Session() override {
        m_relay.m_sessions.remove(this);
        leaveWaiting();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    [[nodiscard]] bool isStreaming() const { return m_answered && m_engine; }
    [[nodiscard]] qint64 bytesHeld() const {
        return unsent() + (m_station ? m_station->bytesAvailable() : 0);
    }

    // The engine asked for the stream this session opened early: it gets what came so far, then
    // the rest as it comes.
    void claim(QTcpSocket* engine) {
        leaveWaiting();
        adopt(engine);
        engine->write(std::exchange(m_waitingBytes, QByteArray()));
        if (m_whole)
            engine->disconnectFromHost();
        else
            pump();
    }

private:
    // The content type handed on to the engine: the station's when it is a plain one.
    static QByteArray contentTypeOf(const QByteArray& declared) {
        for (const char c : declared)
            if (!QChar::isLetterOrNumber(static_cast<unsigned char>(c)) &&
                !QByteArrayView("/.+-;= ").contains(c))
                return "audio/mpeg";
        return declared.isEmpty() ? QByteArray("audio/mpeg") : declared;
    }

    explicit Session(StreamRelay& relay) : QObject(&relay), m_relay(relay) {
        relay.m_sessions.insert(this);
        m_silence.setSingleShot(true);
        connect(&m_silence, &QTimer::timeout, this, [this] { dropped(); });
    }

    void adopt(QTcpSocket* engine) {
        m_engine = engine;
        engine->setParent(this);
        connect(engine, &QTcpSocket::readyRead, this, &Session::readRequest);
        connect(engine, &QTcpSocket::disconnected, this, &Session::end);
        connect(engine, &QTcpSocket::bytesWritten, this, &Session::pump);
    }

    void leaveWaiting() {
        if (!m_id.isEmpty() && m_relay.m_waiting.value(m_id) == this)
            m_relay.m_waiting.remove(m_id);
    }

    // Bytes for the engine, kept until it connects when it has not yet.
    void send(QByteArrayView bytes) {
        if (m_engine)
            m_engine->write(bytes.data(), bytes.size());
        else
            m_waitingBytes.append(bytes);
    }
    [[nodiscard]] qint64 unsent() const {
        return m_engine ? m_engine->bytesToWrite() : m_waitingBytes.size();
    }

    void readRequest() {
        if (m_start.isValid())
            return; // the engine sends one request per connection; more is not read
        m_request += m_engine->readAll();
        const qsizetype end = m_request.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_request.size() > m_relay.m_limits.head)
                finish("431 Request Header Fields Too Large");
            return;
        }
        const QList<QByteArray> words = m_request.first(m_request.indexOf("\r\n")).split(' ');
        const QByteArray prefix = "/stream/";
        const QString id = words.size() >= 2 && words[0] == "GET" && words[1].startsWith(prefix)
                               ? QString::fromLatin1(words[1].sliced(prefix.size()))
                               : QString();
        const auto stream = m_relay.m_streams.constFind(id);
        if (id.isEmpty() || stream == m_relay.m_streams.cend()) {
            finish("404 Not Found");
            return;
        }
        // A station opened early takes this connection over.
        if (Session* waiting = m_relay.m_waiting.value(id)) {
            m_engine->disconnect(this);
            waiting->claim(std::exchange(m_engine, nullptr));
            deleteLater();
            return;
        }
        m_start = *stream;
        m_relayAddress = m_relay.addressOf(id);
        open(m_start);
    }

    void open(const QUrl& address) {
        m_current = address;
        m_head.clear();
        m_inBody = false;
        m_sinceOpened.start();
        m_relay.m_reader.access().check(
            address, this, [this, address](const QString& refusal, bool, const QList<QHostAddress>&) {
                if (address != m_current)
                    return; // a later hop or reopening took over
                if (!refusal.isEmpty()) {
                    dropped();
                    return;
                }
                connectTo(address);
            });
    }

    // Connects to the station the way the player view goes to the network.
    void connectTo(const QUrl& address) {
        closeStation();
        m_station = new QSslSocket(this);
        m_station->setReadBufferSize(piece);
        m_route = StationRoute(address);
        connect(m_station, address.scheme() == u"https" ? &QSslSocket::encrypted : &QSslSocket::connected,
                this, &Session::sendRequest);
        connect(m_station, &QSslSocket::readyRead, this, &Session::readStation);
        connect(m_station, &QSslSocket::disconnected, this, &Session::dropped);
        connect(m_station, &QSslSocket::errorOccurred, this, &Session::dropped);
        m_silence.start(m_relay.m_limits.silence);
        m_route.connect(*m_station);
    }

    void sendRequest() {
        // The socket looked the name up again: what it reached is judged before a byte is asked.
        if (m_route.isDirect() &&
            !m_relay.m_reader.access().refusalOfPeer(m_current, m_station->peerAddress()).isEmpty()) {
            dropped();
            return;
        }
        m_station->write(m_route.request(m_relay.m_reader.access().rowStream()));
    }

    void readStation() {
        m_silence.start(m_relay.m_limits.silence);
        if (!m_inBody && !readHead())
            return;
        pump();
    }

    // Reads the station's answer head; false while it is incomplete or when it ended the
    // reading (a redirect followed, a refusal).
    bool readHead() {
        m_head += m_station->read(m_relay.m_limits.head + 4 - m_head.size());
        const std::optional<StationHttp::AnswerHead> answer = StationHttp::readHead(m_head);
        if (!answer) {
            if (m_head.size() > m_relay.m_limits.head)
                dropped();
            return false;
        }
        if (answer->isRedirect()) {
            const QUrl target = m_current.resolved(QUrl::fromEncoded(answer->fields.value("location")));
            if (++m_redirects > m_relay.m_limits.redirects ||
                (target.scheme() != u"http" && target.scheme() != u"https")) {
                dropped();
                return false;
            }
            closeStation();
            open(target);
            return false;
        }
        if (answer->status != 200) {
            dropped();
            return false;
        }
        bool ok = false;
        const qint64 metaint = answer->fields.value("icy-metaint").toLongLong(&ok);
        m_cutter = IcyMetadataCutter(ok && metaint > 0 && metaint <= 1024 * 1024 ? metaint : 0);
        m_inBody = true;
        // A file of known length ends when it is whole; a live stream has none.
        m_remaining = answer->length();
        if (!m_answered) {
            m_answered = true;
            send(QByteArray(
                "HTTP/1.0 200 OK\r\nContent-Type: " + contentTypeOf(answer->fields.value("content-type")) +
                "\r\nCache-Control: no-cache, no-store\r\nConnection: close\r\n\r\n"));
        }
        take(m_head.sliced(answer->bodyAt));
        m_head.clear();
        return true;
    }

    // Moves what the station sent to the engine while the engine holds less than the bound.
    void pump() {
        while (m_inBody && m_station && unsent() < m_relay.m_limits.held && m_station->bytesAvailable() > 0)
            take(m_station->read(piece));
    }

    // Station bytes (audio and metadata) to the engine as audio; a file of known length that
    // is whole ends the stream.
    void take(QByteArrayView bytes) {
        if (m_remaining >= 0) {
            bytes = bytes.first(qMin<qint64>(bytes.size(), m_remaining));
            m_remaining -= bytes.size();
        }
        m_cutter.take(
            bytes, [this](QByteArrayView audio) { send(audio); },
            [this](const QString& title) { tell(title); });
        if (m_remaining == 0 && m_station) {
            closeStation();
            m_silence.stop();
            m_whole = true;
            if (m_engine)
                m_engine->disconnectFromHost();
        }
    }

    void tell(const QString& title) {
        if (title == m_title)
            return;
        m_title = title;
        m_relay.m_titles.insert(m_relayAddress, m_title);
        emit m_relay.titleChanged(m_relayAddress, m_title);
    }

    // The station ended, failed, refused or fell silent: opened again after a pause while
    // reopenings are left, else the engine's stream ends (with an error status when nothing
    // was sent yet, so that the player can try another way).
    void dropped() {
        if (!m_start.isValid())
            return;
        // A station opened early that fails goes: the engine's connection, if it comes, opens it anew.
        if (!m_engine) {
            end();
            return;
        }
        // What the station sent before it ended still goes to the engine.
        if (m_station && m_inBody)
            take(m_station->readAll());
        closeStation();
        m_silence.stop();
        if (!m_answered) {
            finish("502 Bad Gateway");
            return;
        }
        // A stream that ran a minute since it was last opened has earned its reopenings back.
        if (m_sinceOpened.hasExpired(60'000))
            m_reopened = 0;
        if (m_reopened >= m_relay.m_limits.reopenings) {
            m_engine->disconnectFromHost();
            return;
        }
        const auto pause = m_relay.m_limits.firstPause * (1 << m_reopened);
        ++m_reopened;
        m_redirects = 0;
        m_current = QUrl();
        QTimer::singleShot(pause, this, [this] { open(m_start); });
    }

    void closeStation() {
        if (!m_station)
            return;
        m_station->disconnect(this);
        m_station->abort();
        m_station->deleteLater();
        m_station = nullptr;
    }

    void finish(const QByteArray& status) {
        m_engine->write("HTTP/1.0 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        m_engine->disconnectFromHost();
    }

    void end() {
        closeStation();
        m_start = QUrl();
        leaveWaiting();
        deleteLater();
    }

    StreamRelay& m_relay;
    QTcpSocket* m_engine = nullptr;
    QString m_id;              // of a station opened early
    QByteArray m_waitingBytes; // for the engine, which has not connected yet
    bool m_whole = false;      // a file of known length was read whole
    QSslSocket* m_station = nullptr;
    StationRoute m_route; // how the station is reached
    QByteArray m_request;
    QUrl m_start;   // the address the stream was asked for
    QUrl m_current; // the address being read (after redirects)
    QString m_relayAddress;
    QByteArray m_head;
    bool m_inBody = false;
    bool m_answered = false;
    IcyMetadataCutter m_cutter{0};
    qint64 m_remaining = -1; // of a file of known length
    QString m_title;
    int m_redirects = 0;
    int m_reopened = 0;
    QElapsedTimer m_sinceOpened;
    QTimer m_silence;
};
