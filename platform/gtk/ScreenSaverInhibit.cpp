/*
 * Takes and releases a single inhibit for the whole process through synchronous Inhibit and
 * UnInhibit calls, with the cookie kept under g_lock. Each call fetches the session bus and drops
 * its reference afterwards. An Inhibit that fails leaves g_inhibited false, so a later call tries
 * again.
 */
#include "platform/gtk/ScreenSaverInhibit.h"

#include <gio/gio.h>

#include <mutex>

namespace {

constexpr int kBusTimeoutMs = 500;
constexpr char kService[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";

// One inhibit per process: the session's screen saver knows the program, not a playback.
std::mutex g_lock;
guint32 g_cookie = 0;
bool g_inhibited = false;

GDBusConnection* SessionBus() {
    // No session bus address: do not let GIO try to autolaunch one.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

}  // namespace

void InhibitScreenSaver() {
    std::lock_guard lock(g_lock);
    if (g_inhibited) return;
    GDBusConnection* bus = SessionBus();
    if (!bus) return;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kService, kPath, kService, "Inhibit",
        g_variant_new("(ss)", "QeloZy", "Playing a video"), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, nullptr);
    if (reply) {
        g_variant_get(reply, "(u)", &g_cookie);
        g_variant_unref(reply);
        g_inhibited = true;
    }
    g_object_unref(bus);
}

void UninhibitScreenSaver() {
    std::lock_guard lock(g_lock);
    if (!g_inhibited) return;
    // The flag is cleared before the bus call, so a failed release is not retried and the next
    // Inhibit asks for a fresh cookie.
    g_inhibited = false;
    GDBusConnection* bus = SessionBus();
    if (!bus) return;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kService, kPath, kService, "UnInhibit", g_variant_new("(u)", g_cookie), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    g_object_unref(bus);
}
