/*
 * Connect maps the address and, unless mapping fails, starts one watch thread that establishes the
 * connection and feeds its status changes to the virtual handlers. Manager and thread share a
 * Watch: the manager signals the thread through its stop and finished events, and the thread
 * reaches the manager only through Watch::Call. EndWatch ends the current watch before each
 * Connect and in the destructor.
 */
#include "net/ConnectionManager.h"

#include <cstdio>

namespace {
constexpr int kWatchEndWaitMs = 3000;
}

// What one watch thread uses. The thread holds its own share, so an abandoned watch outlives the
// manager safely; it reaches the manager only through Call, which the manager closes when it lets
// the watch go.
struct CConnectionManager::Watch {
    std::shared_ptr<ConnectionPlatform> platform;
    ConnectionRequest request;
    Event stop{Event::AutoReset};
    Event finished{Event::ManualReset};
    std::mutex gate;
    CConnectionManager* owner = nullptr;  // null once abandoned; guarded by gate

    // Runs `work` on the manager unless the watch was abandoned; false then.
    template <typename Work>
    bool Call(Work work) {
        // Holding gate while work runs means EndWatch cannot clear owner in the middle of a
        // handler; it waits until the handler returns.
        std::lock_guard lock(gate);
        if (!owner) return false;
        work(*owner);
        return true;
    }
};

CConnectionManager::CConnectionManager(std::shared_ptr<ConnectionPlatform> platform)
    : platform_(std::move(platform)) {}

CConnectionManager::~CConnectionManager() { EndWatch(); }

void CConnectionManager::EndWatch() {
    if (!watchThread_.joinable()) return;
    watch_->stop.Set();
    if (watch_->finished.Wait(kWatchEndWaitMs)) {
        watchThread_.join();
    } else {
        {
            std::lock_guard lock(watch_->gate);
            watch_->owner = nullptr;
        }
        watchThread_.detach();
    }
    // The thread keeps its own share of the Watch, so dropping this one never frees it under a
    // running thread.
    watch_.reset();
}

uint32_t CConnectionManager::Connect(const std::string& address) {
    if (!platform_) return 0;
    std::lock_guard lock(connectMutex_);
    EndWatch();
    address_ = address;
    const uint32_t mapped = platform_->MapUrl(address_, destination_);
    proxyFlag_ = 0;
    // A failed mapping starts no watch; the earlier one was already ended above.
    if (mapped != 0) return mapped;
    auto watch = std::make_shared<Watch>();
    watch->platform = platform_;
    watch->request.flags = proxyFlag_;
    watch->request.destination = destination_;
    watch->owner = this;
    watch_ = watch;
    watchThread_ = std::thread(&CConnectionManager::WatchThread, std::move(watch));
    return 0;
}

void CConnectionManager::WatchThread(std::shared_ptr<Watch> watch) {
    ConnectionPlatform& platform = *watch->platform;
    intptr_t handle = 0;
    if (platform.EstablishConnection(watch->request, handle) != 0) {
        handle = 0;
        watch->Call([](CConnectionManager& m) {
            m.OnFailed();
            m.cacheFlag_ = 0;
        });
    } else if (watch->Call([](CConnectionManager& m) { m.OnStarted(); })) {
        for (;;) {
            // Stopped or Failed from the wait ends the watch, as does a failed status query or a
            // nonzero handler result.
            if (platform.WaitForChange(handle, watch->stop) !=
                ConnectionPlatform::WaitResult::StatusChanged)
                break;
            uint32_t status = 0;
            const uint32_t queried = platform.ConnectionStatus(handle, status);
            bool keepWatching = false;
            const bool owned = watch->Call([&](CConnectionManager& m) {
                // A failed query stores its failure code in place of a status, which OnFailed then
                // reports.
                m.lastStatus_ = queried != 0 ? queried : status;
                keepWatching = queried == 0 && m.OnStatus(status) == 0;
            });
            if (!owned || !keepWatching) break;
        }
    }
    // An abandoned watch releases without caching: nobody asked for a normal disconnection.
    int cache = 0;
    watch->Call([&](CConnectionManager& m) {
        m.OnEnded();
        cache = m.cacheFlag_;
    });
    if (handle) platform.ReleaseConnection(handle, cache);
    // Set last, after the release, so EndWatch sees a finished watch only once the platform is
    // done with the handle.
    watch->finished.Set();
}

uint32_t CConnectionManager::OnStatus(uint32_t status) {
    // An exact DISCONNECTED is a normal end and caches the connection, while any other status
    // carrying that bit, e.g. 0x60, is a failure and is tested before the waiting bit. Both force
    // a nonzero result, so the watch ends even when the handler returns 0.
    if (status == CONNMGR_STATUS_DISCONNECTED) {
        const uint32_t result = OnDisconnected();
        cacheFlag_ = 1;
        return result ? result : 1;
    }
    if (status & CONNMGR_STATUS_DISCONNECTED) {
        const uint32_t result = OnFailed();
        cacheFlag_ = 0;
        return result ? result : 1;
    }
    if (status == CONNMGR_STATUS_CONNECTED) return OnConnected();
    if (status & CONNMGR_STATUS_WAITING_BIT) return OnWaiting();
    return 0;
}

uint32_t CConnectionManager::OnFailed() {
    char parameters[64];
    // The longest text, "-CMERROR 0xffffffff -report", is 27 characters, well inside 64.
    std::snprintf(parameters, sizeof parameters, "-CMERROR 0x%x -report", lastStatus_.load());
    platform_->LaunchErrorReport(":MSREMNET", parameters);
    return E_FAIL_RESULT;
}
