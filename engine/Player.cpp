#include "engine/Player.h"

#include <climits>
#include <cstring>
#include <system_error>

#include "engine/AvAudioDecoder.h"
#include "engine/AvVideoDecoder.h"
#include "engine/FlvVideoDecoder.h"
#include "engine/Mp3Decoder.h"
#include "engine/PictureScaler.h"
#include "engine/PlaybackPipeline.h"
#include "engine/PlaybackSession.h"
#include "engine/PowerRequest.h"
#include "engine/VideoRenderer.h"
#include "platform/Futex.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "platform/Tick.h"
#include "stream/MediaPacket.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

constexpr char kOutOfMemoryText[] =
    "Not enough memory!!! Please quit other running applications and continue";
constexpr int kVolumeStepPercent = 25;
constexpr int kAudioBitsPerSample = 16;
// Without audio a frame that is this late re-anchors the clock instead of rushing to catch up.
constexpr int32_t kLateFrameResyncMs = 1000;
// The audio clock looks at the completions of this long.
constexpr int32_t kClockWindowMs = 250;
// When the audio ended no longer ago than this, the own clock carries on from the heard sound.
constexpr int32_t kOwnClockFromAudioMs = 200;
constexpr int kStartPauseMs = 500;
constexpr int kRingFullWaitMs = 500;
constexpr int kPreloadCheckMs = 500;
constexpr int kEmptyQueueWaitMs = 500;
// Waits that a wake-up ends (pause, own time) still look at the stop flag this often.
constexpr int kWakeCheckMs = 250;
constexpr int kFillingPassMs = 1;
// After a rebuffering the audio device is reopened no sooner than this after the underrun.
constexpr int32_t kAudioReopenDelayMs = 2000;
// While playing, a new queue level is reported at most this often: it only wavers around full.
constexpr int32_t kProgressReportMs = 250;
// The new codecs' sound goes to the device in blocks of at most this long.
constexpr uint32_t kAudioBlockMaxMs = 32;

int32_t TickDiff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

}  // namespace

struct CPlayer::SampleMessage {
    SampleMessage* next;
    uint8_t kind;
    uint32_t length;
    uint8_t data[1];
};

CPlayer::CPlayer(PlaybackSession& session, CPlaybackPipelineBase* pipeline, IStreamParser* parser,
                 Window* fullScreenWindow, Window* videoWindow)
    : session_(session),
      stream_(session.stream.buffer),
      tuning_(session.Values()),
      pipeline_(pipeline),
      parser_(parser),
      fullScreenWindow_(fullScreenWindow),
      videoWindow_(videoWindow) {
    stream_.underrunFlag.store(0);
}

void CPlayer::CloseVideoDecoder::operator()(CFlvVideoDecoder* decoder) const {
    decoder->Close();
    delete decoder;
}

void CPlayer::ReleaseAudioDecoder::operator()(CMp3Decoder* decoder) const {
    decoder->Release();
    delete decoder;
}

void CPlayer::CloseAudioRenderer::operator()(CWaveOutRenderer* renderer) const {
    renderer->Close();
    delete renderer;
}

void CPlayer::EndBeforeDestruction() {
    if (state_.load() != PLAYER_STOPPED) Stop();
    if (playbackThread_.joinable()) playbackThread_.join();
    // Completions reported while the renderer closes must not reach a dying player.
    if (audioRenderer_) audioRenderer_->SetOwner(nullptr);
}

CPlayer::~CPlayer() {
    EndBeforeDestruction();
    videoDecoder_.reset();
    audioDecoder_.reset();
    avVideoDecoder_.reset();
    avAudioDecoder_.reset();
    videoRenderer_.reset();
    audioRenderer_.reset();
    std::lock_guard lock(lock_);
    while (messageHead_) {
        SampleMessage* next = messageHead_->next;
        TrackedDelete(messageHead_);
        messageHead_ = next;
    }
    messageTail_ = nullptr;
    messageCount_ = 0;
}

// ---- Sink slots -------------------------------------------------------------------------------

void CPlayer::OnFileHeader(const char* /*versionText*/, int /*unused*/) {}

void CPlayer::OnMetadata(const FlvMetadata& metadata) {
    session_.stream.SetMetadata(metadata);
    if (metadata.duration && *metadata.duration > 0) {
        session_.seekPoints.SetDuration(static_cast<int64_t>(*metadata.duration * 1000.0),
                                        DurationSource::Metadata);
        // A body without a length whose metadata gives a duration is a file served chunked: it
        // keeps the rules of a file (its final kilobyte, its progress, its first start).
        session_.stream.buffer.liveStream.store(0);
        if (liveStarting_) {
            liveStarting_ = false;
            startRule_.End();
        }
    }
}

void CPlayer::AppendMessage(SampleMessage* message) {
    std::lock_guard lock(lock_);
    (messageTail_ ? messageTail_->next : messageHead_) = message;
    messageTail_ = message;
    ++messageCount_;
}

int CPlayer::QueueMessage(uint8_t kind, const uint8_t* data, uint32_t length) {
    auto* message = static_cast<SampleMessage*>(QZ_TRACKED_ALLOC(sizeof(SampleMessage) + length));
    if (!message) {
        Stop();
        if (PlayerEvents* events = Events()) events->OnError(ERR_OUT_OF_MEMORY, 0);
        return ERR_OUT_OF_MEMORY;
    }
    message->next = nullptr;
    message->kind = kind;
    message->length = length;
    if (length) std::memcpy(message->data, data, length);
    AppendMessage(message);
    return 0;
}

int CPlayer::QueueVideoMessage(const uint8_t* data, uint32_t length) {
    return QueueMessage(PACKET_VIDEO, data, length);
}

int CPlayer::QueueAudioMessage(const uint8_t* data, uint32_t length) {
    return QueueMessage(PACKET_AUDIO, data, length);
}

void CPlayer::OnError(int code, int argument) {
    session_.stats.lastError.store(code);
    CPlayer* player = pipeline_ && pipeline_->player ? pipeline_->player : this;
    player->Stop();
    if (PlayerEvents* events = Events()) events->OnError(code, argument);
}

void CPlayer::OnEndOfData() { endOfData_.store(true); }

int CPlayer::DecodeVideoNow(const uint8_t* data, uint32_t length, int frameTypeIndex, int skip) {
    const int result = VideoStep(data, length, 0, frameTypeIndex, skip != 0);
    if (result == 0 && skip == 0 && videoRenderer_) {
        videoRenderer_->Draw(session_.buffers.displayFrame, frameBytes_);
        session_.stats.videoDrawn.fetch_add(1);
    }
    return result;
}

int CPlayer::DecodeAudioNow(const uint8_t* data, uint32_t length, int formatIndex,
                            uint32_t timestamp) {
    return AudioStep(data, length, formatIndex, timestamp);
}

int CPlayer::AddPacket(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) {
    PacketEntry* base = session_.packets.base;
    const uint32_t capacity = session_.packets.capacity;
    if (!base || capacity == 0) return -1;
    while ((writeCount_.load() + 1) % capacity == readCount_.load() % capacity) {
        if (stream_.stopRequested.load()) return -1;
        SleepMs(kRingFullWaitMs);
    }
    const uint32_t sequence = writeCount_.load();
    PacketEntry& entry = base[sequence % capacity];
    entry.data = data;
    entry.length = length;
    entry.sequence = sequence;
    entry.info = info;
    // A live stream's jumps in time (a publisher that restarted) do not reach the clock.
    if (LiveNow()) entry.info.timestamp = liveTimeline_.Map(info);
    NoteQueuedForSeek(data, length, entry.info);
    NoteLiveTag(entry.info);
    writeCount_.fetch_add(1);
    (info.kind == PACKET_AUDIO ? session_.stats.audioPackets : session_.stats.videoPackets)
        .fetch_add(1);
    return 0;
}

