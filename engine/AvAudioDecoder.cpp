/*
 * Wraps one libavcodec audio decoder and one libswresample context. Open picks a decoder name from
 * the codec and sample size, checks the AAC configuration and sets up the codec context; Decode
 * copies a block into the reusable packet and sends it, then Collect pulls every finished frame
 * and Convert resamples each into interleaved signed 16-bit stereo appended to the caller's
 * vector. The resampler is rebuilt whenever a frame's rate, sample format or channel count differs
 * from the last one, while the output rate stays as the first frame fixed it. Close resets every
 * field but the error text, and Fail closes before recording why.
 */
#include "engine/AvAudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

#include "stream/PlayerError.h"

namespace {

// Far above any sound tag; keeps the packet size within an int.
constexpr uint32_t kMaxBlockBytes = 16u << 20;

// Returns null for every codec not listed, AUDIO_MP3 included, which is what makes Handles refuse
// it. For the PCM formats the sample size decides: 8-bit input is read as unsigned whatever the
// byte order.
const char* DecoderName(const MediaPacketInfo& info) {
    const bool wide = info.BitsPerSample() == 16;
    switch (info.codec) {
        case AUDIO_PCM_PLATFORM:
            return wide ? "pcm_s16be" : "pcm_u8";
        case AUDIO_PCM_LE:
            return wide ? "pcm_s16le" : "pcm_u8";
        case AUDIO_ADPCM:
            return "adpcm_swf";
        case AUDIO_NELLYMOSER_8K:
        case AUDIO_NELLYMOSER_16K:
        case AUDIO_NELLYMOSER:
            return "nellymoser";
        case AUDIO_G711_ALAW:
            return "pcm_alaw";
        case AUDIO_G711_MULAW:
            return "pcm_mulaw";
        case AUDIO_AAC:
            return "aac";
        case AUDIO_SPEEX:
            return "speex";
        case AUDIO_MP3_8K:
            return "mp3float";
        default:
            return nullptr;
    }
}

// Nellymoser and Speex in FLV are mono whatever the flags say.
int SourceChannels(const MediaPacketInfo& info) {
    switch (info.codec) {
        case AUDIO_NELLYMOSER_8K:
        case AUDIO_NELLYMOSER_16K:
        case AUDIO_NELLYMOSER:
        case AUDIO_SPEEX:
            return 1;
        default:
            return info.Channels();
    }
}

// An AudioSpecificConfig names its object type in the top five bits; 0 is none.
bool AudioSpecificConfigLooksRight(const uint8_t* c, uint32_t n) { return n >= 2 && (c[0] >> 3); }

}  // namespace

// The libav free functions take the address of the pointer and clear it, so each deleter hands
// over the address of its own copy.
void CAvAudioDecoder::ContextFree::operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
void CAvAudioDecoder::FrameFree::operator()(AVFrame* f) const { av_frame_free(&f); }
void CAvAudioDecoder::PacketFree::operator()(AVPacket* p) const { av_packet_free(&p); }
void CAvAudioDecoder::ResamplerFree::operator()(SwrContext* s) const { swr_free(&s); }

CAvAudioDecoder::CAvAudioDecoder() = default;
CAvAudioDecoder::~CAvAudioDecoder() { Close(); }

// The codec is narrowed to a byte before the range check runs, so the check is what stops e.g. 266
// (narrowed to 10) from being accepted.
bool CAvAudioDecoder::Handles(int audioCodec) {
    MediaPacketInfo info;
    info.codec = uint8_t(audioCodec);
    return audioCodec >= 0 && audioCodec <= 255 && DecoderName(info) != nullptr;
}

const char* CAvAudioDecoder::CodecName(int audioCodec) {
    switch (audioCodec) {
        case AUDIO_PCM_PLATFORM:
        case AUDIO_PCM_LE:
            return "linear PCM";
        case AUDIO_ADPCM:
            return "ADPCM";
        case AUDIO_MP3:
        case AUDIO_MP3_8K:
            return "MP3";
        case AUDIO_NELLYMOSER_8K:
        case AUDIO_NELLYMOSER_16K:
        case AUDIO_NELLYMOSER:
            return "Nellymoser";
        case AUDIO_G711_ALAW:
            return "G.711 A-law";
        case AUDIO_G711_MULAW:
            return "G.711 mu-law";
        case AUDIO_AAC:
            return "AAC";
        case AUDIO_SPEEX:
            return "Speex";
        default:
            return "unknown sound format";
    }
}

