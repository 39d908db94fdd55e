/*
 * Converts planar 4:2:0 YUV to RGB32, BGR24, RGB555 or RGB565, and scales 16-bit pictures by
 * nearest neighbour. Every colour mode uses the same 13-bit fixed-point terms. RGB565 reads them
 * from compile-time tables plus a clamp table, and the other modes compute them per pixel; all
 * walk rows in pairs so one chroma sample serves a 2x2 block. cherry picks a writer by mode (or
 * the processor-chosen RGB565 path) and flips by starting at the last row with a negative stride.
 * pineapple computes source indices per pixel, while ScaleTable caches them and rebuilds only when
 * a size changes.
 */
#include "engine/PictureConversion.h"

#include <array>
#include <cstring>

#include "engine/PictureConversionPaths.h"
#include "stream/PipelineInterfaces.h"

namespace {

// 13-bit fixed-point coefficients; each term is shifted on its own before the terms are added.
constexpr int kLuma = 9539;
constexpr int kRedFromCr = 13075;
constexpr int kGreenFromCb = -3209;
constexpr int kGreenFromCr = -6614;
constexpr int kBlueFromCb = 16525;

constexpr int Term(int coefficient, int value) { return (coefficient * value) >> 13; }
// Luma 16 or below gives 0; luma 255 gives (9539 * 239) >> 13 = 278.
constexpr int LumaTerm(int y) { return Term(kLuma, y > 16 ? y - 16 : 0); }

using TermTable = std::array<int32_t, 256>;

// Indexed by the raw byte 0..255, so each entry already has the 16 (luma) or 128 (chroma) removed.
constexpr TermTable MakeLumaTable() {
    TermTable t{};
    for (int i = 0; i < 256; ++i) t[i] = LumaTerm(i);
    return t;
}
constexpr TermTable MakeChromaTable(int coefficient) {
    TermTable t{};
    for (int i = 0; i < 256; ++i) t[i] = Term(coefficient, i - 128);
    return t;
}

// Component sums lie between -259 and 534; a sum c is looked up at c + kClampOffset.
constexpr int kClampOffset = 640;
// Index i holds i - 640 clamped to 0..255. The extreme sums are -259 (luma term 0 plus the blue
// term at Cb 0) and 534 (278 plus the blue term 256 at Cb 255), which index 381 and 1174, inside
// the table.
constexpr std::array<uint16_t, 1280> MakeClampTable() {
    std::array<uint16_t, 1280> t{};
    for (int i = 0; i < 1280; ++i) {
        const int c = i - kClampOffset;
        t[i] = static_cast<uint16_t>(c < 0 ? 0 : c > 255 ? 255 : c);
    }
    return t;
}

constexpr TermTable kLumaTable = MakeLumaTable();
constexpr TermTable kRedFromCrTable = MakeChromaTable(kRedFromCr);
constexpr TermTable kGreenFromCbTable = MakeChromaTable(kGreenFromCb);
constexpr TermTable kGreenFromCrTable = MakeChromaTable(kGreenFromCr);
constexpr TermTable kBlueFromCbTable = MakeChromaTable(kBlueFromCb);
constexpr std::array<uint16_t, 1280> kClampTable = MakeClampTable();

// Red at Cr 255 is (13075 * 127) >> 13 = 1660525 >> 13 = 202.
static_assert(kRedFromCrTable[0] == -205 && kRedFromCrTable[255] == 202);
static_assert(kLumaTable[16] == 0 && kLumaTable[255] == 278 && kLumaTable[0] == 0);
// 16525 * -128 = -2115200, shifted and floored to -259, the lowest sum the clamp table covers.
static_assert(kBlueFromCbTable[0] == -259);

// Used by the computed modes; the RGB565 path clamps through kClampTable instead.
inline int Clamp(int c) { return c < 0 ? 0 : c > 255 ? 255 : c; }

struct Chroma {
    int red, green, blue;
};

// The three terms of one chroma sample, shared by the four pixels of its block; same values the
// tables hold.
inline Chroma ComputeChroma(int u, int v) {
    return {Term(kRedFromCr, v - 128), Term(kGreenFromCb, u - 128) + Term(kGreenFromCr, v - 128),
            Term(kBlueFromCb, u - 128)};
}

// Writers for the computed modes: pixel `x` of the row at `row`.
struct Rgb32Writer {
    static void Put(uint8_t* row, int x, int r, int g, int b) {
        // Stored as a native 32-bit value, so its byte order in memory follows the processor; the
        // top byte is 0.
        const uint32_t pixel = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
        std::memcpy(row + x * 4, &pixel, 4);
    }
};
struct Bgr24Writer {
    static void Put(uint8_t* row, int x, int r, int g, int b) {
        uint8_t* p = row + x * 3;
        // Memory order is blue, green, red.
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
    }
};
struct Rgb555Writer {
    static void Put(uint8_t* row, int x, int r, int g, int b) {
        // The top five bits of each component go to bits 14-10, 9-5 and 4-0; bit 15 stays 0.
        const uint16_t pixel = uint16_t(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | ((b & 0xF8) >> 3));
        std::memcpy(row + x * 2, &pixel, 2);
    }
};

template <class Writer>
inline void PutComputed(uint8_t* row, int x, int luma, const Chroma& c) {
    // Each component adds the luma term to its chroma term before clamping, e.g. 278 + 256 = 534
    // clamps to 255.
    const int yTerm = LumaTerm(luma);
    Writer::Put(row, x, Clamp(yTerm + c.red), Clamp(yTerm + c.green), Clamp(yTerm + c.blue));
}

// Rows in pairs and columns in pairs sharing one chroma sample; a last odd row or column is
// clipped.
template <class Writer>
void ConvertComputed(uint8_t* dst, std::ptrdiff_t dstStride, const uint8_t* y,
                     std::ptrdiff_t yStride, const uint8_t* u, std::ptrdiff_t uStride,
                     const uint8_t* v, std::ptrdiff_t vStride, int width, int height) {
    for (int row = 0; row < height; row += 2) {
        uint8_t* top = dst + row * dstStride;
        // Null on the last row of an odd height, so that row is written alone and yBottom is never
        // read.
        uint8_t* bottom = row + 1 < height ? top + dstStride : nullptr;
        const uint8_t* yTop = y + row * yStride;
        const uint8_t* yBottom = yTop + yStride;
        // Chroma advances once per row pair: rows 4 and 5 both read chroma row 2.
        const uint8_t* uRow = u + (row / 2) * uStride;
        const uint8_t* vRow = v + (row / 2) * vStride;
        for (int x = 0; x < width; x += 2) {
            // Columns x and x + 1 share chroma column x / 2; a last odd column uses it for one
            // pixel only.
            const Chroma c = ComputeChroma(uRow[x / 2], vRow[x / 2]);
            const bool right = x + 1 < width;
            PutComputed<Writer>(top, x, yTop[x], c);
            if (right) PutComputed<Writer>(top, x + 1, yTop[x + 1], c);
            if (bottom) {
                PutComputed<Writer>(bottom, x, yBottom[x], c);
                if (right) PutComputed<Writer>(bottom, x + 1, yBottom[x + 1], c);
            }
        }
    }
}

inline void PutRgb565(uint8_t* row, int x, int luma, int red, int green, int blue) {
    // The clamp offset is added once here, so the chroma terms can be added straight into the
    // kClampTable index.
    const int yTerm = kLumaTable[luma] + kClampOffset;
    // Red lands in bits 15-11, green (six bits) in 10-5, blue in 4-0.
    const uint16_t pixel =
        uint16_t(((kClampTable[yTerm + red] & 0xF8) << 8) |
                 ((kClampTable[yTerm + green] & 0xFC) << 3) | (kClampTable[yTerm + blue] >> 3));
    std::memcpy(row + x * 2, &pixel, 2);
}

}  // namespace

