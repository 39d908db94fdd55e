#include "engine/PlaybackPipeline.h"

#include <cstring>

#include "engine/FileSource.h"
#include "engine/FlvParser.h"
#include "engine/Player.h"
#include "platform/Tick.h"

#if __has_include("net/NetworkSource.h")
#include "net/NetworkSource.h"
#define QELOZY_HAVE_NETWORK_SOURCE 1
#else
#define QELOZY_HAVE_NETWORK_SOURCE 0
#endif

namespace {
constexpr int kParserRetryDelayMs = 1000;

// Sources have no virtual destructor; the pipeline remembers which kind it made and frees that
// exact type.
template <typename Source>
void DeleteSource(IMediaSource* source) {
    delete static_cast<Source*>(source);
}

bool IsLocalPath(const char* location) {
    if (location[0] == '\\' || location[0] == '/') return true;
    for (char drive = 'c'; drive <= 'h'; ++drive) {
        const char lower[] = {drive, ':', '\\', '\0'};
        const char upper[] = {static_cast<char>(drive - 'a' + 'A'), ':', '\\', '\0'};
        if (std::strstr(location, lower) || std::strstr(location, upper)) return true;
    }
    return false;
}
}  // namespace

SourceKind ChooseSourceKind(const char* location) {
    if (!location) return SourceKind::None;
    if (IsLocalPath(location)) return SourceKind::File;
    if (std::strstr(location, "http://")) return SourceKind::Network;
    return SourceKind::None;
}

CPlaybackPipeline::CPlaybackPipeline(IPipelineListener* listener_, Window* fullScreenWindow_,
                                     Window* videoWindow_) {
    listener = listener_;
    fullScreenWindow = fullScreenWindow_;
    videoWindow = videoWindow_;
}

CPlaybackPipeline::~CPlaybackPipeline() { DestroyComponents(); }

CPlayer* CPlaybackPipeline::CreatePlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser_) {
    createdPlayer_ = new CPlayer(pipeline, parser_, fullScreenWindow, videoWindow);
    player = createdPlayer_;
    return createdPlayer_;
}

IStreamParser* CPlaybackPipeline::CreateParser(IMediaSource* source_) {
    auto* made = new CFlvParser(source_);
    if (made && !made->IsValid()) {
        delete made;
        made = nullptr;
    }
    return made;
}

void CPlaybackPipeline::DestroyComponents() {
    // Normally player and createdPlayer_ are the same object; each is released once.
    if (createdPlayer_ != player) delete createdPlayer_;
    delete player;
    createdPlayer_ = nullptr;
    player = nullptr;
    if (source) {
        source->Close();
        switch (sourceKind_) {
            case SourceKind::File:
                DeleteSource<CFileSource>(source);
                break;
            case SourceKind::Network:
#if QELOZY_HAVE_NETWORK_SOURCE
                DeleteSource<CNetworkSource>(source);
#endif
                break;
            case SourceKind::None:
                break;
        }
        source = nullptr;
        sourceKind_ = SourceKind::None;
    }
    delete parser;
    parser = nullptr;
}

int CPlaybackPipeline::Open(const char* url) {
    DestroyComponents();

    const SourceKind kind = ChooseSourceKind(url);
    if (kind == SourceKind::File) {
        source = new CFileSource;
#if QELOZY_HAVE_NETWORK_SOURCE
    } else if (kind == SourceKind::Network) {
        source = new CNetworkSource;
#endif
    }
    if (!source) return ERR_NO_SOURCE;
    sourceKind_ = kind;

    int result = source->Open(url);
    if (result != 0) return result;

    parser = CreateParser(source);
    if (!parser) {
        SleepMs(kParserRetryDelayMs);
        parser = CreateParser(source);
        if (!parser) return ERR_NO_PARSER;
    }

    CPlayer* made = CreatePlayer(this, parser);
    if (!made) return ERR_OUT_OF_MEMORY;
    player = made;
    result = player->CreateRenderers();
    if (result != 0) return result;

    source->sink = parser;
    parser->sink = player;
    return 0;
}
