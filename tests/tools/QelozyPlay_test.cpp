// qelozy-play end to end: real files through the application's pipeline, player, decoders, audio
// device (SDL's real-time dummy driver) and the memory screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stream/PlayerError.h"
#include "support/PlayStatsLine.h"
#include "support/SkipUnless.h"
#include "support/TestMedia.h"
#include "support/ToneAnalysis.h"

namespace {

const std::string kPlay = std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-play";

struct PlayResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
    std::map<std::string, std::optional<double>> stats;  // null values have no number
    std::map<std::string, std::string> texts;            // string values

    double Stat(const std::string& key) const {
        auto it = stats.find(key);
        EXPECT_NE(it, stats.end()) << key;
        if (it == stats.end() || !it->second) {
            ADD_FAILURE() << key << " has no value";
            return NAN;
        }
        return *it->second;
    }
};

// Parses the flat JSON object of numbers, booleans (as 1 and 0), strings or null on the last line
// of `out`; strings also go to `texts`.
std::map<std::string, std::optional<double>> ParseStats(
    const std::string& out, std::map<std::string, std::string>* texts = nullptr) {
    std::map<std::string, std::optional<double>> stats;
    for (const auto& [key, value] : PlayStatsFields(out)) {
        if (const size_t quote = value.find('"'); quote != std::string::npos) {
            stats[key] = std::nullopt;
            if (texts) (*texts)[key] = value.substr(quote + 1, value.rfind('"') - quote - 1);
        } else if (value.find("null") != std::string::npos)
            stats[key] = std::nullopt;
        else if (value == "true" || value == "false")
            stats[key] = value == "true" ? 1 : 0;
        else
            stats[key] = std::stod(value);
    }
    return stats;
}

