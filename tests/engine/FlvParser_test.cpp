// The demultiplexer over crafted byte streams: header checks, tag flags, sizes, the end rules and
// the source's failures.
#include "engine/FlvParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/crtdbg.h"
#include "engine/MemorySource.h"
#include "engine/PacketRing.h"
#include "stream/StreamSession.h"
#include "support/FakeSink.h"
#include "tools/media/Amf0Bytes.h"
#include "tools/media/FlvBytes.h"

namespace {

using Errors = std::vector<std::pair<int, int>>;

// Keeps every tag of a crafted stream out of the final kilobyte.
constexpr uint32_t kTailPadding = 2048;

// A parser wired to an in-memory source and a recording sink.
struct Demux {
    explicit Demux(const std::vector<uint8_t>& bytes)
        : data(bytes), source(session, data.data(), data.size()) {
        source.Open(nullptr);
        parser.sink = &sink;
        source.sink = &parser;
    }
    int Run(int maxTags = 1000000) { return PullAllTags(parser, sink, maxTags); }

    StreamBuffer& Stream() { return session.buffer; }

    StreamSession session{Tuning{}};
    std::vector<uint8_t> data;
    CMemorySource source;
    CFlvParser parser{&source, session};
    FakeSink sink;
};

// Delivers from memory but fails (returns `code` without delivering) the n-th read of `part`.
class FailingSource : public CMemorySource {
  public:
    FailingSource(StreamSession& session, const std::vector<uint8_t>& bytes, int part, int nth,
                  int code)
        : CMemorySource(session, bytes.data(), bytes.size()), part_(part), nth_(nth), code_(code) {}
    int Read(int part, uint8_t* buffer, uint32_t size, void* context) override {
        if (part == part_ && ++count_ == nth_) return code_;
        return CMemorySource::Read(part, buffer, size, context);
    }

