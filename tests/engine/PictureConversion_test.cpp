/*
 * Checks the conversion of planar YUV 4:2:0 pictures into packed RGB, and their nearest-neighbour
 * scaling, against per-pixel reference code in this file. Planes builds random or decoded pictures
 * whose buffers end exactly at their last sample. Reference and ReferenceRgb give the expected
 * bytes, while RunCherry or a path function gives the actual ones, and FirstDifference names the
 * first mismatch. Both output buffers start filled with the same marker byte, so a byte written
 * into the stride padding also shows up as a difference. The ScaleTable tests also count tracked
 * blocks, to show that the index table is released on rebuild, on failure and on destruction.
 */
#include "engine/PictureConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/PictureConversionPaths.h"
#include "stream/PipelineInterfaces.h"
#include "support/TestMedia.h"

// Huge allocations must come back as null under the sanitizers too.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// The conversion rule written out per pixel, independently of the product code: each 13-bit term is
// rounded toward minus infinity on its own, the terms are summed, the sum clamped.
int Term(int coefficient, int value) {
    // The product is divided in double and then floored, so negative terms round down rather than
    // toward zero: Term(13075, -128) is floor(-204.30), which is -205.
    return static_cast<int>(std::floor(coefficient * value / 8192.0));
}
// Holds each channel to the byte range 0..255 after the terms are summed.
int Clamp(int c) { return c < 0 ? 0 : c > 255 ? 255 : c; }

// Each channel holds a value already clamped to 0..255 when it comes from ReferenceRgb.
struct Rgb {
    int r, g, b;
};

// Luma below 16 counts as 16, so its term is zero. The luma term is shared by all three channels:
// red adds only a V term, blue only a U term, and green adds both. Y=16 with U=V=128 gives 0, 0,
// 0.
Rgb ReferenceRgb(int y, int u, int v) {
    const int luma = Term(9539, y < 16 ? 0 : y - 16);
    return {Clamp(luma + Term(13075, v - 128)),
            Clamp(luma + Term(-3209, u - 128) + Term(-6614, v - 128)),
            Clamp(luma + Term(16525, u - 128))};
}

// Mode 0 is 4 bytes and mode 1 is 3 bytes; every other mode, including unknown ones, is 2 bytes.
int BytesPerPixel(int mode) { return mode == 0 ? 4 : mode == 1 ? 3 : 2; }

// Mode 0 stores the word 0x00RRGGBB in host byte order, and mode 1 stores the bytes B, G, R.
void PackReference(uint8_t* p, int mode, Rgb c) {
    switch (mode) {
        case 0: {
            const uint32_t px = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
            std::memcpy(p, &px, 4);
            break;
        }
        case 1:
            p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
            break;
        case 2: {
            // RGB565 keeps the top 5, 6 and 5 bits. For red 253, 0, 0 this gives 0xF8 << 8, which
            // is 0xF800.
            const uint16_t px = uint16_t((c.r & 0xF8) << 8 | (c.g & 0xFC) << 3 | (c.b & 0xF8) >> 3);
            std::memcpy(p, &px, 2);
            break;
        }
        default: {
            // RGB555 keeps the top 5 bits of each channel and leaves bit 15 clear, so white
            // becomes 0x7C00 | 0x3E0 | 0x1F, which is 0x7FFF.
            const uint16_t px = uint16_t((c.r & 0xF8) << 7 | (c.g & 0xF8) << 2 | (c.b & 0xF8) >> 3);
            std::memcpy(p, &px, 2);
            break;
        }
    }
}

