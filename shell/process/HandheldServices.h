// The handheld services of this process with this build's back-ends: the services of the system
// bus where it has them (NetworkManager tells a device without network, oFono and ModemManager
// report calls, logind announces sleep), each one absent leaving the desktop's behaviour (the
// connection manager asks for nothing, no call or sleep is reported); the screen turns as GTK
// reports the screen's size.
//
// Threads: made on the UI thread before the window and kept for the process's life (downloads on
// other threads use the connectivity meanwhile).
#pragma once

#include <memory>

#include "platform/Connectivity.h"
#include "platform/PhoneState.h"
#include "platform/ScreenOrientation.h"
#include "platform/SystemSleep.h"

struct HandheldServices {
    std::unique_ptr<Connectivity> connectivity;
    std::unique_ptr<PhoneState> phone;
    std::unique_ptr<ScreenOrientation> orientation;
    std::unique_ptr<SystemSleep> sleep;
};

// Needs GTK initialised.
HandheldServices MakeHandheldServices();
