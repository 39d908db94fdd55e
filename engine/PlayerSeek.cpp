// The player's jumps within a stream: where to go, flushing what was queued and decoded, and the
// start after it. The playback loop takes a pending target at the top of a pass (see PerformSeek);
// every wait of a pass ends early when one is pending.
#include <algorithm>
#include <cstring>

#include "engine/AvAudioDecoder.h"
#include "engine/AvVideoDecoder.h"
#include "engine/FileSeekIndexer.h"
#include "engine/Mp3Decoder.h"
#include "engine/PlaybackSession.h"
#include "engine/Player.h"
#include "engine/VideoRenderer.h"
#include "platform/Tick.h"
#include "stream/FlvTagWalk.h"

namespace {

// Past the end, a seek goes this far before the end, so there is something to play.
constexpr int64_t kSeekEndGuardMs = 1000;
// A walk for the key frame before a target reads at most this far after an estimate.
constexpr uint64_t kEstimateWalkBytes = 16 * 1024 * 1024;
constexpr uint32_t kResyncBlockBytes = 256 * 1024;
constexpr int kEstimateTries = 12;
// How much of a metadata key-frame table is checked against the tags before it is trusted.
constexpr size_t kCheckedTableEntries = 3;
constexpr int64_t kTableCheckMaxMs = 500;
// Tags read at the stream's start, at most, to find the decoders' configurations.
constexpr int kConfigurationTags = 64;
// Packets a paused seek decodes, at most, to reach its picture.
constexpr uint32_t kPausedPicturePackets = 4096;

uint32_t BE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

void CPlayer::RequestSeek(int64_t targetMs) {
    const int64_t target = targetMs < 0 ? 0 : targetMs;
    seekRequestTick_.store(GetTickCountMs());
    seekAimMs_.store(target);
    seekTargetMs_.store(target);
    WakePlaybackThread();
}

void CPlayer::RequestSeekBy(int64_t deltaMs) {
    int64_t pending = seekTargetMs_.load();
    for (;;) {
        // A request the playback thread took but has not jumped to yet still counts: presses in
        // quick succession add up even while the first one is being fetched.
        const int64_t from = pending >= 0 ? pending : PositionMs();
        const int64_t target = std::max<int64_t>(0, from + deltaMs);
        if (seekTargetMs_.compare_exchange_weak(pending, target)) {
            seekRequestTick_.store(GetTickCountMs());
            seekAimMs_.store(target);
            break;
        }
    }
    WakePlaybackThread();
}

void CPlayer::EndSeekAim(int64_t askedMs) {
    // A newer request keeps its own aim.
    seekAimMs_.compare_exchange_strong(askedMs, -1);
}

bool CPlayer::PreviewJumpWhilePaused() {
    if (jumpPreviewed_ || !paused_.load() || !firstPictureDue_ || !firstSoundDue_) return false;
    jumpPreviewed_ = true;
    ShowPictureWhilePaused(seekTargetShownMs_, jumpTagPosition_);
    return true;
}

void CPlayer::NoteQueuedForSeek(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) {
    startRule_.NotePacket(info);
    if (info.role != ROLE_CONFIGURATION) return;
    // Requeued copies are already kept.
    if (data == requeuedVideo_.data() || data == requeuedAudio_.data()) return;
    KeptConfiguration& kept = info.kind == PACKET_VIDEO ? videoConfiguration_ : audioConfiguration_;
    kept.bytes.assign(data, data + length);
    kept.info = info;
    kept.present = true;
}

bool CPlayer::SeekStartReady(uint32_t queued, bool ended) const {
    return startRule_.Active() && startRule_.Ready(queued, PLAYER_UNDERRUN_LEVEL, ended);
}

bool CPlayer::HiddenBySeek(uint32_t pts) {
    if (!hidingBeforeTarget_) return false;
    if (static_cast<int32_t>(pts - seekTargetShownMs_) < 0) return true;
    hidingBeforeTarget_ = false;
    return false;
}

void CPlayer::NotePictureShown(uint32_t pts) {
    positionMs_.store(pts);
    if (!firstPictureDue_) return;
    firstPictureDue_ = false;
    session_.stats.firstPicturePts.store(pts);
    session_.stats.firstPictureMs.store(
        static_cast<int32_t>(GetTickCountMs() - firstPictureFromTick_));
}

bool CPlayer::TrimSoundBeforeTarget(const int16_t** pcm, uint32_t* frames, uint32_t* timestamp) {
    if (trimmingSound_) {
        const int32_t before = static_cast<int32_t>(seekTargetShownMs_ - *timestamp);
        if (before > 0) {
            const uint64_t cut = uint64_t(before) * DeviceFrameRate() / 1000;
            if (cut >= *frames) return false;
            *pcm += cut * static_cast<uint32_t>(deviceChannels_);
            *frames -= static_cast<uint32_t>(cut);
            *timestamp = seekTargetShownMs_;
        }
        trimmingSound_ = false;
    }
    if (firstSoundDue_) {
        firstSoundDue_ = false;
        session_.stats.firstSoundPts.store(*timestamp);
    }
    return true;
}

bool CPlayer::PerformSeek() {
    const int64_t asked = seekTargetMs_.exchange(-1);
    if (asked < 0) return false;
    jumpAskedMs_ = asked;
    firstPictureFromTick_ = seekRequestTick_.load();
    SeekPoints& points = session_.seekPoints;
    if (points.DurationMs() < 0) LearnDurationFromEnd();
    int64_t target = asked;
    const int64_t duration = points.DurationMs();
    if (duration >= 0 && target > duration - kSeekEndGuardMs)
        target = std::max<int64_t>(0, std::min(target, duration - kSeekEndGuardMs));
    const uint32_t targetMs = static_cast<uint32_t>(std::min<int64_t>(target, UINT32_MAX));
    ReadConfigurations();
    uint64_t tagPosition = 0;
    if (!FindSeekPosition(targetMs, &tagPosition)) {
        EndSeekAim(asked);
        return false;
    }
    session_.stats.firstPictureMs.store(-1);
    session_.stats.firstPicturePts.store(-1);
    session_.stats.firstSoundPts.store(-1);
    if (paused_.load()) {
        jumpPreviewed_ = true;
        ShowPictureWhilePaused(targetMs, tagPosition);
        return true;
    }
    const bool jumped = JumpTo(targetMs, tagPosition);
    jumpPreviewed_ = !jumped;
    return jumped;
}

bool CPlayer::JumpTo(uint32_t targetMs, uint64_t tagPosition) {
    FlushForSeek();
    const int moved = parser_->source->SeekTo(tagPosition - FLV_PREVIOUS_SIZE_BYTES);
    // A source that restarts its download lowers the stop token it raised for it: a stop that
    // came meanwhile is raised again.
    if (state_.load() == PLAYER_STOPPED) stream_.stopRequested.store(1);
    if (moved == 0) session_.stats.seeks.fetch_add(1);
    if (moved != 0) {
        // The stream goes on where it was, less what the flush dropped: from the next key frame.
        jumpingToKeyFrame_ = true;
        avSkippingToKeyFrame_ = true;
        EndSeekAim(jumpAskedMs_);
        return false;
    }
    jumpTagPosition_ = tagPosition;
    RequeueConfigurations();
    seekTargetShownMs_ = targetMs;
    hidingBeforeTarget_ = true;
    trimmingSound_ = true;
    firstPictureDue_ = true;
    firstSoundDue_ = true;
    positionMs_.store(targetMs);
    EndSeekAim(jumpAskedMs_);
    startRule_.Begin(targetMs);
    if (state_.load() != PLAYER_STOPPED) state_.store(PLAYER_BUFFERING);
    stream_.playingFlag.store(0);
    stream_.underrunFlag.store(0);
    return true;
}

void CPlayer::ShowPictureWhilePaused(uint32_t targetMs, uint64_t tagPosition) {
    if (!JumpTo(targetMs, tagPosition)) return;
    previewing_ = true;
    const uint32_t drawnBefore = session_.stats.videoDrawn.load();
    for (uint32_t n = 0; n < kPausedPicturePackets; ++n) {
        if (stream_.stopRequested.load() || SeekPending() || !paused_.load()) break;
        if (session_.stats.videoDrawn.load() != drawnBefore) break;
        if (Queued() == 0) {
            if (endOfData_.load()) break;
            parser_->ReadNextTag();
            continue;
        }
        const PacketEntry entry =
            session_.packets.base[readCount_.load() % session_.packets.capacity];
        if (entry.info.kind == PACKET_VIDEO && PlayOneEntry() == Flow::End) break;
        readCount_.fetch_add(1);
    }
    previewing_ = false;
    // The resume plays from the key frame again, sound and all.
    const bool shown = session_.stats.videoDrawn.load() != drawnBefore;
    if (!stream_.stopRequested.load() && !SeekPending()) JumpTo(targetMs, tagPosition);
    if (shown) firstPictureDue_ = false;
}

void CPlayer::FlushForSeek() {
    readCount_.store(writeCount_.load());
    audioAheadIndex_ = readCount_.load();
    endOfData_.store(false);
    stream_.consumedPos.store(nullptr);
    stream_.consumedAtWake.store(nullptr);
    if (avAudioDecoder_) avAudioDecoder_->Close();
    avAudioCodec_ = -1;
    audioDecoder_.reset();
    RestartPresentation();
}

void CPlayer::RestartPresentation() {
    if (avVideoDecoder_) avVideoDecoder_->Flush();
    avSkippingToKeyFrame_ = false;
    avHidingBeforeKeyFrame_ = false;
    jumpingToKeyFrame_ = false;
    // What the device holds belongs to the old place: the close reports it unheard.
    if (audioRenderer_) audioRenderer_->Reopen();
    ForgetClockAnchor();
    audioStalled_ = false;
    lateFrames_ = LateFrames();
}

void CPlayer::RequeueConfigurations() {
    const bool videoOpen = avVideoDecoder_ && avVideoDecoder_->IsOpen();
    if (videoConfiguration_.present && !videoOpen) {
        requeuedVideo_ = videoConfiguration_.bytes;
        AddPacket(requeuedVideo_.data(), static_cast<uint32_t>(requeuedVideo_.size()),
                  videoConfiguration_.info);
    }
    if (audioConfiguration_.present) {
        requeuedAudio_ = audioConfiguration_.bytes;
        AddPacket(requeuedAudio_.data(), static_cast<uint32_t>(requeuedAudio_.size()),
                  audioConfiguration_.info);
    }
}

void CPlayer::ReadConfigurations() {
    if (videoConfiguration_.present || stream_.parserPosition.load() > FLV_FILE_HEADER_SIZE) return;
    for (int n = 0; n < kConfigurationTags; ++n) {
        if (endOfData_.load() || stream_.stopRequested.load()) return;
        const uint32_t before = writeCount_.load();
        parser_->ReadNextTag();
        // The first coded video frame comes after every configuration.
        for (uint32_t i = before; i != writeCount_.load(); ++i) {
            const MediaPacketInfo& info = session_.packets.base[i % session_.packets.capacity].info;
            if (info.kind == PACKET_VIDEO && info.role == ROLE_CODED_FRAME) return;
        }
    }
}

void CPlayer::AdoptMetadataIndex() {
    if (metadataIndexTried_) return;
    metadataIndexTried_ = true;
    IMediaSource* const source = parser_->source;
    const std::optional<FlvMetadata> metadata = session_.stream.Metadata();
    if (!source || !metadata || metadata->keyframePositions.empty()) return;
    const std::vector<double>& times = metadata->keyframeTimes;
    const std::vector<uint64_t>& positions = metadata->keyframePositions;
    const FlvReadAt read = [source](uint64_t position, uint8_t* out, std::size_t n) {
        return static_cast<std::size_t>(source->PeekAt(
            position, out, static_cast<uint32_t>(std::min<std::size_t>(n, 1 << 30))));
    };
    const size_t checked = std::min(kCheckedTableEntries, positions.size()) - 1;
    KeyFrameIndex walked;
    FlvTagWalkLimits limits;
    limits.end = positions[checked] + 1;
    limits.maxMs = kTableCheckMaxMs;
    WalkFlvKeyFrames(read, positions[0], limits, &walked);
    if (!TableMatchesTags(times, positions, walked.Points())) return;
    session_.seekPoints.SetIndex(KeyFrameIndex(times, positions), true);
    session_.stats.metadataIndex.store(true);
}

bool CPlayer::FindSeekPosition(uint32_t targetMs, uint64_t* tagPosition) {
    SeekPoints& points = session_.seekPoints;
    AdoptMetadataIndex();
    const double seconds = targetMs / 1000.0;
    const auto last = points.Last();
    if (!points.Complete() && (!last || last->seconds < seconds))
        points.WaitForIndex(FILE_INDEX_MAX_MS);
    const auto known = points.AtOrBefore(seconds);
    if (known && (points.Complete() || points.Last()->seconds >= seconds)) {
        *tagPosition = known->position;
        return true;
    }
    // No index, or one that stops short of the target (a walk that met a bad tag or ran out of
    // time): the later of what it knows and what an estimate finds.
    uint64_t estimated = 0;
    const bool found = EstimateSeekPosition(targetMs, &estimated);
    if (!found && !known) return false;
    *tagPosition = std::max(found ? estimated : 0, known ? known->position : 0);
    return true;
}

bool CPlayer::EstimateSeekPosition(uint32_t targetMs, uint64_t* tagPosition) {
    IMediaSource* const source = parser_->source;
    const int64_t duration = session_.seekPoints.DurationMs();
    const uint64_t length = stream_.streamLength.load();
    if (!source || duration <= 0 || length <= FLV_FILE_HEADER_SIZE) return false;
    const FlvReadAt read = [source](uint64_t position, uint8_t* out, std::size_t n) {
        return static_cast<std::size_t>(source->PeekAt(
            position, out, static_cast<uint32_t>(std::min<std::size_t>(n, 1 << 30))));
    };
    std::vector<uint8_t> block(kResyncBlockBytes);
    uint64_t estimate = static_cast<uint64_t>(double(length) * targetMs / double(duration));
    for (int attempt = 0; attempt < kEstimateTries; ++attempt) {
        const uint64_t from = std::max<uint64_t>(estimate, FLV_FILE_HEADER_SIZE);
        const uint32_t got = source->PeekAt(from, block.data(), kResyncBlockBytes);
        const auto boundary = got ? FindFlvTagBoundary(block.data(), got) : std::nullopt;
        const uint64_t back = std::max<uint64_t>(kResyncBlockBytes, from / 8);
        if (!boundary) {
            if (from <= FLV_FILE_HEADER_SIZE) return false;
            estimate = from > back ? from - back : 0;
            continue;
        }
        KeyFrameIndex found;
        FlvTagWalkLimits limits;
        limits.end = std::min(length, from + kEstimateWalkBytes);
        limits.stopAfterSeconds = targetMs / 1000.0;
        WalkFlvKeyFrames(read, from + *boundary, limits, &found);
        if (!found.Empty()) {
            *tagPosition = found.Points().back().position;
            return true;
        }
        // Landed after the target, or no key frame between here and it: look further back.
        if (from <= FLV_FILE_HEADER_SIZE) return false;
        estimate = from > back ? from - back : 0;
    }
    return false;
}

void CPlayer::LearnDurationFromEnd() {
    IMediaSource* const source = parser_->source;
    const uint64_t length = stream_.streamLength.load();
    if (!source || length < FLV_FILE_HEADER_SIZE + FLV_TAG_HEAD_SIZE) return;
    uint8_t size[4];
    if (source->PeekAt(length - 4, size, 4) != 4) return;
    const uint32_t tagSize = BE32(size);
    if (tagSize < FLV_TAG_HEADER_BYTES || tagSize + 4 > length) return;
    uint8_t head[FLV_TAG_HEADER_BYTES];
    if (source->PeekAt(length - 4 - tagSize, head, sizeof head) != sizeof head) return;
    const auto tag = ParseFlvTagHead(head);
    if (tag && tag->dataSize + FLV_TAG_HEADER_BYTES == tagSize)
        session_.seekPoints.SetDuration(tag->timestampMs, DurationSource::LastTag);
}