// A planar 4:2:0 picture; chroma planes hold exactly ceil(w/2) x ceil(h/2) samples (plus any
// stride padding), so reading past them is caught by the address sanitizer.
struct Planes {
    // The last row of each plane has no stride padding after it. With w=3, h=3 and pad=5: yStride
    // is 8 and y holds 8*2+3 = 19 bytes; cStride is 7 and u holds 7*1+2 = 9 bytes.
    Planes(int w, int h, int pad, unsigned seed)
        : width(w),
          height(h),
          yStride(w + pad),
          cStride((w + 1) / 2 + pad),
          y(std::size_t(yStride) * (h - 1) + w),
          u(std::size_t(cStride) * ((h + 1) / 2 - 1) + (w + 1) / 2),
          v(u.size()) {
        // One seed fills all three planes, so each seed gives a reproducible picture.
        std::mt19937 random(seed);
        for (auto* plane : {&y, &u, &v})
            for (auto& s : *plane) s = uint8_t(random());
    }
    // The vector sizes are computed from these strides, and v's size is read from u. This only
    // works because fields are initialised in declaration order: strides first, then y, u, v.
    int width, height, yStride, cStride;
    std::vector<uint8_t> y, u, v;
};

// Expected output of a mode into a buffer of `height` rows of `dstStride` bytes, rows after the
// last pixel left as `fill`.
std::vector<uint8_t> Reference(const Planes& p, int mode, bool flip, int dstStride, uint8_t fill) {
    // Every byte the converter should not write, such as destination stride padding, keeps the
    // fill value.
    std::vector<uint8_t> out(std::size_t(dstStride) * p.height, fill);
    const int bpp = BytesPerPixel(mode);
    for (int row = 0; row < p.height; ++row) {
        // With flip, source row r lands on output row height-1-r.
        const int outRow = flip ? p.height - 1 - row : row;
        for (int x = 0; x < p.width; ++x) {
            // Each chroma sample covers a 2x2 block of pixels. An odd last row or column uses the
            // final half-sized chroma row or column.
            const Rgb c = ReferenceRgb(p.y[std::size_t(row) * p.yStride + x],
                                       p.u[std::size_t(row / 2) * p.cStride + x / 2],
                                       p.v[std::size_t(row / 2) * p.cStride + x / 2]);
            PackReference(&out[std::size_t(outRow) * dstStride + std::size_t(x) * bpp], mode, c);
        }
    }
    return out;
}

std::vector<uint8_t> RunCherry(const Planes& p, int mode, bool flip, int dstStride, uint8_t fill) {
    // It is prefilled with the same value as Reference, so untouched padding compares equal.
    std::vector<uint8_t> out(std::size_t(dstStride) * p.height, fill);
    cherry(out.data(), dstStride, p.y.data(), p.yStride, p.u.data(), p.cStride, p.v.data(),
           p.cStride, p.width, p.height, mode, flip ? 1 : 0);
    return out;
}

// First differing byte, for readable failures.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                            int stride) {
    // An empty string means identical buffers, which the tests assert against "". A byte index i
    // is shown as row i / stride and byte i % stride; with a stride of 12, index 27 is row 2, byte
    // 3.
    if (a.size() != b.size()) return "sizes differ";
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "row " + std::to_string(i / stride) + " byte " + std::to_string(i % stride) +
                   ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    return "";
}

// The widths sit just below, at and just above 16, 32 and 64, next to single-pixel and odd sizes,
// so that whole blocks and leftover pixels both run.
const struct {
    int width, height;
} kSizes[] = {{1, 1},  {1, 2},   {2, 1},   {3, 3},     {15, 7},    {16, 2},
              {17, 5}, {31, 3},  {32, 32}, {33, 9},    {47, 1},    {63, 11},
              {64, 4}, {65, 65}, {97, 7},  {176, 144}, {321, 241}, {320, 240}};

