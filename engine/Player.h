// The player: owns the playback thread, which pulls samples from the demultiplexer into the packet
// ring, decodes audio into the wave-out device and video onto the screen, paces video against the
// audio completions, and handles buffering, pause and the end of the stream.
//
// Threads: Play runs on the caller's (play) thread and blocks until playback ended; everything of
// the playback loop, including the demultiplexer and the source, runs on the playback thread that
// Play starts; OnAudioBlockDone runs on the audio device's thread; Pause, Stop and the settings
// (display area, volume, priority) come from the UI thread. What happens is told to the pipeline's
// PlayerEvents on the threads that interface names.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/crtdbg.h"
#include "engine/LateFrames.h"
#include "engine/LiveLatency.h"
#include "engine/LiveTimeline.h"
#include "engine/PacketRing.h"
#include "engine/PictureConversion.h"
#include "engine/PlayerEvents.h"
#include "engine/StartRule.h"
#include "engine/WaveOutRenderer.h"
#include "platform/Event.h"
#include "platform/Window.h"
#include "stream/PipelineInterfaces.h"

class CAvAudioDecoder;
class CAvVideoDecoder;
class CPictureScaler;
class CPlaybackPipelineBase;
class CFlvVideoDecoder;
class CMp3Decoder;
class IVideoRenderer;
class PlaybackSession;
struct AVFrame;
struct StreamBuffer;
struct TuningConfig;

// A player is made stopped, buffers from Play until its queue is full (or the data ended), plays,
// and buffers again when the queue runs low; Stop, an error or the end of the queue stop it.
enum PlayerState : int { PLAYER_STOPPED = 1, PLAYER_PLAYING = 2, PLAYER_BUFFERING = 3 };

constexpr int PLAYER_END_MARKER = 8765;
// Samples kept queued ahead; playback (re)starts with exactly this many or at the end of the data.
constexpr uint32_t PLAYER_QUEUE_TARGET = 600;
// Rebuffering starts at this many queued samples or fewer.
constexpr uint32_t PLAYER_UNDERRUN_LEVEL = 15;
// Longest wait of one video frame for the audio (or for its own time without audio).
constexpr int PLAYER_FRAME_WAIT_MS = 2000;
// Sound is queued in the device at most this far ahead of what it has played: a stream without
// video is paced by the device's completions, and while a picture waits for its time the sound
// behind it in the queue keeps the device this full.
constexpr uint32_t PLAYER_MAX_AUDIO_AHEAD_MS = 400;
// At the end of the data the queued sound plays out; the wait ends this long after the queued
// duration at the latest (a device that stopped reporting).
constexpr int PLAYER_PLAY_OUT_SLACK_MS = 500;
constexpr int AUDIO_OUTPUT_RATE = 24000;

// The player's volume in percent, as the volume indicator shows it: no playback runs; a playback
// starts at full volume; after the start lowered the device twice by a step.
constexpr float VOLUME_PERCENT_IDLE = 333.0f;
constexpr float VOLUME_PERCENT_FULL = 100.0f;
constexpr float VOLUME_PERCENT_LOWERED = 50.0f;

class CPlayerBase : public IParserSink, public TrackedObject {
  public:
    virtual ~CPlayerBase() = default;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual int Pause(bool pause) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Factories: the caller owns what they return (null when the allocation failed).
    virtual IVideoRenderer* CreateVideoRenderer() = 0;
    virtual CWaveOutRenderer* CreateAudioRenderer() = 0;
};

class CPlayer : public CPlayerBase, public AudioBlockOwner {
  public:
    // Plays in `session` (packet ring, buffers, stream, tuning), which outlives the player.
    // `pipeline` (may be null) leads to the events.
    CPlayer(PlaybackSession& session, CPlaybackPipelineBase* pipeline, IStreamParser* parser,
            Window* fullScreenWindow, Window* videoWindow);
    // Must not run while Play runs on another thread.
    ~CPlayer() override;

    // Sink slots.
    void OnFileHeader(const char* versionText, int unused) override;
    int QueueVideoMessage(const uint8_t* data, uint32_t length) override;
    int QueueAudioMessage(const uint8_t* data, uint32_t length) override;
    void OnError(int code, int argument) override;
    void OnEndOfData() override;
    int DecodeVideoNow(const uint8_t* data, uint32_t length, int frameTypeIndex, int skip) override;
    int DecodeAudioNow(const uint8_t* data, uint32_t length, int formatIndex,
                       uint32_t timestamp) override;
    int AddPacket(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) override;
    // Keeps the stream's metadata in the session's stream part.
    void OnMetadata(const FlvMetadata& metadata) override;