// ---- Control slots ----------------------------------------------------------------------------

void CPlayer::Play() {
    state_.store(PLAYER_BUFFERING);
    endOfData_.store(false);
    paused_.store(false);
    endMarker_.store(0);
    finishedEvent_.Reset();
    try {
        playbackThread_ = std::thread(&CPlayer::PlaybackThread, this);
    } catch (const std::system_error&) {
        ShowMessageBox(kOutOfMemoryText, "Zy");
        return;
    }
    PowerRequest* const power = session_.powerRequest;
    if (power) power->Acquire();
    // The thread sets finishedEvent as it ends, so this returns promptly after the end.
    while (endMarker_.load() != PLAYER_END_MARKER) finishedEvent_.Wait(1000);
    stream_.stopRequested.store(1);
    volumePercent_.store(VOLUME_PERCENT_IDLE);
    playbackThread_.join();
    if (power) power->Release();
    if (PlayerEvents* events = Events()) events->OnPlaybackEnded();
}

void CPlayer::Stop() {
    stream_.stopRequested.store(1);
    writeCount_.store(0);
    state_.store(PLAYER_STOPPED);
    // A frame waiting for the audio clock ends its wait now rather than after the time-out.
    WakePlaybackThread();
}

int CPlayer::Pause(bool pause) {
    paused_.store(pause);
    WakePlaybackThread();
    return 0;
}

void CPlayer::Lock() { lock_.lock(); }
void CPlayer::Unlock() { lock_.unlock(); }

IVideoRenderer* CPlayer::CreateVideoRenderer() {
    return new CDirectDrawRenderer(fullScreenWindow_, videoWindow_);
}

CWaveOutRenderer* CPlayer::CreateAudioRenderer() { return new CWaveOutRenderer; }

CFlvVideoDecoder* CPlayer::CreateVideoDecoder() { return new CFlvVideoDecoder; }

CMp3Decoder* CPlayer::CreateAudioDecoder() { return new CMp3Decoder; }

int CPlayer::CreateRenderers() {
    videoRenderer_.reset(CreateVideoRenderer());
    if (!videoRenderer_) return ERR_OUT_OF_MEMORY;
    int result = videoRenderer_->Init();
    if (result != 0) {
        videoRenderer_.reset();
        return result;
    }
    audioRenderer_.reset(CreateAudioRenderer());
    if (audioRenderer_) {
        audioRenderer_->SetOwner(this);
        audioRenderer_->SetStats(&session_.stats);
    }
    deviceRate_ = AUDIO_OUTPUT_RATE;
    deviceChannels_ = 1;
    result = audioRenderer_
                 ? audioRenderer_->Open(kAudioBitsPerSample, deviceRate_, deviceChannels_)
                 : static_cast<int>(ERR_OUT_OF_MEMORY);
    if (result != 0) {
        audioRenderer_.reset();
        videoRenderer_.reset();
        return result;
    }
    return 0;
}

void CPlayer::OnAudioBlockDone(uint32_t timestamp) {
    {
        std::lock_guard lock(clockLock_);
        const uint32_t block = audioBlocksDone_.load();
        const bool tracked = static_cast<int32_t>(audioBlocksWritten_.load() - block) > 0;
        // The block ends where its sound ends; a block the player did not count ends at its start.
        lastAudioEndTs_ = tracked ? audioBlockEndTs_[block % kAudioBlockSlots].load() : timestamp;
        lastAudioDoneTick_ = GetTickCountMs();
        if (!audioClockValid_) recentReports_ = 0;
        clockReports_[recentReports_ % kClockReports] = {lastAudioDoneTick_, lastAudioEndTs_};
        ++recentReports_;
        audioClockValid_ = true;
        if (tracked)
            audioSamplesDone_.store(audioSamplesThroughBlock_[block % kAudioBlockSlots].load());
        audioBlocksDone_.fetch_add(1);
    }
    // A waiting frame looks at the clock again; the device has room for more sound.
    WakePlaybackThread();
    if (PlayerEvents* events = Events()) events->OnAudioBufferDone(timestamp);
}

void CPlayer::SetDisplayArea(int width, int height, int bitsPerPixel) {
    displayWidth_.store(width);
    displayHeight_.store(height);
    displayBitsPerPixel_.store(bitsPerPixel);
}

void CPlayer::RestorePlaybackPriority() {
    if (const int thread = stream_.playerThread.load())
        SetThreadPriorityLevel(thread, tuning_.PLAYER_PRIORITY);
}

PlayerEvents* CPlayer::Events() const { return pipeline_ ? pipeline_->events : nullptr; }

void CPlayer::ReportVolume() {
    if (PlayerEvents* events = Events()) events->OnVolumeChanged(volumePercent_.load());
}

// ---- Buffering progress -----------------------------------------------------------------------

// While the download is short of its preload, how much of it arrived; then how full the queue is.
BufferingProgress CPlayer::Progress() const {
    BufferingProgress progress;
    if (stream_.downloadState.load() == DOWNLOAD_PRELOADING && tuning_.INITIAL_PRELOAD > 0) {
        progress.stage = BufferingStage::Loading;
        progress.percent = static_cast<int>(uint64_t{stream_.bytesDownloaded.load()} * 100 /
                                            static_cast<uint32_t>(tuning_.INITIAL_PRELOAD));
    } else {
        progress.stage = BufferingStage::Buffering;
        progress.percent = static_cast<int>(uint64_t{Queued()} * 100 / PLAYER_QUEUE_TARGET);
    }
    progress.buffering = state_.load() == PLAYER_BUFFERING;
    progress.live = stream_.liveStream.load() != 0;
    progress.reconnecting = progress.live && stream_.liveLink.load() == LIVE_LINK_RECONNECTING;
    return progress;
}

// Every change while the player buffers (the user waits for it); while it plays, a new stage at
// once and a new level at most every kProgressReportMs.
bool CPlayer::ProgressDue(const BufferingProgress& now) const {
    if (!progressReported_) return true;
    if (now == reportedProgress_) return false;
    if (now.buffering || now.buffering != reportedProgress_.buffering ||
        now.stage != reportedProgress_.stage)
        return true;
    return TickDiff(GetTickCountMs(), progressTick_) >= kProgressReportMs;
}

bool CPlayer::ProgressDue() const { return Events() && ProgressDue(Progress()); }

void CPlayer::ReportProgress() {
    PlayerEvents* const events = Events();
    if (!events) return;
    const BufferingProgress now = Progress();
    if (!ProgressDue(now)) return;
    reportedProgress_ = now;
    progressReported_ = true;
    progressTick_ = GetTickCountMs();
    events->OnBufferingProgress(now);
}

void CPlayer::PauseReportingProgress(int ms) {
    if (!Events()) {
        SleepMs(ms);
        return;
    }
    const uint32_t start = GetTickCountMs();
    for (;;) {
        ReportProgress();
        const int left = ms - TickDiff(GetTickCountMs(), start);
        if (left <= 0) return;
        // Bytes arriving wake this wait; the due check runs at least every 10 ms.
        stream_.progress.WaitFor(
            left, [this] { return ProgressDue(); }, [] { return false; });
    }
}

// ---- Playback thread --------------------------------------------------------------------------

