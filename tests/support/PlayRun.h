// qelozy-play run by a test as a user runs it: the sound to a file through SDL's disk driver, the
// pictures to PPM files, the --stats line read back. Runs go a few at a time, since each plays in
// real time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/PicturePsnr.h"

struct PlayRunOptions {
    int maxFrames = 2;  // pictures written (from the first drawn one)
    int width = 320, height = 240;
    std::optional<double> startSeconds;  // --start
};

struct PlayRun {
    std::string work;  // folder of this run's output, frames and sound
    pid_t pid = -1;
    int exitStatus = -1;
    std::string out, err;
    // The --stats line: key -> value text, quotes removed from strings.
    std::map<std::string, std::string> stats;

    std::string Frames() const { return work + "/frames"; }
    std::string Capture() const { return work + "/sound.raw"; }
    // Drawn frame `index` of the run (the whole memory screen, picture at the top); empty if none.
    RgbPicture DrawnFrame(int index) const;
};

// Starts qelozy-play on `location` in a fresh folder named after `name` under the test-media
// folder (with a configuration that skips no frames). FinishPlayRun waits for it.
PlayRun StartPlayRun(const std::string& name, const std::string& location,
                     const PlayRunOptions& options);
// Waits for the run's end and reads its exit status, output and stats.
void FinishPlayRun(PlayRun& run);

// Rows 0..rows-1, `atOnce` at a time: the runs of a batch play together, then each is checked
// (`check` may use ASSERT: the other rows still run) and its folder removed.
void RunPlaysInBatches(size_t rows, size_t atOnce, const std::function<PlayRun(size_t)>& start,
                       const std::function<void(size_t, const PlayRun&)>& check);
