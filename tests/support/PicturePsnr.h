// Comparing a displayed picture with ffmpeg's own scaling of the same source picture: RGB24
// pictures, PPM files (what --video=frames:DIR writes) and the PSNR between two pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, rows top to bottom

    bool Empty() const { return rgb.empty(); }
    // The part at (x, y) of `w` x `h` pixels; empty if it does not lie inside.
    RgbPicture Crop(int x, int y, int w, int h) const;
};

// A binary PPM (P6, maxval 255). Empty when the file is missing or not such a PPM.
RgbPicture ReadPpm(const std::string& path);

// PSNR in dB over all samples of two pictures of the same size; infinity when they are equal,
// NaN when the sizes differ or the pictures are empty.
double Psnr(const RgbPicture& a, const RgbPicture& b);

// Picture number `index` (in decoding output order, from 0) of `media`, scaled by ffmpeg to
// `width` x `height` with its bicubic scaler; made once under the test-media folder.
// `scaleOptions` are added to the scale filter's options (e.g. ":in_color_matrix=bt709").
RgbPicture FfmpegScaledPicture(const std::string& media, int index, int width, int height,
                               const std::string& scaleOptions = "");
