// An IParserSink that records what the demultiplexer hands to the player.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stream/PipelineInterfaces.h"

struct RecordedPacket {
    const uint8_t* data;
    uint32_t length;
    int kind;
    int codecIndex;
    int frameTypeIndex;
    uint32_t timestamp;
    MediaPacketInfo info;  // all of it; the fields above repeat its classic part
};

class FakeSink : public IParserSink {
  public:
    void OnFileHeader(const char* versionText, int unused) override {
        versions.emplace_back(versionText ? versionText : "");
        fileHeaderArgument = unused;
    }
    int QueueVideoMessage(const uint8_t*, uint32_t) override { return 0; }
    int QueueAudioMessage(const uint8_t*, uint32_t) override { return 0; }
    void OnError(int code, int argument) override { errors.emplace_back(code, argument); }
    void OnEndOfData() override { ++endOfData; }
    int DecodeVideoNow(const uint8_t*, uint32_t, int, int) override { return 0; }
    int DecodeAudioNow(const uint8_t*, uint32_t, int, uint32_t) override { return 0; }
    int AddPacket(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) override {
        packets.push_back(
            {data, length, info.kind, info.codec, info.frameTypeIndex, info.timestamp, info});
        return 0;
    }
    void OnMetadata(const FlvMetadata& m) override { metadata.push_back(m); }

    // What a player would do: stop pulling after an error or the end of the data.
    bool Finished() const { return endOfData > 0 || !errors.empty(); }

    std::vector<std::string> versions;
    int fileHeaderArgument = 0;
    std::vector<std::pair<int, int>> errors;  // (code, argument)
    int endOfData = 0;
    std::vector<RecordedPacket> packets;
    std::vector<FlvMetadata> metadata;
};

// Pulls like the player: the file header once, then tags until the sink saw an error or the end.
// Returns the number of ReadNextTag calls; `maxTags` bounds the loop.
inline int PullAllTags(IStreamParser& parser, const FakeSink& sink, int maxTags = 1000000) {
    parser.ReadFileHeader();
    int calls = 0;
    while (!sink.Finished() && calls < maxTags) {
        parser.ReadNextTag();
        ++calls;
    }
    return calls;
}
