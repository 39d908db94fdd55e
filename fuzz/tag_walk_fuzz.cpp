// Finding and walking tags in outside bytes, as a seek does after a jump to an estimated position:
// the boundary found must be a tag that passes the checks, and the walk must stay inside the bytes
// and list key frames in rising order at tag positions it walked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "stream/FlvTagWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto boundary = FindFlvTagBoundary(data, size);
    if (boundary) {
        if (*boundary + FLV_TAG_HEADER_BYTES > size) std::abort();
        if (!ParseFlvTagHead(data + *boundary)) std::abort();
    }
    const FlvReadAt read = [data, size](uint64_t position, uint8_t* out, std::size_t n) {
        if (position >= size) return std::size_t{0};
        const std::size_t got = n < size - position ? n : size - position;
        std::memcpy(out, data + position, got);
        return got;
    };
    KeyFrameIndex index;
    FlvTagWalkLimits limits;
    limits.end = size;
    const FlvTagWalkResult walked =
        WalkFlvKeyFrames(read, boundary ? *boundary : 0, limits, &index);
    if (walked.stoppedAt > size) std::abort();
    uint64_t previous = 0;
    for (const KeyFramePoint& point : index.Points()) {
        if (point.position + FLV_TAG_HEADER_BYTES > size || point.position >= walked.stoppedAt)
            std::abort();
        if (point.position < previous) std::abort();
        previous = point.position;
    }
    return 0;
}
