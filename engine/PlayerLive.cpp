// The player on a live stream: it joins at the first frame the server sends, keeps its delay
// behind the newest tag near the target by dropping to the newest key frame it holds, and goes on
// after running dry as soon as the short start rule allows (see StartRule, LiveLatency).
#include "engine/AvVideoDecoder.h"
#include "engine/PlaybackSession.h"
#include "engine/Player.h"
#include "platform/Tick.h"

namespace {

// The published figures are brought up to date at most this often.
constexpr uint32_t kPublishEveryMs = 250;

}  // namespace

bool CPlayer::LiveNow() const { return stream_.liveStream.load() != 0; }

void CPlayer::BeginLiveStart() {
    liveLatency_ = LiveLatency(session_.stream.tuning.extras.LIVE_LATENCY_TARGET);
    livePlayStarted_ = false;
    if (!LiveNow()) return;
    liveStarting_ = true;
    startRule_.BeginAtFirstFrame(true);
}

void CPlayer::BeginLiveRebuffer() {
    if (!LiveNow() || SeekPending()) return;
    startRule_.BeginAtFirstFrame(false);
}

void CPlayer::NoteLiveTag(const MediaPacketInfo& info) {
    if (info.role != ROLE_CODED_FRAME || !LiveNow()) return;
    stream_.liveConfirmed.store(1);
    liveLatency_.NoteTag(info.timestamp);
}

void CPlayer::KeepLiveDelay() {
    if (!LiveNow() || state_.load() != PLAYER_PLAYING || paused_.load()) return;
    const uint32_t now = GetTickCountMs();
    if (!livePlayStarted_) {
        livePlayStarted_ = true;
        livePlayTick_ = now;
    }
    uint32_t heard = 0;
    if (!liveLatency_.HasEdge() || !HeardAudioTime(now, &heard)) return;
    const int32_t delay = liveLatency_.DelayMs(heard);
    if (liveLatency_.NoteDelay(delay, now - livePlayTick_, now)) {
        const uint32_t index = LiveDropIndex();
        if (index != readCount_.load()) {
            DropQueuedBefore(index);
            liveLatency_.NoteDrop(now);
        }
    }
    if (now - livePublishTick_ >= kPublishEveryMs) PublishLiveDelay();
}

void CPlayer::PublishLiveDelay() {
    livePublishTick_ = GetTickCountMs();
    session_.stats.liveDelayMedianMs.store(liveLatency_.MedianMs());
    session_.stats.liveDelayMaxMs.store(liveLatency_.MaxMs());
}

uint32_t CPlayer::LiveDropIndex() const {
    const PacketRing& ring = session_.packets;
    const uint32_t read = readCount_.load();
    const uint32_t end = writeCount_.load();
    uint32_t keyFrame = read;
    uint32_t sound = read;
    bool video = false;
    // Without video, the sound the target's distance behind the edge.
    const uint32_t soundFrom =
        liveLatency_.EdgeMs() - static_cast<uint32_t>(liveLatency_.TargetMs());
    for (uint32_t index = read + 1; static_cast<int32_t>(end - index) > 0; ++index) {
        const MediaPacketInfo& info = ring.base[index % ring.capacity].info;
        if (info.role != ROLE_CODED_FRAME) continue;
        if (info.kind == PACKET_VIDEO) {
            video = true;
            if (info.IsKeyFrame()) keyFrame = index;
        } else if (sound == read && static_cast<int32_t>(info.timestamp - soundFrom) >= 0) {
            sound = index;
        }
    }
    return video ? keyFrame : sound;
}

void CPlayer::DropQueuedBefore(uint32_t index) {
    const PacketRing& ring = session_.packets;
    const uint8_t* lastInRing = nullptr;
    for (uint32_t i = readCount_.load(); i != index; ++i) {
        const PacketEntry& entry = ring.base[i % ring.capacity];
        if (entry.info.kind == PACKET_VIDEO && entry.info.role == ROLE_CODED_FRAME)
            session_.stats.framesDropped.fetch_add(1);
        // Kept configurations queued again live outside the stream ring.
        if (entry.data != requeuedVideo_.data() && entry.data != requeuedAudio_.data())
            lastInRing = entry.data;
    }
    if (lastInRing) session_.stream.SetConsumedPos(lastInRing);
    readCount_.store(index);
    audioAheadIndex_ = index;
    // The key frame starts the picture afresh; the sound decoders go on, their frames stand alone.
    RestartPresentation();
}

bool CPlayer::ReaderMustWait() const {
    if (!LiveNow()) return stream_.underrunFlag.load() != 0;
    if (state_.load() != PLAYER_PLAYING) return false;
    // At the edge a read would wait for the next tag while the pictures and sound wait for it.
    return stream_.bytesDownloaded.load() <= stream_.readOffset.load();
}

bool CPlayer::ResumeAtLiveEdge() {
    if (!LiveNow() || !parser_ || !parser_->source) return false;
    FlushForSeek();
    parser_->source->SeekTo(FLV_FILE_HEADER_SIZE);
    // The source lowered the stop token it raised for its new request: a stop that came
    // meanwhile is raised again.
    if (state_.load() == PLAYER_STOPPED) {
        stream_.stopRequested.store(1);
        return true;
    }
    liveLatency_.ForgetEdge();
    startRule_.BeginAtFirstFrame(true);
    state_.store(PLAYER_BUFFERING);
    stream_.playingFlag.store(0);
    stream_.underrunFlag.store(0);
    return true;
}
