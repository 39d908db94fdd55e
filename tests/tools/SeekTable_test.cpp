// Starting playback at a time (qelozy-play --start), on local files and over HTTP from the demo
// service, H.263 + MP3 and H.264 + AAC: the first picture drawn is ffmpeg's picture at the target
// (the first one presented at or after it), the sound starts within 30 ms of the target, and a
// target past the end is brought back into the video. Hostile rows damage tags after the target
// (playback from the key frame before the target is unaffected) and before it (the key-frame walk
// stops there, so the seek finds its key frame from a byte estimate). Rows run a few at a time:
// each plays in real time to the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "service/ServiceHarness.h"
#include "support/PlayRun.h"
#include "support/SeekRows.h"
#include "support/TestMedia.h"
#include "tools/media/FlvTagWalk.h"

namespace {

constexpr int kRowsAtOnce = 4;

using Codec = SeekCodec;
enum class Transport { File, Http };
enum class Damage { None, AfterTarget, BeforeTarget };

struct Row {
    const char* name;
    Codec codec;
    Transport transport;
    double targetFraction;  // of the duration; > 1 is past the end
    Damage damage = Damage::None;
    bool indexed = false;  // the file carries its key-frame table in its metadata
};

// Pairwise: every target with both codecs and both transports, not every combination.
const Row kRows[] = {
    {"h263-file-0", Codec::H263, Transport::File, 0.0},
    {"h264-http-0", Codec::H264, Transport::Http, 0.0},
    {"h263-http-10", Codec::H263, Transport::Http, 0.1},
    {"h264-file-10", Codec::H264, Transport::File, 0.1},
    {"h263-file-50", Codec::H263, Transport::File, 0.5},
    {"h264-http-50", Codec::H264, Transport::Http, 0.5},
    {"h263-http-99", Codec::H263, Transport::Http, 0.99},
    {"h264-file-99", Codec::H264, Transport::File, 0.99},
    {"h263-http-past", Codec::H263, Transport::Http, 3.0},
    {"h264-file-past", Codec::H264, Transport::File, 3.0},
    {"h264-file-damaged-after", Codec::H264, Transport::File, 0.5, Damage::AfterTarget},
    {"h263-file-damaged-before", Codec::H263, Transport::File, 0.7, Damage::BeforeTarget},
    {"h264-http-50-indexed", Codec::H264, Transport::Http, 0.5, Damage::None, true},
    {"h263-file-10-indexed", Codec::H263, Transport::File, 0.1, Damage::None, true},
    {"h264-file-99-indexed", Codec::H264, Transport::File, 0.99, Damage::None, true},
    {"h263-http-past-indexed", Codec::H263, Transport::Http, 3.0, Damage::None, true},
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A copy of `flv` whose first tag at or after `fromMs` has a broken header (an unknown tag type
// and a wrong previous-tag size after it).
std::string Damaged(const std::string& flv, const FlvWalk& walk, int64_t fromMs,
                    const std::string& name) {
    std::vector<uint8_t> bytes = ReadBytes(flv);
    for (const WalkedTag& tag : walk.tags) {
        if (tag.timestampMs < fromMs) continue;
        bytes[tag.offset] = 0x55;
        const size_t sizeAt = tag.offset + 11 + tag.body.size();
        if (sizeAt + 4 <= bytes.size()) bytes[sizeAt] ^= 0x7F;
        break;
    }
    const std::string path = TestMediaDir() + "/" + name + ".flv";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

TEST(SeekTableTest, FirstPictureAndSoundAtTheTarget) {
    TempDir content;
    std::filesystem::create_directories(content.Path() + "/videos");
    using Kind = std::pair<Codec, bool>;  // the codec, and whether the file has its table
    std::map<Kind, std::string> media;
    std::map<Kind, FlvWalk> walks;
    for (Codec codec : {Codec::H263, Codec::H264}) {
        for (bool indexed : {false, true}) {
            const Kind kind{codec, indexed};
            media[kind] = MakeSeekMedia(codec, indexed);
            ASSERT_FALSE(media[kind].empty()) << "ffmpeg could not make the media";
            walks[kind] = WalkFlvFile(media[kind]);
            ASSERT_TRUE(walks[kind].error.empty()) << walks[kind].error;
            std::filesystem::copy_file(media[kind], content.Path() + "/videos/" +
                                                        SeekCodecName(codec) +
                                                        (indexed ? "-indexed" : "") + ".flv");
        }
    }
    ServiceProcess service;
    ASSERT_TRUE(service.Start({"--port", "0", "--content", content.Path()})) << service.Output();
    const std::string base =
        "http://127.0.0.1:" + std::to_string(service.Port()) + "/qelomedia3.0/videos/";

    std::vector<SeekCase> cases;
    for (const Row& row : kRows) {
        SeekCase c;
        c.name = row.name;
        c.indexed = row.indexed;
        c.endsInError = row.damage == Damage::AfterTarget;
        const Kind kind{row.codec, row.indexed};
        c.media = media[kind];
        const FlvWalk& walk = walks[kind];
        ASSERT_TRUE(AimSeekCase(&c, walk, row.targetFraction)) << row.name;
        if (row.damage == Damage::AfterTarget)
            c.location = Damaged(c.media, walk, c.targetMs + 2000, row.name);
        else if (row.damage == Damage::BeforeTarget)
            c.location = Damaged(c.media, walk, 2000, row.name);
        else
            c.location =
                row.transport == Transport::File
                    ? c.media
                    : base + SeekCodecName(row.codec) + (row.indexed ? "-indexed" : "") + ".flv";
        cases.push_back(c);
    }
    RunPlaysInBatches(
        cases.size(), kRowsAtOnce, [&](size_t i) { return StartSeekRun(cases[i]); },
        [&](size_t i, const PlayRun& run) { CheckSeekRun(cases[i], run); });
}

}  // namespace
