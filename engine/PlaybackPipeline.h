// Builds and owns the components that play one video: source, demultiplexer, player with renderers.
// Created, opened and destroyed on one thread (the play thread); never destroyed while the player
// plays. Everything it makes plays in the session it is given, which outlives it.
#pragma once

#include <memory>
#include <string>

#include "base/crtdbg.h"
#include "engine/Player.h"
#include "engine/PlayerEvents.h"
#include "platform/Window.h"
#include "stream/PipelineInterfaces.h"

class PlaybackSession;
class StreamSession;

// Which byte source a location needs: local files by path, network streams by "http://" or
// "https://" URL.
enum class SourceKind { None, File, Network };
// A location is local when it begins with '/' or is a "file://" address whose host is empty or
// "localhost" (the path after it is percent-decoded); otherwise it is a network location when it
// contains "http://" or begins with "https://". Drive letters and backslashes mean nothing here.
SourceKind ChooseSourceKind(const char* location);
// The path of a local location: the location itself, or the decoded path of a "file://" address.
// Empty for any other location.
std::string LocalPath(const char* location);

// The player's view of its owner. The pointers are views; the pipeline below owns what they name.
class CPlaybackPipelineBase : public TrackedObject {
  public:
    virtual CPlayer* CreatePlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser) = 0;
    virtual ~CPlaybackPipelineBase() = default;

    CPlayer* player = nullptr;
    PlayerEvents* events = nullptr;  // not owned; may be null
    IStreamParser* parser = nullptr;
    IMediaSource* source = nullptr;
    Window* fullScreenWindow = nullptr;
    Window* videoWindow = nullptr;
};

class CPlaybackPipeline : public CPlaybackPipelineBase {
  public:
    // Makes the source of network locations in a session's stream. The engine knows no network:
    // the caller hands in its maker; without one, network locations open nothing (ERR_NO_SOURCE).
    using NetworkSourceMaker = MediaSourcePtr (*)(StreamSession& session);

    CPlaybackPipeline(PlaybackSession& session, PlayerEvents* events, Window* fullScreenWindow,
                      Window* videoWindow, NetworkSourceMaker makeNetworkSource = nullptr);
    // Destroys the player, then closes and frees the source, then destroys the parser.
    ~CPlaybackPipeline() override;

    // A new player in the pipeline's session for `parser`; the pipeline takes ownership of what
    // it returns.
    CPlayer* CreatePlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser) override;
    // 0, a PlayerError, or the source's own result, unchanged. What was made before a failure stays
    // until the destructor or the next Open releases it.
    int Open(const char* url);

    PlaybackSession& Session() const { return session_; }

  protected:
    // The demultiplexer over `source`; null when it could not be made. The pipeline owns it.
    virtual IStreamParser* CreateParser(IMediaSource* source);

  private:
    void DestroyComponents();
    PlaybackSession& session_;
    NetworkSourceMaker makeNetworkSource_;
    std::unique_ptr<CPlayer> ownedPlayer_;
    MediaSourcePtr ownedSource_{nullptr, nullptr};
    std::unique_ptr<IStreamParser> ownedParser_;
};
