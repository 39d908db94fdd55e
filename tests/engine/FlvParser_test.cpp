// The demultiplexer over crafted byte streams: header checks, tag flags, sizes, the end rules and
// the source's failures.
#include "engine/FlvParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/crtdbg.h"
#include "engine/MemorySource.h"
#include "engine/PacketRing.h"
#include "stream/StreamSession.h"
#include "support/FakeSink.h"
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
    }
}

TEST(FlvParser, AudioSoundFormats) {
    // Sound format (high nibble) → codec index; -1: rejected with code 6.
    const int expected[16] = {0, 1, 2, -1, -1, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int format = 0; format < 16; ++format) {
        SCOPED_TRACE("format " + std::to_string(format));
        // Rate, size and channel bits vary and are not passed on.
        const uint8_t flags = uint8_t(format << 4 | (format & 0x0F));
        Demux demux(FlvBytes().Audio(40, 30, flags).Audio(80, 30).Pad(kTailPadding).Bytes());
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
        }
    }
}

TEST(FlvParser, VideoFlagsEveryCombination) {
    // Frame type is judged before the codec: a byte bad in both reports the frame type.
    for (int flags = 0; flags < 256; ++flags) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        const int frameType = flags >> 4;
        const int codecId = flags & 0x0F;
        Demux demux(FlvBytes().Video(0, 50, uint8_t(flags)).Pad(kTailPadding).Bytes());
        demux.Run();
        if (frameType < 1 || frameType > 3) {
            EXPECT_EQ(demux.sink.errors, (Errors{{ERR_VIDEO_FRAME_TYPE, 0}}));
        } else if (codecId < 2 || codecId > 6) {
            EXPECT_EQ(demux.sink.errors, (Errors{{ERR_VIDEO_CODEC, 0}}));
        } else {
            ASSERT_TRUE(demux.sink.errors.empty());
            ASSERT_EQ(demux.sink.packets.size(), 1u);
            EXPECT_EQ(demux.sink.packets[0].kind, PACKET_VIDEO);
            EXPECT_EQ(demux.sink.packets[0].frameTypeIndex, frameType - 1);
            EXPECT_EQ(demux.sink.packets[0].codecIndex, codecId - 2);
            continue;
        }
        EXPECT_TRUE(demux.sink.packets.empty());
    }
}

TEST(FlvParser, ErrorStopsAtTheFailingTag) {
    // Good tag, bad tag, good tag: one packet, one error, and nothing read past the bad tag.
    const FlvBytes bytes =
        FlvBytes().Video(0, 100).Video(40, 100, 0x52).Video(80, 100).Pad(kTailPadding);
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
        // Only the head announces 65537 bytes: it is refused before any body byte is read.
        Demux demux(
            FlvBytes().Tag(9, 0, FlvBytes::Body(0x12, 100), 65537).Pad(kTailPadding).Bytes());
        demux.Run();
        EXPECT_EQ(demux.sink.errors, (Errors{{ERR_TOO_LARGE, 0}}));
        EXPECT_TRUE(demux.sink.packets.empty());
        EXPECT_EQ(demux.source.Position(), 9u + 15);
        // The largest announced size is refused too.
        Demux huge(
            FlvBytes().Tag(8, 0, FlvBytes::Body(0x2E, 100), 0xFFFFFF).Pad(kTailPadding).Bytes());
        huge.Run();
        EXPECT_EQ(huge.sink.errors, (Errors{{ERR_TOO_LARGE, 0}}));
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
    EXPECT_EQ(sink.errors, (Errors{{ERR_SOURCE_HEADER, ERR_NET_OPEN},
                                   {ERR_SOURCE_READ, ERR_NET_SEND},
                                   {ERR_SOURCE_READ, ERR_NET_RESPONSE}}));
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
        bytes.Video(0, 10, 0x52).Pad(kTailPadding);
        Demux demux(bytes.Bytes());
        EXPECT_EQ(TrackedBlockCount(), before + 1);  // the read buffer
        demux.Run();
        EXPECT_EQ(demux.sink.packets.size(), 100u);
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
