// Plays 16-bit PCM blocks on the wave-out device; every finished block is reported to the process's
// audio-done handler with its time stamp. Its owner calls Close and then frees it.
//
// Each Write queues a private copy of the block. Finished blocks are kept for later writes, so a
// steady stream allocates nothing per block; Close releases them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "base/crtdbg.h"
#include "platform/WaveOutDevice.h"

// Receives the time stamp of every finished block, on the device's thread (or on the thread that
// closes the renderer, for blocks still queued then). The player installs it; null reports nothing.
using AudioDoneHandler = void (*)(uint32_t timestamp);
void SetAudioDoneHandler(AudioDoneHandler handler);

class CWaveOutRenderer : public TrackedObject {
  public:
    CWaveOutRenderer() = default;
    // Uses `device` instead of the platform's (tests).
    explicit CWaveOutRenderer(std::unique_ptr<WaveOutDevice> device) : device_(std::move(device)) {}
    // Mono PCM of bitsPerSample at sampleRate. 0, or ERR_AUDIO_DEVICE when the device does not
    // open.
    virtual int Open(int bitsPerSample, int sampleRate);
    // Copies the block and queues it; 0. The block is dropped without a report when memory runs out
    // (ERR_OUT_OF_MEMORY) or the device is not open (ERR_AUDIO_DEVICE).
    virtual int Write(const int16_t* pcm, uint32_t bytes, uint32_t timestamp);
    // Moves both channels' volume by stepPercent (clamped to 0..100); returns the new left-channel
    // volume in percent.
    virtual int ChangeVolume(bool up, int stepPercent);
    // Unplayed blocks are reported before it returns. The device's result: 0, non-zero if not open.
    virtual int Close();
    virtual ~CWaveOutRenderer();

  private:
    struct PooledBlock;
    static void OnBlockDone(void* instance, WaveBlock* block);
    bool EnsureDevice();
    // A finished block with room for `bytes`, or a new one; null when memory ran out.
    PooledBlock* TakeBlock(uint32_t bytes);
    void FreeBlock(PooledBlock* block);
    void ReleasePool();
    std::unique_ptr<WaveOutDevice> device_;
    std::mutex poolLock_;  // the device's thread returns blocks while the writer takes them
    PooledBlock* pool_ = nullptr;
};
