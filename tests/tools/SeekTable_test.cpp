// Starting playback at a time (qelozy-play --start), on local files and over HTTP from the demo
// service, H.263 + MP3 and H.264 + AAC: the first picture drawn is ffmpeg's picture at the target
// (the first one presented at or after it), the sound starts within 30 ms of the target, and a
// target past the end is brought back into the video. Hostile rows damage tags after the target
// (playback from the key frame before the target is unaffected) and before it (the key-frame walk
// stops there, so the seek finds its key frame from a byte estimate). Rows run a few at a time:
// each plays in real time to the end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "service/ServiceHarness.h"
#include "support/PicturePsnr.h"
#include "support/PlayStatsLine.h"
#include "support/TestMedia.h"
#include "tools/media/FlvTagWalk.h"

namespace {

const std::string kPlay = std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-play";
constexpr int kAreaWidth = 320, kAreaHeight = 240;
constexpr double kMinPsnr = 30.0;
constexpr int kRowsAtOnce = 4;
// Past the end, playback starts this long before the last tag (the player's rule).
constexpr int64_t kEndGuardMs = 1000;
constexpr int64_t kSoundSlackMs = 30;

const std::string kVideoInput =
    "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=22050 "
    "-t 10 -g 40 ";

enum class Codec { H263, H264 };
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

std::string MakeMedia(Codec codec, bool indexed) {
    const std::string table = indexed ? " -flvflags add_keyframe_index" : "";
    const std::string suffix = indexed ? "-indexed.flv" : ".flv";
    if (codec == Codec::H263)
        return MakeTestMedia(
            "seek-h263" + suffix,
            kVideoInput + "-c:v flv1 -q:v 4 -c:a libmp3lame -ar 22050 -ac 1" + table);
    return MakeTestMedia("seek-h264" + suffix, kVideoInput +
                                                   "-c:v libx264 -bf 2 -pix_fmt yuv420p -c:a aac "
                                                   "-ar 22050" +
                                                   table);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The presentation times of the coded pictures, in presentation order.
std::vector<int64_t> PictureTimes(const FlvWalk& walk) {
    std::vector<int64_t> times;
    for (const WalkedTag& tag : walk.tags) {
        if (tag.type != 9 || tag.video.packetType == 0 || tag.video.packetType == 2) continue;
        times.push_back(int64_t{tag.timestampMs} + tag.video.compositionMs);
    }
    std::sort(times.begin(), times.end());
    return times;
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

struct Play {
    std::string work;
    pid_t pid = -1;
    int exitStatus = -1;
    std::string out, err;
    std::map<std::string, std::string> stats;
};

Play Start(const std::string& name, const std::string& location, double startSeconds) {
    Play play;
    play.work = TestMediaDir() + "/" + std::to_string(getpid()) + "-seek-" + name;
    std::filesystem::remove_all(play.work);
    std::filesystem::create_directories(play.work);
    std::ofstream(play.work + "/config.db") << "SKIP_NO_OF_FRAMES;1;\n";
    const std::string command =
        "exec " + kPlay + " --audio=disk:" + play.work + "/sound.raw --video=frames:" + play.work +
        "/frames --max-frames=2 --size=" + std::to_string(kAreaWidth) + "x" +
        std::to_string(kAreaHeight) + " --config=" + play.work +
        "/config.db --stats --start=" + std::to_string(startSeconds) + " '" + location + "' >'" +
        play.work + "/out' 2>'" + play.work + "/err'";
    play.pid = fork();
    if (play.pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return play;
}

void Finish(Play& play) {
    int status = 0;
    waitpid(play.pid, &status, 0);
    play.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    play.out = ReadAll(play.work + "/out");
    play.err = ReadAll(play.work + "/err");
    play.stats = PlayStatsFields(play.out);
}

int64_t Stat(const Play& play, const std::string& key) {
    const auto it = play.stats.find(key);
    if (it == play.stats.end() || it->second == "null") {
        ADD_FAILURE() << key << " missing in " << play.out;
        return INT64_MIN;
    }
    return std::stoll(it->second);
}

struct Case {
    Row row;
    std::string media;     // the file ffmpeg decodes for the reference picture
    std::string location;  // what qelozy-play opens
    double startSeconds = 0;
    int64_t targetMs = 0;
    int64_t expectedPts = 0;
    int expectedIndex = 0;
};

void Check(const Case& c, const Play& play) {
    SCOPED_TRACE(c.row.name);
    // A damaged file ends with a demultiplexer error at the damage; the others play to the end.
    if (c.row.damage != Damage::AfterTarget) {
        EXPECT_EQ(play.exitStatus, 0) << play.err;
    }
    EXPECT_EQ(Stat(play, "start_position_ms"), c.expectedPts);
    // The sound starts at the target's sample (the sound before it primes the decoder); the
    // picture after it waits for the sound to reach its own time. At 0 nothing comes before: the
    // sound starts after the codec's own delay, as in a start without a seek.
    const int64_t sound = Stat(play, "first_sound_ms");
    if (c.targetMs > 0) {
        EXPECT_LE(std::llabs(sound - c.targetMs), kSoundSlackMs) << "sound starts at " << sound;
    }
    const RgbPicture frame = ReadPpm(play.work + "/frames/frame-000000.ppm");
    ASSERT_FALSE(frame.Empty());
    const RgbPicture expected =
        FfmpegScaledPicture(c.media, c.expectedIndex, kAreaWidth, kAreaHeight);
    const double psnr = Psnr(frame.Crop(0, 0, kAreaWidth, kAreaHeight), expected);
    std::printf("%s: first picture %lld ms (picture %d) at %.1f dB, sound at %lld ms\n", c.row.name,
                static_cast<long long>(c.expectedPts), c.expectedIndex, psnr,
                static_cast<long long>(sound));
    EXPECT_GE(psnr, kMinPsnr);
    // A file's own key-frame table is used once it passed its checks; without one, the walk or
    // the estimate finds the key frame.
    if (c.targetMs > 0) {
        EXPECT_EQ(play.out.find("\"metadata_index\": true") != std::string::npos, c.row.indexed)
            << play.out;
    }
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
            media[kind] = MakeMedia(codec, indexed);
            ASSERT_FALSE(media[kind].empty()) << "ffmpeg could not make the media";
            walks[kind] = WalkFlvFile(media[kind]);
            ASSERT_TRUE(walks[kind].error.empty()) << walks[kind].error;
            std::filesystem::copy_file(media[kind], content.Path() + "/videos/" +
                                                        (codec == Codec::H263 ? "h263" : "h264") +
                                                        (indexed ? "-indexed" : "") + ".flv");
        }
    }
    ServiceProcess service;
    ASSERT_TRUE(service.Start({"--port", "0", "--content", content.Path()})) << service.Output();
    const std::string base =
        "http://127.0.0.1:" + std::to_string(service.Port()) + "/qelomedia3.0/videos/";

    std::vector<Case> cases;
    for (const Row& row : kRows) {
        Case c;
        c.row = row;
        const Kind kind{row.codec, row.indexed};
        c.media = media[kind];
        const FlvWalk& walk = walks[kind];
        const int64_t lastTagMs = walk.tags.back().timestampMs;
        c.startSeconds = lastTagMs * row.targetFraction / 1000.0;
        const int64_t target = std::min<int64_t>(std::llround(c.startSeconds * 1000),
                                                 std::max<int64_t>(0, lastTagMs - kEndGuardMs));
        c.targetMs = target;
        const std::vector<int64_t> times = PictureTimes(walk);
        const auto shown = std::lower_bound(times.begin(), times.end(), target);
        ASSERT_NE(shown, times.end());
        c.expectedPts = *shown;
        c.expectedIndex = static_cast<int>(shown - times.begin());
        const char* name = row.codec == Codec::H263 ? "h263" : "h264";
        if (row.damage == Damage::AfterTarget)
            c.location = Damaged(c.media, walk, target + 2000, row.name);
        else if (row.damage == Damage::BeforeTarget)
            c.location = Damaged(c.media, walk, 2000, row.name);
        else
            c.location = row.transport == Transport::File
                             ? c.media
                             : base + name + (row.indexed ? "-indexed" : "") + ".flv";
        cases.push_back(c);
    }
    for (size_t first = 0; first < cases.size(); first += kRowsAtOnce) {
        std::vector<Play> plays;
        const size_t end = std::min(cases.size(), first + kRowsAtOnce);
        for (size_t i = first; i < end; ++i)
            plays.push_back(Start(cases[i].row.name, cases[i].location, cases[i].startSeconds));
        for (Play& play : plays) Finish(play);
        for (size_t i = first; i < end; ++i) {
            Check(cases[i], plays[i - first]);
            std::filesystem::remove_all(plays[i - first].work);
        }
    }
}

}  // namespace
