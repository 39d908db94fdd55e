// Writes a file's samples as FLV with the extended video header of "Enhanced RTMP / Enhanced FLV":
// a video tag's first byte is 0x80 | frameType << 4 | packetType, then the FourCC, then the
// payload. SequenceStart (0) carries the configuration record, CodedFrames (1) a frame (for hvc1
// after a signed 24-bit composition offset in ms), CodedFramesX (3) an hvc1 frame whose offset is
// 0, SequenceEnd (2) closes the track. av01 and vp09 frames are CodedFrames without an offset, as
// the published layout and the usual encoders write them.
//
// Audio: AAC as sound format 10 (AudioSpecificConfig first), MP3 as format 2, or 14 at 8 kHz
// (which the ffmpeg command refuses to write). Every timestamp is shifted by the same amount so
// that the earliest decoding time is 0 (MP4 gives B-frame video and primed AAC negative times).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/media/MediaSamples.h"

struct FlvWriteOptions {
    // Writes av01/vp09 frames as CodedFramesX instead, a layout readers meet too.
    bool framesXWithoutOffset = false;
};

// The extended header's packet types.
enum class VideoPacketType : uint8_t {
    SequenceStart = 0,
    CodedFrames = 1,
    SequenceEnd = 2,
    CodedFramesX = 3,
    Metadata = 4,
    Mpeg2TsSequenceStart = 5,
};

// The whole file. Returns an empty vector and sets `error` when a composition offset does not fit
// 24 bits or a track has nothing to write.
std::vector<uint8_t> EnhancedFlvBytes(const MediaSamples& media, const FlvWriteOptions& options,
                                      std::string* error);

// Writes EnhancedFlvBytes to `path` (through a temporary file renamed into place).
bool WriteEnhancedFlv(const MediaSamples& media, const std::string& path,
                      const FlvWriteOptions& options, std::string* error);

// The milliseconds every tag time is shifted by: minus the earliest decoding time, or 0.
int64_t FlvTimeShiftMs(const MediaSamples& media);
