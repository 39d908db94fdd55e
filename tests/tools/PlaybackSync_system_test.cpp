// Audio/video sync as a viewer meets it: the sync files (a white flash and a beep at the same
// instant every 2 s) played by qelozy-play, pictures through the frame writer (each picture's file
// is written when it is drawn) and sound through SDL's disk driver into a FIFO whose reads are
// stamped on arrival. Every flash must come within 45 ms of its beep: what viewers do not notice
// is +45 ms (picture early) to -125 ms (picture late); the stricter bound is kept both ways.
//
// The device hands the driver buffers of 512 sample frames (21 ms at the 24 kHz of MP3 sound); the
// driver writes a buffer as soon as it is filled and then waits its duration. Its writes go
// through a 4096-byte stdio buffer, so the FIFO receives pieces of several device buffers (2048
// mono frames), each when its last device buffer was written: the piece's first frame was handed
// over that much earlier.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/PcmFifoCapture.h"
#include "support/SyncMarks.h"
#include "support/TestMedia.h"
#include "support/WaitUntil.h"

namespace {

const std::string kPlay = std::string(QELOZY_BINARY_DIR) + "/tools/qelozy-play";
constexpr double kToleranceSeconds = 0.045;
constexpr size_t kDeviceBufferFrames = 512;

// The device's format: MP3 plays mono at 24 kHz; the other sound codecs in stereo at their rate.
struct DeviceFormat {
    int channels;
    int rate;
};
DeviceFormat DeviceFormatOf(const SyncMediaRow& row) {
    if (std::string(row.audio) == "mp3") return {1, 24000};
    return {2, row.sampleRate};
}

// Each piece stamped with when its first frame went out rather than when the piece arrived.
std::vector<TimedPcmChunk> StampedAtTheirStart(std::vector<TimedPcmChunk> chunks,
                                               const DeviceFormat& format) {
    for (TimedPcmChunk& c : chunks) {
        const size_t frames = c.samples.size() / size_t(format.channels);
        if (frames > kDeviceBufferFrames)
            c.seconds -= double(frames - kDeviceBufferFrames) / format.rate;
    }
    return chunks;
}

struct SyncRun {
    int exitStatus = -1;
    std::vector<double> flashes;
    std::vector<double> beeps;
};

SyncRun PlayCapturing(const SyncMediaRow& row) {
    SyncRun run;
    const std::string flv = MakeSyncMedia(row);
    EXPECT_FALSE(flv.empty()) << "ffmpeg could not make " << row.name;
    if (flv.empty()) return run;
    const std::string base = TestMediaDir() + "/" + std::to_string(getpid()) + "-sync";
    const std::string frames = base + "-frames";
    std::filesystem::remove_all(frames);
    PcmFifoCapture capture(base + ".fifo");
    EXPECT_TRUE(capture.Ok());
    if (!capture.Ok()) return run;
    const std::string command = "exec timeout -k 5 120 '" + kPlay + "' --audio=disk:'" +
                                capture.Path() + "' --video=frames:'" + frames + "' '" + flv +
                                "' >/dev/null";
    // Bounded: a player stuck opening its device fails the row instead of the whole run.
    const int status = std::system(command.c_str());
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_TRUE(WaitUntil([&] { return capture.Ended(); }, 5000)) << "the device never closed";
    run.flashes = FlashTimes(ReadFrameDump(frames));
    const DeviceFormat format = DeviceFormatOf(row);
    run.beeps =
        BeepTimes(StampedAtTheirStart(capture.Chunks(), format), format.channels, format.rate);
    std::filesystem::remove_all(frames);
    return run;
}

void ExpectInSync(const SyncMediaRow& row) {
    SCOPED_TRACE(testing::Message() << row.name << " (" << row.video << " + " << row.audio << ", "
                                    << row.fps << " fps, " << row.sampleRate << " Hz)");
    const SyncRun run = PlayCapturing(row);
    ASSERT_EQ(run.exitStatus, 0);
    // Every mark is seen and heard (the final kilobyte the player never reads holds none).
    ASSERT_EQ(run.flashes.size(), SyncMarkSeconds().size());
    ASSERT_EQ(run.beeps.size(), SyncMarkSeconds().size());
    const std::vector<double> offsets = SyncOffsets(run.flashes, run.beeps);
    ASSERT_EQ(offsets.size(), run.flashes.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        std::printf("%s: flash %zu is %+.0f ms from its beep\n", row.name, i, offsets[i] * 1000);
        EXPECT_LE(std::fabs(offsets[i]), kToleranceSeconds)
            << "flash " << i << " is " << offsets[i] * 1000 << " ms from its beep (+: late)";
    }
}

const SyncMediaRow& Row(const std::string& video) {
    for (const SyncMediaRow& row : SyncMediaRows())
        if (std::string(row.video).rfind(video, 0) == 0) return row;
    ADD_FAILURE() << "no sync row for " << video;
    return SyncMediaRows().front();
}

TEST(SyncTest, ClassicCodecs) { ExpectInSync(Row("flv1")); }

// H.264 + AAC with B-frames, and AAC at 48 kHz with 30 fps video: libavcodec's decoders, the
// device reopened in stereo at the file's rate.
TEST(SyncTest, NewCodecs) {
    for (const SyncMediaRow& row : SyncMediaRows())
        if (std::string(row.video) != "flv1") ExpectInSync(row);
}

}  // namespace
