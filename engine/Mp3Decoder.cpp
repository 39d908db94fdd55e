#include "engine/Mp3Decoder.h"

#include <mad.h>

#include <cstring>

#include "stream/PipelineInterfaces.h"

struct Mp3DecoderState : TrackedObject {
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
};

namespace {

constexpr uint32_t kDataCapacity = MP3_INPUT_BUFFER_BYTES;

void InitMad(Mp3DecoderState* mad) {
    mad_stream_init(&mad->stream);
    mad_frame_init(&mad->frame);
    mad_synth_init(&mad->synth);
}

}  // namespace

CMp3Decoder::CMp3Decoder() {
    mad_ = new Mp3DecoderState;
    if (mad_) InitMad(mad_);
    inputBuffer_ = static_cast<uint8_t*>(QZ_TRACKED_ALLOC(MP3_INPUT_BUFFER_BYTES));
}

int CMp3Decoder::Init(int outputRate) {
    outputRate_ = outputRate;
    if (mad_) {
        Release();
        InitMad(mad_);
    }
    inputBytes_ = 0;
    resampler_ = Resampler{};
    resamplerReady_ = false;
    return 0;
}

int CMp3Decoder::Decode(const uint8_t* data, uint32_t length, int16_t* out,
                        uint32_t* inoutSamples) {
    if (!mad_ || !inputBuffer_ || !inoutSamples || (!data && length)) return ERR_NO_OUTPUT;
    mad_stream& stream = mad_->stream;

    // The undecoded rest of earlier samples moves to the front, the new bytes go behind it.
    const uint8_t* rest = inputBuffer_ + inputBytes_;
    if (stream.next_frame && stream.next_frame >= inputBuffer_ && stream.next_frame < rest)
        rest = stream.next_frame;
    uint32_t kept = static_cast<uint32_t>(inputBuffer_ + inputBytes_ - rest);
    if (length > kDataCapacity) {
        length = kDataCapacity;
        kept = 0;
    } else if (kept + length > kDataCapacity) {
        rest += kept + length - kDataCapacity;
        kept = kDataCapacity - length;
    }
    if (kept) std::memmove(inputBuffer_, rest, kept);
    if (length) std::memcpy(inputBuffer_ + kept, data, length);
    inputBytes_ = kept + length;

    // libmad decodes a frame only once MAD_BUFFER_GUARD bytes follow it and reads the next frame's
    // header to keep the layer III bit reservoir, so a frame decodes in the call that brings the
    // start of the next one.
    mad_stream_buffer(&stream, inputBuffer_, inputBytes_);
    mad_stream_options(&stream, MAD_OPTION_IGNORECRC);
    // Damaged bytes are skipped in this call (libmad moves on by at least one byte per failure), so
    // garbage never piles up in the buffer; decoding stops at the first good frame.
    while (mad_frame_decode(&mad_->frame, &stream) != 0) {
        if (!MAD_RECOVERABLE(stream.error)) return ERR_NO_OUTPUT;
    }

    mad_->frame.options = MAD_OPTION_IGNORECRC;
    if (outputRate_ > 0 && mad_->frame.header.samplerate >= 2u * static_cast<unsigned>(outputRate_))
        mad_->frame.options |= MAD_OPTION_HALFSAMPLERATE;
    mad_synth_frame(&mad_->synth, &mad_->frame);

    const mad_pcm& pcm = mad_->synth.pcm;
    if (!resamplerReady_) {
        if (outputRate_ > 0) {
            const mad_fixed_t ratio =
                mad_f_div(static_cast<mad_fixed_t>(pcm.samplerate), outputRate_);
            if (ratio >= RESAMPLER_MIN_RATIO && ratio <= RESAMPLER_MAX_RATIO)
                resampler_ = Resampler{ratio, 0, 0};
        }
        resamplerReady_ = true;
    }
    if (resampler_.ratio == 0) return ERR_NO_OUTPUT;  // no usable ratio for this output rate

    const uint32_t count =
        Resample(resampler_, pcm.samples[0], pcm.length, out, out ? *inoutSamples : 0);
    if (count > *inoutSamples) return ERR_TOO_LARGE;
    *inoutSamples = count;
    return 0;
}

void CMp3Decoder::Release() {
    if (!mad_) return;
    mad_synth_finish(&mad_->synth);
    mad_frame_finish(&mad_->frame);
    mad_stream_finish(&mad_->stream);
}

CMp3Decoder::~CMp3Decoder() {
    Release();
    TrackedDelete(inputBuffer_);
    delete mad_;
}
