/*
 * Builds this process's handheld services. The network connectivity, the phone state and the sleep
 * service share one system bus connection, and the connectivity also gets its own connection
 * manager. Orientation takes no bus.
 */
#include "shell/process/HandheldServices.h"

#include "net/ConnectionManager.h"
#include "platform/dbus/DbusPhoneState.h"
#include "platform/dbus/LogindSystemSleep.h"
#include "platform/dbus/NetworkManagerConnectivity.h"
#include "platform/dbus/SystemBus.h"
#include "platform/gtk/GtkScreenOrientation.h"

HandheldServices MakeHandheldServices() {
    // One bus connection is fetched once and passed to the three D-Bus services.
    GDBusConnection* bus = SystemBus();
    HandheldServices services;
    services.connectivity =
        std::make_unique<NetworkManagerConnectivity>(bus, std::make_unique<CConnectionManager>());
    services.phone = std::make_unique<DbusPhoneState>(bus);
    services.orientation = std::make_unique<GtkScreenOrientation>();
    services.sleep = std::make_unique<LogindSystemSleep>(bus);
    return services;
}
