// The machine's system bus, where the handheld's services (telephony, network, power) live.
// GDBus honours DBUS_SYSTEM_BUS_ADDRESS, so tests point the program at a bus of their own.
//
// Threads: any; the connection is made once per process and kept for its life.
#pragma once

#include <gio/gio.h>

// The connection, or null when the machine has no system bus (every service is then absent).
// Losing the bus later does not end the program.
GDBusConnection* SystemBus();

// How long a call to a service may take before the program goes on without its answer.
constexpr int kSystemBusCallTimeoutMs = 1000;
