/*
 * Drives the wave output device from CreateWaveOutDevice through the disk, dummy and default
 * outputs chosen by the global audio configuration. The tests cover sample order and content,
 * software volume, completions for unplayed blocks on Close, real-time pacing, fallback when no
 * driver works, concurrent writers racing Close, opening without forking, and format refusal. A
 * Recorder receives each completion callback and lets the test thread wait for a count. The
 * fixture owns the sample storage that the test's blocks point into. TearDown destroys the device
 * before restoring the default configuration and removing the capture file.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WaveOutDevice.h"
#include "support/TestMedia.h"

namespace {

using namespace std::chrono_literals;

// Every fork() of the process, whoever calls it.
std::atomic<int> g_forks{0};

// Records completions; blocks are owned by the test unless `freeBlocks` is set.
struct Recorder {
    // The mutex guards userWords and threads, and changed is notified after each completion so
    // WaitFor can wake.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint32_t> userWords;
    std::vector<std::thread::id> threads;
    bool freeBlocks = false;

    // Runs as the device's completion callback, with the instance pointer given to Open. It
    // records the block's userWord and the calling thread under the lock. A block is freed only
    // after its userWord has been read, and only outside the lock.
    static void Done(void* instance, WaveBlock* block) {
        auto* self = static_cast<Recorder*>(instance);
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->userWords.push_back(block->userWord);
            self->threads.push_back(std::this_thread::get_id());
        }
        if (self->freeBlocks) {
            delete[] static_cast<const int16_t*>(block->data);
            delete block;
        }
        self->changed.notify_all();
    }

    bool WaitFor(size_t count, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate guards against spurious wakeups. The wait returns false if fewer than
        // count completions arrive before the timeout.
        return changed.wait_for(guard, timeout, [&] { return userWords.size() >= count; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return userWords.size();
    }
};

class SdlWaveOutDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time from sharing
        // one capture file.
        capture_ = TestMediaDir() + "/wave_device_" + std::to_string(getpid()) + ".raw";
        device_ = CreateWaveOutDevice();
        // Full volume on both halves, so samples reach the output unchanged unless a test lowers
        // it.
        device_->SetVolume(0xFFFFFFFF);
    }
    void TearDown() override {
        device_.reset();
        SetAudioOutputConfig(AudioOutputConfig{});
        std::remove(capture_.c_str());
    }

    void UseDisk() {
        AudioOutputConfig config;
        config.mode = AudioOutputConfig::Disk;
        config.diskFile = capture_;
        config.diskDelayMs = 2;  // about ten times real time
        SetAudioOutputConfig(config);
    }
    void UseDummy() {
        AudioOutputConfig config;
        config.mode = AudioOutputConfig::Dummy;
        SetAudioOutputConfig(config);
    }

    // Reads the whole capture as native-endian 16-bit samples. An odd trailing byte is dropped.
    std::vector<int16_t> Captured() {
        std::ifstream file(capture_, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    // Blocks of consecutive non-zero values, of varied sizes (a zero-byte block among them).
    void MakeBlocks(const std::vector<uint32_t>& sampleCounts, int16_t first = 1) {
        // Values run from first up to 30000 and then wrap back to first, so they are never zero.
        // That lets the tests tell the output's silence from their data.
        int16_t value = first;
        for (uint32_t n : sampleCounts) {
            std::vector<int16_t> pcm(n);
            for (auto& s : pcm) {
                s = value;
                value = value == 30000 ? first : int16_t(value + 1);
            }
            pcm_.push_back(std::move(pcm));
        }
        blocks_.resize(pcm_.size());
        for (size_t k = 0; k < pcm_.size(); ++k) {
            blocks_[k].data = pcm_[k].data();
            blocks_[k].bytes = uint32_t(pcm_[k].size() * 2);
            // userWord 1000 + k marks each block's place in write order.
            blocks_[k].userWord = uint32_t(1000 + k);
        }
    }

    std::string capture_;
    std::unique_ptr<WaveOutDevice> device_;
    Recorder recorder_;
    // The blocks' data pointers point into these buffers, which must stay in place while the
    // device holds the blocks.
    std::vector<std::vector<int16_t>> pcm_;
    std::vector<WaveBlock> blocks_;
};

TEST_F(SdlWaveOutDeviceTest, DiskCaptureHoldsEveryBlockInOrderAndEachIsReportedFromTheAudioThread) {
    UseDisk();
    // The sizes include 1 and 0 samples and uneven lengths, so block boundaries fall anywhere in
    // the output.
    MakeBlocks({627, 1, 0, 4096, 100, 627, 2000, 3, 627});
    ASSERT_EQ(device_->Open(WaveFormat{16, 1, 24000}, &Recorder::Done, &recorder_), 0);
    for (auto& block : blocks_) ASSERT_EQ(device_->Write(&block), 0);
    ASSERT_TRUE(recorder_.WaitFor(blocks_.size()));
    ASSERT_EQ(device_->Close(), 0);

    std::vector<uint32_t> expectedWords;
    for (const auto& block : blocks_) expectedWords.push_back(block.userWord);
    EXPECT_EQ(recorder_.userWords, expectedWords);
    // Completions must arrive in write order and never on the test thread.
    for (auto id : recorder_.threads) EXPECT_NE(id, std::this_thread::get_id());

    std::vector<int16_t> expected;
    for (const auto& pcm : pcm_) expected.insert(expected.end(), pcm.begin(), pcm.end());
    const auto captured = Captured();
    size_t start = 0;
    while (start < captured.size() && captured[start] == 0) ++start;
    ASSERT_GE(captured.size(), start + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), captured.begin() + long(start)))
        << "mono 16-bit 24000 Hz samples reach the output unchanged";
    // Only silence may follow the data.
    for (size_t k = start + expected.size(); k < captured.size(); ++k)
        ASSERT_EQ(captured[k], 0) << k;
}

TEST_F(SdlWaveOutDeviceTest, VolumeScalesTheSamplesInSoftware) {
    UseDisk();
    MakeBlocks({2400}, 8000);
    // The low 16 bits are the level used for mono. The expected sample is s * 0x4000 / 0xFFFF in
    // integer arithmetic, so 8000 becomes 2000.
    device_->SetVolume(0xFFFF0000u | 0x4000u);  // left (the mono level) at a quarter
    EXPECT_EQ(device_->GetVolume(), 0xFFFF4000u);
    ASSERT_EQ(device_->Open(WaveFormat{16, 1, 24000}, &Recorder::Done, &recorder_), 0);
    ASSERT_EQ(device_->Write(&blocks_[0]), 0);
    ASSERT_TRUE(recorder_.WaitFor(1));
    device_->Close();
    const auto captured = Captured();
    size_t start = 0;
    while (start < captured.size() && captured[start] == 0) ++start;
    ASSERT_GE(captured.size(), start + 2400);
    for (size_t k = 0; k < 2400; ++k)
        ASSERT_EQ(captured[start + k], int16_t(int32_t(pcm_[0][k]) * 0x4000 / 0xFFFF)) << k;
}

TEST_F(SdlWaveOutDeviceTest, CloseReportsUnplayedBlocksAndACallbackThatFreesDoesNotDeadlock) {
    UseDummy();
    recorder_.freeBlocks = true;
    ASSERT_EQ(device_->Open(WaveFormat{16, 1, 24000}, &Recorder::Done, &recorder_), 0);
    // At 24000 Hz, 2400 samples last 100 ms, so the 50 ms sleep lets at most one block start
    // before Close.
    const int count = 50;  // 50 x 100 ms: far more than plays before Close
    for (int k = 0; k < count; ++k) {
        auto* block = new WaveBlock;
        block->data = new int16_t[2400]();
        block->bytes = 4800;
        block->userWord = uint32_t(k);
        ASSERT_EQ(device_->Write(block), 0);
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(device_->Close(), 0);
    EXPECT_EQ(recorder_.Count(), size_t(count))
        << "every block is reported by the time Close returns";
    std::vector<uint32_t> expected(count);
    for (int k = 0; k < count; ++k) expected[k] = uint32_t(k);
    EXPECT_EQ(recorder_.userWords, expected);
    // Blocks that never played are reported from the thread calling Close. That callback frees
    // blocks and takes only the Recorder's own lock.
    EXPECT_EQ(recorder_.threads.back(), std::this_thread::get_id())
        << "unplayed blocks are reported by Close";

    WaveBlock late;
    EXPECT_NE(device_->Write(&late), 0) << "a closed device refuses blocks";
    // A second Close fails as well.
    EXPECT_NE(device_->Close(), 0);
}

TEST_F(SdlWaveOutDeviceTest, DummyOutputConsumesInRealTime) {
    UseDummy();
    // Ten blocks of 1200 samples at 24000 Hz last 500 ms. The 400 ms lower bound leaves room for
    // timing slack.
    MakeBlocks(std::vector<uint32_t>(10, 1200));  // 10 x 50 ms
    ASSERT_EQ(device_->Open(WaveFormat{16, 1, 24000}, &Recorder::Done, &recorder_), 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto& block : blocks_) ASSERT_EQ(device_->Write(&block), 0);
    ASSERT_TRUE(recorder_.WaitFor(blocks_.size()));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    device_->Close();
    EXPECT_GE(elapsed, 400ms);
    EXPECT_LT(elapsed, 10s);
}

TEST_F(SdlWaveOutDeviceTest, WithoutAWorkingDriverTheDeviceFallsBackToTheSilentOutput) {
    // The old value is copied into a string, because setenv may invalidate the pointer getenv
    // returned.
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    MakeBlocks({240});
    const int opened = device_->Open(WaveFormat{16, 1, 24000}, &Recorder::Done, &recorder_);
    // Playback is tried only if Open succeeded. The variable is restored before the check, so a
    // failure does not leave the bogus driver set.
    if (opened == 0) {
        EXPECT_EQ(device_->Write(&blocks_[0]), 0);
        EXPECT_TRUE(recorder_.WaitFor(1));
        device_->Close();
    }
    if (previous)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(opened, 0);
}

// Three threads write 200 small blocks each while Close runs after 5 ms. A refused block is freed
// by its writer and an accepted one by the callback. One report per accepted block shows that none
// were lost or doubled in the race.
TEST_F(SdlWaveOutDeviceTest, WritersOnSeveralThreadsAndACloseRaceSafely) {
    UseDummy();
    recorder_.freeBlocks = true;
    ASSERT_EQ(device_->Open(WaveFormat{16, 1, 24000}, &Recorder::Done, &recorder_), 0);
    std::atomic<int> accepted{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                auto* block = new WaveBlock;
                block->data = new int16_t[24]();
                block->bytes = 48;
                block->userWord = uint32_t(t * 1000 + k);
                if (device_->Write(block) == 0) {
                    accepted.fetch_add(1);
                } else {
                    delete[] static_cast<const int16_t*>(block->data);
                    delete block;
                }
            }
        });
    }
    std::this_thread::sleep_for(5ms);
    device_->Close();
    for (auto& w : writers) w.join();
    EXPECT_EQ(recorder_.Count(), size_t(accepted.load()));
}

// The player opens its device while the download thread allocates without pause. A process forked
// then (SDL's general start-up launched a session-bus daemon that way) can inherit an allocator
// lock held by that thread and never reach its exec, and the player waits for it for good. SDL
// tries the bus once per process, so each case opens the device in a fresh process of its own.
TEST_F(SdlWaveOutDeviceTest, OpeningTheDeviceStartsNoProcess) {
    // The threadsafe style re-runs the test binary for the death test, so each case starts in a
    // fresh process where SDL has not yet tried the bus.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool disk : {false, true}) {
        SCOPED_TRACE(disk ? "disk" : "dummy");
        // Inside, pthread_atfork counts any fork in that process. _Exit ends the process without
        // running destructors or exit handlers, and its code says which step failed.
        EXPECT_EXIT(
            {
                // A desktop without a running session bus: the bus library would launch one.
                setenv("DISPLAY", ":4242", 1);
                unsetenv("DBUS_SESSION_BUS_ADDRESS");
                unsetenv("XDG_RUNTIME_DIR");
                pthread_atfork([] { g_forks.fetch_add(1); }, nullptr, nullptr);
                disk ? UseDisk() : UseDummy();
                MakeBlocks({240});
                if (device_->Open(WaveFormat{16, 1, 24000}, &Recorder::Done, &recorder_) != 0)
                    std::_Exit(1);
                const bool played = device_->Write(&blocks_[0]) == 0 && recorder_.WaitFor(1);
                device_->Close();
                std::_Exit(!played ? 2 : g_forks.load() != 0 ? 3 : 0);
            },
            ::testing::ExitedWithCode(0), "")
            << "exit 1: no device, 2: the block did not play, 3: a process was forked";
    }
}

// Each Open is refused in turn: 24-bit samples, 3 channels, then a rate of 0.
TEST_F(SdlWaveOutDeviceTest, UnsupportedFormatsAreRefused) {
    EXPECT_NE(device_->Open(WaveFormat{24, 1, 24000}, &Recorder::Done, &recorder_), 0);
    EXPECT_NE(device_->Open(WaveFormat{16, 3, 24000}, &Recorder::Done, &recorder_), 0);
    EXPECT_NE(device_->Open(WaveFormat{16, 1, 0}, &Recorder::Done, &recorder_), 0);
}

}  // namespace