namespace picture {

void Rgb565ScalarColumns(uint8_t* top, uint8_t* bottom, const uint8_t* yTop, const uint8_t* yBottom,
                         const uint8_t* u, const uint8_t* v, int firstColumn, int width) {
    // Whole column pairs without per-pixel checks; a last odd column is clipped.
    const int pairsEnd = width & ~1;
    // firstColumn must be even so x / 2 picks the pair's chroma; e.g. width 7 gives pairs at 0, 2
    // and 4, then column 6 below.
    int x = firstColumn;
    for (; x < pairsEnd; x += 2) {
        const int cu = u[x / 2];
        const int cv = v[x / 2];
        const int red = kRedFromCrTable[cv];
        const int green = kGreenFromCbTable[cu] + kGreenFromCrTable[cv];
        const int blue = kBlueFromCbTable[cu];
        PutRgb565(top, x, yTop[x], red, green, blue);
        PutRgb565(top, x + 1, yTop[x + 1], red, green, blue);
        if (bottom) {
            PutRgb565(bottom, x, yBottom[x], red, green, blue);
            PutRgb565(bottom, x + 1, yBottom[x + 1], red, green, blue);
        }
    }
    // Only for an odd width: the last column uses chroma x / 2 and never reads column x + 1.
    if (x < width) {
        const int cu = u[x / 2];
        const int cv = v[x / 2];
        const int red = kRedFromCrTable[cv];
        const int green = kGreenFromCbTable[cu] + kGreenFromCrTable[cv];
        const int blue = kBlueFromCbTable[cu];
        PutRgb565(top, x, yTop[x], red, green, blue);
        if (bottom) PutRgb565(bottom, x, yBottom[x], red, green, blue);
    }
}

void Rgb565Scalar(uint8_t* dst, std::ptrdiff_t dstStride, const uint8_t* y, std::ptrdiff_t yStride,
                  const uint8_t* u, std::ptrdiff_t uStride, const uint8_t* v,
                  std::ptrdiff_t vStride, int width, int height) {
    // Each row pair passes its two destination rows, two luma rows and the shared chroma rows to
    // the column routine.
    for (int row = 0; row < height; row += 2) {
        uint8_t* top = dst + row * dstStride;
        const bool hasBottom = row + 1 < height;
        const uint8_t* yTop = y + row * yStride;
        // For an odd height the last pair has no bottom row, so both bottom pointers are null.
        Rgb565ScalarColumns(top, hasBottom ? top + dstStride : nullptr, yTop,
                            hasBottom ? yTop + yStride : nullptr, u + (row / 2) * uStride,
                            v + (row / 2) * vStride, 0, width);
    }
}

Rgb565Path BestRgb565Path() {
#if defined(__x86_64__)
    // The processor is checked only on the first call; the static keeps the chosen function
    // afterwards.
    static const Rgb565Path best = CpuHasAvx2() ? Rgb565Avx2 : Rgb565Sse2;
    return best;
#else
    return Rgb565Scalar;
#endif
}

const char* BestRgb565PathName() {
#if defined(__x86_64__)
    // Uses the same check as BestRgb565Path, so the name matches the path in use.
    return CpuHasAvx2() ? "avx2" : "sse2";
#else
    return "scalar";
#endif
}

}  // namespace picture

