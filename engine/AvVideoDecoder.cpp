/*
 * Drives one libavcodec video decoder chosen from a fixed table that gives each codec its message
 * name, decoder name and whether it gets frame threads. Open checks the configuration record and
 * sets up the context; Send copies a coded frame into the reusable packet with its decode and
 * presentation times and records the presentation time in pending_; Receive hands out pictures one
 * at a time and clears the pending entries each picture passes, counting those sent while skipping
 * as discarded. The draining_ flag set by Drain makes the next Send flush the decoder first, and
 * Receive clears it at end of stream.
 */
#include "engine/AvVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <thread>

#include "stream/PlayerError.h"

namespace {

// Far above any tag body the demultiplexer passes on; keeps the packet size within an int.
constexpr uint32_t kMaxSampleBytes = 64u << 20;
// Pictures beyond this are refused before libavcodec allocates them.
constexpr int64_t kMaxDecodePixels = 4096 * 4096;
constexpr int kMaxFrameThreads = 4;

struct CodecEntry {
    int codec;
    const char* name;
    const char* decoder;  // libavcodec decoder name
    bool heavy;           // worth frame threads
};

constexpr CodecEntry kCodecs[] = {
    {VIDEO_SCREEN, "Screen Video", "flashsv", false},
    {VIDEO_VP6, "VP6", "vp6f", false},
    {VIDEO_VP6_ALPHA, "VP6 with alpha", "vp6a", false},
    {VIDEO_SCREEN_V2, "Screen Video 2", "flashsv2", false},
    {VIDEO_AVC, "H.264", "h264", true},
    {VIDEO_HEVC, "HEVC", "hevc", true},
    {VIDEO_AV1, "AV1", "libdav1d", true},
    {VIDEO_VP9, "VP9", "vp9", true},
};

// Linear search of kCodecs; Sorenson H.263 and any unknown codec give null.
const CodecEntry* FindCodec(int videoCodec) {
    for (const CodecEntry& e : kCodecs)
        if (e.codec == videoCodec) return &e;
    return nullptr;
}

// The leading bytes every record of the codec starts with: version 1 for AVC and HEVC, marker and
// version (0x81) for AV1, version 1 of the VP codec record. Shorter records cannot hold the fields
// the decoders read.
bool RecordLooksRight(int videoCodec, const uint8_t* r, uint32_t n) {
    // Codecs without a record (the VP6 and screen video ones) pass whatever they get.
    switch (videoCodec) {
        case VIDEO_AVC:
            return n >= 7 && r[0] == 1;
        case VIDEO_HEVC:
            return n >= 23 && r[0] == 1;
        case VIDEO_AV1:
            return n >= 4 && r[0] == 0x81;
        case VIDEO_VP9:
            return n >= 12 && r[0] == 1;
        default:
            return true;
    }
}

// hardware_concurrency may report 0; the clamp turns that into 1, and 8 cores into 4.
int FrameThreads() {
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxFrameThreads);
}

}  // namespace

void CAvVideoDecoder::ContextFree::operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
void CAvVideoDecoder::FrameFree::operator()(AVFrame* f) const { av_frame_free(&f); }
void CAvVideoDecoder::PacketFree::operator()(AVPacket* p) const { av_packet_free(&p); }

CAvVideoDecoder::CAvVideoDecoder() = default;
CAvVideoDecoder::~CAvVideoDecoder() { Close(); }

bool CAvVideoDecoder::Handles(int videoCodec) { return FindCodec(videoCodec) != nullptr; }

bool CAvVideoDecoder::NeedsConfiguration(int videoCodec) {
    return videoCodec == VIDEO_AVC || videoCodec == VIDEO_HEVC || videoCodec == VIDEO_AV1 ||
           videoCodec == VIDEO_VP9;
}

// Sorenson H.263 is not in the table but still gets a name for messages.
const char* CAvVideoDecoder::CodecName(int videoCodec) {
    if (videoCodec == VIDEO_SORENSON_H263) return "Sorenson H.263";
    const CodecEntry* e = FindCodec(videoCodec);
    return e ? e->name : "unknown video codec";
}

