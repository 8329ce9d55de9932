/*
 * Chooses the proxy for a player request: hosts on this machine go direct, and otherwise the
 * system proxy's first answer is used when it is an HTTP or SOCKS5 proxy.
 */
#include "net/PlaybackProxy.h"

#include <QHostAddress>

using namespace Qt::StringLiterals;

QNetworkProxy PlaybackProxy::forAddress(const QUrl& url) {
    const QString host = url.host();
    const QHostAddress literal(host);
    // Names under "localhost" count as loopback without any lookup.
    if (host.isEmpty() || host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 ||
        host.endsWith(u".localhost"_s, Qt::CaseInsensitive) || (!literal.isNull() && literal.isLoopback()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    // The first answer decides (no_proxy's "direct" comes first for the hosts it names).
    if (!proxies.isEmpty() && (proxies.first().type() == QNetworkProxy::HttpProxy ||
                               proxies.first().type() == QNetworkProxy::Socks5Proxy))
        return proxies.first();
    // Any other proxy type, or no answer at all, means a direct connection.
    return QNetworkProxy(QNetworkProxy::NoProxy);
}