void CPlayer::PlaybackThread() {
    const ThreadId self = CurrentThreadId();
    stream_.playerThread.store(self);
    SetThreadPriorityLevel(self, tuning_.PLAYER_PRIORITY);
    readCount_.store(0);
    audioAheadIndex_ = 0;
    jumpingToKeyFrame_ = false;
    avSkippingToKeyFrame_ = false;
    avHidingBeforeKeyFrame_ = false;
    endOfData_.store(false);
    firstPictureFromTick_ = GetTickCountMs();
    state_.store(PLAYER_BUFFERING);
    ReportProgress();
    PlaybackLoop();
    if (livePlayStarted_) PublishLiveDelay();

    volumePercent_.store(VOLUME_PERCENT_IDLE);
    state_.store(PLAYER_STOPPED);
    stream_.stopRequested.store(1);
    stream_.playingFlag.store(0);
    stream_.playerThread.store(0);
    ReportVolume();
    endMarker_.store(PLAYER_END_MARKER);
    finishedEvent_.Set();
}

// One pass takes at most one entry from the queue; every step may end the pass early.
void CPlayer::PlaybackLoop() {
    // A playback that starts with a seek starts like one (see StartRule).
    if (SeekPending())
        volumePercent_.store(VOLUME_PERCENT_FULL);
    else
        LowerVolumeForStart();
    if (!WaitForPreload()) return;
    if (!SeekPending()) BeginLiveStart();
    for (;;) {
        ReportProgress();
        if (StopSeen()) return;
        if (SeekPending()) {
            PerformSeek();
            continue;
        }
        if (PreviewJumpWhilePaused()) continue;
        if (ReadAhead() == Flow::End) return;
        const uint32_t queued = Queued();
        const bool ended = endOfData_.load();
        if (HandleUnderrun(queued, ended) == Flow::NextPass) continue;
        if (WaitWhileFilling(queued, ended) == Flow::NextPass) continue;
        StartWhenReady(queued, ended);
        const Flow queue = HandleEmptyQueue(queued, ended);
        if (queue == Flow::End) return;
        if (queue == Flow::NextPass || HoldWhilePaused() == Flow::NextPass) continue;
        if (state_.load() == PLAYER_STOPPED) return;
        KeepLiveDelay();
        const Flow entry = PlayOneEntry();
        if (entry == Flow::End) return;
        if (entry == Flow::NextPass) continue;
        YieldToDownload();
        readCount_.fetch_add(1);
        if (state_.load() == PLAYER_STOPPED) return;
    }
}

// The start turns the device down twice by a step (the indicator shows it), then gives the UI a
// moment before the stream is read.
void CPlayer::LowerVolumeForStart() {
    volumePercent_.store(VOLUME_PERCENT_FULL);
    if (audioRenderer_) {
        audioRenderer_->ChangeVolume(false, kVolumeStepPercent);
        audioRenderer_->ChangeVolume(false, kVolumeStepPercent);
    }
    volumePercent_.store(VOLUME_PERCENT_LOWERED);
    PauseReportingProgress(kStartPauseMs);
}

// Reading starts once the download has its preload (or ended): checked every kPreloadCheckMs at
// most, and at once when the download thread reports it. Then the file header is read. False when
// playback stopped meanwhile.
bool CPlayer::WaitForPreload() {
    StreamBuffer& stream = stream_;
    for (;;) {
        ReportProgress();
        if (stream.stopRequested.load()) {
            state_.store(PLAYER_STOPPED);
            break;
        }
        if (stream.downloadState.load() != DOWNLOAD_PRELOADING) break;
        stream.progress.WaitFor(
            kPreloadCheckMs,
            [&] { return stream.downloadState.load() != DOWNLOAD_PRELOADING || ProgressDue(); },
            [&] { return stream.stopRequested.load() != 0; });
    }
    ReportVolume();
    if (state_.load() == PLAYER_STOPPED) return false;
    parser_->ReadFileHeader();
    return state_.load() != PLAYER_STOPPED;
}

// A stop request from anywhere (Stop, an error, the source) ends playback at the next pass.
bool CPlayer::StopSeen() {
    if (!stream_.stopRequested.load()) return false;
    state_.store(PLAYER_STOPPED);
    return true;
}

// Read ahead while fewer than PLAYER_QUEUE_TARGET samples are queued, the data has not ended, the
// reader did not run dry while playing, and playback is not paused: one tag per pass while
// playing; while buffering, tags back to back above the underrun level for as long as each read
// adds a sample.
CPlayer::Flow CPlayer::ReadAhead() {
    StreamBuffer& stream = stream_;
    lastReadAdded_ = false;
    for (;;) {
        if (endOfData_.load() || Queued() >= PLAYER_QUEUE_TARGET || paused_.load() ||
            SeekPending() || ReaderMustWait())
            return Flow::Proceed;
        const uint32_t before = writeCount_.load();
        parser_->ReadNextTag();
        if (stream.stopRequested.load()) return Flow::End;
        lastReadAdded_ = writeCount_.load() != before;
        // Reads back to back may take a while each when the data trickles in.
        ReportProgress();
        // An underrun level of samples is one pass each, so the underrun step sees that level.
        if (!lastReadAdded_ || state_.load() == PLAYER_PLAYING || Queued() <= PLAYER_UNDERRUN_LEVEL)
            return Flow::Proceed;
        // A live stream's tags come in real time: reading on until the queue is full would wait
        // for them instead of starting.
        if (LiveNow() && SeekStartReady(Queued(), endOfData_.load())) return Flow::Proceed;
    }
}

// Underrun: with PLAYER_UNDERRUN_LEVEL samples or fewer queued before the end of the data, playback
// goes back to buffering (a rebuffering when it was playing) until the queue is full again. A full
// stream ring is no underrun, however few (large) samples it holds: only playing makes room.
CPlayer::Flow CPlayer::HandleUnderrun(uint32_t queued, bool ended) {
    if (ended || queued > PLAYER_UNDERRUN_LEVEL || StreamRingFull(stream_)) return Flow::Proceed;
    StreamBuffer& stream = stream_;
    stream.playingFlag.store(0);
    stream.underrunFlag.store(0);
    if (state_.exchange(PLAYER_BUFFERING) == PLAYER_PLAYING) {
        session_.stats.rebuffers.fetch_add(1);
        ForgetClockAnchor();
        BeginLiveRebuffer();
    }
    if (session_.reopenAudioOnResume.load()) {
        underrunTick_ = GetTickCountMs();
        underrunTickSet_ = true;
    }
    if (!lastReadAdded_) WaitBeforeNextRead();
    return Flow::NextPass;
}

// While buffering, nothing is consumed until exactly PLAYER_QUEUE_TARGET samples are queued, the
// stream ring is full (large pictures fill it with fewer samples) or the data ended. The thread
// sleeps only when the last pass could not read a sample.
CPlayer::Flow CPlayer::WaitWhileFilling(uint32_t queued, bool ended) {
    if (ended || queued == PLAYER_QUEUE_TARGET || state_.load() == PLAYER_PLAYING ||
        StreamRingFull(stream_) || SeekStartReady(queued, ended))
        return Flow::Proceed;
    if (!lastReadAdded_) WaitBeforeNextRead();
    return Flow::NextPass;
}

// Nothing could be read this pass: while paused, until playback resumes or stops; otherwise a
// moment, as data may come at any time.
void CPlayer::WaitBeforeNextRead() {
    const uint32_t seenWake = wake_.load();
    if (paused_.load())
        WaitForWake(seenWake, kWakeCheckMs);
    else
        SleepMs(kFillingPassMs);
}

// (Re)start: a full queue, a full stream ring or the end of the data makes a buffering player play.
// After a rebuffering the audio device is reopened when the session asks for it, no sooner than
// kAudioReopenDelayMs after the underrun, at the volume the user had.
void CPlayer::StartWhenReady(uint32_t queued, bool ended) {
    if (queued != PLAYER_QUEUE_TARGET && !ended && !StreamRingFull(stream_) &&
        !SeekStartReady(queued, ended))
        return;
    startRule_.End();
    liveStarting_ = false;
    if (session_.reopenAudioOnResume.load() && underrunTickSet_) {
        if (TickDiff(GetTickCountMs(), underrunTick_) < kAudioReopenDelayMs)
            SleepMs(kAudioReopenDelayMs);
        underrunTickSet_ = false;
        ReopenAudio();
    }
    PlayerState expected = PLAYER_BUFFERING;
    // Only the start clears a raised underrun: a read that had to wait while playing refills the
    // queue at once, and clearing the flag then would keep playback crawling at the download's pace
    // (a frozen picture between reads) instead of draining the queue into a rebuffering.
    if (state_.compare_exchange_strong(expected, PLAYER_PLAYING)) stream_.underrunFlag.store(0);
    stream_.playingFlag.store(1);
}

