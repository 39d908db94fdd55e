#include "engine/Mp3Decoder.h"

#include <gtest/gtest.h>
#include <mad.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/crtdbg.h"
#include "engine/EngineBuffers.h"
#include "engine/Resampler.h"
#include "stream/PipelineInterfaces.h"
#include "support/TestMedia.h"
#include "support/ToneAnalysis.h"
#include "tools/media/FlvTagWalker.h"

namespace {

// ---- Resampler ----

TEST(ScaleMadSample, RoundsAndClampsToSixteenBits) {
    struct Case {
        int32_t in;
        int16_t out;
    } cases[] = {
        {0, 0},
        {0x0FFF, 0},
        {0x1000, 1},
        {-0x1000, 0},
        {-0x1001, -1},
        {0x08000000, 16384},    // 0.5
        {0x0FFFFFFF, 32767},    // just under full scale
        {0x10000000, 32767},    // full scale clamps
        {0x7FFFFFFF, 32767},    // far beyond
        {-0x10000000, -32768},  // full scale negative
        {INT32_MIN, -32768},    // far beyond, no overflow
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleMadSample(c.in), c.out) << std::hex << c.in;
}

std::vector<int32_t> Ramp(uint32_t n, int32_t start) {
    std::vector<int32_t> in(n);
    for (uint32_t k = 0; k < n; ++k)
        in[k] = (start + int32_t(k)) << 13;  // ScaleMadSample gives start + k
    return in;
}

// Feeds `blocks` blocks of `n` samples numbered consecutively; returns the input index of every
// output.
std::vector<int> ResampledIndices(int32_t ratio, uint32_t n, int blocks,
                                  std::vector<uint32_t>* perBlock = nullptr) {
    Resampler state{ratio, 0, 0};
    std::vector<int> indices;
    std::vector<int16_t> out(8192);
    for (int b = 0; b < blocks; ++b) {
        const auto in = Ramp(n, int32_t(b * n) % 30000);
        const uint32_t count = Resample(state, in.data(), n, out.data(), uint32_t(out.size()));
        if (perBlock) perBlock->push_back(count);
        for (uint32_t k = 0; k < count; ++k)
            indices.push_back(out[k] + (b * int(n) / 30000) * 30000);
    }
    return indices;
}

TEST(Resampler, PicksTheSampleAtEachPositionAcrossBlockBoundaries) {
    struct Case {
        const char* name;
        int32_t ratio;
        uint32_t n;
        std::vector<int> expected;  // input indices of the first outputs
    } cases[] = {
        {"unity copies", RESAMPLER_ONE, 4, {0, 1, 2, 3, 4, 5, 6, 7}},
        // Every second sample; position 2 is the last of the first block and is carried.
        {"halving, carry of the last sample", 2 * RESAMPLER_ONE, 3, {0, 2, 4, 6, 8, 10}},
        {"one and a half", RESAMPLER_ONE + RESAMPLER_ONE / 2, 4, {0, 1, 3, 4, 6, 7, 9, 10}},
        // Upsampling repeats samples, also the carried one.
        {"upsampling by two", RESAMPLER_ONE / 2, 3, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}},
    };
    for (const Case& c : cases) {
        const auto indices = ResampledIndices(c.ratio, c.n, 8);
        ASSERT_GE(indices.size(), c.expected.size()) << c.name;
        EXPECT_EQ(std::vector<int>(indices.begin(), indices.begin() + long(c.expected.size())),
                  c.expected)
            << c.name;
        for (size_t k = 1; k < indices.size(); ++k) ASSERT_GE(indices[k], indices[k - 1]) << c.name;
    }
}

TEST(Resampler, LongRunRateFollowsTheRatioForEveryStreamRate) {
    struct Case {
        int rate;
        uint32_t frameSamples;
        uint32_t firstBlock;
    } cases[] = {{44100, 1152, 627}, {22050, 576, 626},  {32000, 1152, 864}, {48000, 1152, 576},
                 {16000, 576, 863},  {11025, 576, 1252}, {8000, 576, 1725}};
    for (const Case& c : cases) {
        const uint32_t synthRate = c.rate >= 48000 ? c.rate / 2 : c.rate;  // half-rate synthesis
        const int32_t ratio = mad_f_div(mad_fixed_t(synthRate), 24000);
        const uint32_t n = c.rate >= 48000 ? c.frameSamples / 2 : c.frameSamples;
        std::vector<uint32_t> perBlock;
        const int blocks = 1000;
        const auto indices = ResampledIndices(ratio, n, blocks, &perBlock);
        EXPECT_EQ(perBlock[0], c.firstBlock) << c.rate;
        const double expected = double(blocks) * n * 24000.0 / synthRate;
        EXPECT_NEAR(double(indices.size()), expected, expected * 1e-4) << c.rate;
    }
}