int CAvVideoDecoder::Fail(int code, const std::string& why) {
    Close();
    error_ = why;
    return code;
}

int CAvVideoDecoder::Open(int videoCodec, const uint8_t* config, uint32_t configLength) {
    Close();
    error_.clear();
    const CodecEntry* entry = FindCodec(videoCodec);
    if (!entry) return Fail(ERR_CODEC_MISSING, std::string(CodecName(videoCodec)) + ": no decoder");
    const std::string name = entry->name;
    if (NeedsConfiguration(videoCodec)) {
        if (!config || configLength == 0)
            return Fail(ERR_CODEC_OPEN, name + ": no decoder configuration record");
        if (!RecordLooksRight(videoCodec, config, configLength))
            return Fail(ERR_CODEC_OPEN, name + ": bad decoder configuration record");
    }
    const AVCodec* codec = avcodec_find_decoder_by_name(entry->decoder);
    if (!codec) return Fail(ERR_CODEC_MISSING, name + ": libavcodec has no decoder");

    context_.reset(avcodec_alloc_context3(codec));
    picture_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!context_ || !picture_ || !packet_)
        return Fail(ERR_OUT_OF_MEMORY, name + ": out of memory");
    // Any given configuration is copied, VP6's adjustment byte included.
    if (config && configLength > 0) {
        // libavcodec reads past the end of extradata and needs the padding zeroed.
        context_->extradata =
            static_cast<uint8_t*>(av_mallocz(configLength + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context_->extradata) return Fail(ERR_OUT_OF_MEMORY, name + ": out of memory");
        std::memcpy(context_->extradata, config, configLength);
        context_->extradata_size = int(configLength);
    }
    context_->pkt_timebase = AVRational{1, 1000};
    // 4096 x 4096 comes to 16,777,216 pixels.
    context_->max_pixels = kMaxDecodePixels;
    if (entry->heavy) {
        context_->thread_count = FrameThreads();
        context_->thread_type = FF_THREAD_FRAME;
    } else {
        context_->thread_count = 1;
    }
    // Applied before avcodec_open2 so a skip set earlier holds for the new decoder.
    ApplySkip();
    if (avcodec_open2(context_.get(), codec, nullptr) < 0)
        return Fail(ERR_CODEC_OPEN, name + ": the decoder refused the configuration");
    // Codec() reports the codec only once the decoder actually opened.
    codec_ = videoCodec;
    draining_ = false;
    return 0;
}

int CAvVideoDecoder::Send(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) {
    if (!context_) return ERR_NO_VIDEO_DECODER;
    if (length > kMaxSampleBytes) return ERR_TOO_LARGE;
    // After end of stream libavcodec takes no more packets until it is flushed, hence this flush.
    if (draining_) {
        // A new sequence after the end of the last one.
        avcodec_flush_buffers(context_.get());
        draining_ = false;
    }
    av_packet_unref(packet_.get());
    if (av_new_packet(packet_.get(), int(length)) < 0) return ERR_OUT_OF_MEMORY;
    if (length > 0) std::memcpy(packet_->data, data, length);
    packet_->dts = info.timestamp;
    packet_->pts = info.PresentationTime();
    if (info.IsKeyFrame()) packet_->flags |= AV_PKT_FLAG_KEY;
    // The map is ordered by presentation time, so this drops the entry with the earliest time,
    // keeping at most kMostPending.
    if (pending_.size() == kMostPending) {
        // A decoder that gives nothing back for so long is not skipping: forget the oldest.
        pending_.erase(pending_.begin());
    }
    // A multimap, so frames sharing a presentation time each get an entry.
    pending_.emplace(info.PresentationTime(), skipNonReference_);
    // EAGAIN means the decoder's output is full: one picture is taken and thrown away, then the
    // packet is sent again.
    for (;;) {
        const int sent = avcodec_send_packet(context_.get(), packet_.get());
        if (sent != AVERROR(EAGAIN)) {
            av_packet_unref(packet_.get());
            if (sent == AVERROR(ENOMEM)) return ERR_OUT_OF_MEMORY;
            return 0;  // decoded, or a broken frame dropped
        }
        // The caller left pictures uncollected: losing a picture hurts less than losing a
        // frame later ones refer to.
        if (avcodec_receive_frame(context_.get(), picture_.get()) < 0) {
            av_packet_unref(packet_.get());
            return 0;
        }
        // A picture thrown away here never reaches NotePicture, so its pending entry stays until a
        // later picture passes it.
        av_frame_unref(picture_.get());
    }
}

