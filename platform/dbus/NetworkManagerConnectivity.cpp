/*
 * Wraps another Connectivity. For an address beyond this machine and its network, each Connect
 * asks NetworkManager synchronously for its Connectivity and State, and kConnectNoNetwork replaces
 * the inner result when these mean no network at all.
 */
#include "platform/dbus/NetworkManagerConnectivity.h"

#include <optional>

#include "platform/LocalAddress.h"
#include "platform/dbus/HandheldDecisions.h"
#include "platform/dbus/SystemBus.h"

namespace {

constexpr char kNetworkManager[] = "org.freedesktop.NetworkManager";
constexpr char kNetworkManagerPath[] = "/org/freedesktop/NetworkManager";

// A property that is missing or not of type u gives an empty value, so the decision falls back to
// the state or answers false.
std::optional<uint32_t> Lookup(GVariant* properties, const char* name) {
    guint32 value = 0;
    if (!g_variant_lookup(properties, name, "u", &value)) return std::nullopt;
    return value;
}

}  // namespace

NetworkManagerConnectivity::NetworkManagerConnectivity(GDBusConnection* bus,
                                                       std::unique_ptr<Connectivity> inner)
    : bus_(bus), inner_(std::move(inner)) {}

uint32_t NetworkManagerConnectivity::Connect(const std::string& address) {
    // The inner connectivity is always asked first, even when NetworkManager then overrides its
    // answer; without one the result is 0.
    const uint32_t result = inner_ ? inner_->Connect(address) : 0;
    if (!bus_ || IsLocalAddress(address)) return result;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kNetworkManager, kNetworkManagerPath, "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", kNetworkManager), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kSystemBusCallTimeoutMs, nullptr, nullptr);
    // A failed or timed-out call leaves the inner result as it was.
    if (!reply) return result;
    GVariant* properties = g_variant_get_child_value(reply, 0);
    const bool none = NetworkManagerSaysNoNetwork(Lookup(properties, "Connectivity"),
                                                  Lookup(properties, "State"));
    g_variant_unref(properties);
    g_variant_unref(reply);
    return none ? kConnectNoNetwork : result;
}
