// The FIFO capture gets every byte a writer sends, in order, and stamps beeps with the time the
// writer sent them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "support/PcmFifoCapture.h"
#include "support/TestMedia.h"
#include "support/WaitUntil.h"

namespace {

double Now() {
    struct timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

TEST(PcmFifoCapture, TimesBeepsByWhenTheyWereWritten) {
    PcmFifoCapture capture(TestMediaDir() + "/capture.fifo");
    ASSERT_TRUE(capture.Ok());
    constexpr int kRate = 8000;
    // Mono, 100 ms blocks, written in real time as the disk driver does; beeps start inside
    // blocks 3 and 9 (at 25 ms into each). Blocks go out in odd-sized pieces.
    std::vector<int16_t> pcm(kRate * 12 / 10);
    for (size_t block : {3, 9})
        for (size_t i = 0; i < 400; ++i)
            pcm[block * 800 + 200 + i] = int16_t(20000 * std::cos(2 * M_PI * 1000 * i / kRate));
    std::vector<double> written;
    std::thread writer([&] {
        const int fd = open(capture.Path().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const auto* bytes = reinterpret_cast<const char*>(pcm.data());
        for (size_t block = 0; block < pcm.size() / 800; ++block) {
            written.push_back(Now());
            const size_t start = block * 1600;
            ASSERT_EQ(write(fd, bytes + start, 999), 999);
            ASSERT_EQ(write(fd, bytes + start + 999, 601), 601);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        close(fd);
    });
    writer.join();
    ASSERT_TRUE(WaitUntil([&] { return capture.Ended(); }, 5000));

    std::vector<int16_t> received;
    for (const TimedPcmChunk& c : capture.Chunks())
        received.insert(received.end(), c.samples.begin(), c.samples.end());
    EXPECT_EQ(received, pcm);
    const std::vector<double> beeps = BeepTimes(capture.Chunks(), 1, kRate, 4000, 0.3);
    ASSERT_EQ(beeps.size(), 2u);
    // Reads follow writes closely; a loaded machine may delay a read by a few milliseconds.
    EXPECT_NEAR(beeps[0], written[3] + 0.025, 0.03);
    EXPECT_NEAR(beeps[1], written[9] + 0.025, 0.03);
}

// A player that reopens its device (mono, then stereo at the file's rate) opens the FIFO again
// after closing it; the capture must still be reading, or that open waits forever.
TEST(PcmFifoCapture, ReadsAWriterThatClosesAndOpensAgain) {
    PcmFifoCapture capture(TestMediaDir() + "/reopen.fifo");
    ASSERT_TRUE(capture.Ok());
    const std::vector<int16_t> first(300, 1111), second(500, 2222);
    auto write_all = [&](const std::vector<int16_t>& pcm) {
        // Without a reader this fails (ENXIO) instead of waiting for one.
        const int fd = open(capture.Path().c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << "no one reads the FIFO";
        const ssize_t bytes = ssize_t(pcm.size() * 2);
        ASSERT_EQ(write(fd, pcm.data(), size_t(bytes)), bytes);
        close(fd);
    };
    write_all(first);
    ASSERT_TRUE(WaitUntil([&] { return capture.Ended(); }, 5000));
    // Well after the hang-up was seen, as on a busy machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    write_all(second);
    ASSERT_TRUE(WaitUntil([&] { return capture.Ended() && capture.Chunks().size() >= 2; }, 5000));
    std::vector<int16_t> received;
    for (const TimedPcmChunk& c : capture.Chunks())
        received.insert(received.end(), c.samples.begin(), c.samples.end());
    std::vector<int16_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(received, expected);
}

TEST(PcmFifoCapture, StopsWithoutAWriter) {
    const auto start = std::chrono::steady_clock::now();
    {
        PcmFifoCapture capture(TestMediaDir() + "/unused.fifo");
        EXPECT_TRUE(capture.Ok());
        EXPECT_FALSE(capture.Ended());
        EXPECT_TRUE(capture.Chunks().empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
