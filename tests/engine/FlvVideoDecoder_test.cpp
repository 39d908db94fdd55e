/*
 * Tests a decoder that turns FLV video payloads into RGB565 pictures, comparing them with raw YUV
 * 4:2:0 frames from an ffmpeg command converted by the same RGB565 routine. Each fixture test
 * opens a fresh decoder in SetUp, fills the output buffer with 0x5A so any write shows, and
 * decodes through a helper that records the result, the got flag, the byte count and the size. The
 * cases cover bit-exact output, skipped conversion that still keeps decoder state, refusal when a
 * picture exceeds the caller's room or the frame buffer, damaged input, and the open/close
 * lifecycle checked against a tracked-allocation count.
 */
#include "engine/FlvVideoDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/crtdbg.h"
#include "engine/EngineBuffers.h"
#include "engine/PictureConversion.h"
#include "stream/PipelineInterfaces.h"
#include "support/TestMedia.h"
#include "tools/media/FlvTagWalker.h"

namespace {

// Holds one Decode call's outputs; result and got start at values Decode is never expected to
// return, so a field left untouched does not pass for 0 or 1.
struct Picture {
    int result = -1;
    uint8_t got = 0xAA;
    // Passed in as the room in out_ and read back as the bytes written: w*h*2 on success, 0 when
    // no picture was written, unchanged on ERR_TOO_LARGE.
    uint32_t bytes = 0;
    int width = 0, height = 0;
};

class FlvVideoDecoderTest : public ::testing::Test {
  protected:
    // Open(2) must succeed before any fixture test, and out_ is sized to the decoded-frame buffer
    // so tests can check that out_[0] keeps its 0x5A fill.
    void SetUp() override {
        decoder_.reset(new CFlvVideoDecoder);
        ASSERT_TRUE(decoder_);
        ASSERT_EQ(decoder_->Open(2), 0);
        out_.assign(DECODED_FRAME_BYTES, 0x5A);
    }

    // A nonzero skipConvert makes Decode return 0 with got and bytes at 0 and out_ left unwritten,
    // as the skipped-conversion test checks.
    Picture Decode(const std::vector<uint8_t>& sample, uint32_t room, int skipConvert = 0) {
        Picture p;
        p.bytes = room;
        p.result =
            decoder_->Decode(sample.data(), static_cast<uint32_t>(sample.size()), out_.data(),
                             &p.bytes, &p.got, &p.width, &p.height, skipConvert);
        return p;
    }

    static std::vector<std::vector<uint8_t>> VideoSamples(const std::string& path) {
        return FlvTestPayloads(ReadFlvTestTags(path), 9);
    }

