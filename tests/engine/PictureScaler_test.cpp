// The conversion of decoded pictures into the display area: placement by display aspect, black
// bars, the colour matrix (stated, or BT.709 for unstated HD), 10-bit and 4:2:2 sources, both
// output depths and the size limit.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <memory>
#include <vector>

#include "engine/PictureScaler.h"
#include "stream/PlayerError.h"

namespace {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// A picture of one colour (8-bit code values; 10-bit formats get them times four).
Frame UniformPicture(int width, int height, AVPixelFormat format, int y, int cb, int cr,
                     AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED) {
    Frame frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = format;
    frame->colorspace = colorspace;
    if (av_frame_get_buffer(frame.get(), 0) != 0) return nullptr;
    const bool tenBit = format == AV_PIX_FMT_YUV420P10LE || format == AV_PIX_FMT_YUV422P10LE;
    const int chromaRows = format == AV_PIX_FMT_YUV422P || format == AV_PIX_FMT_YUV422P10LE
                               ? height
                               : (height + 1) / 2;
    const int chromaColumns = (width + 1) / 2;
    const int values[3] = {y, cb, cr};
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : chromaRows;
        const int columns = plane == 0 ? width : chromaColumns;
        for (int row = 0; row < rows; ++row) {
            uint8_t* line = frame->data[plane] + size_t(frame->linesize[plane]) * row;
            for (int column = 0; column < columns; ++column) {
                if (tenBit)
                    reinterpret_cast<uint16_t*>(line)[column] = uint16_t(values[plane] * 4);
                else
                    line[column] = uint8_t(values[plane]);
            }
        }
    }
    return frame;
}

// A colour whose green differs by about 29 levels between the two matrices (the checks allow 6:
// libswscale's fixed-point paths differ by a few levels between depths).
constexpr int kY = 120, kCb = 128, kCr = 230;
constexpr int kGreenBt601 = 38, kGreenBt709 = 67;

uint32_t CentrePixel(const std::vector<uint32_t>& area, int width, int height) {
    return area[size_t(height / 2) * width + width / 2];
}

TEST(PictureScalerTest, PlacementKeepsTheDisplayAspect) {
    const struct {
        int width, height, sarNum, sarDen, areaWidth, areaHeight;
        PicturePlacement expected;
    } cases[] = {
        {320, 240, 1, 1, 320, 240, {0, 0, 320, 240}},      // fills
        {1280, 720, 1, 1, 320, 240, {0, 30, 320, 180}},    // 16:9 letterboxed in 4:3
        {320, 240, 1, 1, 640, 360, {80, 0, 480, 360}},     // 4:3 pillarboxed in 16:9
        {720, 576, 64, 45, 320, 240, {0, 30, 320, 180}},   // anamorphic PAL is 16:9
        {720, 576, 16, 15, 320, 240, {0, 0, 320, 240}},    // PAL 4:3
        {640, 480, 0, 0, 320, 240, {0, 0, 320, 240}},      // unstated: square
        {640, 480, 100, 1, 320, 240, {0, 0, 320, 240}},    // absurd: square
        {1920, 1080, 1, 1, 480, 640, {0, 185, 480, 270}},  // the portrait window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " sar " << c.sarNum << ":" << c.sarDen
                     << " in " << c.areaWidth << "x" << c.areaHeight);
        const PicturePlacement place =
            PlacePicture(c.width, c.height, c.sarNum, c.sarDen, c.areaWidth, c.areaHeight);
        EXPECT_EQ(place.x, c.expected.x);
        EXPECT_EQ(place.y, c.expected.y);
        EXPECT_EQ(place.width, c.expected.width);
        EXPECT_EQ(place.height, c.expected.height);
    }
}

