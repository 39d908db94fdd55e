/*
 * Tests the wave-out audio renderer two ways: against a fake device that holds written blocks
 * until the test finishes them, and through the real output captured to a raw file by the disk
 * driver. The fake device and the tests share a State record holding the opened format, the
 * callback, the queued blocks, the bytes each block held when finished, and the volume, so tests
 * can check copies, completions, block reuse and volume steps. The capture tests decode FLV audio
 * tags with the MP3 decoder, write every block, wait on the stats counter until all are done, then
 * read the capture back and measure its tone frequency and length. Completions reach a DoneLog,
 * which records the timestamps passed to Write.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/EngineBuffers.h"
#include "engine/Mp3Decoder.h"
#include "engine/PlaybackStats.h"
#include "engine/WaveOutRenderer.h"
#include "stream/PipelineInterfaces.h"
#include "support/TestMedia.h"
#include "support/ToneAnalysis.h"
#include "tools/media/FlvTagWalker.h"

namespace {

using namespace std::chrono_literals;

// The renderer's owner: the completions it is told.
class DoneLog : public AudioBlockOwner {
  public:
    // The lock matters in the capture tests, where blocks finish while the test thread polls and
    // later reads the log.
    void OnAudioBlockDone(uint32_t timestamp) override {
        std::lock_guard<std::mutex> guard(lock_);
        timestamps_.push_back(timestamp);
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        timestamps_.clear();
    }
    // Returns a copy, so callers inspect it without holding the lock.
    std::vector<uint32_t> Get() {
        std::lock_guard<std::mutex> guard(lock_);
        return timestamps_;
    }

  private:
    std::mutex lock_;
    std::vector<uint32_t> timestamps_;
};

// A device that keeps the blocks until the test finishes them; the volume is its own.
class FakeDevice : public WaveOutDevice {
  public:
    // The State lives in the fixture, outside the device, so the test still reaches it after the
    // renderer takes ownership of the device.
    struct State {
        std::vector<WaveBlock*> queued;
        std::vector<std::vector<uint8_t>> seen;  // data of each block at the time it is finished
        uint32_t volume = 0xFFFFFFFF;
        bool refuseWrites = false;
        WaveFormat format;
        DoneCallback callback = nullptr;
        void* instance = nullptr;
    };
    explicit FakeDevice(State* state) : s_(state) {}
    int Open(const WaveFormat& format, DoneCallback callback, void* instance) override {
        s_->format = format;
        s_->callback = callback;
        s_->instance = instance;
        return 0;
    }
    // A nonzero return refuses the block, which the renderer turns into ERR_AUDIO_DEVICE.
    int Write(WaveBlock* block) override {
        if (s_->refuseWrites) return 1;
        s_->queued.push_back(block);
        return 0;
    }
    // Closing finishes every block still queued, so the renderer's Close gets a completion for
    // each.
    int Close() override {
        FinishAll(s_);
        return 0;
    }
    uint32_t GetVolume() override { return s_->volume; }
    void SetVolume(uint32_t volume) override { s_->volume = volume; }

    // Each block's bytes are copied before the callback runs, because the renderer may reuse that
    // memory afterwards; callback is only set once Open has run.
    static void FinishAll(State* s) {
        for (WaveBlock* block : s->queued) {
            const auto* data = static_cast<const uint8_t*>(block->data);
            s->seen.emplace_back(data, data + block->bytes);
            s->callback(s->instance, block);
        }
        s->queued.clear();
    }

  private:
    State* s_;
};

class WaveOutRendererFakeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        renderer_.reset(new CWaveOutRenderer(std::make_unique<FakeDevice>(&state_)));
        renderer_->SetOwner(&done_);
        renderer_->SetStats(&stats_);
        // 16-bit samples, 24000 Hz, one channel.
        ASSERT_EQ(renderer_->Open(16, 24000, 1), 0);
    }
    void TearDown() override { renderer_.reset(); }
    FakeDevice::State state_;
    DoneLog done_;
    PlaybackStats stats_;
    std::unique_ptr<CWaveOutRenderer> renderer_;
};

TEST_F(WaveOutRendererFakeTest, OpensMonoAtTheGivenRateAndSampleSize) {
    EXPECT_EQ(state_.format.channels, 1);
    EXPECT_EQ(state_.format.bitsPerSample, 16);
    EXPECT_EQ(state_.format.sampleRate, 24000);
}

TEST_F(WaveOutRendererFakeTest, WriteQueuesAPrivateCopyWhoseMemoryIsReusedAndFreedOnClose) {
    const size_t before = TrackedBlockCount();
    std::vector<int16_t> pcm = {1, -2, 3, -4};
    // 8 bytes are the four 16-bit samples.
    ASSERT_EQ(renderer_->Write(pcm.data(), 8, 40), 0);
    ASSERT_EQ(renderer_->Write(pcm.data(), 0, 80),
              0);  // an empty block is still queued and reported
    ASSERT_EQ(renderer_->Write(pcm.data(), 6, 120), 0);
    pcm.assign(4, 0);  // the caller's buffer is reused at once
    // Three queued blocks add six tracked allocations, two per block.
    EXPECT_EQ(TrackedBlockCount(), before + 6);
    EXPECT_EQ(stats_.audioBlocks.load(), 3u);
    // 4 + 0 + 3 samples: the third write's 6 bytes are three samples.
    EXPECT_EQ(stats_.audioSamples.load(), 7u);
    EXPECT_EQ(stats_.audioBlocksDone.load(), 0u);

    FakeDevice::FinishAll(&state_);
    EXPECT_EQ(done_.Get(), (std::vector<uint32_t>{40, 80, 120}));
    ASSERT_EQ(state_.seen.size(), 3u);
    // Little-endian bytes of 1, -2, 3, -4; -2 is 0xFFFE, stored as FE FF.
    const std::vector<uint8_t> first = {1, 0, 0xFE, 0xFF, 3, 0, 0xFC, 0xFF};
    EXPECT_EQ(state_.seen[0], first);
    EXPECT_TRUE(state_.seen[1].empty());
    EXPECT_EQ(state_.seen[2], std::vector<uint8_t>(first.begin(), first.begin() + 6));
    EXPECT_EQ(stats_.audioBlocksDone.load(), 3u);

    // A steady stream allocates nothing per block: finished blocks carry the next ones.
    const size_t pooled = TrackedBlockCount();
    // 600 samples make 1200-byte blocks, larger than any block written so far.
    std::vector<int16_t> big(600, 7);
    for (int round = 0; round < 5; ++round) {
        for (uint32_t k = 0; k < 3; ++k)
            ASSERT_EQ(renderer_->Write(big.data(), uint32_t(big.size() * 2), 200 + k), 0);
        FakeDevice::FinishAll(&state_);
    }
    // Warm-up rounds may add at most six allocations; after that the count must not move at all.
    EXPECT_LE(TrackedBlockCount(), pooled + 6);
    const size_t steady = TrackedBlockCount();
    for (int round = 0; round < 5; ++round) {
        for (uint32_t k = 0; k < 3; ++k)
            ASSERT_EQ(renderer_->Write(big.data(), uint32_t(big.size() * 2), 300 + k), 0);
        FakeDevice::FinishAll(&state_);
    }
    EXPECT_EQ(TrackedBlockCount(), steady);
    // A reused block carries only the new data.
    ASSERT_FALSE(state_.seen.empty());
    // The last finished block holds exactly the 1200 bytes of big, with nothing left from earlier,
    // smaller data.
    EXPECT_EQ(state_.seen.back(),
              std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(big.data()),
                                   reinterpret_cast<const uint8_t*>(big.data() + big.size())));

    EXPECT_EQ(renderer_->Close(), 0);
    // Close frees every tracked block, pooled ones included, back to the starting count.
    EXPECT_EQ(TrackedBlockCount(), before);
}

TEST_F(WaveOutRendererFakeTest, ABlockTheDeviceRefusesIsDroppedWithoutAReport) {
    const size_t before = TrackedBlockCount();
    state_.refuseWrites = true;
    const int16_t pcm[2] = {5, 6};
    // The refused block is neither counted in the stats nor kept, so Close has nothing to report.
    EXPECT_EQ(renderer_->Write(pcm, 4, 1), ERR_AUDIO_DEVICE);
    EXPECT_EQ(TrackedBlockCount(), before);
    EXPECT_EQ(stats_.audioBlocks.load(), 0u);
    renderer_->Close();
    EXPECT_TRUE(done_.Get().empty());
}

TEST_F(WaveOutRendererFakeTest, CloseReportsWhatIsStillQueuedAndWithoutAnOwnerNothingIsCalled) {
    // Without an owner Close still finishes the block, counted in audioBlocksDone, but
    // OnAudioBlockDone is never called.
    renderer_->SetOwner(nullptr);
    const size_t before = TrackedBlockCount();
    const int16_t pcm[2] = {5, 6};
    renderer_->Write(pcm, 4, 1);
    EXPECT_EQ(renderer_->Close(), 0);
    EXPECT_TRUE(done_.Get().empty());
    EXPECT_EQ(TrackedBlockCount(), before);
    EXPECT_EQ(stats_.audioBlocksDone.load(), 1u);
}

TEST_F(WaveOutRendererFakeTest, VolumeMovesBothChannelsInPercentSteps) {
    struct Step {
        bool up;
        int step;
        int result;
        uint32_t volume;
    };
    struct Case {
        const char* name;
        uint32_t start;
        std::vector<Step> steps;
    } cases[] = {
        // Percent and level conversions both truncate, so 75 % reads back as 74 %.
        {"full, lowered to zero and held there",
         0xFFFFFFFF,
         {{false, 25, 75, 0xBFFFBFFF},
          {false, 25, 49, 0x7D707D70},
          {false, 25, 23, 0x3AE13AE1},
          {false, 25, 0, 0},
          {false, 25, 0, 0}}},
        {"half left, silent right, raised", 0x00008000, {{true, 25, 75, 0x3FFFBFFF}}},
        {"raised past full is held at full", 0xF000F000, {{true, 25, 100, 0xFFFFFFFF}}},
        {"channels stay apart",
         0xFFFF0000,
         {{true, 10, 10, 0xFFFF1999}, {false, 20, 0, 0xCCCC0000}}},
    };
    // Each channel is 16 bits; the low half is the one the returned percent follows, as 0xFFFF0000
    // raised by 10 returns 10 while the high half stays full. Worked step: 0xFFFF lowered by 25
    // gives 75 % of 0xFFFF, truncated to 0xBFFF; that reads back as 74 %, so the next step gives
    // 49 % and 0x7D70.
    for (const Case& c : cases) {
        state_.volume = c.start;
        for (const Step& s : c.steps) {
            EXPECT_EQ(renderer_->ChangeVolume(s.up, s.step), s.result) << c.name;
            EXPECT_EQ(state_.volume, s.volume) << c.name << std::hex << " got " << state_.volume;
        }
    }
}

// ---- Through the SDL device, captured with the disk driver ----

class WaveOutRendererCaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at once from sharing a capture file.
        capture_ = TestMediaDir() + "/renderer_capture_" + std::to_string(getpid()) + ".raw";
        AudioOutputConfig config;
        config.mode = AudioOutputConfig::Disk;
        config.diskFile = capture_;
        config.diskDelayMs = 4;  // about five times real time
        SetAudioOutputConfig(config);
    }
    void TearDown() override {
        // The default config puts later tests back on the normal output.
        SetAudioOutputConfig(AudioOutputConfig{});
        std::remove(capture_.c_str());
    }

    // Decodes every audio tag of `flv` as the player does and plays the blocks; returns the
    // capture.
    std::vector<int16_t> Play(const std::string& flv, uint32_t* blocksWritten) {
        const auto tags = ReadFlvTestTags(flv);
        std::unique_ptr<CMp3Decoder> decoder(new CMp3Decoder);
        EXPECT_EQ(decoder->Init(24000), 0);
        std::vector<std::pair<std::vector<int16_t>, uint32_t>> blocks;
        std::vector<int16_t> pcm(PCM_BUFFER_SAMPLES);
        for (const auto& tag : tags) {
            // FLV tag type 8 is audio; a body under two bytes has no payload after its one-byte
            // audio header.
            if (tag.type != 8 || tag.body.size() < 2) continue;
            uint32_t count = PCM_BUFFER_SAMPLES;
            // The header byte is skipped; a tag that fails to decode is dropped, and count comes
            // back as the number of samples produced.
            if (decoder->Decode(tag.body.data() + 1, uint32_t(tag.body.size() - 1), pcm.data(),
                                &count) == 0)
                blocks.emplace_back(std::vector<int16_t>(pcm.begin(), pcm.begin() + count),
                                    tag.timestamp);
        }
        std::unique_ptr<CWaveOutRenderer> renderer(new CWaveOutRenderer);
        renderer->SetOwner(&done_);
        renderer->SetStats(stats_.get());
        EXPECT_EQ(renderer->Open(16, 24000, 1), 0);
        for (const auto& [samples, timestamp] : blocks)
            EXPECT_EQ(renderer->Write(samples.data(), uint32_t(samples.size() * 2), timestamp), 0);
        // Blocks finish at the disk driver's pace, so the test waits up to a minute for every
        // completion before checking the count.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (stats_->audioBlocksDone.load() < blocks.size() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(stats_->audioBlocksDone.load(), blocks.size());
        EXPECT_EQ(renderer->Close(), 0);
        *blocksWritten = uint32_t(blocks.size());

        std::ifstream file(capture_, std::ios::binary);
        // Reads the whole capture; an odd trailing byte is dropped by the halving below.
        std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
        std::vector<int16_t> captured(bytes.size() / 2);
        std::memcpy(captured.data(), bytes.data(), captured.size() * 2);
        return captured;
    }

    // The played sound without the silence around it, and without gaps should the writer ever have
    // fallen behind the device on a busy machine (they are not part of the media).
    static std::vector<int16_t> Sound(const std::vector<int16_t>& captured) {
        // Zero runs are cut to their first 24 samples: a run of 100 zeros keeps 24 and drops the
        // other 76, so short silent stretches within the tone survive.
        const auto trimmed = TrimSilence(captured);
        std::vector<int16_t> sound;
        size_t run = 0;
        for (int16_t s : trimmed) {
            run = s == 0 ? run + 1 : 0;
            if (run <= 24) sound.push_back(s);
        }
        return sound;
    }

    // New counters and an empty log, for the next file.
    void Reset() {
        // Fresh counters, because the block counts are compared against this file's blocks alone.
        stats_ = std::make_unique<PlaybackStats>();
        done_.Clear();
    }

    std::string capture_;
    DoneLog done_;
    std::unique_ptr<PlaybackStats> stats_ = std::make_unique<PlaybackStats>();
};

TEST_F(WaveOutRendererCaptureTest, A44100HzToneComesOutAt24000HzWithItsFrequencyAndLength) {
    const double seconds = 12.0;
    const std::string flv =
        MakeTestMedia("renderer_tone_44100.flv", ToneFlvArgs(seconds, 44100, 1000));
    ASSERT_FALSE(flv.empty());
    uint32_t blocks = 0;
    const auto sound = Sound(Play(flv, &blocks));
    std::printf("44100 Hz tone: %.2f Hz, %.4f s of %.1f s\n", ToneFrequency(sound, 24000),
                double(sound.size()) / 24000.0, seconds);
    EXPECT_NEAR(ToneFrequency(sound, 24000), 1000.0, 10.0);
    // Half a percent of 12 s allows 0.06 s of difference in length.
    EXPECT_NEAR(double(sound.size()) / 24000.0, seconds, seconds * 0.005);

    const auto timestamps = done_.Get();
    ASSERT_EQ(timestamps.size(), blocks);
    // Strictly rising timestamps show blocks complete in the order they were written.
    for (size_t k = 1; k < timestamps.size(); ++k) ASSERT_GT(timestamps[k], timestamps[k - 1]);
    EXPECT_EQ(stats_->audioBlocks.load(), blocks);
}

TEST_F(WaveOutRendererCaptureTest,
       FortyEightKilohertzTakesTheHalfRatePathAndStereoPlaysItsLeftChannel) {
    struct Case {
        const char* name;
        int rate;
        int rightHz;
    } cases[] = {{"renderer_tone_48000.flv", 48000, 0}, {"renderer_tone_stereo.flv", 44100, 3000}};
    for (const Case& c : cases) {
        const std::string flv = MakeTestMedia(c.name, ToneFlvArgs(4.0, c.rate, 1000, c.rightHz));
        ASSERT_FALSE(flv.empty()) << c.name;
        Reset();
        uint32_t blocks = 0;
        const auto sound = Sound(Play(flv, &blocks));
        std::printf("%s: %.2f Hz, %.4f s of 4 s\n", c.name, ToneFrequency(sound, 24000),
                    double(sound.size()) / 24000.0);
        EXPECT_NEAR(ToneFrequency(sound, 24000), 1000.0, 10.0) << c.name;
        // One percent of 4 s allows 0.04 s of difference in length.
        EXPECT_NEAR(double(sound.size()) / 24000.0, 4.0, 4.0 * 0.01) << c.name;
    }
}

}  // namespace
