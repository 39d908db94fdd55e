// Decoding of the video codecs the demultiplexer names beyond Sorenson H.263 (AVC, HEVC, AV1, VP9,
// VP6 with and without alpha, screen video 1 and 2) through libavcodec. Pictures come out as
// libavcodec frames in presentation order, each stamped with its presentation time in ms; turning
// them into display pixels is the caller's business. Playback thread only.
//
// Contracts:
// - Open takes the codec and, for AVC, HEVC, AV1 and VP9, the body of the Configuration packet
//   (the decoder configuration record). For VP6 the configuration is the adjustment byte (the
//   packet's formatBits), which crops the picture; screen video takes none. A record that is
//   missing or not one of its codec gives ERR_CODEC_OPEN, with ErrorText naming the codec.
// - Send takes one coded frame with its MediaPacketInfo; the presentation time
//   (timestamp + compositionOffset) travels with it. Receive hands out the decoded pictures in
//   presentation order; a picture stays valid until the next Receive, Send, Drain or Close.
// - Drain (at the end of a sequence or of the stream) lets every held-back picture out through
//   Receive; the decoder then takes a new sequence, keyframe first, without reopening.
// - Heavy codecs decode on frame threads (one per core, at most 4), so pictures leave a few frames
//   after their packets went in. Frames are discarded by the decoder only when the player falls
//   behind (SetSkipNonReference), and then only those no other frame refers to: skipping frames
//   that B-frames refer to would break the pictures after them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/crtdbg.h"
#include "stream/MediaPacket.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CAvVideoDecoder : public TrackedObject {
  public:
    CAvVideoDecoder();
    // Virtual: tests put a stand-in around the real decoder (see CPlayer::CreateAvVideoDecoder).
    virtual ~CAvVideoDecoder();
    CAvVideoDecoder(const CAvVideoDecoder&) = delete;
    CAvVideoDecoder& operator=(const CAvVideoDecoder&) = delete;

    // True for the codecs this class decodes (every VideoCodec but Sorenson H.263).
    static bool Handles(int videoCodec);
    // True when the codec cannot start without a Configuration packet.
    static bool NeedsConfiguration(int videoCodec);
    // The codec's name for messages, e.g. "H.264".
    static const char* CodecName(int videoCodec);

    // 0, ERR_CODEC_MISSING (no libavcodec decoder for it, or not a codec of this class),
    // ERR_CODEC_OPEN (configuration missing or bad, or libavcodec refused) or ERR_OUT_OF_MEMORY.
    int Open(int videoCodec, const uint8_t* config, uint32_t configLength);
    // 0; ERR_NO_VIDEO_DECODER when not open; ERR_TOO_LARGE for an absurd body. A frame libavcodec
    // cannot decode is dropped (0): the next key frame repairs the picture.
    int Send(const uint8_t* data, uint32_t length, const MediaPacketInfo& info);
    // Ends the sequence: the pictures held back are handed out by Receive.
    void Drain();
    // The next picture in presentation order, or nullptr when none is ready. Its pts is the
    // presentation time in ms.
    virtual const AVFrame* Receive();
    // While set, frames that no other frame refers to are not decoded (they give no picture);
    // reference frames, B-frames used as references included, always are. Holds across Open.
    void SetSkipNonReference(bool skip);
    bool SkipsNonReference() const { return skipNonReference_; }
    // Forgets every picture held and every reference (a jump in the stream); the decoder stays
    // open with its configuration, ready for a key frame.
    void Flush();
    // How many frames sent while SetSkipNonReference was on libavcodec left out since the last
    // call: their presentation time was passed by a later picture (pictures leave in
    // presentation order) or the sequence was drained without them.
    uint32_t TakeDiscarded();
    void Close();

    bool IsOpen() const { return context_ != nullptr; }
    int Codec() const { return codec_; }
    // Why Open failed, naming the codec; empty after a successful Open.
    const std::string& ErrorText() const { return error_; }
    // How many frame threads decode (1: the calling thread alone); 0 when not open.
    int FrameThreadCount() const;

  private:
    int Fail(int code, const std::string& why);

    struct ContextFree {
        void operator()(AVCodecContext* c) const;
    };
    struct FrameFree {
        void operator()(AVFrame* f) const;
    };
    struct PacketFree {
        void operator()(AVPacket* p) const;
    };
    void ApplySkip();
    // A picture of presentation time `pts` came out: the frames before it that did not are
    // discarded.
    void NotePicture(int64_t pts);
    void ForgetPending();

    std::unique_ptr<AVCodecContext, ContextFree> context_;
    bool skipNonReference_ = false;
    std::unique_ptr<AVFrame, FrameFree> picture_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    int codec_ = -1;
    bool draining_ = false;
    std::string error_;
    // Presentation times of the frames sent whose pictures did not come out yet, each with
    // whether the frame was sent while skipping; at most kMostPending are followed.
    static constexpr size_t kMostPending = 256;
    std::multimap<int64_t, bool> pending_;
    uint32_t discarded_ = 0;
};