TEST(Resampler, CountsBeyondTheRoomWithoutWriting) {
    Resampler state{mad_f_div(44100, 24000), 0, 0};
    const auto in = Ramp(1152, 0);
    std::vector<int16_t> out(700, 0x7777);
    EXPECT_EQ(Resample(state, in.data(), 1152, out.data(), 100), 627u);
    EXPECT_EQ(out[100], 0x7777);
    EXPECT_EQ(Resample(state, in.data(), 0, out.data(), 0), 0u);
}

// ---- Decoder over real MP3 frames ----

struct Decoded {
    std::vector<int16_t> pcm;
    std::vector<uint32_t> perFrame;
    std::vector<int> results;
};

Decoded DecodeAll(CMp3Decoder& decoder, const std::vector<std::vector<uint8_t>>& frames,
                  uint32_t room = PCM_BUFFER_SAMPLES) {
    Decoded d;
    std::vector<int16_t> out(PCM_BUFFER_SAMPLES);
    for (const auto& f : frames) {
        uint32_t count = room;
        const int r = decoder.Decode(f.data(), uint32_t(f.size()), out.data(), &count);
        d.results.push_back(r);
        d.perFrame.push_back(r == 0 ? count : 0);
        if (r == 0) d.pcm.insert(d.pcm.end(), out.begin(), out.begin() + count);
    }
    return d;
}

std::vector<std::vector<uint8_t>> Mp3Frames(const std::string& name, double seconds, int rate,
                                            int leftHz, int rightHz = 0) {
    const std::string flv = MakeTestMedia(name, ToneFlvArgs(seconds, rate, leftHz, rightHz));
    return FlvTestPayloads(ReadFlvTestTags(flv), 8);
}

std::unique_ptr<CMp3Decoder> NewDecoder() {
    std::unique_ptr<CMp3Decoder> decoder(new CMp3Decoder);
    EXPECT_EQ(decoder->Init(24000), 0);
    return decoder;
}

TEST(Mp3Decoder, EachStreamRateComesOutAt24000HzWithTheTonesFrequency) {
    struct Case {
        const char* name;
        int rate;
        int right;
        uint32_t perFrame;  // samples of the first frame
    } cases[] = {
        {"decode_tone_44100.flv", 44100, 0, 627},
        {"decode_tone_48000.flv", 48000, 0, 576},      // half-rate synthesis, copied one to one
        {"decode_tone_22050.flv", 22050, 0, 626},      // MPEG-2: 576 samples a frame
        {"decode_tone_stereo.flv", 44100, 3000, 627},  // only the left channel plays
    };
    for (const Case& c : cases) {
        const auto frames = Mp3Frames(c.name, 3.0, c.rate, 1000, c.right);
        ASSERT_GT(frames.size(), 50u) << c.name;
        auto decoder = NewDecoder();
        const Decoded d = DecodeAll(*decoder, frames);
        // A frame decodes when the next one's start has arrived.
        EXPECT_EQ(d.results[0], ERR_NO_OUTPUT);
        for (size_t k = 1; k < frames.size(); ++k)
            ASSERT_EQ(d.results[k], 0) << c.name << " frame " << k;
        EXPECT_EQ(d.perFrame[1], c.perFrame) << c.name;
        EXPECT_NEAR(double(d.pcm.size()) / 24000.0, 3.0, 0.06) << c.name;
        const std::vector<int16_t> tone(d.pcm.begin() + 2400, d.pcm.end() - 2400);
        EXPECT_NEAR(ToneFrequency(tone, 24000), 1000.0, 10.0) << c.name;
    }
}

TEST(Mp3Decoder, TooLittleRoomDropsTheBlockAndDecodingGoesOn) {
    const auto frames = Mp3Frames("decode_tone_44100.flv", 3.0, 44100, 1000);
    auto decoder = NewDecoder();
    std::vector<int16_t> out(PCM_BUFFER_SAMPLES, 0x5555);
    uint32_t count = PCM_BUFFER_SAMPLES;
    EXPECT_EQ(decoder->Decode(frames[0].data(), uint32_t(frames[0].size()), out.data(), &count),
              ERR_NO_OUTPUT);
    count = 626;
    EXPECT_EQ(decoder->Decode(frames[1].data(), uint32_t(frames[1].size()), out.data(), &count),
              ERR_TOO_LARGE);
    EXPECT_EQ(out[626], 0x5555);
    count = PCM_BUFFER_SAMPLES;
    EXPECT_EQ(decoder->Decode(frames[2].data(), uint32_t(frames[2].size()), out.data(), &count), 0);
    EXPECT_GE(count, 626u);
}

