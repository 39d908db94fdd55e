// The FLV demultiplexer: pulled by the player, it asks its source for the file header and for each
// tag head and body, and hands valid audio and video bodies to the sink as packets, each with a
// MediaPacketInfo. Playback thread only.
//
// Contracts:
// - Every block arrives through ReceiveData from the source's Read, synchronously. A delivery
//   shorter than asked (or empty) ends the stream with OnEndOfData; so does the block that brings
//   the parser within the last 1024 bytes of the announced stream length (the session's
//   streamLength), whose content is not parsed. Every block adds to the session's parserPosition.
//   The file header is the exception: its signature and version are checked first, so a short
//   file that is no FLV (or a stream that ends inside a header that cannot be one) is error 3 or
//   4, never an empty video.
// - Packet data points into the block the source delivered, after the tag's own header bytes (the
//   flags byte and, by codec, packet type, composition offset, FourCC or adjustment byte): it stays
//   valid only as long as the source keeps that block.
// - Tag bodies up to FLV_MAX_TAG_BODY bytes are read whole. A larger video body is read only when
//   its first byte names a codec of large pictures (AVC, or the extended header), up to
//   FLV_MAX_LARGE_TAG_BODY: that first byte is read alone, the rest as a second block. Memory for
//   such a body that cannot be had is code 15.
// - A source without room for a block yet (SourceFailed with SOURCE_WAIT_FOR_ROOM: the player holds
//   the ring's data) delivers nothing: that ReadNextTag returns without a packet, and the next one
//   asks for the same block again (a head, a body or the rest of a discarded body).
// - Errors go to the sink's OnError and end the current call: 3 not FLV, 4 version not 1, 5 the
//   source failed to read a tag, 6 audio format refused or an audio body too short for its
//   header, 10 video frame type, 11 video codec refused or a video body too short for its
//   header (configuration records included), 24 tag body too large.
// - Script data: until a body gives the stream's metadata (`onMetaData`, handed to the sink's
//   OnMetadata once), script bodies up to FLV_MAX_SCRIPT_BODY are read whole and looked at; the
//   rest are read in pieces of FLV_MAX_TAG_BODY and discarded, whatever their size (a script tag
//   never ends the stream).
// - Tags of other types, video command frames and the extended header's metadata and MPEG-2 TS
//   sequence start are read and discarded; the next tag head is read within the same ReadNextTag,
//   iteratively, so a run of such tags never deepens the stack.
#pragma once

#include <cstdint>

#include "base/crtdbg.h"
#include "stream/PipelineInterfaces.h"

class StreamSession;
struct StreamBuffer;

// The largest body of a classic tag; larger ones carry AVC or an extended-header codec.
constexpr uint32_t FLV_MAX_TAG_BODY = 65536;
// The largest body read at all (an intra picture of a large AVC/HEVC/AV1/VP9 frame).
constexpr uint32_t FLV_MAX_LARGE_TAG_BODY = 4 * 1024 * 1024;

enum FlvTagType : uint8_t { FLV_TAG_AUDIO = 8, FLV_TAG_VIDEO = 9, FLV_TAG_SCRIPT = 18 };

// The parsed tag head, passed as the context of the body's Read.
struct TagHeader {
    uint32_t previousTagSize;
    uint8_t tagType;
    uint32_t dataSize;
    uint32_t timestamp;  // the 24-bit field
    uint8_t timestampExtended;
    uint32_t streamId;
    // A large body: its first byte was read alone and is here; the body block holds the rest.
    bool flagsAhead;
    uint8_t flags;
    // A piece of a body being discarded: its delivery is only noted.
    bool discard;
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

    // Sound format (bits 7-4 of an audio body's first byte) → AudioCodec, or -1 if not accepted.
    static int AudioFormatIndex(uint8_t flags);
    // Classic video frame type (bits 7-4) → VideoFrameType, FRAME_COMMAND for 5, or -1; codec id
    // (bits 3-0) → VideoCodec, or -1.
    static int VideoFrameTypeIndex(uint8_t flags);
    static int VideoCodecIndex(uint8_t flags);
    // The extended header's FourCC (big-endian) → VideoCodec, or -1.
    static int FourCcCodecIndex(uint32_t fourCc);

  private:
    void ReceiveFileHeader(const uint8_t* data);
    void ReceiveTagHead(const uint8_t* data);
    void ReceiveLargeTagFlags(uint8_t flags, TagHeader* head);
    void ReceiveTagBody(const uint8_t* data, uint32_t got, const TagHeader* head);
    void ParseAudio(uint8_t flags, const uint8_t* body, uint32_t length, uint32_t timestamp);
    void ParseVideo(uint8_t flags, const uint8_t* body, uint32_t length, uint32_t timestamp);
    void ParseExtendedVideo(uint8_t flags, const uint8_t* body, uint32_t length,
                            uint32_t timestamp);
    void ParseScript(const uint8_t* body, uint32_t length);
    // Asks for the body of `head` (its first byte alone when only that byte tells whether a large
    // body is allowed). A block the ring has no room for yet stays pending for the next read.
    void ReadTagBody(TagHeader* head);
    // Asks again for a block that waited for room; false when none did.
    bool ResumePendingRead();
    // Reads discardLeft_ bytes of a body in pieces and forgets them, then reads the next head.
    void ContinueDiscard();
    // Discards the current tag and reads the next head.
    void SkipTag();
    // Makes the read buffer hold FLV_MAX_LARGE_TAG_BODY bytes; false when memory ran out.
    bool GrowReadBuffer();

    StreamBuffer& stream_;
    // FLV_MAX_TAG_BODY bytes, grown to FLV_MAX_LARGE_TAG_BODY at the first larger body: most
    // streams never need the megabytes.
    uint8_t* readBuffer_ = nullptr;
    uint32_t readBufferSize_ = 0;
    // ReadNextTag is running: a discarded tag asks it for one more head instead of recursing.
    bool inReadNextTag_ = false;
    bool nextTagWanted_ = false;
    // The stream's metadata was handed over: later script tags are only discarded.
    bool metadataSeen_ = false;
    // The last piece ContinueDiscard asked for arrived whole.
    bool pieceDelivered_ = false;
    uint32_t discardLeft_ = 0;
    // The source had no room for the last block asked for (SOURCE_WAIT_FOR_ROOM).
    bool roomWanted_ = false;
    // The tag whose body waits for room.
    bool bodyPending_ = false;
    TagHeader pendingHead_{};
};
