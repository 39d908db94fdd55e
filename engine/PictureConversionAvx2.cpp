// AVX2 RGB565 path: 32 pixels of a row pair per step, bit-exact to the scalar formula (same term
// arithmetic as the SSE2 path). Compiled for AVX2 by attribute only, and called only after the
// processor was checked, so the rest of the program keeps the baseline instruction set.
#if defined(__x86_64__)

#include <immintrin.h>

#include "engine/PictureConversionPaths.h"

#define QZ_AVX2 __attribute__((target("avx2")))

namespace picture {
namespace {

QZ_AVX2 inline __m256i LumaTerm(__m128i sixteen) {
    const __m128i ys = _mm_subs_epu8(sixteen, _mm_set1_epi8(16));
    return _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_cvtepu8_epi16(ys), 3),
                              _mm256_set1_epi16(9539));
}

struct ChromaPair {
    __m256i low, high;  // terms for pixels 0-15 and 16-31, each repeated for its column pair
};

QZ_AVX2 inline ChromaPair Repeat(__m256i terms) {
    // Within each 128-bit lane: [c0 c0 c1 c1 ...]; then put the lanes in picture order.
    const __m256i a = _mm256_unpacklo_epi16(terms, terms);
    const __m256i b = _mm256_unpackhi_epi16(terms, terms);
    return {_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31)};
}

// 32 pixels. Saturating packs to bytes do the clamping; the bytes come out lane-interleaved
// ([0-7 16-23 | 8-15 24-31]), which the final byte unpacking puts back in picture order.
QZ_AVX2 inline void StoreRow(uint8_t* dst, const uint8_t* y, const ChromaPair& red,
                             const ChromaPair& green, const ChromaPair& blue) {
    const __m256i yLow = LumaTerm(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
    const __m256i yHigh = LumaTerm(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 16)));
    const __m256i r =
        _mm256_packus_epi16(_mm256_add_epi16(yLow, red.low), _mm256_add_epi16(yHigh, red.high));
    const __m256i g =
        _mm256_packus_epi16(_mm256_add_epi16(yLow, green.low), _mm256_add_epi16(yHigh, green.high));
    const __m256i b =
        _mm256_packus_epi16(_mm256_add_epi16(yLow, blue.low), _mm256_add_epi16(yHigh, blue.high));
    // High byte: RRRRRGGG; low byte: GGGBBBBB. 16-bit shifts carry across bytes, hence the masks.
    const __m256i high =
        _mm256_or_si256(_mm256_and_si256(r, _mm256_set1_epi8(char(0xF8))),
                        _mm256_and_si256(_mm256_srli_epi16(g, 5), _mm256_set1_epi8(0x07)));
    const __m256i low =
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(g, 3), _mm256_set1_epi8(char(0xE0))),
                        _mm256_and_si256(_mm256_srli_epi16(b, 3), _mm256_set1_epi8(0x1F)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_unpacklo_epi8(low, high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_unpackhi_epi8(low, high));
}

QZ_AVX2 inline __m256i ChromaSamples(const uint8_t* p) {
    const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_slli_epi16(_mm256_sub_epi16(c, _mm256_set1_epi16(128)), 3);
}

}  // namespace

QZ_AVX2 void Rgb565Avx2(uint8_t* dst, std::ptrdiff_t dstStride, const uint8_t* y,
                        std::ptrdiff_t yStride, const uint8_t* u, std::ptrdiff_t uStride,
                        const uint8_t* v, std::ptrdiff_t vStride, int width, int height) {
    if (width < 32) {
        Rgb565Sse2(dst, dstStride, y, yStride, u, uStride, v, vStride, width, height);
        return;
    }
    // The last step ends at the last whole column pair, overlapping the one before it; only a last
    // odd column is left to the scalar path.
    const int lastStep = (width - 32) & ~1;
    for (int row = 0; row < height; row += 2) {
        uint8_t* top = dst + row * dstStride;
        uint8_t* bottom = row + 1 < height ? top + dstStride : nullptr;
        const uint8_t* yTop = y + row * yStride;
        const uint8_t* yBottom = yTop + yStride;
        const uint8_t* uRow = u + (row / 2) * uStride;
        const uint8_t* vRow = v + (row / 2) * vStride;
        for (int x = 0;; x += 32) {
            if (x > lastStep) x = lastStep;
            const __m256i cb = ChromaSamples(uRow + x / 2);
            const __m256i cr = ChromaSamples(vRow + x / 2);
            const ChromaPair red = Repeat(_mm256_mulhi_epi16(cr, _mm256_set1_epi16(13075)));
            const ChromaPair green =
                Repeat(_mm256_add_epi16(_mm256_mulhi_epi16(cb, _mm256_set1_epi16(-3209)),
                                        _mm256_mulhi_epi16(cr, _mm256_set1_epi16(-6614))));
            const ChromaPair blue = Repeat(_mm256_mulhi_epi16(cb, _mm256_set1_epi16(16525)));
            StoreRow(top + x * 2, yTop + x, red, green, blue);
            if (bottom) StoreRow(bottom + x * 2, yBottom + x, red, green, blue);
            if (x == lastStep) break;
        }
        Rgb565ScalarColumns(top, bottom, yTop, bottom ? yBottom : nullptr, uRow, vRow,
                            lastStep + 32, width);
    }
}

bool CpuHasAvx2() {
    static const bool hasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return hasAvx2;
}

}  // namespace picture

#endif
