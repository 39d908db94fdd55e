// Builds and owns the components that play one video: source, demultiplexer, player with renderers.
#pragma once

#include "engine/PipelineInterfaces.h"
#include "platform/Window.h"
#include "shell/crtdbg.h"

class CPlayer;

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
    ~CPlaybackPipeline() override;

    CPlayer* CreatePlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser) override;
    // 0, a PlayerError, or the source's own result, unchanged.
    int Open(const char* url);

private:
    void DestroyComponents();
    CPlayer* createdPlayer_ = nullptr;
};