TEST(Cherry, KnownColoursInEveryMode) {
    struct Case {
        uint8_t y, u, v;
        int mode;
        std::vector<uint8_t> pixel;
    };
    const Case cases[] = {
        {16, 128, 128, 2, {0x00, 0x00}},               // black
        {235, 128, 128, 2, {0xFF, 0xFF}},              // white
        {0, 128, 128, 2, {0x00, 0x00}},                // below black counts as black
        {235, 128, 128, 0, {0xFF, 0xFF, 0xFF, 0x00}},  // top byte stays zero
        {235, 128, 128, 1, {0xFF, 0xFF, 0xFF}},
        {235, 128, 128, 3, {0xFF, 0x7F}},            // bit 15 zero
        {235, 128, 128, 7, {0xFF, 0x7F}},            // unknown modes are RGB555
        {81, 90, 240, 0, {0x00, 0x00, 0xFD, 0x00}},  // red: 253, 0, 0 in bytes B G R 0
        {81, 90, 240, 1, {0x00, 0x00, 0xFD}},
        {81, 90, 240, 2, {0x00, 0xF8}},
        // G = 255 + floor(-49.75): rounding toward minus infinity gives 205, truncation 206.
        {235, 255, 128, 1, {0xFF, 0xCD, 0xFF}},
    };
    for (const Case& c : cases) {
        // The picture is 2x2 with a single U and V sample, so all four output pixels must equal
        // the one expected pixel.
        const uint8_t y[4] = {c.y, c.y, c.y, c.y};
        std::vector<uint8_t> out(4 * c.pixel.size(), 0xAA);
        // The stride holds exactly two pixels, so the four pixels lie back to back in out.
        const int stride = int(c.pixel.size()) * 2;
        // The luma stride is 2, each chroma stride is 1, the picture is 2 by 2, and flip is off.
        cherry(out.data(), stride, y, 2, &c.u, 1, &c.v, 1, 2, 2, c.mode, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(std::vector<uint8_t>(out.begin() + i * c.pixel.size(),
                                           out.begin() + (i + 1) * c.pixel.size()),
                      c.pixel)
                << "y=" << int(c.y) << " u=" << int(c.u) << " v=" << int(c.v) << " mode " << c.mode
                << " pixel " << i;
    }
}

// Every size is tried with and without padding, in all four modes and both flip settings. The seed
// increases each time, so no two pictures share content.
TEST(Cherry, EveryModeAndFlipMatchesTheFormulaOnRandomPlanes) {
    unsigned seed = 1;
    for (const auto& size : kSizes) {
        for (int pad : {0, 5}) {
            const Planes planes(size.width, size.height, pad, seed++);
            for (int mode : {0, 1, 2, 3}) {
                // The destination gets pad*3 spare bytes per row, which must keep the 0x5A fill.
                const int dstStride = size.width * BytesPerPixel(mode) + pad * 3;
                for (bool flip : {false, true}) {
                    const auto expected = Reference(planes, mode, flip, dstStride, 0x5A);
                    const auto actual = RunCherry(planes, mode, flip, dstStride, 0x5A);
                    ASSERT_EQ(FirstDifference(actual, expected, dstStride), "")
                        << size.width << "x" << size.height << " pad " << pad << " mode " << mode
                        << " flip " << flip;
                }
            }
        }
    }
}

TEST(Cherry, FlipPutsTheFirstSourceRowLast) {
    // Two row pairs with different luma: top pair black, bottom pair white.
    const uint8_t y[4 * 2] = {16, 16, 16, 16, 235, 235, 235, 235};
    const uint8_t u[2] = {128, 128}, v[2] = {128, 128};
    uint16_t out[4 * 2] = {};
    // Width is 2 and height is 4, with a destination stride of 4 bytes, which is two RGB565 pixels
    // per row. Chroma has one neutral sample per row pair.
    cherry(reinterpret_cast<uint8_t*>(out), 4, y, 2, u, 1, v, 1, 2, 4, CHERRY_RGB565, 1);
    // After the flip, the first output pixel comes from the last source row, which is white, and
    // out[7] comes from the first source row, which is black.
    EXPECT_EQ(out[0], 0xFFFF);
    EXPECT_EQ(out[7], 0x0000);
}

// Every RGB565 path, pinned, against the formula; odd sizes exercise the vector tails.
TEST(ConvertYuv420ToRgb565, EveryPathIsBitExact) {
    struct Path {
        const char* name;
        picture::Rgb565Path run;
    };
    // The scalar path always runs. SSE2 is added on x86-64 builds, and AVX2 only when the CPU
    // reports it.
    std::vector<Path> paths = {{"scalar", picture::Rgb565Scalar}};
#if defined(__x86_64__)
    paths.push_back({"sse2", picture::Rgb565Sse2});
    if (picture::CpuHasAvx2()) paths.push_back({"avx2", picture::Rgb565Avx2});
#endif
    std::mt19937 random(77);
    unsigned seed = 100;
    for (const auto& size : kSizes) {
        for (int pad : {0, 3}) {
            const Planes planes(size.width, size.height, pad, seed++);
            // pad*2 spare bytes per row are room for pad extra RGB565 pixels, which must keep the
            // 0xC3 fill.
            const int dstStride = size.width * 2 + pad * 2;
            const auto expected = Reference(planes, CHERRY_RGB565, false, dstStride, 0xC3);
            for (const Path& path : paths) {
                std::vector<uint8_t> out(expected.size(), 0xC3);
                path.run(out.data(), dstStride, planes.y.data(), planes.yStride, planes.u.data(),
                         planes.cStride, planes.v.data(), planes.cStride, size.width, size.height);
                ASSERT_EQ(FirstDifference(out, expected, dstStride), "")
                    << path.name << " " << size.width << "x" << size.height << " pad " << pad;
            }
            // The public entry, whichever path it selects, must give the same bytes. Its selected
            // name is printed on failure.
            std::vector<uint8_t> out(expected.size(), 0xC3);
            ConvertYuv420ToRgb565(out.data(), dstStride, planes.y.data(), planes.yStride,
                                  planes.u.data(), planes.cStride, planes.v.data(), planes.cStride,
                                  size.width, size.height);
            ASSERT_EQ(FirstDifference(out, expected, dstStride), "")
                << picture::BestRgb565PathName() << " " << size.width << "x" << size.height;
        }
    }
}

TEST(ConvertYuv420ToRgb565, ExtremeSamplesClampInEveryPath) {
    // Corners of the sample cube, where the terms reach their limits (-259..534 before clamping).
    const int w = 64, h = 2;
    // Seed 5 only fills the buffers. The loops below overwrite every luma and chroma sample, since
    // with pad 0 and height 2 the y plane is 128 bytes and each chroma plane is 32.
    Planes planes(w, h, 0, 5);
    // These sample values include 0, 16, 128, 235 and 255, plus their neighbours.
    const uint8_t corner[] = {0, 1, 15, 16, 17, 127, 128, 129, 235, 254, 255};
    for (int x = 0; x < w; ++x) {
        planes.y[x] = corner[x % 11];
        // Multiplying by 7 mod 11 gives the second row a different order of corners than the
        // first.
        planes.y[w + x] = corner[(x * 7) % 11];
    }
    for (int c = 0; c < w / 2; ++c) {
        planes.u[c] = corner[c % 11];
        // U and V take different corner orders, so many U/V combinations meet many luma values.
        planes.v[c] = corner[(c / 11 + c * 3) % 11];
    }
    const auto expected = Reference(planes, CHERRY_RGB565, false, w * 2, 0);
    std::vector<uint8_t> out(expected.size());
    // With no padding, the strides are w for luma and w/2 for chroma, matching Planes.
    ConvertYuv420ToRgb565(out.data(), w * 2, planes.y.data(), w, planes.u.data(), w / 2,
                          planes.v.data(), w / 2, w, h);
    EXPECT_EQ(FirstDifference(out, expected, w * 2), "");
}

// Frames that ffmpeg decodes from a Sorenson H.263 file go through cherry exactly as the formula
// says.
TEST(Cherry, MatchesTheFormulaOnDecodedFlvFrames) {
    for (const char* size : {"176x144", "320x240"}) {
        const std::string flv = MakeFlv(std::string("picture_") + size + ".flv", 0.6, size, 10, 0);
        ASSERT_FALSE(flv.empty()) << "ffmpeg could not make " << size;
        int status = -1;
        // ffmpeg writes every decoded frame as raw yuv420p to standard output, one frame after
        // another.
        const std::string raw = RunCommand(
            "ffmpeg -nostdin -v error -i '" + flv + "' -f rawvideo -pix_fmt yuv420p -", &status);
        ASSERT_EQ(status, 0);
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(size, "%dx%d", &w, &h), 2);
        // Both sizes are even, so a frame is w*h luma bytes plus two quarter-size chroma planes.
        // For 176x144 that is 38016 bytes.
        const std::size_t frameBytes = std::size_t(w) * h * 3 / 2;
        ASSERT_GT(raw.size(), 0u);
        // A leftover partial frame would mean the frame size assumed above is wrong.
        ASSERT_EQ(raw.size() % frameBytes, 0u);
        for (std::size_t offset = 0; offset < raw.size(); offset += frameBytes) {
            // With pad 0, the plane sizes match the Y, U, V layout of a raw yuv420p frame exactly.
            // The seed's random content is then fully overwritten by the copies.
            Planes planes(w, h, 0, 0);
            const auto* frame = reinterpret_cast<const uint8_t*>(raw.data() + offset);
            std::memcpy(planes.y.data(), frame, planes.y.size());
            std::memcpy(planes.u.data(), frame + planes.y.size(), planes.u.size());
            std::memcpy(planes.v.data(), frame + planes.y.size() + planes.u.size(),
                        planes.v.size());
            for (int mode : {0, 1, 2, 3}) {
                for (bool flip : {false, true}) {
                    // This stride leaves no padding, so every output byte is compared.
                    const int stride = w * BytesPerPixel(mode);
                    ASSERT_EQ(FirstDifference(RunCherry(planes, mode, flip, stride, 0),
                                              Reference(planes, mode, flip, stride, 0), stride),
                              "")
                        << size << " frame " << offset / frameBytes << " mode " << mode << " flip "
                        << flip;
                }
            }
        }
    }
}

