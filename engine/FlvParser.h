// The FLV demultiplexer: pulled by the player, it asks its source for the file header and for each
// tag head and body, and hands valid audio and video bodies to the sink as packets. Playback thread
// only.
//
// Contracts:
// - Every block arrives through ReceiveData from the source's Read, synchronously. A delivery
//   shorter than asked (or empty) ends the stream with OnEndOfData; so does the block that brings
//   the parser within the last 1024 bytes of the announced stream length (the session's
//   streamLength), whose content is not parsed. Every block adds to the session's parserPosition.
// - Packet data points into the block the source delivered (data + 1, body length − 1): it stays
// valid
//   only as long as the source keeps that block.
// - Errors go to the sink's OnError and end the current call: 3 not FLV, 4 version not 1, 5 the
// source
//   failed to read a tag, 6 audio format, 10 video frame type, 11 video codec, 24 tag body > 65536.
// - Tags of other types (script data) are read and discarded; the next tag head is read within the
// same
//   ReadNextTag, iteratively, so a run of such tags never deepens the stack.
#pragma once

#include <cstdint>

#include "base/crtdbg.h"
#include "stream/PipelineInterfaces.h"

class StreamSession;
struct StreamBuffer;

constexpr uint32_t FLV_MAX_TAG_BODY = 65536;
// Blocks within this many bytes of the stream's end are not parsed.
constexpr uint32_t FLV_END_MARGIN = 1024;

enum FlvTagType : uint8_t { FLV_TAG_AUDIO = 8, FLV_TAG_VIDEO = 9 };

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
    // Reads from `source` in `stream`, which outlives the parser.
    CFlvParser(IMediaSource* source, StreamSession& stream);
    ~CFlvParser() override;

    void ReceiveData(int part, const uint8_t* data, uint32_t got, uint32_t wanted,
                     void* context) override;
    void SourceFailed(int part, int code) override;
    int ReadFileHeader() override;
    int ReadNextTag() override;

    // False if the read buffer could not be allocated (the parser is then unusable).
    bool IsValid() const { return readBuffer_ != nullptr; }

    // Sound format (bits 7-4 of an audio body's first byte) → codec index, or -1 if not accepted.
    static int AudioFormatIndex(uint8_t flags);
    // Video frame type (bits 7-4) → frame type index, or -1; codec id (bits 3-0) → codec index, or
    // -1.
    static int VideoFrameTypeIndex(uint8_t flags);
    static int VideoCodecIndex(uint8_t flags);

  private:
    void ReceiveFileHeader(const uint8_t* data);
    void ReceiveTagHead(const uint8_t* data);
    void ReceiveTagBody(const uint8_t* data, uint32_t got, const TagHeader* head);

    StreamBuffer& stream_;
    uint8_t* readBuffer_ = nullptr;  // FLV_MAX_TAG_BODY bytes
    // ReadNextTag is running: a discarded tag asks it for one more head instead of recursing.
    bool inReadNextTag_ = false;
    bool nextTagWanted_ = false;
};
