/*
 * Tests CConnectionManager against a fake platform whose status changes come from the test.
 * Connect maps the address and establishes a connection. A background watch then waits on
 * WaitForChange and reads the statuses queued by Feed. It ends by releasing the connection with a
 * cache flag, and sometimes by launching an error report. The fake records every call under one
 * mutex, and the tests poll those records with WaitFor. The platform is held through a shared_ptr,
 * so a watch can still use it after its manager is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/ConnectionManager.h"
#include "platform/Tick.h"

namespace {

// A connection service whose status changes are fed by the test.
class FakeConnectionPlatform : public ConnectionPlatform {
  public:
    // Records the address and writes 7 into the destination's first byte, which a test later finds
    // in the request. The return value lets a test make mapping fail.
    uint32_t MapUrl(const std::string& address, NetworkGuid& destination) override {
        std::lock_guard lock(mutex);
        mapped.push_back(address);
        destination.bytes[0] = 7;
        return mapFailure;
    }
    // Each success hands out a new handle and raises pending. maxPending keeps the most
    // connections ever open at once, which the tests use to prove that watches never overlap. A
    // failure counts nothing.
    uint32_t EstablishConnection(const ConnectionRequest& request, intptr_t& handle) override {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        if (establishFailure) return establishFailure;
        handle = ++nextHandle;
        ++pending;
        maxPending = std::max(maxPending, pending);
        return 0;
    }
    // Polls every 5 ms: first the stop event, then the status queue. While hang is set, the loop
    // only sleeps and never looks at stop, so the caller cannot end it until the test clears hang.
    WaitResult WaitForChange(intptr_t, Event& stop) override {
        for (;;) {
            if (hang.load()) {
                SleepMs(5);
                continue;
            }
            if (stop.Wait(5)) return WaitResult::Stopped;
            std::lock_guard lock(mutex);
            if (!statuses.empty()) return WaitResult::StatusChanged;
        }
    }
    // Takes the oldest status fed. It expects one to be queued, which WaitForChange has just seen
    // before it returns StatusChanged.
    uint32_t ConnectionStatus(intptr_t, uint32_t& status) override {
        std::lock_guard lock(mutex);
        status = statuses.front();
        statuses.pop_front();
        return 0;
    }
    // The cache argument recorded here is what the tests read as the watch's cache decision.
    void ReleaseConnection(intptr_t handle, int cache) override {
        std::lock_guard lock(mutex);
        --pending;
        released.push_back({handle, cache});
    }
    void LaunchErrorReport(const std::string& file, const std::string& parameters) override {
        std::lock_guard lock(mutex);
        reports.push_back(file + " " + parameters);
    }
    void Feed(uint32_t status) {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
    }
    // Checks pred under the mutex every 5 ms, up to 400 tries (about 2 s). It returns false if
    // pred never holds, so predicates can read the record fields directly.
    template <class Pred>
    bool WaitFor(Pred pred) {
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard lock(mutex);
                if (pred()) return true;
            }
            SleepMs(5);
        }
        return false;
    }

    std::mutex mutex;
    uint32_t mapFailure = 0, establishFailure = 0;
    std::vector<std::string> mapped, reports;
    std::vector<ConnectionRequest> requests;
    std::vector<std::pair<intptr_t, int>> released;
    std::deque<uint32_t> statuses;
    intptr_t nextHandle = 0;
    int pending = 0, maxPending = 0;
    std::atomic<bool> hang{false};  // a platform call that ignores the stop event
};

}  // namespace

TEST(ConnectionManager, WithoutAPlatformConnectDoesNothing) {
    CConnectionManager manager;
    EXPECT_EQ(manager.Connect("http://127.0.0.1/x"), 0u);
}

// Each case gives the statuses in order, the cache flag expected on release and the report
// expected. For example, 0x24 alone ends with no caching and a report naming the status as 0x24.
// 0x05, connected, 0x2B ends the same way and reports 0x2b in lower case.
TEST(ConnectionManager, StatusDispatchEndsOrKeepsTheWatch) {
    struct Case {
        std::vector<uint32_t> statuses;
        int cache;
        const char* report;
    } cases[] = {
        {{CONNMGR_STATUS_CONNECTED, 0x41, CONNMGR_STATUS_DISCONNECTED}, 1, nullptr},  // caches
        {{0x24}, 0, ":MSREMNET -CMERROR 0x24 -report"},
        {{0x05, CONNMGR_STATUS_CONNECTED, 0x2B}, 0, ":MSREMNET -CMERROR 0x2b -report"},
    };
    for (const auto& c : cases) {
        auto shared = std::make_shared<FakeConnectionPlatform>();
        FakeConnectionPlatform& platform = *shared;
        CConnectionManager manager(shared);
        ASSERT_EQ(manager.Connect("http://127.0.0.1/page"), 0u);
        for (uint32_t s : c.statuses) platform.Feed(s);
        // The release marks the end of the watch, so the checks wait for it before reading the
        // records.
        ASSERT_TRUE(platform.WaitFor([&] { return !platform.released.empty(); }));
        std::lock_guard lock(platform.mutex);
        EXPECT_EQ(platform.released[0].second, c.cache);
        EXPECT_EQ(platform.reports.size(), c.report ? 1u : 0u);
        if (c.report) {
            EXPECT_EQ(platform.reports[0], c.report);
        }
        EXPECT_EQ(platform.requests[0].priority, CONNMGR_PRIORITY_USERINTERACTIVE);
        EXPECT_EQ(platform.requests[0].destination.bytes[0], 7);
    }
}

TEST(ConnectionManager, ASecondConnectStopsTheFirstWatchFirst) {
    auto shared = std::make_shared<FakeConnectionPlatform>();
    FakeConnectionPlatform& platform = *shared;
    CConnectionManager manager(shared);
    manager.Connect("http://127.0.0.1/a");
    manager.Connect("http://127.0.0.1/b");
    ASSERT_TRUE(platform.WaitFor([&] { return !platform.released.empty(); }));
    {
        std::lock_guard lock(platform.mutex);
        // A maxPending of 1 shows the first watch was released before the second connection was
        // established, while both addresses were still mapped.
        EXPECT_EQ(platform.maxPending, 1);
        EXPECT_EQ(platform.mapped.size(), 2u);
    }
    // The destructor ends a running watch promptly and releases its connection.
    const uint32_t start = GetTickCountMs();
    {
        CConnectionManager other(shared);
        other.Connect("http://127.0.0.1/c");
    }
    // The destructor of other must stop its running watch well within 3.5 s.
    EXPECT_LT(GetTickCountMs() - start, 3500u);
}

TEST(ConnectionManager, MappingAndEstablishFailures) {
    auto shared = std::make_shared<FakeConnectionPlatform>();
    FakeConnectionPlatform& platform = *shared;
    platform.mapFailure = 0x80004005u;
    CConnectionManager manager(shared);
    // A mapping failure comes back from Connect itself. An establish failure does not: Connect
    // returns 0, a report follows, and nothing is released because no handle was made.
    EXPECT_EQ(manager.Connect("bad"), 0x80004005u);
    platform.mapFailure = 0;
    platform.establishFailure = 0x80004005u;
    EXPECT_EQ(manager.Connect("http://127.0.0.1/"), 0u);
    ASSERT_TRUE(platform.WaitFor([&] { return !platform.reports.empty(); }));
    std::lock_guard lock(platform.mutex);
    EXPECT_TRUE(platform.released.empty());
}

namespace {

// Counts its handler calls; a call after destruction is a use of a dead object (ASan, TSan).
class CountingManager : public CConnectionManager {
  public:
    using CConnectionManager::CConnectionManager;
    // Ends the watch while the derived object is still whole, so OnEnded cannot run on a
    // half-destroyed manager.
    ~CountingManager() override { EndWatch(); }
    uint32_t OnEnded() override {
        ended.fetch_add(1);
        return 0;
    }
    std::atomic<int> ended{0};
};

}  // namespace

TEST(ConnectionManager, AWatchThatIgnoresTheStopIsLeftBehindWithoutTheManager) {
    auto platform = std::make_shared<FakeConnectionPlatform>();
    platform->hang.store(true);
    const uint32_t start = GetTickCountMs();
    {
        CountingManager manager(platform);
        ASSERT_EQ(manager.Connect("http://127.0.0.1/a"), 0u);
        ASSERT_TRUE(platform->WaitFor([&] { return platform->pending == 1; }));
    }
    const uint32_t elapsed = GetTickCountMs() - start;
    // With the platform call hanging, destruction waits about 3 s for the watch and then returns
    // without it.
    EXPECT_GE(elapsed, 2900u);
    EXPECT_LT(elapsed, 4500u);
    // The platform call returns after the manager is gone: the watch still releases its
    // connection (without caching) through its own share of the platform, and nothing else.
    platform->Feed(CONNMGR_STATUS_CONNECTED);
    platform->hang.store(false);
    ASSERT_TRUE(platform->WaitFor([&] { return !platform->released.empty(); }));
    std::lock_guard lock(platform->mutex);
    // The abandoned watch releases its connection without caching and files no report.
    EXPECT_EQ(platform->released[0].second, 0);
    EXPECT_TRUE(platform->reports.empty());
}

// Pages are fetched on the UI thread and stream locations on the play thread: their Connect calls
// take turns, so one watch (one pending request) at most, and every address asked for is mapped.
TEST(ConnectionManager, ConnectsFromTwoThreadsTakeTurns) {
    auto shared = std::make_shared<FakeConnectionPlatform>();
    FakeConnectionPlatform& platform = *shared;
    {
        CConnectionManager manager(shared);
        constexpr int kEach = 20;
        auto connectMany = [&manager](const char* address) {
            for (int i = 0; i < kEach; ++i) EXPECT_EQ(manager.Connect(address), 0u);
        };
        std::thread ui(connectMany, "http://127.0.0.1/page");
        std::thread play(connectMany, "http://127.0.0.1/getflvpath.php");
        ui.join();
        play.join();
        std::lock_guard lock(platform.mutex);
        // Two threads at 20 calls each give 40 mapped addresses: no Connect was lost.
        EXPECT_EQ(platform.mapped.size(), 2u * kEach);
    }
    std::lock_guard lock(platform.mutex);
    EXPECT_EQ(platform.maxPending, 1);
    // Pending back at 0 after destruction shows the last watch released its connection.
    EXPECT_EQ(platform.pending, 0);
}
