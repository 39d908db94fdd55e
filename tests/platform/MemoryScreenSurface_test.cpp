/*
 * Tests the in-memory screen surface and the video output built on it. A test writes pixels
 * through the addresses and pitches a Lock hands out, in plain, padded and rotated layouts at 16
 * and 32 bits. It then reads them back by logical position, checks the guard for stray writes and
 * reads the frame images written on drawn unlocks. Temporary folders hold those images and are
 * removed with the folder object. The last test installs a MemoryVideoOutput as the global screen,
 * draws through CDirectDrawRenderer, and checks the screen and the written images once it is gone.
 */
#include "platform/memory/MemoryScreenSurface.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/VideoRenderer.h"
#include "platform/memory/MemoryVideoOutput.h"

namespace {

namespace fs = std::filesystem;

// The byte address is pixels + y * pitch + x * xPitch. Either pitch may be negative in a rotated
// layout, so both products are taken as signed ptrdiff_t. The two bytes go in through memcpy, so
// the address need not be aligned.
void WritePixel(const SurfaceLock& lock, int x, int y, uint16_t v) {
    std::memcpy(lock.pixels + static_cast<ptrdiff_t>(y) * lock.pitch +
                    static_cast<ptrdiff_t>(x) * lock.xPitch,
                &v, 2);
}

class TempFolder {
  public:
    // mkdtemp replaces the XXXXXX in the buffer in place and returns that buffer, which is copied
    // into path_ before the array goes out of scope.
    TempFolder() {
        char pattern[] = "/tmp/qelozy-frames-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() {
        // The error_code overload keeps the destructor from throwing when removal fails or the
        // folder is already gone.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

struct Ppm {
    int width = 0, height = 0, maxValue = 0;
    std::vector<uint8_t> rgb;
};

// Reads a binary P6 image: the magic, width, height and maximum value as text, then every
// remaining byte as samples. It succeeds only if exactly width * height * 3 bytes follow, for
// example 105 for a 7 x 5 image.
bool ReadPpm(const std::string& path, Ppm& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic >> out.width >> out.height >> out.maxValue;
    if (!in || magic != "P6") return false;
    in.get();  // the single whitespace before the samples
    out.rgb.assign(std::istreambuf_iterator<char>(in), {});
    return out.rgb.size() == static_cast<size_t>(out.width) * out.height * 3;
}

// Each logical pixel gets a distinct value 100 * y + x + 1, for example 407 at (6, 4). Reading
// them all back through Pixel proves that the lock's pitches map logical positions to storage
// correctly in every orientation and padding.
TEST(MemoryScreenSurfaceTest, LockedAddressesMatchLogicalPixelsInEveryLayout) {
    const struct {
        SurfaceOrientation orientation;
        int padding;
    } layouts[] = {{SurfaceOrientation::Normal, 0},
                   {SurfaceOrientation::Normal, 6},
                   {SurfaceOrientation::Rotated90, 0},
                   {SurfaceOrientation::Rotated90, 2}};
    for (const auto& layout : layouts) {
        MemoryScreenSurface surface(7, 5, layout.orientation, layout.padding);
        SurfaceLock lock;
        ASSERT_TRUE(surface.Lock(lock));
        EXPECT_EQ(lock.width, 7);
        EXPECT_EQ(lock.height, 5);
        EXPECT_EQ(lock.bitsPerPixel, 16);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                WritePixel(lock, x, y, static_cast<uint16_t>(100 * y + x + 1));
        surface.Unlock(true);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(surface.Pixel(x, y), 100 * y + x + 1);
        // The guard also checks that none of the 35 writes spilled outside the pixel rows.
        EXPECT_TRUE(surface.GuardIntact());
    }
}

// 32-bit pixels in the same layouts: a word per pixel, rows of the same padding, and drawn frames
// written as the same 8-bit RGB images, every level kept.
TEST(MemoryScreenSurfaceTest, ThirtyTwoBitPixelsInEveryLayoutAndImage) {
    const struct {
        SurfaceOrientation orientation;
        int padding;
    } layouts[] = {{SurfaceOrientation::Normal, 0},
                   {SurfaceOrientation::Normal, 6},
                   {SurfaceOrientation::Rotated90, 0},
                   {SurfaceOrientation::Rotated90, 2}};
    // Red holds 40 * y + x (at most 166), green 255 - x and blue 3 * y + 1. Every pixel is
    // therefore distinct and every channel fits in 8 bits.
    const auto colour = [](int x, int y) {
        return static_cast<uint32_t>(0x010000 * (40 * y + x) + 0x000100 * (255 - x) + 3 * y + 1);
    };
    for (const auto& layout : layouts) {
        TempFolder folder;
        MemoryScreenSurface surface(7, 5, layout.orientation, layout.padding);
        ASSERT_TRUE(surface.SetFrameWriter(folder.Path()));
        // 24 bits is refused, and the surface stays at its 16-bit default.
        EXPECT_FALSE(surface.SetPixelFormat(24));
        EXPECT_EQ(surface.BitsPerPixel(), 16);
        SurfaceLock lock;
        ASSERT_TRUE(surface.Lock(lock));
        // The pixel is unlocked with false, which counts as no frame, so no image is written. It
        // is left set so the next check can show that the format switch clears it.
        WritePixel(lock, 3, 2, 0xFFFF);
        surface.Unlock(false);
        ASSERT_TRUE(surface.SetPixelFormat(32));
        EXPECT_EQ(surface.PixelValue(3, 2), 0u);  // cleared by the switch

        ASSERT_TRUE(surface.Lock(lock));
        EXPECT_EQ(lock.bitsPerPixel, 32);
        // One pitch is 4 bytes and the other is a storage row, so the sum minus 4 is the storage
        // row size. Normal with padding 6 gives 4 + 34 - 4 = 34 = 7 * 4 + 6. Rotated storage rows
        // hold the 5 logical rows, so padding 2 gives 5 * 4 + 2 = 22.
        EXPECT_EQ(std::abs(lock.xPitch) + std::abs(lock.pitch) - 4,
                  (layout.orientation == SurfaceOrientation::Normal ? 7 : 5) * 4 + layout.padding);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const uint32_t v = colour(x, y);
                std::memcpy(lock.pixels + static_cast<ptrdiff_t>(y) * lock.pitch +
                                static_cast<ptrdiff_t>(x) * lock.xPitch,
                            &v, 4);
            }
        surface.Unlock(true);
        EXPECT_TRUE(surface.GuardIntact());
        Ppm image;
        // This is the first drawn frame, so it is numbered 000000. The earlier Unlock(false) wrote
        // no image.
        ASSERT_TRUE(ReadPpm(folder.Path() + "/frame-000000.ppm", image));
        ASSERT_EQ(image.width, 7);
        ASSERT_EQ(image.height, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const uint32_t v = colour(x, y);
                EXPECT_EQ(surface.PixelValue(x, y), v);
                // The image is stored in logical order, 7 pixels wide, whatever the storage
                // rotation.
                const uint8_t* rgb = &image.rgb[static_cast<size_t>(y * 7 + x) * 3];
                // Each 8-bit channel is taken straight from its byte of the word, with no scaling.
                EXPECT_EQ(rgb[0], v >> 16 & 255);
                EXPECT_EQ(rgb[1], v >> 8 & 255);
                EXPECT_EQ(rgb[2], v & 255);
            }

        // Asking for the format in force keeps the picture; going back to 16 clears it.
        ASSERT_TRUE(surface.SetPixelFormat(32));
        EXPECT_EQ(surface.PixelValue(6, 4), colour(6, 4));
        ASSERT_TRUE(surface.SetPixelFormat(16));
        ASSERT_TRUE(surface.Lock(lock));
        EXPECT_EQ(lock.bitsPerPixel, 16);
        // Back at 16 bits, one pixel is written through a fresh lock. Every other pixel reads 0,
        // which shows the picture was cleared.
        WritePixel(lock, 6, 4, 0x1234);
        surface.Unlock(false);
        EXPECT_EQ(surface.PixelValue(6, 4), 0x1234u);
        EXPECT_EQ(surface.PixelValue(5, 4), 0u);
        EXPECT_TRUE(surface.GuardIntact());
    }
}

// The guard must catch writes just outside the pixels: into a row's padding, and into the first
// row past the end of an unpadded surface.
TEST(MemoryScreenSurfaceTest, GuardSeesWritesIntoPaddingAndBeyondTheLastRow) {
    MemoryScreenSurface padded(4, 3, SurfaceOrientation::Normal, 2);
    SurfaceLock lock;
    ASSERT_TRUE(padded.Lock(lock));
    // With width 4, x = 4 is the first pixel position inside the 2 bytes of padding.
    WritePixel(lock, 4, 0, 0x1234);  // first padding bytes of row 0
    padded.Unlock(true);
    EXPECT_FALSE(padded.GuardIntact());

    MemoryScreenSurface plain(4, 3);
    ASSERT_TRUE(plain.Lock(lock));
    WritePixel(lock, 0, 3, 0x1234);  // one row past the end
    plain.Unlock(true);
    EXPECT_FALSE(plain.GuardIntact());
}

TEST(MemoryScreenSurfaceTest, FrameWriterWritesEachDrawnFrameAsAnImage) {
    TempFolder folder;
    const std::string frames = folder.Path() + "/frames";
    // The surface is rotated, but the images must still come out in logical orientation, 5 wide
    // and 3 high.
    MemoryScreenSurface surface(5, 3, SurfaceOrientation::Rotated90);
    ASSERT_TRUE(surface.SetFrameWriter(frames));

    SurfaceLock lock;
    ASSERT_TRUE(surface.Lock(lock));
    surface.Unlock(false);  // a probe is not a frame
    const uint16_t colours[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x8410};
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(surface.Lock(lock));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) WritePixel(lock, x, y, colours[(x + y + frame) % 5]);
        surface.Unlock(true);
    }
    // Two drawn frames give images 000000 and 000001 and no third file.
    EXPECT_EQ(surface.FramesWritten(), 2u);
    EXPECT_FALSE(fs::exists(frames + "/frame-000002.ppm"));

