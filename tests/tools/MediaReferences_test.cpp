// The references the decoder and sync tests compare with: framemd5 files, PSNR against ffmpeg's
// scaling, and the flash and beep finders, on data with known answers and on the real sync files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/DecoderTableMedia.h"
#include "support/FrameMd5.h"
#include "support/PicturePsnr.h"
#include "support/SyncMarks.h"
#include "support/TestMedia.h"

namespace {

// A folder of its own under the build's test-media folder, emptied first.
std::string ScratchDir(const std::string& name) {
    const std::string dir = TestMediaDir() + "/scratch-" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FrameMd5, ReadsEntriesTimeBasesAndSideData) {
    const FrameMd5 f = ParseFrameMd5(
        "#format: frame checksums\n"
        "#version: 2\n"
        "#hash: MD5\n"
        "#tb 0: 1/25\n"
        "#media_type 0: video\n"
        "#tb 1: 1/44100\n"
        "#stream#, dts,        pts, duration,     size, hash\n"
        "0,         -2,          0,        1,   115200, 0123456789abcdef0123456789abcdef\n"
        "1,      -1024,      -1024,     1024,      325, 74e7dc9f6a4f86fc66491d7494510e9c, S=1, "
        "      10, f00904fd87b64e6bede38cfd77615dfc\n"
        "0,         -1,          3,        1,   115200, fedcba9876543210fedcba9876543210\n");
    EXPECT_EQ(f.error, "");
    ASSERT_EQ(f.entries.size(), 3u);
    EXPECT_EQ(f.entries[1].stream, 1);
    EXPECT_EQ(f.entries[1].dts, -1024);
    EXPECT_EQ(f.entries[1].duration, 1024);
    EXPECT_EQ(f.entries[1].size, 325);
    EXPECT_EQ(f.entries[1].md5, "74e7dc9f6a4f86fc66491d7494510e9c");
    const std::vector<FrameMd5Entry> video = f.Stream(0);
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[1].pts, 3);
    EXPECT_EQ(video[1].md5, "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(f.Milliseconds(0, video[1].pts), 120);
    EXPECT_EQ(f.Milliseconds(0, video[0].dts), -80);
    EXPECT_EQ(f.Milliseconds(1, 1024), 23);
}

TEST(FrameMd5, NamesTheFirstLineItCannotRead) {
    for (const char* bad : {"0, 1, 2, 3, 4\n", "0, 1, 2, 3, 4, 0123\n", "x, 1, 2, 3, 4, 5\n"}) {
        const FrameMd5 f = ParseFrameMd5(
            std::string("#tb 0: 1/25\n0, 0, 0, 1, 9, 0123456789abcdef0123456789abcdef\n") + bad);
        EXPECT_EQ(f.error.rfind("line 3: ", 0), 0u) << bad;
        EXPECT_EQ(f.entries.size(), 1u) << bad;
    }
    EXPECT_NE(ReadFrameMd5(TestMediaDir() + "/no-such.framemd5").error, "");
}

TEST(FrameMd5, HexIsTheMd5OfTheBytes) {
    EXPECT_EQ(FrameMd5Hex("", 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(FrameMd5Hex("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
}

// A decoded picture's planes, packed one after the other, hash to the reference's line: the way a
// decoder test compares its pictures.
TEST(FrameMd5, ReferenceHashesThePackedPlanesOfEachPicture) {
    const DecoderTableRow& row = DecoderTableRows().front();
    const DecoderTableMedia media = MakeDecoderTableMedia(row);
    ASSERT_EQ(media.error, "");
    const FrameMd5 reference = ReadFrameMd5(media.pictureReference);
    ASSERT_EQ(reference.error, "");
    ASSERT_GE(reference.entries.size(), 3u);
    const std::string raw =
        MakeTestMedia(std::string(row.name) + "-first3.rawvideo",
                      "-i '" + media.flv + "' -frames:v 3 -fps_mode passthrough -pix_fmt yuv420p");
    ASSERT_NE(raw, "");
    const std::vector<uint8_t> bytes = FileBytes(raw);
    const size_t pictureSize = size_t(row.width) * row.height * 3 / 2;
    ASSERT_EQ(bytes.size(), 3 * pictureSize);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reference.entries[i].size, int64_t(pictureSize));
        EXPECT_EQ(FrameMd5Hex(bytes.data() + i * pictureSize, pictureSize),
                  reference.entries[i].md5)
            << i;
    }
}

RgbPicture Flat(int w, int h, uint8_t value) {
    return {w, h, std::vector<uint8_t>(size_t(w) * h * 3, value)};
}

TEST(PicturePsnr, MeasuresTheMeanSquaredError) {
    RgbPicture oneOff = Flat(2, 1, 100);
    oneOff.rgb[4] = 101;  // one sample of six, off by one: MSE 1/6
    struct Case {
        RgbPicture a, b;
        double psnr;
    };
    const Case cases[] = {
        {Flat(2, 1, 100), oneOff, 10 * std::log10(255.0 * 255.0 * 6)},
        {Flat(4, 4, 0), Flat(4, 4, 255), 0},
        {Flat(4, 4, 10), Flat(4, 4, 20), 10 * std::log10(255.0 * 255.0 / 100)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Psnr(c.a, c.b), c.psnr, 1e-9);
        EXPECT_NEAR(Psnr(c.b, c.a), c.psnr, 1e-9);
    }
    EXPECT_TRUE(std::isinf(Psnr(oneOff, oneOff)));
    EXPECT_TRUE(std::isnan(Psnr(Flat(2, 1, 0), Flat(1, 2, 0))));
    EXPECT_TRUE(std::isnan(Psnr(RgbPicture{}, RgbPicture{})));
}

TEST(PicturePsnr, CropsAndReadsPpm) {
    RgbPicture p{3, 2, {}};
    for (int i = 0; i < 18; ++i) p.rgb.push_back(uint8_t(i));
    const RgbPicture right = p.Crop(1, 1, 2, 1);
    EXPECT_EQ(right.width, 2);
    EXPECT_EQ(right.rgb, (std::vector<uint8_t>{12, 13, 14, 15, 16, 17}));
    EXPECT_TRUE(p.Crop(2, 0, 2, 1).Empty());
    EXPECT_TRUE(p.Crop(-1, 0, 1, 1).Empty());

    const std::string dir = ScratchDir("ppm");
    {
        std::ofstream out(dir + "/p.ppm", std::ios::binary);
        out << "P6\n3 2\n255\n";
        out.write(reinterpret_cast<const char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
        std::ofstream cut(dir + "/cut.ppm", std::ios::binary);
        cut << "P6\n3 2\n255\n" << std::string(10, 'x');
    }
    const RgbPicture read = ReadPpm(dir + "/p.ppm");
    EXPECT_EQ(read.width, 3);
    EXPECT_EQ(read.height, 2);
    EXPECT_EQ(read.rgb, p.rgb);
    EXPECT_TRUE(ReadPpm(dir + "/cut.ppm").Empty());
    EXPECT_TRUE(ReadPpm(dir + "/none.ppm").Empty());
}

// ffmpeg's scaled picture is of the asked size and of the asked picture: the test pattern changes
// from one picture to the next, so two indices differ while the same one is identical.
TEST(PicturePsnr, FfmpegScalesTheAskedPicture) {
    const DecoderTableMedia media = MakeDecoderTableMedia(DecoderTableRows().front());
    ASSERT_EQ(media.error, "");
    const RgbPicture first = FfmpegScaledPicture(media.flv, 0, 160, 90);
    const RgbPicture later = FfmpegScaledPicture(media.flv, 30, 160, 90);
    ASSERT_EQ(first.width, 160);
    ASSERT_EQ(first.height, 90);
    EXPECT_TRUE(std::isinf(Psnr(first, FfmpegScaledPicture(media.flv, 0, 160, 90))));
    const double between = Psnr(first, later);
    EXPECT_TRUE(std::isfinite(between));
    EXPECT_GT(between, 8);
}

TEST(SyncMarks, FindsFlashesAsRisingEdges) {
    std::vector<TimedPicture> pictures;
    // 25 pictures a second; bright at 1.0 s (one picture), 3.0 s (two) and from 4.96 s to the end.
    for (int n = 0; n < 150; ++n) {
        const bool bright = n == 25 || n == 75 || n == 76 || n >= 124;
        pictures.push_back({100 + n / 25.0, bright ? 235.0 : 16.0 + (n % 3)});
    }
    const std::vector<double> flashes = FlashTimes(pictures);
    ASSERT_EQ(flashes.size(), 3u);
    EXPECT_DOUBLE_EQ(flashes[0], 101.0);
    EXPECT_DOUBLE_EQ(flashes[1], 103.0);
    EXPECT_DOUBLE_EQ(flashes[2], 100 + 124 / 25.0);
    EXPECT_TRUE(FlashTimes({}).empty());
}

// A frame dump: pictures in name order, timed by when each file was written.
TEST(SyncMarks, ReadsAFrameDumpWithWriteTimes) {
    const std::string dir = ScratchDir("frames");
    struct Frame {
        const char* name;
        uint8_t value;
        double seconds;
    };
    // Written out of name order, with times that do not follow the names either: the dump is in
    // name order and each picture keeps its own file's time.
    const Frame frames[] = {{"frame-000002.ppm", 255, 1000.25},
                            {"frame-000000.ppm", 0, 1000.5},
                            {"frame-000001.ppm", 100, 1000.125}};
    for (const Frame& f : frames) {
        const std::string path = dir + "/" + f.name;
        std::ofstream out(path, std::ios::binary);
        out << "P6\n2 2\n255\n" << std::string(12, char(f.value));
        out.close();
        const struct timespec times[2] = {
            {0, UTIME_OMIT}, {time_t(f.seconds), long((f.seconds - time_t(f.seconds)) * 1e9)}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::ofstream(dir + "/notes.txt") << "not a picture";
    const std::vector<TimedPicture> dump = ReadFrameDump(dir);
    ASSERT_EQ(dump.size(), 3u);
    EXPECT_DOUBLE_EQ(dump[0].seconds, 1000.5);
    EXPECT_NEAR(dump[0].meanLuma, 0, 1e-9);
    EXPECT_DOUBLE_EQ(dump[1].seconds, 1000.125);
    EXPECT_NEAR(dump[1].meanLuma, 100, 1e-9);
    EXPECT_DOUBLE_EQ(dump[2].seconds, 1000.25);
    EXPECT_NEAR(dump[2].meanLuma, 255, 1e-9);
    EXPECT_EQ(FlashTimes(dump), (std::vector<double>{1000.25}));
}

// Stereo PCM at 8 kHz: noise below the threshold, beeps at known samples, one only on the right.
std::vector<int16_t> BeepPcm(const std::vector<size_t>& onsets, size_t frames, bool rightOnly) {
    std::vector<int16_t> pcm(frames * 2);
    for (size_t f = 0; f < frames; ++f) pcm[2 * f] = pcm[2 * f + 1] = int16_t((f * 37 % 200) - 100);
    for (size_t onset : onsets)
        for (size_t f = onset; f < onset + 800 && f < frames; ++f) {
            const int16_t v =
                int16_t(20000 * std::sin(2 * M_PI * 1000 * double(f - onset) / 8000 + M_PI / 2));
            pcm[2 * f + 1] = v;
            if (!rightOnly) pcm[2 * f] = v;
        }
    return pcm;
}

TEST(SyncMarks, FindsBeepOnsetsAfterQuiet) {
    const std::vector<size_t> onsets = {0, 8000, 24000, 24800 + 3000};
    const std::vector<int16_t> pcm = BeepPcm(onsets, 40000, false);
    // The last beep follows the one before after less than the half second of quiet it needs.
    EXPECT_EQ(BeepOnsets(pcm.data(), 40000, 2, 8000), (std::vector<size_t>{0, 8000, 24000}));
    EXPECT_EQ(BeepOnsets(pcm.data(), 40000, 2, 8000, 4000, 0.3),
              (std::vector<size_t>{0, 8000, 24000, 27800}));
    const std::vector<int16_t> right = BeepPcm({4000}, 8000, true);
    EXPECT_EQ(BeepOnsets(right.data(), 8000, 2, 8000), (std::vector<size_t>{4000}));
    // Read as mono, the same bytes are twice as many frames.
    EXPECT_EQ(BeepOnsets(right.data(), 16000, 1, 8000), (std::vector<size_t>{8001}));
}

TEST(SyncMarks, TimesBeepsByTheChunkTheyArrivedIn) {
    const std::vector<int16_t> pcm = BeepPcm({1000, 9000}, 16000, false);
    // Chunks of 2048 frames arriving with jitter; one empty read in between.
    std::vector<TimedPcmChunk> chunks;
    double t = 50;
    for (size_t first = 0; first < 16000; first += 2048) {
        const size_t end = std::min<size_t>(first + 2048, 16000);
        chunks.push_back(
            {t, std::vector<int16_t>(pcm.begin() + long(2 * first), pcm.begin() + long(2 * end))});
        if (first == 8192) chunks.push_back({t + 0.01, {}});
        t += 0.256 + (first % 3 == 0 ? 0.004 : -0.002);
    }
    const std::vector<double> times = BeepTimes(chunks, 2, 8000);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0], chunks[0].seconds + 1000 / 8000.0, 1e-9);
    // Frame 9000 is in the chunk that starts at frame 8192, the fifth.
    EXPECT_NEAR(times[1], chunks[4].seconds + (9000 - 8192) / 8000.0, 1e-9);
}

TEST(SyncMarks, OffsetsPairEachFlashWithTheNearestBeep) {
    EXPECT_EQ(SyncOffsets({1.02, 3.0, 4.96}, {1.0, 3.01, 5.0}).size(), 3u);
    const std::vector<double> offsets = SyncOffsets({1.02, 3.0, 4.96}, {5.0, 1.0, 3.01});
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_NEAR(offsets[0], 0.02, 1e-12);
    EXPECT_NEAR(offsets[1], -0.01, 1e-12);
    EXPECT_NEAR(offsets[2], -0.04, 1e-12);
    EXPECT_TRUE(SyncOffsets({1.0}, {}).empty());
}

// The sync files as ffmpeg decodes them: a flash on the picture at each mark and a beep starting
// there. Sound codecs start late by their priming (AAC 1024 samples, MP3 the encoder's delay),
// which an FLV does not signal: a player that does not trim it hears each beep that much later.
TEST(SyncMarks, SyncFilesFlashAndBeepAtTheMarks) {
    for (const SyncMediaRow& row : SyncMediaRows()) {
        SCOPED_TRACE(row.name);
        const std::string flv = MakeSyncMedia(row);
        ASSERT_NE(flv, "");
        const std::string stem = std::filesystem::path(flv).stem().string();
        const std::string gray =
            MakeTestMedia(stem + ".gray.rawvideo",
                          "-i '" + flv + "' -map 0:v -fps_mode passthrough -pix_fmt gray");
        const std::string pcm =
            MakeTestMedia(stem + ".s16le", "-i '" + flv + "' -map 0:a -ac 1 -c:a pcm_s16le");
        ASSERT_NE(gray, "");
        ASSERT_NE(pcm, "");
        const std::vector<uint8_t> luma = FileBytes(gray);
        const size_t pictureSize = 320 * 240;
        ASSERT_EQ(luma.size(), pictureSize * 10 * size_t(row.fps));
        std::vector<TimedPicture> pictures;
        for (size_t n = 0; n * pictureSize < luma.size(); ++n) {
            double sum = 0;
            for (size_t i = 0; i < pictureSize; ++i) sum += luma[n * pictureSize + i];
            pictures.push_back({double(n) / row.fps, sum / pictureSize});
        }
        const std::vector<double> flashes = FlashTimes(pictures);
        ASSERT_EQ(flashes.size(), SyncMarkSeconds().size());
        for (size_t i = 0; i < flashes.size(); ++i)
            EXPECT_NEAR(flashes[i], SyncMarkSeconds()[i], 1e-9);
        // Exactly one picture per flash.
        size_t bright = 0;
        for (const TimedPicture& p : pictures) bright += p.meanLuma > 128;
        EXPECT_EQ(bright, flashes.size());

        const std::vector<uint8_t> bytes = FileBytes(pcm);
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        const std::vector<size_t> onsets =
            BeepOnsets(samples.data(), samples.size(), 1, row.sampleRate);
        ASSERT_EQ(onsets.size(), SyncMarkSeconds().size());
        for (size_t i = 0; i < onsets.size(); ++i) {
            const double late = double(onsets[i]) / row.sampleRate - SyncMarkSeconds()[i];
            EXPECT_GE(late, -0.002) << i;
            EXPECT_LE(late, 0.030) << i;
        }
    }
}

}  // namespace