    std::unique_ptr<CFlvVideoDecoder> decoder_;
    std::vector<uint8_t> out_;
};

// Picks one frame out of ffmpeg's planar output: Y is w*h bytes, then U and V are (w/2)*(h/2)
// each. For 176x144, U starts at 25344, V at 31680, and the whole frame is 38016 bytes; the RGB565
// result uses a stride of w*2, giving 50688 bytes.
std::vector<uint8_t> ExpectedRgb565(const std::string& yuv, size_t offset, int w, int h) {
    const auto* y = reinterpret_cast<const uint8_t*>(yuv.data() + offset);
    const uint8_t* u = y + w * h;
    const uint8_t* v = u + (w / 2) * (h / 2);
    std::vector<uint8_t> rgb(size_t(w) * h * 2);
    ConvertYuv420ToRgb565(rgb.data(), w * 2, y, w, u, w / 2, v, w / 2, w, h);
    return rgb;
}

// A 2-second file at 25 fps gives 50 samples, and passthrough frame timing makes ffmpeg emit
// exactly one raw frame per sample, so frame k lines up with sample k.
TEST_F(FlvVideoDecoderTest, EveryPictureMatchesReferenceDecoderBitForBit) {
    const std::string flv = MakeFlv("decode_video_176x144.flv", 2.0, "176x144", 25, 0);
    ASSERT_FALSE(flv.empty());
    const std::string yuv = RunCommand("ffmpeg -nostdin -loglevel error -i '" + flv +
                                       "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
    const int w = 176, h = 144;
    const size_t frameSize = size_t(w) * h * 3 / 2;
    const auto samples = VideoSamples(flv);
    ASSERT_EQ(samples.size(), 50u);
    ASSERT_EQ(yuv.size(), samples.size() * frameSize);

    for (size_t k = 0; k < samples.size(); ++k) {
        const Picture p = Decode(samples[k], DECODED_FRAME_BYTES);
        ASSERT_EQ(p.result, 0) << k;
        ASSERT_EQ(p.got, 1) << k;
        ASSERT_EQ(p.width, w);
        ASSERT_EQ(p.height, h);
        ASSERT_EQ(p.bytes, uint32_t(w * h * 2));
        const auto expected = ExpectedRgb565(yuv, k * frameSize, w, h);
        ASSERT_EQ(std::memcmp(out_.data(), expected.data(), expected.size()), 0) << "frame " << k;
    }
}

// Decoding with conversion skipped must still update the decoder's reference pictures; otherwise
// frame 9 would not match the reference.
TEST_F(FlvVideoDecoderTest, SkippedConversionStillDecodesSoLaterFramesStayCorrect) {
    const std::string flv = MakeFlv("decode_video_176x144.flv", 2.0, "176x144", 25, 0);
    const std::string yuv = RunCommand("ffmpeg -nostdin -loglevel error -i '" + flv +
                                       "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
    const auto samples = VideoSamples(flv);
    ASSERT_GE(samples.size(), 10u);
    for (size_t k = 0; k < 9; ++k) {
        const Picture p = Decode(samples[k], DECODED_FRAME_BYTES, 1);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.got, 0);
        EXPECT_EQ(p.bytes, 0u);
        EXPECT_EQ(out_[0], 0x5A) << "a skipped picture must not be written";
    }
    // Frame 9 is an inter frame built on the skipped ones.
    const Picture p = Decode(samples[9], DECODED_FRAME_BYTES);
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.got, 1);
    // Frame 9 starts at byte 9 * 38016 = 342144 of the raw output.
    const auto expected = ExpectedRgb565(yuv, 9 * size_t(176 * 144 * 3 / 2), 176, 144);
    EXPECT_EQ(std::memcmp(out_.data(), expected.data(), expected.size()), 0);
}

// A 320x240 picture needs 153600 bytes. One byte less is refused with got already 1 and bytes
// unchanged, while the next sample with exactly 153600 bytes fits, so the room check is inclusive.
TEST_F(FlvVideoDecoderTest, OutputLargerThanRoomIsRefusedWithoutWriting) {
    const auto samples = VideoSamples(MakeFlv("decode_video_320x240.flv", 0.2, "320x240", 25, 0));
    ASSERT_FALSE(samples.empty());
    const Picture p = Decode(samples[0], 320 * 240 * 2 - 1);
    EXPECT_EQ(p.result, ERR_TOO_LARGE);
    EXPECT_EQ(p.got, 1);
    EXPECT_EQ(p.bytes, uint32_t(320 * 240 * 2 - 1));
    EXPECT_EQ(out_[0], 0x5A);

    const Picture fits = Decode(samples[1], 320 * 240 * 2);
    EXPECT_EQ(fits.result, 0);
    EXPECT_EQ(fits.bytes, uint32_t(320 * 240 * 2));
}

TEST_F(FlvVideoDecoderTest, PictureBeyondTheFrameBufferIsRefusedWhateverTheRoom) {
    // 640 x 480 x 2 = 614400 bytes, more than the decoded-frame buffer.
    const auto samples = VideoSamples(MakeFlv("decode_video_640x480.flv", 0.2, "640x480", 25, 0));
    ASSERT_FALSE(samples.empty());
    // The room is raised to 1 MiB so that only the decoder's own frame buffer can cause the
    // refusal; both ends of out_ stay unwritten.
    out_.assign(1 << 20, 0x5A);
    const Picture p = Decode(samples[0], 1 << 20);
    EXPECT_EQ(p.result, ERR_TOO_LARGE);
    EXPECT_EQ(out_[0], 0x5A);
    EXPECT_EQ(out_[(1 << 20) - 1], 0x5A);
}

// Covers an empty sample, a single byte, cuts at 3, 9 and half a picture, pseudo-random bytes, a
// valid header over overwritten data and a huge announced size. Each must give 0 or ERR_TOO_LARGE;
// any picture must fit the frame buffer, and no picture means zero bytes.
TEST_F(FlvVideoDecoderTest, DamagedSamplesYieldNoPictureOrAnErrorButNeverCrash) {
    const auto samples = VideoSamples(MakeFlv("decode_video_176x144.flv", 2.0, "176x144", 25, 0));
    ASSERT_GE(samples.size(), 3u);
    std::vector<std::vector<uint8_t>> damaged;
    damaged.push_back({});
    damaged.push_back({0x00});
    for (size_t cut : {size_t(3), size_t(9), samples[0].size() / 2})
        damaged.emplace_back(samples[0].begin(), samples[0].begin() + cut);
    std::vector<uint8_t> garbage(4000);
    // The formula wraps modulo 256, so the sequence is the same on every run.
    for (size_t k = 0; k < garbage.size(); ++k) garbage[k] = uint8_t(k * 131 + 7);
    damaged.push_back(garbage);
    std::vector<uint8_t> header = samples[0];  // a valid picture header over random macroblocks
    for (size_t k = 12; k < header.size(); ++k) header[k] = uint8_t(k * 29);
    damaged.push_back(header);
    // A picture header announcing a huge custom size (65535 x 65535).
    damaged.push_back({0x00, 0x00, 0x84, 0x00, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0, 0, 0, 0});

    for (const auto& sample : damaged) {
        const Picture p = Decode(sample, DECODED_FRAME_BYTES);
        EXPECT_TRUE(p.result == 0 || p.result == ERR_TOO_LARGE) << p.result;
        if (p.result == 0 && p.got) {
            EXPECT_LE(size_t(p.width) * p.height * 2, DECODED_FRAME_BYTES);
        } else if (p.result == 0) {
            EXPECT_EQ(p.bytes, 0u);
        }
    }
    // The decoder recovers at the next key frame.
    const Picture p = Decode(samples[0], DECODED_FRAME_BYTES);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.got, 1);
}