// An empty queue at the end of the data ends playback once the queued sound has played; an empty
// queue otherwise waits a while.
CPlayer::Flow CPlayer::HandleEmptyQueue(uint32_t queued, bool ended) {
    if (ended && queued == 0) {
        DrainAvDecoders();
        PlayOutAudio();
        // A seek near the end comes back from it.
        return SeekPending() ? Flow::NextPass : Flow::End;
    }
    if (queued != 0 && session_.packets.base && session_.packets.capacity != 0)
        return Flow::Proceed;
    SleepMs(kEmptyQueueWaitMs);
    return Flow::NextPass;
}

// Pause: nothing is read or consumed. The first paused pass and the first pass after the pause
// are told (with whether the picture was full screen: the application gives the task bar back).
CPlayer::Flow CPlayer::HoldWhilePaused() {
    const uint32_t seenWake = wake_.load();
    if (!paused_.load()) {
        if (pausedPassSeen_) {
            pausedPassSeen_ = false;
            const bool jumped = ResumeAtLiveEdge();
            if (PlayerEvents* events = Events()) events->OnResumed(pausedFullScreen_);
            // The queue was dropped: the next pass fills it again.
            if (jumped) return Flow::NextPass;
        }
        return Flow::Proceed;
    }
    stream_.underrunFlag.store(0);
    if (!pausedPassSeen_) {
        pausedPassSeen_ = true;
        ForgetClockAnchor();
        pausedFullScreen_ = videoRenderer_ && videoRenderer_->IsFullScreen();
        if (PlayerEvents* events = Events()) events->OnPaused(pausedFullScreen_);
    }
    WaitForWake(seenWake, kWakeCheckMs);
    return Flow::NextPass;
}

// One entry: audio is decoded into the device once it has room (see WaitForAudioRoom) unless it
// went there ahead of its turn; a video frame waits for its time (see WaitForFrameTime), is
// decoded, and is drawn when it is one of every SKIP_NO_OF_FRAMES frames, drawing is not switched
// off and it is not late (see LateFrames). The entry's data is released to the download before
// decoding.
CPlayer::Flow CPlayer::PlayOneEntry() {
    // A non-positive setting would divide by zero; it draws every frame.
    const int32_t skipEvery = tuning_.SKIP_NO_OF_FRAMES > 0 ? tuning_.SKIP_NO_OF_FRAMES : 1;
    const bool skip = videoFrameCount_ % static_cast<uint32_t>(skipEvery) != 0;
    const PacketRing& ring = session_.packets;
    const PacketEntry entry = ring.base[readCount_.load() % ring.capacity];

    if (entry.info.kind == PACKET_AUDIO) {
        session_.stats.audioCodec.store(entry.info.codec);
        if (PlayedAhead(readCount_.load())) {
            session_.stream.SetConsumedPos(entry.data);
            return Flow::Proceed;
        }
        if (!WaitForAudioRoom()) return Flow::NextPass;
        session_.stream.SetConsumedPos(entry.data);
        AudioEntryStep(entry);
        return Flow::Proceed;
    }
    session_.stats.videoCodec.store(entry.info.codec);
    session_.stream.SetConsumedPos(entry.data);
    if (entry.info.codec != VIDEO_SORENSON_H263) return AvVideoEntry(entry);
    ++videoFrameCount_;
    lateFrames_.NoteFrameTime(entry.info.timestamp);
    // Only pictures that would have been drawn count as dropped.
    const bool drawing = !skip && tuning_.ENABLE_SKIP_BLITTING_FRAMES == 0;
    if (jumpingToKeyFrame_) {
        if (!entry.info.IsKeyFrame()) {
            if (drawing) session_.stats.framesDropped.fetch_add(1);
            return Flow::Proceed;
        }
        jumpingToKeyFrame_ = false;
    }
    if (HiddenBySeek(entry.info.timestamp)) {
        VideoStep(entry.data, entry.length, entry.info.codec, entry.info.frameTypeIndex, true);
        return Flow::Proceed;
    }
    int32_t late = 0;
    if (!WaitForFrameTime(entry.info.timestamp, &late))
        return SeekPending() ? Flow::NextPass : Flow::End;
    const LateFrameAction action = DecideLateFrame(entry.info.timestamp, late);
    if (action == LateFrameAction::JumpToKeyFrame) jumpingToKeyFrame_ = true;
    if (action != LateFrameAction::Show && drawing) session_.stats.framesDropped.fetch_add(1);
    // Nothing refers to a disposable frame, so a late one need not be decoded at all.
    const bool undecoded =
        (action == LateFrameAction::JumpToKeyFrame && !entry.info.IsKeyFrame()) ||
        (action == LateFrameAction::SkipNonReference &&
         entry.info.frameTypeIndex == FRAME_DISPOSABLE_INTER);
    if (undecoded) return Flow::Proceed;
    const bool show = action == LateFrameAction::Show;
    const int result = VideoStep(entry.data, entry.length, entry.info.codec,
                                 entry.info.frameTypeIndex, skip || !show);
    if (drawing && show && result == 0 && videoRenderer_) {
        videoRenderer_->Draw(session_.buffers.displayFrame, frameBytes_);
        session_.stats.videoDrawn.fetch_add(1);
        NotePictureShown(entry.info.timestamp);
    }
    return Flow::Proceed;
}

LateFrameAction CPlayer::DecideLateFrame(uint32_t timestamp, int32_t lateMs) {
    lateFrames_.NoteLateness(lateMs);
    const int32_t period = lateFrames_.FramePeriodMs();
    if (lateMs <= period) return LateFrameAction::Show;
    const int32_t keyFrame = lateMs > LateFrames::kJumpFrames * period
                                 ? NextKeyFrameDistance(timestamp)
                                 : LateFrames::kNoKeyFrame;
    return LateFrames::Decide(lateMs, period, keyFrame, lateFrames_.FallingBehind());
}

int32_t CPlayer::NextKeyFrameDistance(uint32_t timestamp) const {
    const PacketRing& ring = session_.packets;
    const uint32_t end = writeCount_.load();
    for (uint32_t index = readCount_.load() + 1; static_cast<int32_t>(end - index) > 0; ++index) {
        const PacketEntry& entry = ring.base[index % ring.capacity];
        if (entry.info.kind != PACKET_VIDEO) continue;
        const int32_t distance = static_cast<int32_t>(entry.info.timestamp - timestamp);
        if (distance > PLAYER_KEY_FRAME_JUMP_MS) break;
        if (entry.info.IsKeyFrame()) return distance < 0 ? 0 : distance;
    }
    return LateFrames::kNoKeyFrame;
}

// While the download runs, every sample gives it TRIGGER_INTERNET_READ_THREAD turns and
// PLAYER_THREAD_SLEEP_TIME ms.
void CPlayer::YieldToDownload() {
    StreamBuffer& stream = stream_;
    if (stream.downloadState.load() == DOWNLOAD_FINISHED) return;
    for (int32_t i = 0; i < tuning_.TRIGGER_INTERNET_READ_THREAD; ++i) {
        stream.readEvent.Set();
        stream.readEvent.Wait(1);
    }
    if (tuning_.PLAYER_THREAD_SLEEP_TIME > 0) SleepMs(tuning_.PLAYER_THREAD_SLEEP_TIME);
}

