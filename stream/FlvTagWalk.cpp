/*
 * Tells real FLV tag heads from bytes that only look like one, and walks a stream tag by tag.
 * ParseFlvTagHead is the single header check: FindFlvTagBoundary tries it at every byte offset of
 * a block and confirms a hit by the tag's size word and the next head, while WalkFlvKeyFrames
 * applies it at each position reached by stepping over head, body and size word, feeding video key
 * frames to the index.
 */
#include "stream/FlvTagWalk.h"

#include <chrono>

namespace {

uint32_t BE24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
uint32_t BE32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | BE24(p + 1); }

constexpr uint8_t kExtendedHeader = 0x80;
constexpr int kKeyFrameType = 1;

}  // namespace

std::optional<FlvTagHead> ParseFlvTagHead(const uint8_t* p) {
    // Bits 7-6 are reserved and must be zero; bit 5 is masked off the type, so a filtered tag
    // still parses.
    const uint8_t type = p[0] & 0x1F;  // bit 5 is the filter flag
    if ((p[0] & 0xC0) != 0) return std::nullopt;
    if (type != 8 && type != 9 && type != FLV_TAG_SCRIPT) return std::nullopt;
    if (BE24(p + 8) != 0) return std::nullopt;
    FlvTagHead head;
    head.type = type;
    head.dataSize = BE24(p + 1);
    if (head.dataSize == 0) return std::nullopt;
    // The extension byte supplies the top eight bits: bytes 4-7 of 00 01 F4 01 give 0x01F4 | 1 <<
    // 24 = 16777716 ms.
    head.timestampMs = BE24(p + 4) | (uint32_t(p[7]) << 24);
    return head;
}

bool FlvVideoFlagsKeyFrame(uint8_t flags) {
    // With the extended flag the frame type is bits 6-4: 0x17 gives 1 (key), 0x27 gives 2, 0x90
    // gives 1.
    const int frameType = (flags & kExtendedHeader) ? (flags >> 4) & 0x07 : flags >> 4;
    return frameType == kKeyFrameType;
}

std::optional<std::size_t> FindFlvTagBoundary(const uint8_t* data, std::size_t n) {
    for (std::size_t o = 0; o + FLV_TAG_HEADER_BYTES <= n; ++o) {
        const auto head = ParseFlvTagHead(data + o);
        if (!head) continue;
        // For dataSize 100 at o = 0 the size word at 111 must read 111, and the next head at 115
        // needs n >= 126; otherwise this offset is skipped even if the tag is real.
        const uint64_t sizeAt = uint64_t{o} + FLV_TAG_HEADER_BYTES + head->dataSize;
        const uint64_t nextAt = sizeAt + FLV_PREVIOUS_SIZE_BYTES;
        if (nextAt + FLV_TAG_HEADER_BYTES > n) continue;
        if (BE32(data + sizeAt) != FLV_TAG_HEADER_BYTES + head->dataSize) continue;
        if (!ParseFlvTagHead(data + nextAt)) continue;
        return o;
    }
    return std::nullopt;
}

FlvTagWalkResult WalkFlvKeyFrames(const FlvReadAt& read, uint64_t position,
                                  const FlvTagWalkLimits& limits, KeyFrameIndex* index) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    FlvTagWalkResult result;
    result.stoppedAt = position;
    // A tag header with the video flags byte after it.
    uint8_t head[FLV_TAG_HEADER_BYTES + 1];
    uint8_t size[FLV_PREVIOUS_SIZE_BYTES];
    for (uint32_t count = 0;; ++count) {
        if (limits.cancel && limits.cancel->load()) return result;
        // The clock is read only on every 256th tag, the first included, so the time limit can be
        // passed by up to 255 tags.
        if (limits.maxMs >= 0 && (count & 255) == 0 &&
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() >
                limits.maxMs)
            return result;
        if (position >= limits.end) {
            result.complete = true;
            return result;
        }
        // The 12-byte read also fetches the video flags; a valid head has dataSize >= 1, so that
        // byte always belongs to this tag.
        const std::size_t got = read(position, head, sizeof head);
        if (got == 0) {
            result.complete = true;  // the data ends on a tag boundary
            return result;
        }
        if (got < sizeof head) return result;
        const auto tag = ParseFlvTagHead(head);
        if (!tag) return result;
        const uint64_t sizeAt = position + FLV_TAG_HEADER_BYTES + tag->dataSize;
        if (sizeAt + FLV_PREVIOUS_SIZE_BYTES > limits.end && limits.end != UINT64_MAX) {
            result.complete = true;
            return result;
        }
        if (read(sizeAt, size, sizeof size) != sizeof size ||
            BE32(size) != FLV_TAG_HEADER_BYTES + tag->dataSize)
            return result;
        const double seconds = tag->timestampMs / 1000.0;
        // The later tag is not indexed, and stoppedAt stays at its head.
        if (limits.stopAfterSeconds >= 0 && seconds > limits.stopAfterSeconds) return result;
        if (tag->type == 9 && FlvVideoFlagsKeyFrame(head[FLV_TAG_HEADER_BYTES]) && index)
            index->Add(seconds, position);
        result.lastTagMs = tag->timestampMs;
        result.anyTag = true;
        position = sizeAt + FLV_PREVIOUS_SIZE_BYTES;
        result.stoppedAt = position;
    }
}
