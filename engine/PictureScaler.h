// Turns a decoded libavcodec picture (any pixel format the decoders give, 8 or 10 bits, 4:2:0,
// 4:2:2 or 4:4:4) into the renderer's area: scaled to fit while keeping its display aspect (the
// stream's sample aspect ratio), centred, with black bars on the two sides it does not fill.
// Playback thread only.
//
// Contracts:
// - Scale writes exactly areaWidth * areaHeight pixels, rows of areaWidth * bytesPerPixel bytes,
//   into `out` (sized by the caller from the area): 16 bits is RGB565, 32 bits one native-endian
//   word 0x00RRGGBB per pixel.
// - The colour matrix is the picture's; when the stream leaves it unstated, BT.709 for HD pictures
//   (taller than 576 rows or wider than 1024 columns) and BT.601 below. Limited or full range as
//   the picture says (limited when unstated).
// - Pictures larger than PICTURE_MAX_WIDTH x PICTURE_MAX_HEIGHT in area (or wider/taller than
//   PICTURE_MAX_WIDTH) are refused with ERR_TOO_LARGE and ErrorText; nothing is written.
// - The conversion context is kept while source and area stay the same.
#pragma once

#include <cstdint>
#include <string>

#include "base/crtdbg.h"

struct AVFrame;
struct SwsContext;

constexpr int PICTURE_MAX_WIDTH = 4096;
constexpr int PICTURE_MAX_HEIGHT = 2304;

// Where a picture of `width` x `height` with sample aspect sarNum:sarDen lands in an area:
// the largest rectangle of its display aspect that fits, centred. A missing or absurd aspect counts
// as square pixels.
struct PicturePlacement {
    int x = 0, y = 0, width = 0, height = 0;
};
PicturePlacement PlacePicture(int width, int height, int sarNum, int sarDen, int areaWidth,
                              int areaHeight);

class CPictureScaler : public TrackedObject {
  public:
    CPictureScaler() = default;
    ~CPictureScaler();
    CPictureScaler(const CPictureScaler&) = delete;
    CPictureScaler& operator=(const CPictureScaler&) = delete;

    // True when a picture of this size is within the limits above.
    static bool Accepts(int width, int height);
    // Why a picture of this size is refused, for the user.
    static std::string TooLargeText(int width, int height);

    // 0; ERR_TOO_LARGE (picture over the limits, ErrorText says so), ERR_NO_OUTPUT (an area or
    // picture without pixels, a depth other than 16 or 32, or a format libswscale cannot read).
    int Scale(const AVFrame* picture, uint8_t* out, int areaWidth, int areaHeight,
              int bitsPerPixel);
    const std::string& ErrorText() const { return error_; }

  private:
    // Makes (or keeps) the context for this source and placement; false if libswscale refused.
    bool Prepare(const AVFrame* picture, const PicturePlacement& place, int bitsPerPixel);
    static void ClearPadding(uint8_t* picture, int stride, const PicturePlacement& place);
    void FillBars(uint8_t* out, int areaWidth, int areaHeight, int bytesPerPixel,
                  const PicturePlacement& place);

    SwsContext* context_ = nullptr;
    // What context_ was made for.
    int srcWidth_ = 0, srcHeight_ = 0, srcFormat_ = -1, colorspace_ = -1, range_ = -1;
    int dstWidth_ = 0, dstHeight_ = 0, dstBits_ = 0;
    std::string error_;
};