    // Control slots.
    // Runs the video to its end on the calling thread; returns within about a second of the end.
    void Play() override;
    // Any thread: asks the playback thread to end after its current step; queued sound is not
    // waited for.
    void Stop() override;
    // Any thread: while paused the playback thread neither reads ahead nor consumes samples.
    int Pause(bool pause) override;
    void Lock() override;
    void Unlock() override;
    IVideoRenderer* CreateVideoRenderer() override;
    CWaveOutRenderer* CreateAudioRenderer() override;

    // Makes and initialises both renderers; 0 or the failing renderer's code. The audio renderer
    // reports its finished blocks to this player.
    int CreateRenderers();
    // Called on the audio device's thread for every finished block.
    void OnAudioBlockDone(uint32_t timestamp) override;

    // Any thread: the video renderer's area and depth after a display change; frames are scaled
    // to it from then on. (The playback thread sets it itself when the video decoder opens.)
    void SetDisplayArea(int width, int height, int bitsPerPixel);
    // The volume the indicator shows: a VOLUME_PERCENT_* value, or what the volume keys set after
    // moving the device (SetVolumePercent, any thread). A reopened device is brought back to it.
    float VolumePercent() const { return volumePercent_.load(); }
    void SetVolumePercent(float percent) { volumePercent_.store(percent); }
    // Any thread: gives the playback thread PLAYER_PRIORITY again (after a pause).
    void RestorePlaybackPriority();

    // Any thread: the words that go with the last error reported, naming the codec where one
    // failed (e.g. "H.264: no decoder configuration record"); empty when none was given.
    std::string ErrorText() const;

    // Seeking. Any thread: playback jumps to `targetMs` of stream time (clamped to the stream; a
    // stream without a known duration is not clamped at its end). Requests that come before the
    // playback thread took the last one replace it: only the last target is fetched. A seek
    // requested before Play makes the start a seek's start (see StartRule), without the start's
    // pause and volume steps. Paused playback stays paused and shows the picture at the target.
    void RequestSeek(int64_t targetMs);
    // Any thread: a seek by `deltaMs` from the pending target, else from the position.
    void RequestSeekBy(int64_t deltaMs);
    // Any thread: the stream time of the picture last shown (or of the pending target, or of the
    // sound, without pictures), ms. From a request until playback jumped, the request's target:
    // pictures of the old place may still be shown meanwhile.
    int64_t PositionMs() const {
        const int64_t aim = seekAimMs_.load();
        return aim >= 0 ? aim : positionMs_.load();
    }

    PlayerState State() const { return state_.load(); }
    bool IsPaused() const { return paused_.load(); }
    IVideoRenderer* VideoRenderer() const { return videoRenderer_.get(); }
    CWaveOutRenderer* AudioRenderer() const { return audioRenderer_.get(); }

  protected:
    // Stops playback and detaches the audio renderer's completion reports. A class that derives
    // from this one calls it first in its own destructor: a report arriving on the renderer's
    // thread while the destructors run would otherwise call through an object whose type is
    // changing under it.
    void EndBeforeDestruction();
    // The decoders are made on the first sample of their kind; null when the allocation failed.
    // The caller owns what they return.
    virtual CFlvVideoDecoder* CreateVideoDecoder();
    virtual CMp3Decoder* CreateAudioDecoder();
    // The libavcodec video decoder, made on the first sample of such a codec; null when the
    // allocation failed. The caller owns it.
    virtual CAvVideoDecoder* CreateAvVideoDecoder();

  private:
    struct SampleMessage;
    // A decoder configuration seen in the stream, kept to open the decoder again after a jump
    // past it.
    struct KeptConfiguration {
        std::vector<uint8_t> bytes;
        MediaPacketInfo info;
        bool present = false;
    };
    // Each owned part is shut down the way its kind needs before it is freed.
    struct CloseVideoDecoder {
        void operator()(CFlvVideoDecoder* decoder) const;
    };
    struct ReleaseAudioDecoder {
        void operator()(CMp3Decoder* decoder) const;
    };
    struct CloseAudioRenderer {
        void operator()(CWaveOutRenderer* renderer) const;
    };
    // What a step of the playback loop leaves to the loop.
    enum class Flow {
        Proceed,   // go on with the next step of this pass
        NextPass,  // this pass is over; start the next one
        End,       // playback is over
    };

