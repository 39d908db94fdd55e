// Fakes around CPlayer: a scripted demultiplexer, decoders that cost nothing, a video renderer that
// counts frames and an audio renderer that "plays" blocks in real time on its own thread and
// reports each one to its owner, as the real device does.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/FlvVideoDecoder.h"
#include "engine/Mp3Decoder.h"
#include "engine/PacketRing.h"
#include "engine/PlaybackPipeline.h"
#include "engine/PlaybackSession.h"
#include "engine/Player.h"
#include "engine/VideoRenderer.h"
#include "engine/WaveOutRenderer.h"
#include "platform/Tick.h"

struct FakePlayerPacket {
    uint8_t kind;  // PACKET_VIDEO or PACKET_AUDIO
    uint8_t codecIndex;
    uint8_t frameTypeIndex;
    uint32_t timestamp;
};

// Video at `fps` and audio blocks of `audioBlockMs` (0: none), interleaved by time stamp; every
// `keyEvery`-th video sample is a key frame. audioFormat is the packet's sound-format index.
inline std::vector<FakePlayerPacket> MakeFakePlayerStream(uint32_t durationMs, int fps = 25,
                                                          uint32_t audioBlockMs = 24,
                                                          uint8_t audioFormat = 2,
                                                          int keyEvery = 25) {
    std::vector<FakePlayerPacket> packets;
    uint32_t frame = 0, block = 0;
    for (;;) {
        const uint32_t videoTs = fps > 0 ? frame * 1000u / static_cast<uint32_t>(fps) : UINT32_MAX;
        const uint32_t audioTs = audioBlockMs > 0 ? block * audioBlockMs : UINT32_MAX;
        if (videoTs >= durationMs && audioTs >= durationMs) break;
        if (videoTs <= audioTs) {
            const uint8_t type = frame % static_cast<uint32_t>(keyEvery) == 0 ? 0 : 1;
            packets.push_back({PACKET_VIDEO, 0, type, videoTs});
            ++frame;
        } else {
            packets.push_back({PACKET_AUDIO, audioFormat, 0, audioTs});
            ++block;
        }
    }
    return packets;
}

// Hands out the scripted packets one per ReadNextTag, then reports the end of the data (or an
// error).
class FakePlayerParser : public IStreamParser {
  public:
    explicit FakePlayerParser(std::vector<FakePlayerPacket> packets)
        : packets_(std::move(packets)) {}

    void ReceiveData(int, const uint8_t*, uint32_t, uint32_t, void*) override {}
    void SourceFailed(int, int) override {}
    int ReadFileHeader() override {
        headerTick.store(GetTickCountMs());
        sink->OnFileHeader("1", -1);
        return 0;
    }
    std::atomic<uint32_t> headerTick{0};  // when the player started reading (0: not yet)
    int ReadNextTag() override {
        const size_t index = next_.load();
        if (failAfter_ >= 0 && index == static_cast<size_t>(failAfter_)) {
            sink->OnError(ERR_SOURCE_READ, 7);
            return 0;
        }
        if (index >= slowFrom_ && slowStream_) {
            // A read that waits for its data, and says so while playing, as the ring's reads do.
            if (slowStream_->playingFlag.load()) slowStream_->underrunFlag.store(1);
            SleepMs(slowMs_);
        }
        if (index == starveAt_ && starveMs_ > 0) {
            // A download that stalls: nothing arrives for a while.
            if (starveStart_ == 0) starveStart_ = GetTickCountMs();
            if (GetTickCountMs() - starveStart_ < starveMs_) return 0;
        }
        if (index >= packets_.size()) {
            if (!ended_.exchange(true)) endTick_.store(GetTickCountMs());
            sink->OnEndOfData();
            return 0;
        }
        const FakePlayerPacket& p = packets_[index];
        next_.store(index + 1);
        MediaPacketInfo info;
        info.kind = p.kind;
        info.codec = p.codecIndex;
        info.frameTypeIndex = p.frameTypeIndex;
        info.timestamp = p.timestamp;
        sink->AddPacket(payload_, sizeof(payload_), info);
        return 0;
    }

    // Reports ERR_SOURCE_READ instead of handing out packet number `index`.
    void FailAt(int index) { failAfter_ = index; }
    // Hands out nothing for `ms` once packet number `index` is due.
    void StarveAt(size_t index, uint32_t ms) {
        starveAt_ = index;
        starveMs_ = ms;
    }
    // From packet number `index` on, every read of `stream` waits `ms` before it delivers (a
    // trickle).
    void SlowFrom(size_t index, uint32_t ms, StreamBuffer* stream) {
        slowFrom_ = index;
        slowMs_ = ms;
        slowStream_ = stream;
    }
    bool Ended() const { return ended_.load(); }
    uint32_t EndTick() const { return endTick_.load(); }
    size_t Delivered() const { return next_.load(); }

