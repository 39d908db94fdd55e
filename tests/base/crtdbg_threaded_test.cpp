/*
 * Checks the allocation tracker of base/crtdbg.h under contention. Four threads allocate and
 * release at once, and then the survivors are released from four threads. The live count, the
 * warnings on stderr and the leak report must match what the threads kept. A small spin barrier
 * lets each phase's threads start together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "base/crtdbg.h"

namespace {

// Several threads allocating and releasing at once keep every record: none is lost or duplicated.
TEST(CrtdbgThreaded, ConcurrentAllocationsKeepEveryRecord) {
    constexpr int kThreads = 4;
    constexpr int kBlocks = 500;
    std::vector<std::vector<void*>> blocks(kThreads);
    std::atomic<int> ready{0};
    // Each thread counts itself in and yields until all have arrived, so the tracker calls of the
    // threads overlap.
    auto start = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start();
            for (int i = 0; i < kBlocks; ++i) {
                void* block = TrackedNew(16 + t, __FILE__, __LINE__);
                if (block) blocks[t].push_back(block);
                // Interleave releases so searches and unlinks race with appends.
                if (i % 3 == 2) {
                    // Every third step releases this thread's next-to-last block, a record in the
                    // middle of the tracker's list rather than at its tail.
                    TrackedDelete(blocks[t][blocks[t].size() - 2]);
                    blocks[t].erase(blocks[t].end() - 2);
                }
            }
        });
    }
    for (auto& th : threads) th.join();

    std::size_t expected = 0;
    for (const auto& own : blocks) expected += own.size();
    // 166 of the 500 steps release a block, so 334 survive per thread and 1336 in all.
    EXPECT_EQ(expected, std::size_t(kThreads) * (kBlocks - kBlocks / 3));
    EXPECT_EQ(TrackedBlockCount(), expected);

    // Reset so the same barrier serves the release phase.
    ready = 0;
    threads.clear();
    // Captured before any release, so a record lost in the first phase shows up as a warning here.
    testing::internal::CaptureStderr();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start();
            for (void* block : blocks[t]) TrackedDelete(block);
        });
    }
    for (auto& th : threads) th.join();
    // Every release found its record: no warning.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(TrackedBlockCount(), 0u);
    EXPECT_EQ(TrackedLeakReport(), "No memory leaks detected!\n");
}

}  // namespace