    void PlaybackThread();
    void PlaybackLoop();
    // The steps of the playback loop, in the order a pass takes them.
    void LowerVolumeForStart();
    bool WaitForPreload();
    bool StopSeen();
    Flow ReadAhead();
    Flow HandleUnderrun(uint32_t queued, bool ended);
    Flow WaitWhileFilling(uint32_t queued, bool ended);
    void WaitBeforeNextRead();
    void StartWhenReady(uint32_t queued, bool ended);
    Flow HandleEmptyQueue(uint32_t queued, bool ended);
    Flow HoldWhilePaused();
    Flow PlayOneEntry();
    // What to do with a video entry this late (see LateFrames).
    LateFrameAction DecideLateFrame(uint32_t timestamp, int32_t lateMs);
    // Time stamp distance from `timestamp` to the next key frame queued after the current entry,
    // or LateFrames::kNoKeyFrame when none is within PLAYER_KEY_FRAME_JUMP_MS.
    int32_t NextKeyFrameDistance(uint32_t timestamp) const;
    void YieldToDownload();
    void PlayOutAudio();
    uint32_t Queued() const { return writeCount_.load() - readCount_.load(); }

    // ---- Live streams (PlayerLive.cpp) ----
    bool LiveNow() const;
    // The first start of a live stream: at the first frame the server sends (see StartRule).
    void BeginLiveStart();
    // A live stream that ran dry buffers to the short start, not the full queue.
    void BeginLiveRebuffer();
    // A coded frame was queued: the newest tag time of a live stream.
    void NoteLiveTag(const MediaPacketInfo& info);
    // While playing: measures the delay behind the live edge and, far past the target, drops to
    // the newest key frame queued.
    void KeepLiveDelay();
    // Drops the queued entries before ring index `index` and what the device and the decoders
    // hold of them; the stream plays on from there.
    void DropQueuedBefore(uint32_t index);
    // The ring index of the newest entry to drop to (a video key frame; without video, the sound
    // the target's distance behind the edge), or the read index when there is none ahead.
    uint32_t LiveDropIndex() const;
    void PublishLiveDelay();
    // A live stream resumed after a pause goes on at its live edge, not where it stopped: what
    // is queued is dropped and the stream is asked for again (the source's SeekTo of a live
    // stream), then it starts as at first.
    // True when it did (the queue was dropped).
    bool ResumeAtLiveEdge();
    // Whether ReadAhead must not read now: a file whose reader ran dry while playing drains its
    // queue first; a live stream, always at its edge, reads on whenever bytes are there.
    bool ReaderMustWait() const;

