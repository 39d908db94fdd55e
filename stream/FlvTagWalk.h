// Finding tags in FLV bytes that were not parsed from the start: the checks that tell a real tag
// head from bytes that look like one, the search for the next real tag in a block (resynchronising
// after a jump to an estimated position), and the walk from tag head to tag head that lists the
// key frames. All of it reads outside input and trusts none of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "stream/KeyFrameIndex.h"

constexpr uint32_t FLV_TAG_HEADER_BYTES = 11;
constexpr uint32_t FLV_PREVIOUS_SIZE_BYTES = 4;
constexpr uint8_t FLV_TAG_SCRIPT = 18;

struct FlvTagHead {
    uint8_t type = 0;
    uint32_t dataSize = 0;
    uint32_t timestampMs = 0;  // with the extension byte
};

// The 11 bytes at `p` as a tag header: an audio, video or script tag of stream 0 with a body.
std::optional<FlvTagHead> ParseFlvTagHead(const uint8_t* p);
// A video tag's first body byte names a key frame (classic or extended header).
bool FlvVideoFlagsKeyFrame(uint8_t flags);

// The offset in `data` of the first tag header that is followed, within `data`, by its own
// previous-tag-size word (11 + its body) and another valid tag header: two checks that bytes
// inside a picture or sound seldom pass. None when no such tag starts in the block.
std::optional<std::size_t> FindFlvTagBoundary(const uint8_t* data, std::size_t n);

// Reads up to n bytes at a stream position into `out`; fewer at the end or on a failure.
using FlvReadAt = std::function<std::size_t(uint64_t position, uint8_t* out, std::size_t n)>;

struct FlvTagWalkLimits {
    uint64_t end = UINT64_MAX;     // stop before a tag that would reach past this position
    int64_t maxMs = -1;            // stop after this much wall time; negative: none
    double stopAfterSeconds = -1;  // stop at the first tag later than this; negative: none
    const std::atomic<bool>* cancel = nullptr;  // stop when it becomes true
};

struct FlvTagWalkResult {
    uint64_t stoppedAt = 0;  // the position of the first tag not walked
    bool complete = false;   // stopped at `end` (or the data's end) and at no bad tag
    uint32_t lastTagMs = 0;  // the time of the last good tag
    bool anyTag = false;
};

// Walks from the tag header at `position` to the next while each head is valid and its body
// followed by the matching previous-tag-size word, adding every video key frame to `index`. Stops
// at the first bad tag, the end, a limit or a cancel.
FlvTagWalkResult WalkFlvKeyFrames(const FlvReadAt& read, uint64_t position,
                                  const FlvTagWalkLimits& limits, KeyFrameIndex* index);
