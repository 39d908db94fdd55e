#include "engine/CodecExports.h"

#include <array>
#include <atomic>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace {

// The registration list: written rarely (start-up), read by every lookup. Process-wide, as the
// exported entry points it serves have no object to live in.
constexpr std::size_t kMaxRegistered = 4;
std::mutex g_registrationLock;
std::array<const AVCodec*, kMaxRegistered> g_registered{};

}  // namespace

extern "C" {

void fruit(void* block) { av_free(block); }

void blueberry(void) {}

void breadfruit(void) {}

void blackberry(void) { peach(avcodec_find_decoder_by_name("flv")); }

void peach(const AVCodec* codec) {
    if (!codec) return;
    std::lock_guard lock(g_registrationLock);
    for (const AVCodec*& slot : g_registered) {
        if (slot == codec) return;
        if (!slot) {
            slot = codec;
            return;
        }
    }
}

const AVCodec* ananas(int codecId) {
    std::lock_guard lock(g_registrationLock);
    for (const AVCodec* codec : g_registered) {
        if (codec && codec->id == codecId && av_codec_is_decoder(codec)) return codec;
    }
    return nullptr;
}

AVCodecContext* apple(void) { return avcodec_alloc_context3(nullptr); }

void apricot(AVCodecContext* context) {
    if (!context || avcodec_is_open(context)) return;
    av_opt_set_defaults(context);
    // The fields the library sets at allocation besides its options.
    context->time_base = AVRational{0, 1};
    context->framerate = AVRational{0, 1};
    context->pkt_timebase = AVRational{0, 1};
    context->sample_aspect_ratio = AVRational{0, 1};
    context->pix_fmt = AV_PIX_FMT_NONE;
    context->sw_pix_fmt = AV_PIX_FMT_NONE;
    context->sample_fmt = AV_SAMPLE_FMT_NONE;
    context->get_buffer2 = avcodec_default_get_buffer2;
    context->get_format = avcodec_default_get_format;
}

AVFrame* feijoa(void) { return av_frame_alloc(); }

int pomegranate(AVCodecContext* context, const AVCodec* codec) {
    if (!context || !codec) return AVERROR(EINVAL);
    return avcodec_open2(context, codec, nullptr);
}

int orange(AVCodecContext* context, AVFrame* picture, int* gotPicture, const uint8_t* data,
           int size) {
    if (gotPicture) *gotPicture = 0;
    if (!context || !picture || !gotPicture || size < 0 || (size > 0 && !data))
        return AVERROR(EINVAL);

    if (size == 0) {
        // Drain what the decoder still holds; afterwards it accepts pictures again.
        int result = avcodec_send_packet(context, nullptr);
        if (result < 0 && result != AVERROR_EOF) return result;
        result = avcodec_receive_frame(context, picture);
        if (result == 0) {
            *gotPicture = 1;
            return 0;
        }
        if (result != AVERROR_EOF && result != AVERROR(EAGAIN)) return result;
        avcodec_flush_buffers(context);
        return 0;
    }

    AVPacket* packet = av_packet_alloc();
    if (!packet) return AVERROR(ENOMEM);
    // Not reference-counted: the library copies the bytes into a padded buffer of its own.
    packet->data = const_cast<uint8_t*>(data);
    packet->size = size;
    int result = avcodec_send_packet(context, packet);
    if (result == AVERROR(EAGAIN)) {
        // A picture from an earlier call is still waiting: hand it out now and queue this input.
        result = avcodec_receive_frame(context, picture);
        if (result == 0) *gotPicture = 1;
        result = avcodec_send_packet(context, packet);
        av_packet_free(&packet);
        return result < 0 ? result : size;
    }
    av_packet_free(&packet);
    if (result < 0) return result;

    result = avcodec_receive_frame(context, picture);
    if (result == 0) {
        *gotPicture = 1;
    } else if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        return result;
    }
    return size;
}

int greip(AVCodecContext* /*context*/, int16_t* /*samples*/, int* frameSize,
          const uint8_t* /*data*/, int /*size*/) {
    if (frameSize) *frameSize = 0;
    return -1;
}

int banana(AVCodecContext* context) {
    if (!context) return AVERROR(EINVAL);
    return avcodec_close(context);
}

}  // extern "C"