    // ---- Seeking (PlayerSeek.cpp) ----
    bool SeekPending() const { return seekTargetMs_.load() >= 0; }
    // A queued packet: the start rule counts it, a configuration is kept.
    void NoteQueuedForSeek(const uint8_t* data, uint32_t length, const MediaPacketInfo& info);
    // Takes the pending target and jumps there: false when the stream cannot go there (playback
    // goes on where it was).
    bool PerformSeek();
    // The request `askedMs` is over (jumped or failed): the position is the shown one again.
    void EndSeekAim(int64_t askedMs);
    // A pause that came after a jump but before its first picture or sound: shows the target's
    // picture as a seek while paused does. False when there is nothing to show.
    bool PreviewJumpWhilePaused();
    bool JumpTo(uint32_t targetMs, uint64_t tagPosition);
    // The tag position of the key frame at or before `targetMs`, from the index, else found by a
    // byte estimate and a walk of the tags after it.
    bool FindSeekPosition(uint32_t targetMs, uint64_t* tagPosition);
    bool EstimateSeekPosition(uint32_t targetMs, uint64_t* tagPosition);
    // The stream's duration from its last tag, when the source can read there.
    void LearnDurationFromEnd();
    // Once per playback: takes the key-frame table of the stream's metadata as the index when its
    // first entries name real key frames at their times (a walk of the tags there).
    void AdoptMetadataIndex();
    // Reads the stream's first tags when nothing was read yet: the decoders' configurations come
    // before any key frame a seek may go to.
    void ReadConfigurations();
    // Empties the packet ring and the decoders, drops the queued sound and the clocks.
    void FlushForSeek();
    // After a jump or a live drop: the picture starts afresh at a key frame, the device's queued
    // sound (of the old place) is reported unheard, and the clock and lateness start anew.
    void RestartPresentation();
    // Queues the kept configurations of decoders that are not open.
    void RequeueConfigurations();
    // Paused: decodes up to the first picture at the target and shows it, then jumps back to the
    // key frame so that the resume plays from there.
    void ShowPictureWhilePaused(uint32_t targetMs, uint64_t tagPosition);
    // The picture at `pts` is before the seek's target: decoded, never shown.
    bool HiddenBySeek(uint32_t pts);
    // A picture was drawn at `pts`: position and the first picture's figures.
    void NotePictureShown(uint32_t pts);
    // Sound before the seek's target is cut off a block; false when nothing of it remains.
    bool TrimSoundBeforeTarget(const int16_t** pcm, uint32_t* frames, uint32_t* timestamp);
    bool SeekStartReady(uint32_t queued, bool ended) const;
    PlayerEvents* Events() const;
    void ReportVolume();
    // Buffering progress as the user sees it, and its report when it changed (see PlayerEvents).
    BufferingProgress Progress() const;
    bool ProgressDue(const BufferingProgress& now) const;
    bool ProgressDue() const;
    void ReportProgress();
    // Waits `ms` (stops do not end it), reporting the progress meanwhile.
    void PauseReportingProgress(int ms);
    int VideoStep(const uint8_t* data, uint32_t length, int codecIndex, int frameTypeIndex,
                  bool skip);
    int AudioStep(const uint8_t* data, uint32_t length, int formatIndex, uint32_t timestamp);
    // An audio entry to its decoder and the device: MP3 through AudioStep, the other formats
    // through AvAudioStep.
    int AudioEntryStep(const PacketEntry& entry);
    // The entry's decoder is open for it and the device in its format already (FeedAudioAhead).
    bool DecodesWithoutChange(const PacketEntry& entry) const;
    // Sorenson H.263 and MP3 keep the classic steps above; every other codec goes through
    // libavcodec here. A configuration packet (re)opens the track's decoder, an end of sequence
    // drains it, and a track whose decoder cannot open or whose picture is too large ends
    // playback with the code and the codec named in ErrorText.
    Flow AvVideoEntry(const PacketEntry& entry);
    int AvAudioStep(const PacketEntry& entry);
    // Hands every picture the decoder has ready to its time and the screen; false when playback
    // stopped or failed meanwhile.
    bool ShowAvPictures();
    // Each picture waits for its time, then is drawn, or, when late, not drawn (see LateFrames):
    // far behind, the decoder skips non-reference frames; further behind, the packets up to a
    // near key frame are not decoded.
    bool ShowAvPicture(const AVFrame* picture);
    // Counts the next picture of the new codecs: true when it is one to draw (SKIP_NO_OF_FRAMES,
    // ENABLE_SKIP_BLITTING_FRAMES).
    bool NextAvPictureDrawn();
    // At the end of the data: what the new codecs' decoders still hold is shown and played.
    void DrainAvDecoders();
    // The decoded sound in avPcm_ (stereo) to the device in short blocks, the first at `timestamp`.
    int WriteAvSound(uint32_t timestamp);
    // Blocks of 16-bit PCM in the device's format: `frames` samples per channel.
    int WriteAudioBlock(const int16_t* pcm, uint32_t frames, uint32_t timestamp);
    // Plays out what is queued, then reopens the device at this rate and channel count (the
    // volume is the device's and stays); 0 or the device's code.
    int SwitchAudioFormat(int sampleRate, int channels);
    // A track cannot play: the code goes to the events (playback ends) with `text` as ErrorText.
    void FailTrack(int code, const std::string& text);
    // Waits until the picture with this presentation time (ms) is due: the sound heard reaches
    // it, or its own time without sound playing. False if the player stopped meanwhile.
    // `lateMs`, when given, receives how late the picture is behind the sound now (0 when on
    // time, and always without sound).
    bool WaitForFrameTime(uint32_t timestamp, int32_t* lateMs = nullptr);
    // Waits until the device has room for another block (PLAYER_MAX_AUDIO_AHEAD_MS). False when
    // playback stopped or paused meanwhile: the entry stays queued.
    bool WaitForAudioRoom();
    bool AudioRoomNow() const;
    uint64_t QueuedAudioSamples() const;
    // Decodes the audio entries after the current one into the device while it has room.
    void FeedAudioAhead();
    // The audio entry at this ring index went to the device ahead of its turn.
    bool PlayedAhead(uint32_t index) const;
    // The sound time (ms, the stream's time stamps) heard at tick `now`: the end of a recently
    // finished block plus the time since (the one that says least), as far as the device was
    // given sound, less the device's latency. False while no completion since the last pause or
    // rebuffering tells it.
    bool HeardAudioTime(uint32_t now, uint32_t* heardMs);
    // Sleeps until WakePlaybackThread, `ms` or a stop, whichever comes first.
    void WaitForWake(uint32_t seenWake, int ms);
    void WakePlaybackThread();
    // Waits for the heard sound to reach `timestamp`; false when the sound ran out before (the
    // picture is then paced by its own time). `lateMs` receives how late the picture is.
    bool WaitForAudio(uint32_t timestamp, int32_t* lateMs);
    // Returns how late the picture is at the end of the wait (0 when on time).
    int32_t WaitForOwnTime(uint32_t timestamp);
    void ForgetClockAnchor();
    void ReopenAudio();
    void AppendMessage(SampleMessage* message);
    int QueueMessage(uint8_t kind, const uint8_t* data, uint32_t length);