void CPlayer::ReopenAudio() {
    if (!audioRenderer_) return;
    audioRenderer_->Close();
    // The blocks the close reported were never heard.
    ForgetClockAnchor();
    audioRenderer_->Open(kAudioBitsPerSample, deviceRate_, deviceChannels_);
    const int steps = static_cast<int>((VOLUME_PERCENT_FULL - volumePercent_.load()) * 0.04f);
    for (int i = 0; i < steps; ++i) audioRenderer_->ChangeVolume(false, kVolumeStepPercent);
}

// ---- Pacing -----------------------------------------------------------------------------------
//
// While audio blocks are playing, a frame waits until the audio clock (the sound time being heard
// now, see HeardAudioTime) reaches its presentation time, feeding the device with the audio entries
// behind it meanwhile (FeedAudioAhead), so that the sound never runs dry while a picture waits.
// With no audio playing (a stream without playable audio, before the first block, after the audio
// ended or while it keeps failing) no completion would come, so the frame is paced by its own time
// stamp on the tick clock, anchored where the heard sound was at the last completion when there was
// one.

void CPlayer::ForgetClockAnchor() {
    clockAnchorValid_ = false;
    std::lock_guard lock(clockLock_);
    audioClockValid_ = false;
}

bool CPlayer::HeardAudioTime(uint32_t now, uint32_t* heardMs) {
    uint32_t endTs, doneTick;
    uint64_t queuedSamples;
    int32_t earliest = INT32_MAX;  // the smallest lead of a recent report over the tick clock
    {
        std::lock_guard lock(clockLock_);
        if (!audioClockValid_) return false;
        endTs = lastAudioEndTs_;
        doneTick = lastAudioDoneTick_;
        queuedSamples = QueuedAudioSamples();
        const uint32_t kept = recentReports_ < kClockReports ? recentReports_ : kClockReports;
        for (uint32_t i = 0; i < kept; ++i) {
            const ClockReport& r = clockReports_[(recentReports_ - 1 - i) % kClockReports];
            if (i > 0 && TickDiff(now, r.tick) > kClockWindowMs) break;
            const int32_t lead = static_cast<int32_t>(r.endTs - r.tick);
            if (lead < earliest) earliest = lead;
        }
    }
    // A device that fills its buffer in bursts reports the blocks of a burst at once, the later
    // ones well before they are heard: the report with the least lead in the window is the one
    // nearest to what is heard.
    uint32_t heard = now + static_cast<uint32_t>(earliest);
    // A device that ran dry plays nothing more than what it was given.
    const uint64_t queuedMs = queuedSamples * 1000 / DeviceFrameRate();
    int32_t elapsed = TickDiff(now, doneTick);
    if (elapsed < 0) elapsed = 0;
    if (static_cast<uint64_t>(elapsed) > queuedMs) elapsed = static_cast<int32_t>(queuedMs);
    const uint32_t playedOut = endTs + static_cast<uint32_t>(elapsed);
    if (static_cast<int32_t>(heard - playedOut) > 0) heard = playedOut;
    const uint32_t latency = audioRenderer_ ? audioRenderer_->LatencyMs() : 0;
    *heardMs = heard - latency;
    return true;
}

bool CPlayer::WaitForFrameTime(uint32_t timestamp, int32_t* lateMs) {
    // A picture shown while paused after a seek is shown at once.
    if (previewing_) {
        if (lateMs) *lateMs = 0;
        return true;
    }
    const uint32_t done = audioBlocksDone_.load();
    const bool audioPlaying = static_cast<int32_t>(audioBlocksWritten_.load() - done) > 0 &&
                              !(audioStalled_ && done == stalledDoneCount_);
    int32_t late = 0;
    bool pacedByAudio = false;
    if (audioPlaying) {
        audioStalled_ = false;
        clockAnchorValid_ = false;
        pacedByAudio = WaitForAudio(timestamp, &late);
    }
    // The sound may end before the picture's time: its own clock carries on from there. Without
    // sound nothing is dropped: the own clock starts again when it is far behind.
    if (!pacedByAudio && state_.load() != PLAYER_STOPPED) {
        WaitForOwnTime(timestamp);
        late = 0;
    }
    if (lateMs) *lateMs = late;
    if (state_.load() == PLAYER_STOPPED || SeekPending()) return false;
    if (pacedByAudio) {
        uint32_t heard;
        if (HeardAudioTime(GetTickCountMs(), &heard))
            session_.stats.NoteVideoLead(static_cast<int32_t>(timestamp - heard));
    }
    return true;
}

bool CPlayer::WaitForAudio(uint32_t timestamp, int32_t* lateMs) {
    const uint32_t start = GetTickCountMs();
    const uint32_t doneAtStart = audioBlocksDone_.load();
    for (;;) {
        const uint32_t seenWake = wake_.load();
        if (state_.load() == PLAYER_STOPPED || stream_.stopRequested.load() || SeekPending())
            return true;
        FeedAudioAhead();
        const uint32_t now = GetTickCountMs();
        uint32_t heard = 0;
        const bool clockValid = HeardAudioTime(now, &heard);
        const int32_t lead = static_cast<int32_t>(timestamp - heard);
        if (clockValid && lead <= 0) {
            *lateMs = -lead;
            return true;
        }
        // Every block played and none follows: the sound ended short of this picture.
        if (clockValid &&
            static_cast<int32_t>(audioBlocksWritten_.load() - audioBlocksDone_.load()) <= 0)
            return false;
        const int32_t remaining = PLAYER_FRAME_WAIT_MS - TickDiff(now, start);
        if (remaining <= 0) break;
        // Completions wake the wait early: they move the clock and make room for more sound.
        int32_t wait = remaining < kWakeCheckMs ? remaining : kWakeCheckMs;
        if (clockValid && lead < wait) wait = lead;
        WaitForWake(seenWake, wait);
    }
    if (audioBlocksDone_.load() == doneAtStart) {
        // No completion at all for the whole wait: the device lost its blocks. Later frames pace
        // themselves until a completion shows the audio clock running again.
        audioStalled_ = true;
        stalledDoneCount_ = doneAtStart;
    }
    return true;
}

int32_t CPlayer::WaitForOwnTime(uint32_t timestamp) {
    uint32_t now = GetTickCountMs();
    if (!clockAnchorValid_) {
        // The clock carries on where the heard sound just ended; an old completion (before a
        // pause, say) says nothing about now.
        uint32_t doneTick;
        bool recent;
        {
            std::lock_guard lock(clockLock_);
            doneTick = lastAudioDoneTick_;
            recent = audioClockValid_ && TickDiff(now, doneTick) <= kOwnClockFromAudioMs;
        }
        uint32_t heard = 0;
        if (recent && HeardAudioTime(now, &heard)) {
            anchorTick_ = now;
            anchorTs_ = heard;
        } else {
            anchorTick_ = now;
            anchorTs_ = timestamp;
        }
        clockAnchorValid_ = true;
    }
    int32_t due = TickDiff(anchorTick_ + (timestamp - anchorTs_), now);
    if (due < -kLateFrameResyncMs || due > PLAYER_FRAME_WAIT_MS) {
        // Too late to catch up, or a jump in the time stamps: start the clock again here.
        due = due > 0 ? PLAYER_FRAME_WAIT_MS : 0;
        anchorTick_ = now + static_cast<uint32_t>(due);
        anchorTs_ = timestamp;
    }
    const uint32_t target = now + static_cast<uint32_t>(due > 0 ? due : 0);
    for (;;) {
        const uint32_t seenWake = wake_.load();
        const int32_t remaining = TickDiff(target, GetTickCountMs());
        if (remaining <= 0 || state_.load() == PLAYER_STOPPED) break;
        if (stream_.stopRequested.load() || SeekPending()) break;
        WaitForWake(seenWake, remaining < kWakeCheckMs ? remaining : kWakeCheckMs);
    }
    return due < 0 ? -due : 0;
}

