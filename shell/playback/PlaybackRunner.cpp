/*
 * Runs each watch request on a play thread of its own. The thread resolves the link, or takes a
 * direct location as it is, then creates a Playback, opens and plays it, and reports the end to
 * the host. The UI thread reaches the running playback only through playback_ and player_, which
 * the play thread publishes and withdraws under mutex_, so Stop, Pause, Position and the settings
 * see either a whole playback or none. Each new thread first joins the one before it, so two
 * playbacks never overlap. Each Request's own cancelled and endReported flags let Stop and the
 * play thread agree on a single PlaybackEnded per request.
 */
#include "shell/playback/PlaybackRunner.h"

#include "engine/Playback.h"
#include "engine/Player.h"
#include "engine/VideoRenderer.h"
#include "net/NetworkSource.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "shell/ShellIds.h"
#include "shell/Trace.h"
#include "shell/playback/PlaybackTexts.h"
#include "shell/playback/SeekSteps.h"

namespace {
// Addresses and stream locations are taken up to this many bytes.
constexpr size_t kMaxAddressBytes = 1023;
// Shutdown polls for the play thread's end in slices of this many milliseconds.
constexpr int kShutdownSliceMs = 10;
}  // namespace

PlaybackRunner::PlaybackRunner(PlaybackHost& host, PlayerEvents& events, PowerRequest& power,
                               const Tuning& tuning, Window* fullScreenWindow, Window* videoWindow,
                               StreamResolver resolver)
    : host_(host),
      events_(events),
      power_(power),
      tuning_(tuning),
      fullScreenWindow_(fullScreenWindow),
      videoWindow_(videoWindow),
      resolver_(std::move(resolver)) {}

PlaybackRunner::~PlaybackRunner() {
    // Stop cancels the current request so its thread can finish; the join then also waits, through
    // that thread, for any earlier thread it joined in turn.
    Stop();
    if (thread_.joinable()) thread_.join();
}

// Returns 0 on every path. With a player already published, the call only resumes it and sets the
// renderer's full-screen state, and link, resolverAddress and startSeconds are ignored.
int PlaybackRunner::OpenVideoRequest(bool fullScreen, const std::string& link,
                                     const std::string& resolverAddress, double startSeconds) {
    {
        std::lock_guard lock(mutex_);
        if (player_) {
            player_->Pause(false);
            if (IVideoRenderer* renderer = player_->VideoRenderer())
                renderer->SetFullScreen(fullScreen);
            return 0;
        }
    }
    auto request = std::make_shared<Request>();
    request->link = link;
    // A 1500-byte address reaches the resolver as its first 1023 bytes.
    request->resolverAddress = resolverAddress.substr(0, kMaxAddressBytes);
    request->startSeconds = startSeconds;
    StartRequest(std::move(request));
    return 0;
}

void PlaybackRunner::OpenLocationRequest(const std::string& location) {
    auto request = std::make_shared<Request>();
    request->link = location;
    request->resolverAddress = location.substr(0, kMaxAddressBytes);
    request->direct = true;
    StartRequest(std::move(request));
}

void PlaybackRunner::StartRequest(std::shared_ptr<Request> request) {
    {
        std::lock_guard lock(mutex_);
        // current_ now names the newest request, so Stop cancels this one, and an older thread
        // that ends later leaves busy_ alone.
        current_ = request;
    }
    busy_ = true;
    // Counted before the thread exists, so ThreadRunning is true as soon as this returns;
    // PlayThread takes the count back at its very end.
    threads_.fetch_add(1);
    // An earlier opening that Stop left behind finishes first: one playback at a time has the
    // screen and the sound device.
    std::thread previous = std::move(thread_);
    // The old std::thread moves into the new one, which joins it. A joinable thread_ is never
    // overwritten, which would terminate the program.
    thread_ = std::thread(&PlaybackRunner::PlayThread, this, request, std::move(previous));
}