void ConvertYuv420ToRgb565(uint8_t* dst, int dstStride, const uint8_t* y, int yStride,
                           const uint8_t* u, int uStride, const uint8_t* v, int vStride, int width,
                           int height) {
    // Any null plane or non-positive size writes nothing.
    if (!dst || !y || !u || !v || width <= 0 || height <= 0) return;
    // Strides widen to ptrdiff_t here; rows always run top to bottom.
    picture::BestRgb565Path()(dst, dstStride, y, yStride, u, uStride, v, vStride, width, height);
}

extern "C" void cherry(uint8_t* dst, int dstStride, const uint8_t* y, int yStride, const uint8_t* u,
                       int uStride, const uint8_t* v, int vStride, int width, int height, int mode,
                       int flip) {
    if (!dst || !y || !u || !v || width <= 0 || height <= 0) return;
    // Widened so a negative stride works in the pointer arithmetic of every path.
    std::ptrdiff_t stride = dstStride;
    if (flip) {
        // E.g. height 4, stride 640: dst moves 1920 bytes ahead and rows step back by 640.
        dst += (height - 1) * stride;
        stride = -stride;
    }
    switch (mode) {
        case CHERRY_RGB32:
            ConvertComputed<Rgb32Writer>(dst, stride, y, yStride, u, uStride, v, vStride, width,
                                         height);
            break;
        case CHERRY_BGR24:
            ConvertComputed<Bgr24Writer>(dst, stride, y, yStride, u, uStride, v, vStride, width,
                                         height);
            break;
        // RGB565 uses the processor-chosen path; the other modes use the per-pixel formula.
        case CHERRY_RGB565:
            picture::BestRgb565Path()(dst, stride, y, yStride, u, uStride, v, vStride, width,
                                      height);
            break;
        // Every mode other than the three above, CHERRY_RGB555 included, lands here.
        default:
            ConvertComputed<Rgb555Writer>(dst, stride, y, yStride, u, uStride, v, vStride, width,
                                          height);
            break;
    }
}

