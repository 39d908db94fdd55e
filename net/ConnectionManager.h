// Requests a data connection for an address before a page download and watches its status: the
// application's Connectivity. Linux desktops have their network up already, so the default (no
// platform) makes Connect a no-op that returns 0; a platform that must bring a link up supplies a
// ConnectionPlatform.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/crtdbg.h"
#include "platform/Connectivity.h"
#include "platform/Event.h"

constexpr uint32_t CONNMGR_STATUS_CONNECTED = 0x10;
constexpr uint32_t CONNMGR_STATUS_DISCONNECTED = 0x20;
constexpr uint32_t CONNMGR_STATUS_WAITING_BIT = 0x40;
constexpr uint32_t CONNMGR_PRIORITY_USERINTERACTIVE = 0x8000;
constexpr uint32_t CONNMGR_PARAM_GUIDDESTNET = 0x1;
constexpr uint32_t E_OUTOFMEMORY_CODE = 0x8007000Eu;
constexpr uint32_t E_INVALIDARG_CODE = 0x80070057u;
constexpr uint32_t E_FAIL_RESULT = 0x80004005u;

struct NetworkGuid {
    uint8_t bytes[16] = {};
};

struct ConnectionRequest {
    uint32_t params = CONNMGR_PARAM_GUIDDESTNET;
    uint32_t flags = 0;
    uint32_t priority = CONNMGR_PRIORITY_USERINTERACTIVE;
    bool exclusive = false;
    bool disabled = false;
    NetworkGuid destination;
};

// What the platform's connection service offers. Called from the watch thread except MapUrl.
class ConnectionPlatform {
  public:
    enum class WaitResult { StatusChanged, Stopped, Failed };
    virtual ~ConnectionPlatform() = default;
    virtual uint32_t MapUrl(const std::string& address, NetworkGuid& destination) = 0;
    // 0 and a handle, or a failure code.
    virtual uint32_t EstablishConnection(const ConnectionRequest& request, intptr_t& handle) = 0;
    // Blocks until the connection's status changes or `stop` is set.
    virtual WaitResult WaitForChange(intptr_t handle, Event& stop) = 0;
    virtual uint32_t ConnectionStatus(intptr_t handle, uint32_t& status) = 0;
    virtual void ReleaseConnection(intptr_t handle, int cache) = 0;
    // Starts the system's connection-error report.
    virtual void LaunchErrorReport(const std::string& file, const std::string& parameters) = 0;
};

// Handlers run on the watch thread, one at a time. A watch that does not end within 3 s of being
// told to stop is abandoned: from then on it calls no handler and touches nothing of the manager
// (it keeps its own share of the platform), so the manager may go away meanwhile. A derived class
// whose handlers use its own members ends the watch in its destructor (EndWatch). Connect calls
// from several threads take turns.
class CConnectionManager : public TrackedObject, public Connectivity {
  public:
    // Without a platform Connect does nothing.
    explicit CConnectionManager(std::shared_ptr<ConnectionPlatform> platform = nullptr);
    virtual ~CConnectionManager();

    // 0 or a failure code; returns at once (at most ~3 s while an earlier watch ends).
    uint32_t Connect(const std::string& address) override;

    // Status dispatch; a nonzero result ends the watch.
    virtual uint32_t OnStatus(uint32_t status);
    virtual uint32_t OnStarted() { return 0; }
    virtual uint32_t OnFailed();
    virtual uint32_t OnConnected() { return 0; }
    virtual uint32_t OnDisconnected() { return E_FAIL_RESULT; }
    virtual uint32_t OnWaiting() { return 0; }
    virtual uint32_t OnEnded() { return 0; }

    uint32_t LastStatus() const { return lastStatus_.load(); }
    int CacheFlag() const { return cacheFlag_.load(); }

  protected:
    // Stops the running watch and waits for it (at most ~3 s, then it is abandoned).
    void EndWatch();

  private:
    struct Watch;
    static void WatchThread(std::shared_ptr<Watch> watch);

    std::shared_ptr<ConnectionPlatform> platform_;
    std::mutex connectMutex_;  // one Connect at a time: the UI and the play thread both download
    std::string address_;
    uint32_t proxyFlag_ = 0;
    NetworkGuid destination_;
    std::atomic<int> cacheFlag_{0};
    std::atomic<uint32_t> lastStatus_{0};
    std::thread watchThread_;
    std::shared_ptr<Watch> watch_;
};
