// Builds and owns the components that play one video: source, demultiplexer, player with renderers.
// Created, opened and destroyed on one thread (the UI thread opens, the play thread destroys after
// Play returned); never destroyed while the player plays.
#pragma once

#include <memory>

#include "base/crtdbg.h"
#include "engine/Player.h"
#include "platform/Window.h"
#include "stream/PipelineInterfaces.h"

// Which byte source a location needs: local files by path, network streams by "http://" URL.
enum class SourceKind { None, File, Network };
// A location is local when it holds a drive prefix ("c:\" .. "h:\", either case) or begins with a
// backslash or a slash; otherwise it is a network location when it contains "http://".
SourceKind ChooseSourceKind(const char* location);

// The player's view of its owner. The pointers are views; the pipeline below owns what they name.
class CPlaybackPipelineBase : public TrackedObject {
  public:
    virtual CPlayer* CreatePlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser) = 0;
    virtual ~CPlaybackPipelineBase() = default;

    CPlayer* player = nullptr;
    IPipelineListener* listener = nullptr;  // not owned
    IStreamParser* parser = nullptr;
    IMediaSource* source = nullptr;
    Window* fullScreenWindow = nullptr;
    Window* videoWindow = nullptr;
};

class CPlaybackPipeline : public CPlaybackPipelineBase {
  public:
    // Makes the source of network locations. The engine knows no network: the caller hands in its
    // maker; without one, network locations open nothing (ERR_NO_SOURCE).
    using NetworkSourceMaker = MediaSourcePtr (*)();

    CPlaybackPipeline(IPipelineListener* listener, Window* fullScreenWindow, Window* videoWindow,
                      NetworkSourceMaker makeNetworkSource = nullptr);
    // Destroys the player, then closes and frees the source, then destroys the parser.
    ~CPlaybackPipeline() override;

    // A new player for `parser`; the pipeline takes ownership of what it returns.
    CPlayer* CreatePlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser) override;
    // 0, a PlayerError, or the source's own result, unchanged. What was made before a failure stays
    // until the destructor or the next Open releases it.
    int Open(const char* url);

  protected:
    // The demultiplexer over `source`; null when it could not be made. The pipeline owns it.
    virtual IStreamParser* CreateParser(IMediaSource* source);

  private:
    void DestroyComponents();
    NetworkSourceMaker makeNetworkSource_;
    std::unique_ptr<CPlayer> ownedPlayer_;
    MediaSourcePtr ownedSource_{nullptr, nullptr};
    std::unique_ptr<IStreamParser> ownedParser_;
};
