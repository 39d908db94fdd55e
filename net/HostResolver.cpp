/*
 * Runs a blocking IPv4 lookup on a detached thread while the caller waits on a shared
 * PendingLookup. The caller holds the mutex and waits on the condition variable, waking on
 * notification or every kStopCheckMs to recheck the stop flag and the deadline. Because the state
 * is held by a shared_ptr, a caller that gives up can return at once, and the lookup thread still
 * writes its late result into memory that stays valid.
 */
#include "net/HostResolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kStopCheckMs = 50;

// What the lookup thread and the waiting caller share; the last of the two to let go frees it.
struct PendingLookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool found = false;
    in_addr address{};
};

}  // namespace

bool SystemHostLookup(const std::string& host, in_addr* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Only the first address entry is taken; on failure nothing was allocated, so there is nothing
    // to free.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

ResolveResult ResolveHostWithin(const std::string& host, in_addr* address,
                                const std::atomic<int32_t>* stop, int timeoutMs,
                                const HostLookup& lookup) {
    if (stop && stop->load() != 0) return ResolveResult::Stopped;
    auto pending = std::make_shared<PendingLookup>();
    try {
        // host and lookup are captured by value: a caller that gave up may have returned before
        // the lookup finishes.
        std::thread([pending, host, lookup] {
            in_addr found{};
            const bool ok = lookup(host, &found);
            std::lock_guard guard(pending->lock);
            pending->found = ok;
            pending->address = found;
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return ResolveResult::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock guard(pending->lock);
    while (!pending->finished) {
        if (stop && stop->load() != 0) return ResolveResult::Stopped;
        if (timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline)
            return ResolveResult::TimedOut;
        // The bounded wait makes sure a stop or a deadline is seen even without a notification.
        pending->done.wait_for(guard, std::chrono::milliseconds(kStopCheckMs));
    }
    if (!pending->found) return ResolveResult::Failed;
    *address = pending->address;
    return ResolveResult::Found;
}
