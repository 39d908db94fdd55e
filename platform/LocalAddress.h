// Whether an address stays on this machine or its local network, where a server answers without
// any data connection: the network's state never keeps the program from such a server.
#pragma once

#include <string_view>

// True when `address` (a URL, or a bare host) names this machine or the local network: loopback
// (127.0.0.0/8, ::1, "localhost"), private IPv4 ranges (RFC 1918), link-local (169.254.0.0/16,
// fe80::/10), unique local IPv6 (fc00::/7) and ".local" names.
bool IsLocalAddress(std::string_view address);