    PlaybackSession& session_;
    StreamBuffer& stream_;
    const TuningConfig& tuning_;
    CPlaybackPipelineBase* pipeline_;
    IStreamParser* parser_;
    Window* fullScreenWindow_;
    Window* videoWindow_;
    std::atomic<PlayerState> state_{PLAYER_STOPPED};
    std::unique_ptr<CWaveOutRenderer, CloseAudioRenderer> audioRenderer_;
    std::unique_ptr<IVideoRenderer> videoRenderer_;
    std::atomic<uint32_t> writeCount_{0};
    std::atomic<uint32_t> readCount_{0};
    std::atomic<bool> endOfData_{false};
    std::atomic<bool> paused_{false};
    std::atomic<float> volumePercent_{VOLUME_PERCENT_IDLE};
    // The video renderer's GetInfo values: set when the video decoder opens and after a display
    // change; the scaler reads them for every frame.
    std::atomic<int> displayWidth_{0};
    std::atomic<int> displayHeight_{0};
    std::atomic<int> displayBitsPerPixel_{0};
    uint32_t videoFrameCount_ = 0;
    // The new codecs' decoders and picture conversion (playback thread only).
    std::unique_ptr<CAvVideoDecoder> avVideoDecoder_;
    std::unique_ptr<CAvAudioDecoder> avAudioDecoder_;
    std::unique_ptr<CPictureScaler> pictureScaler_;
    std::vector<int16_t> avPcm_;
    bool avPixelDepthAsked_ = false;
    bool avFirstPictureTold_ = false;
    int avAudioCodec_ = -1;
    uint32_t lastAudioTimestamp_ = 0;
    bool trackFailed_ = false;
    // The device's format: set as it opens (before the playback thread, then on it). The pacing
    // sums count samples per channel at this rate.
    int deviceRate_ = AUDIO_OUTPUT_RATE;
    int deviceChannels_ = 1;
    uint32_t DeviceFrameRate() const { return static_cast<uint32_t>(deviceRate_); }
    // A jump to a key frame on the new codecs' path: the packets before it are not decoded, and
    // the pictures before its presentation time (leading pictures that refer to frames never
    // decoded) are not shown.
    bool avSkippingToKeyFrame_ = false;
    bool avHidingBeforeKeyFrame_ = false;
    uint32_t avKeyFramePts_ = 0;
    mutable std::mutex errorTextLock_;
    std::string errorText_;
    uint32_t frameBytes_ = 0;
    std::unique_ptr<CFlvVideoDecoder, CloseVideoDecoder> videoDecoder_;
    std::unique_ptr<CMp3Decoder, ReleaseAudioDecoder> audioDecoder_;
    int videoOpenError_ = 0;  // the video decoder failed to open: later video samples are dropped
    SampleMessage* messageHead_ = nullptr;
    SampleMessage* messageTail_ = nullptr;
    uint32_t messageCount_ = 0;
    ScaleTable scaleTable_;
    Event finishedEvent_{Event::ManualReset};
    std::atomic<int> endMarker_{0};
    std::mutex lock_;
    std::thread playbackThread_;