    Ppm image;
    ASSERT_TRUE(ReadPpm(frames + "/frame-000001.ppm", image));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.maxValue, 255);
    // Pixel (0, 0) of frame 1 is green, (1, 0) blue, (2, 0) white, (3, 0) grey.
    const uint8_t expected[][3] = {{0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {132, 130, 132}};
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(image.rgb[x * 3 + c], expected[x][c]) << x << "," << c;

    // A standard decoder reads it too, where one is installed.
    if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        // The path sits inside single quotes for the shell. ffprobe prints width,height as one csv
        // line into probe.txt.
        const std::string command =
            "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + frames +
            "/frame-000000.ppm' > '" + folder.Path() + "/probe.txt'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream probe(folder.Path() + "/probe.txt");
        std::string line;
        std::getline(probe, line);
        EXPECT_EQ(line, "5,3");
    }
}

// With a limit of 2, four drawn frames write only two images, while DrawnCount still counts all
// four.
TEST(MemoryScreenSurfaceTest, FrameWriterStopsAtItsLimitAndOnFailure) {
    TempFolder folder;
    MemoryScreenSurface surface(2, 2);
    ASSERT_TRUE(surface.SetFrameWriter(folder.Path(), 2));
    SurfaceLock lock;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(surface.Lock(lock));
        surface.Unlock(true);
    }
    EXPECT_EQ(surface.FramesWritten(), 2u);
    EXPECT_EQ(surface.DrawnCount(), 4u);

    // A file in the way of the folder: it cannot be made.
    const std::string blocked = folder.Path() + "/file";
    // A regular file stands where a parent folder would have to be, so the writer's folder cannot
    // be created and SetFrameWriter fails.
    std::ofstream(blocked) << "x";
    MemoryScreenSurface other(2, 2);
    EXPECT_FALSE(other.SetFrameWriter(blocked + "/frames"));

    // The folder disappears after the writer started: the write fails once, quietly after that.
    const std::string gone = folder.Path() + "/gone";
    MemoryScreenSurface third(2, 2);
    ASSERT_TRUE(third.SetFrameWriter(gone));
    fs::remove_all(gone);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(third.Lock(lock));
        third.Unlock(true);
    }
    // The failure is remembered after the first failed write, and FramesWritten stays 0.
    EXPECT_TRUE(third.FrameWriteFailed());
    EXPECT_EQ(third.FramesWritten(), 0u);
}