  private:
    std::vector<FakePlayerPacket> packets_;
    uint8_t payload_[16] = {};
    std::atomic<size_t> next_{0};
    std::atomic<bool> ended_{false};
    std::atomic<uint32_t> endTick_{0};
    int failAfter_ = -1;
    size_t starveAt_ = 0;
    uint32_t starveMs_ = 0;
    uint32_t starveStart_ = 0;  // playback thread only
    size_t slowFrom_ = SIZE_MAX;
    uint32_t slowMs_ = 0;
    StreamBuffer* slowStream_ = nullptr;
};

// Shared counters of the fakes, readable from the test thread while the player runs.
struct FakePlayerCounters {
    std::atomic<uint32_t> videoDecodes{0};
    std::atomic<uint32_t> firstVideoDecodeTick{0};
    std::atomic<uint32_t> audioDecodes{0};
    std::atomic<uint32_t> audioWrites{0};
    std::atomic<uint32_t> audioDone{0};
    std::atomic<uint32_t> draws{0};
    std::atomic<uint32_t> firstDrawTick{0};
    std::atomic<uint32_t> volumeDowns{0};
    std::atomic<uint32_t> audioOpens{0};
    std::atomic<uint32_t> videoDecodersMade{0};
    std::atomic<int> videoOpenResult{0};  // what the video decoders' Open returns
    // The audio renderer reports each block this long before its end is heard, and says so.
    std::atomic<uint32_t> audioLatencyMs{0};
    // Extra time every video decode takes (a decoder that falls behind).
    std::atomic<uint32_t> videoDecodeMs{0};

    // When each picture was drawn, the sound time heard then (ms; -1: no sound playing), and
    // which decoded picture it is (0 for the first).
    struct TimedDraw {
        std::chrono::steady_clock::time_point when;
        int64_t heardMs;
        uint32_t decodedIndex;
    };
    std::vector<TimedDraw> Draws() {
        std::lock_guard lock(mutex);
        return drawLog;
    }
    std::mutex mutex;
    std::vector<TimedDraw> drawLog;  // guarded by mutex
    // The blocks as the audio renderer plays them: time stamp and when the block is heard.
    struct HeardBlock {
        uint32_t timestamp;
        std::chrono::steady_clock::time_point start, end;
    };
    std::vector<HeardBlock> heardBlocks;  // guarded by mutex
    int64_t HeardAtLocked(std::chrono::steady_clock::time_point when) const {
        for (const HeardBlock& b : heardBlocks)
            if (when >= b.start && when < b.end)
                return b.timestamp +
                       std::chrono::duration_cast<std::chrono::milliseconds>(when - b.start)
                           .count();
        return -1;
    }
};

class FakePlayerVideoDecoder : public CFlvVideoDecoder {
  public:
    explicit FakePlayerVideoDecoder(FakePlayerCounters& counters) : counters_(counters) {
        counters_.videoDecodersMade.fetch_add(1);
    }
    int Open(int) override { return counters_.videoOpenResult.load(); }
    int Decode(const uint8_t*, uint32_t, uint8_t* out, uint32_t* inoutBytes, uint8_t* gotPicture,
               int* width, int* height, int skipConvert) override {
        if (counters_.videoDecodes.fetch_add(1) == 0)
            counters_.firstVideoDecodeTick.store(GetTickCountMs());
        if (const uint32_t ms = counters_.videoDecodeMs.load()) SleepMs(static_cast<int>(ms));
        if (skipConvert) {
            *gotPicture = 0;
            *inoutBytes = 0;
            return 0;
        }
        constexpr int kSide = 16;
        std::fill(out, out + kSide * kSide * 2, 0x5A);
        *gotPicture = 1;
        *inoutBytes = kSide * kSide * 2;
        *width = kSide;
        *height = kSide;
        return 0;
    }
    void Close() override {}
    ~FakePlayerVideoDecoder() override = default;

  private:
    FakePlayerCounters& counters_;
};

// Each sample becomes audioBlockMs of 24 kHz PCM.
class FakePlayerAudioDecoder : public CMp3Decoder {
  public:
    FakePlayerAudioDecoder(FakePlayerCounters& counters, uint32_t blockMs)
        : counters_(counters), blockMs_(blockMs) {}
    int Init(int) override { return 0; }
    int Decode(const uint8_t*, uint32_t, int16_t* out, uint32_t* inoutSamples) override {
        counters_.audioDecodes.fetch_add(1);
        const uint32_t samples = blockMs_ * 24;
        if (samples > *inoutSamples) return ERR_TOO_LARGE;
        std::fill(out, out + samples, int16_t{0});
        *inoutSamples = samples;
        return 0;
    }
    void Release() override {}
    // Gives out the sound of the sample it was handed.
    uint32_t SamplesLate() const override { return 0; }
    ~FakePlayerAudioDecoder() override = default;

