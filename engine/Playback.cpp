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
    pipeline_.reset();
}

int Playback::Open(const std::string& location) {
    opened_ = false;
    if (!pipeline_) return ERR_NO_SOURCE;
    const int result = pipeline_->Open(location.c_str());
    if (result != 0) return result;
    if (IVideoRenderer* renderer = pipeline_->player->VideoRenderer())
        renderer->SetFullScreen(false);
    opened_ = true;
    return 0;
}

void Playback::Play() {
    if (opened_) pipeline_->player->Play();
}

void Playback::RequestStop() { session_->stream.buffer.stopRequested.store(1); }

CPlayer* Playback::Player() const { return opened_ ? pipeline_->player : nullptr; }
