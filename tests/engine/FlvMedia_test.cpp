// The demultiplexer over real FLV files made by ffmpeg, of every codec it writes: every packet
// handed to the player must match what ffprobe reports for the file, except the tags in the final
// kilobyte, which are never played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FileSource.h"
#include "engine/FlvParser.h"
#include "engine/PacketRing.h"
#include "stream/StreamSession.h"
#include "support/FakeSink.h"
#include "support/TestMedia.h"
#include "tools/media/FlvBytes.h"

namespace {

// One packet as ffprobe lists it, holding only the fields the parser's packets are checked
// against; kind holds PACKET_AUDIO or PACKET_VIDEO.
struct ProbePacket {
    int kind;
    uint32_t dts;
    uint32_t size;
    uint64_t pos;  // offset of the tag's 11-byte header
    bool key;
};

// Runs ffprobe over the file and turns each CSV row into a packet, in the order ffprobe prints
// them. It returns an empty list when ffprobe exits nonzero. It skips any row that does not yield
// all five fields. A codec_type other than "audio" counts as video, and a packet is a key frame
// when its flags start with 'K'.
std::vector<ProbePacket> Probe(const std::string& path) {
    int status = 0;
    const std::string csv = RunCommand(
        "ffprobe -v error -show_entries packet=codec_type,dts,size,pos,flags -of csv=p=0 '" + path +
            "'",
        &status);
    std::vector<ProbePacket> packets;
    if (status != 0) return packets;
    std::istringstream lines(csv);
    std::string line;
    while (std::getline(lines, line)) {
        char type[16] = {};
        char flags[8] = {};
        unsigned dts = 0, size = 0;
        unsigned long long pos = 0;
        // The widths 15 and 7 keep sscanf inside the zeroed 16- and 8-byte buffers, leaving room
        // for the terminator.
        if (std::sscanf(line.c_str(), "%15[a-z],%u,%u,%llu,%7s", type, &dts, &size, &pos, flags) !=
            5)
            continue;
        packets.push_back({std::string(type) == "audio" ? int(PACKET_AUDIO) : int(PACKET_VIDEO),
                           dts, size, pos, flags[0] == 'K'});
    }
    return packets;
}

// ffprobe prints one codec name per stream; sort and tr join them in order with a trailing space,
// e.g. "flv1 mp3 ", and the test compares that whole string.
std::string StreamCodecs(const std::string& path) {
    std::string codecs =
        RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path +
                   "' | sort | tr '\\n' ' '");
    return codecs;
}

struct MediaCase {
    std::string size;  // empty: audio only
    int rate;          // 0: video only
    int channels;
    // ffmpeg's FLV writer takes MP3 only at 11025, 22050, 44100 and 48000 Hz: other rates are
    // encoded to an MP3 file whose frames are then wrapped into audio tags here.
    bool wrapped = false;
};

// Gives the file and test name, e.g. {"", 8000, 1, true} becomes "audio_8000_1_wrapped" and
// {"320x240", 0, 1} becomes "320x240_0_1".
std::string CaseName(const MediaCase& c) {
    return (c.size.empty() ? std::string("audio") : c.size) + "_" + std::to_string(c.rate) + "_" +
           std::to_string(c.channels) + (c.wrapped ? "_wrapped" : "");
}

// Lets gtest show a failing case by its name instead of its raw bytes.
void PrintTo(const MediaCase& c, std::ostream* os) { *os << CaseName(c); }

