// Plays 16-bit PCM blocks on the wave-out device; every finished block is reported to the player's
// audio-completion handler with its time stamp. Its owner calls Close and then frees it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/WaveOutDevice.h"
#include "shell/crtdbg.h"

class CWaveOutRenderer : public TrackedObject {
public:
    CWaveOutRenderer() = default;
    // 0, or ERR_AUDIO_DEVICE when the device does not open.
    virtual int Open(int bitsPerSample, int sampleRate);
    // Copies the block and queues it; 0.
    virtual int Write(const int16_t* pcm, uint32_t bytes, uint32_t timestamp);
    // Returns the new left-channel volume in percent.
    virtual int ChangeVolume(bool up, int stepPercent);
    virtual int Close();
    virtual ~CWaveOutRenderer() = default;

private:
    static void OnBlockDone(void* instance, uint32_t userWord);
    std::unique_ptr<WaveOutDevice> device_;
};
