// Every kind of video and sound an FLV carries, through qelozy-play as a user runs it (the
// application's pipeline and player, SDL's disk driver for the sound, the memory screen writing
// frames): each file plays to its end, draws its pictures as ffmpeg scales them, and the tone is
// heard for the file's length. Rows run a few at a time: each plays in real time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "stream/PlayerError.h"
#include "stream/PlayerErrorText.h"
#include "support/DecoderTableMedia.h"
#include "support/FrameMd5.h"
#include "support/PicturePsnr.h"
#include "support/PlayRun.h"
#include "support/TestMedia.h"
#include "support/ToneAnalysis.h"
#include "tools/media/FlvTagWalk.h"

namespace {

constexpr int kAreaWidth = 320, kAreaHeight = 240;
// Frames kept of each row; the PSNR is taken on this one (past the first key frame's start).
constexpr int kFramesKept = 32;
constexpr int kComparedFrame = 30;
// RGB565 (what the memory screen takes today) against ffmpeg's RGB24 stays above this.
constexpr double kMinPsnr = 30.0;
constexpr int kRowsAtOnce = 4;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double Number(const std::map<std::string, std::string>& stats, const std::string& key) {
    const auto it = stats.find(key);
    if (it == stats.end() || it->second == "null") {
        ADD_FAILURE() << key << " missing";
        return NAN;
    }
    return std::stod(it->second);
}

// Starts qelozy-play on `flv`, keeping the frames the rows compare.
PlayRun Start(const std::string& name, const std::string& flv) {
    PlayRunOptions options;
    options.maxFrames = kFramesKept;
    options.width = kAreaWidth;
    options.height = kAreaHeight;
    return StartPlayRun("table-" + name, flv, options);
}

const char* VideoShortName(const std::string& label) {
    static const std::map<std::string, const char*> names = {
        {"2", "h263"},    {"3", "flashsv"}, {"6", "flashsv2"}, {"7", "h264"},
        {"hvc1", "hevc"}, {"av01", "av1"},  {"vp09", "vp9"}};
    const auto it = names.find(label);
    return it == names.end() ? "" : it->second;
}

const char* AudioShortName(int soundFormat) {
    static const std::map<int, const char*> names = {
        {0, "pcm"},  {1, "adpcm"}, {2, "mp3"},  {3, "pcm_s16le"}, {6, "nellymoser"},
        {7, "alaw"}, {8, "mulaw"}, {10, "aac"}, {11, "speex"},    {14, "mp3"}};
    const auto it = names.find(soundFormat);
    return it == names.end() ? "" : it->second;
}

// Seconds of tone in a capture of 16-bit PCM (first channel), silent gaps inside left out.
double ToneSeconds(const std::vector<int16_t>& mono, int rate) {
    const std::vector<int16_t> tone = TrimSilence(mono);
    const size_t gap = static_cast<size_t>(rate) / 500;  // 2 ms: a sine is never that quiet
    size_t heard = 0, quiet = 0;
    for (int16_t sample : tone) {
        quiet = std::abs(sample) <= 64 ? quiet + 1 : 0;
        if (quiet < gap) ++heard;
    }
    return double(heard) / rate;
}

std::vector<int16_t> FirstChannel(const std::string& path, int channels) {
    const std::string bytes = ReadAll(path);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    std::vector<int16_t> first;
    for (size_t i = 0; i < pcm.size(); i += static_cast<size_t>(channels)) first.push_back(pcm[i]);
    return first;
}

// What the parser may leave unread: it never reads the file's final kilobyte. Tags that end in it
// are counted as unread.
struct UnreadTail {
    double soundFrom = DecoderTableSeconds();  // time of the first audio tag that may be unread
    int pictures = 0;                          // coded video frames that may be unread
};

UnreadTail TailOf(const std::string& flv) {
    UnreadTail tail;
    const size_t finalKilobyte = std::filesystem::file_size(flv) - 1024;
    const FlvWalk walk = WalkFlvFile(flv);
    EXPECT_TRUE(walk.error.empty()) << walk.error;
    for (const WalkedTag& tag : walk.tags) {
        if (tag.offset + 11 + tag.body.size() + 4 <= finalKilobyte) continue;
        if (tag.type == 8 && tag.audio.aacPacketType != 0)
            tail.soundFrom = std::min(tail.soundFrom, tag.timestampMs / 1000.0);
        if (tag.type == 9 && tag.video.packetType != 0) ++tail.pictures;
    }
    return tail;
}

void CheckRow(const DecoderTableRow& row, const DecoderTableMedia& media, const PlayRun& play) {
    ASSERT_EQ(play.exitStatus, 0) << play.err;
    EXPECT_EQ(Number(play.stats, "error"), 0);
    EXPECT_EQ(play.stats.at("audio_codec"), AudioShortName(row.soundFormat));

    // The sound: MP3 stays mono at 24 kHz; every other codec plays in stereo at its own rate.
    const bool classicSound = row.soundFormat == 2;
    const int rate = classicSound ? 24000 : row.sampleRate;
    const int channels = classicSound ? 1 : 2;
    const std::vector<int16_t> sound = FirstChannel(play.Capture(), channels);
    const UnreadTail tail = TailOf(media.flv);
    const double heard = ToneSeconds(sound, rate);
    EXPECT_GE(heard, tail.soundFrom - 0.2);
    EXPECT_LE(heard, DecoderTableSeconds() + 0.05);
    // Without gaps: the device never ran dry in the middle.
    EXPECT_NEAR(ToneFrequency(TrimSilence(sound), rate), row.toneHz, row.toneHz * 0.02);
    std::printf("%s: %.3f s of tone of %.3f read\n", row.name, heard, tail.soundFrom);

    if (row.width == 0) {
        EXPECT_EQ(Number(play.stats, "video_packets"), 0);
        return;
    }
    EXPECT_EQ(play.stats.at("video_codec"), VideoShortName(row.video));
    EXPECT_EQ(Number(play.stats, "width"), row.width);
    EXPECT_EQ(Number(play.stats, "height"), row.height);
    // Every picture the decoder gives is drawn, but for those of the unread tail; on a busy machine
    // a late one is dropped instead, which still counts, and most are drawn.
    const size_t pictures = ReadFrameMd5(media.pictureReference).Stream(0).size();
    ASSERT_GT(pictures, 200u);
    const double drawn = Number(play.stats, "video_drawn");
    const double shown = drawn + Number(play.stats, "frames_dropped");
    EXPECT_LE(shown, double(pictures));
    EXPECT_GE(shown, double(pictures) - tail.pictures);
    EXPECT_GE(drawn, 0.8 * double(pictures));

    // The picture as ffmpeg scales it into the part of the area its aspect fills; the rest black.
    const int shownHeight = kAreaWidth * row.height / row.width;
    const int top = (kAreaHeight - shownHeight) / 2;
    const RgbPicture frame = play.DrawnFrame(kComparedFrame);
    ASSERT_FALSE(frame.Empty());
    const bool hd = row.height > 576 || row.width > 1024;
    const std::string reference = media.source.empty() ? media.flv : media.source;
    const RgbPicture expected = FfmpegScaledPicture(
        reference, kComparedFrame, kAreaWidth, shownHeight, hd ? ":in_color_matrix=bt709" : "");
    const double psnr = Psnr(frame.Crop(0, top, kAreaWidth, shownHeight), expected);
    std::printf("%s: frame %d at %.1f dB\n", row.name, kComparedFrame, psnr);
    EXPECT_GE(psnr, kMinPsnr);
    if (top > 0) {
        const RgbPicture bars[] = {frame.Crop(0, 0, kAreaWidth, top),
                                   frame.Crop(0, top + shownHeight, kAreaWidth, top)};
        for (const RgbPicture& bar : bars)
            for (uint8_t value : bar.rgb) ASSERT_EQ(value, 0) << "letterbox bar not black";
    }
}

TEST(PlayerDecoderTableTest, EveryRowPlaysToItsEndWithItsPicturesAndSound) {
    const std::vector<DecoderTableRow>& rows = DecoderTableRows();
    std::vector<DecoderTableMedia> media;
    for (const DecoderTableRow& row : rows) {
        media.push_back(MakeDecoderTableMedia(row));
        ASSERT_TRUE(media.back().error.empty()) << row.name << ": " << media.back().error;
    }
    RunPlaysInBatches(
        rows.size(), kRowsAtOnce, [&](size_t i) { return Start(rows[i].name, media[i].flv); },
        [&](size_t i, const PlayRun& play) {
            SCOPED_TRACE(rows[i].name);
            CheckRow(rows[i], media[i], play);
        });
}

// `flv` without its first tag of `type` that is a configuration packet (AVC sequence header or
// AudioSpecificConfig), under the test-media folder as `name`.
std::string WithoutConfiguration(const std::string& flv, uint8_t type, const std::string& name) {
    const std::string bytes = ReadAll(flv);
    const FlvWalk walk = WalkFlvFile(flv);
    for (const WalkedTag& tag : walk.tags) {
        const bool configuration =
            type == 9 ? tag.video.packetType == 0 : tag.audio.aacPacketType == 0;
        if (tag.type != type || !configuration) continue;
        const std::string path = TestMediaDir() + "/" + name;
        std::ofstream(path, std::ios::binary)
            << bytes.substr(0, tag.offset) << bytes.substr(tag.offset + 11 + tag.body.size() + 4);
        return path;
    }
    return {};
}

// What cannot play ends with its code and the words naming why, never with a silent success, and
// draws nothing beyond the limits.
TEST(PlayerDecoderTableTest, WhatCannotPlayEndsWithItsCodeAndReason) {
    const DecoderTableRow& h264 = DecoderTableRows()[0];
    const DecoderTableMedia media = MakeDecoderTableMedia(h264);
    ASSERT_TRUE(media.error.empty()) << media.error;
    const std::string tone = "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=0.4 ";
    const std::string h264Args = "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac ";
    const struct {
        const char* name;
        std::string flv;
        int code;
        const char* says;  // in the error line on stderr
    } cases[] = {
        {"no-avc-record", WithoutConfiguration(media.flv, 9, "table-no-avc-record.flv"),
         ERR_CODEC_OPEN, "H.264"},
        {"no-aac-config", WithoutConfiguration(media.flv, 8, "table-no-aac-config.flv"),
         ERR_CODEC_OPEN, "AAC"},
        {"too-wide",
         MakeTestMedia("table-too-wide.flv",
                       "-f lavfi -i testsrc=size=4112x64:rate=25:duration=0.4 " + tone + h264Args),
         ERR_TOO_LARGE, "4112x64"},
        {"too-many-pixels",
         MakeTestMedia(
             "table-too-many-pixels.flv",
             "-f lavfi -i testsrc=size=2048x4624:rate=25:duration=0.4 " + tone + h264Args),
         ERR_TOO_LARGE, "2048x4624"},
    };
    std::vector<PlayRun> plays;
    for (const auto& c : cases) {
        ASSERT_FALSE(c.flv.empty()) << c.name;
        plays.push_back(Start(c.name, c.flv));
    }
    for (size_t i = 0; i < plays.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        PlayRun& play = plays[i];
        FinishPlayRun(play);
        EXPECT_EQ(play.exitStatus, 2) << play.err;
        EXPECT_EQ(Number(play.stats, "error"), cases[i].code);
        // The table's words, then the player's own (naming the codec or size), then the code.
        const std::string line = std::string(PlayerErrorWords(cases[i].code)) + ": ";
        EXPECT_NE(play.err.find(line), std::string::npos) << play.err;
        EXPECT_NE(play.err.find(cases[i].says), std::string::npos) << play.err;
        const std::string code = " (code " + std::to_string(cases[i].code) + ")\n";
        EXPECT_NE(play.err.find(code), std::string::npos) << play.err;
        if (cases[i].code == ERR_TOO_LARGE) {
            EXPECT_EQ(Number(play.stats, "video_drawn"), 0);
        }
        std::filesystem::remove_all(play.work);
    }
}

}  // namespace
