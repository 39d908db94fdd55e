// What the seek bar and the seek keys of the playback screen mean: the jumps of the keys, the
// position line ("0:31 / 1:00") and how much of the video the download has reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The keys that move within a video.
enum class SeekKey { Back, Forward, PageBack, PageForward, Start };

// Where a key goes: to `seconds` from the start (absolute) or by `seconds` from the position.
struct SeekJump {
    bool absolute = false;
    double seconds = 0;

    bool operator==(const SeekJump&) const = default;
};

// Left/Right: 10 s back or on; Page Up/Page Down: 60 s back or on; Home: the start.
SeekJump SeekJumpOf(SeekKey key);

// A play time as the bar shows it: "m:ss" under an hour, "h:mm:ss" from an hour on; whole seconds
// (cut, not rounded, so the line never runs ahead of the picture); negative times read as 0.
std::string PlayTimeText(double seconds);
// The position line: "0:31 / 1:00".
std::string SeekPositionText(double position, double duration);

// The part of a `duration`-long video the download has reached, in seconds of the video: the
// share of its `length` bytes up to `downloaded` (an offset in the stream). Without a length: 0.
double DownloadedSeconds(uint64_t downloaded, uint64_t length, double duration);

// The bar shows for a video of known duration that is no live stream.
bool SeekBarShown(bool live, double duration);