// The mapping every scaler must follow.
std::vector<uint16_t> ReferenceScale(const std::vector<uint16_t>& src, int sw, int sh, int dw,
                                     int dh) {
    // Each destination pixel (x, y) takes the source column x*sw/dw and row y*sh/dh, using integer
    // division. Scaling 7x5 to 3x11, x=2 takes column 14/3 = 4 and y=10 takes row 50/11 = 4.
    std::vector<uint16_t> out(std::size_t(dw) * dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            out[std::size_t(y) * dw + x] = src[std::size_t(x) * sw / dw + (y * sh / dh) * sw];
    return out;
}

std::vector<uint16_t> RandomPicture(int w, int h, unsigned seed) {
    std::vector<uint16_t> p(std::size_t(w) * h);
    std::mt19937 random(seed);
    for (auto& px : p) px = uint16_t(random());
    return p;
}

// The scales cover enlarging, shrinking, the same size, odd sizes in both directions, and a
// single-pixel source and destination.
const struct {
    int sw, sh, dw, dh;
} kScales[] = {{176, 144, 352, 288}, {320, 240, 240, 180}, {320, 240, 320, 240}, {7, 5, 3, 11},
               {1, 1, 4, 3},         {352, 288, 1, 1},     {176, 144, 320, 240}};

TEST(Pineapple, FollowsTheNearestNeighbourMapping) {
    unsigned seed = 9;
    for (const auto& s : kScales) {
        const auto src = RandomPicture(s.sw, s.sh, seed++);
        std::vector<uint16_t> dst(std::size_t(s.dw) * s.dh);
        pineapple(dst.data(), s.dw, s.dh, src.data(), s.sw, s.sh);
        EXPECT_EQ(dst, ReferenceScale(src, s.sw, s.sh, s.dw, s.dh))
            << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh;
    }
}

// With an exact doubling, x*176/352 is x/2, so every source pixel fills a 2x2 block, and at the
// same size the mapping is the identity.
TEST(Pineapple, DoublingRepeatsEachPixelInATwoByTwoBlockAndSameSizeCopies) {
    const auto src = RandomPicture(176, 144, 3);
    std::vector<uint16_t> big(352 * 288);
    pineapple(big.data(), 352, 288, src.data(), 176, 144);
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 352; ++x)
            ASSERT_EQ(big[y * 352 + x], src[(y / 2) * 176 + x / 2]) << x << "," << y;
    std::vector<uint16_t> same(176 * 144);
    pineapple(same.data(), 176, 144, src.data(), 176, 144);
    EXPECT_EQ(same, src);
}