  private:
    FakePlayerCounters& counters_;
    uint32_t blockMs_;
};

class FakePlayerVideoRenderer : public IVideoRenderer {
  public:
    FakePlayerVideoRenderer(FakePlayerCounters& counters, int initResult)
        : counters_(counters), initResult_(initResult) {}
    void SetFullScreen(bool fullScreen) override { fullScreen_.store(fullScreen); }
    int Init() override { return initResult_; }
    bool IsFullScreen() override { return fullScreen_.load(); }
    int GetInfo(int* width, int* height, int* bitsPerPixel) override {
        *width = 240;
        *height = 180;
        *bitsPerPixel = 16;
        return 0;
    }
    int Draw(const uint8_t*, uint32_t bytes) override {
        if (bytes != 240 * 180 * 2) return -1;
        if (counters_.draws.fetch_add(1) == 0) counters_.firstDrawTick.store(GetTickCountMs());
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(counters_.mutex);
        counters_.drawLog.push_back(
            {now, counters_.HeardAtLocked(now), counters_.videoDecodes.load() - 1});
        return 0;
    }
    int CreateSurfaces(Window*) override { return 1; }
    void ReleaseSurfaces() override {}

  private:
    FakePlayerCounters& counters_;
    int initResult_;
    std::atomic<bool> fullScreen_{false};
};

// Plays 16-bit blocks at real-time pace and reports each to the renderer's owner: as mono 24 kHz,
// or with `followFormat` at the rate and channels it was opened with (the newer codecs' sound).
class FakePlayerAudioRenderer : public CWaveOutRenderer {
  public:
    explicit FakePlayerAudioRenderer(FakePlayerCounters& counters, bool followFormat = false)
        : counters_(counters), followFormat_(followFormat) {}
    ~FakePlayerAudioRenderer() override { Close(); }

    int Open(int, int sampleRate, int channels) override {
        counters_.audioOpens.fetch_add(1);
        std::lock_guard lock(mutex_);
        if (followFormat_ && sampleRate > 0 && channels > 0)
            bytesPerSecond_ = uint64_t(sampleRate) * channels * 2;
        if (running_) return 0;
        running_ = true;
        deviceFreeAt_ = std::chrono::steady_clock::now();
        thread_ = std::thread([this] { Run(); });
        return 0;
    }
    int Write(const int16_t*, uint32_t bytes, uint32_t timestamp) override {
        counters_.audioWrites.fetch_add(1);
        std::lock_guard lock(mutex_);
        const auto duration =
            std::chrono::microseconds(uint64_t{bytes} * 1000000 / bytesPerSecond_);
        const auto start = std::max(deviceFreeAt_, std::chrono::steady_clock::now());
        deviceFreeAt_ = start + duration;
        queue_.push_back({timestamp, deviceFreeAt_});
        std::lock_guard heardLock(counters_.mutex);
        counters_.heardBlocks.push_back({timestamp, start, deviceFreeAt_});
        cv_.notify_all();
        return 0;
    }
    uint32_t LatencyMs() const override { return counters_.audioLatencyMs.load(); }
    int ChangeVolume(bool up, int) override {
        if (!up) counters_.volumeDowns.fetch_add(1);
        return 50;
    }
    int Close() override {
        {
            std::lock_guard lock(mutex_);
            if (!running_) return 0;
            running_ = false;
            cv_.notify_all();
        }
        thread_.join();
        // Blocks not played yet are reported done, as the device does.
        std::deque<Block> rest;
        {
            std::lock_guard lock(mutex_);
            rest.swap(queue_);
        }
        for (const Block& b : rest) Report(b.timestamp);
        return 0;
    }

  private:
    struct Block {
        uint32_t timestamp;
        std::chrono::steady_clock::time_point end;
    };
    void Report(uint32_t timestamp) {
        counters_.audioDone.fetch_add(1);
        ReportBlockDone(timestamp);
    }
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return !running_ || !queue_.empty(); });
            if (!running_) return;
            const Block block = queue_.front();
            const auto reportAt =
                block.end - std::chrono::milliseconds(counters_.audioLatencyMs.load());
            if (cv_.wait_until(lock, reportAt, [this] { return !running_; })) return;
            queue_.pop_front();
            lock.unlock();
            Report(block.timestamp);
            lock.lock();
        }
    }

    FakePlayerCounters& counters_;
    const bool followFormat_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Block> queue_;
    std::chrono::steady_clock::time_point deviceFreeAt_;
    uint64_t bytesPerSecond_ = 24000 * 2;
    bool running_ = false;
    std::thread thread_;
};

