#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QUrl>

class QSslSocket;
struct RowStream;

// How the program reaches a station for the player view: the way the view itself goes to the
// network (PlaybackProxy), direct or through the system's proxy. Through an HTTP proxy a
// plain-http station is asked for by its whole address; only https takes a tunnel (CONNECT),
// which proxies commonly grant to port 443 alone.
class StationRoute {
public:
    StationRoute() = default;
    explicit StationRoute(QUrl station);

    // Connects `socket` along the route; it is ready for the request once connected, or for https
    // once encrypted.
    void connect(QSslSocket& socket) const;
    // No proxy stands between: the socket's peer is the station itself.
    [[nodiscard]] bool isDirect() const { return m_proxy.type() == QNetworkProxy::NoProxy; }
    // The request for the station, in the form the route wants, with the row's headers where it
    // names the station's host (and titles on air asked for).
    [[nodiscard]] QByteArray request(const RowStream& row) const;

private:
    // The station is asked of an HTTP proxy by its whole address.
    [[nodiscard]] bool isAbsolute() const;

    QUrl m_station;
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
};
