#include "platform/dbus/SystemBus.h"

#include <mutex>

GDBusConnection* SystemBus() {
    static std::once_flag once;
    static GDBusConnection* bus = nullptr;
    std::call_once(once, [] {
        GError* error = nullptr;
        bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (error) g_error_free(error);
        // The shared connection would end the process when the bus goes away.
        if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
    });
    return bus;
}
