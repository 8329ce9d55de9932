#include "player/ui/PlayerRequestHeaders.h"

using namespace Qt::StringLiterals;

namespace {

// The Referer a stream's list names, as it names it (but for a fragment, which is never sent):
// the player page allows a whole referrer (playerview.js), and servers that check it check it
// whole. Only http and https referrers go.
QByteArray wholeReferer(const QString& wanted) {
    const QUrl referer(wanted);
    const QString scheme = referer.scheme();
    if (referer.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s))
        return {};
    return referer.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toUtf8();
}

} // namespace

void PlayerRequestHeaders::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (m_stream.isFor(info.requestUrl()) && info.firstPartyUrl().isLocalFile()) {
        if (const QByteArray referer = wholeReferer(m_stream.headers.referer); !referer.isEmpty())
            info.setHttpHeader("Referer", referer);
        if (!m_stream.headers.userAgent.isEmpty())
            info.setHttpHeader("User-Agent", m_stream.headers.userAgent.toUtf8());
        return;
    }
    const QWebEngineUrlRequestInfo::ResourceType type = info.resourceType();
    if (type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame &&
        type != QWebEngineUrlRequestInfo::ResourceTypeObject)
        return;
    // An https origin is no referrer for a plain http request: the engine would cancel it.
    if (info.requestUrl().scheme() != u"https"_s)
        return;
    // Opened by the local page itself: its origin is a file's, which the engine reports as
    // "file:", "null" or nothing at all. A frame's own frames have a web origin of their own.
    const QUrl initiator = info.initiator();
    const bool fromLocalPage =
        initiator.isEmpty() || initiator.scheme() == u"file"_s || initiator.toString() == u"null"_s;
    if (fromLocalPage && info.firstPartyUrl().isLocalFile())
        info.setHttpHeader("Referer", origin);
}
