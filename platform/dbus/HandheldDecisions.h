// What the reports of the system bus's services mean for the program, without the bus: whether an
// address stays on this machine or its local network, whether NetworkManager's figures mean no
// network at all, and whether a call's state is one that rings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// True when `address` (a URL, or a bare host) names this machine or the local network: loopback
// (127.0.0.0/8, ::1, "localhost"), private IPv4 ranges (RFC 1918), link-local (169.254.0.0/16,
// fe80::/10), unique local IPv6 (fc00::/7) and ".local" names. Such servers answer without any
// data connection, so the network's state never keeps the program from them.
bool IsLocalAddress(std::string_view address);

// NetworkManager's `Connectivity` (0 unknown, 1 none, 2 portal, 3 limited, 4 full) and `State`
// (10 asleep, 20 disconnected, ... 70 connected globally); a value the service did not give is
// empty. True only when they say there is no network at all: connectivity "none", or, with the
// connectivity unknown, a state of asleep or disconnected. A portal or a limited network may still
// reach the server, so it never counts as none.
bool NetworkManagerSaysNoNetwork(std::optional<uint32_t> connectivity,
                                 std::optional<uint32_t> state);

// An oFono voice call's `State` property: "incoming" and "waiting" ring.
bool OfonoCallRings(std::string_view state);

// ModemManager's MMCallState: ringing-in (3) and waiting (4) ring.
constexpr int32_t kModemManagerCallRingingIn = 3;
constexpr int32_t kModemManagerCallWaiting = 4;
bool ModemManagerCallRings(int32_t state);
