// Rows that start qelozy-play at a time (--start) and check where it starts: the first picture
// drawn is ffmpeg's picture at the target (the first one presented at or after it), the sound
// starts within 30 ms of the target, and a target past the end is brought back into the video.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/PlayRun.h"
#include "tools/media/FlvTagWalk.h"

enum class SeekCodec { H263, H264 };

// The 10-s test file: 320x240 at 25 pictures a second, a key frame every 40, a 1 kHz tone; H.263
// with MP3 or H.264 (B-frames) with AAC, with the key-frame table in its metadata when `indexed`.
// Made once under the test-media folder; empty when ffmpeg could not make it.
std::string MakeSeekMedia(SeekCodec codec, bool indexed);
const char* SeekCodecName(SeekCodec codec);

// The presentation times of the coded pictures of `walk`, in presentation order.
std::vector<int64_t> PictureTimes(const FlvWalk& walk);

struct SeekCase {
    std::string name;
    std::string media;         // the file ffmpeg decodes for the reference picture
    std::string location;      // what qelozy-play opens
    bool indexed = false;      // the media carries its key-frame table
    bool endsInError = false;  // damaged past the target: the run ends with the demultiplexer
    double startSeconds = 0;
    int64_t targetMs = 0;     // where the player aims: past the end, a second before the last tag
    int64_t expectedPts = 0;  // the first picture at or after it
    int expectedIndex = 0;    // its number in presentation order
};

// A case aiming at `fraction` of the last tag's time of `walk` (> 1: past the end). False when no
// picture lies at or after the target.
bool AimSeekCase(SeekCase* c, const FlvWalk& walk, double fraction);

PlayRun StartSeekRun(const SeekCase& c);
// The run ended well (unless endsInError), started its picture and sound at the target, drew
// ffmpeg's picture there, and used the key-frame table exactly when the media has one.
void CheckSeekRun(const SeekCase& c, const PlayRun& run);