extern "C" void pineapple(uint16_t* dst, int dstWidth, int dstHeight, const uint16_t* src,
                          int srcWidth, int srcHeight) {
    if (!dst || !src || dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return;
    for (int y = 0; y < dstHeight; ++y) {
        // Row y reads source row y * srcHeight / dstHeight, truncated; int64_t keeps the product
        // from overflowing int. E.g. 240 rows scaled to 480: destination rows 0 and 1 both read
        // source row 0.
        const uint16_t* srcRow =
            src + std::ptrdiff_t(int64_t(y) * srcHeight / dstHeight) * srcWidth;
        uint16_t* dstRow = dst + std::ptrdiff_t(y) * dstWidth;
        // Columns use the same truncated ratio, so every index stays below srcWidth.
        for (int x = 0; x < dstWidth; ++x) dstRow[x] = srcRow[int64_t(x) * srcWidth / dstWidth];
    }
}

// The destructor frees the tracked indices block.
ScaleTable::~ScaleTable() { TrackedDelete(indices_); }

int ScaleTable::Rebuild(int dstWidth, int dstHeight, int srcWidth, int srcHeight) {
    // Cleared first, so a failed rebuild leaves no table and zero sizes, and the next Apply tries
    // again.
    TrackedDelete(indices_);
    indices_ = nullptr;
    dstWidth_ = dstHeight_ = srcWidth_ = srcHeight_ = 0;
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return ERR_OUT_OF_MEMORY;
    const std::size_t count = std::size_t(dstWidth) * std::size_t(dstHeight);
    // Source indices are 32-bit.
    if (int64_t(srcWidth) * srcHeight > int64_t(UINT32_MAX)) return ERR_OUT_OF_MEMORY;
    // Keeps count * sizeof(uint32_t) from overflowing size_t before allocating.
    if (count > SIZE_MAX / sizeof(uint32_t)) return ERR_OUT_OF_MEMORY;
    auto* indices = static_cast<uint32_t*>(QZ_TRACKED_ALLOC(count * sizeof(uint32_t)));
    if (!indices) return ERR_OUT_OF_MEMORY;
    uint32_t* out = indices;
    for (int y = 0; y < dstHeight; ++y) {
        // The index of the source row's first pixel; each entry adds its truncated column, so
        // every index stays below srcWidth * srcHeight.
        const uint32_t rowBase = uint32_t(int64_t(y) * srcHeight / dstHeight) * uint32_t(srcWidth);
        for (int x = 0; x < dstWidth; ++x)
            *out++ = rowBase + uint32_t(int64_t(x) * srcWidth / dstWidth);
    }
    // Sizes are stored only once the table is complete, so they always describe the indices held.
    indices_ = indices;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    return 0;
}

int ScaleTable::Apply(uint16_t* dst, int dstWidth, int dstHeight, const uint16_t* src, int srcWidth,
                      int srcHeight) {
    // A missing table or any size change forces a rebuild, so a table is never applied to another
    // shape.
    if (!indices_ || dstWidth != dstWidth_ || dstHeight != dstHeight_ || srcWidth != srcWidth_ ||
        srcHeight != srcHeight_) {
        const int error = Rebuild(dstWidth, dstHeight, srcWidth, srcHeight);
        if (error) return error;
    }
    const std::size_t count = std::size_t(dstWidth) * std::size_t(dstHeight);
    // dst is written packed: dstWidth * dstHeight entries in row order.
    for (std::size_t i = 0; i < count; ++i) dst[i] = src[indices_[i]];
    return 0;
}
