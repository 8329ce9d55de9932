#include "net/NetworkRange.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

bool isInsideNetwork(const QHostAddress& address) {
    if (address.isNull())
        return true; // nothing to connect to is nothing to trust
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped); // also unwraps ::ffff:a.b.c.d
    if (mapped) {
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
    static const std::array<std::pair<QHostAddress, int>, 4> inside6 = {{
        {QHostAddress(u"::"_s), 128},
        {QHostAddress(u"::1"_s), 128},
        {QHostAddress(u"fc00::"_s), 7},
        {QHostAddress(u"fe80::"_s), 10},
    }};
    QHostAddress bare = address;
    bare.setScopeId(QString());
    for (const auto& [network, length] : inside6)
        if (bare.isInSubnet(network, length))
            return true;
    return false;
}
