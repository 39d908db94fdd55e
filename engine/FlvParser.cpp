#include "engine/FlvParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/PacketRing.h"
#include "stream/FlvMetadata.h"
#include "stream/StreamSession.h"

static_assert(FLV_MAX_LARGE_TAG_BODY <= STREAM_SPILL_SIZE,
              "a body that crosses the stream ring's end must fit behind it");

namespace {

uint32_t ReadBE24(const uint8_t* p) {
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

uint32_t ReadBE32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | ReadBE24(p + 1); }

// The composition offset: a signed 24-bit value.
int32_t ReadSignedBE24(const uint8_t* p) {
    const uint32_t v = ReadBE24(p);
    return (v & 0x800000) ? int32_t(v) - 0x1000000 : int32_t(v);
}

constexpr uint8_t kFlvSignature[3] = {'F', 'L', 'V'};

// 0 for the file header of a version-1 FLV file, else ERR_NOT_FLV or ERR_FLV_VERSION.
int FileHeaderError(const uint8_t* header) {
    if (std::memcmp(header, kFlvSignature, sizeof kFlvSignature) != 0) return ERR_NOT_FLV;
    return header[3] == 1 ? 0 : ERR_FLV_VERSION;
}

constexpr uint8_t kExtendedHeader = 0x80;
constexpr int kAvcCodecId = 7;
constexpr int kCommandFrameType = 5;

constexpr uint32_t FourCc(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint8_t(c[3]);
}

// Packet types of the extended video header.
enum ExtendedPacketType : int {
    EX_SEQUENCE_START = 0,
    EX_CODED_FRAMES = 1,
    EX_SEQUENCE_END = 2,
    EX_CODED_FRAMES_X = 3,  // no composition offset: it is 0
    EX_METADATA = 4,
    EX_MPEG2TS_SEQUENCE_START = 5,
};

// Bodies over FLV_MAX_TAG_BODY are read only for these: the AVC codec id, or the extended header
// (its FourCC is checked with the body).
bool MayCarryLargePictures(uint8_t flags) {
    return (flags & kExtendedHeader) != 0 || (flags & 0x0F) == kAvcCodecId;
}

}  // namespace

CFlvParser::CFlvParser(IMediaSource* parserSource, StreamSession& stream) : stream_(stream.buffer) {
    source = parserSource;
    readBuffer_ = static_cast<uint8_t*>(QZ_TRACKED_ALLOC(FLV_MAX_TAG_BODY));
    if (readBuffer_) readBufferSize_ = FLV_MAX_TAG_BODY;
}

bool CFlvParser::GrowReadBuffer() {
    if (readBufferSize_ >= FLV_MAX_LARGE_TAG_BODY) return true;
    // Blocks are delivered before Read returns: nothing refers to the old buffer any more.
    auto* larger = static_cast<uint8_t*>(QZ_TRACKED_ALLOC(FLV_MAX_LARGE_TAG_BODY));
    if (!larger) return false;
    TrackedDelete(readBuffer_);
    readBuffer_ = larger;
    readBufferSize_ = FLV_MAX_LARGE_TAG_BODY;
    return true;
}

CFlvParser::~CFlvParser() { TrackedDelete(readBuffer_); }

int CFlvParser::AudioFormatIndex(uint8_t flags) {
    switch (flags >> 4) {
        case 0:
            return AUDIO_PCM_PLATFORM;
        case 1:
            return AUDIO_ADPCM;
        case 2:
            return AUDIO_MP3;
        case 3:
            return AUDIO_PCM_LE;
        case 4:
            return AUDIO_NELLYMOSER_16K;
        case 5:
            return AUDIO_NELLYMOSER_8K;
        case 6:
            return AUDIO_NELLYMOSER;
        case 7:
            return AUDIO_G711_ALAW;
        case 8:
            return AUDIO_G711_MULAW;
        case 10:
            return AUDIO_AAC;
        case 11:
            return AUDIO_SPEEX;
        case 14:
            return AUDIO_MP3_8K;
        default:
            return -1;  // 9 reserved, 12-13 undefined, 15 device-specific
    }
}

