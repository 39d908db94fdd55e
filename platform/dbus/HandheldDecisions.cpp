/*
 * Turns NetworkManager's figures and call states into yes-or-no answers by comparing the given
 * values, with no bus involved.
 */
#include "platform/dbus/HandheldDecisions.h"

namespace {

constexpr uint32_t kConnectivityUnknown = 0;
constexpr uint32_t kConnectivityNone = 1;
constexpr uint32_t kStateAsleep = 10;
constexpr uint32_t kStateDisconnected = 20;

}  // namespace

bool NetworkManagerSaysNoNetwork(std::optional<uint32_t> connectivity,
                                 std::optional<uint32_t> state) {
    // A known connectivity decides alone: with Connectivity 3 (limited) the answer is false even
    // when State is 20. Only an absent or unknown (0) connectivity falls back to the state.
    if (connectivity && *connectivity != kConnectivityUnknown)
        return *connectivity == kConnectivityNone;
    return state && (*state == kStateAsleep || *state == kStateDisconnected);
}

bool OfonoCallRings(std::string_view state) { return state == "incoming" || state == "waiting"; }

bool ModemManagerCallRings(int32_t state) {
    return state == kModemManagerCallRingingIn || state == kModemManagerCallWaiting;
}
