// The playback pipeline's component interfaces, the records that travel between them, the program-wide
// packet ring and the engine's error codes. Virtual slot order is part of the contract: do not reorder.
#pragma once

#include <cstdint>

enum PlayerError : int {
    ERR_SOURCE_HEADER = 2,
    ERR_NOT_FLV = 3,
    ERR_FLV_VERSION = 4,
    ERR_SOURCE_READ = 5,
    ERR_AUDIO_FORMAT = 6,
    ERR_VIDEO_FRAME_TYPE = 10,
    ERR_VIDEO_CODEC = 11,
    ERR_NO_SOURCE = 12,
    ERR_NO_PARSER = 13,
    ERR_OUT_OF_MEMORY = 15,
    ERR_CODEC_OPEN = 22,
    ERR_CODEC_MISSING = 23,
    ERR_TOO_LARGE = 24,
    ERR_NO_VIDEO_DECODER = 25,
    ERR_NO_OUTPUT = 27,
    ERR_AUDIO_DEVICE = 28,
    ERR_NO_AUDIO_DECODER = 31,
    // Network source codes.
    ERR_NET_CONNECT = 32,
    ERR_NET_OPEN = 34,
    ERR_NET_SEND = 35,
    ERR_NET_RESPONSE = 36,
    ERR_NET_URL = 37,
};

// Which block a source delivers.
enum SourcePart : int { PART_FILE_HEADER = 0, PART_TAG_HEAD = 1, PART_TAG_BODY = 2 };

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
    // Obtains `size` bytes and, before returning, calls sink->ReceiveData(part, data, got, size, context).
    // got < size means the data has ended. Returns 0.
    virtual int Read(int part, uint8_t* buffer, uint32_t size, void* context) = 0;
    // Advances the read position by n bytes without delivering them.
    virtual void Skip(uint32_t n) = 0;

    IStreamParser* sink = nullptr;

protected:
    ~IMediaSource() = default;
};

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

// The first eight slots of the player. The demultiplexer calls only OnFileHeader, OnError,
// OnEndOfData and AddPacket.
class IParserSink {
public:
    virtual void OnFileHeader(const char* versionText, int unused) = 0;
    virtual int QueueVideoMessage(const uint8_t* data, uint32_t length) = 0;
    virtual int QueueAudioMessage(const uint8_t* data, uint32_t length) = 0;
    virtual void OnError(int code, int argument) = 0;
    virtual void OnEndOfData() = 0;
    virtual int DecodeVideoNow(const uint8_t* data, uint32_t length, int frameTypeIndex, int skip) = 0;
    virtual int DecodeAudioNow(const uint8_t* data, uint32_t length, int formatIndex,
                               uint32_t timestamp) = 0;
    virtual int AddPacket(const uint8_t* data, uint32_t length, int kind, int codecIndex,
                          int frameTypeIndex, uint32_t timestamp) = 0;

protected:
    ~IParserSink() = default;
};

class IPipelineListener {
public:
    virtual void OnError(int code, int argument) = 0;
    virtual void OnNotify(int code, int argument) = 0;
    // Called on the audio driver's thread for every finished audio block.
    virtual void OnAudioBufferDone(uint32_t timestamp) = 0;

protected:
    ~IPipelineListener() = default;
};

enum PacketKind : uint8_t { PACKET_VIDEO = 0, PACKET_AUDIO = 1 };

// One demultiplexed sample. `data` points into the source's data (not owned).
struct PacketEntry {
    const uint8_t* data;
    uint32_t length;
    uint32_t sequence;
    uint8_t kind;
    uint8_t frameTypeIndex;
    uint8_t codecIndex;
    uint8_t spare;
    uint32_t timestamp;
};

// The program-wide ring of demultiplexed samples, allocated by the first player constructed after the
// start-up marker was set to PACKET_RING_MARKER_STARTUP.
constexpr uint32_t PACKET_RING_CAPACITY = 10240;
constexpr int PACKET_RING_MARKER_STARTUP = 1234;
constexpr int PACKET_RING_MARKER_ALLOCATED = 4567;

struct PacketRing {
    uint32_t capacity = 0;
    PacketEntry* base = nullptr;
};

extern PacketRing g_packetRing;
extern int g_packetRingMarker;  // set to 1234 by the application before any playback

// Allocates and zeroes the ring if the marker says so (first player); shows the out-of-memory message
// on failure. Safe to call for every player.
void EnsurePacketRing();
// Frees the ring at process end (tests use it to start from a clean state).
void ReleasePacketRing();