std::string TempPath(const std::string& name) {
    return TestMediaDir() + "/" + std::to_string(getpid()) + "-" + name;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs qelozy-play with `args`; if stopAfterMs > 0, sends SIGINT after that long.
PlayResult RunPlay(const std::string& args, int stopAfterMs = 0) {
    static int serial = 0;
    const std::string out = TempPath("play-" + std::to_string(++serial) + ".out");
    const std::string err = out + ".err";
    const std::string command = kPlay + " " + args + " >'" + out + "' 2>'" + err + "'";
    PlayResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (stopAfterMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
        kill(pid, SIGINT);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    result.stats = ParseStats(result.out, &result.texts);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

std::string ConfigFile(const std::string& name, const std::string& text) {
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

const char* const kStatKeys[] = {"open",
                                 "error",
                                 "audio_packets",
                                 "video_packets",
                                 "video_decoded",
                                 "video_drawn",
                                 "audio_blocks",
                                 "audio_blocks_done",
                                 "audio_samples",
                                 "max_video_lead_ms",
                                 "rebuffers",
                                 "frames_dropped",
                                 "wall_ms",
                                 "video_codec",
                                 "audio_codec",
                                 "width",
                                 "height",
                                 "live",
                                 "live_delay_ms",
                                 "reconnects",
                                 "first_picture_ms",
                                 "start_position_ms",
                                 "first_sound_ms",
                                 "duration_s",
                                 "metadata_index"};

TEST(QelozyPlayTest, PlaysALocalFileToItsEndPacedByTheAudio) {
    const std::string flv = MakeFlv("play-10s.flv", 10.0, "320x240", 25, 44100, 1);
    ASSERT_FALSE(flv.empty());
    const PlayResult r = RunPlay("--audio=dummy --video=memory --stats --leak-report " + flv);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    ASSERT_EQ(r.stats.size(), std::size(kStatKeys)) << r.out;
    for (const char* key : kStatKeys) EXPECT_EQ(r.stats.count(key), 1u) << key;

    EXPECT_EQ(r.Stat("open"), 0);
    EXPECT_EQ(r.Stat("error"), 0);
    EXPECT_EQ(r.Stat("live"), 0);
    EXPECT_FALSE(r.stats.at("live_delay_ms"));  // null: not live
    EXPECT_EQ(r.Stat("reconnects"), 0);
    // All but the tags of the final kilobyte are played.
    EXPECT_GE(r.Stat("video_packets"), 240);
    EXPECT_GE(r.Stat("audio_packets"), 370);
    EXPECT_EQ(r.Stat("video_decoded"), r.Stat("video_packets"));
    // Every frame by default; one too late behind the sound (a busy machine) is counted instead.
    EXPECT_EQ(r.Stat("video_drawn") + r.Stat("frames_dropped"), r.Stat("video_packets"));
    // The decoder holds one sample back until the next one shows where its frame ends.
    EXPECT_GE(r.Stat("audio_blocks"), r.Stat("audio_packets") - 2);
    EXPECT_LE(r.Stat("audio_blocks"), r.Stat("audio_packets"));
    EXPECT_EQ(r.Stat("audio_blocks_done"), r.Stat("audio_blocks"));
    EXPECT_NEAR(r.Stat("audio_samples"), 240000, 2400);
    EXPECT_LT(r.Stat("max_video_lead_ms"), 200);
    EXPECT_EQ(r.Stat("rebuffers"), 0);
    EXPECT_EQ(r.texts.at("video_codec"), "h263");
    EXPECT_EQ(r.texts.at("audio_codec"), "mp3");
    EXPECT_EQ(r.Stat("width"), 320);
    EXPECT_EQ(r.Stat("height"), 240);
    EXPECT_NEAR(r.Stat("duration_s"), 10.0, 0.1);  // the file's metadata
    // Playing takes the media's 10 s; start-up (volume step, queue fill) comes on top.
    EXPECT_GE(r.Stat("wall_ms"), 9500);
    EXPECT_LE(r.Stat("wall_ms"), 10500 + 1500);
    EXPECT_NE(r.err.find("No memory leaks detected!"), std::string::npos) << r.err;
}

TEST(QelozyPlayTest, DrawsEveryNthFrameAsConfigured) {
    const std::string flv = MakeFlv("play-2s.flv", 2.0, "176x144", 25, 22050, 1);
    ASSERT_FALSE(flv.empty());
    const struct {
        const char* config;
        int every;  // 0: nothing drawn
    } cases[] = {
        {"SKIP_NO_OF_FRAMES;1;\n", 1},
        {"SKIP_NO_OF_FRAMES;5;\n", 5},
        {"SKIP_NO_OF_FRAMES;1;\r\nENABLE_SKIP_BLITTING_FRAMES;1;\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        const std::string dir = TempPath("frames");
        std::filesystem::remove_all(dir);
        const std::string config = ConfigFile("config.db", c.config);
        const PlayResult r = RunPlay("--audio=dummy --video=frames:" + dir + " --config=" + config +
                                     " --stats " + flv);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const double decoded = r.Stat("video_decoded");
        EXPECT_GE(decoded, 45);
        const double expected = c.every ? std::ceil(decoded / c.every) : 0;
        // A picture that came too late behind the sound (a busy machine) is counted, not drawn.
        EXPECT_EQ(r.Stat("video_drawn") + r.Stat("frames_dropped"), expected);
        size_t files = 0;
        if (std::filesystem::exists(dir))
            for (const auto& entry : std::filesystem::directory_iterator(dir))
                files += entry.is_regular_file();
        EXPECT_EQ(static_cast<double>(files), r.Stat("video_drawn"));
        EXPECT_GT(r.Stat("audio_blocks_done"), 0);
        std::filesystem::remove_all(dir);
        std::filesystem::remove(config);
    }
}

TEST(QelozyPlayTest, VideoWithoutAudioPlaysAtItsOwnPace) {
    const std::string flv = MakeFlv("play-video-only-4s.flv", 4.0, "176x144", 25, 0);
    ASSERT_FALSE(flv.empty());
    const PlayResult r = RunPlay("--audio=dummy --video=memory --stats " + flv);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.Stat("audio_packets"), 0);
    EXPECT_GE(r.Stat("video_decoded"), 95);
    EXPECT_EQ(r.Stat("video_drawn"), r.Stat("video_decoded"));  // every frame by default
    // Under 600 samples: playing starts at the end of the data, at once for a local file.
    EXPECT_NEAR(r.Stat("wall_ms"), 4000 + 500, 500 + 300);
}

TEST(QelozyPlayTest, InterruptStopsPlaybackPromptly) {
    const struct {
        const char* name;
        std::string size;  // empty: no video
    } cases[] = {{"play-30s.flv", "176x144"}, {"play-audio-only-30s.flv", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string flv = MakeFlv(c.name, 30.0, c.size, 25, 22050, 1);
        ASSERT_FALSE(flv.empty());
        const auto start = std::chrono::steady_clock::now();
        const PlayResult r = RunPlay("--audio=dummy --video=memory --stats " + flv, 3000);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // 128 + SIGINT, as shells expect of an interrupted program; the stats still come.
        EXPECT_EQ(r.exitStatus, 130) << r.err;
        EXPECT_LT(elapsed, std::chrono::milliseconds(3000 + 1500));
        if (!c.size.empty()) {
            EXPECT_GT(r.Stat("video_drawn"), 0);
            EXPECT_LT(r.Stat("video_decoded"), 200);
        } else {
            // Sound is decoded only as far ahead as the device plays it, never the whole file.
            EXPECT_GT(r.Stat("audio_blocks_done"), 0);
            EXPECT_LT(r.Stat("audio_samples"), 24000 * 3.0);
        }
    }
}

// What the disk output captured: 24 kHz 16-bit mono from the device's open to its close, written at
// the pace the device plays.
struct Capture {
    double toneSeconds = 0;       // tone heard, gaps of silence inside it left out
    double afterToneSeconds = 0;  // from the tone's end to the device's close
    double frequency = 0;
};

Capture AnalyseCapture(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    Capture c;
    size_t last = pcm.size();
    while (last > 0 && std::abs(pcm[last - 1]) <= 64) --last;
    c.afterToneSeconds = double(pcm.size() - last) / 24000;
    const std::vector<int16_t> tone = TrimSilence(pcm);
    size_t heard = 0, quiet = 0;
    constexpr size_t kGap = 48;  // 2 ms of silence is a gap; a sine is never that quiet
    for (int16_t sample : tone) {
        quiet = std::abs(sample) <= 64 ? quiet + 1 : 0;
        if (quiet < kGap) ++heard;
    }
    c.toneSeconds = double(heard) / 24000;
    c.frequency = ToneFrequency(tone, 24000);
    return c;
}

// Every second of sound is heard, to the stream's end, with video and without: playback neither
// ends early nor drops what the device still holds, and ends soon after the last sound.
TEST(QelozyPlayTest, TheWholeToneIsHeardAndPlaybackEndsWithIt) {
    const struct {
        const char* name;
        std::string size;  // empty: no video
    } cases[] = {{"play-tone-20s.flv", "176x144"}, {"play-tone-audio-only-20s.flv", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double seconds = 20.0;
        const std::string flv = MakeFlv(c.name, seconds, c.size, 25, 44100, 1, 1000);
        ASSERT_FALSE(flv.empty());
        const std::string capture = TempPath("tone-capture.raw");
        const PlayResult r = RunPlay("--audio=disk:" + capture + " --video=memory --stats " + flv);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const Capture heard = AnalyseCapture(capture);
        std::printf("%s: %.3f s of tone at %.1f Hz, device closed %.3f s after it\n", c.name,
                    heard.toneSeconds, heard.frequency, heard.afterToneSeconds);
        EXPECT_NEAR(heard.frequency, 1000.0, 10.0);
        // The final kilobyte of the file and the decoder's last frame are not played.
        EXPECT_GE(heard.toneSeconds, seconds - 0.2);
        EXPECT_LE(heard.toneSeconds, seconds + 0.05);
        EXPECT_LE(heard.afterToneSeconds, 1.0);
        EXPECT_EQ(r.Stat("audio_blocks_done"), r.Stat("audio_blocks"));
        std::filesystem::remove(capture);
    }
}

TEST(QelozyPlayTest, PlaysInAWindowWhenADisplayIsThere) {
    QZ_SKIP_UNLESS(getenv("DISPLAY"), "no display");
    const std::string flv = MakeFlv("play-2s.flv", 2.0, "176x144", 25, 22050, 1);
    ASSERT_FALSE(flv.empty());
    const PlayResult r = RunPlay("--audio=dummy --video=window --size=320x240 --stats " + flv);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // Every frame by default; one too late behind the sound (a busy machine) is counted instead.
    EXPECT_EQ(r.Stat("video_drawn") + r.Stat("frames_dropped"), r.Stat("video_packets"));
    EXPECT_GT(r.Stat("video_drawn"), 0);
    EXPECT_GT(r.Stat("audio_blocks_done"), 0);
}

TEST(QelozyPlayTest, OpenFailuresAreReportedWithTheirCode) {
    const struct {
        std::string location;
        int open;
    } cases[] = {
        // A relative path is a local file too, missing or not.
        {"video.flv", 1},
        {"/nonexistent/video.flv", 1},
        {"ftp://127.0.0.1/video.flv", ERR_NO_SOURCE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const PlayResult r = RunPlay("--audio=dummy --video=memory --stats " + c.location);
        EXPECT_NE(r.exitStatus, 0);
        EXPECT_EQ(r.Stat("open"), c.open);
    }
}

TEST(QelozyPlayTest, StreamErrorEndsWithNonZeroStatus) {
    const std::string path = TempPath("not-flv.flv");
    std::ofstream(path, std::ios::binary) << std::string(8192, 'x');
    const PlayResult r = RunPlay("--audio=dummy --video=memory --stats " + path);
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_EQ(r.Stat("open"), 0);
    EXPECT_EQ(r.Stat("error"), ERR_NOT_FLV);
    ASSERT_EQ(r.stats.count("duration_s"), 1u);
    EXPECT_FALSE(r.stats.at("duration_s").has_value());  // no metadata read
    std::filesystem::remove(path);
}

TEST(QelozyPlayTest, BadUsageIsRefused) {
    for (const char* args : {"", "--video=tv x.flv", "--size=0x10 x.flv", "a.flv b.flv"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunPlay(args).exitStatus, 64);
    }
}

}  // namespace
