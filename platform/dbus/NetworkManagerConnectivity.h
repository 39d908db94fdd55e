// The connection manager on a machine with NetworkManager: the download goes on as before (the
// given connectivity is asked first), and when NetworkManager says there is no network at all a
// download from a server outside this machine and its local network is told kConnectNoNetwork at
// once instead of running into a socket time-out. Limited or portal connectivity, an absent
// NetworkManager or an unanswered question never stop a download.
//
// Threads: any (GDBus calls are thread-safe); each Connect asks NetworkManager afresh, waiting
// kSystemBusCallTimeoutMs at most.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/Connectivity.h"

class NetworkManagerConnectivity : public Connectivity {
  public:
    // `bus` may be null (nothing is asked); `inner` is the connectivity of the platform.
    NetworkManagerConnectivity(GDBusConnection* bus, std::unique_ptr<Connectivity> inner);

    uint32_t Connect(const std::string& address) override;

  private:
    GDBusConnection* bus_;
    std::unique_ptr<Connectivity> inner_;
};
