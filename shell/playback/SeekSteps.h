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

// Where the seek keys go, as absolute targets: a press soon after the previous one goes on from
// that one's target, so quick presses add up even while the video still shows (and reports) the
// picture from before the jump; a later press goes from where the video is.
inline constexpr uint32_t kSeekKeysAddUpMs = 1000;

class SeekKeyTargets {
  public:
    // The target of `jump` pressed at `nowMs` (the caller's millisecond ticks) with the video at
    // `position` of `duration` seconds, within 0..duration.
    double Target(const SeekJump& jump, double position, double duration, uint32_t nowMs);
    // A new video, or a seek by other means: the next press goes from the video's position.
    void Reset() { last_.reset(); }

  private:
    std::optional<double> last_;
    uint32_t lastMs_ = 0;
};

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
