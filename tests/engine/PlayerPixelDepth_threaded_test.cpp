// The new codecs' pictures reach the screen in its 32-bit format where the renderer has one, and in
// RGB565 where it refuses it: real H.264 packets through the player's playback thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/PlaybackSession.h"
#include "engine/Player.h"
#include "engine/VideoRenderer.h"
#include "stream/TuningConfig.h"
#include "support/DecoderTableMedia.h"
#include "support/FakePlayerParts.h"
#include "support/WalkedVideoParser.h"
#include "tools/media/FlvTagWalk.h"

namespace {

// The renderer's area: each drawn frame is expected to fill it, so the last byte count checked
// below is 320*240*4 = 307200 with 32 bits and 320*240*2 = 153600 in RGB565.
constexpr int kAreaWidth = 320, kAreaHeight = 240;

// A screen that takes 32-bit pixels or not, and records what is drawn.
class DepthRenderer : public IVideoRenderer {
  public:
    explicit DepthRenderer(bool has32) : has32_(has32) {}
    void SetFullScreen(bool) override {}
    int Init() override { return 0; }
    bool IsFullScreen() override { return false; }
    int GetInfo(int* width, int* height, int* bitsPerPixel) override {
        *width = kAreaWidth;
        *height = kAreaHeight;
        *bitsPerPixel = depth_.load();
        return 0;
    }
    // Refuses only 32 bits, and only on a screen without them; any other depth is accepted, and
    // later GetInfo calls report whatever was stored.
    int SetPixelDepth(int bitsPerPixel) override {
        if (bitsPerPixel == 32 && !has32_) return -1;
        depth_.store(bitsPerPixel);
        return 0;
    }
    int Draw(const uint8_t* pixels, uint32_t bytes) override {
        draws.fetch_add(1);
        lastBytes.store(bytes);
        if (depth_.load() == 32) {
            // The picture fills the 4:3 area: every pixel is one of it, the top byte zero.
            const auto* words = reinterpret_cast<const uint32_t*>(pixels);
            uint32_t top = 0;
            // ORs the top byte of every whole 32-bit word, so a single pixel with a nonzero top
            // byte leaves topBits nonzero; bytes / 4 ignores a trailing partial word.
            for (uint32_t i = 0; i < bytes / 4; ++i) top |= words[i] >> 24;
            topBits.fetch_or(top);
        }
        return 0;
    }
    int CreateSurfaces(Window*) override { return 1; }
    void ReleaseSurfaces() override {}

    // Written by Draw on the play thread and read by the test thread after the join, hence
    // atomics.
    std::atomic<uint32_t> draws{0};
    std::atomic<uint32_t> lastBytes{0};
    std::atomic<uint32_t> topBits{0};

  private:
    const bool has32_;
    // Starts at 16, so GetInfo reports 16 bits until SetPixelDepth succeeds.
    std::atomic<int> depth_{16};
};

class DepthPlayer : public CPlayer {
  public:
    DepthPlayer(PlaybackSession& session, IStreamParser* parser, FakePlayerCounters& counters,
                DepthRenderer* renderer)
        : CPlayer(session, nullptr, parser, nullptr, nullptr),
          counters_(counters),
          renderer_(renderer) {}
    ~DepthPlayer() override { EndBeforeDestruction(); }
    // Returns the test's renderer rather than a new one, so the test can read its counters after
    // Play returns.
    IVideoRenderer* CreateVideoRenderer() override { return renderer_; }
    // A new fake audio renderer for each call, all counting into the shared counters.
    CWaveOutRenderer* CreateAudioRenderer() override {
        return new FakePlayerAudioRenderer(counters_);
    }

  private:
    FakePlayerCounters& counters_;
    DepthRenderer* renderer_;
};

TEST(PlayerPixelDepthTest, NewCodecsDrawIn32BitsWhereTheScreenHasThemElseIn16) {
    const DecoderTableMedia media = MakeDecoderTableMedia(DecoderTableRows()[0]);
    ASSERT_TRUE(media.error.empty()) << media.error;
    const FlvWalk walk = WalkFlvFile(media.flv);
    ASSERT_TRUE(walk.error.empty()) << walk.error;
    // Plays the same stream twice: on a screen that accepts 32 bits, and on one that refuses them
    // and so must get RGB565.
    for (const bool has32 : {true, false}) {
        SCOPED_TRACE(has32 ? "screen has 32 bits" : "screen has 16 bits only");
        Tuning tuning;
        // A value of 1 draws every frame, as the threaded frame-skip test shows, so every decoded
        // picture reaches Draw.
        tuning.values.SKIP_NO_OF_FRAMES = 1;
        const std::unique_ptr<PlaybackSession> session = PlaybackSession::Create(tuning);
        ASSERT_NE(session, nullptr);
        session->stream.SetStreamCompleteState(1u << 20);
        // The 20 matches the 19 draws expected below plus the configuration packet.
        WalkedVideoParser parser(walk, 20);
        FakePlayerCounters counters;
        auto* renderer = new DepthRenderer(has32);  // the player owns it
        DepthPlayer player(*session, &parser, counters, renderer);
        // The parser hands its packets to the player, so the sink must be set before Play runs.
        parser.sink = &player;
        ASSERT_EQ(player.CreateRenderers(), 0);
        // Play runs on a thread of its own, as in the player; joining at once means the checks
        // below see a finished playback.
        std::thread play([&] { player.Play(); });
        play.join();
        EXPECT_EQ(session->stats.lastError.load(), 0) << player.ErrorText();
        EXPECT_EQ(renderer->draws.load(), 19u);  // the configuration packet draws nothing
        EXPECT_EQ(renderer->lastBytes.load(), uint32_t(kAreaWidth * kAreaHeight * (has32 ? 4 : 2)));
        // At 16 bits Draw never inspects pixels, so topBits staying 0 only tests something in the
        // 32-bit case.
        EXPECT_EQ(renderer->topBits.load(), 0u);
        EXPECT_EQ(session->stats.width.load(), 320);
        EXPECT_EQ(session->stats.height.load(), 240);
    }
}

}  // namespace
