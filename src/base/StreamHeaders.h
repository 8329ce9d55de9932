#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Request headers a stream asks for: some servers answer only a player that says where it is
// shown or what it is. IPTV lists write them after the address ("ADDRESS|Referer=…&User-Agent=…",
// values percent-encoded where needed) or in #EXTVLCOPT lines before it.
struct StreamHeaders {
    QString referer;
    QString userAgent;

    [[nodiscard]] bool isEmpty() const { return referer.isEmpty() && userAgent.isEmpty(); }
    bool operator==(const StreamHeaders&) const = default;
};

// An address with the request headers written after it.
struct HeadedAddress {
    QString address;
    StreamHeaders headers;
    QStringList ignoredKeys; // keys of the tail other than Referer and User-Agent, left out

    // "ADDRESS|key=value&key=value" (or "|key=\"value\"|key=\"value\"", each quoted value whole)
    // split at the first '|' that starts such a tail; text without one is all address.
    [[nodiscard]] static HeadedAddress split(const QString& text);
    // The address with its headers as such a tail; the address alone when there are none.
    [[nodiscard]] static QString join(const QString& address, const StreamHeaders& headers);
};

// The stream a catalog row plays and the headers it is to be asked for with: a station's
// "ADDRESS|…", or the src of a TV fragment's <video> with its data-referer and
// data-user-agent attributes. Rows without headers give none.
struct RowStream {
    QUrl address;
    StreamHeaders headers;

    [[nodiscard]] static RowStream of(const QString& rowText);
    // Whether a request to url goes to this stream's host and port (the headers are for it alone).
    [[nodiscard]] bool isFor(const QUrl& url) const;
};
