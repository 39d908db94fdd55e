// The playback pipeline's component interfaces and the records that travel between them. Virtual
// slot order is part of the contract: do not reorder.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "stream/FlvMetadata.h"
#include "stream/MediaPacket.h"
#include "stream/PlayerError.h"

// Which block a source delivers. PART_TAG_FLAGS is the first byte of a large tag body, read alone.
enum SourcePart : int {
    PART_FILE_HEADER = 0,
    PART_TAG_HEAD = 1,
    PART_TAG_BODY = 2,
    PART_TAG_FLAGS = 3
};

// SourceFailed's code for a block that cannot arrive before the player releases data it holds on
// the reading thread (the stream ring's room is taken by samples not yet played). No failure: the
// parser asks for the block again at its next read.
constexpr int SOURCE_WAIT_FOR_ROOM = -1000;
// Blocks within this many bytes of the stream's end are not parsed (a file's end; a live stream has
// no end to keep a margin from, and plays to its last whole tag).
constexpr uint32_t FLV_END_MARGIN = 1024;

constexpr uint32_t FLV_FILE_HEADER_SIZE = 9;
constexpr uint32_t FLV_TAG_HEAD_SIZE = 15;  // previous-tag-size word + 11-byte tag header

class IStreamParser;
class IParserSink;

// A byte source. Owners call Close and then free it; it has no virtual destructor by design of the
// pipeline (see CPlaybackPipeline), so it is deleted through its concrete type.
class IMediaSource {
  public:
    // Makes the source ready for a local path or an "http://" URL; 0 or a PlayerError.
    virtual int Open(const char* url) = 0;
    virtual void Close() = 0;
    // Obtains `size` bytes and, before returning, calls sink->ReceiveData(part, data, got, size,
    // context). got < size means the data has ended. Returns 0.
    virtual int Read(int part, uint8_t* buffer, uint32_t size, void* context) = 0;
    // Advances the read position by n bytes without delivering them.
    virtual void Skip(uint32_t n) = 0;
    // Restarts reading at stream byte `position` (where a previous-tag-size word starts: the
    // parser reads a tag head next). Blocks delivered before stay valid as Read says. Playback
    // thread. 0, or ERR_NO_SOURCE when the source cannot go there.
    virtual int SeekTo(uint64_t position) {
        (void)position;
        return ERR_NO_SOURCE;
    }
    // Reads up to n bytes at stream byte `position` without moving the read position (finding
    // tags around a seek's target). Fewer at the end; 0 when the source cannot.
    virtual uint32_t PeekAt(uint64_t position, uint8_t* out, uint32_t n) {
        (void)position;
        (void)out;
        (void)n;
        return 0;
    }

    IStreamParser* sink = nullptr;

  protected:
    ~IMediaSource() = default;
};

// A source together with the deleter of its concrete type (sources have no virtual destructor).
using MediaSourcePtr = std::unique_ptr<IMediaSource, void (*)(IMediaSource*)>;

template <typename Source, typename... Args>
MediaSourcePtr MakeMediaSource(Args&&... args) {
    return MediaSourcePtr(new Source(std::forward<Args>(args)...),
                          [](IMediaSource* source) { delete static_cast<Source*>(source); });
}

class IStreamParser {
  public:
    // Consumes a block delivered by the source.
    virtual void ReceiveData(int part, const uint8_t* data, uint32_t got, uint32_t wanted,
                             void* context) = 0;
    // The source failed to read `part`: ERR_SOURCE_HEADER for part 0, else ERR_SOURCE_READ.
    virtual void SourceFailed(int part, int code) = 0;
    virtual ~IStreamParser() = default;
    virtual int ReadFileHeader() = 0;
    virtual int ReadNextTag() = 0;

    IParserSink* sink = nullptr;
    IMediaSource* source = nullptr;
};

// The first eight slots of the player, then what later streams add. The demultiplexer calls only
// OnFileHeader, OnError, OnEndOfData, AddPacket and OnMetadata.
class IParserSink {
  public:
    virtual void OnFileHeader(const char* versionText, int unused) = 0;
    virtual int QueueVideoMessage(const uint8_t* data, uint32_t length) = 0;
    virtual int QueueAudioMessage(const uint8_t* data, uint32_t length) = 0;
    virtual void OnError(int code, int argument) = 0;
    virtual void OnEndOfData() = 0;
    virtual int DecodeVideoNow(const uint8_t* data, uint32_t length, int frameTypeIndex,
                               int skip) = 0;
    virtual int DecodeAudioNow(const uint8_t* data, uint32_t length, int formatIndex,
                               uint32_t timestamp) = 0;
    // One sample: `length` bytes at `data` (the codec's payload, after the tag's own header bytes)
    // and what it is. 0 when queued.
    virtual int AddPacket(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) = 0;
    // The stream's metadata, at most once per stream, before the packets that follow its tag.
    virtual void OnMetadata(const FlvMetadata& /*metadata*/) {}

  protected:
    ~IParserSink() = default;
};
