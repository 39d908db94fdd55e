// What the player does with a picture that is late when its wait for the clock ended. The steps
// escalate with the lateness, so that video catches up with the sound instead of drifting behind
// it: a picture more than a frame late is decoded (later pictures need it) but not drawn; further
// behind, pictures no other picture refers to are not even decoded; further still, the video jumps
// to the next key frame, but only when one is queued at most PLAYER_KEY_FRAME_JUMP_MS away.
#pragma once

#include <cstdint>

enum class LateFrameAction {
    Show,              // decode and draw
    Drop,              // decode, do not draw
    SkipNonReference,  // do not decode pictures nothing refers to; decode the others, do not draw
    JumpToKeyFrame,    // release the pictures before the next key frame undecoded
};

// The next key frame is at most this far (ms of time stamps) ahead in the packet ring for a jump.
constexpr int32_t PLAYER_KEY_FRAME_JUMP_MS = 1000;

class LateFrames {
  public:
    // No key frame queued within PLAYER_KEY_FRAME_JUMP_MS.
    static constexpr int32_t kNoKeyFrame = -1;
    // Behind by more than this many frame periods, non-reference pictures are skipped.
    static constexpr int32_t kSkipNonReferenceFrames = 4;
    // Behind by more than this many frame periods, a near key frame is jumped to: a decoder that
    // is slower than the pictures come never catches up otherwise.
    static constexpr int32_t kJumpFrames = 8;

    // `lateMs`: how late the picture is (0 when on time); `framePeriodMs`: time between pictures
    // (non-positive: unknown, taken as 40 ms); `nextKeyFrameMs`: time stamp distance to the next
    // key frame queued, or kNoKeyFrame; `fallingBehind`: the picture before was late too and this
    // one is no less late. Pictures that catch up by being dropped (after the sound played on
    // through a rebuffering, say) need no jump; the jump is for a decoder that cannot keep up.
    static LateFrameAction Decide(int32_t lateMs, int32_t framePeriodMs, int32_t nextKeyFrameMs,
                                  bool fallingBehind = true);

    // The frame period from successive video time stamps: a new distance is taken when it is
    // plausible (1..1000 ms), so gaps and repeated stamps do not disturb it.
    void NoteFrameTime(uint32_t timestamp);
    int32_t FramePeriodMs() const { return periodMs_; }
    // The lateness of each picture in turn, and whether the last one was late after a late one
    // and no less late than it.
    void NoteLateness(int32_t lateMs);
    bool FallingBehind() const { return fallingBehind_; }

  private:
    bool seen_ = false;
    uint32_t lastTs_ = 0;
    int32_t periodMs_ = 40;
    int32_t lastLateMs_ = 0;
    bool fallingBehind_ = false;
};