    // The audio clock, shared with the device's thread under the clock lock: where the sound of
    // the last finished block ends, and when it finished.
    std::mutex clockLock_;
    uint32_t lastAudioEndTs_ = 0;
    uint32_t lastAudioDoneTick_ = 0;
    // The latest completions: when each came and where its sound ends.
    struct ClockReport {
        uint32_t tick = 0;
        uint32_t endTs = 0;
    };
    static constexpr uint32_t kClockReports = 32;
    std::array<ClockReport, kClockReports> clockReports_{};
    uint32_t recentReports_ = 0;    // reports since the clock became valid
    bool audioClockValid_ = false;  // a completion arrived since the last pause or rebuffering
    std::atomic<uint32_t> audioBlocksWritten_{0};
    std::atomic<uint32_t> audioBlocksDone_{0};
    bool audioStalled_ = false;  // blocks are outstanding but no completion came for a whole wait
    uint32_t stalledDoneCount_ = 0;

    // Sound queued in the device. Blocks complete in the order written, so the samples done are
    // the running total written up to the block that completed; the slots remember the totals of
    // the blocks in flight (never more than the slots, see WaitForAudioRoom).
    static constexpr uint32_t kAudioBlockSlots = 64;
    std::array<std::atomic<uint64_t>, kAudioBlockSlots> audioSamplesThroughBlock_{};
    // Where each block's sound ends on the stream's clock (ms).
    std::array<std::atomic<uint32_t>, kAudioBlockSlots> audioBlockEndTs_{};
    uint64_t audioSamplesWritten_ = 0;  // playback thread only
    // Ring index past the audio entries decoded ahead of their turn (playback thread only).
    uint32_t audioAheadIndex_ = 0;
    // The time stamp of the sound a decoder one sample late gives out next.
    uint32_t mp3PreviousTs_ = 0;
    std::atomic<uint64_t> audioSamplesDone_{0};

    // Wakes the playback thread's waits for room, play-out, pause and own time: completions, Stop
    // and Pause change it.
    std::atomic<uint32_t> wake_{0};
    std::atomic<int> wakeWaiters_{0};

    // Late pictures (playback thread only): the frame period, and a jump to the next key frame in
    // progress.
    LateFrames lateFrames_;
    bool jumpingToKeyFrame_ = false;

    // Pacing by time stamps while no audio plays (playback thread only).
    bool clockAnchorValid_ = false;
    uint32_t anchorTick_ = 0;
    uint32_t anchorTs_ = 0;

    // The progress last reported (playback thread only).
    BufferingProgress reportedProgress_;
    bool progressReported_ = false;
    uint32_t progressTick_ = 0;

    bool pausedPassSeen_ = false;
    bool pausedFullScreen_ = false;
    bool lastReadAdded_ = false;  // the last read ahead added a sample
    bool underrunTickSet_ = false;
    uint32_t underrunTick_ = 0;

    // Seeking: the pending target (-1: none) and when it was asked for; the position shown.
    std::atomic<int64_t> seekTargetMs_{-1};
    std::atomic<uint32_t> seekRequestTick_{0};
    std::atomic<int64_t> positionMs_{0};
    // The latest request's target until the playback thread jumped there (-1: none in flight).
    std::atomic<int64_t> seekAimMs_{-1};
    // Playback thread only: the start after a jump, the pictures and sound before its target, the
    // picture shown while paused, and the configurations to reopen decoders with.
    StartRule startRule_;
    // Live streams (playback thread only): the delay kept, and when play first started.
    LiveLatency liveLatency_;
    LiveTimeline liveTimeline_;
    bool liveStarting_ = false;
    bool livePlayStarted_ = false;
    uint32_t livePlayTick_ = 0;
    uint32_t livePublishTick_ = 0;
    uint32_t playTick_ = 0;
    uint32_t firstPictureFromTick_ = 0;
    bool firstPictureDue_ = true;
    bool firstSoundDue_ = true;
    bool hidingBeforeTarget_ = false;
    bool metadataIndexTried_ = false;
    bool trimmingSound_ = false;
    uint32_t seekTargetShownMs_ = 0;
    bool previewing_ = false;
    int64_t jumpAskedMs_ = -1;      // the request the last jump answers
    uint64_t jumpTagPosition_ = 0;  // where the last jump read from
    bool jumpPreviewed_ = true;     // its picture was shown while paused, or it needs none
    KeptConfiguration videoConfiguration_;
    KeptConfiguration audioConfiguration_;
    // Kept configurations queued after a jump point here until they are consumed.
    std::vector<uint8_t> requeuedVideo_;
    std::vector<uint8_t> requeuedAudio_;
};
