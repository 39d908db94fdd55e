#include "engine/FlvParser.h"

#include <cstdio>
#include <cstring>

#include "engine/PacketRing.h"
#include "stream/StreamSession.h"

namespace {

uint32_t ReadBE24(const uint8_t* p) {
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

uint32_t ReadBE32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | ReadBE24(p + 1); }

}  // namespace

CFlvParser::CFlvParser(IMediaSource* parserSource, StreamSession& stream) : stream_(stream.buffer) {
    source = parserSource;
    readBuffer_ = static_cast<uint8_t*>(QZ_TRACKED_ALLOC(FLV_MAX_TAG_BODY));
}

CFlvParser::~CFlvParser() { TrackedDelete(readBuffer_); }

int CFlvParser::AudioFormatIndex(uint8_t flags) {
    switch (flags >> 4) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return 2;  // MP3
        case 5:
            return 3;
        case 6:
            return 4;
        default:
            return -1;
    }
}

int CFlvParser::VideoFrameTypeIndex(uint8_t flags) {
    const int frameType = flags >> 4;
    return frameType >= 1 && frameType <= 3 ? frameType - 1 : -1;
}

int CFlvParser::VideoCodecIndex(uint8_t flags) {
    const int codecId = flags & 0x0F;
    return codecId >= 2 && codecId <= 6 ? codecId - 2 : -1;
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
    const int result = source->Read(PART_TAG_HEAD, readBuffer_, FLV_TAG_HEAD_SIZE, nullptr);
    while (result == 0 && nextTagWanted_) {
        nextTagWanted_ = false;
        const int next = source->Read(PART_TAG_HEAD, readBuffer_, FLV_TAG_HEAD_SIZE, nullptr);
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
    if (sink) sink->OnError(part == PART_FILE_HEADER ? ERR_SOURCE_HEADER : ERR_SOURCE_READ, code);
}

void CFlvParser::ReceiveData(int part, const uint8_t* data, uint32_t got, uint32_t wanted,
                             void* context) {
    if (!sink) return;
    if (got != wanted || got == 0 || !data) {
        sink->OnEndOfData();
        return;
    }
    // The stream's end is judged in 64 bits: lengths of 2 GiB and more must not end the stream at
    // once, as a 32-bit signed comparison would.
    // Only this thread advances the position: no read-modify-write needed.
    const uint32_t position = stream_.parserPosition.load(std::memory_order_relaxed) + got;
    stream_.parserPosition.store(position, std::memory_order_release);
    if (int64_t(position) + FLV_END_MARGIN >= int64_t(stream_.streamLength.load())) {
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
        case PART_TAG_BODY:
            if (!context) break;
            ReceiveTagBody(data, got, static_cast<const TagHeader*>(context));
            break;
        default:
            break;
    }
}

void CFlvParser::ReceiveFileHeader(const uint8_t* data) {
    if (data[0] != 'F' || data[1] != 'L' || data[2] != 'V') {
        sink->OnError(ERR_NOT_FLV, 0);
        return;
    }
    char versionText[4];
    std::snprintf(versionText, sizeof versionText, "%d", data[3]);
    if (data[3] != 1) {
        sink->OnError(ERR_FLV_VERSION, 0);
        return;
    }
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
    if (head.dataSize > FLV_MAX_TAG_BODY) {
        sink->OnError(ERR_TOO_LARGE, 0);
        return;
    }
    // Sources deliver before Read returns, so the head can live on this frame for the body's Read.
    source->Read(PART_TAG_BODY, readBuffer_, head.dataSize, &head);
}

void CFlvParser::ReceiveTagBody(const uint8_t* data, uint32_t got, const TagHeader* head) {
    const uint32_t timestamp = head->timestamp + (uint32_t(head->timestampExtended) << 24);
    const uint8_t flags = data[0];
    if (head->tagType == FLV_TAG_AUDIO) {
        const int format = AudioFormatIndex(flags);
        if (format < 0) {
            sink->OnError(ERR_AUDIO_FORMAT, 0);
            return;
        }
        sink->AddPacket(data + 1, got - 1, PACKET_AUDIO, format, 0, timestamp);
    } else if (head->tagType == FLV_TAG_VIDEO) {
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
        sink->AddPacket(data + 1, got - 1, PACKET_VIDEO, codec, frameType, timestamp);
    } else {
        const int result = ReadNextTag();
        if (result != 0) sink->OnError(ERR_SOURCE_READ, result);
    }
}
