#include "engine/FlvVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <cstring>

#include "engine/EngineBuffers.h"
#include "engine/PictureConversion.h"
#include "stream/PipelineInterfaces.h"

namespace {
// Far above any tag body the demultiplexer passes on; keeps the packet size within an int.
constexpr uint32_t kMaxSampleBytes = 64u << 20;
constexpr int64_t kMaxDecodePixels = 4096 * 4096;
}  // namespace

int CFlvVideoDecoder::Open(int bytesPerPixel) {
    Close();
    decodedCount_ = 0;
    codec_ = avcodec_find_decoder(AV_CODEC_ID_FLV1);
    if (!codec_) {
        Close();
        return ERR_CODEC_MISSING;
    }
    context_ = avcodec_alloc_context3(codec_);
    if (!context_) {
        Close();
        return ERR_OUT_OF_MEMORY;
    }
    // One sample in, its picture out: frame threading would hold pictures back.
    context_->thread_count = 1;
    context_->skip_frame = AVDISCARD_BIDIR;
    // A stream may announce up to 65535 x 65535; pictures beyond this are refused before libavcodec
    // allocates them (they could not be shown anyway).
    context_->max_pixels = kMaxDecodePixels;
    if (avcodec_open2(context_, codec_, nullptr) < 0) {
        Close();
        return ERR_CODEC_OPEN;
    }
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!picture_ || !packet_) {
        Close();
        return ERR_OUT_OF_MEMORY;
    }
    bytesPerPixel_ = bytesPerPixel;
    return 0;
}

int CFlvVideoDecoder::Decode(const uint8_t* data, uint32_t length, uint8_t* out,
                             uint32_t* inoutBytes, uint8_t* gotPicture, int* width, int* height,
                             int skipConvert) {
    *gotPicture = 0;
    if (!context_ || !picture_ || !packet_) {
        *inoutBytes = 0;
        return ERR_NO_VIDEO_DECODER;
    }
    ++decodedCount_;
    if (length > kMaxSampleBytes) {
        *inoutBytes = 0;
        return ERR_TOO_LARGE;
    }

    // A picture that was never collected would be stale now.
    while (avcodec_receive_frame(context_, picture_) == 0) av_frame_unref(picture_);

    // libavcodec may read AV_INPUT_BUFFER_PADDING_SIZE bytes past a packet and needs them zeroed.
    // The packet lends libavcodec a reference to our input buffer instead of a copy; the buffer is
    // written again only when libavcodec has let go of it.
    const uint64_t needed = uint64_t{length} + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!input_ || needed > paddedCapacity_ || !av_buffer_is_writable(input_)) {
        const uint64_t size = needed > paddedCapacity_ ? needed : paddedCapacity_;
        av_buffer_unref(&input_);
        paddedCapacity_ = 0;
        input_ = av_buffer_alloc(size);
        if (!input_) {
            *inoutBytes = 0;
            return ERR_OUT_OF_MEMORY;
        }
        paddedCapacity_ = static_cast<uint32_t>(input_->size);
    }
    if (length) std::memcpy(input_->data, data, length);
    std::memset(input_->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);

    av_packet_unref(packet_);
    packet_->buf = input_;
    packet_->data = input_->data;
    packet_->size = static_cast<int>(length);
    const bool sent = length > 0 && avcodec_send_packet(context_, packet_) == 0;
    // The reference stays ours: libavcodec took its own.
    packet_->buf = nullptr;
    packet_->data = nullptr;
    packet_->size = 0;
    const bool gotFrame = sent && avcodec_receive_frame(context_, picture_) == 0;

    if (skipConvert || !gotFrame || picture_->format != AV_PIX_FMT_YUV420P) {
        if (gotFrame) av_frame_unref(picture_);
        *inoutBytes = 0;
        return 0;
    }
    *gotPicture = 1;
    const int w = picture_->width;
    const int h = picture_->height;
    const uint64_t need =
        uint64_t(w) * uint64_t(h) * uint64_t(bytesPerPixel_ > 0 ? bytesPerPixel_ : 0);
    if (w <= 0 || h <= 0 || need > *inoutBytes || need > DECODED_FRAME_BYTES ||
        bytesPerPixel_ < 2) {
        av_frame_unref(picture_);
        return ERR_TOO_LARGE;
    }
    *inoutBytes = static_cast<uint32_t>(need);
    ConvertYuv420ToRgb565(out, w * 2, picture_->data[0], picture_->linesize[0], picture_->data[1],
                          picture_->linesize[1], picture_->data[2], picture_->linesize[2], w, h);
    av_frame_unref(picture_);
    *width = w;
    *height = h;
    return 0;
}

void CFlvVideoDecoder::Close() {
    av_frame_free(&picture_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
    codec_ = nullptr;
    av_buffer_unref(&input_);
    paddedCapacity_ = 0;
}

CFlvVideoDecoder::~CFlvVideoDecoder() { Close(); }
