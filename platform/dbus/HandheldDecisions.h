// What the reports of the system bus's services mean for the program, without the bus: whether
// NetworkManager's figures mean no network at all, and whether a call's state is one that rings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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