// got is preset to 1 so the first call shows Decode clears it even when refused; Close must refuse
// decoding again until the next Open, and TrackedBlockCount must return to its starting value
// after destruction.
TEST(FlvVideoDecoderLifecycle, DecodeWithoutOpenOrAfterCloseIsRefusedAndReopenWorks) {
    const size_t before = TrackedBlockCount();
    std::unique_ptr<CFlvVideoDecoder> decoder(new CFlvVideoDecoder);
    const auto samples = FlvTestPayloads(
        ReadFlvTestTags(MakeFlv("decode_video_176x144.flv", 2.0, "176x144", 25, 0)), 9);
    ASSERT_FALSE(samples.empty());
    std::vector<uint8_t> out(DECODED_FRAME_BYTES);
    uint32_t bytes = DECODED_FRAME_BYTES;
    uint8_t got = 1;
    int w = 0, h = 0;
    EXPECT_NE(decoder->Decode(samples[0].data(), uint32_t(samples[0].size()), out.data(), &bytes,
                              &got, &w, &h, 0),
              0);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(decoder->Open(2), 0);
    decoder->Close();
    bytes = DECODED_FRAME_BYTES;
    EXPECT_NE(decoder->Decode(samples[0].data(), uint32_t(samples[0].size()), out.data(), &bytes,
                              &got, &w, &h, 0),
              0);
    ASSERT_EQ(decoder->Open(2), 0);
    bytes = DECODED_FRAME_BYTES;
    EXPECT_EQ(decoder->Decode(samples[0].data(), uint32_t(samples[0].size()), out.data(), &bytes,
                              &got, &w, &h, 0),
              0);
    EXPECT_EQ(got, 1);
    // A decoder that has decoded holds its input copy until it closes; nothing outlives it.
    decoder.reset();
    EXPECT_EQ(TrackedBlockCount(), before);
}

}  // namespace