TEST(ScaleTable, ApplyFollowsTheMappingAndRebuildsWhenSizesChange) {
    ScaleTable table;
    unsigned seed = 21;
    // One table reused across every size: each change of either size must rebuild it.
    for (const auto& s : kScales) {
        const auto src = RandomPicture(s.sw, s.sh, seed++);
        std::vector<uint16_t> dst(std::size_t(s.dw) * s.dh);
        // A return of 0 means the table was built or reused, and the destination was written.
        ASSERT_EQ(table.Apply(dst.data(), s.dw, s.dh, src.data(), s.sw, s.sh), 0);
        EXPECT_EQ(dst, ReferenceScale(src, s.sw, s.sh, s.dw, s.dh))
            << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh;
    }
    // Same destination, smaller source: indices built for the larger source would read past it.
    const auto large = RandomPicture(64, 48, 1);
    const auto small = RandomPicture(16, 12, 2);
    std::vector<uint16_t> dst(32 * 24);
    ASSERT_EQ(table.Apply(dst.data(), 32, 24, large.data(), 64, 48), 0);
    EXPECT_EQ(dst, ReferenceScale(large, 64, 48, 32, 24));
    ASSERT_EQ(table.Apply(dst.data(), 32, 24, small.data(), 16, 12), 0);
    EXPECT_EQ(dst, ReferenceScale(small, 16, 12, 32, 24));
}

