// Plays 16-bit PCM blocks on the wave-out device; every finished block is reported to the
// renderer's owner with its time stamp. Its owner calls Close and then frees it.
//
// Each Write queues a private copy of the block. Finished blocks are kept for later writes, so a
// steady stream allocates nothing per block; Close releases them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/crtdbg.h"
#include "platform/WaveOutDevice.h"

struct PlaybackStats;

// The renderer's owner (the player): told the time stamp of every finished block, on the device's
// thread (or on the thread that closes the renderer, for blocks still queued then).
class AudioBlockOwner {
  public:
    virtual void OnAudioBlockDone(uint32_t timestamp) = 0;

  protected:
    ~AudioBlockOwner() = default;
};

class CWaveOutRenderer : public TrackedObject {
  public:
    CWaveOutRenderer() = default;
    // Uses `device` instead of the platform's (tests).
    explicit CWaveOutRenderer(std::unique_ptr<WaveOutDevice> device) : device_(std::move(device)) {}
    // Whom finished blocks are reported to (null: nobody), and the counters of the blocks
    // written and finished (null: none). Set before Open; SetOwner(nullptr) waits for a report in
    // progress, so that none reaches an owner after it returned.
    void SetOwner(AudioBlockOwner* owner);
    void SetStats(PlaybackStats* stats) { stats_ = stats; }
    // PCM of bitsPerSample at sampleRate, `channels` (1 or 2) interleaved. 0, or ERR_AUDIO_DEVICE
    // when the device does not open. The format is remembered for Reopen even then.
    virtual int Open(int bitsPerSample, int sampleRate, int channels);
    // Closes the device and opens it again in the format last asked for (unplayed blocks are
    // reported by the close): what a device that loses its state over a pause needs.
    int Reopen();
    int SampleRate() const { return sampleRate_.load(); }
    int Channels() const { return channels_.load(); }
    // Copies the block (whole sample frames of the open format) and queues it; 0. The block is
    // dropped without a report when memory runs out (ERR_OUT_OF_MEMORY) or the device is not open
    // (ERR_AUDIO_DEVICE).
    virtual int Write(const int16_t* pcm, uint32_t bytes, uint32_t timestamp);
    // Moves both channels' volume by stepPercent (clamped to 0..100); returns the new left-channel
    // volume in percent.
    virtual int ChangeVolume(bool up, int stepPercent);
    // Milliseconds from a block's done report until its last sample is heard (the device's
    // LatencyMs; 0 without a device). Any thread.
    virtual uint32_t LatencyMs() const;
    // Unplayed blocks are reported before it returns. The device's result: 0, non-zero if not open.
    virtual int Close();
    virtual ~CWaveOutRenderer();

  protected:
    // Tells the owner, if any, that the block with this time stamp finished.
    void ReportBlockDone(uint32_t timestamp);

  private:
    struct PooledBlock;
    static void OnBlockDone(void* instance, WaveBlock* block);
    bool EnsureDevice();
    // Samples per channel in `bytes` of 16-bit PCM of the open format.
    uint32_t SampleFrames(uint32_t bytes) const;
    // A finished block with room for `bytes`, or a new one; null when memory ran out.
    PooledBlock* TakeBlock(uint32_t bytes);
    void FreeBlock(PooledBlock* block);
    void ReleasePool();
    std::unique_ptr<WaveOutDevice> device_;
    std::mutex ownerLock_;  // a report in progress holds it
    AudioBlockOwner* owner_ = nullptr;
    PlaybackStats* stats_ = nullptr;
    std::mutex poolLock_;  // the device's thread returns blocks while the writer takes them
    PooledBlock* pool_ = nullptr;
    // The format last asked for; read by other threads for their arithmetic.
    std::atomic<int> bitsPerSample_{16};
    std::atomic<int> sampleRate_{0};
    std::atomic<int> channels_{1};
};
