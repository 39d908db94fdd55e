// MP3 decoding with libmad in fixed point, one frame per call, resampled to the output rate as mono
// 16-bit PCM (a stereo stream plays its left channel). Playback thread only.
#pragma once

#include <cstdint>

#include "base/crtdbg.h"
#include "engine/Resampler.h"

// Holds the undecoded rest of earlier samples plus the new sample.
constexpr uint32_t MP3_INPUT_BUFFER_BYTES = 4048;

struct Mp3DecoderState;  // libmad stream, frame and synth

class CMp3Decoder : public TrackedObject {
  public:
    CMp3Decoder();
    // Resets the stream; the resampler's ratio is fixed by the first frame decoded afterwards.
    virtual int Init(int outputRate);
    // Appends the sample to the bytes kept from earlier calls and decodes exactly one frame (a
    // frame decodes once the start of the following one has arrived, so one sample in one frame
    // out, one sample late); *inoutSamples holds the room of `out` and receives the count. 0;
    // ERR_TOO_LARGE when the frame yields more than the room (nothing beyond the room is written,
    // the block is lost); ERR_NO_OUTPUT when no frame could be decoded (incomplete frames stay for
    // the next call). When the kept bytes and the sample do not fit the input buffer, the oldest
    // kept bytes are dropped; a sample larger than the buffer is cut to its first bytes.
    virtual int Decode(const uint8_t* data, uint32_t length, int16_t* out, uint32_t* inoutSamples);
    // How many samples the sound given out lags the sample handed in (1, see Decode).
    virtual uint32_t SamplesLate() const { return 1; }
    virtual void Release();
    virtual ~CMp3Decoder();

  private:
    int outputRate_ = 0;
    Mp3DecoderState* mad_ = nullptr;
    Resampler resampler_;
    bool resamplerReady_ = false;
    uint8_t* inputBuffer_ = nullptr;
    uint32_t inputBytes_ = 0;  // bytes of inputBuffer_ holding stream data
};