TEST(ScaleTable, IndicesLiveInTheTrackerAndFailureIsOutOfMemory) {
    const std::size_t before = TrackedBlockCount();
    {
        ScaleTable table;
        // Whatever its size, a built table holds exactly one tracked block.
        ASSERT_EQ(table.Rebuild(240, 180, 320, 240), 0);
        EXPECT_EQ(TrackedBlockCount(), before + 1);
        // Rebuilding at another size releases the old block before holding the new one, so the
        // count stays one above the start.
        ASSERT_EQ(table.Rebuild(120, 90, 320, 240), 0);
        EXPECT_EQ(TrackedBlockCount(), before + 1);  // the old table was released

        // 2^40 indices do not fit in memory.
        EXPECT_EQ(table.Rebuild(1 << 20, 1 << 20, 320, 240), ERR_OUT_OF_MEMORY);
        EXPECT_EQ(TrackedBlockCount(), before);
        uint16_t tiny[4] = {};
        const uint16_t src[4] = {1, 2, 3, 4};
        // Apply also reports the allocation failure for the oversized destination.
        EXPECT_EQ(table.Apply(tiny, 1 << 20, 1 << 20, src, 2, 2), ERR_OUT_OF_MEMORY);
        // A later apply at a sensible size recovers.
        EXPECT_EQ(table.Apply(tiny, 2, 2, src, 2, 2), 0);
        // A same-size scale is a copy, so the last pixel is src[3].
        EXPECT_EQ(tiny[3], 4);
    }
    // Once the table goes out of scope, the tracked count is back at its starting value.
    EXPECT_EQ(TrackedBlockCount(), before);
}

}  // namespace