void PlaybackRunner::PlayThread(std::shared_ptr<Request> request, std::thread previous) {
    // Waiting here, not on the UI thread, keeps the window responsive while an old opening hangs
    // on a server.
    if (previous.joinable()) previous.join();
    busy_ = true;
    // A request cancelled while the previous thread was still running never resolves or opens.
    if (!request->cancelled) RunRequest(*request);
    {
        std::lock_guard lock(mutex_);
        // Only the newest request clears busy_; if another request has replaced current_
        // meanwhile, its busy state stays.
        if (current_ == request) busy_ = false;
    }
    SleepMs(100);
    // Stop may already have reported this end; the endReported flag keeps PlaybackEnded to one
    // call.
    ReportEnd(*request);
    threads_.fetch_sub(1);
}

// player_ is cleared on every call; only RunRequest sets it, once Open has succeeded. Under
// mutex_, Stop either finds this playback and asks it to stop, or has already set cancelled, and
// then nothing is published.
bool PlaybackRunner::Publish(Request& request, Playback* playback) {
    std::lock_guard lock(mutex_);
    player_ = nullptr;
    if (!playback) {
        playback_ = nullptr;
        return true;
    }
    if (request.cancelled) return false;
    // SetReopenAudioOnResume stores the atomic before taking the same lock, so a change made while
    // this playback is published reaches it one way or the other.
    playback->Session().reopenAudioOnResume.store(reopenAudioOnResume_.load());
    playback_ = playback;
    return true;
}

// On every return after a playback was published, it is withdrawn first (Publish with null, or
// playback_ cleared under the lock), and only then does the unique_ptr destroy it.
void PlaybackRunner::RunRequest(Request& request) {
    Trace("resolve-start");
    events_.OnBufferingProgress({BufferingStage::Connecting, 0, false});
    ResolvedStream resolved = request.direct ? ResolvedStream{request.resolverAddress, false}
                                             : resolver_(request.resolverAddress);
    // Resolving can take long and Stop may come meanwhile; a cancelled request shows no error.
    if (request.cancelled) return;
    std::string location = std::move(resolved.location);
    if (location.empty()) {
        ShowMessageBox(UnresolvedStreamText(resolved.unreachable), kPlaybackCaption);
        return;
    }
    // A direct location comes from no provider of the service.
    if (!request.direct) host_.ShowProvider(ProviderLabel(request.link));
    if (location.size() > kMaxAddressBytes) location.resize(kMaxAddressBytes);

    PlaybackSetup setup;
    setup.events = &events_;
    setup.fullScreenWindow = fullScreenWindow_;
    setup.videoWindow = videoWindow_;
    setup.makeNetworkSource = &MakeNetworkSource;
    setup.powerRequest = &power_;
    const std::unique_ptr<Playback> playback = Playback::Create(tuning_, setup);
    if (!playback) {
        ShowMessageBox(kOutOfMemoryText, "Zy");
        return;
    }
    if (!Publish(request, playback.get())) return;
    Trace("open-start", location);
    const int result = playback->Open(location);
    Trace("open-end", std::to_string(result));
    // An Open that finishes after Stop is dropped without a message; only a failure the user did
    // not cause is shown.
    if (result != 0 || request.cancelled) {
        Publish(request, nullptr);
        if (result != 0 && !request.cancelled) ShowMessageBox(OpenErrorText(result), "");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Stop may have run between Open and here, found no player_ and treated the request as an
        // opening; the player is then never published.
        if (request.cancelled) {
            playback_ = nullptr;
            return;
        }
        player_ = playback->Player();
    }
    host_.PlaybackOpened();
    // A seek before Play makes the playback start at its target.
    if (request.startSeconds > 0) playback->Seek(request.startSeconds);
    // Play returns when the playback ends, and the checks below run after it.
    playback->Play();
    Trace("play-end");
    // A stream that ended early after every resume failed is no normal end: say why it stopped.
    if (playback->Session().stream.buffer.downloadTruncated.load() && !request.cancelled)
        ShowMessageBox(OpenErrorText(ERR_NET_SEND), "");
    // Nor is a track the player could not play: without a word the video would just end.
    const std::string unplayable = playback->Player()->ErrorText();
    if (!unplayable.empty() && !request.cancelled)
        ShowMessageBox(UnplayableTrackText(unplayable), kPlaybackCaption);
    Publish(request, nullptr);
}

