// The FLV writer with the extended video header, checked with the strict tag walk: the layout byte
// for byte on hand-made samples, and copies of real MP4 files against ffmpeg's own account of
// their packets (`-c copy -f framemd5`), which does not go through the writer's reader.
#include "tools/media/EnhancedFlvWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/DecoderTableMedia.h"
#include "support/FrameMd5.h"
#include "support/TestMedia.h"
#include "tools/media/ContainerReader.h"
#include "tools/media/FlvBytes.h"
#include "tools/media/FlvTagWalk.h"
#include "tools/media/Mp4Boxes.h"
#include "tools/media/Vp9ConfigRecord.h"

namespace {

// Arguments go in MediaSample's member order (dts, pts, key, data), so every call in this file
// reads as times first, then payload.
MediaSample Sample(int64_t dts, int64_t pts, bool key, std::vector<uint8_t> data) {
    return {dts, pts, key, std::move(data)};
}

// Five frames in decoding order with B-frame offsets (80, 160, 40, 0, -40 ms) and three AAC frames
// that start before 0, as an MP4 hands them over.
MediaSamples HandMade(VideoFourCc fourCc) {
    MediaSamples m;
    // Five frames 40 ms apart at 25 fps span 0.2 s, the duration the metadata must repeat.
    m.durationSeconds = 0.2;
    m.video.fourCc = fourCc;
    // Any bytes do here: the tests only check that the SequenceStart tag carries the record
    // unchanged.
    m.video.configRecord = {1, 2, 3, 4};
    m.video.width = 320;
    m.video.height = 240;
    m.video.frameRate = 25;
    // Only HEVC gets presentation times apart from decoding times, so its offsets pts - dts are
    // 0-(-80)=80, 120-(-40)=160, 40-0=40, 40-40=0 and 40-80=-40. For the other FourCCs pts equals
    // dts and every offset is 0.
    const bool reorders = fourCc == VideoFourCc::Hevc;
    m.video.samples = {Sample(-80, reorders ? 0 : -80, true, {0xA0}),
                       Sample(-40, reorders ? 120 : -40, false, {0xA1, 0xA1}),
                       Sample(0, reorders ? 40 : 0, false, {0xA2}),
                       Sample(40, reorders ? 40 : 40, false, {0xA3}),
                       Sample(80, reorders ? 40 : 80, false, {0xA4})};
    m.audio.kind = AudioKind::Aac;
    m.audio.config = {0x12, 0x10};
    m.audio.sampleRate = 44100;
    m.audio.channels = 2;
    // Audio starts at -23 ms, later than video's -80 ms, so the shift is 80 and the audio tags
    // land at 57, 80 and 103 ms.
    m.audio.samples = {Sample(-23, -23, true, {0xB0}), Sample(0, 0, true, {0xB1}),
                       Sample(23, 23, true, {0xB2})};
    return m;
}

// Keeps the walk's order, so index 0 is the first tag of that type in the file.
std::vector<WalkedTag> OfType(const FlvWalk& walk, uint8_t type) {
    std::vector<WalkedTag> out;
    for (const WalkedTag& t : walk.tags)
        if (t.type == type) out.push_back(t);
    return out;
}

TEST(EnhancedFlvWriter, WritesTheExtendedLayoutForEachFourCc) {
    struct Case {
        VideoFourCc fourCc;
        bool framesX;
        std::vector<int> packetTypes;  // of the five frames
        std::vector<int> offsets;
    };
    // HEVC's sample offsets must come out as written, with packet type 3 (frames with no offset
    // field) where the offset is 0. AV1 and VP9 samples all have offset 0: by default they use
    // packet type 1, and with framesXWithoutOffset VP9 switches to type 3.
    const Case cases[] = {
        {VideoFourCc::Hevc, false, {1, 1, 1, 3, 1}, {80, 160, 40, 0, -40}},
        // The option is for av01/vp09 only: hvc1 needs its offsets.
        {VideoFourCc::Hevc, true, {1, 1, 1, 3, 1}, {80, 160, 40, 0, -40}},
        {VideoFourCc::Av1, false, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
        {VideoFourCc::Vp9, false, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
        {VideoFourCc::Vp9, true, {3, 3, 3, 3, 3}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Each case is labelled by its FourCC and flag, so a failure names the variant.
        SCOPED_TRACE(FourCcText(uint32_t(c.fourCc)) + (c.framesX ? " frames-x" : ""));
        const MediaSamples media = HandMade(c.fourCc);
        std::string error;
        FlvWriteOptions options;
        options.framesXWithoutOffset = c.framesX;
        // An empty result means the writer refused, with the reason left in error.
        const std::vector<uint8_t> bytes = EnhancedFlvBytes(media, options, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        const FlvWalk walk = WalkFlv(bytes);
        ASSERT_EQ(walk.error, "");
        EXPECT_TRUE(walk.audioFlag);
        EXPECT_TRUE(walk.videoFlag);
        ASSERT_FALSE(walk.tags.empty());
        // The script tag (type 18) holding the metadata must come before any audio or video tag.
        EXPECT_EQ(walk.tags[0].type, 18);
        EXPECT_EQ(walk.metadata.at("width"), 320);
        EXPECT_EQ(walk.metadata.at("height"), 240);
        EXPECT_EQ(walk.metadata.at("framerate"), 25);
        EXPECT_DOUBLE_EQ(walk.metadata.at("duration"), 0.2);
        EXPECT_EQ(walk.metadata.at("videocodecid"), double(uint32_t(c.fourCc)));
        // 10 is FLV's sound format number for AAC.
        EXPECT_EQ(walk.metadata.at("audiocodecid"), 10);

        const std::vector<WalkedTag> video = OfType(walk, 9);
        // The 7 video tags are SequenceStart, the five frames and SequenceEnd.
        ASSERT_EQ(video.size(), 7u);
        for (const WalkedTag& t : video) {
            EXPECT_TRUE(t.video.extended);
            EXPECT_EQ(t.video.fourCc, uint32_t(c.fourCc));
        }
        EXPECT_EQ(video.front().body[0], 0x90);  // key frame, SequenceStart
        EXPECT_EQ(video.front().video.payload, media.video.configRecord);
        EXPECT_EQ(video.back().body[0], 0x92);  // SequenceEnd
        EXPECT_TRUE(video.back().video.payload.empty());
        // Every time moves by the earliest decoding time (-80 ms): video starts at 0.
        EXPECT_EQ(video.back().timestampMs, 160u);
        for (size_t i = 0; i < 5; ++i) {
            const WalkedTag& t = video[i + 1];
            const MediaSample& s = media.video.samples[i];
            EXPECT_EQ(t.video.frameType, s.key ? 1 : 2) << i;
            EXPECT_EQ(t.video.packetType, c.packetTypes[i]) << i;
            EXPECT_EQ(t.video.compositionMs, c.offsets[i]) << i;
            // The first sample's dts of -80 becomes 0.
            EXPECT_EQ(t.timestampMs, uint32_t(s.dtsMs + 80)) << i;
            EXPECT_EQ(t.video.payload, s.data) << i;
        }

        const std::vector<WalkedTag> audio = OfType(walk, 8);
        // The 4 audio tags are the AAC configuration and the three frames.
        ASSERT_EQ(audio.size(), 4u);
        EXPECT_EQ(audio[0].audio.aacPacketType, 0);
        EXPECT_EQ(audio[0].audio.payload, media.audio.config);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(audio[i + 1].body[0], 0xAF);
            EXPECT_EQ(audio[i + 1].audio.aacPacketType, 1);
            EXPECT_EQ(audio[i + 1].audio.payload, media.audio.samples[i].data);
            EXPECT_EQ(audio[i + 1].timestampMs, uint32_t(media.audio.samples[i].dtsMs + 80));
        }
        // Tags go out in time order, configuration first.
        for (size_t i = 1; i < walk.tags.size(); ++i)
            EXPECT_LE(walk.tags[i - 1].timestampMs, walk.tags[i].timestampMs) << i;
        // The video and audio configurations share time 0 with the first frame, so the timestamp
        // check above cannot order them; their positions must be checked directly.
        EXPECT_EQ(walk.tags[1].body[0], 0x90);
        EXPECT_EQ(walk.tags[2].body[0], 0xAF);
        EXPECT_EQ(walk.tags[2].body[1], 0);
    }
}

// The fifth frame has offset -40, which must be stored as the 24-bit value 2^24 - 40 = 0xFFFFD8.
TEST(EnhancedFlvWriter, NegativeOffsetIsTwentyFourBitTwosComplement) {
    const MediaSamples media = HandMade(VideoFourCc::Hevc);
    std::string error;
    const std::vector<uint8_t> bytes = EnhancedFlvBytes(media, {}, &error);
    const FlvWalk walk = WalkFlv(bytes);
    ASSERT_EQ(walk.error, "");
    const std::vector<WalkedTag> video = OfType(walk, 9);
    ASSERT_EQ(video.size(), 7u);
    // Following the file's 0x90 reading (extended bit, key frame, SequenceStart), 0xA1 is an inter
    // frame with packet type 1. The FourCC, the three offset bytes and the one-byte payload
    // follow.
    EXPECT_EQ(video[5].body,
              (std::vector<uint8_t>{0xA1, 'h', 'v', 'c', '1', 0xFF, 0xFF, 0xD8, 0xA4}));
    // The fourth frame's offset is 0, so it is written as packet type 3 with no offset field: the
    // payload follows the FourCC directly.
    EXPECT_EQ(video[4].body, (std::vector<uint8_t>{0xA3, 'h', 'v', 'c', '1', 0xA3}));
}

TEST(EnhancedFlvWriter, RefusesWhatItCannotWrite) {
    MediaSamples tooFar = HandMade(VideoFourCc::Hevc);
    // 1 << 23 = 8388608 is one past the largest signed 24-bit offset (8388607).
    tooFar.video.samples[1].ptsMs = tooFar.video.samples[1].dtsMs + (1 << 23);
    MediaSamples empty = HandMade(VideoFourCc::Av1);
    // A video track with no samples is refused as well.
    empty.video.samples.clear();
    for (const MediaSamples* media : {&tooFar, &empty}) {
        std::string error;
        EXPECT_TRUE(EnhancedFlvBytes(*media, {}, &error).empty());
        EXPECT_NE(error, "");
    }
}

TEST(EnhancedFlvWriter, Mp3AtEightKilohertzIsSoundFormat14AndOtherRatesFormat2) {
    struct Case {
        int rate, channels;
        uint8_t flags;
    };
    // The high nibble is the sound format: 14 only at 8000 Hz, 2 at any other rate. Pairs such as
    // 0xE2 and 0xE3, for 8000 Hz mono and stereo, differ only in the lowest bit.
    for (const Case& c : {Case{8000, 1, 0xE2}, Case{8000, 2, 0xE3}, Case{44100, 1, 0x2E},
                          Case{22050, 2, 0x2B}, Case{11025, 1, 0x26}, Case{48000, 2, 0x2F}}) {
        SCOPED_TRACE(c.rate);
        MediaSamples media;
        media.audio.kind = AudioKind::Mp3;
        media.audio.sampleRate = c.rate;
        media.audio.channels = c.channels;
        // Two frames 72 ms apart that start at 0, so no shift applies and the second tag must be
        // at 72.
        media.audio.samples = {Sample(0, 0, true, {0xFF, 0xF3}), Sample(72, 72, true, {0xFF})};
        std::string error;
        const FlvWalk walk = WalkFlv(EnhancedFlvBytes(media, {}, &error));
        ASSERT_EQ(walk.error, "");
        EXPECT_TRUE(walk.audioFlag);
        EXPECT_FALSE(walk.videoFlag);
        const std::vector<WalkedTag> audio = OfType(walk, 8);
        ASSERT_EQ(audio.size(), 2u);
        EXPECT_EQ(audio[0].body, (std::vector<uint8_t>{c.flags, 0xFF, 0xF3}));
        EXPECT_EQ(audio[1].timestampMs, 72u);
        EXPECT_EQ(walk.metadata.at("audiocodecid"), c.rate == 8000 ? 14 : 2);
        // A file without video gets no picture fields in its metadata.
        EXPECT_EQ(walk.metadata.count("width"), 0u);
    }
}

TEST(FlvTagWalk, FindsFramingFaults) {
    std::string error;
    const std::vector<uint8_t> good = EnhancedFlvBytes(HandMade(VideoFourCc::Hevc), {}, &error);
    ASSERT_EQ(WalkFlv(good).error, "");
    // 13 is the 9-byte file header plus the 4-byte previous-tag-size field for tag 0.
    const size_t firstTag = 13;
    // The script tag's body size is the 24-bit big-endian field right after its type byte.
    const size_t scriptSize =
        (size_t(good[firstTag + 1]) << 16) | (size_t(good[firstTag + 2]) << 8) | good[firstTag + 3];
    // The script tag's trailing previous-size field follows its 11-byte header and its body.
    const size_t secondPrevious = firstTag + 11 + scriptSize;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto spoil = [&](const char* what, size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        cases.push_back({what, b});
    };
    spoil("signature", 0, 'X');
    spoil("previous size of the first tag", 12, 1);
    // Raising the field's low byte by one makes it disagree with the tag before it.
    spoil("previous size after the script tag", secondPrevious + 3,
          uint8_t(good[secondPrevious + 3] + 1));
    // The last of the header's 11 bytes belongs to the stream id, which the walk requires to be 0.
    spoil("stream id", firstTag + 10, 1);
    // Cutting 2 bytes leaves the final previous-size field incomplete, while cutting 6 also takes
    // the end of the last tag's body.
    cases.push_back({"final previous size cut", {good.begin(), good.end() - 2}});
    cases.push_back({"body cut", {good.begin(), good.end() - 6}});
    // Each Raw trailer is the previous size: 11 header bytes plus the body, e.g. 11 + 3 = 14 here,
    // 17 and 12 in the next two cases.
    cases.push_back({"extended body without its FourCC",
                     FlvBytes().Tag(9, 0, {0x90, 'h', 'v'}).Raw({0, 0, 0, 14}).Bytes()});
    cases.push_back(
        {"hvc1 frame without its offset",
         FlvBytes().Tag(9, 0, {0x91, 'h', 'v', 'c', '1', 0}).Raw({0, 0, 0, 17}).Bytes()});
    cases.push_back(
        {"AAC without its packet type", FlvBytes().Tag(8, 0, {0xAF}).Raw({0, 0, 0, 12}).Bytes()});
    // Every spoiled file must be rejected with a message.
    for (const Case& c : cases) EXPECT_NE(WalkFlv(c.bytes).error, "") << c.what;
    // The same shapes, whole, walk cleanly.
    EXPECT_EQ(
        WalkFlv(FlvBytes().Tag(9, 0, {0x93, 'h', 'v', 'c', '1'}).Raw({0, 0, 0, 16}).Bytes()).error,
        "");
}

TEST(Vp9ConfigRecord, PacksTheFields) {
    struct Case {
        Vp9Config config;
        std::vector<uint8_t> bytes;
    };
    // The seventh byte packs three fields, e.g. 8 << 4 | 1 << 1 | 0 = 0x82, 10 << 4 | 0 << 1 | 1 =
    // 0xA1 and 8 << 4 | 3 << 1 | 1 = 0x87. The last two bytes are zero.
    const Case cases[] = {
        {{0, 10, 8, 1, false, 1, 1, 1}, {1, 0, 0, 0, 0, 10, 0x82, 1, 1, 1, 0, 0}},
        {{2, 31, 10, 0, true, 9, 16, 9}, {1, 0, 0, 0, 2, 31, 0xA1, 9, 16, 9, 0, 0}},
        {{1, 0, 8, 3, true, 2, 2, 0}, {1, 0, 0, 0, 1, 0, 0x87, 2, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Vp9ConfigRecord(c.config), c.bytes);
}

// The 32-bit big-endian size counts the 8-byte header as well as the payload.
std::vector<uint8_t> Box(const char* type, const std::vector<uint8_t>& payload) {
    const uint32_t size = uint32_t(payload.size() + 8);
    std::vector<uint8_t> box = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                uint8_t(size),       uint8_t(type[0]),    uint8_t(type[1]),
                                uint8_t(type[2]),    uint8_t(type[3])};
    box.insert(box.end(), payload.begin(), payload.end());
    return box;
}

// Takes a by value so the result can be built on it without another copy.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// moov/trak/mdia/minf/stbl/stsd holding one sample entry `entry` with the given children.
std::vector<uint8_t> TrackWith(const char* entry, const std::vector<uint8_t>& children) {
    // The stsd payload begins with four bytes of version and flags and an entry count of 1, and
    // the entry's children follow 78 zero bytes of fixed fields.
    const std::vector<uint8_t> stsd =
        Box("stsd",
            Cat({0, 0, 0, 0, 0, 0, 0, 1}, Box(entry, Cat(std::vector<uint8_t>(78, 0), children))));
    // Returns the trak box only, so callers put tracks inside moov themselves.
    return Box("trak", Box("mdia", Box("minf", Box("stbl", stsd))));
}

TEST(Mp4Boxes, FindsTheRecordInAnyTrackAndNothingInBrokenBoxes) {
    const std::vector<uint8_t> record = {1, 0, 0, 0, 0, 10, 0x82, 1, 1, 1, 0, 0};
    const std::vector<uint8_t> audio = TrackWith("mp4a", Box("esds", {9, 9}));
    const std::vector<uint8_t> video =
        TrackWith("vp09", Cat(Box("colr", {1, 2, 3}), Box("vpcC", record)));
    const std::vector<uint8_t> file =
        Cat(Box("ftyp", {'i', 's', 'o', 'm'}), Box("moov", Cat(audio, video)));
    // The record is found in the second track, past the audio track and the colr sibling. Another
    // child name or an absent entry type gives nullopt.
    EXPECT_EQ(SampleEntryChildBox(file, "vp09", "vpcC"), record);
    EXPECT_EQ(SampleEntryChildBox(file, "vp09", "av1C"), std::nullopt);
    EXPECT_EQ(SampleEntryChildBox(file, "hvc1", "hvcC"), std::nullopt);

    // The vpcC box is the file's last box, so its 4-byte size field ends 5 bytes before the
    // record: that index is the size's low byte.
    std::vector<uint8_t> tooLong = file;
    tooLong[file.size() - record.size() - 5] = 0x7F;  // the vpcC box's size runs past the end
    std::vector<uint8_t> tooShort = file;
    tooShort[file.size() - record.size() - 5] = 4;  // smaller than its own header
    // A file cut short by three bytes and an empty input must also yield nothing, not a partial
    // record.
    for (const auto& broken :
         {tooLong, tooShort, std::vector<uint8_t>(file.begin(), file.end() - 3),
          std::vector<uint8_t>{}})
        EXPECT_EQ(SampleEntryChildBox(broken, "vp09", "vpcC"), std::nullopt);
}

TEST(Vp9ConfigRecord, LevelIsTheLowestThatHoldsSizeAndRate) {
    struct Case {
        int width, height;
        double fps;
        int level;
    };
    // The 60 and 61 fps rows at 320x240 pin the rate boundary between 20 and 21, and a size beyond
    // every level gives 0.
    const Case cases[] = {
        {176, 144, 25, 10},   {256, 144, 30, 11},    {320, 240, 25, 20},   {320, 240, 60, 20},
        {320, 240, 61, 21},   {640, 360, 30, 21},    {854, 480, 30, 30},   {1280, 720, 30, 31},
        {1280, 720, 60, 40},  {1920, 1080, 30, 40},  {1920, 1080, 60, 41}, {3840, 2160, 30, 50},
        {7680, 4320, 30, 60}, {16384, 16384, 30, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vp9LevelFor(c.width, c.height, c.fps), c.level)
            << c.width << "x" << c.height << "@" << c.fps;
}

// A file that cannot be opened reads as an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An unknown name throws, which gtest reports as a failure of the test that asked.
const DecoderTableRow& Row(const std::string& name) {
    for (const DecoderTableRow& row : DecoderTableRows())
        if (row.name == name) return row;
    throw std::runtime_error("no row " + name);
}

// Coded frames, audio payloads and times of a written file against ffmpeg's packets of its source.
TEST(EnhancedFlvWriter, CopiesRealFilesPacketForPacket) {
    struct Case {
        const char* row;
        const char* entry;  // MP4 sample entry and its configuration box
        const char* box;
        uint32_t fourCc;
        bool reorders;
    };
    // The sample entry and box names are what SampleEntryChildBox looks up in the MP4 source.
    const Case cases[] = {
        {"table-hevc-aac", "hvc1", "hvcC", 0x68766331, true},
        {"table-av1-aac", "av01", "av1C", 0x61763031, false},
        {"table-vp9-mp3", "vp09", "vpcC", 0x76703039, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const DecoderTableMedia media = MakeDecoderTableMedia(Row(c.row));
        ASSERT_EQ(media.error, "");
        const FlvWalk walk = WalkFlvFile(media.flv);
        ASSERT_EQ(walk.error, "");
        // `-c copy` makes ffmpeg hash the coded packets of the MP4 itself, without decoding.
        const FrameMd5 videoPackets = ReadFrameMd5(MakeFrameMd5(
            std::string(c.row) + "-video-packets.framemd5", media.source, "-map 0:v -c copy"));
        const FrameMd5 audioPackets = ReadFrameMd5(MakeFrameMd5(
            std::string(c.row) + "-audio-packets.framemd5", media.source, "-map 0:a -c copy"));
        ASSERT_EQ(videoPackets.error, "");
        ASSERT_EQ(audioPackets.error, "");

        std::vector<WalkedTag> video = OfType(walk, 9);
        ASSERT_GE(video.size(), 3u);
        EXPECT_EQ(video.front().video.packetType, 0);
        // The SequenceStart payload must be the MP4's configuration box content byte for byte.
        EXPECT_EQ(video.front().video.payload,
                  SampleEntryChildBox(FileBytes(media.source), c.entry, c.box));
        EXPECT_EQ(video.back().video.packetType, 2);
        // The coded frames alone, without the SequenceStart and SequenceEnd tags.
        const std::vector<WalkedTag> frames(video.begin() + 1, video.end() - 1);
        const std::vector<FrameMd5Entry> packets = videoPackets.Stream(0);
        ASSERT_EQ(frames.size(), packets.size());
        // 250 frames are ten seconds at 25 fps.
        ASSERT_EQ(frames.size(), 250u);
        EXPECT_EQ(frames.front().video.frameType, 1);
        bool reordered = false;
        // Times are compared from the first packet on, since the writer shifts the whole file.
        const int64_t firstDts = videoPackets.Milliseconds(0, packets[0].dts);
        for (size_t i = 0; i < frames.size(); ++i) {
            const WalkedTag& t = frames[i];
            const FrameMd5Entry& p = packets[i];
            EXPECT_EQ(t.video.fourCc, c.fourCc);
            EXPECT_EQ(int64_t(t.video.payload.size()), p.size) << i;
            EXPECT_EQ(FrameMd5Hex(t.video.payload.data(), t.video.payload.size()), p.md5) << i;
            const int64_t offset =
                videoPackets.Milliseconds(0, p.pts) - videoPackets.Milliseconds(0, p.dts);
            EXPECT_EQ(t.video.compositionMs, offset) << i;
            // Reordering HEVC uses type 1 where it has an offset and type 3 where the offset is 0.
            // The other codecs always use type 1.
            EXPECT_EQ(t.video.packetType, c.reorders && offset != 0 ? 1 : c.reorders ? 3 : 1) << i;
            // The 1 ms tolerance absorbs rounding from the stream's time base to whole
            // milliseconds.
            EXPECT_NEAR(double(t.timestampMs - frames[0].timestampMs),
                        double(videoPackets.Milliseconds(0, p.dts) - firstDts), 1)
                << i;
            reordered = reordered || offset != 0;
        }
        EXPECT_EQ(reordered, c.reorders)
            << "the source should have B-frames exactly when it reorders";

        const std::vector<WalkedTag> audio = OfType(walk, 8);
        std::vector<WalkedTag> audioFrames;
        // Tags with aacPacketType 0 are left out, so the AAC configuration is not counted as a
        // packet.
        for (const WalkedTag& t : audio)
            if (t.audio.aacPacketType != 0) audioFrames.push_back(t);
        const std::vector<FrameMd5Entry> audioEntries = audioPackets.Stream(0);
        ASSERT_EQ(audioFrames.size(), audioEntries.size());
        for (size_t i = 0; i < audioFrames.size(); ++i)
            EXPECT_EQ(FrameMd5Hex(audioFrames[i].audio.payload.data(),
                                  audioFrames[i].audio.payload.size()),
                      audioEntries[i].md5)
                << i;
        EXPECT_EQ(walk.metadata.at("videocodecid"), double(c.fourCc));
        EXPECT_EQ(walk.metadata.at("width"), 320);
        // Ten seconds at 25 fps, within the tolerance of rounding.
        EXPECT_NEAR(walk.metadata.at("duration"), 10, 0.1);
        EXPECT_NEAR(walk.metadata.at("framerate"), 25, 0.01);
    }
}

// Outside MP4 the record is rebuilt from the stream's parameters: for the same stream it must be
// what FFmpeg's MP4 writer put into the vpcC box.
TEST(EnhancedFlvWriter, RebuildsTheVp9RecordAsTheMp4HoldsIt) {
    const DecoderTableMedia media = MakeDecoderTableMedia(Row("table-vp9-mp3"));
    ASSERT_EQ(media.error, "");
    // The remux drops audio and copies the VP9 stream, so the record must come from the same coded
    // stream's parameters.
    const std::string webm =
        MakeTestMedia("table-vp9-video.webm", "-i '" + media.source + "' -an -c copy");
    ASSERT_NE(webm, "");
    MediaSamples fromWebm;
    std::string error;
    ASSERT_TRUE(ReadMediaSamples(webm, &fromWebm, &error)) << error;
    const auto box = SampleEntryChildBox(FileBytes(media.source), "vp09", "vpcC");
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(fromWebm.video.configRecord, *box);
}

// The packaged ffmpeg has no reader for sound format 14, so the payloads are checked against its
// packets of the MP3 file, and each must be an MPEG-2.5 frame at 8 kHz.
TEST(EnhancedFlvWriter, Mp3AtEightKilohertzCarriesTheMp3FilesFrames) {
    const DecoderTableMedia media = MakeDecoderTableMedia(Row("table-mp3-8k"));
    ASSERT_EQ(media.error, "");
    const FlvWalk walk = WalkFlvFile(media.flv);
    ASSERT_EQ(walk.error, "");
    const std::vector<WalkedTag> audio = OfType(walk, 8);
    const FrameMd5 packets =
        ReadFrameMd5(MakeFrameMd5("table-mp3-8k-packets.framemd5", media.source, "-c copy"));
    ASSERT_EQ(packets.error, "");
    const std::vector<FrameMd5Entry> entries = packets.Stream(0);
    // MPEG-2.5 frames hold 576 samples: 72 ms each.
    EXPECT_NEAR(double(audio.size()), 10000.0 / 72, 3);
    ASSERT_EQ(audio.size(), entries.size());
    for (size_t i = 0; i < audio.size(); ++i) {
        const WalkedTag& t = audio[i];
        ASSERT_EQ(t.audio.soundFormat, 14) << i;
        ASSERT_GE(t.audio.payload.size(), 4u) << i;
        EXPECT_EQ(t.audio.payload[0], 0xFF) << i;
        // The mask drops the lowest bit, so frames match with or without CRC protection.
        EXPECT_EQ(t.audio.payload[1] & 0xFE, 0xE2) << i;   // MPEG-2.5 layer III
        EXPECT_EQ((t.audio.payload[2] >> 2) & 3, 2) << i;  // 8 kHz
        EXPECT_EQ(FrameMd5Hex(t.audio.payload.data(), t.audio.payload.size()), entries[i].md5) << i;
        // The reader starts the encoder's delay before 0; the writer moves everything up by it.
        EXPECT_NEAR(double(t.timestampMs),
                    double(packets.Milliseconds(0, entries[i].dts) -
                           packets.Milliseconds(0, entries[0].dts)),
                    1)
            << i;
    }
}

}  // namespace
