/*
 * Builds the playback chain for a location. The kind chosen by ChooseSourceKind decides between a
 * file source and the injected network maker. The source is opened, then an FLV parser is built on
 * it (with one retry after a second), then the player and its renderers. Only then are the sink
 * links set from source to parser to player. Each Open first tears down what the last one built,
 * and the public pointers mirror the owned ones.
 */
#include "engine/PlaybackPipeline.h"

#include <cstring>
#include <string_view>

#include "base/TextEscapes.h"
#include "engine/FileSource.h"
#include "engine/FlvParser.h"
#include "engine/PlaybackSession.h"
#include "engine/Player.h"
#include "platform/Tick.h"

namespace {
constexpr int kParserRetryDelayMs = 1000;
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kLocalHost = "localhost";

// The path part of a "file://" address that names this machine (no host, or "localhost"), still
// percent-encoded; empty for anything else.
std::string_view FileAddressPath(std::string_view location) {
    if (location.substr(0, kFileScheme.size()) != kFileScheme) return {};
    std::string_view rest = location.substr(kFileScheme.size());
    if (rest.substr(0, kLocalHost.size()) == kLocalHost) rest.remove_prefix(kLocalHost.size());
    return !rest.empty() && rest.front() == '/' ? rest : std::string_view{};
}
}  // namespace

SourceKind ChooseSourceKind(const char* location) {
    if (!location) return SourceKind::None;
    if (location[0] == '/' || !FileAddressPath(location).empty()) return SourceKind::File;
    if (std::strstr(location, "http://") || std::strncmp(location, "https://", 8) == 0)
        return SourceKind::Network;
    return SourceKind::None;
}

std::string LocalPath(const char* location) {
    if (!location) return {};
    // A plain absolute path is returned unchanged, without percent-decoding.
    if (location[0] == '/') return location;
    return PercentDecode(FileAddressPath(location));
}

CPlaybackPipeline::CPlaybackPipeline(PlaybackSession& session, PlayerEvents* events_,
                                     Window* fullScreenWindow_, Window* videoWindow_,
                                     NetworkSourceMaker makeNetworkSource)
    : session_(session), makeNetworkSource_(makeNetworkSource) {
    events = events_;
    fullScreenWindow = fullScreenWindow_;
    videoWindow = videoWindow_;
}

CPlaybackPipeline::~CPlaybackPipeline() { DestroyComponents(); }

CPlayer* CPlaybackPipeline::CreatePlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser_) {
    return new CPlayer(session_, pipeline, parser_, fullScreenWindow, videoWindow);
}

IStreamParser* CPlaybackPipeline::CreateParser(IMediaSource* source_) {
    std::unique_ptr<CFlvParser> made(new CFlvParser(source_, session_.stream));
    if (!made->IsValid()) return nullptr;
    return made.release();
}

void CPlaybackPipeline::DestroyComponents() {
    // The player goes first since it was given the parser and this pipeline; the source is closed
    // before it is freed.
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
    std::string location = url ? url : "";
    if (kind == SourceKind::File) {
        ownedSource_ = MakeMediaSource<CFileSource>(session_.stream);
        location = LocalPath(url);
    } else if (kind == SourceKind::Network && makeNetworkSource_) {
        ownedSource_ = makeNetworkSource_(session_.stream);
    }
    source = ownedSource_.get();
    if (!source) return ERR_NO_SOURCE;

    // A file source is opened on the decoded local path, a network source on the original text.
    int result = source->Open(location.c_str());
    if (result != 0) return result;

    ownedParser_.reset(CreateParser(source));
    if (!ownedParser_) {
        // After a one-second wait, a second failure gives ERR_NO_PARSER. The opened source stays
        // until the next Open or destruction.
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

    // Links are set only after every step succeeded; any earlier return leaves them unset.
    source->sink = parser;
    parser->sink = player;
    return 0;
}
