/*
 * Decides whether the player may read an address. startPage() records every host and port that the
 * played row's text names. check() refuses addresses that are not http or https, plain http to
 * port 443, and listed ports. It then finds the host's addresses from a literal, from the test
 * resolver or from the system lookup. An address inside the user's network is refused unless the
 * row names it. refusalOfPeer() applies the same rule to the address a connection actually
 * reached.
 */
#include "player/MediaAccess.h"

#include "net/NetworkRange.h"

#include <QHostInfo>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

int effectivePort(const QUrl& address) {
    return address.port(address.scheme() == u"https"_s ? 443 : 80);
}

// Lowercased, so "Example.org" and "example.org" count as the same named host.
QString hostAndPort(const QUrl& address) {
    return address.host().toLower() + u':' + QString::number(effectivePort(address));
}

} // namespace

void MediaAccess::startPage(const QString& rowText) {
    endPage();
    m_stream = RowStream::of(rowText);
    // An address ends at whitespace, a quote, an angle bracket or a backslash; the addresses are
    // collected wherever they appear in the row text.
    static const QRegularExpression addresses(u"https?://[^\\s\"'<>\\\\]+"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    for (auto it = addresses.globalMatch(rowText); it.hasNext();) {
        const QUrl named(it.next().captured(), QUrl::TolerantMode);
        // Matches with no valid URL or no host are skipped.
        if (named.isValid() && !named.host().isEmpty())
            m_namedHosts.insert(hostAndPort(named));
    }
}

void MediaAccess::endPage() {
    m_namedHosts.clear();
    m_stream = {};
}

void MediaAccess::treatAsPublic(quint16 loopbackPort) {
    m_publicPorts.insert(loopbackPort);
}

void MediaAccess::check(const QUrl& address, QObject* context, const Checked& then) const {
    if (!address.isValid() || (address.scheme() != u"http"_s && address.scheme() != u"https"_s) ||
        address.host().isEmpty()) {
        then(u"not an http or https address"_s, false, {});
        return;
    }
    // Plain http to the https port gets no answer but a wait; the ports of other protocols
    // (mail, file sharing …) are refused as the engine refuses them.
    if (address.scheme() == u"http"_s && address.port() == 443) {
        then(u"plain http to the https port"_s, false, {});
        return;
    }
    // Compared with address.port(), which is -1 when no port is given, so addresses without a port
    // never match here.
    static const QSet<int> otherProtocols = {
        1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,
        53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,
        119,  123,  135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,
        530,  531,  532,  540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719,
        1720, 1723, 2049, 3659, 4045, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6697, 10080};
    if (otherProtocols.contains(address.port())) {
        then(u"the port of another protocol"_s, false, {});
        return;
    }
    // Addresses outside the user's network are never refused here; inside ones are refused only
    // when the row does not name the host and port.
    const auto judge = [this, address, then](const QList<QHostAddress>& addresses) {
        const bool inside = isInside(address, addresses);
        if (inside && !isNamed(address))
            then(u"an address inside the user's network that the played row does not name"_s, true,
                 addresses);
        else
            then(QString(), inside, addresses);
    };
    // A literal host is judged at once, with no lookup.
    const QHostAddress literal(address.host());
    if (!literal.isNull()) {
        judge({literal});
        return;
    }
    // A name with no addresses is refused as unresolvable.
    const auto found = [then, judge](const QList<QHostAddress>& addresses) {
        if (addresses.isEmpty())
            then(u"the host name cannot be resolved"_s, false, {});
        else
            judge(addresses);
    };
    if (m_resolver) {
        m_resolver(address.host(),
                   [guard = QPointer<QObject>(context), found](const QList<QHostAddress>& addresses) {
                       if (guard)
                           found(addresses);
                   });
        return;
    }
    // A lookup error becomes an empty list, which found() turns into a refusal.
    QHostInfo::lookupHost(address.host(), context, [found](const QHostInfo& info) {
        found(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
}

// A single inside address is enough: a name with one public and one private address counts as
// inside. Loopback is exempt only on ports marked with treatAsPublic().
bool MediaAccess::isInside(const QUrl& address, const QList<QHostAddress>& addresses) const {
    for (const QHostAddress& one : addresses)
        if (isInsideNetwork(one) &&
            !(one.isLoopback() && m_publicPorts.contains(static_cast<quint16>(effectivePort(address)))))
            return true;
    return false;
}

// The peer that was actually reached is judged as a one-address list, by the same rule that
// check() uses.
QString MediaAccess::refusalOfPeer(const QUrl& address, const QHostAddress& peer) const {
    return isInside(address, {peer}) && !isNamed(address)
               ? u"connected inside the user's network, where the played row names no such host"_s
               : QString();
}

bool MediaAccess::isNamed(const QUrl& address) const {
    return m_namedHosts.contains(hostAndPort(address));
}
