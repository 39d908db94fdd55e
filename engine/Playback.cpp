#include "engine/Playback.h"

#include <new>

#include "engine/VideoRenderer.h"

std::unique_ptr<Playback> Playback::Create(const Tuning& tuning, const PlaybackSetup& setup) {
    std::unique_ptr<PlaybackSession> session = PlaybackSession::Create(tuning);
    if (!session) return nullptr;
    session->powerRequest = setup.powerRequest;
    std::unique_ptr<Playback> playback(new (std::nothrow) Playback(std::move(session), setup));
    if (!playback || !playback->pipeline_) return nullptr;
    return playback;
}

Playback::Playback(std::unique_ptr<PlaybackSession> session, const PlaybackSetup& setup)
    : session_(std::move(session)),
      // A tracked object: null when memory ran out.
      pipeline_(new CPlaybackPipeline(*session_, setup.events, setup.fullScreenWindow,
                                      setup.videoWindow, setup.makeNetworkSource)) {}

Playback::~Playback() { Close(); }

void Playback::Close() {
    opened_ = false;
    SetSeekablePlayer(nullptr);
    indexer_.Stop();
    pipeline_.reset();
}

int Playback::Open(const std::string& location) {
    opened_ = false;
    SetSeekablePlayer(nullptr);
    indexer_.Stop();
    if (!pipeline_) return ERR_NO_SOURCE;
    const int result = pipeline_->Open(location.c_str());
    if (result != 0) return result;
    if (IVideoRenderer* renderer = pipeline_->player->VideoRenderer())
        renderer->SetFullScreen(false);
    indexPath_ = ChooseSourceKind(location.c_str()) == SourceKind::File
                     ? LocalPath(location.c_str())
                     : std::string();
    opened_ = true;
    SetSeekablePlayer(pipeline_->player);
    return 0;
}

// The walk of a local file's tags starts with the first use of seeking (a seek, or a seek bar
// asking for the duration): a playback that never seeks reads its file exactly as before.
void Playback::StartIndexingLocked() const {
    if (indexStarted_ || indexPath_.empty()) return;
    indexStarted_ = true;
    indexer_.Start(indexPath_, session_->seekPoints);
}

void Playback::SetSeekablePlayer(CPlayer* player) {
    std::lock_guard lock(seekLock_);
    seekablePlayer_ = player;
    indexStarted_ = false;
}

void Playback::Seek(double seconds) {
    std::lock_guard lock(seekLock_);
    if (seekablePlayer_) StartIndexingLocked();
    if (seekablePlayer_)
        seekablePlayer_->RequestSeek(seconds > 0 ? static_cast<int64_t>(seconds * 1000.0 + 0.5)
                                                 : 0);
}

void Playback::SeekBy(double deltaSeconds) {
    std::lock_guard lock(seekLock_);
    if (seekablePlayer_)
        seekablePlayer_->RequestSeekBy(static_cast<int64_t>(deltaSeconds * 1000.0));
}

double Playback::PositionSeconds() const {
    std::lock_guard lock(seekLock_);
    return seekablePlayer_ ? seekablePlayer_->PositionMs() / 1000.0 : 0.0;
}

double Playback::DurationSeconds() const {
    {
        std::lock_guard lock(seekLock_);
        if (seekablePlayer_) StartIndexingLocked();
    }
    const int64_t ms = session_->seekPoints.DurationMs();
    return ms < 0 ? -1.0 : ms / 1000.0;
}

void Playback::Play() {
    if (opened_) pipeline_->player->Play();
}

void Playback::RequestStop() {
    session_->stream.buffer.stopRequested.store(1);
    // A seek that restarts the download lowers the token for a moment: the player's own state
    // keeps the stop.
    std::lock_guard lock(seekLock_);
    if (seekablePlayer_) seekablePlayer_->Stop();
}

CPlayer* Playback::Player() const { return opened_ ? pipeline_->player : nullptr; }
