// Planar YUV 4:2:0 to packed RGB conversion and nearest-neighbour scaling of 16-bit pictures.
#pragma once

#include <cstdint>

#include "base/crtdbg.h"

enum CherryMode : int { CHERRY_RGB32 = 0, CHERRY_BGR24 = 1, CHERRY_RGB565 = 2, CHERRY_RGB555 = 3 };

extern "C" {
// Converts a width x height picture; strides in bytes; u and v are the half-size chroma planes
// (odd sizes round up); flip writes bottom-up. Odd sizes are clipped: nothing outside the picture
// is read or written. Modes: CherryMode; any other value gives RGB555.
void cherry(uint8_t* dst, int dstStride, const uint8_t* y, int yStride, const uint8_t* u,
            int uStride, const uint8_t* v, int vStride, int width, int height, int mode, int flip);
// Nearest-neighbour scaling of 16-bit pixels; rows of dst are packed.
void pineapple(uint16_t* dst, int dstWidth, int dstHeight, const uint16_t* src, int srcWidth,
               int srcHeight);
}

// The RGB565 path used by the video decoder (dstStride = width * 2, no flip); best implementation
// for this processor.
void ConvertYuv420ToRgb565(uint8_t* dst, int dstStride, const uint8_t* y, int yStride,
                           const uint8_t* u, int uStride, const uint8_t* v, int vStride, int width,
                           int height);

// Source index per destination pixel, rebuilt when the sizes change.
class ScaleTable {
  public:
    ScaleTable() = default;
    ~ScaleTable();
    ScaleTable(const ScaleTable&) = delete;
    ScaleTable& operator=(const ScaleTable&) = delete;

    // 0 or ERR_OUT_OF_MEMORY (also for sizes that are not positive). The indices are tracked
    // blocks.
    int Rebuild(int dstWidth, int dstHeight, int srcWidth, int srcHeight);
    // Rebuilds if the destination or the source size differs from the last build, so indices never
    // reach past the source; 0 or the rebuild's error.
    int Apply(uint16_t* dst, int dstWidth, int dstHeight, const uint16_t* src, int srcWidth,
              int srcHeight);

  private:
    uint32_t* indices_ = nullptr;
    int dstWidth_ = 0, dstHeight_ = 0, srcWidth_ = 0, srcHeight_ = 0;
};