// ---- The sound queued in the device -------------------------------------------------------------

uint64_t CPlayer::QueuedAudioSamples() const {
    const uint64_t done = audioSamplesDone_.load();
    return audioSamplesWritten_ > done ? audioSamplesWritten_ - done : 0;
}

bool CPlayer::AudioRoomNow() const {
    const uint64_t maxAheadSamples = uint64_t{PLAYER_MAX_AUDIO_AHEAD_MS} * DeviceFrameRate() / 1000;
    const int32_t inFlight =
        static_cast<int32_t>(audioBlocksWritten_.load() - audioBlocksDone_.load());
    return inFlight <= 0 || (static_cast<uint32_t>(inFlight) < kAudioBlockSlots - 1 &&
                             QueuedAudioSamples() < maxAheadSamples);
}

bool CPlayer::WaitForAudioRoom() {
    uint32_t progressTick = GetTickCountMs();
    uint32_t doneAtProgress = audioBlocksDone_.load();
    for (;;) {
        const uint32_t seenWake = wake_.load();
        if (state_.load() == PLAYER_STOPPED || stream_.stopRequested.load() || paused_.load() ||
            SeekPending())
            return false;
        const uint32_t done = audioBlocksDone_.load();
        if (audioStalled_) {
            // A device that lost its blocks paces nothing until it reports again.
            if (done == stalledDoneCount_) return true;
            audioStalled_ = false;
        }
        if (AudioRoomNow()) return true;
        const uint32_t now = GetTickCountMs();
        if (done != doneAtProgress) {
            doneAtProgress = done;
            progressTick = now;
        }
        const int32_t remaining = PLAYER_FRAME_WAIT_MS - TickDiff(now, progressTick);
        if (remaining <= 0) {
            audioStalled_ = true;
            stalledDoneCount_ = done;
            return true;
        }
        WaitForWake(seenWake, remaining);
    }
}

bool CPlayer::PlayedAhead(uint32_t index) const {
    return static_cast<int32_t>(audioAheadIndex_ - index) > 0;
}

void CPlayer::FeedAudioAhead() {
    const PacketRing& ring = session_.packets;
    if (!ring.base || ring.capacity == 0) return;
    const uint32_t read = readCount_.load();
    if (!PlayedAhead(read + 1)) audioAheadIndex_ = read + 1;
    while (static_cast<int32_t>(writeCount_.load() - audioAheadIndex_) > 0) {
        if (state_.load() == PLAYER_STOPPED || stream_.stopRequested.load() || paused_.load() ||
            SeekPending())
            return;
        // A stalled device is not filled up: nothing would pace the writes.
        if (audioStalled_ || !AudioRoomNow()) return;
        const PacketEntry entry = ring.base[audioAheadIndex_ % ring.capacity];
        if (entry.info.kind == PACKET_AUDIO) {
            // An entry that opens a decoder or changes the device's format waits for its turn:
            // a failure or a play-out must not come ahead of the pictures before it.
            if (!DecodesWithoutChange(entry)) return;
            AudioEntryStep(entry);
        }
        ++audioAheadIndex_;
    }
}

// At the end of the data, playback ends once the device has played what is queued, or after the
// queued duration and PLAYER_PLAY_OUT_SLACK_MS should it stop reporting; a stop ends it at once.
void CPlayer::PlayOutAudio() {
    const uint32_t start = GetTickCountMs();
    const int32_t limit = static_cast<int32_t>(QueuedAudioSamples() * 1000 / DeviceFrameRate()) +
                          PLAYER_PLAY_OUT_SLACK_MS;
    for (;;) {
        const uint32_t seenWake = wake_.load();
        if (state_.load() == PLAYER_STOPPED || stream_.stopRequested.load() || SeekPending())
            return;
        if (static_cast<int32_t>(audioBlocksWritten_.load() - audioBlocksDone_.load()) <= 0) return;
        const int32_t remaining = limit - TickDiff(GetTickCountMs(), start);
        if (remaining <= 0) return;
        WaitForWake(seenWake, remaining);
    }
}

void CPlayer::WaitForWake(uint32_t seenWake, int ms) {
    if (ms <= 0) return;
    wakeWaiters_.fetch_add(1);
    FutexWait(&wake_, seenWake, static_cast<long>(ms) * 1000);
    wakeWaiters_.fetch_sub(1);
}

void CPlayer::WakePlaybackThread() {
    wake_.fetch_add(1);
    if (wakeWaiters_.load() > 0) FutexWakeAll(&wake_);
}

// ---- Decoding steps ---------------------------------------------------------------------------

int CPlayer::VideoStep(const uint8_t* data, uint32_t length, int codecIndex, int frameTypeIndex,
                       bool skip) {
    EngineBuffers& buffers = session_.buffers;
    if (!buffers.decodedFrame || !buffers.displayFrame) return ERR_OUT_OF_MEMORY;
    // Only Sorenson H.263 has a decoder: other codecs' samples never reach it.
    if (codecIndex != VIDEO_SORENSON_H263) return ERR_NO_VIDEO_DECODER;
    if (!videoDecoder_) {
        if (videoOpenError_ != 0) return videoOpenError_;
        if (!videoRenderer_) return ERR_NO_VIDEO_DECODER;
        videoDecoder_.reset(CreateVideoDecoder());
        if (!videoDecoder_) return ERR_NO_VIDEO_DECODER;
        int width = 0, height = 0, bitsPerPixel = 0;
        videoRenderer_->GetInfo(&width, &height, &bitsPerPixel);
        SetDisplayArea(width, height, bitsPerPixel);
        const int result = videoDecoder_->Open(bitsPerPixel / 8);
        if (result != 0) {
            // Video stays off for this stream; its audio plays on.
            videoDecoder_.reset();
            videoOpenError_ = result;
            return result;
        }
        if (PlayerEvents* events = Events()) events->OnFirstPicture();
    }

    uint32_t bytes = DECODED_FRAME_BYTES;
    uint8_t gotPicture = 0;
    int srcWidth = 0, srcHeight = 0;
    const int skipConvert = frameTypeIndex == 0 ? 0 : (skip ? 1 : 0);
    session_.stats.videoDecoded.fetch_add(1);
    int result = videoDecoder_->Decode(data, length, buffers.decodedFrame, &bytes, &gotPicture,
                                       &srcWidth, &srcHeight, skipConvert);
    if (result != 0) return result;
    if (!gotPicture) return ERR_NO_OUTPUT;
    session_.stats.width.store(srcWidth);
    session_.stats.height.store(srcHeight);

    const int width = displayWidth_.load();
    const int height = displayHeight_.load();
    const int bitsPerPixel = displayBitsPerPixel_.load();
    // The scaler moves 16-bit pixels; both pictures must fit their buffers.
    if (bitsPerPixel != 16 || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0 ||
        static_cast<uint64_t>(width) * height * 2 > DISPLAY_FRAME_BYTES ||
        static_cast<uint64_t>(srcWidth) * srcHeight * 2 > DECODED_FRAME_BYTES)
        return ERR_TOO_LARGE;
    result = scaleTable_.Apply(reinterpret_cast<uint16_t*>(buffers.displayFrame), width, height,
                               reinterpret_cast<const uint16_t*>(buffers.decodedFrame), srcWidth,
                               srcHeight);
    if (result != 0) return result;
    frameBytes_ = static_cast<uint32_t>(bitsPerPixel / 8 * height * width);
    return 0;
}