// Returns the code unchanged so callers can write return Fail(...); Close does not touch error_,
// so the message set here survives.
int CAvAudioDecoder::Fail(int code, const std::string& why) {
    Close();
    error_ = why;
    return code;
}

int CAvAudioDecoder::Open(const MediaPacketInfo& info, const uint8_t* config,
                          uint32_t configLength) {
    // Opening again releases the previous decoder and resampler and forgets the fixed output rate.
    Close();
    error_.clear();
    const std::string name = CodecName(info.codec);
    const char* decoderName = info.kind == PACKET_AUDIO ? DecoderName(info) : nullptr;
    if (!decoderName) return Fail(ERR_CODEC_MISSING, name + ": no decoder");
    if (NeedsConfiguration(info.codec)) {
        if (!config || configLength == 0)
            return Fail(ERR_CODEC_OPEN, name + ": no AudioSpecificConfig");
        if (!AudioSpecificConfigLooksRight(config, configLength))
            return Fail(ERR_CODEC_OPEN, name + ": bad AudioSpecificConfig");
    }
    const AVCodec* codec = avcodec_find_decoder_by_name(decoderName);
    if (!codec) return Fail(ERR_CODEC_MISSING, name + ": libavcodec has no decoder");

    context_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!context_ || !frame_ || !packet_) return Fail(ERR_OUT_OF_MEMORY, name + ": out of memory");
    // The configuration is handed over whenever one is given, not only for AAC; the extra zeroed
    // bytes past its end are the input padding libavcodec requires.
    if (config && configLength > 0) {
        context_->extradata =
            static_cast<uint8_t*>(av_mallocz(configLength + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context_->extradata) return Fail(ERR_OUT_OF_MEMORY, name + ": out of memory");
        std::memcpy(context_->extradata, config, configLength);
        context_->extradata_size = int(configLength);
    }
    // AAC takes rate and layout from its configuration; the rest from the flags or the codec.
    if (info.codec != AUDIO_AAC) {
        context_->sample_rate = int(info.AudioSampleRate());
        av_channel_layout_default(&context_->ch_layout, SourceChannels(info));
        context_->bits_per_coded_sample = info.BitsPerSample();
    }
    context_->pkt_timebase = AVRational{1, 1000};
    if (avcodec_open2(context_.get(), codec, nullptr) < 0)
        return Fail(ERR_CODEC_OPEN, name + ": the decoder refused the stream");
    return 0;
}

int CAvAudioDecoder::Decode(const uint8_t* data, uint32_t length, std::vector<int16_t>* out) {
    if (!context_) return ERR_NO_AUDIO_DECODER;
    // An empty block appends nothing and leaves the decoder untouched.
    if (length == 0) return 0;
    if (length > kMaxBlockBytes) return ERR_TOO_LARGE;
    av_packet_unref(packet_.get());
    if (av_new_packet(packet_.get(), int(length)) < 0) return ERR_OUT_OF_MEMORY;
    std::memcpy(packet_->data, data, length);
    const int sent = avcodec_send_packet(context_.get(), packet_.get());
    av_packet_unref(packet_.get());
    // Only running out of memory is an error; a block the decoder rejects for another reason is
    // not reported, and Collect still takes any frames that are ready.
    if (sent == AVERROR(ENOMEM)) return ERR_OUT_OF_MEMORY;
    return Collect(out);
}

