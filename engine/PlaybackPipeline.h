// Builds and owns the components that play one video: source, demultiplexer, player with renderers.
// Created, opened and destroyed on one thread (the UI thread opens, the play thread destroys after
// Play returned); never destroyed while the player plays.
#pragma once

#include "engine/PipelineInterfaces.h"
#include "platform/Window.h"
#include "shell/crtdbg.h"

class CPlayer;

// Which byte source a location needs: local files by path, network streams by "http://" URL.
enum class SourceKind { None, File, Network };
// A location is local when it holds a drive prefix ("c:\" .. "h:\", either case) or begins with a
// backslash or a slash; otherwise it is a network location when it contains "http://".
SourceKind ChooseSourceKind(const char* location);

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
    CPlaybackPipeline(IPipelineListener* listener, Window* fullScreenWindow, Window* videoWindow);
    // Destroys the player, then closes and frees the source, then destroys the parser.
    ~CPlaybackPipeline() override;

    CPlayer* CreatePlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser) override;
    // 0, a PlayerError, or the source's own result, unchanged. What was made before a failure stays
    // until the destructor or the next Open releases it.
    int Open(const char* url);

  protected:
    // The demultiplexer over `source`; null when it could not be made.
    virtual IStreamParser* CreateParser(IMediaSource* source);

  private:
    void DestroyComponents();
    CPlayer* createdPlayer_ = nullptr;
    SourceKind sourceKind_ = SourceKind::None;  // sources are freed through their concrete type
};
