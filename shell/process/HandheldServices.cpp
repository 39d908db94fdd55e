#include "shell/process/HandheldServices.h"

#include "net/ConnectionManager.h"
#include "platform/gtk/GtkScreenOrientation.h"
#include "platform/memory/NullHandheldServices.h"

HandheldServices MakeHandheldServices() {
    HandheldServices services;
    services.connectivity = std::make_unique<CConnectionManager>();
    services.phone = std::make_unique<NullPhoneState>();
    services.orientation = std::make_unique<GtkScreenOrientation>();
    services.sleep = std::make_unique<NullSystemSleep>();
    return services;
}
