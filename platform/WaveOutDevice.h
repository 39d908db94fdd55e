// The wave-out device: PCM blocks are queued in order and each is reported done, on the device's
// own thread, once its last sample went to the output. Back-ends: SDL2 (a real device, SDL's "disk"
// driver for capture, or SDL's real-time "dummy" driver as the automatic fallback).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct WaveFormat {
    int bitsPerSample = 16;  // 8 (unsigned) or 16 (signed, native order)
    int channels = 1;        // 1 or 2, interleaved
    int sampleRate = 24000;
};

// One queued block, like a wave header: the writer fills the first three fields and owns the block
// and its data; from Write until the block is reported done the device owns `next` and `played` and
// the writer must leave the block alone.
struct WaveBlock {
    const void* data = nullptr;
    uint32_t bytes = 0;
    uint32_t userWord = 0;
    WaveBlock* next = nullptr;
    uint32_t played = 0;
};

class WaveOutDevice {
  public:
    // Runs on the device's thread (and, for blocks still queued at Close, on the closing thread)
    // with no lock of the device held: the block and its data may be released from inside the
    // callback.
    using DoneCallback = void (*)(void* instance, WaveBlock* block);

    virtual ~WaveOutDevice() = default;
    // 0 on success, non-zero when no device could be opened. Opening an open device closes it
    // first.
    virtual int Open(const WaveFormat& format, DoneCallback callback, void* instance) = 0;
    // Queues a block behind the others. 0 on success; non-zero (the block is not queued and will
    // not be reported) when the device is not open.
    virtual int Write(WaveBlock* block) = 0;
    // Stops output; blocks not yet played are reported done before it returns. 0 on success,
    // non-zero when the device was not open. Must not be called from the done callback.
    virtual int Close() = 0;
    // Volume as 16-bit levels: left in the low half, right in the high half (mono output uses the
    // left level). The level belongs to the process's output, so it outlives a device.
    virtual uint32_t GetVolume() = 0;
    virtual void SetVolume(uint32_t volume) = 0;
    // Milliseconds from a block's done report until its last sample is heard, on average: the
    // output the device still holds then. Any thread; 0 for an output that plays what it reports.
    virtual uint32_t LatencyMs() const { return 0; }
};

// Process-wide choice of output for every wave-out device opened afterwards.
struct AudioOutputConfig {
    enum Mode { Device, Dummy, Disk };
    Mode mode = Device;
    std::string diskFile;  // Disk mode: raw PCM in the device's format, written at real-time pace
    // Disk mode: milliseconds the driver waits per device buffer; negative keeps real time. Tests
    // use a small value to capture faster than real time.
    int diskDelayMs = -1;
};

void SetAudioOutputConfig(const AudioOutputConfig& config);
AudioOutputConfig GetAudioOutputConfig();
std::unique_ptr<WaveOutDevice> CreateWaveOutDevice();
