// MP3 decoding with libmad in fixed point, one frame per call, resampled to the output rate as mono
// 16-bit PCM (a stereo stream plays its left channel). Playback thread only.
#pragma once

#include <cstdint>

#include "shell/crtdbg.h"

constexpr uint32_t MP3_INPUT_BUFFER_BYTES = 4048;

struct Resampler {
    int32_t ratio = 0;  // 4.28 fixed point, 1.0 = 0x10000000
    int32_t step = 0;
    int32_t last = 0;  // libmad fixed point
};

struct Mp3DecoderState;  // libmad stream, frame and synth

class CMp3Decoder : public TrackedObject {
public:
    CMp3Decoder();
    virtual int Init(int outputRate);
    // Decodes exactly one frame; *inoutSamples holds the room of `out` and receives the count.
    // 0, ERR_TOO_LARGE or ERR_NO_OUTPUT.
    virtual int Decode(const uint8_t* data, uint32_t length, int16_t* out, uint32_t* inoutSamples);
    virtual void Release();
    virtual ~CMp3Decoder();

private:
    int outputRate_ = 0;
    Mp3DecoderState* mad_ = nullptr;
    Resampler resampler_;
    bool resamplerReady_ = false;
    uint8_t* inputBuffer_ = nullptr;
};

extern CMp3Decoder* g_currentAudioDecoder;
