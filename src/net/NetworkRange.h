#pragma once

#include <QHostAddress>

// Whether an address belongs to the user's own machine or network rather than to the public
// Internet: loopback, the private ranges, carrier-grade NAT, link-local, unique-local IPv6,
// the unspecified address, and the same inside IPv4-mapped IPv6. A page from the Internet
// must not make the program read from such an address for it.
[[nodiscard]] bool isInsideNetwork(const QHostAddress& address);