int CFlvParser::VideoFrameTypeIndex(uint8_t flags) {
    const int frameType = flags >> 4;
    return frameType >= 1 && frameType <= kCommandFrameType ? frameType - 1 : -1;
}

int CFlvParser::VideoCodecIndex(uint8_t flags) {
    const int codecId = flags & 0x0F;
    return codecId >= 2 && codecId <= kAvcCodecId ? codecId - 2 : -1;
}

int CFlvParser::FourCcCodecIndex(uint32_t fourCc) {
    switch (fourCc) {
        case FourCc("hvc1"):
            return VIDEO_HEVC;
        case FourCc("av01"):
            return VIDEO_AV1;
        case FourCc("vp09"):
            return VIDEO_VP9;
        default:
            return -1;
    }
}

int CFlvParser::ReadFileHeader() {
    if (!source) return ERR_NO_SOURCE;
    if (!readBuffer_) return ERR_OUT_OF_MEMORY;
    return source->Read(PART_FILE_HEADER, readBuffer_, FLV_FILE_HEADER_SIZE, nullptr);
}

int CFlvParser::ReadNextTag() {
    if (!source) return ERR_NO_SOURCE;
    if (!readBuffer_) return ERR_OUT_OF_MEMORY;
    if (inReadNextTag_) {
        // A discarded tag inside our own Read: the loop below asks for the next head.
        nextTagWanted_ = true;
        return 0;
    }
    inReadNextTag_ = true;
    // A block that waited for room is asked for again; a head that did is simply read again.
    const int result = ResumePendingRead()
                           ? 0
                           : source->Read(PART_TAG_HEAD, readBuffer_, FLV_TAG_HEAD_SIZE, nullptr);
    roomWanted_ = false;
    while (result == 0 && nextTagWanted_) {
        nextTagWanted_ = false;
        const int next = source->Read(PART_TAG_HEAD, readBuffer_, FLV_TAG_HEAD_SIZE, nullptr);
        roomWanted_ = false;
        if (next != 0) {
            if (sink) sink->OnError(ERR_SOURCE_READ, next);
            break;
        }
    }
    nextTagWanted_ = false;
    inReadNextTag_ = false;
    return result;
}

void CFlvParser::SourceFailed(int part, int code) {
    if (code == SOURCE_WAIT_FOR_ROOM) {
        roomWanted_ = true;
        return;
    }
    if (!sink) return;
    // A block the source can never hold is a tag too large for this stream, whatever the part.
    if (code == ERR_TOO_LARGE && part != PART_FILE_HEADER) {
        sink->OnError(ERR_TOO_LARGE, 0);
        return;
    }
    sink->OnError(part == PART_FILE_HEADER ? ERR_SOURCE_HEADER : ERR_SOURCE_READ, code);
}

void CFlvParser::ReceiveData(int part, const uint8_t* data, uint32_t got, uint32_t wanted,
                             void* context) {
    if (!sink) return;
    if (got != wanted || got == 0 || !data) {
        // A stream that ends inside its file header with bytes that cannot begin one is foreign,
        // not a video that ended.
        if (part == PART_FILE_HEADER && got > 0 && data &&
            std::memcmp(data, kFlvSignature, std::min<uint32_t>(got, 3)) != 0) {
            sink->OnError(ERR_NOT_FLV, 0);
            return;
        }
        sink->OnEndOfData();
        return;
    }
    // The stream's end is judged in 64 bits: positions beyond 4 GiB are ordinary.
    // Only this thread advances the position: no read-modify-write needed.
    const uint64_t position = stream_.parserPosition.load(std::memory_order_relaxed) + got;
    stream_.parserPosition.store(position, std::memory_order_release);
    if (stream_.liveStream.load() == 0 &&
        position + FLV_END_MARGIN >= stream_.streamLength.load()) {
        // The signature is judged before the end margin: a short foreign file is refused, never
        // played as an empty video.
        if (part == PART_FILE_HEADER && got >= FLV_FILE_HEADER_SIZE) {
            if (const int error = FileHeaderError(data); error != 0) {
                sink->OnError(error, 0);
                return;
            }
        }
        sink->OnEndOfData();
        return;
    }
    switch (part) {
        case PART_FILE_HEADER:
            if (got < FLV_FILE_HEADER_SIZE) break;
            ReceiveFileHeader(data);
            break;
        case PART_TAG_HEAD:
            if (got < FLV_TAG_HEAD_SIZE) break;
            ReceiveTagHead(data);
            break;
        case PART_TAG_FLAGS:
            if (!context) break;
            ReceiveLargeTagFlags(data[0], static_cast<TagHeader*>(context));
            break;
        case PART_TAG_BODY:
            if (!context) break;
            ReceiveTagBody(data, got, static_cast<const TagHeader*>(context));
            break;
        default:
            break;
    }
}

