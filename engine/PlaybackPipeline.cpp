#include "engine/PlaybackPipeline.h"

#include <cstring>

#include "engine/FileSource.h"
#include "engine/FlvParser.h"
#include "engine/Player.h"
#include "platform/Tick.h"

namespace {
constexpr int kParserRetryDelayMs = 1000;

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
                                     Window* videoWindow_, NetworkSourceMaker makeNetworkSource)
    : makeNetworkSource_(makeNetworkSource) {
    listener = listener_;
    fullScreenWindow = fullScreenWindow_;
    videoWindow = videoWindow_;
}

CPlaybackPipeline::~CPlaybackPipeline() { DestroyComponents(); }

CPlayer* CPlaybackPipeline::CreatePlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser_) {
    return new CPlayer(pipeline, parser_, fullScreenWindow, videoWindow);
}

IStreamParser* CPlaybackPipeline::CreateParser(IMediaSource* source_) {
    std::unique_ptr<CFlvParser> made(new CFlvParser(source_));
    if (!made->IsValid()) return nullptr;
    return made.release();
}

void CPlaybackPipeline::DestroyComponents() {
    ownedPlayer_.reset();
    player = nullptr;
    if (ownedSource_) ownedSource_->Close();
    ownedSource_.reset();
    source = nullptr;
    ownedParser_.reset();
    parser = nullptr;
}

int CPlaybackPipeline::Open(const char* url) {
    DestroyComponents();

    const SourceKind kind = ChooseSourceKind(url);
    if (kind == SourceKind::File) {
        ownedSource_ = MakeMediaSource<CFileSource>();
    } else if (kind == SourceKind::Network && makeNetworkSource_) {
        ownedSource_ = makeNetworkSource_();
    }
    source = ownedSource_.get();
    if (!source) return ERR_NO_SOURCE;

    int result = source->Open(url);
    if (result != 0) return result;

    ownedParser_.reset(CreateParser(source));
    if (!ownedParser_) {
        SleepMs(kParserRetryDelayMs);
        ownedParser_.reset(CreateParser(source));
        if (!ownedParser_) return ERR_NO_PARSER;
    }
    parser = ownedParser_.get();

    ownedPlayer_.reset(CreatePlayer(this, parser));
    player = ownedPlayer_.get();
    if (!player) return ERR_OUT_OF_MEMORY;
    result = player->CreateRenderers();
    if (result != 0) return result;

    source->sink = parser;
    parser->sink = player;
    return 0;
}
