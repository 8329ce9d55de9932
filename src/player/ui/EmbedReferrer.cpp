#include "player/ui/EmbedReferrer.h"

using namespace Qt::StringLiterals;

void EmbedReferrer::interceptRequest(QWebEngineUrlRequestInfo& info) {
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
