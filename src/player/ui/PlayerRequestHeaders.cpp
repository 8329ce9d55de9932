#include "player/ui/PlayerRequestHeaders.h"

using namespace Qt::StringLiterals;

namespace {

// The engine cancels a request whose Referer says more than the page's referrer policy lets it
// (strict-origin-when-cross-origin): to another site only the origin goes, and nothing from https
// to plain http. The stream gets as much of the referrer it wants as that allows.
QByteArray allowedReferer(const QString& wanted, const QUrl& request) {
    const QUrl referer(wanted);
    const QString scheme = referer.scheme();
    if (referer.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s))
        return {};
    if (scheme == u"https"_s && request.scheme() != u"https"_s)
        return {};
    return referer
               .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
               .toString(QUrl::FullyEncoded)
               .toUtf8() +
           '/';
}

} // namespace

void PlayerRequestHeaders::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (m_stream.isFor(info.requestUrl()) && info.firstPartyUrl().isLocalFile()) {
        if (const QByteArray referer = allowedReferer(m_stream.headers.referer, info.requestUrl());
            !referer.isEmpty())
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
