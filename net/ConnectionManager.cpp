#include "net/ConnectionManager.h"

#include <cstdio>

namespace {
constexpr int kWatchEndWaitMs = 3000;
}

CConnectionManager::CConnectionManager(ConnectionPlatform* platform) : platform_(platform) {}

CConnectionManager::~CConnectionManager() { EndWatch(); }

void CConnectionManager::EndWatch() {
    if (!watchThread_.joinable()) return;
    stopEvent_.Set();
    if (watchFinished_->Wait(kWatchEndWaitMs)) {
        watchThread_.join();
    } else {
        // A watch that does not end is abandoned; it ends by itself when the platform returns.
        watchThread_.detach();
    }
    watchFinished_.reset();
}

uint32_t CConnectionManager::Connect(const std::string& address) {
    if (!platform_) return 0;
    EndWatch();
    address_ = address;
    const uint32_t mapped = platform_->MapUrl(address_, destination_);
    proxyFlag_ = 0;
    if (mapped != 0) return mapped;
    // Cleared here rather than by the new watch, so that a stop set before the watch reaches its
    // wait is never lost.
    stopEvent_.Reset();
    watchFinished_ = std::make_shared<Event>(Event::ManualReset);
    watchThread_ = std::thread(&CConnectionManager::WatchThread, this, watchFinished_);
    return 0;
}

void CConnectionManager::WatchThread(std::shared_ptr<Event> finished) {
    ConnectionRequest request;
    request.flags = proxyFlag_;
    request.destination = destination_;
    intptr_t handle = 0;
    if (platform_->EstablishConnection(request, handle) != 0) {
        OnFailed();
        cacheFlag_ = 0;
    } else {
        connection_ = handle;
        OnStarted();
        for (;;) {
            if (platform_->WaitForChange(handle, stopEvent_) !=
                ConnectionPlatform::WaitResult::StatusChanged) {
                stopEvent_.Reset();
                break;
            }
            uint32_t status = 0;
            const uint32_t queried = platform_->ConnectionStatus(handle, status);
            if (queried != 0) {
                lastStatus_ = queried;
                break;
            }
            lastStatus_ = status;
            if (OnStatus(status) != 0) break;
        }
    }
    OnEnded();
    if (const intptr_t connection = connection_.exchange(0))
        platform_->ReleaseConnection(connection, cacheFlag_);
    finished->Set();
}

uint32_t CConnectionManager::OnStatus(uint32_t status) {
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
    std::snprintf(parameters, sizeof parameters, "-CMERROR 0x%x -report", lastStatus_.load());
    platform_->LaunchErrorReport(":MSREMNET", parameters);
    return E_FAIL_RESULT;
}