void CFlvParser::ReceiveFileHeader(const uint8_t* data) {
    if (const int error = FileHeaderError(data); error != 0) {
        sink->OnError(error, 0);
        return;
    }
    char versionText[4];
    std::snprintf(versionText, sizeof versionText, "%d", data[3]);
    sink->OnFileHeader(versionText, -1);
}

void CFlvParser::ReceiveTagHead(const uint8_t* data) {
    TagHeader head;
    head.previousTagSize = ReadBE32(data);
    head.tagType = data[4];
    head.dataSize = ReadBE24(data + 5);
    head.timestamp = ReadBE24(data + 8);
    head.timestampExtended = data[11];
    head.streamId = ReadBE24(data + 12);
    head.flagsAhead = false;
    head.flags = 0;
    head.discard = false;
    // Sources deliver before Read returns, so the head can live on this frame for the body's Read.
    if (head.tagType == FLV_TAG_SCRIPT) {
        const uint32_t lookedAt = metadataSeen_ ? FLV_MAX_TAG_BODY : FLV_MAX_SCRIPT_BODY;
        if (head.dataSize > lookedAt || (head.dataSize > FLV_MAX_TAG_BODY && !GrowReadBuffer())) {
            discardLeft_ = head.dataSize;
            ContinueDiscard();
            return;
        }
        ReadTagBody(&head);
        return;
    }
    if (head.dataSize > FLV_MAX_TAG_BODY) {
        if (head.tagType != FLV_TAG_VIDEO || head.dataSize > FLV_MAX_LARGE_TAG_BODY) {
            sink->OnError(ERR_TOO_LARGE, 0);
            return;
        }
    }
    ReadTagBody(&head);
}

void CFlvParser::ReadTagBody(TagHeader* head) {
    roomWanted_ = false;
    if (!head->flagsAhead && head->dataSize > FLV_MAX_TAG_BODY && head->tagType == FLV_TAG_VIDEO) {
        // Only the codec tells whether such a body is allowed: read its first byte alone.
        source->Read(PART_TAG_FLAGS, readBuffer_, 1, head);
    } else {
        source->Read(PART_TAG_BODY, readBuffer_,
                     head->flagsAhead ? head->dataSize - 1 : head->dataSize, head);
    }
    if (!roomWanted_) return;
    roomWanted_ = false;
    pendingHead_ = *head;
    bodyPending_ = true;
}

bool CFlvParser::ResumePendingRead() {
    if (discardLeft_ > 0) {
        ContinueDiscard();
        return true;
    }
    if (!bodyPending_) return false;
    bodyPending_ = false;
    // The head lives here while its body is read; a new wait stores it again.
    TagHeader head = pendingHead_;
    ReadTagBody(&head);
    return true;
}

void CFlvParser::ReceiveLargeTagFlags(uint8_t flags, TagHeader* head) {
    if (!MayCarryLargePictures(flags)) {
        sink->OnError(ERR_TOO_LARGE, 0);
        return;
    }
    if (!GrowReadBuffer()) {
        sink->OnError(ERR_OUT_OF_MEMORY, 0);
        return;
    }
    head->flagsAhead = true;
    head->flags = flags;
    source->Read(PART_TAG_BODY, readBuffer_, head->dataSize - 1, head);
}