void PlaybackRunner::ReportEnd(Request& request) {
    // exchange lets only the first caller, Stop or the play thread, call PlaybackEnded.
    if (!request.endReported.exchange(true)) host_.PlaybackEnded();
}

// Does nothing without a current request. The playback is asked to stop even before it has a
// player, so an Open in progress can give up.
void PlaybackRunner::Stop() {
    std::shared_ptr<Request> request;
    bool opening = false;
    {
        std::lock_guard lock(mutex_);
        request = current_;
        if (!request) return;
        request->cancelled = true;
        if (playback_) playback_->RequestStop();
        if (player_)
            player_->Stop();
        else
            opening = true;
    }
    // An opening may wait on a silent server: the user gets the menu back now, and the thread
    // ends by itself.
    if (opening) {
        // Cleared here because the play thread of a hanging opening may not end for a long time.
        busy_ = false;
        ReportEnd(*request);
    }
}

bool PlaybackRunner::Pause(bool pause) {
    std::lock_guard lock(mutex_);
    if (!player_) return false;
    player_->Pause(pause);
    return true;
}

// work runs with mutex_ held, so the play thread cannot withdraw the player meanwhile; work must
// not call this runner's locking methods, since std::mutex is not recursive.
bool PlaybackRunner::WithPlayer(const std::function<void(CPlayer&)>& work) {
    std::lock_guard lock(mutex_);
    if (!player_) return false;
    work(*player_);
    return true;
}

std::optional<PlayPosition> PlaybackRunner::Position() {
    std::lock_guard lock(mutex_);
    // Both are needed: player_ shows that the video plays, and playback_ supplies the buffer and
    // the positions.
    if (!player_ || !playback_) return std::nullopt;
    const StreamBuffer& buffer = playback_->Session().stream.buffer;
    PlayPosition at;
    at.live = buffer.liveStream.load() != 0;
    at.seconds = playback_->PositionSeconds();
    // A live stream has no duration to ask for (and no file to index).
    at.duration = at.live ? -1 : playback_->DurationSeconds();
    at.downloaded =
        DownloadedSeconds(buffer.bytesDownloaded.load(), buffer.streamLength.load(), at.duration);
    return at;
}

void PlaybackRunner::SeekTo(double seconds) {
    std::lock_guard lock(mutex_);
    if (player_ && playback_) playback_->Seek(seconds);
}

void PlaybackRunner::SetReopenAudioOnResume(bool reopen) {
    reopenAudioOnResume_.store(reopen);
    std::lock_guard lock(mutex_);
    if (playback_) playback_->Session().reopenAudioOnResume.store(reopen);
}

uint32_t PlaybackRunner::FramesDrawn() {
    std::lock_guard lock(mutex_);
    return playback_ ? playback_->Session().stats.videoDrawn.load() : 0;
}

// Polls every kShutdownSliceMs until no player is published and busy_ is false; a 1500 ms timeout
// allows about 150 checks.
bool PlaybackRunner::Shutdown(int timeoutMs) {
    Stop();
    const uint32_t start = GetTickCountMs();
    for (;;) {
        bool playing;
        {
            std::lock_guard lock(mutex_);
            playing = player_ != nullptr;
        }
        if (!playing && !busy_) break;
        // The unsigned difference is taken before the cast, so a wrapping tick count still gives
        // the elapsed time: start 0xFFFFFFF0 and now 0x10 give 32 ms.
        if (static_cast<int32_t>(GetTickCountMs() - start) >= timeoutMs) return false;
        SleepMs(kShutdownSliceMs);
    }
    return true;
}