// Makes an FLV of audio tags only, one per frame of a 4-second MP3 sine at the case's rate and
// channel count. It returns the path, or an empty string when ffmpeg fails, a frame reaches past
// the MP3's bytes, or the rename fails.
std::string MakeWrappedMp3Flv(const MediaCase& c) {
    const std::string name = "demux_" + CaseName(c);
    const std::string flvPath = TestMediaDir() + "/" + name + ".flv";
    // A file already at the final path is reused as it stands; the final name only appears through
    // the rename below, so a half-written file is never picked up.
    if (std::ifstream(flvPath).good()) return flvPath;
    const std::string rate = std::to_string(c.rate);
    const std::string mp3 = MakeTestMedia(
        name + ".mp3", "-f lavfi -i sine=frequency=1000:sample_rate=" + rate +
                           ":duration=4 -c:a libmp3lame -ar " + rate + " -ac " +
                           std::to_string(c.channels) + " -write_xing 0 -id3v2_version 0");
    if (mp3.empty()) return {};
    std::ifstream in(mp3, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // For each MP3 frame, ffprobe gives its time in seconds, its size and its byte offset in the
    // MP3 file; the frame bytes are cut from the file by offset and size.
    std::istringstream frames(RunCommand(
        "ffprobe -v error -show_entries packet=pts_time,size,pos -of csv=p=0 '" + mp3 + "'"));
    FlvBytes flv;
    std::string line;
    while (std::getline(frames, line)) {
        double time = 0;
        unsigned size = 0;
        unsigned long long pos = 0;
        if (std::sscanf(line.c_str(), "%lf,%u,%llu", &time, &size, &pos) != 3) continue;
        // One frame that would read past the loaded bytes abandons the whole file instead of
        // wrapping a short frame.
        if (pos + size > bytes.size()) return {};
        // The flags byte is sound format 2 (MP3) with rate bits 3 and 16-bit samples, whatever the
        // real rate, and the low bit set for stereo, giving 0x2F for stereo and 0x2E for mono.
        std::vector<uint8_t> body{uint8_t(c.channels == 2 ? 0x2F : 0x2E)};
        body.insert(body.end(), bytes.begin() + long(pos), bytes.begin() + long(pos + size));
        // The tag time is the frame time rounded to whole milliseconds, e.g. 0.0261 s gives 26.
        flv.Tag(FLV_TAG_AUDIO, uint32_t(std::llround(time * 1000)), body);
    }
    // The bytes go to a temporary name first and are then renamed, so the final path only ever
    // holds a complete file.
    const std::string tmp = flvPath + ".tmp";
    std::ofstream(tmp, std::ios::binary)
        .write(reinterpret_cast<const char*>(flv.Bytes().data()), std::streamsize(flv.Size()));
    return std::rename(tmp.c_str(), flvPath.c_str()) == 0 ? flvPath : std::string();
}

class FlvMedia : public ::testing::TestWithParam<MediaCase> {};

TEST_P(FlvMedia, PacketsMatchFfprobe) {
    const MediaCase& c = GetParam();
    // Wrapped cases build their file from MP3 frames here; the others come from MakeFlv, under a
    // name made from the case so that each case has its own file.
    const std::string path =
        c.wrapped ? MakeWrappedMp3Flv(c)
                  : MakeFlv("demux_" + CaseName(c) + ".flv", 2.0, c.size, 25, c.rate, c.channels);
    ASSERT_FALSE(path.empty()) << "ffmpeg failed";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    // A file of 4096 bytes or fewer leaves too little before the final kilobyte for the comparison
    // to mean anything.
    ASSERT_GT(file.size(), 4096u);

    const std::string codecs = StreamCodecs(path);
    // Audio-only cases, the wrapped ones included, give "mp3 ". Video-only cases (rate 0) give
    // "flv1 ". The rest give "flv1 mp3 ".
    EXPECT_EQ(codecs, c.size.empty() ? "mp3 " : c.rate == 0 ? "flv1 " : "flv1 mp3 ");

    // Expected: ffprobe's packets whose tag body ends more than 1024 bytes before the file's end.
    std::vector<ProbePacket> expected;
    size_t dropped = 0;
    for (const ProbePacket& p : Probe(path)) {
        // The tag header is 11 bytes and ffprobe's size leaves out the flags byte, so the body
        // ends at pos + 11 + 1 + size; e.g. pos 13 and size 400 end at 425.
        const uint64_t bodyEnd = p.pos + 11 + p.size + 1;
        // The comparison is strict, so a body ending exactly FLV_END_MARGIN bytes before the end
        // is counted as dropped, as the parser drops it.
        if (bodyEnd + FLV_END_MARGIN < file.size()) {
            expected.push_back(p);
        } else {
            ++dropped;
        }
    }
    ASSERT_GT(expected.size(), 10u);
    // At least one packet must fall in the tail, or the end rule would go untested.
    EXPECT_GT(dropped, 0u);

    // The parser pulls from the source and the source delivers back to the parser, which hands
    // packets to the sink; both links are set before any tag is pulled.
    StreamSession session{Tuning{}};
    CFileSource source(session);
    ASSERT_EQ(source.Open(path.c_str()), 0);
    CFlvParser parser(&source, session);
    FakeSink sink;
    parser.sink = &sink;
    source.sink = &parser;
    PullAllTags(parser, sink);

    // The file header must be reported exactly once, as version "1", with no errors and a single
    // end of data.
    EXPECT_EQ(sink.versions, std::vector<std::string>{"1"});
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_EQ(sink.endOfData, 1);
    ASSERT_EQ(sink.packets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        const RecordedPacket& got = sink.packets[i];
        const ProbePacket& want = expected[i];
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.codecIndex, want.kind == PACKET_VIDEO ? 0 : 2);  // Sorenson H.263, MP3
        // Only non-key video packets get frame type index 1; key video and every audio packet get
        // 0.
        EXPECT_EQ(got.frameTypeIndex, want.kind == PACKET_VIDEO && !want.key ? 1 : 0);
        EXPECT_EQ(got.timestamp, want.dts);
        ASSERT_EQ(got.length, want.size);
        // The payload is the file's bytes after the flags byte, still valid after the whole pass.
        EXPECT_TRUE(
            std::equal(got.data, got.data + got.length, file.begin() + long(want.pos) + 12));
    }
    source.Close();
}