void CFlvParser::ReceiveTagBody(const uint8_t* data, uint32_t got, const TagHeader* head) {
    if (head->discard) {
        pieceDelivered_ = true;
        return;
    }
    if (head->tagType == FLV_TAG_SCRIPT) {
        ParseScript(data, got);
        SkipTag();
        return;
    }
    const uint32_t timestamp = head->timestamp + (uint32_t(head->timestampExtended) << 24);
    const uint8_t flags = head->flagsAhead ? head->flags : data[0];
    const uint8_t* const body = head->flagsAhead ? data : data + 1;
    const uint32_t length = head->flagsAhead ? got : got - 1;
    if (head->tagType == FLV_TAG_AUDIO) {
        ParseAudio(flags, body, length, timestamp);
    } else if (head->tagType == FLV_TAG_VIDEO) {
        ParseVideo(flags, body, length, timestamp);
    } else {
        SkipTag();
    }
}

void CFlvParser::ParseScript(const uint8_t* body, uint32_t length) {
    if (metadataSeen_) return;
    // The position is just past this body: the key frames' tags must come after it.
    const std::optional<FlvMetadata> metadata =
        ReadOnMetaData(body, length, stream_.parserPosition.load(std::memory_order_relaxed));
    if (!metadata) return;
    metadataSeen_ = true;
    sink->OnMetadata(*metadata);
}

void CFlvParser::ContinueDiscard() {
    TagHeader piece{};
    piece.tagType = FLV_TAG_SCRIPT;
    piece.discard = true;
    while (discardLeft_ > 0) {
        const uint32_t n = std::min(discardLeft_, FLV_MAX_TAG_BODY);
        pieceDelivered_ = false;
        roomWanted_ = false;
        source->Read(PART_TAG_BODY, readBuffer_, n, &piece);
        if (!pieceDelivered_) {
            // No room yet: the next read goes on. Otherwise the stream ended inside the body
            // (the sink was told) or the read failed.
            if (!roomWanted_) discardLeft_ = 0;
            roomWanted_ = false;
            return;
        }
        discardLeft_ -= n;
    }
    SkipTag();
}

void CFlvParser::SkipTag() {
    const int result = ReadNextTag();
    if (result != 0) sink->OnError(ERR_SOURCE_READ, result);
}

void CFlvParser::ParseAudio(uint8_t flags, const uint8_t* body, uint32_t length,
                            uint32_t timestamp) {
    const int codec = AudioFormatIndex(flags);
    if (codec < 0) {
        sink->OnError(ERR_AUDIO_FORMAT, 0);
        return;
    }
    MediaPacketInfo info;
    info.kind = PACKET_AUDIO;
    info.codec = static_cast<uint8_t>(codec);
    info.timestamp = timestamp;
    info.formatBits = flags & 0x0F;
    if (codec == AUDIO_AAC) {
        // Packet type: 0 AudioSpecificConfig, 1 raw frame.
        if (length < 1 || body[0] > 1) {
            sink->OnError(ERR_AUDIO_FORMAT, 0);
            return;
        }
        info.role = body[0] == 0 ? ROLE_CONFIGURATION : ROLE_CODED_FRAME;
        ++body;
        --length;
        if (info.role == ROLE_CONFIGURATION && length == 0) {
            sink->OnError(ERR_AUDIO_FORMAT, 0);
            return;
        }
    }
    sink->AddPacket(body, length, info);
}

