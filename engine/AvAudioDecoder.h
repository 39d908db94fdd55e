// Decoding of the sound formats the demultiplexer names beside MP3 (which stays with libmad):
// AAC, linear PCM, ADPCM, Nellymoser, G.711 A-law and µ-law, Speex and MP3 at 8 kHz, through
// libavcodec, with libswresample bringing every rate and channel layout to one output: interleaved
// signed 16-bit stereo at the stream's own rate (at most 48 kHz). Playback thread only.
//
// Contracts:
// - Open takes the codec and the first packet's MediaPacketInfo (its sound flags give rate, sample
//   size and channels where the codec does not fix them) and, for AAC, the body of the
//   Configuration packet (AudioSpecificConfig); AAC without one, or with one too short or naming
//   no object type, gives ERR_CODEC_OPEN with ErrorText naming the codec.
// - Sound format 0 is linear PCM in the writer's byte order: 8-bit samples are unsigned, 16-bit
//   ones big-endian, as the writers that use format 0 store them; format 3 is little-endian.
// - The output rate is fixed by the first decoded block (OutputRate is 0 before); later blocks at
//   another rate or layout are resampled to it, so the device never has to change mid-stream.
// - Decode appends what one packet gives to `out`; Drain appends what the decoder and resampler
//   still hold (at the end of the stream) and leaves the decoder ready for more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/crtdbg.h"
#include "stream/MediaPacket.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

constexpr int AV_AUDIO_OUTPUT_CHANNELS = 2;
constexpr int AV_AUDIO_MAX_OUTPUT_RATE = 48000;

class CAvAudioDecoder : public TrackedObject {
  public:
    CAvAudioDecoder();
    ~CAvAudioDecoder();
    CAvAudioDecoder(const CAvAudioDecoder&) = delete;
    CAvAudioDecoder& operator=(const CAvAudioDecoder&) = delete;

    // True for the codecs this class decodes (every AudioCodec but MP3).
    static bool Handles(int audioCodec);
    static bool NeedsConfiguration(int audioCodec) { return audioCodec == AUDIO_AAC; }
    // The codec's name for messages, e.g. "AAC".
    static const char* CodecName(int audioCodec);

    // 0, ERR_CODEC_MISSING, ERR_CODEC_OPEN or ERR_OUT_OF_MEMORY.
    int Open(const MediaPacketInfo& info, const uint8_t* config, uint32_t configLength);
    // 0; ERR_NO_AUDIO_DECODER when not open; ERR_OUT_OF_MEMORY. A block libavcodec cannot decode
    // gives nothing (0): sound goes on with the next one.
    int Decode(const uint8_t* data, uint32_t length, std::vector<int16_t>* out);
    int Drain(std::vector<int16_t>* out);
    void Close();

    bool IsOpen() const { return context_ != nullptr; }
    int OutputRate() const { return outputRate_; }
    const std::string& ErrorText() const { return error_; }

  private:
    int Fail(int code, const std::string& why);
    int Collect(std::vector<int16_t>* out);
    int Convert(const AVFrame* frame, std::vector<int16_t>* out);

    struct ContextFree {
        void operator()(AVCodecContext* c) const;
    };
    struct FrameFree {
        void operator()(AVFrame* f) const;
    };
    struct PacketFree {
        void operator()(AVPacket* p) const;
    };
    struct ResamplerFree {
        void operator()(SwrContext* s) const;
    };
    std::unique_ptr<AVCodecContext, ContextFree> context_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    std::unique_ptr<SwrContext, ResamplerFree> resampler_;
    // What the resampler was made for, to notice a change of input.
    int inputRate_ = 0, inputFormat_ = -1, inputChannels_ = 0;
    int outputRate_ = 0;
    std::string error_;
};
