// Late pictures on the libavcodec path: real H.264 (B-frames, a key frame every 2 s, 25 fps)
// through the player with a decoder slower than the frame rate. The stream must keep its length,
// every picture must be drawn or counted as dropped (libavcodec's own discards included), and no
// drawn picture may be broken (each matches one of ffmpeg's pictures of the file). Its time bound
// holds for the optimised build only (under ThreadSanitizer every picture costs far more).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/AvVideoDecoder.h"
#include "engine/PlaybackSession.h"
#include "engine/Player.h"
#include "engine/VideoRenderer.h"
#include "platform/Thread.h"
#include "platform/Tick.h"
#include "stream/TuningConfig.h"
#include "support/DecoderTableMedia.h"
#include "support/FakePlayerParts.h"
#include "support/PicturePsnr.h"
#include "support/TestMedia.h"
#include "support/WalkedVideoParser.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kPictureCostMs = 60;  // 25 fps leaves 40

// The real decoder, slower: every picture it hands out costs kPictureCostMs more. Frames it
// leaves out while skipping cost nothing, as with a real decoder.
class SlowAvVideoDecoder : public CAvVideoDecoder {
  public:
    const AVFrame* Receive() override {
        const AVFrame* picture = CAvVideoDecoder::Receive();
        if (picture) {
            SleepMs(kPictureCostMs);
            pictures.fetch_add(1);
        }
        return picture;
    }
    std::atomic<uint32_t> pictures{0};
};

// Keeps every drawn picture (32-bit pixels of the area) as RGB.
class KeepingRenderer : public IVideoRenderer {
  public:
    void SetFullScreen(bool) override {}
    int Init() override { return 0; }
    bool IsFullScreen() override { return false; }
    int GetInfo(int* width, int* height, int* bitsPerPixel) override {
        *width = kWidth;
        *height = kHeight;
        *bitsPerPixel = depth_;
        return 0;
    }
    int SetPixelDepth(int bitsPerPixel) override {
        depth_ = bitsPerPixel;
        return 0;
    }
    // Playback thread; read after it ended.
    int Draw(const uint8_t* pixels, uint32_t bytes) override {
        if (depth_ != 32 || bytes != uint32_t(kWidth * kHeight * 4)) return 0;
        RgbPicture picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.rgb.resize(size_t(kWidth) * kHeight * 3);
        const auto* words = reinterpret_cast<const uint32_t*>(pixels);
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
            picture.rgb[i * 3] = uint8_t(words[i] >> 16);
            picture.rgb[i * 3 + 1] = uint8_t(words[i] >> 8);
            picture.rgb[i * 3 + 2] = uint8_t(words[i]);
        }
        drawn.push_back(std::move(picture));
        return 0;
    }
    int CreateSurfaces(Window*) override { return 1; }
    void ReleaseSurfaces() override {}

    std::vector<RgbPicture> drawn;

  private:
    int depth_ = 16;
};

class SlowDecoderPlayer : public CPlayer {
  public:
    SlowDecoderPlayer(PlaybackSession& session, IStreamParser* parser, FakePlayerCounters& counters,
                      KeepingRenderer* renderer)
        : CPlayer(session, nullptr, parser, nullptr, nullptr),
          counters_(counters),
          renderer_(renderer) {}
    ~SlowDecoderPlayer() override { EndBeforeDestruction(); }
    IVideoRenderer* CreateVideoRenderer() override { return renderer_; }
    CWaveOutRenderer* CreateAudioRenderer() override {
        return new FakePlayerAudioRenderer(counters_, true);
    }
    SlowAvVideoDecoder* decoder = nullptr;  // owned by the player

  protected:
    CAvVideoDecoder* CreateAvVideoDecoder() override {
        decoder = new SlowAvVideoDecoder;
        return decoder;
    }

  private:
    FakePlayerCounters& counters_;
    KeepingRenderer* renderer_;
};

// ffmpeg's pictures of `flv` in output order, as RGB at the area's size (one ffmpeg run into
// `name`, which ends in .rawvideo).
std::vector<RgbPicture> FfmpegPictures(const std::string& flv, const std::string& name) {
    const std::string path =
        MakeTestMedia(name, "-i " + flv + " -an -s " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " -sws_flags bicubic -pix_fmt rgb24");
    std::vector<RgbPicture> pictures;
    if (path.empty()) return pictures;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t size = size_t(kWidth) * kHeight * 3;
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
        RgbPicture p;
        p.width = kWidth;
        p.height = kHeight;
        p.rgb.assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
        pictures.push_back(std::move(p));
    }
    return pictures;
}

TEST(PlayerLateFramesTest, ASlowDecoderOfTheNewCodecsKeepsTheStreamsLengthWithCleanPictures) {
    const DecoderTableMedia media = MakeDecoderTableMedia(DecoderTableRows()[0]);
    ASSERT_TRUE(media.error.empty()) << media.error;
    const FlvWalk walk = WalkFlvFile(media.flv);
    ASSERT_TRUE(walk.error.empty()) << walk.error;
    const std::vector<RgbPicture> reference = FfmpegPictures(media.flv, "late-frames-ref.rawvideo");
    ASSERT_GE(reference.size(), 240u);

    Tuning tuning;
    tuning.values.SKIP_NO_OF_FRAMES = 1;
    const std::unique_ptr<PlaybackSession> session = PlaybackSession::Create(tuning);
    ASSERT_NE(session, nullptr);
    session->stream.SetStreamCompleteState(1u << 20);
    // With its sound: pictures are late against the sound being heard.
    WalkedVideoParser parser(walk, walk.tags.size(), true);
    const uint32_t frames = uint32_t(parser.CodedFrames());
    FakePlayerCounters counters;
    auto* renderer = new KeepingRenderer;  // the player owns it
    SlowDecoderPlayer player(*session, &parser, counters, renderer);
    parser.sink = &player;
    ASSERT_EQ(player.CreateRenderers(), 0);
    const uint32_t start = GetTickCountMs();
    std::thread play([&] { player.Play(); });
    play.join();
    const uint32_t playedMs = GetTickCountMs() - start;

    EXPECT_EQ(session->stats.lastError.load(), 0) << player.ErrorText();
    // Decoding every picture would take 15 s; skipping and jumping keep the 10 s (a start-up and a
    // busy machine on top).
    EXPECT_NEAR(double(playedMs), DecoderTableSeconds() * 1000 + 300, 1000);
    const uint32_t drawn = session->stats.videoDrawn.load();
    const uint32_t dropped = session->stats.framesDropped.load();
    EXPECT_GT(dropped, 0u);
    EXPECT_GT(drawn, 0u);
    EXPECT_EQ(drawn + dropped, frames);
    // libavcodec left frames out while skipping (each counted above as dropped).
    ASSERT_NE(player.decoder, nullptr);
    EXPECT_LT(player.decoder->pictures.load(), session->stats.videoDecoded.load());

    // Every drawn picture is one of ffmpeg's, in order, none broken by a jump.
    ASSERT_EQ(renderer->drawn.size(), drawn);
    size_t at = 0;
    for (size_t i = 0; i < renderer->drawn.size(); ++i) {
        double best = 0;
        size_t bestAt = at;
        for (size_t k = at; k < reference.size() && k < at + 80; ++k) {
            const double psnr = Psnr(renderer->drawn[i], reference[k]);
            if (psnr > best) {
                best = psnr;
                bestAt = k;
            }
        }
        EXPECT_GE(best, 30.0) << "drawn picture " << i << " after ffmpeg's picture " << at;
        at = bestAt;
    }
}

}  // namespace