int CPlayer::AudioStep(const uint8_t* data, uint32_t length, int formatIndex, uint32_t timestamp) {
    int16_t* const pcm = session_.buffers.pcmBuffer;
    if (!pcm) return ERR_OUT_OF_MEMORY;
    // Only MP3 (at the classic rates) has a decoder: other codecs' samples never reach it.
    if (formatIndex != AUDIO_MP3) return ERR_NO_AUDIO_DECODER;
    if (!audioDecoder_) {
        audioDecoder_.reset(CreateAudioDecoder());
        if (!audioDecoder_) return ERR_NO_AUDIO_DECODER;
        const int result = audioDecoder_->Init(AUDIO_OUTPUT_RATE);
        if (result != 0) return result;
        mp3PreviousTs_ = timestamp;
    }
    uint32_t samples = PCM_BUFFER_SAMPLES;
    const int result = audioDecoder_->Decode(data, length, pcm, &samples);
    // A decoder that is a sample late gives out the sound of the sample before this one.
    const uint32_t soundTs = audioDecoder_->SamplesLate() > 0 ? mp3PreviousTs_ : timestamp;
    mp3PreviousTs_ = timestamp;
    if (result != 0) return result;
    if (!audioRenderer_) return ERR_AUDIO_DEVICE;
    // MP3 stays mono at the classic rate, whatever another track opened the device with.
    if ((deviceRate_ != AUDIO_OUTPUT_RATE || deviceChannels_ != 1) &&
        SwitchAudioFormat(AUDIO_OUTPUT_RATE, 1) != 0)
        return ERR_AUDIO_DEVICE;
    return WriteAudioBlock(pcm, samples, soundTs);
}

bool CPlayer::DecodesWithoutChange(const PacketEntry& entry) const {
    const MediaPacketInfo& info = entry.info;
    if (info.codec == AUDIO_MP3) return deviceRate_ == AUDIO_OUTPUT_RATE && deviceChannels_ == 1;
    return !trackFailed_ && avAudioDecoder_ && avAudioDecoder_->IsOpen() &&
           avAudioCodec_ == info.codec && info.role != ROLE_CONFIGURATION &&
           info.role != ROLE_END_OF_SEQUENCE;
}

int CPlayer::AudioEntryStep(const PacketEntry& entry) {
    if (entry.info.codec == AUDIO_MP3)
        return AudioStep(entry.data, entry.length, entry.info.codec, entry.info.timestamp);
    return AvAudioStep(entry);
}

int CPlayer::WriteAudioBlock(const int16_t* pcm, uint32_t frames, uint32_t timestamp) {
    if (!audioRenderer_) return ERR_AUDIO_DEVICE;
    if (!TrimSoundBeforeTarget(&pcm, &frames, &timestamp)) return 0;
    // Counted before the write: the completion may arrive before Write returns.
    const uint32_t block = audioBlocksWritten_.load();
    audioSamplesThroughBlock_[block % kAudioBlockSlots].store(audioSamplesWritten_ + frames);
    audioBlockEndTs_[block % kAudioBlockSlots].store(
        timestamp + static_cast<uint32_t>(uint64_t{frames} * 1000 / DeviceFrameRate()));
    audioBlocksWritten_.fetch_add(1);
    const uint32_t bytes = frames * static_cast<uint32_t>(deviceChannels_) * 2;
    if (audioRenderer_->Write(pcm, bytes, timestamp) != 0) {
        audioBlocksWritten_.fetch_sub(1);
        return ERR_AUDIO_DEVICE;
    }
    audioSamplesWritten_ += frames;
    return 0;
}

int CPlayer::SwitchAudioFormat(int sampleRate, int channels) {
    if (!audioRenderer_) return ERR_AUDIO_DEVICE;
    // What the device holds plays in the format it was written in.
    PlayOutAudio();
    deviceRate_ = sampleRate;
    deviceChannels_ = channels;
    audioRenderer_->Close();
    // The new device reports its own completions and latency: the old clock says nothing of it.
    ForgetClockAnchor();
    // The wave-out volume is the device's and outlives the reopening: the user's level stays.
    return audioRenderer_->Open(kAudioBitsPerSample, sampleRate, channels);
}

// ---- Codecs through libavcodec ----------------------------------------------------------------

std::string CPlayer::ErrorText() const {
    std::lock_guard lock(errorTextLock_);
    return errorText_;
}

void CPlayer::FailTrack(int code, const std::string& text) {
    if (trackFailed_) return;
    trackFailed_ = true;
    {
        std::lock_guard lock(errorTextLock_);
        errorText_ = text;
    }
    OnError(code, 0);
}

CPlayer::Flow CPlayer::AvVideoEntry(const PacketEntry& entry) {
    if (trackFailed_) return Flow::End;
    const MediaPacketInfo& info = entry.info;
    if (!avVideoDecoder_) {
        avVideoDecoder_.reset(CreateAvVideoDecoder());
        if (!avVideoDecoder_) {
            FailTrack(ERR_OUT_OF_MEMORY, kOutOfMemoryText);
            return Flow::End;
        }
        pictureScaler_ = std::make_unique<CPictureScaler>();
    }
    CAvVideoDecoder& decoder = *avVideoDecoder_;
    if (info.role == ROLE_END_OF_SEQUENCE) {
        decoder.Drain();
        return ShowAvPictures() ? Flow::Proceed : Flow::End;
    }
    const bool configuration = info.role == ROLE_CONFIGURATION;
    if (configuration || !decoder.IsOpen() || decoder.Codec() != info.codec) {
        // A new record (or codec) starts a new sequence: what the old one holds shows first.
        if (decoder.IsOpen()) {
            decoder.Drain();
            if (!ShowAvPictures()) return Flow::End;
        }
        decoder.Close();
        const bool vp6 = info.codec == VIDEO_VP6 || info.codec == VIDEO_VP6_ALPHA;
        const uint8_t* config = configuration ? entry.data : vp6 ? &info.formatBits : nullptr;
        const uint32_t configLength = configuration ? entry.length : vp6 ? 1 : 0;
        const int result = decoder.Open(info.codec, config, configLength);
        if (result != 0) {
            FailTrack(result, decoder.ErrorText());
            return Flow::End;
        }
        if (!avFirstPictureTold_) {
            avFirstPictureTold_ = true;
            if (PlayerEvents* events = Events()) events->OnFirstPicture();
        }
        if (configuration) return Flow::Proceed;
    }
    if (avSkippingToKeyFrame_) {
        if (!info.IsKeyFrame()) {
            if (NextAvPictureDrawn()) session_.stats.framesDropped.fetch_add(1);
            return Flow::Proceed;
        }
        // What the decoder holds comes out first (late, so not drawn); the key frame then starts
        // a sequence of its own.
        avSkippingToKeyFrame_ = false;
        decoder.Drain();
        if (!ShowAvPictures()) return Flow::End;
        avSkippingToKeyFrame_ = false;
        avHidingBeforeKeyFrame_ = true;
        avKeyFramePts_ =
            info.PresentationTime() > 0 ? static_cast<uint32_t>(info.PresentationTime()) : 0;
    }
    session_.stats.videoDecoded.fetch_add(1);
    const int result = decoder.Send(entry.data, entry.length, info);
    if (result != 0) {
        FailTrack(result, std::string(CAvVideoDecoder::CodecName(info.codec)) +
                              ": a frame the decoder cannot take");
        return Flow::End;
    }
    if (ShowAvPictures()) return Flow::Proceed;
    return SeekPending() ? Flow::NextPass : Flow::End;
}

bool CPlayer::ShowAvPictures() {
    while (const AVFrame* picture = avVideoDecoder_->Receive())
        if (!ShowAvPicture(picture)) return false;
    // Frames libavcodec left out while skipping are pictures not shown, as a dropped one.
    for (uint32_t n = avVideoDecoder_->TakeDiscarded(); n > 0; --n)
        if (NextAvPictureDrawn()) session_.stats.framesDropped.fetch_add(1);
    return state_.load() != PLAYER_STOPPED;
}

