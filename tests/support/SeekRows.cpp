#include "support/SeekRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "support/TestMedia.h"

namespace {

constexpr int kAreaWidth = 320, kAreaHeight = 240;
constexpr double kMinPsnr = 30.0;
// Past the end, playback starts this long before the last tag (the player's rule).
constexpr int64_t kEndGuardMs = 1000;
constexpr int64_t kSoundSlackMs = 30;

const std::string kVideoInput =
    "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=22050 "
    "-t 10 -g 40 ";

int64_t Stat(const PlayRun& run, const std::string& key) {
    const auto it = run.stats.find(key);
    if (it == run.stats.end() || it->second == "null") {
        ADD_FAILURE() << key << " missing in " << run.out;
        return INT64_MIN;
    }
    return std::stoll(it->second);
}

}  // namespace

std::string MakeSeekMedia(SeekCodec codec, bool indexed) {
    const std::string table = indexed ? " -flvflags add_keyframe_index" : "";
    const std::string suffix = indexed ? "-indexed.flv" : ".flv";
    if (codec == SeekCodec::H263)
        return MakeTestMedia(
            "seek-h263" + suffix,
            kVideoInput + "-c:v flv1 -q:v 4 -c:a libmp3lame -ar 22050 -ac 1" + table);
    return MakeTestMedia("seek-h264" + suffix, kVideoInput +
                                                   "-c:v libx264 -bf 2 -pix_fmt yuv420p -c:a aac "
                                                   "-ar 22050" +
                                                   table);
}

const char* SeekCodecName(SeekCodec codec) { return codec == SeekCodec::H263 ? "h263" : "h264"; }

std::vector<int64_t> PictureTimes(const FlvWalk& walk) {
    std::vector<int64_t> times;
    for (const WalkedTag& tag : walk.tags) {
        if (tag.type != 9 || tag.video.packetType == 0 || tag.video.packetType == 2) continue;
        times.push_back(int64_t{tag.timestampMs} + tag.video.compositionMs);
    }
    std::sort(times.begin(), times.end());
    return times;
}

bool AimSeekCase(SeekCase* c, const FlvWalk& walk, double fraction) {
    if (walk.tags.empty()) return false;
    const int64_t lastTagMs = walk.tags.back().timestampMs;
    c->startSeconds = lastTagMs * fraction / 1000.0;
    c->targetMs = std::min<int64_t>(std::llround(c->startSeconds * 1000),
                                    std::max<int64_t>(0, lastTagMs - kEndGuardMs));
    const std::vector<int64_t> times = PictureTimes(walk);
    const auto shown = std::lower_bound(times.begin(), times.end(), c->targetMs);
    if (shown == times.end()) return false;
    c->expectedPts = *shown;
    c->expectedIndex = static_cast<int>(shown - times.begin());
    return true;
}

PlayRun StartSeekRun(const SeekCase& c) {
    PlayRunOptions options;
    options.maxFrames = 2;
    options.width = kAreaWidth;
    options.height = kAreaHeight;
    options.startSeconds = c.startSeconds;
    return StartPlayRun("seek-" + c.name, c.location, options);
}

void CheckSeekRun(const SeekCase& c, const PlayRun& run) {
    SCOPED_TRACE(c.name);
    if (!c.endsInError) {
        EXPECT_EQ(run.exitStatus, 0) << run.err;
    }
    EXPECT_EQ(Stat(run, "start_position_ms"), c.expectedPts);
    // The sound starts at the target's sample (the sound before it primes the decoder); the
    // picture after it waits for the sound to reach its own time. At 0 nothing comes before: the
    // sound starts after the codec's own delay, as in a start without a seek.
    const int64_t sound = Stat(run, "first_sound_ms");
    if (c.targetMs > 0) {
        EXPECT_LE(std::llabs(sound - c.targetMs), kSoundSlackMs) << "sound starts at " << sound;
    }
    const RgbPicture frame = run.DrawnFrame(0);
    ASSERT_FALSE(frame.Empty());
    const RgbPicture expected =
        FfmpegScaledPicture(c.media, c.expectedIndex, kAreaWidth, kAreaHeight);
    const double psnr = Psnr(frame.Crop(0, 0, kAreaWidth, kAreaHeight), expected);
    std::printf("%s: first picture %lld ms (picture %d) at %.1f dB, sound at %lld ms\n",
                c.name.c_str(), static_cast<long long>(c.expectedPts), c.expectedIndex, psnr,
                static_cast<long long>(sound));
    EXPECT_GE(psnr, kMinPsnr);
    // A file's own key-frame table is used once it passed its checks; without one, the walk or
    // the estimate finds the key frame.
    if (c.targetMs > 0) {
        EXPECT_EQ(run.stats.count("metadata_index") && run.stats.at("metadata_index") == "true",
                  c.indexed)
            << run.out;
    }
}
