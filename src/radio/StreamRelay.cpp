/*
 * Runs a localhost HTTP server that hands random ids to station addresses and serves those ids to
 * the engine. Each engine connection, or each station opened early, is a Session. Every Session
 * registers itself in m_sessions and removes itself when destroyed. endPage() forgets every id and
 * destroys every Session.
 */
#include "radio/StreamRelay.h"

#include "radio/StreamRelaySession.h"

#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

StreamRelay::StreamRelay(MediaReader& reader, QObject* parent) : QObject(parent), m_reader(reader) {
    // The engine's connections come from this machine: no proxy stands between.
    m_server.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    connect(&m_server, &QTcpServer::newConnection, this, &StreamRelay::accept);
}

StreamRelay::~StreamRelay() {
    // The sessions leave the set in their destructors: they go while it is still there.
    endPage();
}

QString StreamRelay::relayAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!m_enabled || !url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s) ||
        url.host().isEmpty())
        return {};
    // The server starts only on the first relayable address, and only on the loopback interface.
    if (!m_server.isListening() && !m_server.listen(QHostAddress::LocalHost))
        return {};
    // 128 random bits: an id means this stream of this page and nothing else.
    QString id;
    // Four 32-bit values, each as 8 zero-padded hex digits, make a 32-character id.
    for (int i = 0; i < 4; ++i)
        id += u"%1"_s.arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
    m_streams.insert(id, url);
    return addressOf(id);
}

QString StreamRelay::relayAndOpen(const QString& address) {
    QString relayed = relayAddress(address);
    const QString path = QUrl(address).path().toLower();
    // Playlist and HLS addresses still get a relay address, but no Session reads them ahead.
    if (relayed.isEmpty() || path.endsWith(u".pls"_s) || path.endsWith(u".m3u"_s) ||
        path.endsWith(u".m3u8"_s))
        return relayed;
    // The id is what follows the last '/' of the relay address built by addressOf().
    const QString id = relayed.sliced(relayed.lastIndexOf(u'/') + 1);
    new Session(*this, id, m_streams.value(id));
    return relayed;
}

QString StreamRelay::addressOf(const QString& id) const {
    return u"http://127.0.0.1:%1/stream/%2"_s.arg(m_server.serverPort()).arg(id);
}

void StreamRelay::endPage() {
    m_streams.clear();
    m_titles.clear();
    // The set is copied because each deleted Session removes itself from m_sessions during the
    // loop.
    const QSet<Session*> sessions = m_sessions;
    for (Session* session : sessions)
        delete session;
}

int StreamRelay::activeStreams() const {
    int streaming = 0;
    for (const Session* session : m_sessions)
        streaming += session->isStreaming() ? 1 : 0;
    return streaming;
}

qint64 StreamRelay::bytesHeld() const {
    qint64 held = 0;
    for (const Session* session : m_sessions)
        held += session->bytesHeld();
    return held;
}

void StreamRelay::accept() {
    // Every pending connection is taken, since one signal can stand for several.
    while (QTcpSocket* engine = m_server.nextPendingConnection())
        new Session(*this, engine);
}
