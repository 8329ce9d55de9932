/*
 * Decides whether an address lies on the local machine or network. IPv4 addresses, including
 * IPv4-mapped IPv6 ones, are checked against seven prefixes. Other IPv6 addresses first have any
 * IPv4 address carried by NAT64 or 6to4 checked the same way, and then are checked against five
 * prefixes with the scope removed.
 */
#include "net/NetworkRange.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

bool isInsideIPv4(quint32 v4) {
    // The static table is built once, at the first call.
    static const std::array<std::pair<QHostAddress, int>, 7> inside = {{
        {QHostAddress(u"0.0.0.0"_s), 8},
        {QHostAddress(u"10.0.0.0"_s), 8},
        {QHostAddress(u"100.64.0.0"_s), 10},
        {QHostAddress(u"127.0.0.0"_s), 8},
        {QHostAddress(u"169.254.0.0"_s), 16},
        {QHostAddress(u"172.16.0.0"_s), 12},
        {QHostAddress(u"192.168.0.0"_s), 16},
    }};
    const QHostAddress plain(v4);
    for (const auto& [network, length] : inside)
        if (plain.isInSubnet(network, length))
            return true;
    return false;
}

} // namespace

bool isInsideNetwork(const QHostAddress& address) {
    if (address.isNull())
        return true; // nothing to connect to is nothing to trust
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped); // also unwraps ::ffff:a.b.c.d
    if (mapped)
        return isInsideIPv4(v4);
    // NAT64 (64:ff9b::/96) and 6to4 (2002::/16) reach an IPv4 address they carry.
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    const auto embedded = [&bytes](int at) {
        return quint32(bytes[at]) << 24 | quint32(bytes[at + 1]) << 16 | quint32(bytes[at + 2]) << 8 |
               bytes[at + 3];
    };
    if (address.isInSubnet(QHostAddress(u"64:ff9b::"_s), 96) && isInsideIPv4(embedded(12)))
        return true;
    if (address.isInSubnet(QHostAddress(u"2002::"_s), 16) && isInsideIPv4(embedded(2)))
        return true;
    static const std::array<std::pair<QHostAddress, int>, 5> inside6 = {{
        {QHostAddress(u"::"_s), 128},
        {QHostAddress(u"::1"_s), 128},
        {QHostAddress(u"fc00::"_s), 7},
        {QHostAddress(u"fe80::"_s), 10},
        {QHostAddress(u"fec0::"_s), 10},
    }};
    QHostAddress bare = address;
    // Clears the scope so that an address such as fe80::1%eth0 is compared on its address bits
    // alone.
    bare.setScopeId(QString());
    for (const auto& [network, length] : inside6)
        if (bare.isInSubnet(network, length))
            return true;
    return false;
}
