// The decoder table's files are what their rows say: the codec ids and sound formats in the tags,
// the picture size, ten seconds of pictures in the reference, and the row's tone for the file's
// whole length as ffmpeg decodes it.
#include "support/DecoderTableMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/FrameMd5.h"
#include "support/TestMedia.h"
#include "support/ToneAnalysis.h"
#include "tools/media/FlvTagWalk.h"
#include "tools/media/MediaSamples.h"

namespace {

TEST(DecoderTableMedia, EveryRowIsTheFileItNames) {
    const auto start = std::chrono::steady_clock::now();
    std::set<std::string> names;
    for (const DecoderTableRow& row : DecoderTableRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second) << "names must differ: files are cached by name";
        const DecoderTableMedia media = MakeDecoderTableMedia(row);
        ASSERT_EQ(media.error, "");
        const FlvWalk walk = WalkFlvFile(media.flv);
        ASSERT_EQ(walk.error, "");
        const std::string video = row.video;
        EXPECT_EQ(walk.videoFlag, !video.empty());
        EXPECT_TRUE(walk.audioFlag);

        std::set<int> soundFormats;
        std::set<std::string> videoKinds;
        uint32_t lastAudioMs = 0;
        bool stereo = false;
        for (const WalkedTag& t : walk.tags) {
            if (t.type == 8) {
                soundFormats.insert(t.audio.soundFormat);
                lastAudioMs = t.timestampMs;
                stereo = t.audio.stereo;
            } else if (t.type == 9) {
                videoKinds.insert(t.video.extended ? FourCcText(t.video.fourCc)
                                                   : std::to_string(t.video.codecId));
            }
        }
        EXPECT_EQ(soundFormats, std::set<int>{row.soundFormat});
        if (row.soundFormat != 10) {
            EXPECT_EQ(stereo, row.channels == 2);
        }
        EXPECT_EQ(videoKinds,
                  video.empty() ? std::set<std::string>{} : std::set<std::string>{video});
        EXPECT_NEAR(lastAudioMs / 1000.0, DecoderTableSeconds(), 0.2);

        if (!video.empty()) {
            const FrameMd5 reference = ReadFrameMd5(media.pictureReference);
            ASSERT_EQ(reference.error, "");
            EXPECT_EQ(reference.entries.size(), size_t(DecoderTableSeconds() * row.fps));
            std::ifstream in(media.pictureReference);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            EXPECT_NE(text.find("#dimensions 0: " + std::to_string(row.width) + "x" +
                                std::to_string(row.height)),
                      std::string::npos);
        } else {
            EXPECT_EQ(media.pictureReference, "");
        }

        // The tone, decoded by ffmpeg from the FLV, or from the source where the packaged ffmpeg
        // cannot read the FLV (extended header, sound format 14).
        const std::string soundFrom = media.source.empty() ? media.flv : media.source;
        const std::string pcmPath =
            MakeTestMedia(std::string(row.name) + ".tone.s16le",
                          "-i '" + soundFrom + "' -map 0:a -ac 1 -c:a pcm_s16le");
        ASSERT_NE(pcmPath, "");
        std::ifstream pcmIn(pcmPath, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(pcmIn), {}};
        std::vector<int16_t> pcm(bytes.size() / 2);
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
        const std::vector<int16_t> heard = TrimSilence(pcm, 1000);
        EXPECT_NEAR(double(heard.size()) / row.sampleRate, DecoderTableSeconds(), 0.2);
        EXPECT_NEAR(ToneFrequency(heard, row.sampleRate), row.toneHz, row.toneHz * 0.01);
    }
    // How long making the table took (from nothing: about 40 s on two cores), for the record.
    RecordProperty(
        "seconds",
        std::to_string(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
}

}  // namespace
