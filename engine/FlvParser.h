// The FLV demultiplexer: pulled by the player, it asks its source for the file header and for each tag
// head and body, and hands valid audio and video bodies to the sink as packets. Playback thread only.
#pragma once

#include <cstdint>

#include "engine/PipelineInterfaces.h"
#include "shell/crtdbg.h"

constexpr uint32_t FLV_MAX_TAG_BODY = 65536;

// The parsed tag head, passed as the context of the body's Read.
struct TagHeader {
    uint32_t previousTagSize;
    uint8_t tagType;
    uint32_t dataSize;
    uint32_t timestamp;  // the 24-bit field
    uint8_t timestampExtended;
    uint32_t streamId;
};

class CFlvParser : public IStreamParser, public TrackedObject {
public:
    explicit CFlvParser(IMediaSource* source);
    ~CFlvParser() override;

    void ReceiveData(int part, const uint8_t* data, uint32_t got, uint32_t wanted,
                     void* context) override;
    void SourceFailed(int part, int code) override;
    int ReadFileHeader() override;
    int ReadNextTag() override;

    // False if the read buffer could not be allocated (the parser is then unusable).
    bool IsValid() const { return readBuffer_ != nullptr; }

private:
    uint8_t* readBuffer_ = nullptr;  // FLV_MAX_TAG_BODY bytes
};