// The matrix is the stream's; unstated, BT.709 from HD up and BT.601 below; 10-bit and 4:2:2
// sources give the same colours as 8-bit 4:2:0.
TEST(PictureScalerTest, ColoursFollowTheMatrixAndAnyDepthOrSubsampling) {
    const struct {
        const char* name;
        int width, height;
        AVPixelFormat format;
        AVColorSpace colorspace;
        int green;
    } cases[] = {
        {"SD unstated", 320, 240, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, kGreenBt601},
        {"HD unstated", 1280, 720, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, kGreenBt709},
        {"wide unstated", 1280, 544, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, kGreenBt709},
        {"SD stated 709", 320, 240, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, kGreenBt709},
        {"HD stated 601", 1280, 720, AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, kGreenBt601},
        {"10-bit 4:2:0 HD", 1280, 720, AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_UNSPECIFIED, kGreenBt709},
        {"4:2:2 SD", 320, 240, AV_PIX_FMT_YUV422P, AVCOL_SPC_UNSPECIFIED, kGreenBt601},
        {"10-bit 4:2:2 HD", 1920, 1080, AV_PIX_FMT_YUV422P10LE, AVCOL_SPC_BT709, kGreenBt709},
    };
    CPictureScaler scaler;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame picture =
            UniformPicture(c.width, c.height, c.format, kY, kCb, kCr, c.colorspace);
        ASSERT_TRUE(picture);
        std::vector<uint32_t> area(320 * 240, 0xDEADBEEF);
        ASSERT_EQ(
            scaler.Scale(picture.get(), reinterpret_cast<uint8_t*>(area.data()), 320, 240, 32), 0);
        const uint32_t pixel = CentrePixel(area, 320, 240);
        EXPECT_EQ(pixel >> 24, 0u) << std::hex << pixel;
        EXPECT_NEAR(int(pixel >> 16 & 0xFF), 255, 6) << std::hex << pixel;
        EXPECT_NEAR(int(pixel >> 8 & 0xFF), c.green, 6) << std::hex << pixel;
        EXPECT_NEAR(int(pixel & 0xFF), 121, 6) << std::hex << pixel;
    }
}

// A 16:9 picture in a 4:3 area: black above and below, the picture between, every pixel of the
// area written; the same in RGB565.
TEST(PictureScalerTest, LetterboxBarsAreBlackInBothDepths) {
    const Frame picture = UniformPicture(1280, 720, AV_PIX_FMT_YUV420P, 235, 128, 128);
    ASSERT_TRUE(picture);
    CPictureScaler scaler;
    std::vector<uint32_t> area(320 * 240, 0xDEADBEEF);
    ASSERT_EQ(scaler.Scale(picture.get(), reinterpret_cast<uint8_t*>(area.data()), 320, 240, 32),
              0);
    for (int row = 0; row < 240; ++row) {
        const bool bar = row < 30 || row >= 210;
        for (int column = 0; column < 320; ++column) {
            const uint32_t pixel = area[size_t(row) * 320 + column];
            if (bar) {
                ASSERT_EQ(pixel, 0u) << row << "," << column;
            } else {
                // White (the matrix rounds a level or two off), nothing in the top byte.
                ASSERT_EQ(pixel >> 24, 0u) << row << "," << column;
                ASSERT_GE(pixel & 0xFF, 0xFAu) << row << "," << column;
                ASSERT_GE(pixel >> 8 & 0xFF, 0xFAu) << row << "," << column;
                ASSERT_GE(pixel >> 16 & 0xFF, 0xFAu) << row << "," << column;
            }
        }
    }
    std::vector<uint16_t> area16(240 * 320, 0xBEEF);
    ASSERT_EQ(scaler.Scale(picture.get(), reinterpret_cast<uint8_t*>(area16.data()), 240, 320, 16),
              0);
    // 240 wide: the picture is 240x135 from row 92.
    for (int row = 0; row < 320; ++row) {
        const bool bar = row < 92 || row >= 92 + 135;
        const uint16_t pixel = area16[size_t(row) * 240 + 120];
        if (bar)
            ASSERT_EQ(pixel, 0u) << row;
        else
            ASSERT_GE(pixel, 0xFFDFu) << row;  // white within a green step
    }
}

// Over the limits nothing is written and the reason names the size.
TEST(PictureScalerTest, PicturesOverTheLimitsAreRefused) {
    const struct {
        int width, height;
        bool accepted;
    } cases[] = {{4096, 2304, true}, {2304, 4096, true}, {4112, 16, false}, {2048, 4624, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(CPictureScaler::Accepts(c.width, c.height), c.accepted);
    }
    const Frame picture = UniformPicture(4112, 16, AV_PIX_FMT_YUV420P, 120, 128, 128);
    ASSERT_TRUE(picture);
    CPictureScaler scaler;
    std::vector<uint32_t> area(64 * 48, 0xDEADBEEF);
    EXPECT_EQ(scaler.Scale(picture.get(), reinterpret_cast<uint8_t*>(area.data()), 64, 48, 32),
              ERR_TOO_LARGE);
    EXPECT_NE(scaler.ErrorText().find("4112x16"), std::string::npos) << scaler.ErrorText();
    for (uint32_t pixel : area) ASSERT_EQ(pixel, 0xDEADBEEFu);
}

}  // namespace
