/*
 * Turns a decoded frame into pixels of a caller's RGB area. Scale checks the size limits, then
 * PlacePicture picks the centred rectangle that keeps the display aspect. Prepare keeps or
 * rebuilds the libswscale context, keyed on source size, format, matrix, range, target size and
 * depth. FillBars blacks out everything outside the rectangle, and sws_scale writes into the
 * rectangle using the area's full row stride. For 32 bits the padding byte is cleared afterwards.
 */
#include "engine/PictureScaler.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "stream/PlayerError.h"

namespace {

// Heights and widths above these are HD: streams that leave the matrix unstated were made with
// BT.709 there, and with BT.601 at standard definition.
constexpr int kStandardMaxHeight = 576;
constexpr int kStandardMaxWidth = 1024;

// A stated matrix maps directly; anything else falls back by size. For example, 1280x720 gets
// BT.709 because 720 > 576, while 1024x576 gets BT.601 because neither limit is exceeded.
int SwsColorspace(const AVFrame* picture) {
    switch (picture->colorspace) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return SWS_CS_ITU601;
        default:
            return picture->height > kStandardMaxHeight || picture->width > kStandardMaxWidth
                       ? SWS_CS_ITU709
                       : SWS_CS_ITU601;
    }
}

// Full range comes either from the frame's stated range or from the YUVJ formats; an unspecified
// range counts as limited.
bool FullRange(const AVFrame* picture) {
    if (picture->color_range == AVCOL_RANGE_JPEG) return true;
    switch (picture->format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
            return true;
        default:
            return false;
    }
}

AVPixelFormat OutputFormat(int bitsPerPixel) {
    // 0RGB32 is one native-endian word 0x??RRGGBB; RGB565 the native 16-bit word.
    return bitsPerPixel == 32 ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_RGB565;
}

}  // namespace

// Compares display aspect with area aspect by cross-multiplying in 64 bits, then rounds the other
// side to nearest. Example: 720x576 with SAR 16:15 in 1280x720 gives display 11520:8640. Since
// 11520*720 < 1280*8640, height is bound to 720, width = (720*11520+4320)/8640 = 960, x = 160, y =
// 0.
PicturePlacement PlacePicture(int width, int height, int sarNum, int sarDen, int areaWidth,
                              int areaHeight) {
    PicturePlacement place;
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return place;
    // A pixel more than 8 times wider than tall (or the reverse) is no real stream's.
    if (sarNum <= 0 || sarDen <= 0 || sarNum > 8 * sarDen || sarDen > 8 * sarNum)
        sarNum = sarDen = 1;
    const int64_t displayWidth = int64_t{width} * sarNum;
    const int64_t displayHeight = int64_t{height} * sarDen;
    // Equal aspects take this branch, so an exact fit fills the whole area.
    if (displayWidth * areaHeight >= int64_t{areaWidth} * displayHeight) {
        place.width = areaWidth;
        place.height = static_cast<int>((int64_t{areaWidth} * displayHeight + displayWidth / 2) /
                                        displayWidth);
    } else {
        place.height = areaHeight;
        place.width = static_cast<int>((int64_t{areaHeight} * displayWidth + displayHeight / 2) /
                                       displayHeight);
    }
    // Extreme aspects can round a side to 0; a minimum of 1 keeps the rectangle drawable.
    if (place.width < 1) place.width = 1;
    if (place.height < 1) place.height = 1;
    place.x = (areaWidth - place.width) / 2;
    place.y = (areaHeight - place.height) / 2;
    return place;
}

CPictureScaler::~CPictureScaler() { sws_freeContext(context_); }

// Height is limited only through the area product: 4096x2304 passes, while 4097x1 fails on width.
bool CPictureScaler::Accepts(int width, int height) {
    return width > 0 && height > 0 && width <= PICTURE_MAX_WIDTH &&
           int64_t{width} * height <= int64_t{PICTURE_MAX_WIDTH} * PICTURE_MAX_HEIGHT;
}

std::string CPictureScaler::TooLargeText(int width, int height) {
    return "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
           "; this player shows pictures up to " + std::to_string(PICTURE_MAX_WIDTH) +
           " wide and " + std::to_string(PICTURE_MAX_WIDTH) + "x" +
           std::to_string(PICTURE_MAX_HEIGHT) + " pixels in all";
}