// The output is 176 x 144, and the renderer gets a 160 x 120 video window within it.
TEST(MemoryVideoOutputTest, InstallsTheScreenAndDrawsFramesToFiles) {
    TempFolder folder;
    MemoryScreenSurface before(1, 1);
    // A surface is already installed, so the test can check that the output puts it back when
    // destroyed.
    SetScreenSurface(&before);
    {
        MemoryVideoOutput output(176, 144, folder.Path() + "/out");
        ASSERT_TRUE(output.Ok());
        EXPECT_EQ(GetScreenSurface(), &output.Surface());
        EXPECT_EQ(output.VideoWindow().GetRect().right, 176);
        output.VideoWindow().SetRect({0, 0, 160, 120});

        CDirectDrawRenderer renderer(&output.FullScreenWindow(), &output.VideoWindow());
        ASSERT_EQ(renderer.Init(), 0);
        renderer.SetFullScreen(false);
        // Every byte 0xFF makes every 16-bit pixel 0xFFFF, which is white.
        const std::vector<uint8_t> frame(160 * 120 * 2, 0xFF);
        renderer.Draw(frame.data(), frame.size());
        EXPECT_EQ(output.Surface().FramesWritten(), 1u);
        // Column 7 stays black while column 8 is lit, so the picture starts at column 8 of the
        // 176-wide screen.
        EXPECT_EQ(output.Surface().Pixel(8, 1), 0xFFFF);  // (8, 12 - 11)
        EXPECT_EQ(output.Surface().Pixel(7, 1), 0);

        // A playback in 32-bit pixels writes the same kind of images.
        ASSERT_EQ(renderer.SetPixelDepth(32), 0);
        std::vector<uint8_t> frame32(160 * 120 * 4);
        const uint32_t grey = 0x00817F80;  // between two RGB565 levels in every channel
        for (size_t i = 0; i < frame32.size(); i += 4) std::memcpy(&frame32[i], &grey, 4);
        renderer.Draw(frame32.data(), static_cast<uint32_t>(frame32.size()));
        EXPECT_EQ(output.Surface().FramesWritten(), 2u);
    }
    EXPECT_EQ(GetScreenSurface(), &before);
    // Clears the global so it does not keep pointing at the local surface after the test.
    SetScreenSurface(nullptr);
    Ppm image;
    ASSERT_TRUE(ReadPpm(folder.Path() + "/out/frame-000000.ppm", image));
    EXPECT_EQ(image.width, 176);
    ASSERT_TRUE(ReadPpm(folder.Path() + "/out/frame-000001.ppm", image));
    ASSERT_EQ(image.width, 176);
    // This checks row 1, column 8 of the second image. Its 8-bit levels survive exactly, which a
    // cut to 565 levels would not allow for this grey.
    const uint8_t* inside = &image.rgb[(176 * 1 + 8) * 3];
    EXPECT_EQ((std::vector<int>{inside[0], inside[1], inside[2]}),
              (std::vector<int>{0x81, 0x7F, 0x80}));
    const uint8_t* outside = &image.rgb[(176 * 1 + 7) * 3];
    EXPECT_EQ((std::vector<int>{outside[0], outside[1], outside[2]}), (std::vector<int>{0, 0, 0}));
}

}  // namespace