CAvVideoDecoder* CPlayer::CreateAvVideoDecoder() { return new CAvVideoDecoder; }

// Each picture is decoded first, then waits for its presentation time, then is converted and drawn,
// so the wait covers the decoding's own time.
bool CPlayer::ShowAvPicture(const AVFrame* picture) {
    if (!CPictureScaler::Accepts(picture->width, picture->height)) {
        FailTrack(ERR_TOO_LARGE, std::string(CAvVideoDecoder::CodecName(avVideoDecoder_->Codec())) +
                                     ": " +
                                     CPictureScaler::TooLargeText(picture->width, picture->height));
        return false;
    }
    session_.stats.width.store(picture->width);
    session_.stats.height.store(picture->height);
    if (!videoRenderer_) return true;
    if (!avPixelDepthAsked_) {
        // The new codecs draw in the screen's 32-bit format where it has one (no RGB565 banding).
        avPixelDepthAsked_ = true;
        videoRenderer_->SetPixelDepth(32);
        int width = 0, height = 0, bitsPerPixel = 0;
        videoRenderer_->GetInfo(&width, &height, &bitsPerPixel);
        SetDisplayArea(width, height, bitsPerPixel);
    }
    const bool drawing = NextAvPictureDrawn();
    const uint32_t pts = picture->pts > 0 ? static_cast<uint32_t>(picture->pts) : 0;
    lateFrames_.NoteFrameTime(pts);
    if (avHidingBeforeKeyFrame_) {
        if (static_cast<int32_t>(pts - avKeyFramePts_) < 0) {
            if (drawing) session_.stats.framesDropped.fetch_add(1);
            return true;
        }
        avHidingBeforeKeyFrame_ = false;
    }
    if (HiddenBySeek(pts)) return true;
    int32_t late = 0;
    if (!WaitForFrameTime(pts, &late)) return false;
    const LateFrameAction action = DecideLateFrame(pts, late);
    // Far behind, the decoder leaves out the frames nothing refers to until a picture is on time.
    if (action == LateFrameAction::Show)
        avVideoDecoder_->SetSkipNonReference(false);
    else if (action != LateFrameAction::Drop)
        avVideoDecoder_->SetSkipNonReference(true);
    if (action == LateFrameAction::JumpToKeyFrame) avSkippingToKeyFrame_ = true;
    if (action != LateFrameAction::Show) {
        if (drawing) session_.stats.framesDropped.fetch_add(1);
        return true;
    }
    if (!drawing) return true;
    const int width = displayWidth_.load();
    const int height = displayHeight_.load();
    const int bitsPerPixel = displayBitsPerPixel_.load() == 32 ? 32 : 16;
    if (width <= 0 || height <= 0) return true;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    uint8_t* const out = session_.buffers.AreaPicture(bytes);
    if (!out) {
        FailTrack(ERR_OUT_OF_MEMORY, kOutOfMemoryText);
        return false;
    }
    const int result = pictureScaler_->Scale(picture, out, width, height, bitsPerPixel);
    if (result != 0) {
        if (result == ERR_TOO_LARGE) {
            FailTrack(result, pictureScaler_->ErrorText());
            return false;
        }
        return true;  // a picture libswscale cannot take is dropped
    }
    videoRenderer_->Draw(out, static_cast<uint32_t>(size_t(width) * height * bitsPerPixel / 8));
    session_.stats.videoDrawn.fetch_add(1);
    NotePictureShown(pts);
    return true;
}

bool CPlayer::NextAvPictureDrawn() {
    const int32_t skipEvery = tuning_.SKIP_NO_OF_FRAMES > 0 ? tuning_.SKIP_NO_OF_FRAMES : 1;
    const bool skip = videoFrameCount_ % static_cast<uint32_t>(skipEvery) != 0;
    ++videoFrameCount_;
    return !skip && tuning_.ENABLE_SKIP_BLITTING_FRAMES == 0;
}

int CPlayer::AvAudioStep(const PacketEntry& entry) {
    if (trackFailed_) return ERR_NO_AUDIO_DECODER;
    const MediaPacketInfo& info = entry.info;
    if (!avAudioDecoder_) avAudioDecoder_ = std::make_unique<CAvAudioDecoder>();
    CAvAudioDecoder& decoder = *avAudioDecoder_;
    avPcm_.clear();
    lastAudioTimestamp_ = info.timestamp;
    if (info.role == ROLE_END_OF_SEQUENCE) {
        if (decoder.IsOpen()) decoder.Drain(&avPcm_);
        return WriteAvSound(info.timestamp);
    }
    const bool configuration = info.role == ROLE_CONFIGURATION;
    if (configuration || !decoder.IsOpen() || avAudioCodec_ != info.codec) {
        // A new configuration: what the old decoder holds plays first.
        if (decoder.IsOpen()) decoder.Drain(&avPcm_);
        WriteAvSound(info.timestamp);
        avPcm_.clear();
        decoder.Close();
        const int result = configuration ? decoder.Open(info, entry.data, entry.length)
                                         : decoder.Open(info, nullptr, 0);
        if (result != 0) {
            FailTrack(result, decoder.ErrorText());
            return result;
        }
        avAudioCodec_ = info.codec;
        if (configuration) return 0;
    }
    const int result = decoder.Decode(entry.data, entry.length, &avPcm_);
    if (result != 0) return result;
    if (avPcm_.empty()) return 0;
    if (!audioRenderer_) return ERR_AUDIO_DEVICE;
    const int rate = decoder.OutputRate();
    if ((rate != deviceRate_ || deviceChannels_ != AV_AUDIO_OUTPUT_CHANNELS) &&
        SwitchAudioFormat(rate, AV_AUDIO_OUTPUT_CHANNELS) != 0)
        return ERR_AUDIO_DEVICE;
    return WriteAvSound(info.timestamp);
}

int CPlayer::WriteAvSound(uint32_t timestamp) {
    const uint32_t frames = static_cast<uint32_t>(avPcm_.size() / AV_AUDIO_OUTPUT_CHANNELS);
    if (frames == 0 || deviceChannels_ != AV_AUDIO_OUTPUT_CHANNELS) return 0;
    // Long packets (PCM, G.711 and ADPCM carry up to a few hundred ms) go to the device in short
    // blocks: the audio clock moves with each completion, where one long block would hold the
    // pictures back until the device ran dry.
    const uint32_t rate = static_cast<uint32_t>(deviceRate_);
    const uint32_t most = rate * kAudioBlockMaxMs / 1000;
    const uint32_t pieces = (frames + most - 1) / most;
    const uint32_t piece = (frames + pieces - 1) / pieces;
    for (uint32_t done = 0; done < frames; done += piece) {
        const uint32_t count = frames - done < piece ? frames - done : piece;
        const uint32_t at = timestamp + static_cast<uint32_t>(uint64_t{done} * 1000 / rate);
        const int result =
            WriteAudioBlock(avPcm_.data() + size_t(done) * AV_AUDIO_OUTPUT_CHANNELS, count, at);
        if (result != 0) return result;
    }
    return 0;
}

void CPlayer::DrainAvDecoders() {
    if (trackFailed_) return;
    if (avVideoDecoder_ && avVideoDecoder_->IsOpen()) {
        avVideoDecoder_->Drain();
        if (!ShowAvPictures()) return;
    }
    if (avAudioDecoder_ && avAudioDecoder_->IsOpen() && audioRenderer_) {
        avPcm_.clear();
        avAudioDecoder_->Drain(&avPcm_);
        WriteAvSound(lastAudioTimestamp_);
    }
}