bool CPictureScaler::Prepare(const AVFrame* picture, const PicturePlacement& place,
                             int bitsPerPixel) {
    const int colorspace = SwsColorspace(picture);
    const int range = FullRange(picture) ? 1 : 0;
    // Every key field must match; any change, including window size or depth, rebuilds the
    // context.
    if (context_ && srcWidth_ == picture->width && srcHeight_ == picture->height &&
        srcFormat_ == picture->format && colorspace_ == colorspace && range_ == range &&
        dstWidth_ == place.width && dstHeight_ == place.height && dstBits_ == bitsPerPixel)
        return true;
    sws_freeContext(context_);
    context_ = sws_getContext(
        picture->width, picture->height, static_cast<AVPixelFormat>(picture->format), place.width,
        place.height, OutputFormat(bitsPerPixel), SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!context_) {
        // With context_ null the early return cannot be taken, so the next call tries again.
        srcFormat_ = -1;
        return false;
    }
    // RGB sources (screen video) have no matrix: libswscale then ignores this.
    sws_setColorspaceDetails(context_, sws_getCoefficients(colorspace), range,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // The key is recorded only after a successful build.
    srcWidth_ = picture->width;
    srcHeight_ = picture->height;
    srcFormat_ = picture->format;
    colorspace_ = colorspace;
    range_ = range;
    dstWidth_ = place.width;
    dstHeight_ = place.height;
    dstBits_ = bitsPerPixel;
    return true;
}

// libswscale fills the padding byte of 0RGB32 like an alpha channel (0xFF); the screen's format
// has it zero.
void CPictureScaler::ClearPadding(uint8_t* picture, int stride, const PicturePlacement& place) {
    // Only the placed rectangle is touched, row by row through the stride; the bars are already
    // zero.
    for (int row = 0; row < place.height; ++row) {
        auto* line = reinterpret_cast<uint32_t*>(picture + size_t(stride) * row);
        for (int column = 0; column < place.width; ++column) line[column] &= 0x00FFFFFFu;
    }
}

// Clears rows above and below the rectangle, then the left and right margins of its rows. Example:
// area 1280 wide at 4 bytes, x 160, width 960 gives stride 5120 with 640-byte margins on each
// side. With x 0 and full width, the row loop is skipped.
void CPictureScaler::FillBars(uint8_t* out, int areaWidth, int areaHeight, int bytesPerPixel,
                              const PicturePlacement& place) {
    // Black is all-zero bits in both formats.
    const size_t stride = size_t(areaWidth) * bytesPerPixel;
    std::memset(out, 0, stride * place.y);
    const int below = place.y + place.height;
    std::memset(out + stride * below, 0, stride * (areaHeight - below));
    const size_t left = size_t(place.x) * bytesPerPixel;
    const size_t right = size_t(areaWidth - place.x - place.width) * bytesPerPixel;
    if (left == 0 && right == 0) return;
    for (int row = place.y; row < below; ++row) {
        uint8_t* line = out + stride * row;
        std::memset(line, 0, left);
        std::memset(line + stride - right, 0, right);
    }
}

int CPictureScaler::Scale(const AVFrame* picture, uint8_t* out, int areaWidth, int areaHeight,
                          int bitsPerPixel) {
    // Cleared on every call, so ErrorText describes only the latest result.
    error_.clear();
    if (!picture || !out || areaWidth <= 0 || areaHeight <= 0 ||
        (bitsPerPixel != 16 && bitsPerPixel != 32))
        return ERR_NO_OUTPUT;
    if (!Accepts(picture->width, picture->height)) {
        error_ = TooLargeText(picture->width, picture->height);
        return ERR_TOO_LARGE;
    }
    const PicturePlacement place =
        PlacePicture(picture->width, picture->height, picture->sample_aspect_ratio.num,
                     picture->sample_aspect_ratio.den, areaWidth, areaHeight);
    if (!Prepare(picture, place, bitsPerPixel)) return ERR_NO_OUTPUT;
    const int bytesPerPixel = bitsPerPixel / 8;
    // Bars are written before scaling, so a later failure still leaves them in the buffer.
    FillBars(out, areaWidth, areaHeight, bytesPerPixel, place);
    const int stride = areaWidth * bytesPerPixel;
    // Points at the rectangle's top-left pixel; packed RGB uses only plane 0.
    uint8_t* const dst[4] = {out + size_t(stride) * place.y + size_t(place.x) * bytesPerPixel,
                             nullptr, nullptr, nullptr};
    const int dstStride[4] = {stride, 0, 0, 0};
    // The whole source is passed as one slice; the return value is the number of output rows
    // written.
    const int rows =
        sws_scale(context_, picture->data, picture->linesize, 0, picture->height, dst, dstStride);
    if (rows != place.height) return ERR_NO_OUTPUT;
    if (bitsPerPixel == 32) ClearPadding(dst[0], stride, place);
    return 0;
}