void CAvVideoDecoder::Drain() {
    if (!context_ || draining_) return;
    avcodec_send_packet(context_.get(), nullptr);
    draining_ = true;
}

const AVFrame* CAvVideoDecoder::Receive() {
    if (!context_) return nullptr;
    // Releasing the previous picture first is why a handed-out picture is valid only until the
    // next Receive.
    av_frame_unref(picture_.get());
    const int got = avcodec_receive_frame(context_.get(), picture_.get());
    if (got == AVERROR_EOF) {
        avcodec_flush_buffers(context_.get());
        draining_ = false;
        // Drained: whatever did not come out never will.
        ForgetPending();
        return nullptr;
    }
    // Other failures, such as EAGAIN when more input is needed, just mean no picture yet.
    if (got < 0) return nullptr;
    // Decoders that leave pts unset fall back to libavcodec's best-effort timestamp.
    if (picture_->pts == AV_NOPTS_VALUE) picture_->pts = picture_->best_effort_timestamp;
    NotePicture(picture_->pts);
    return picture_.get();
}

int CAvVideoDecoder::FrameThreadCount() const {
    if (!context_) return 0;
    // active_thread_type reflects the threading libavcodec actually chose at open, which may
    // differ from what was asked.
    return (context_->active_thread_type & FF_THREAD_FRAME) ? context_->thread_count : 1;
}

void CAvVideoDecoder::Flush() {
    if (!context_) return;
    av_frame_unref(picture_.get());
    avcodec_flush_buffers(context_.get());
    draining_ = false;
    // Frames thrown away by a jump are no late pictures.
    pending_.clear();
    // Skipping is left off after the jump, so SkipsNonReference then reports false.
    SetSkipNonReference(false);
}

// pending_ is sorted by time: every entry earlier than pts is erased, counting those sent while
// skipping; then one entry equal to pts, if any, is erased. E.g. {40 not skipping, 80 skipping,
// 120 not skipping} and pts 120: 80 counts, all three go.
void CAvVideoDecoder::NotePicture(int64_t pts) {
    auto it = pending_.begin();
    for (; it != pending_.end() && it->first < pts; ++it)
        if (it->second) ++discarded_;
    pending_.erase(pending_.begin(), it);
    const auto same = pending_.find(pts);
    if (same != pending_.end()) pending_.erase(same);
}

void CAvVideoDecoder::ForgetPending() {
    for (const auto& [pts, skipping] : pending_)
        if (skipping) ++discarded_;
    pending_.clear();
}

uint32_t CAvVideoDecoder::TakeDiscarded() {
    const uint32_t n = discarded_;
    // Reading resets the count, so each discarded frame is reported once.
    discarded_ = 0;
    return n;
}

void CAvVideoDecoder::Close() {
    // Closing forgets pending frames without counting them; skipNonReference_ and discarded_ are
    // left as they were, so both carry across Open.
    pending_.clear();
    context_.reset();
    picture_.reset();
    packet_.reset();
    codec_ = -1;
    draining_ = false;
}

void CAvVideoDecoder::SetSkipNonReference(bool skip) {
    skipNonReference_ = skip;
    ApplySkip();
}

// Never AVDISCARD_BIDIR: B-frames may be references.
void CAvVideoDecoder::ApplySkip() {
    // AVDISCARD_NONREF skips only frames no other frame refers to; AVDISCARD_DEFAULT decodes
    // normally.
    if (context_) context_->skip_frame = skipNonReference_ ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}