void CFlvParser::ParseVideo(uint8_t flags, const uint8_t* body, uint32_t length,
                            uint32_t timestamp) {
    if (flags & kExtendedHeader) {
        ParseExtendedVideo(flags, body, length, timestamp);
        return;
    }
    const int frameType = VideoFrameTypeIndex(flags);
    if (frameType < 0) {
        sink->OnError(ERR_VIDEO_FRAME_TYPE, 0);
        return;
    }
    const int codec = VideoCodecIndex(flags);
    if (codec < 0) {
        sink->OnError(ERR_VIDEO_CODEC, 0);
        return;
    }
    if (frameType == FRAME_COMMAND) {
        SkipTag();
        return;
    }
    MediaPacketInfo info;
    info.kind = PACKET_VIDEO;
    info.codec = static_cast<uint8_t>(codec);
    info.frameTypeIndex = static_cast<uint8_t>(frameType);
    info.timestamp = timestamp;
    switch (codec) {
        case VIDEO_AVC: {
            // Packet type (0 configuration record, 1 NAL units, 2 end of sequence), then the
            // composition offset.
            if (length < 4 || body[0] > 2) {
                sink->OnError(ERR_VIDEO_CODEC, 0);
                return;
            }
            static constexpr uint8_t kRoles[3] = {ROLE_CONFIGURATION, ROLE_CODED_FRAME,
                                                  ROLE_END_OF_SEQUENCE};
            info.role = kRoles[body[0]];
            info.compositionOffset = ReadSignedBE24(body + 1);
            body += 4;
            length -= 4;
            if (info.role == ROLE_CONFIGURATION && length == 0) {
                sink->OnError(ERR_VIDEO_CODEC, 0);
                return;
            }
            break;
        }
        case VIDEO_VP6:
        case VIDEO_VP6_ALPHA: {
            // The adjustment byte (crop) comes first. With alpha, a 24-bit offset of the alpha
            // picture follows; it stays at the front of the data, where the decoder splits the
            // two pictures, but must lie within it.
            const uint32_t header = codec == VIDEO_VP6_ALPHA ? 4 : 1;
            if (length < header ||
                (codec == VIDEO_VP6_ALPHA && ReadBE24(body + 1) > length - header)) {
                sink->OnError(ERR_VIDEO_CODEC, 0);
                return;
            }
            info.formatBits = body[0];
            ++body;
            --length;
            break;
        }
        default:
            break;
    }
    sink->AddPacket(body, length, info);
}

// The extended header: frame type in bits 6-4, packet type in bits 3-0, then a FourCC.
void CFlvParser::ParseExtendedVideo(uint8_t flags, const uint8_t* body, uint32_t length,
                                    uint32_t timestamp) {
    const int frameType = (flags >> 4) & 0x07;
    if (frameType < 1 || frameType > kCommandFrameType) {
        sink->OnError(ERR_VIDEO_FRAME_TYPE, 0);
        return;
    }
    const int codec = length < 4 ? -1 : FourCcCodecIndex(ReadBE32(body));
    if (codec < 0) {
        sink->OnError(ERR_VIDEO_CODEC, 0);
        return;
    }
    body += 4;
    length -= 4;
    const int packetType = flags & 0x0F;
    if (packetType == EX_METADATA || packetType == EX_MPEG2TS_SEQUENCE_START ||
        (frameType == kCommandFrameType && packetType <= EX_CODED_FRAMES_X)) {
        SkipTag();
        return;
    }
    MediaPacketInfo info;
    info.kind = PACKET_VIDEO;
    info.codec = static_cast<uint8_t>(codec);
    info.frameTypeIndex = static_cast<uint8_t>(frameType - 1);
    info.timestamp = timestamp;
    switch (packetType) {
        case EX_SEQUENCE_START:
            if (length == 0) {
                sink->OnError(ERR_VIDEO_CODEC, 0);
                return;
            }
            info.role = ROLE_CONFIGURATION;
            break;
        case EX_CODED_FRAMES:
            // Only HEVC carries a composition offset here; AV1 and VP9 present in decode order.
            if (codec == VIDEO_HEVC) {
                if (length < 3) {
                    sink->OnError(ERR_VIDEO_CODEC, 0);
                    return;
                }
                info.compositionOffset = ReadSignedBE24(body);
                body += 3;
                length -= 3;
            }
            break;
        case EX_CODED_FRAMES_X:
            break;
        case EX_SEQUENCE_END:
            info.role = ROLE_END_OF_SEQUENCE;
            break;
        default:
            // Multitrack and later layouts: no decoder here reads them.
            sink->OnError(ERR_VIDEO_CODEC, 0);
            return;
    }
    sink->AddPacket(body, length, info);
}
