#include "base/crtdbg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

// Huge allocations must come back as null under the sanitizers too.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

const char kWarning[] =
    "crtdbg.cpp(184) : Warning : deletes memory pointer not allocated with new!\n";

// Sizes of the live records in list order, read back from the leak report.
std::vector<std::size_t> LiveSizes() {
    const std::string report = TrackedLeakReport();
    std::vector<std::size_t> sizes;
    static const std::regex entry(
        R"(crtdbg\.cpp\(95\) : normal block at 0x[0-9A-F]{8,}, (\d+) bytes long\n Data <)");
    for (std::sregex_iterator it(report.begin(), report.end(), entry), end; it != end; ++it)
        sizes.push_back(std::stoul((*it)[1]));
    return sizes;
}

TEST(Crtdbg, LeakReportListsLiveBlocksOldestFirst) {
    ASSERT_EQ(TrackedLeakReport(), "No memory leaks detected!\n");
    void* a = TrackedNew(11, __FILE__, __LINE__);
    void* b = QZ_TRACKED_ALLOC(22);
    ASSERT_TRUE(a && b);
    const std::string report = TrackedLeakReport();
    EXPECT_EQ(report.rfind("Detected memory leaks!\nDumping objects ->\n", 0), 0u) << report;
    EXPECT_EQ(LiveSizes(), (std::vector<std::size_t>{11, 22}));
    EXPECT_EQ(TrackedBlockCount(), 2u);
    TrackedDelete(a);
    TrackedDelete(b);
    EXPECT_EQ(TrackedLeakReport(), "No memory leaks detected!\n");
    EXPECT_EQ(TrackedBlockCount(), 0u);
}

// Unlinking at the head, in the middle and at the tail keeps the order and the end of the list
// right.
TEST(Crtdbg, ReleasesKeepTheListInAllocationOrder) {
    void* b1 = TrackedNew(1, __FILE__, __LINE__);
    void* b2 = TrackedNew(2, __FILE__, __LINE__);
    void* b3 = TrackedNew(3, __FILE__, __LINE__);
    void* b4 = TrackedNew(4, __FILE__, __LINE__);
    TrackedDelete(b1);  // the oldest: the next one becomes the head
    EXPECT_EQ(LiveSizes(), (std::vector<std::size_t>{2, 3, 4}));
    TrackedDelete(b3);
    EXPECT_EQ(LiveSizes(), (std::vector<std::size_t>{2, 4}));
    TrackedDelete(b4);  // the newest: a new block must follow the one before it
    void* b5 = TrackedNew(5, __FILE__, __LINE__);
    EXPECT_EQ(LiveSizes(), (std::vector<std::size_t>{2, 5}));
    TrackedDelete(b2);
    TrackedDelete(b5);
    void* b6 = TrackedNew(6, __FILE__, __LINE__);  // into an emptied list
    EXPECT_EQ(LiveSizes(), (std::vector<std::size_t>{6}));
    TrackedDelete(b6);
    EXPECT_EQ(TrackedBlockCount(), 0u);
}

TEST(Crtdbg, UnknownBlockWarnsOnceAndIsReleased) {
    void* tracked = TrackedNew(8, __FILE__, __LINE__);
    void* foreign = std::malloc(64);
    ASSERT_NE(foreign, nullptr);
    testing::internal::CaptureStderr();
    TrackedDelete(
        foreign);  // released with free all the same (the sanitizer build would see a leak)
    TrackedDelete(nullptr);  // ignored silently
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, kWarning);
    EXPECT_EQ(LiveSizes(), (std::vector<std::size_t>{8}));  // the known block is untouched

    // With nothing tracked, every release is unknown.
    TrackedDelete(tracked);
    testing::internal::CaptureStderr();
    TrackedDelete(std::malloc(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kWarning);
}

TEST(Crtdbg, FailedAllocationReturnsNullAndChangesNothing) {
    void* kept = TrackedNew(7, __FILE__, __LINE__);
    const std::string before = TrackedLeakReport();
    EXPECT_EQ(TrackedNew(SIZE_MAX / 2, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(TrackedLeakReport(), before);
    EXPECT_EQ(TrackedBlockCount(), 1u);
    TrackedDelete(kept);
}

struct Small : TrackedObject {
    int value = 42;
};
struct Huge : TrackedObject {
    char bytes[std::size_t(1) << 41];
};

TEST(Crtdbg, TrackedObjectsAllocateThroughTheTrackerAndYieldNullWhenMemoryRunsOut) {
    Small* small = new Small;
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->value, 42);
    EXPECT_EQ(LiveSizes(), (std::vector<std::size_t>{sizeof(Small)}));
    Huge* huge = new Huge;
    EXPECT_EQ(huge, nullptr);
    EXPECT_EQ(TrackedBlockCount(), 1u);
    testing::internal::CaptureStderr();
    delete small;
    delete huge;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(TrackedBlockCount(), 0u);
}

TEST(Crtdbg, ZeroSizedBlocksAreDistinctAndTracked) {
    void* a = TrackedNew(0, __FILE__, __LINE__);
    void* b = TrackedNew(0, __FILE__, __LINE__);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(LiveSizes(), (std::vector<std::size_t>{0, 0}));
    testing::internal::CaptureStderr();
    TrackedDelete(b);
    TrackedDelete(a);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
