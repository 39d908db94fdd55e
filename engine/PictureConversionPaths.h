// The interchangeable RGB565 conversion paths behind ConvertYuv420ToRgb565. Each converts a
// width x height picture exactly like the scalar formula; only the speed differs. Exposed so tests
// and benchmarks can pin a path. Odd sizes are clipped: nothing is read or written outside the
// picture and its (width + 1) / 2 x (height + 1) / 2 chroma planes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace picture {

using Rgb565Path = void (*)(uint8_t* dst, std::ptrdiff_t dstStride, const uint8_t* y,
                            std::ptrdiff_t yStride, const uint8_t* u, std::ptrdiff_t uStride,
                            const uint8_t* v, std::ptrdiff_t vStride, int width, int height);

// Table lookups per pixel; every processor.
void Rgb565Scalar(uint8_t* dst, std::ptrdiff_t dstStride, const uint8_t* y, std::ptrdiff_t yStride,
                  const uint8_t* u, std::ptrdiff_t uStride, const uint8_t* v,
                  std::ptrdiff_t vStride, int width, int height);

// The scalar path for the column pairs from `firstColumn` (even) on, of one row pair; `bottom` is
// null when the picture ends after the top row. The SIMD paths finish their rows with it.
void Rgb565ScalarColumns(uint8_t* top, uint8_t* bottom, const uint8_t* yTop, const uint8_t* yBottom,
                         const uint8_t* u, const uint8_t* v, int firstColumn, int width);

#if defined(__x86_64__)
// 16 pixels per step; SSE2 is part of every x86_64 processor.
void Rgb565Sse2(uint8_t* dst, std::ptrdiff_t dstStride, const uint8_t* y, std::ptrdiff_t yStride,
                const uint8_t* u, std::ptrdiff_t uStride, const uint8_t* v, std::ptrdiff_t vStride,
                int width, int height);
// 32 pixels per step; only when CpuHasAvx2().
void Rgb565Avx2(uint8_t* dst, std::ptrdiff_t dstStride, const uint8_t* y, std::ptrdiff_t yStride,
                const uint8_t* u, std::ptrdiff_t uStride, const uint8_t* v, std::ptrdiff_t vStride,
                int width, int height);
bool CpuHasAvx2();
#endif

// The path ConvertYuv420ToRgb565 uses on this processor, and its name ("avx2", "sse2", "scalar").
Rgb565Path BestRgb565Path();
const char* BestRgb565PathName();

}  // namespace picture