int CAvAudioDecoder::Drain(std::vector<int16_t>* out) {
    if (!context_) return ERR_NO_AUDIO_DECODER;
    // A null packet puts the decoder into draining, so Collect receives every frame it still holds
    // until end of stream.
    avcodec_send_packet(context_.get(), nullptr);
    int result = Collect(out);
    if (result == 0 && resampler_) {
        // What the resampler's filter still holds.
        const int pending = swr_get_out_samples(resampler_.get(), 0);
        if (pending > 0) {
            const size_t start = out->size();
            // Room for `pending` stereo frames, two values each: 100 pending frames add 200
            // values, trimmed afterwards to what swr_convert actually wrote.
            out->resize(start + size_t(pending) * AV_AUDIO_OUTPUT_CHANNELS);
            uint8_t* dst = reinterpret_cast<uint8_t*>(out->data() + start);
            const int got = swr_convert(resampler_.get(), &dst, pending, nullptr, 0);
            out->resize(start + size_t(std::max(got, 0)) * AV_AUDIO_OUTPUT_CHANNELS);
        }
    }
    // Flushing ends draining so the next Decode is accepted; the resampler and the output rate are
    // kept.
    avcodec_flush_buffers(context_.get());
    return result;
}

int CAvAudioDecoder::Collect(std::vector<int16_t>* out) {
    for (;;) {
        // Any negative result, a decode error included, ends the loop with 0.
        const int got = avcodec_receive_frame(context_.get(), frame_.get());
        if (got < 0) return 0;  // wants more input, or drained
        const int result = Convert(frame_.get(), out);
        av_frame_unref(frame_.get());
        // A conversion error stops collecting; frames still in the decoder wait for the next call.
        if (result != 0) return result;
    }
}

int CAvAudioDecoder::Convert(const AVFrame* frame, std::vector<int16_t>* out) {
    // Frames with no samples or no rate add nothing and keep the current resampler.
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0) return 0;
    const int channels = frame->ch_layout.nb_channels;
    // The first frame fixes the output rate, capped at 48000: 44100 stays 44100, 96000 becomes
    // 48000, and later frames at other rates are resampled to it.
    if (outputRate_ == 0) outputRate_ = std::min(frame->sample_rate, AV_AUDIO_MAX_OUTPUT_RATE);
    if (!resampler_ || frame->sample_rate != inputRate_ || frame->format != inputFormat_ ||
        channels != inputChannels_) {
        // Layouts the decoder leaves unnamed get the usual one for their channel count.
        AVChannelLayout in{};
        // A zero channel count falls back to the default layout for one channel.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || channels == 0)
            av_channel_layout_default(&in, channels > 0 ? channels : 1);
        else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
            return ERR_OUT_OF_MEMORY;
        AVChannelLayout stereo{};
        av_channel_layout_default(&stereo, AV_AUDIO_OUTPUT_CHANNELS);
        SwrContext* made = nullptr;
        const int set =
            swr_alloc_set_opts2(&made, &stereo, AV_SAMPLE_FMT_S16, outputRate_, &in,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&stereo);
        resampler_.reset(made);
        // Mono goes to both sides at its own level, not 3 dB down as a centre channel would.
        const double both[2] = {1.0, 1.0};
        // The matrix has one input column (stride 1) with weight 1.0 for each output side, and is
        // set before swr_init as libswresample requires.
        if (set >= 0 && made && channels <= 1) swr_set_matrix(made, both, 1);
        // Any setup failure is reported as out of memory; with the resampler dropped, the next
        // frame tries to build one again.
        if (set < 0 || !made || swr_init(made) < 0) {
            resampler_.reset();
            return ERR_OUT_OF_MEMORY;
        }
        inputRate_ = frame->sample_rate;
        inputFormat_ = frame->format;
        inputChannels_ = channels;
    }
    // An upper bound on what this call can produce, counting samples the resampler already
    // buffers.
    const int room = swr_get_out_samples(resampler_.get(), frame->nb_samples);
    if (room <= 0) return 0;
    const size_t start = out->size();
    out->resize(start + size_t(room) * AV_AUDIO_OUTPUT_CHANNELS);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out->data() + start);
    const int got =
        swr_convert(resampler_.get(), &dst, room, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    // The vector shrinks to what was actually written; a negative result appends nothing.
    out->resize(start + size_t(std::max(got, 0)) * AV_AUDIO_OUTPUT_CHANNELS);
    return 0;
}

void CAvAudioDecoder::Close() {
    context_.reset();
    frame_.reset();
    packet_.reset();
    resampler_.reset();
    inputRate_ = 0;
    // -1 matches no real sample format, so the first frame after Close builds a new resampler.
    inputFormat_ = -1;
    inputChannels_ = 0;
    outputRate_ = 0;
}
