/*
 * Decides from the proxy that PlaybackProxy picks for a station address how a socket reaches that
 * station. It also decides which form the request takes along that route.
 */
#include "radio/StationRoute.h"

#include "net/PlaybackProxy.h"
#include "radio/StationHttp.h"

#include <QSslSocket>

using namespace Qt::StringLiterals;

StationRoute::StationRoute(QUrl station)
    : m_station(std::move(station)), m_proxy(PlaybackProxy::forAddress(m_station)) {}

bool StationRoute::isAbsolute() const {
    // Only a plain-http station behind an HTTP proxy is asked in absolute form. An https station
    // behind the same proxy is tunnelled by the socket itself.
    return m_proxy.type() == QNetworkProxy::HttpProxy && m_station.scheme() != u"https"_s;
}

void StationRoute::connect(QSslSocket& socket) const {
    const bool secure = m_station.scheme() == u"https"_s;
    const auto port = static_cast<quint16>(m_station.port(secure ? 443 : 80));
    // Asked in absolute form, the proxy is a plain peer; otherwise the socket goes through it.
    socket.setProxy(isDirect() || isAbsolute() ? QNetworkProxy(QNetworkProxy::NoProxy) : m_proxy);
    if (isAbsolute())
        socket.connectToHost(m_proxy.hostName(), m_proxy.port());
    else if (secure)
        socket.connectToHostEncrypted(m_station.host(), port);
    else
        socket.connectToHost(m_station.host(), port);
}

QByteArray StationRoute::request(const RowStream& row) const {
    // Titles on air are always asked for here.
    if (!isAbsolute())
        return StationHttp::request(m_station, row, true);
    return StationHttp::request(m_station, row, true, StationHttp::Target::Absolute, m_proxy.user(),
                                m_proxy.password());
}
