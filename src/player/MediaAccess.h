#pragma once

#include "base/StreamHeaders.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>

// What the player view's readers (the media reader, the stream relay) may read for the page
// shown, and with which headers: http and https alone, not to the ports of other protocols; an
// address inside the user's own network (loopback, private ranges, link-local) only when the
// catalog row being played names that very host and port; the Referer and User-Agent the row
// names, for its stream's host alone. Nothing that came from the network names anything here.
class MediaAccess {
public:
    // A new page is shown for a catalog row whose text (address or fragment) is rowText.
    void startPage(const QString& rowText);
    // Nothing is named any longer (a page of another site is shown).
    void endPage();

    // The stream the shown row names and the headers it wants.
    [[nodiscard]] const RowStream& rowStream() const { return m_stream; }
    // Calls `then` (in context) with why address may not be read, empty when it may, whether it
    // is inside the user's network, and the addresses its host was found at (the one to connect
    // to first).
    using Checked =
        std::function<void(const QString& refusal, bool inside, const QList<QHostAddress>& addresses)>;
    void check(const QUrl& address, QObject* context, const Checked& then) const;
    // Why a connection for address that reached peer may not be used, empty when it may: the
    // name may have been looked up again on connecting and have answered another address than
    // the check's (DNS rebinding), so what was connected to is judged by the same rule.
    [[nodiscard]] QString refusalOfPeer(const QUrl& address, const QHostAddress& peer) const;

    // Tests only: a loopback port whose server stands for a site on the public Internet.
    void treatAsPublic(quint16 loopbackPort);
    // Tests only: looks host names up instead of the system's resolver (calls found with the
    // addresses, none when the name is unknown).
    using Resolver =
        std::function<void(const QString& host, const std::function<void(QList<QHostAddress>)>& found)>;
    void setResolver(Resolver resolver) { m_resolver = std::move(resolver); }

private:
    [[nodiscard]] bool isInside(const QUrl& address, const QList<QHostAddress>& addresses) const;
    [[nodiscard]] bool isNamed(const QUrl& address) const;

    QSet<QString> m_namedHosts;
    RowStream m_stream;
    QSet<quint16> m_publicPorts;
    Resolver m_resolver;
};
