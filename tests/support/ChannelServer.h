#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

// A loopback port that nobody listens on any more: a connection to it is refused.
inline quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A loopback server standing for the stations and channels of a list, one path for each kind
// of answer a check meets: live media that never ends, HLS playlists and their segments, error
// statuses, a web page, JSON, a server that says nothing, redirects, a stream that wants its
// Referer, a playlist without end, and a TLS client spoken to in plain text. It runs on the
// test's own event loop.
//
// It counts the connections open at once as the client holds them: the server never closes a
// connection itself, and one counts until the client has closed its end (seen when the next
// client connects, before it is counted, as well as when the socket reports it).
class ChannelServer {
public:
    ChannelServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }
    ~ChannelServer() {
        for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
    }
    ChannelServer(const ChannelServer&) = delete;
    ChannelServer& operator=(const ChannelServer&) = delete;

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    // http://127.0.0.1:port/path
    [[nodiscard]] QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(port()).arg(path);
    }
    [[nodiscard]] int mostOpenAtOnce() const { return m_most; }
    [[nodiscard]] int openNow() {
        sweep();
        return static_cast<int>(m_open.size());
    }
    // The heads of the requests, in order of arrival.
    [[nodiscard]] const QList<QByteArray>& requests() const { return m_requests; }
    [[nodiscard]] QByteArray requestFor(const QByteArray& path) const {
        for (const QByteArray& request : m_requests)
            if (pathOf(request) == path)
                return request;
        return {};
    }

    // Media of each kind, as much as a live stream sends before it is read.
    static QByteArray mp3Frames() {
        QByteArray frame("\xFF\xFB\x90\x64", 4);
        frame.resize(417, '\0');
        return frame.repeated(10);
    }
    static QByteArray adtsFrames() {
        QByteArray frame("\xFF\xF1\x50\x80\x02\x1F\xFC", 7);
        frame.resize(512, '\0');
        return frame.repeated(8);
    }
    static QByteArray tsPackets() {
        QByteArray packet("\x47\x40\x00\x10", 4);
        packet.resize(188, '\xFF');
        return packet.repeated(4);
    }

private:
    static QByteArray pathOf(const QByteArray& request) {
        return request.left(request.indexOf('\r')).split(' ').value(1);
    }
    static QByteArray whole(const QByteArray& status, const QByteArray& type, const QByteArray& body) {
        return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    // A live stream: a head without a length, the first bytes, then it holds.
    static QByteArray live(const QByteArray& type, const QByteArray& bytes) {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n\r\n" + bytes;
    }
    static QByteArray status(const QByteArray& line) { return whole(line, "text/plain", {}); }
    static QByteArray moved(const QByteArray& to) {
        return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
    }

    QByteArray answerTo(const QByteArray& request) const {
        const QByteArray path = pathOf(request);
        const QByteArray self = "http://127.0.0.1:" + QByteArray::number(port());
        if (path == "/media.mp3")
            return live("audio/mpeg", mp3Frames());
        if (path == "/radio.aac")
            return request.contains("\r\nReferer: https://site.example/\r\n")
                       ? live("audio/aac", adtsFrames())
                       : status("403 Forbidden");
        // Old station servers: an ICY status line, and a head of bare line feeds whose audio
        // holds CR LF CR LF.
        if (path == "/icy")
            return "ICY 200 OK\r\nicy-metaint: 8192\r\n\r\n" + mp3Frames();
        if (path == "/bare-lf")
            return "HTTP/1.0 200 OK\nContent-Type: audio/mpeg\n\n" + mp3Frames().insert(4, "\r\n\r\n");
        if (path == "/ogg")
            return live("application/octet-stream", QByteArray("OggS\0\x02", 6).leftJustified(2048, '\0'));
        if (path == "/master.m3u8")
            return whole("200 OK", "application/vnd.apple.mpegurl",
                         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow/live.m3u8\n"
                         "#EXT-X-STREAM-INF:BANDWIDTH=2000000\nhigh/live.m3u8\n");
        if (path == "/low/live.m3u8")
            return whole("200 OK", "application/vnd.apple.mpegurl",
                         "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\n/seg/first.ts\n#EXTINF:6.0,\n/seg/"
                         "next.ts\n");
        if (path == "/seg/first.ts")
            return whole("200 OK", "video/mp2t", tsPackets());
        if (path == "/dead.m3u8")
            return whole("200 OK", "application/vnd.apple.mpegurl",
                         "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\nseg/gone.ts\n");
        if (path == "/station.pls")
            return whole("200 OK", "audio/x-scpls",
                         "[playlist]\nNumberOfEntries=1\nFile1=" + self + "/media.mp3\n");
        if (path == "/removed")
            return status("410 Gone");
        if (path == "/broken")
            return status("500 Internal Server Error");
        if (path == "/page")
            return whole("200 OK", "text/html",
                         "<!DOCTYPE html>\n<html><body>Канал переехал</body></html>\n");
        if (path == "/data.json")
            return whole("200 OK", "application/json", "{\"error\": \"no such channel\"}");
        if (path == "/redirect")
            return moved(self + "/master.m3u8");
        if (path == "/loop")
            return moved("/loop");
        if (path == "/silent")
            return {};
        return status("404 Not Found");
    }

    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            sweep();
            m_open.append(socket);
            m_most = std::max(m_most, static_cast<int>(m_open.size()));
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] { drop(socket); });
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
        }
    }
    // Connections whose client has gone: the end of the stream or a reset, with nothing unread.
    void sweep() {
        const QList<QTcpSocket*> open = m_open;
        for (QTcpSocket* socket : open) {
            char byte = 0;
            const auto got =
                ::recv(static_cast<int>(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                drop(socket);
        }
    }
    void drop(QTcpSocket* socket) {
        if (m_open.removeAll(socket) == 0)
            return;
        m_endless.removeAll(socket);
        m_heads.remove(socket);
        m_fed.remove(socket);
        socket->deleteLater();
    }
    void read(QTcpSocket* socket) {
        QByteArray& head = m_heads[socket];
        head += socket->readAll();
        if (head.startsWith('\x16')) { // a TLS handshake at a plain server
            head.clear();
            socket->write(status("400 Bad Request"));
            return;
        }
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray request = head.left(end + 4);
        head.remove(0, end + 4);
        m_requests.append(request);
        if (request.startsWith("CONNECT ")) { // a tunnel: the server is its own proxy
            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!head.isEmpty())
                read(socket);
            return;
        }
        if (pathOf(request) == "/endless") {
            m_endless.append(socket);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n#EXTM3U\n");
            feed(socket);
            return;
        }
        socket->write(answerTo(request));
    }
    // A playlist of comments without end, written as the client reads (at most 8 MiB).
    void feed(QTcpSocket* socket) {
        if (!m_endless.contains(socket) || socket->bytesToWrite() > 65536 || m_fed[socket] > 8 * 1024 * 1024)
            return;
        const QByteArray lines = QByteArray("#EXT-X-COMMENT:more to come\n").repeated(600);
        m_fed[socket] += lines.size();
        socket->write(lines);
    }

    QTcpServer m_server;
    QList<QTcpSocket*> m_open;
    QList<QTcpSocket*> m_endless;
    QHash<QTcpSocket*, QByteArray> m_heads;
    QHash<QTcpSocket*, qint64> m_fed;
    QList<QByteArray> m_requests;
    int m_most = 0;
};
