#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

// The way to the network of what the player view plays: the stations the stream relay reads and
// the playlists and segments the media reader reads go where the view's own requests go, through
// the system's proxy (http_proxy, https_proxy and no_proxy, or the desktop's settings) or none.
// The proxy of the settings tab is the program's own downloads' alone: a proxy set up for the
// update check often refuses streams (CONNECT to any port but 443), and the view never used it.
// Addresses on this machine (loopback) always go direct, as the engine's do.
namespace PlaybackProxy {

// The proxy for a request to url: NoProxy when it goes direct.
[[nodiscard]] QNetworkProxy forAddress(const QUrl& url);

// The same for a QNetworkAccessManager (setProxyFactory takes it over).
class Factory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return {forAddress(query.url())};
    }
};

} // namespace PlaybackProxy