// Picture sizes, every MP3 rate the encoder offers, mono and stereo, audio only and video only.
const MediaCase kCases[] = {
    {"128x96", 11025, 1},  {"176x144", 11025, 2}, {"352x288", 22050, 2}, {"160x120", 22050, 1},
    {"640x480", 44100, 2}, {"320x240", 48000, 1}, {"", 44100, 2},        {"", 22050, 1},
    {"320x240", 0, 1},     {"176x144", 0, 1},     {"", 8000, 1, true},   {"", 12000, 2, true},
    {"", 16000, 1, true},  {"", 24000, 2, true},  {"", 32000, 1, true},  {"", 48000, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Generated, FlvMedia, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MediaCase>& info) {
                             std::string name = CaseName(info.param);
                             for (char& ch : name)
                                 if (ch == 'x') ch = '_';
                             return name;
                         });

// Every codec the ffmpeg command writes into FLV: the coded frames handed on match ffprobe's
// packets (time stamps, presentation times, sizes, key frames, payload bytes); configuration
// records come once per stream, before its first frame.
struct CodecCase {
    const char* name;
    const char* video;  // ffmpeg's video options, or null for none
    const char* audio;  // ffmpeg's audio options, or null for none
    int videoCodec;     // VideoCodec, or -1
    int audioCodec;     // AudioCodec, or -1
    bool configs;       // the streams start with configuration records (AVC, AAC)
};

// Lets gtest show a failing case by its name.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

// Like ProbePacket, plus ffprobe's pts, which differs from dts for reordered video.
struct ProbedFrame {
    int kind;
    int64_t pts;
    uint32_t dts;
    uint32_t size;
    uint64_t pos;
    bool key;
};

// Same parsing as Probe, with a signed pts in the second field; a row missing any of the six
// fields is skipped.
std::vector<ProbedFrame> ProbeFrames(const std::string& path) {
    int status = 0;
    const std::string csv = RunCommand(
        "ffprobe -v error -show_entries packet=codec_type,pts,dts,size,pos,flags -of csv=p=0 '" +
            path + "'",
        &status);
    std::vector<ProbedFrame> frames;
    if (status != 0) return frames;
    std::istringstream lines(csv);
    std::string line;
    while (std::getline(lines, line)) {
        char type[16] = {};
        char flags[8] = {};
        long long pts = 0;
        unsigned dts = 0, size = 0;
        unsigned long long pos = 0;
        if (std::sscanf(line.c_str(), "%15[a-z],%lld,%u,%u,%llu,%7s", type, &pts, &dts, &size, &pos,
                        flags) != 6)
            continue;
        frames.push_back({std::string(type) == "audio" ? int(PACKET_AUDIO) : int(PACKET_VIDEO), pts,
                          dts, size, pos, flags[0] == 'K'});
    }
    return frames;
}

// The tag's own bytes before the payload.
uint32_t HeaderBytes(const CodecCase& c, int kind) {
    // AVC takes 5 bytes (flags, packet type, 24-bit composition offset) and AAC 2 (flags, packet
    // type). Every other codec in the cases takes only the flags byte.
    if (kind == PACKET_VIDEO) return c.videoCodec == VIDEO_AVC ? 5 : 1;
    return c.audioCodec == AUDIO_AAC ? 2 : 1;
}

class FlvCodecMedia : public ::testing::TestWithParam<CodecCase> {};