TEST(Mp3Decoder, AFrameSplitOverTwoSamplesDecodesWhenComplete) {
    const auto frames = Mp3Frames("decode_tone_44100.flv", 3.0, 44100, 1000);
    auto decoder = NewDecoder();
    std::vector<int16_t> out(PCM_BUFFER_SAMPLES);
    const auto& f = frames[0];
    const size_t half = f.size() / 2;
    uint32_t count = PCM_BUFFER_SAMPLES;
    EXPECT_EQ(decoder->Decode(f.data(), uint32_t(half), out.data(), &count), ERR_NO_OUTPUT);
    count = PCM_BUFFER_SAMPLES;
    EXPECT_EQ(decoder->Decode(f.data() + half, uint32_t(f.size() - half), out.data(), &count),
              ERR_NO_OUTPUT);
    count = PCM_BUFFER_SAMPLES;
    EXPECT_EQ(decoder->Decode(frames[1].data(), uint32_t(frames[1].size()), out.data(), &count), 0);
    EXPECT_EQ(count, 627u);
}

TEST(Mp3Decoder, DamagedAndOversizedInputIsSkippedAndDecodingRecovers) {
    const auto frames = Mp3Frames("decode_tone_44100.flv", 3.0, 44100, 1000);
    std::vector<std::vector<uint8_t>> damaged = {
        std::vector<uint8_t>(500, 0x00),
        std::vector<uint8_t>(6000, 0xFF),  // larger than the input buffer, all sync bits
        {0xFF, 0xFB, 0x90},                // a lone header start
        std::vector<uint8_t>(frames[3].begin(), frames[3].begin() + 40),
        {},
    };
    for (size_t k = 0; k < 300; ++k) damaged[0][k] = uint8_t(k * 97 + 13);
    auto decoder = NewDecoder();
    std::vector<int16_t> out(PCM_BUFFER_SAMPLES);
    for (const auto& d : damaged) {
        uint32_t count = PCM_BUFFER_SAMPLES;
        const int r = decoder->Decode(d.data(), uint32_t(d.size()), out.data(), &count);
        EXPECT_TRUE(r == 0 || r == ERR_NO_OUTPUT) << r;
        EXPECT_LE(count, PCM_BUFFER_SAMPLES);
    }
    // Within a few frames libmad is in step again (layer III frames borrow bits from earlier ones).
    const std::vector<std::vector<uint8_t>> good(frames.begin() + 10, frames.begin() + 30);
    const Decoded d = DecodeAll(*decoder, good);
    for (size_t k = 10; k < d.results.size(); ++k) EXPECT_EQ(d.results[k], 0) << k;
}

TEST(Mp3Decoder, ReinitialisingStartsAFreshStreamAndResampler) {
    const auto f44 = Mp3Frames("decode_tone_44100.flv", 3.0, 44100, 1000);
    const auto f48 = Mp3Frames("decode_tone_48000.flv", 3.0, 48000, 1000);
    const size_t before = TrackedBlockCount();
    auto decoder = NewDecoder();
    EXPECT_EQ(DecodeAll(*decoder, {f44.begin(), f44.begin() + 5}).perFrame[1], 627u);
    // The ratio is fixed by the first frame: a new rate inside the stream is not followed.
    EXPECT_EQ(DecodeAll(*decoder, {f48.begin(), f48.begin() + 5}).perFrame[2], 314u);
    decoder->Release();
    EXPECT_EQ(decoder->Init(24000), 0);
    EXPECT_EQ(DecodeAll(*decoder, {f48.begin(), f48.begin() + 5}).perFrame[1], 576u);
    // However often it was reinitialised, nothing of the decoder outlives it.
    decoder.reset();
    EXPECT_EQ(TrackedBlockCount(), before);
}

// The resampler's ratio is the synthesis rate over the output rate. One that does not fit its range
// (or no output rate at all) gives no output: a ratio of zero would never move on, and one beyond
// the range would overflow the position or the block.
TEST(Mp3Decoder, OutputRateThatNoRatioFitsGivesNoOutputInsteadOfLooping) {
    const auto frames = Mp3Frames("decode_tone_44100.flv", 3.0, 44100, 1000);
    struct Case {
        const char* name;
        int rate;
        uint32_t perFrame;  // samples of the first decoded frame; 0: no output at all
    } cases[] = {
        {"no output rate", 0, 0},
        {"negative output rate", -24000, 0},
        // Up to 22050 Hz the synthesis runs at half rate: 22050 Hz over the output rate.
        {"ratio beyond the fixed point", 1, 0},
        {"ratio just above six", 3674, 0},
        {"ratio six", 3675, 96},
        {"one seventh", 44100 * 7, 8057},
        {"ratio just below a sixty-fourth", 44100 * 65, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CMp3Decoder> decoder(new CMp3Decoder);
        ASSERT_EQ(decoder->Init(c.rate), 0);
        const Decoded d = DecodeAll(*decoder, {frames.begin(), frames.begin() + 4});
        EXPECT_EQ(d.results[0], ERR_NO_OUTPUT);
        for (size_t k = 1; k < d.results.size(); ++k)
            EXPECT_EQ(d.results[k], c.perFrame ? 0 : ERR_NO_OUTPUT) << "frame " << k;
        EXPECT_EQ(d.perFrame[1], c.perFrame);
    }
}

}  // namespace
