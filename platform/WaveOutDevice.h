// The wave-out device: PCM blocks are queued in order and each is reported done, on the device's own
// thread, once its last sample went to the output. Back-ends: SDL2 (a real device, SDL's "disk" driver
// for capture, or SDL's real-time "dummy" driver as the automatic fallback).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct WaveFormat {
    int bitsPerSample = 16;
    int channels = 1;
    int sampleRate = 24000;
};

class WaveOutDevice {
public:
    // Runs on the device's thread; `userWord` is the value given to Write. The block's memory may be
    // released from inside the callback.
    using DoneCallback = void (*)(void* instance, uint32_t userWord);

    virtual ~WaveOutDevice() = default;
    // 0 on success, non-zero when no device could be opened.
    virtual int Open(const WaveFormat& format, DoneCallback callback, void* instance) = 0;
    // Queues a block; `data` must stay valid until its completion was reported. 0 on success.
    virtual int Write(const void* data, uint32_t bytes, uint32_t userWord) = 0;
    // Stops output; blocks not yet played are reported done before it returns. 0 on success.
    virtual int Close() = 0;
    // Volume as 16-bit levels: left in the low half, right in the high half.
    virtual uint32_t GetVolume() = 0;
    virtual void SetVolume(uint32_t volume) = 0;
};

// Process-wide choice of output for every wave-out device opened afterwards.
struct AudioOutputConfig {
    enum Mode { Device, Dummy, Disk };
    Mode mode = Device;
    std::string diskFile;  // Disk mode: raw PCM written at real-time pace
};

void SetAudioOutputConfig(const AudioOutputConfig& config);
AudioOutputConfig GetAudioOutputConfig();
std::unique_ptr<WaveOutDevice> CreateWaveOutDevice();