TEST_P(FlvCodecMedia, CodedFramesMatchFfprobe) {
    const CodecCase& c = GetParam();
    // The inputs first: options before an input would be taken as that input's.
    std::string args;
    if (c.video) args += " -f lavfi -i testsrc=size=160x120:rate=25:duration=3";
    if (c.audio) args += " -f lavfi -i sine=frequency=700:sample_rate=44100:duration=3";
    // A case without video or audio options turns that stream off with -vn or -an.
    args += std::string(" ") + (c.video ? c.video : "-vn");
    args += std::string(" ") + (c.audio ? c.audio : "-an");
    const std::string path = MakeTestMedia(std::string("codec_") + c.name + ".flv", args);
    ASSERT_FALSE(path.empty()) << "ffmpeg failed: " << args;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};

    // Here the flags byte is part of HeaderBytes, so no separate +1 is added to the body end.
    std::vector<ProbedFrame> expected;
    for (const ProbedFrame& f : ProbeFrames(path)) {
        // Tags whose body ends in the final kilobyte are never played.
        if (f.pos + 11 + HeaderBytes(c, f.kind) + f.size + FLV_END_MARGIN < file.size())
            expected.push_back(f);
    }
    ASSERT_GT(expected.size(), 20u);

    StreamSession session{Tuning{}};
    CFileSource source(session);
    ASSERT_EQ(source.Open(path.c_str()), 0);
    CFlvParser parser(&source, session);
    FakeSink sink;
    parser.sink = &sink;
    source.sink = &parser;
    PullAllTags(parser, sink);
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_EQ(sink.endOfData, 1);

    std::vector<RecordedPacket> frames;
    // Configuration records counted per kind, indexed by PACKET_VIDEO and PACKET_AUDIO.
    int configs[2] = {0, 0};
    for (const RecordedPacket& p : sink.packets) {
        const MediaPacketInfo& info = p.info;
        // Every packet, configuration record or frame alike, must carry the case's codec for its
        // kind.
        EXPECT_EQ(int(info.codec), info.kind == PACKET_VIDEO ? c.videoCodec : c.audioCodec);
        if (info.role == ROLE_CONFIGURATION) {
            // Before any frame of its kind.
            for (const RecordedPacket& f : frames) EXPECT_NE(f.kind, info.kind);
            EXPECT_GT(p.length, 0u);
            ++configs[info.kind];
        } else if (info.role == ROLE_CODED_FRAME) {
            frames.push_back(p);
        }
    }
    // A stream must bring exactly one configuration record when the case expects them and the
    // stream exists, and none otherwise.
    EXPECT_EQ(configs[PACKET_VIDEO], c.configs && c.video ? 1 : 0);
    EXPECT_EQ(configs[PACKET_AUDIO], c.configs && c.audio ? 1 : 0);

    ASSERT_EQ(frames.size(), expected.size());
    bool reordered = false;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const MediaPacketInfo& got = frames[i].info;
        const ProbedFrame& want = expected[i];
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.timestamp, want.dts);
        // The parser's timestamp must match ffprobe's dts, and timestamp plus composition offset
        // must match its pts.
        EXPECT_EQ(got.PresentationTime(), want.pts);
        reordered = reordered || got.compositionOffset != 0;
        if (want.kind == PACKET_VIDEO) {
            // Key flags are compared for video only.
            EXPECT_EQ(got.IsKeyFrame(), want.key);
        }
        ASSERT_EQ(frames[i].length, want.size);
        EXPECT_TRUE(std::equal(frames[i].data, frames[i].data + frames[i].length,
                               file.begin() + long(want.pos + 11 + HeaderBytes(c, want.kind))));
    }
    // With B-frames, presentation differs from decode order somewhere.
    EXPECT_EQ(reordered, c.videoCodec == VIDEO_AVC);
    source.Close();
}

// Only h264_aac has B-frames (-bf 2) and configuration records; the Nellymoser rates 22050, 8000
// and 16000 select its three codec ids.
const CodecCase kCodecCases[] = {
    {"h264_aac", "-c:v libx264 -preset veryfast -bf 2 -g 25 -pix_fmt yuv420p", "-c:a aac -b:a 64k",
     VIDEO_AVC, AUDIO_AAC, true},
    {"screen_nellymoser", "-c:v flashsv", "-c:a nellymoser -ar 22050 -ac 1", VIDEO_SCREEN,
     AUDIO_NELLYMOSER, false},
    {"screen2_nellymoser8k", "-c:v flashsv2", "-c:a nellymoser -ar 8000 -ac 1", VIDEO_SCREEN_V2,
     AUDIO_NELLYMOSER_8K, false},
    {"nellymoser16k", nullptr, "-c:a nellymoser -ar 16000 -ac 1", -1, AUDIO_NELLYMOSER_16K, false},
    {"h263_adpcm", "-c:v flv1", "-c:a adpcm_swf -ar 22050 -ac 2", VIDEO_SORENSON_H263, AUDIO_ADPCM,
     false},
    {"alaw", nullptr, "-c:a pcm_alaw -ar 8000 -ac 1", -1, AUDIO_G711_ALAW, false},
    {"mulaw", nullptr, "-c:a pcm_mulaw -ar 8000 -ac 1", -1, AUDIO_G711_MULAW, false},
    {"pcm_s16le", nullptr, "-c:a pcm_s16le -ar 11025 -ac 2", -1, AUDIO_PCM_LE, false},
    {"pcm_u8", nullptr, "-c:a pcm_u8 -ar 11025 -ac 1", -1, AUDIO_PCM_PLATFORM, false},
    {"speex", nullptr, "-c:a libspeex -ar 16000 -ac 1", -1, AUDIO_SPEEX, false},
};

// Tests are named by the case's name field.
INSTANTIATE_TEST_SUITE_P(Generated, FlvCodecMedia, ::testing::ValuesIn(kCodecCases),
                         [](const ::testing::TestParamInfo<CodecCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
