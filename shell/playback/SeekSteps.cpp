/*
 * Turns seek keys into jumps and targets, and positions and byte counts into what the bar shows;
 * SeekKeyTargets is the only part with state: the last target and when it was set.
 */
#include "shell/playback/SeekSteps.h"

#include <algorithm>

#include "playlists/ResumePoint.h"

namespace {
constexpr double kKeyStepSeconds = 10;
constexpr double kPageStepSeconds = 60;
}  // namespace

SeekJump SeekJumpOf(SeekKey key) {
    switch (key) {
        case SeekKey::Back:
            return {false, -kKeyStepSeconds};
        case SeekKey::Forward:
            return {false, kKeyStepSeconds};
        case SeekKey::PageBack:
            return {false, -kPageStepSeconds};
        case SeekKey::PageForward:
            return {false, kPageStepSeconds};
        case SeekKey::Start:
            break;
    }
    return {true, 0};
}

double SeekKeyTargets::Target(const SeekJump& jump, double position, double duration,
                              uint32_t nowMs) {
    // Unsigned subtraction keeps the distance right across a tick wrap. Example: a target of 40
    // set 600 ms ago, then Forward, goes from 40 to 50 even if the video still reports 35.
    const bool addsUp = last_ && nowMs - lastMs_ < kSeekKeysAddUpMs;
    const double from = jump.absolute ? 0 : addsUp ? *last_ : position;
    const double target = std::clamp(from + jump.seconds, 0.0, std::max(0.0, duration));
    last_ = target;
    lastMs_ = nowMs;
    return target;
}

std::string PlayTimeText(double seconds) { return ClockText(seconds); }

std::string SeekPositionText(double position, double duration) {
    return PlayTimeText(position) + " / " + PlayTimeText(duration);
}

double DownloadedSeconds(uint64_t downloaded, uint64_t length, double duration) {
    // !(duration > 0) also turns away NaN. Example: 500 of 1000 bytes of a 60 s video gives 30 s.
    if (length == 0 || !(duration > 0)) return 0;
    const double share = static_cast<double>(std::min(downloaded, length)) / length;
    return share * duration;
}

bool SeekBarShown(bool live, double duration) { return !live && duration > 0; }
