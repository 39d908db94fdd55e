// Name lookup during the opening of a stream: a lookup that hangs (a dead name server) must not
// hold a Stop or the opening's time bound; answers and failures come through unchanged.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "net/HostResolver.h"
#include "support/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

// A lookup that blocks until the test lets it go, as getaddrinfo does against a silent resolver.
// Its state lives as long as the last lookup thread that holds it.
class HangingLookup {
  public:
    ~HangingLookup() {
        Release();
        // Every lookup thread has returned (and let go of the state) before the test ends.
        WaitUntil([&] { return state_.use_count() == 1; });
    }
    HostLookup Lookup() {
        return [state = state_](const std::string&, in_addr*) {
            std::unique_lock guard(state->lock);
            state->released.wait(guard, [&] { return state->free; });
            return false;
        };
    }
    void Release() {
        std::lock_guard guard(state_->lock);
        state_->free = true;
        state_->released.notify_all();
    }

  private:
    struct State {
        std::mutex lock;
        std::condition_variable released;
        bool free = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(HostResolverTest, AHangingLookupEndsOnStopOrTheTimeBound) {
    struct Case {
        const char* name;
        int stopAfterMs;  // -1: never
        int timeoutMs;
        ResolveResult result;
        long atLeastMs;
        long atMostMs;
    } cases[] = {
        {"stop while waiting", 150, 0, ResolveResult::Stopped, 100, 1000},
        {"stop before the bound", 150, 20000, ResolveResult::Stopped, 100, 1000},
        {"time bound", -1, 300, ResolveResult::TimedOut, 250, 1500},
        {"stopped before it starts", 0, 0, ResolveResult::Stopped, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HangingLookup hanging;
        std::atomic<int32_t> stop{c.stopAfterMs == 0 ? 1 : 0};
        std::thread stopper;
        if (c.stopAfterMs > 0)
            stopper = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.stopAfterMs));
                stop.store(1);
            });
        in_addr address{};
        const auto start = Clock::now();
        const ResolveResult result =
            ResolveHostWithin("video.example", &address, &stop, c.timeoutMs, hanging.Lookup());
        const long took = MsSince(start);
        if (stopper.joinable()) stopper.join();
        EXPECT_EQ(result, c.result);
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LE(took, c.atMostMs);
    }
}

TEST(HostResolverTest, AnswersAndFailuresComeThrough) {
    const HostLookup answers = [](const std::string& host, in_addr* address) {
        if (host != "video.example") return false;
        return inet_pton(AF_INET, "10.1.2.3", address) == 1;
    };
    std::atomic<int32_t> stop{0};
    in_addr address{};
    EXPECT_EQ(ResolveHostWithin("video.example", &address, &stop, 5000, answers),
              ResolveResult::Found);
    char text[INET_ADDRSTRLEN] = {};
    EXPECT_STREQ(inet_ntop(AF_INET, &address, text, sizeof text), "10.1.2.3");
    EXPECT_EQ(ResolveHostWithin("other.example", &address, &stop, 5000, answers),
              ResolveResult::Failed);
    // The system's lookup knows the loopback name.
    in_addr loopback{};
    ASSERT_EQ(ResolveHostWithin("localhost", &loopback, nullptr, 5000), ResolveResult::Found);
    EXPECT_EQ(ntohl(loopback.s_addr), INADDR_LOOPBACK);
}

}  // namespace
