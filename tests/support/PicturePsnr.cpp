/*
 * Compares drawn pictures with ffmpeg's scaling of the same source picture. FfmpegScaledPicture
 * has ffmpeg write one selected, scaled picture as a binary PPM under a cache name, once, and
 * reads it back with ReadPpm. The result can then be cropped and passed to Psnr together with a
 * drawn frame read the same way.
 */
#include "support/PicturePsnr.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "support/TestMedia.h"

RgbPicture RgbPicture::Crop(int x, int y, int w, int h) const {
    RgbPicture out;
    // Example: on a 320-wide picture, Crop(300, 0, 30, 10) fails because 300 + 30 > 320, and an
    // empty picture comes back.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height) return out;
    out.width = w;
    out.height = h;
    out.rgb.reserve(size_t(w) * h * 3);
    for (int row = y; row < y + h; ++row) {
        // Pixel (x, row) starts at (row * width + x) * 3; for width 320, row 2 and x 10 that is
        // byte 1950.
        const auto begin = rgb.begin() + (long(row) * width + x) * 3;
        out.rgb.insert(out.rgb.end(), begin, begin + long(w) * 3);
    }
    return out;
}

RgbPicture ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    // maxval must be 255, so each sample is one byte and the body is exactly width * height * 3
    // bytes.
    if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255 ||
        width <= 0 || height <= 0)
        return {};
    in.get();  // the single whitespace after the header
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(size_t(width) * height * 3);
    // A body that is too short gives an empty picture rather than a partly filled one.
    if (!in.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size())))
        return {};
    return picture;
}

double Psnr(const RgbPicture& a, const RgbPicture& b) {
    // Only a is checked for emptiness; a b of a different size fails the size comparisons.
    if (a.Empty() || a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        sum += d * d;
    }
    // Identical pictures have a mean squared error of 0, which would divide by zero below.
    if (sum == 0) return std::numeric_limits<double>::infinity();
    const double mse = sum / double(a.rgb.size());
    // Example: a mean squared error of 1 gives 10 * log10(65025), about 48.13 dB.
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

RgbPicture FfmpegScaledPicture(const std::string& media, int index, int width, int height,
                               const std::string& scaleOptions) {
    // Media name, index, size and a hash of the options go into the file name, so each combination
    // is cached in a separate file.
    const std::string name =
        std::filesystem::path(media).filename().string() + "-" + std::to_string(index) + "-" +
        std::to_string(width) + "x" + std::to_string(height) +
        (scaleOptions.empty() ? "" : "-" + std::to_string(std::hash<std::string>{}(scaleOptions))) +
        ".ppm";
    // select= counts the decoder's output pictures, so B-frame reordering is already undone.
    const std::string path = MakeFileOnce(TestMediaDir(), name, [&](const std::string& tmp) {
        int status = 0;
        // The backslash keeps the comma of eq(n,index) from being read as a separator between
        // filters. -frames:v 1 stops after the selected picture.
        RunCommand("ffmpeg -nostdin -y -loglevel error -i '" + media + "' -vf 'select=eq(n\\," +
                       std::to_string(index) + "),scale=" + std::to_string(width) + ":" +
                       std::to_string(height) + ":flags=bicubic" + scaleOptions +
                       "' -frames:v 1 -pix_fmt rgb24 " + "-f image2 -c:v ppm '" + tmp + "' 2>&1",
                   &status);
        // The file counts as made only when ffmpeg exits with status 0.
        return status == 0;
    });
    // An empty path means the picture could not be made, and an empty picture is returned.
    return path.empty() ? RgbPicture{} : ReadPpm(path);
}
