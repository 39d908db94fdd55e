/*
 * Checks the handheld decision helpers against fixed tables: when NetworkManager's connectivity
 * and state values mean there is no network at all, and which oFono state strings and ModemManager
 * state numbers count as a call that is ringing.
 */
#include "platform/dbus/HandheldDecisions.h"

#include <gtest/gtest.h>

// Connectivity 1 decides on its own, whatever the state. With connectivity 0 or missing, the state
// decides, and only 20 and 10 mean no network. When neither value says anything, nothing stops the
// download.
TEST(HandheldDecisionsTest, OnlyNoNetworkAtAllStopsADownload) {
    const struct {
        std::optional<uint32_t> connectivity;
        std::optional<uint32_t> state;
        bool none;
    } cases[] = {
        {1, 70, true},                        // connectivity none decides
        {1, std::nullopt, true},              //
        {2, 20, false},                       // portal
        {3, 20, false},                       // limited
        {4, 70, false},                       // full
        {0, 20, true},                        // unknown: disconnected
        {0, 10, true},                        // unknown: asleep
        {0, 40, false},                       // unknown: connecting
        {0, 50, false},                       // unknown: local only
        {std::nullopt, 20, true},             //
        {std::nullopt, std::nullopt, false},  // nothing said
        {0, 0, false},                        // nothing known
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkManagerSaysNoNetwork(c.connectivity, c.state), c.none)
            << c.connectivity.value_or(99) << " " << c.state.value_or(99);
}

TEST(HandheldDecisionsTest, RingingCallStates) {
    for (const char* state : {"incoming", "waiting"}) EXPECT_TRUE(OfonoCallRings(state)) << state;
    for (const char* state : {"active", "held", "dialing", "alerting", "disconnected", ""})
        EXPECT_FALSE(OfonoCallRings(state)) << state;
    for (int32_t state : {3, 4}) EXPECT_TRUE(ModemManagerCallRings(state)) << state;
    // unknown, dialing, ringing-out, active, held, terminated
    for (int32_t state : {0, 1, 2, 5, 6, 7}) EXPECT_FALSE(ModemManagerCallRings(state)) << state;
}
