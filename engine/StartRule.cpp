/*
 * Collects what was queued since Begin (the target, a key frame, the latest sound and video
 * times), and Ready weighs these against the queue level.
 */
#include "engine/StartRule.h"

void StartRule::Begin(uint32_t targetMs) {
    *this = StartRule();
    active_ = true;
    targetMs_ = targetMs;
}

void StartRule::BeginAtFirstFrame(bool needKeyFrame) {
    Begin(0);
    targetPending_ = true;
    needKeyFrame_ = needKeyFrame;
}

void StartRule::NotePacket(const MediaPacketInfo& info) {
    if (!active_) return;
    if (info.kind == PACKET_VIDEO) videoSeen_ = true;
    if (info.role != ROLE_CODED_FRAME) return;
    if (targetPending_) {
        targetPending_ = false;
        // A live start measures its reach from the first coded frame's time, not from zero.
        targetMs_ = info.timestamp;
    }
    if (info.kind == PACKET_VIDEO) {
        if (info.IsKeyFrame()) keyFrameQueued_ = true;
        if (info.timestamp > videoReachMs_) videoReachMs_ = info.timestamp;
        return;
    }
    soundSeen_ = true;
    if (info.timestamp > soundReachMs_) soundReachMs_ = info.timestamp;
}

bool StartRule::Ready(uint32_t queued, uint32_t underrunLevel, bool ended) const {
    if (!active_) return false;
    if (ended) return true;
    if (queued <= underrunLevel || targetPending_) return false;
    // A stream without video starts on its sound alone.
    const bool pictureReady =
        keyFrameQueued_ || (soundSeen_ && !videoSeen_) || (!needKeyFrame_ && videoSeen_);
    if (!pictureReady) return false;
    // Example: a target of 5000 ms starts once sound reaches 5300 ms; a stream with no sound seen
    // needs video at 6000 ms.
    if (soundSeen_) return soundReachMs_ >= targetMs_ + SEEK_START_SOUND_MS;
    return videoReachMs_ >= targetMs_ + SEEK_START_SILENT_MS;
}