// A player whose renderers and decoders are the fakes above.
class FakePlayerUnderTest : public CPlayer {
  public:
    FakePlayerUnderTest(PlaybackSession& session, CPlaybackPipelineBase* pipeline,
                        IStreamParser* parser, FakePlayerCounters& counters,
                        Window* fullScreenWindow = nullptr, int videoInitResult = 0,
                        uint32_t audioBlockMs = 24)
        : CPlayer(session, pipeline, parser, fullScreenWindow, nullptr),
          counters_(counters),
          videoInitResult_(videoInitResult),
          audioBlockMs_(audioBlockMs) {}
    ~FakePlayerUnderTest() override { EndBeforeDestruction(); }
    IVideoRenderer* CreateVideoRenderer() override {
        return new FakePlayerVideoRenderer(counters_, videoInitResult_);
    }
    CWaveOutRenderer* CreateAudioRenderer() override {
        return new FakePlayerAudioRenderer(counters_);
    }

  protected:
    CFlvVideoDecoder* CreateVideoDecoder() override {
        return new FakePlayerVideoDecoder(counters_);
    }
    CMp3Decoder* CreateAudioDecoder() override {
        return new FakePlayerAudioDecoder(counters_, audioBlockMs_);
    }

  private:
    FakePlayerCounters& counters_;
    int videoInitResult_;
    uint32_t audioBlockMs_;
};

// Records what the player's events tell (from any thread).
class FakePlayerEvents : public PlayerEvents {
  public:
    void OnFirstPicture() override { firstPictures.fetch_add(1); }
    void OnVolumeChanged(float percent) override {
        std::lock_guard lock(mutex_);
        volumes.push_back(percent);
    }
    void OnBufferingProgress(const BufferingProgress& progress) override {
        std::lock_guard lock(mutex_);
        progressReports.push_back({progress, GetTickCountMs()});
    }
    void OnPaused(bool fullScreen) override {
        std::lock_guard lock(mutex_);
        pauses.push_back(fullScreen);
    }
    void OnResumed(bool) override { resumes.fetch_add(1); }
    void OnError(int code, int argument) override {
        errorCode.store(code);
        errorArgument.store(argument);
        errors.fetch_add(1);
    }
    void OnPlaybackEnded() override { ends.fetch_add(1); }
    void OnAudioBufferDone(uint32_t) override { audioDone.fetch_add(1); }

    struct TimedProgress {
        BufferingProgress progress;
        uint32_t tick;
    };
    std::vector<float> Volumes() {
        std::lock_guard lock(mutex_);
        return volumes;
    }
    std::vector<TimedProgress> Progress() {
        std::lock_guard lock(mutex_);
        return progressReports;
    }
    std::vector<bool> Pauses() {
        std::lock_guard lock(mutex_);
        return pauses;
    }

    std::atomic<int> firstPictures{0};
    std::atomic<int> resumes{0};
    std::atomic<int> ends{0};
    std::atomic<int> errorCode{0};
    std::atomic<int> errorArgument{0};
    std::atomic<int> errors{0};
    std::atomic<uint32_t> audioDone{0};

  private:
    std::mutex mutex_;
    std::vector<float> volumes;
    std::vector<TimedProgress> progressReports;
    std::vector<bool> pauses;
};

// The player's owner as the player sees it: the events and the player pointer, nothing built.
class FakePlayerPipeline : public CPlaybackPipelineBase {
  public:
    explicit FakePlayerPipeline(PlayerEvents* events_) { events = events_; }
    CPlayer* CreatePlayer(CPlaybackPipelineBase*, IStreamParser*) override { return nullptr; }
};

// A window that records what the player asks of it.
class FakePlayerWindow : public Window {
  public:
    WindowRect GetRect() const override { return {0, 0, 240, 320}; }
    void Move(int x, int y, int width, int height, bool repaint) override {
        std::lock_guard lock(mutex_);
        moves.push_back({x, y, width, height});
        repainted = repaint;
    }
    void SetFullScreen(unsigned flags) override {
        std::lock_guard lock(mutex_);
        fullScreenFlags.push_back(flags);
    }
    std::vector<unsigned> Flags() {
        std::lock_guard lock(mutex_);
        return fullScreenFlags;
    }
    std::vector<WindowRect> Moves() {
        std::lock_guard lock(mutex_);
        return moves;
    }

  private:
    std::mutex mutex_;
    std::vector<unsigned> fullScreenFlags;
    std::vector<WindowRect> moves;  // left, top, width, height
    bool repainted = false;
};