  private:
    int part_, nth_, code_, count_ = 0;
};

TEST(FlvParser, FileHeaderIsCheckedBeforeAnyTag) {
    struct Case {
        const char* signature;
        uint8_t version;
        Errors errors;
        std::vector<std::string> versions;
    };
    const Case cases[] = {
        {"FLV", 1, {}, {"1"}},
        {"FLV", 2, {{ERR_FLV_VERSION, 0}}, {}},
        {"FLV", 0, {{ERR_FLV_VERSION, 0}}, {}},
        {"flv", 1, {{ERR_NOT_FLV, 0}}, {}},
        {"FLX", 1, {{ERR_NOT_FLV, 0}}, {}},
        {"XLV", 2, {{ERR_NOT_FLV, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signature) + " version " + std::to_string(c.version));
        Demux demux(FlvBytes(c.version, c.signature).Video(0, 100).Pad(kTailPadding).Bytes());
        demux.Run();
        EXPECT_EQ(demux.sink.errors, c.errors);
        EXPECT_EQ(demux.sink.versions, c.versions);
        if (!c.versions.empty()) {
            EXPECT_EQ(demux.sink.fileHeaderArgument, -1);
        }
        // A stream with a bad header plays nothing.
        EXPECT_EQ(demux.sink.packets.size(), c.errors.empty() ? 1u : 0u);

        // Within the final kilobyte from its first block on, the header is still judged: a short
        // foreign stream is refused, a short FLV ends without a word.
        Demux shortStream(FlvBytes(c.version, c.signature).Video(0, 100).Bytes());
        shortStream.Run();
        EXPECT_EQ(shortStream.sink.errors, c.errors);
        EXPECT_EQ(shortStream.sink.endOfData, c.errors.empty() ? 1 : 0);
        EXPECT_TRUE(shortStream.sink.packets.empty());
    }
}

TEST(FlvParser, AudioSoundFormats) {
    // Sound format (high nibble) → codec index; -1: rejected with code 6. The classic indices 0-4
    // stay; the others follow them.
    const int expected[16] = {0, 1, 2, 5, 6, 3, 4, 7, 8, -1, 9, 10, -1, -1, 11, -1};
    for (int format = 0; format < 16; ++format) {
        for (int bits : {0x0, 0x6, 0xD}) {
            SCOPED_TRACE("format " + std::to_string(format) + " bits " + std::to_string(bits));
            // The rate, size and channel bits travel with the packet.
            const uint8_t flags = uint8_t(format << 4 | bits);
            std::vector<uint8_t> body = FlvBytes::Body(flags, 30);
            body[1] = 1;  // AAC: a raw frame; any other codec: just data
            Demux demux(FlvBytes().Tag(8, 40, body).Audio(80, 30).Pad(kTailPadding).Bytes());
            demux.Run();
            if (expected[format] < 0) {
                EXPECT_EQ(demux.sink.errors, (Errors{{ERR_AUDIO_FORMAT, 0}}));
                EXPECT_TRUE(demux.sink.packets.empty());
            } else {
                EXPECT_TRUE(demux.sink.errors.empty());
                ASSERT_EQ(demux.sink.packets.size(), 2u);
                const RecordedPacket& p = demux.sink.packets[0];
                EXPECT_EQ(p.kind, PACKET_AUDIO);
                EXPECT_EQ(p.codecIndex, expected[format]);
                EXPECT_EQ(p.frameTypeIndex, 0);
                EXPECT_EQ(p.info.formatBits, bits);
                EXPECT_EQ(p.info.role, ROLE_CODED_FRAME);
                EXPECT_EQ(p.length, format == 10 ? 28u : 29u);
            }
        }
    }
}

TEST(FlvParser, VideoFlagsEveryCombination) {
    // Frame type is judged before the codec: a byte bad in both reports the frame type. Frame
    // types 1-4 are pictures, 5 a command frame that is skipped; the top bit marks the extended
    // header, whose frame type is bits 6-4 (its FourCC here, 01 00 00 00, is none known).
    for (int flags = 0; flags < 256; ++flags) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        const bool extended = flags & 0x80;
        const int frameType = (flags >> 4) & 0x07;
        const int codecId = flags & 0x0F;
        // Packet type 1 with a zero composition offset (AVC), or the adjustment byte 1 and an
        // alpha offset of 0 (VP6): each codec's header is well formed.
        std::vector<uint8_t> body = FlvBytes::Body(uint8_t(flags), 50);
        body[1] = 1;
        body[2] = body[3] = body[4] = 0;
        Demux demux(FlvBytes().Tag(9, 0, body).Audio(40, 20).Pad(kTailPadding).Bytes());
        demux.Run();
        if (frameType < 1 || frameType > 5) {
            EXPECT_EQ(demux.sink.errors, (Errors{{ERR_VIDEO_FRAME_TYPE, 0}}));
        } else if (extended || codecId < 2 || codecId > 7) {
            EXPECT_EQ(demux.sink.errors, (Errors{{ERR_VIDEO_CODEC, 0}}));
        } else if (frameType == 5) {
            ASSERT_TRUE(demux.sink.errors.empty());
            ASSERT_EQ(demux.sink.packets.size(), 1u);
            EXPECT_EQ(demux.sink.packets[0].kind, PACKET_AUDIO);
            continue;
        } else {
            ASSERT_TRUE(demux.sink.errors.empty());
            ASSERT_EQ(demux.sink.packets.size(), 2u);
            const RecordedPacket& p = demux.sink.packets[0];
            EXPECT_EQ(p.kind, PACKET_VIDEO);
            EXPECT_EQ(p.frameTypeIndex, frameType - 1);
            EXPECT_EQ(p.codecIndex, codecId - 2);
            EXPECT_EQ(p.info.IsKeyFrame(), frameType == 1 || frameType == 4);
            const uint32_t header = codecId == 7 ? 5 : codecId == 4 || codecId == 5 ? 2 : 1;
            EXPECT_EQ(p.length, 50 - header);
            continue;
        }
        EXPECT_TRUE(demux.sink.packets.empty());
    }
}

TEST(FlvParser, ErrorStopsAtTheFailingTag) {
    // Good tag, bad tag, good tag: one packet, one error, and nothing read past the bad tag.
    const FlvBytes bytes =
        FlvBytes().Video(0, 100).Video(40, 100, 0x62).Video(80, 100).Pad(kTailPadding);
    Demux demux(bytes.Bytes());
    const int calls = demux.Run();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(demux.sink.errors, (Errors{{ERR_VIDEO_FRAME_TYPE, 0}}));
    EXPECT_EQ(demux.sink.packets.size(), 1u);
    EXPECT_EQ(demux.sink.endOfData, 0);
    EXPECT_EQ(demux.source.Position(), 9u + 2 * (15 + 100));
}

TEST(FlvParser, PacketCarriesBodyAfterFlagsAndFullTimestamp) {
    const FlvBytes bytes = FlvBytes()
                               .Video(0x12345678, 300, 0x22)
                               .Audio(0x00FFFFFF, 2, 0x2F)
                               .Video(7, 1)
                               .Pad(kTailPadding);
    Demux demux(bytes.Bytes());
    demux.Run(3);
    ASSERT_EQ(demux.sink.packets.size(), 3u);
    const uint8_t* base = demux.data.data();
    const RecordedPacket& video = demux.sink.packets[0];
    EXPECT_EQ(video.data, base + 9 + 15 + 1);  // one byte after the flags byte, in place
    EXPECT_EQ(video.length, 299u);
    EXPECT_EQ(video.timestamp, 0x12345678u);  // extension byte is bits 24-31
    EXPECT_EQ(video.frameTypeIndex, 1);
    EXPECT_EQ(0, std::memcmp(video.data, FlvBytes::Body(0x22, 300).data() + 1, 299));

    EXPECT_EQ(demux.sink.packets[1].timestamp, 0x00FFFFFFu);
    EXPECT_EQ(demux.sink.packets[1].length, 1u);
    EXPECT_EQ(demux.sink.packets[1].data, base + 9 + 15 + 300 + 15 + 1);
    EXPECT_EQ(demux.sink.packets[2].length, 0u);  // a body of just the flags byte
}

TEST(FlvParser, TagBodyLimitIs65536Bytes) {
    {
        Demux demux(FlvBytes().Video(0, 65536).Pad(kTailPadding).Bytes());
        demux.Run();
        EXPECT_TRUE(demux.sink.errors.empty());
        ASSERT_EQ(demux.sink.packets.size(), 1u);
        EXPECT_EQ(demux.sink.packets[0].length, 65535u);
    }
    {
        // Only the head announces 65537 bytes: a video body's first byte tells its codec, so it is
        // refused once that byte is read, before the rest.
        Demux demux(
            FlvBytes().Tag(9, 0, FlvBytes::Body(0x12, 100), 65537).Pad(kTailPadding).Bytes());
        demux.Run();
        EXPECT_EQ(demux.sink.errors, (Errors{{ERR_TOO_LARGE, 0}}));
        EXPECT_TRUE(demux.sink.packets.empty());
        EXPECT_EQ(demux.source.Position(), 9u + 15 + 1);
        // The largest announced size is refused too.
        Demux huge(
            FlvBytes().Tag(8, 0, FlvBytes::Body(0x2E, 100), 0xFFFFFF).Pad(kTailPadding).Bytes());
        huge.Run();
        EXPECT_EQ(huge.sink.errors, (Errors{{ERR_TOO_LARGE, 0}}));
    }
}

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

Bytes Pattern(uint32_t n) {
    Bytes bytes(n);
    for (uint32_t i = 0; i < n; ++i) bytes[i] = uint8_t(0xA0 + i * 13);
    return bytes;
}

// One tag body → the packet it gives, or the code, or nothing (skipped). A script tag's worth of
// metadata, a command frame and the like are skipped within the same call, so that the audio tag
// behind them arrives instead.
struct LayoutCase {
    const char* name;
    uint8_t tagType;
    Bytes body;
    int error;  // 0: none
    enum { Packet, Skipped } outcome = Packet;
    uint8_t codec = 0;
    uint8_t role = ROLE_CODED_FRAME;
    uint8_t frameType = FRAME_KEY;
    int32_t compositionOffset = 0;
    uint8_t formatBits = 0;
    uint32_t payloadAt = 1;   // where the payload starts in the body
    uint32_t sampleRate = 0;  // audio: the rate its decoder runs at
};

TEST(FlvParser, TagLayoutsOfEveryCodec) {
    constexpr int None = 0;
    constexpr auto Skip = LayoutCase::Skipped;
    constexpr auto Pkt = LayoutCase::Packet;
    const LayoutCase cases[] = {
        // AVC: packet type, signed 24-bit composition offset, then the payload.
        {"avc config", 9, Cat({{0x17, 0, 0, 0, 0}, Pattern(30)}), None, Pkt, VIDEO_AVC,
         ROLE_CONFIGURATION, FRAME_KEY, 0, 0, 5},
        {"avc key frame, offset +33", 9, Cat({{0x17, 1, 0, 0, 0x21}, Pattern(40)}), None, Pkt,
         VIDEO_AVC, ROLE_CODED_FRAME, FRAME_KEY, 33, 0, 5},
        {"avc inter, offset -1", 9, Cat({{0x27, 1, 0xFF, 0xFF, 0xFF}, Pattern(9)}), None, Pkt,
         VIDEO_AVC, ROLE_CODED_FRAME, FRAME_INTER, -1, 0, 5},
        {"avc offset at its lowest", 9, Cat({{0x37, 1, 0x80, 0, 0}, Pattern(9)}), None, Pkt,
         VIDEO_AVC, ROLE_CODED_FRAME, FRAME_DISPOSABLE_INTER, -0x800000, 0, 5},
        {"avc offset at its highest", 9, Cat({{0x27, 1, 0x7F, 0xFF, 0xFF}, Pattern(9)}), None, Pkt,
         VIDEO_AVC, ROLE_CODED_FRAME, FRAME_INTER, 0x7FFFFF, 0, 5},
        {"avc generated key frame", 9, Cat({{0x47, 1, 0, 0, 0}, Pattern(3)}), None, Pkt, VIDEO_AVC,
         ROLE_CODED_FRAME, FRAME_GENERATED_KEY, 0, 0, 5},
        {"avc end of sequence",
         9,
         {0x17, 2, 0, 0, 0},
         None,
         Pkt,
         VIDEO_AVC,
         ROLE_END_OF_SEQUENCE,
         FRAME_KEY,
         0,
         0,
         5},
        {"avc command frame", 9, {0x57, 0}, None, Skip},
        {"avc packet type 3", 9, Cat({{0x17, 3, 0, 0, 0}, Pattern(9)}), ERR_VIDEO_CODEC},
        {"avc config missing", 9, {0x17, 0, 0, 0, 0}, ERR_VIDEO_CODEC},
        {"avc cut in its offset", 9, {0x17, 1, 0, 0}, ERR_VIDEO_CODEC},
        {"avc flags only", 9, {0x17}, ERR_VIDEO_CODEC},
        // Extended header: frame type in bits 6-4, packet type in 3-0, a FourCC.
        {"hevc sequence start", 9, Cat({{0x90}, Text("hvc1"), Pattern(23)}), None, Pkt, VIDEO_HEVC,
         ROLE_CONFIGURATION, FRAME_KEY, 0, 0, 5},
        {"hevc coded frames, offset +40", 9, Cat({{0x91}, Text("hvc1"), {0, 0, 40}, Pattern(9)}),
         None, Pkt, VIDEO_HEVC, ROLE_CODED_FRAME, FRAME_KEY, 40, 0, 8},
        {"hevc coded frames, offset -10", 9,
         Cat({{0xA1}, Text("hvc1"), {0xFF, 0xFF, 0xF6}, Pattern(9)}), None, Pkt, VIDEO_HEVC,
         ROLE_CODED_FRAME, FRAME_INTER, -10, 0, 8},
        {"hevc coded frames without offset", 9, Cat({{0xA3}, Text("hvc1"), Pattern(9)}), None, Pkt,
         VIDEO_HEVC, ROLE_CODED_FRAME, FRAME_INTER, 0, 0, 5},
        {"hevc sequence end", 9, Cat({{0x92}, Text("hvc1")}), None, Pkt, VIDEO_HEVC,
         ROLE_END_OF_SEQUENCE, FRAME_KEY, 0, 0, 5},
        {"hevc cut in its offset", 9, Cat({{0x91}, Text("hvc1"), {0, 0}}), ERR_VIDEO_CODEC},
        {"av1 sequence start", 9, Cat({{0x90}, Text("av01"), Pattern(4)}), None, Pkt, VIDEO_AV1,
         ROLE_CONFIGURATION, FRAME_KEY, 0, 0, 5},
        // AV1 and VP9 carry no offset: the bytes after the FourCC are the payload.
        {"av1 coded frames", 9, Cat({{0x91}, Text("av01"), {0, 0, 40}, Pattern(9)}), None, Pkt,
         VIDEO_AV1, ROLE_CODED_FRAME, FRAME_KEY, 0, 0, 5},
        {"vp9 inter frame", 9, Cat({{0xA1}, Text("vp09"), Pattern(12)}), None, Pkt, VIDEO_VP9,
         ROLE_CODED_FRAME, FRAME_INTER, 0, 0, 5},
        {"vp9 coded frames x", 9, Cat({{0x93}, Text("vp09"), Pattern(2)}), None, Pkt, VIDEO_VP9,
         ROLE_CODED_FRAME, FRAME_KEY, 0, 0, 5},
        {"av1 config missing", 9, Cat({{0x90}, Text("av01")}), ERR_VIDEO_CODEC},
        {"metadata", 9, Cat({{0x94}, Text("hvc1"), Pattern(30)}), None, Skip},
        {"mpeg-2 ts sequence start", 9, Cat({{0x95}, Text("av01"), Pattern(30)}), None, Skip},
        {"extended command frame", 9, Cat({{0xD1}, Text("hvc1"), {0}}), None, Skip},
        {"unknown fourcc", 9, Cat({{0x91}, Text("avc1"), {0, 0, 0}, Pattern(9)}), ERR_VIDEO_CODEC},
        {"unknown packet type", 9, Cat({{0x96}, Text("hvc1"), Pattern(9)}), ERR_VIDEO_CODEC},
        {"cut in the fourcc", 9, Cat({{0x91}, Text("hvc")}), ERR_VIDEO_CODEC},
        {"extended frame type 0", 9, Cat({{0x81}, Text("hvc1"), {0, 0, 0}}), ERR_VIDEO_FRAME_TYPE},
        {"extended frame type 6", 9, Cat({{0xE1}, Text("hvc1"), {0, 0, 0}}), ERR_VIDEO_FRAME_TYPE},
        // VP6: an adjustment byte; with alpha, a 24-bit alpha offset too, kept in the payload.
        {"vp6", 9, Cat({{0x14, 0x21}, Pattern(20)}), None, Pkt, VIDEO_VP6, ROLE_CODED_FRAME,
         FRAME_KEY, 0, 0x21, 2},
        {"vp6 flags only", 9, {0x24}, ERR_VIDEO_CODEC},
        {"vp6 alpha", 9, Cat({{0x25, 0x43, 0, 0, 4}, Pattern(6)}), None, Pkt, VIDEO_VP6_ALPHA,
         ROLE_CODED_FRAME, FRAME_INTER, 0, 0x43, 2},
        {"vp6 alpha offset at the end", 9, Cat({{0x15, 0, 0, 0, 6}, Pattern(6)}), None, Pkt,
         VIDEO_VP6_ALPHA, ROLE_CODED_FRAME, FRAME_KEY, 0, 0, 2},
        {"vp6 alpha offset past the end", 9, Cat({{0x15, 0, 0, 0, 7}, Pattern(6)}),
         ERR_VIDEO_CODEC},
        {"vp6 alpha cut in its offset", 9, {0x15, 0, 0, 0}, ERR_VIDEO_CODEC},
        {"screen video", 9, Cat({{0x13}, Pattern(20)}), None, Pkt, VIDEO_SCREEN},
        {"screen video 2", 9, Cat({{0x26}, Pattern(20)}), None, Pkt, VIDEO_SCREEN_V2,
         ROLE_CODED_FRAME, FRAME_INTER},
        {"h.263 command frame", 9, Cat({{0x52}, Pattern(20)}), None, Skip},
        // AAC: packet type 0 AudioSpecificConfig, 1 raw frame.
        {"aac config",
         8,
         {0xAF, 0, 0x12, 0x10},
         None,
         Pkt,
         AUDIO_AAC,
         ROLE_CONFIGURATION,
         FRAME_KEY,
         0,
         0x0F,
         2,
         44100},
        {"aac frame", 8, Cat({{0xAF, 1}, Pattern(50)}), None, Pkt, AUDIO_AAC, ROLE_CODED_FRAME,
         FRAME_KEY, 0, 0x0F, 2, 44100},
        {"aac packet type 2", 8, Cat({{0xAF, 2}, Pattern(5)}), ERR_AUDIO_FORMAT},
        {"aac config missing", 8, {0xAF, 0}, ERR_AUDIO_FORMAT},
        {"aac flags only", 8, {0xAF}, ERR_AUDIO_FORMAT},
        // The sound flags travel; a codec of a fixed rate says so whatever they say.
        {"linear pcm, 16-bit stereo 44 kHz", 8, Cat({{0x0F}, Pattern(8)}), None, Pkt,
         AUDIO_PCM_PLATFORM, ROLE_CODED_FRAME, FRAME_KEY, 0, 0x0F, 1, 44100},
        {"pcm little-endian, 8-bit mono 5.5 kHz", 8, Cat({{0x30}, Pattern(8)}), None, Pkt,
         AUDIO_PCM_LE, ROLE_CODED_FRAME, FRAME_KEY, 0, 0x00, 1, 5512},
        {"adpcm 22 kHz", 8, Cat({{0x1A}, Pattern(8)}), None, Pkt, AUDIO_ADPCM, ROLE_CODED_FRAME,
         FRAME_KEY, 0, 0x0A, 1, 22050},
        {"nellymoser 16 kHz", 8, Cat({{0x46}, Pattern(8)}), None, Pkt, AUDIO_NELLYMOSER_16K,
         ROLE_CODED_FRAME, FRAME_KEY, 0, 0x06, 1, 16000},
        {"nellymoser 8 kHz", 8, Cat({{0x52}, Pattern(8)}), None, Pkt, AUDIO_NELLYMOSER_8K,
         ROLE_CODED_FRAME, FRAME_KEY, 0, 0x02, 1, 8000},
        {"nellymoser 11 kHz", 8, Cat({{0x66}, Pattern(8)}), None, Pkt, AUDIO_NELLYMOSER,
         ROLE_CODED_FRAME, FRAME_KEY, 0, 0x06, 1, 11025},
        {"g.711 a-law", 8, Cat({{0x72}, Pattern(8)}), None, Pkt, AUDIO_G711_ALAW, ROLE_CODED_FRAME,
         FRAME_KEY, 0, 0x02, 1, 8000},
        {"g.711 mu-law", 8, Cat({{0x82}, Pattern(8)}), None, Pkt, AUDIO_G711_MULAW,
         ROLE_CODED_FRAME, FRAME_KEY, 0, 0x02, 1, 8000},
        {"speex", 8, Cat({{0xB6}, Pattern(8)}), None, Pkt, AUDIO_SPEEX, ROLE_CODED_FRAME, FRAME_KEY,
         0, 0x06, 1, 16000},
        {"mp3 8 kHz", 8, Cat({{0xE2}, Pattern(8)}), None, Pkt, AUDIO_MP3_8K, ROLE_CODED_FRAME,
         FRAME_KEY, 0, 0x02, 1, 8000},
        {"mp3 44 kHz stereo", 8, Cat({{0x2F}, Pattern(8)}), None, Pkt, AUDIO_MP3, ROLE_CODED_FRAME,
         FRAME_KEY, 0, 0x0F, 1, 44100},
        {"sound format 9", 8, Cat({{0x9F}, Pattern(8)}), ERR_AUDIO_FORMAT},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Demux demux(
            FlvBytes().Tag(c.tagType, 1000, c.body).Audio(2000, 30).Pad(kTailPadding).Bytes());
        demux.parser.ReadFileHeader();
        demux.parser.ReadNextTag();
        if (c.error != None) {
            EXPECT_EQ(demux.sink.errors, (Errors{{c.error, 0}}));
            EXPECT_TRUE(demux.sink.packets.empty());
            continue;
        }
        EXPECT_TRUE(demux.sink.errors.empty());
        ASSERT_EQ(demux.sink.packets.size(), 1u);
        const RecordedPacket& p = demux.sink.packets[0];
        if (c.outcome == LayoutCase::Skipped) {
            // The tag behind it came within the same call.
            EXPECT_EQ(p.timestamp, 2000u);
            continue;
        }
        const MediaPacketInfo& info = p.info;
        EXPECT_EQ(info.kind, c.tagType == 8 ? PACKET_AUDIO : PACKET_VIDEO);
        EXPECT_EQ(info.codec, c.codec);
        EXPECT_EQ(info.role, c.role);
        EXPECT_EQ(info.frameTypeIndex, c.tagType == 8 ? 0 : c.frameType);
        EXPECT_EQ(info.timestamp, 1000u);
        EXPECT_EQ(info.compositionOffset, c.compositionOffset);
        EXPECT_EQ(info.PresentationTime(), 1000 + c.compositionOffset);
        EXPECT_EQ(info.formatBits, c.formatBits);
        if (c.tagType == 8) {
            EXPECT_EQ(info.AudioSampleRate(), c.sampleRate);
        }
        EXPECT_EQ(p.data, demux.data.data() + 9 + 15 + c.payloadAt);
        EXPECT_EQ(p.length, c.body.size() - c.payloadAt);
        // The player pulls the next tag as usual.
        demux.parser.ReadNextTag();
        ASSERT_EQ(demux.sink.packets.size(), 2u);
        EXPECT_EQ(demux.sink.packets[1].timestamp, 2000u);
    }
}

// Bodies over 65,536 bytes: refused for the classic codecs once the first byte names one (or at
// the head for audio and unknown tags); read up to 4 MiB for AVC and the extended header. (Script
// data of any size: ScriptTagsOfAnySizeAreReadOrDiscarded.)
TEST(FlvParser, LargeBodiesAreReadForTheCodecsOfLargePictures) {
    constexpr uint32_t kMiB4 = 4 * 1024 * 1024;
    struct Case {
        const char* name;
        uint8_t tagType;
        Bytes header;  // the body's first bytes; the rest is a pattern up to `size`
        uint32_t size;
        int error;             // 0: a packet of the body after the header
        uint64_t readOnError;  // bytes read when the code came
    };
    const Case cases[] = {
        {"h.263 at the classic bound", 9, {0x12}, 65536, 0, 0},
        {"h.263 one byte over", 9, {0x12}, 65537, ERR_TOO_LARGE, 9 + 15 + 1},
        {"vp6 one byte over", 9, {0x14, 0}, 65537, ERR_TOO_LARGE, 9 + 15 + 1},
        {"screen video far over", 9, {0x13}, kMiB4, ERR_TOO_LARGE, 9 + 15 + 1},
        {"avc one byte over the classic bound", 9, {0x17, 1, 0, 0, 0}, 65537, 0, 0},
        {"avc at 4 MiB", 9, {0x17, 1, 0, 0, 0}, kMiB4, 0, 0},
        {"avc one byte over 4 MiB", 9, {0x17, 1, 0, 0, 0}, kMiB4 + 1, ERR_TOO_LARGE, 9 + 15},
        {"hevc at 4 MiB", 9, Cat({{0x93}, Text("hvc1")}), kMiB4, 0, 0},
        {"av1 over the classic bound", 9, Cat({{0x91}, Text("av01")}), 100000, 0, 0},
        {"aac one byte over", 8, {0xAF, 1}, 65537, ERR_TOO_LARGE, 9 + 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes body = Pattern(c.size);
        std::copy(c.header.begin(), c.header.end(), body.begin());
        Demux demux(FlvBytes().Tag(c.tagType, 0, body).Audio(40, 20).Pad(kTailPadding).Bytes());
        demux.Run();
        if (c.error != 0) {
            EXPECT_EQ(demux.sink.errors, (Errors{{c.error, 0}}));
            EXPECT_TRUE(demux.sink.packets.empty());
            EXPECT_EQ(demux.source.Position(), c.readOnError);
            EXPECT_EQ(demux.Stream().parserPosition.load(), c.readOnError);
            continue;
        }
        EXPECT_TRUE(demux.sink.errors.empty());
        ASSERT_EQ(demux.sink.packets.size(), 2u);
        const RecordedPacket& p = demux.sink.packets[0];
        const uint32_t at =
            c.header.size() == 5 && c.header[0] == 0x17 ? 5 : uint32_t(c.header.size());
        ASSERT_EQ(p.length, c.size - at);
        EXPECT_TRUE(std::equal(p.data, p.data + p.length, body.begin() + at));
        EXPECT_EQ(demux.sink.packets[1].timestamp, 40u);
    }
    // A large body the stream ends in ends the stream, as any other.
    Bytes body = Pattern(200000);
    body[0] = 0x17;
    Bytes cut = FlvBytes().Tag(9, 0, body).Bytes();
    cut.resize(9 + 15 + 100000);
    Demux demux(cut);
    demux.Stream().streamLength = 1000000;
    demux.Run();
    EXPECT_TRUE(demux.sink.errors.empty());
    EXPECT_TRUE(demux.sink.packets.empty());
    EXPECT_EQ(demux.sink.endOfData, 1);
}

// Stream positions are 64-bit: the end rules hold wherever the stream is, beyond 4 GiB too.
TEST(FlvParser, FinalKilobyteRuleHoldsAtAnyStreamPosition) {
    FlvBytes bytes;
    for (int i = 0; i < 40; ++i) bytes.Audio(i * 26, 100);
    size_t expected = 0;
    for (uint64_t bodyEnd = 9 + 115; bodyEnd + 1024 < bytes.Size(); bodyEnd += 115) ++expected;
    for (uint64_t start : {uint64_t{0}, uint64_t{0x7FFFFF00}, uint64_t{0xFFFFFF00},
                           uint64_t{0x100000005}, uint64_t{1} << 40}) {
        SCOPED_TRACE("from " + std::to_string(start));
        Demux demux(bytes.Bytes());
        // As if the bytes before had been played already.
        demux.Stream().parserPosition = start;
        demux.Stream().streamLength = start + bytes.Size();
        demux.Run();
        EXPECT_EQ(demux.sink.packets.size(), expected);
        EXPECT_EQ(demux.sink.endOfData, 1);
        EXPECT_GE(demux.Stream().parserPosition.load() + 1024, start + bytes.Size());
    }
}

TEST(FlvParser, OtherTagTypesAreSkippedWithinOneCall) {
    const FlvBytes bytes = FlvBytes()
                               .Video(0, 100)
                               .Tag(18, 0, std::vector<uint8_t>(200, 0x02))  // script data
                               .Tag(0, 0, std::vector<uint8_t>(10, 0xFF))
                               .Audio(26, 50)
                               .Pad(kTailPadding);
    Demux demux(bytes.Bytes());
    demux.parser.ReadFileHeader();
    demux.parser.ReadNextTag();
    ASSERT_EQ(demux.sink.packets.size(), 1u);
    demux.parser.ReadNextTag();
    ASSERT_EQ(demux.sink.packets.size(), 2u);
    EXPECT_EQ(demux.sink.packets[1].kind, PACKET_AUDIO);
    EXPECT_EQ(demux.sink.packets[1].timestamp, 26u);
    EXPECT_TRUE(demux.sink.errors.empty());
}

// Script tags: the first onMetaData body up to 1 MiB goes to the sink (once, with the key frames
// checked against where the tag ends); any other script tag, however large, is read past.
TEST(FlvParser, ScriptTagsOfAnySizeAreReadOrDiscarded) {
    // onMetaData with a duration, key frames at `positions`, and a long string making it `size`.
    const auto metadata = [](double duration, std::vector<double> positions, uint32_t size) {
        Amf0Bytes b;
        b.String("onMetaData").EcmaArray(2).Name("duration").Number(duration);
        b.Name("keyframes").Object().Name("times").NumberArray({0, 1});
        b.Name("filepositions").NumberArray(positions).End();
        const size_t fixed = b.Bytes().size() + 3 + 5 + 3;  // the name "p", the string's head, End
        b.Name("p").LongString(std::string(size > fixed ? size - fixed : 0, 'x')).End();
        if (size > fixed) {
            EXPECT_EQ(b.Bytes().size(), size);
        }
        return b.Bytes();
    };
    constexpr uint32_t kMiB = 1024 * 1024;
    // The first tag's body ends at 9 + 15 + size: the first key frame must lie beyond.
    const auto end = [](uint32_t size) { return double(9 + 15 + size); };
    struct Case {
        const char* name;
        std::vector<Bytes> scripts;  // script bodies before one audio tag
        std::vector<double> durations;
        size_t keyframes;  // in the metadata handed over, when there is one
    };
    const Case cases[] = {
        {"small metadata", {metadata(20, {end(200) + 4, 9000}, 200)}, {20}, 2},
        {"key frame inside the tag", {metadata(20, {end(200), 9000}, 200)}, {20}, 0},
        {"metadata of 1 MiB", {metadata(7, {end(kMiB) + 4, end(kMiB) + 900}, kMiB)}, {7}, 2},
        {"metadata over 1 MiB is discarded", {metadata(7, {1e7, 2e7}, kMiB + 1)}, {}, 0},
        {"only the first metadata", {metadata(1, {}, 100), metadata(2, {}, 100)}, {1}, 0},
        {"a cue point first",
         {Amf0Bytes().String("onCuePoint").Bytes(), metadata(3, {}, 90)},
         {3},
         0},
        {"other script data over the classic bound", {Pattern(65537)}, {}, 0},
        {"other script data of the largest size", {Pattern(0xFFFFFF)}, {}, 0},
        {"after the metadata, a large script tag",
         {metadata(4, {}, 90), metadata(5, {}, 70000)},
         {4},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlvBytes bytes;
        for (const Bytes& body : c.scripts) bytes.Tag(18, 0, body);
        Demux demux(bytes.Audio(40, 20).Pad(kTailPadding).Bytes());
        demux.Run();
        EXPECT_TRUE(demux.sink.errors.empty());
        ASSERT_EQ(demux.sink.packets.size(), 1u);
        EXPECT_EQ(demux.sink.packets[0].timestamp, 40u);
        std::vector<double> durations;
        for (const FlvMetadata& m : demux.sink.metadata) durations.push_back(m.duration.value());
        EXPECT_EQ(durations, c.durations);
        if (!demux.sink.metadata.empty()) {
            EXPECT_EQ(demux.sink.metadata[0].keyframePositions.size(), c.keyframes);
        }
    }
    // A stream that ends inside a discarded body ends as any other: no packet, no code.
    Bytes cut = FlvBytes().Tag(18, 0, Pattern(3 * kMiB)).Bytes();
    cut.resize(9 + 15 + kMiB + 500);
    Demux demux(cut);
    demux.Stream().streamLength = 10 * kMiB;
    demux.Run();
    EXPECT_TRUE(demux.sink.errors.empty());
    EXPECT_TRUE(demux.sink.packets.empty());
    EXPECT_EQ(demux.sink.endOfData, 1);
}

TEST(FlvParser, LongRunOfSkippedTagsDoesNotDeepenTheStack) {
    // 100,000 one-byte script tags in a row, then one audio tag: a recursive skip would overflow.
    FlvBytes bytes;
    for (int i = 0; i < 100000; ++i) bytes.Tag(18, 0, {0x02});
    bytes.Audio(1000, 20).Pad(kTailPadding);
    Demux demux(bytes.Bytes());
    demux.parser.ReadFileHeader();
    EXPECT_EQ(demux.parser.ReadNextTag(), 0);
    ASSERT_EQ(demux.sink.packets.size(), 1u);
    EXPECT_EQ(demux.sink.packets[0].timestamp, 1000u);
}

TEST(FlvParser, FinalKilobyteIsNeverParsed) {
    // Tags of 100-byte bodies and nothing after them: a tag is played only if the block that ends
    // it leaves the parser more than 1024 bytes before the end.
    FlvBytes bytes;
    for (int i = 0; i < 40; ++i) bytes.Audio(i * 26, 100);
    const uint32_t length = uint32_t(bytes.Size());
    Demux demux(bytes.Bytes());
    demux.Run();
    size_t expected = 0;
    for (uint32_t bodyEnd = 9 + 115; bodyEnd + 1024 < length; bodyEnd += 115) ++expected;
    EXPECT_EQ(demux.sink.packets.size(), expected);
    EXPECT_LT(expected, 40u);
    EXPECT_EQ(demux.sink.endOfData, 1);
    EXPECT_TRUE(demux.sink.errors.empty());
    // The parser stopped at the block that reached the final kilobyte.
    EXPECT_GE(demux.Stream().parserPosition.load() + 1024, length);
    EXPECT_LT(demux.Stream().parserPosition.load() + 1024 - 115, length);
}

TEST(FlvParser, StreamOfAKilobyteOrLessEndsAtItsHeader) {
    Demux demux(
        FlvBytes().Audio(0, 1000).Bytes());  // 1024 bytes: the header block already reaches the end
    demux.Run();
    EXPECT_EQ(demux.sink.endOfData, 1);
    EXPECT_TRUE(demux.sink.versions.empty());
    EXPECT_TRUE(demux.sink.packets.empty());
}

TEST(FlvParser, LengthsOfTwoGibibytesAndMoreAreNotTheEnd) {
    Demux demux(FlvBytes().Video(0, 100).Audio(10, 100).Bytes());
    demux.Stream().streamLength = 0xC0000000u;  // negative as a signed 32-bit value
    demux.Run(2);
    EXPECT_EQ(demux.sink.packets.size(), 2u);
    EXPECT_EQ(demux.sink.endOfData, 0);
}

TEST(FlvParser, ShortOrEmptyDeliveryEndsTheStream) {
    // The announced length is beyond the data, as when a download ends early.
    struct Case {
        const char* name;
        size_t cut;  // bytes of the stream that exist
        size_t packets;
    };
    const FlvBytes full = FlvBytes().Video(0, 100).Audio(10, 100).Video(40, 100);
    const Case cases[] = {
        {"inside the last body", full.Size() - 50, 2},
        {"inside the last head", 9 + 2 * 115 + 7, 2},
        {"exactly after a tag", 9 + 2 * 115, 2},
        {"inside the file header", 5, 0},
        {"nothing at all", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> cut(full.Bytes().begin(), full.Bytes().begin() + c.cut);
        Demux demux(cut);
        demux.Stream().streamLength = 1000000;
        const int calls = demux.Run();
        EXPECT_EQ(demux.sink.packets.size(), c.packets);
        EXPECT_EQ(demux.sink.endOfData, 1);
        EXPECT_TRUE(demux.sink.errors.empty());
        EXPECT_LE(calls, 3);
    }
    // Fewer bytes than a file header that cannot begin one are a foreign stream, not an early end.
    for (const char* start : {"<", "GIF8", "FLX"}) {
        SCOPED_TRACE(start);
        Demux demux(std::vector<uint8_t>(start, start + std::strlen(start)));
        demux.Stream().streamLength = 1000000;
        demux.Run();
        EXPECT_EQ(demux.sink.errors, (Errors{{ERR_NOT_FLV, 0}}));
        EXPECT_EQ(demux.sink.endOfData, 0);
    }
}

TEST(FlvParser, ParserPositionCountsDeliveredBytes) {
    Demux demux(FlvBytes()
                    .Video(0, 100)
                    .Tag(18, 0, std::vector<uint8_t>(40))
                    .Audio(1, 60)
                    .Pad(kTailPadding)
                    .Bytes());
    demux.parser.ReadFileHeader();
    EXPECT_EQ(demux.Stream().parserPosition.load(), 9u);
    demux.parser.ReadNextTag();
    EXPECT_EQ(demux.Stream().parserPosition.load(), 9u + 115);
    demux.parser.ReadNextTag();
    EXPECT_EQ(demux.Stream().parserPosition.load(), 9u + 115 + 55 + 75);
}

TEST(FlvParser, SourceFailuresMapToCodes) {
    const std::vector<uint8_t> bytes = FlvBytes().Video(0, 10).Pad(kTailPadding).Bytes();
    StreamSession session{Tuning{}};
    CMemorySource source(session, bytes.data(), bytes.size());
    CFlvParser parser(&source, session);
    FakeSink sink;
    parser.sink = &sink;
    parser.SourceFailed(PART_FILE_HEADER, ERR_NET_OPEN);
    parser.SourceFailed(PART_TAG_HEAD, ERR_NET_SEND);
    parser.SourceFailed(PART_TAG_BODY, ERR_NET_RESPONSE);
    // A block the source can never hold is the tag-size code itself.
    parser.SourceFailed(PART_TAG_BODY, ERR_TOO_LARGE);
    parser.SourceFailed(PART_TAG_FLAGS, ERR_TOO_LARGE);
    parser.SourceFailed(PART_FILE_HEADER, ERR_TOO_LARGE);
    EXPECT_EQ(sink.errors, (Errors{{ERR_SOURCE_HEADER, ERR_NET_OPEN},
                                   {ERR_SOURCE_READ, ERR_NET_SEND},
                                   {ERR_SOURCE_READ, ERR_NET_RESPONSE},
                                   {ERR_TOO_LARGE, 0},
                                   {ERR_TOO_LARGE, 0},
                                   {ERR_SOURCE_HEADER, ERR_TOO_LARGE}}));
}

TEST(FlvParser, ReadNextTagReturnsTheSourceResult) {
    const std::vector<uint8_t> bytes = FlvBytes().Video(0, 10).Pad(kTailPadding).Bytes();
    StreamSession session{Tuning{}};
    FailingSource source(session, bytes, PART_TAG_HEAD, 1, 7);
    source.Open(nullptr);
    CFlvParser parser(&source, session);
    FakeSink sink;
    parser.sink = &sink;
    source.sink = &parser;
    EXPECT_EQ(parser.ReadFileHeader(), 0);
    EXPECT_EQ(parser.ReadNextTag(), 7);
    EXPECT_TRUE(sink.errors.empty());  // the caller has the result
    EXPECT_EQ(parser.ReadNextTag(), 0);
    EXPECT_EQ(sink.packets.size(), 1u);
}

TEST(FlvParser, FailedReadAfterASkippedTagIsCode5) {
    const std::vector<uint8_t> bytes =
        FlvBytes().Tag(18, 0, std::vector<uint8_t>(30)).Video(0, 10).Pad(kTailPadding).Bytes();
    StreamSession session{Tuning{}};
    FailingSource source(session, bytes, PART_TAG_HEAD, 2, ERR_NET_SEND);
    source.Open(nullptr);
    CFlvParser parser(&source, session);
    FakeSink sink;
    parser.sink = &sink;
    source.sink = &parser;
    parser.ReadFileHeader();
    parser.ReadNextTag();
    EXPECT_EQ(sink.errors, (Errors{{ERR_SOURCE_READ, ERR_NET_SEND}}));
    EXPECT_TRUE(sink.packets.empty());
}

TEST(FlvParser, ReleasesWhatItAllocates) {
    const size_t before = TrackedBlockCount();
    {
        FlvBytes bytes;
        for (int i = 0; i < 50; ++i) bytes.Video(i, 100).Tag(18, 0, {1, 2, 3}).Audio(i, 30);
        // A body over the classic bound makes the read buffer grow: still one block.
        std::vector<uint8_t> large = FlvBytes::Body(0x17, 100000);
        large[1] = 1;
        bytes.Tag(9, 0, large).Video(0, 10, 0x62).Pad(kTailPadding);
        Demux demux(bytes.Bytes());
        EXPECT_EQ(TrackedBlockCount(), before + 1);  // the read buffer
        demux.Run();
        EXPECT_EQ(demux.sink.packets.size(), 101u);
        EXPECT_EQ(demux.sink.errors, (Errors{{ERR_VIDEO_FRAME_TYPE, 0}}));
        EXPECT_EQ(TrackedBlockCount(), before + 1);
    }
    StreamSession session{Tuning{}};
    auto* parser = new CFlvParser(nullptr, session);
    ASSERT_NE(parser, nullptr);
    EXPECT_TRUE(parser->IsValid());
    EXPECT_EQ(parser->ReadNextTag(), ERR_NO_SOURCE);
    delete parser;
    EXPECT_EQ(TrackedBlockCount(), before);
}

}  // namespace
