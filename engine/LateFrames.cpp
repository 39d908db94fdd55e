/*
 * Picks what to do with a late picture by how many frame periods late it is, and keeps, across
 * calls, the frame period from successive time stamps and whether lateness keeps growing; the
 * player reads these back through FramePeriodMs and FallingBehind.
 */
#include "engine/LateFrames.h"

namespace {
constexpr int32_t kDefaultFramePeriodMs = 40;
constexpr int32_t kLongestFramePeriodMs = 1000;
}  // namespace

LateFrameAction LateFrames::Decide(int32_t lateMs, int32_t framePeriodMs, int32_t nextKeyFrameMs,
                                   bool fallingBehind) {
    const int32_t period = framePeriodMs > 0 ? framePeriodMs : kDefaultFramePeriodMs;
    // With a 40 ms period, 40 ms late is still shown and 41 ms is dropped.
    if (lateMs <= period) return LateFrameAction::Show;
    // At 40 ms, a jump needs over 320 ms of lateness and a queued key frame; otherwise over 160 ms
    // skips non-reference pictures.
    if (fallingBehind && lateMs > kJumpFrames * period && nextKeyFrameMs >= 0 &&
        nextKeyFrameMs <= PLAYER_KEY_FRAME_JUMP_MS)
        return LateFrameAction::JumpToKeyFrame;
    if (lateMs > kSkipNonReferenceFrames * period) return LateFrameAction::SkipNonReference;
    return LateFrameAction::Drop;
}

void LateFrames::NoteFrameTime(uint32_t timestamp) {
    if (seen_) {
        // A stamp that goes back gives a negative step here and leaves the period unchanged.
        const int32_t step = static_cast<int32_t>(timestamp - lastTs_);
        if (step > 0 && step <= kLongestFramePeriodMs) periodMs_ = step;
    }
    seen_ = true;
    lastTs_ = timestamp;
}

void LateFrames::NoteLateness(int32_t lateMs) {
    fallingBehind_ = lastLateMs_ > 0 && lateMs >= lastLateMs_;
    lastLateMs_ = lateMs;
}
