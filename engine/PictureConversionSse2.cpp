// SSE2 RGB565 path: 16 pixels of a row pair per step, bit-exact to the scalar formula. Each term
// (c * x) >> 13 is formed as the high half of (x << 3) * c, which is the same floor division.
#if defined(__x86_64__)

#include <emmintrin.h>

#include "engine/PictureConversionPaths.h"

namespace picture {
namespace {

// Sixteen luma samples: max(0, y - 16) * 9539 >> 13 as two vectors of eight.
inline void LumaTerms(const uint8_t* y, __m128i* low, __m128i* high) {
    const __m128i ys =
        _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), _mm_set1_epi8(16));
    const __m128i zero = _mm_setzero_si128();
    const __m128i luma = _mm_set1_epi16(9539);
    *low = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(ys, zero), 3), luma);
    *high = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(ys, zero), 3), luma);
}

// Sixteen pixels. Saturating packs to bytes do the clamping.
inline void StoreRow(uint8_t* dst, const uint8_t* y, __m128i redLow, __m128i redHigh,
                     __m128i greenLow, __m128i greenHigh, __m128i blueLow, __m128i blueHigh) {
    __m128i yLow, yHigh;
    LumaTerms(y, &yLow, &yHigh);
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(yLow, redLow), _mm_add_epi16(yHigh, redHigh));
    const __m128i g =
        _mm_packus_epi16(_mm_add_epi16(yLow, greenLow), _mm_add_epi16(yHigh, greenHigh));
    const __m128i b =
        _mm_packus_epi16(_mm_add_epi16(yLow, blueLow), _mm_add_epi16(yHigh, blueHigh));
    // High byte: RRRRRGGG; low byte: GGGBBBBB. 16-bit shifts carry across bytes, hence the masks.
    const __m128i high = _mm_or_si128(_mm_and_si128(r, _mm_set1_epi8(char(0xF8))),
                                      _mm_and_si128(_mm_srli_epi16(g, 5), _mm_set1_epi8(0x07)));
    const __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(g, 3), _mm_set1_epi8(char(0xE0))),
                                     _mm_and_si128(_mm_srli_epi16(b, 3), _mm_set1_epi8(0x1F)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi8(low, high));
}

}  // namespace

void Rgb565Sse2(uint8_t* dst, std::ptrdiff_t dstStride, const uint8_t* y, std::ptrdiff_t yStride,
                const uint8_t* u, std::ptrdiff_t uStride, const uint8_t* v, std::ptrdiff_t vStride,
                int width, int height) {
    if (width < 16) {
        Rgb565Scalar(dst, dstStride, y, yStride, u, uStride, v, vStride, width, height);
        return;
    }
    // The last step ends at the last whole column pair, overlapping the one before it; only a last
    // odd column is left to the scalar path.
    const int lastStep = (width - 16) & ~1;
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    for (int row = 0; row < height; row += 2) {
        uint8_t* top = dst + row * dstStride;
        uint8_t* bottom = row + 1 < height ? top + dstStride : nullptr;
        const uint8_t* yTop = y + row * yStride;
        const uint8_t* yBottom = yTop + yStride;
        const uint8_t* uRow = u + (row / 2) * uStride;
        const uint8_t* vRow = v + (row / 2) * vStride;
        for (int x = 0;; x += 16) {
            if (x > lastStep) x = lastStep;
            const __m128i cb = _mm_slli_epi16(
                _mm_sub_epi16(
                    _mm_unpacklo_epi8(
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(uRow + x / 2)), zero),
                    bias),
                3);
            const __m128i cr = _mm_slli_epi16(
                _mm_sub_epi16(
                    _mm_unpacklo_epi8(
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vRow + x / 2)), zero),
                    bias),
                3);
            const __m128i red = _mm_mulhi_epi16(cr, _mm_set1_epi16(13075));
            const __m128i green = _mm_add_epi16(_mm_mulhi_epi16(cb, _mm_set1_epi16(-3209)),
                                                _mm_mulhi_epi16(cr, _mm_set1_epi16(-6614)));
            const __m128i blue = _mm_mulhi_epi16(cb, _mm_set1_epi16(16525));
            // One chroma term per column pair.
            const __m128i redLow = _mm_unpacklo_epi16(red, red);
            const __m128i redHigh = _mm_unpackhi_epi16(red, red);
            const __m128i greenLow = _mm_unpacklo_epi16(green, green);
            const __m128i greenHigh = _mm_unpackhi_epi16(green, green);
            const __m128i blueLow = _mm_unpacklo_epi16(blue, blue);
            const __m128i blueHigh = _mm_unpackhi_epi16(blue, blue);
            StoreRow(top + x * 2, yTop + x, redLow, redHigh, greenLow, greenHigh, blueLow,
                     blueHigh);
            if (bottom)
                StoreRow(bottom + x * 2, yBottom + x, redLow, redHigh, greenLow, greenHigh, blueLow,
                         blueHigh);
            if (x == lastStep) break;
        }
        Rgb565ScalarColumns(top, bottom, yTop, bottom ? yBottom : nullptr, uRow, vRow,
                            lastStep + 16, width);
    }
}

}  // namespace picture

#endif
