/*
 * Chooses the stream ring's size from the stream's first bytes. RingSizeFromStreamHead checks the
 * FLV file header and the first tag's head. Once the whole first script body is in, it reads that
 * body's onMetaData through ReadOnMetaData and hands the total data rate to RingSizeForDataRate.
 * That function turns kbit/s into bytes for STREAM_RING_SECONDS, capped at STREAM_RING_MAX_SIZE
 * and never below the tuning size.
 */
#include "stream/StreamRingSize.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "stream/FlvMetadata.h"

namespace {
constexpr size_t kFileHeaderSize = 9;
constexpr size_t kTagHeadSize = 15;  // previous-tag-size word + tag header
constexpr uint8_t kScriptTag = 18;
}  // namespace

// Ties the header's byte bound to the offsets used below: file header, then the previous-tag-size
// word with the tag head, then the largest script body accepted.
static_assert(STREAM_HEAD_MAX_BYTES == kFileHeaderSize + kTagHeadSize + FLV_MAX_SCRIPT_BODY);

uint32_t RingSizeForDataRate(double kbitPerSecond, uint32_t tuningSize) {
    // NaN, infinity, zero and negative rates give no size of their own, only tuningSize.
    if (!std::isfinite(kbitPerSecond) || kbitPerSecond <= 0) return tuningSize;
    // kbit/s × 1000 / 8 bytes per second, for STREAM_RING_SECONDS.
    const double wanted = kbitPerSecond * 1000.0 / 8.0 * STREAM_RING_SECONDS;
    // The cap keeps the uint32 conversion in range. Example: 1000 kbit/s gives 125000 bytes a
    // second, times 8 is 1000000 bytes; against a tuningSize of 5120000 the result stays 5120000.
    const double bounded = std::min(wanted, double(STREAM_RING_MAX_SIZE));
    return std::max(tuningSize, uint32_t(std::ceil(bounded)));
}

StreamHeadVerdict RingSizeFromStreamHead(const uint8_t* head, size_t size, uint32_t tuningSize) {
    const StreamHeadVerdict keep{true, tuningSize};
    // With fewer than three bytes it is not yet known whether this is FLV, so the verdict is
    // undecided.
    if (size < 3) return {};
    if (head[0] != 'F' || head[1] != 'L' || head[2] != 'V') return keep;
    if (size < kFileHeaderSize + kTagHeadSize) return {};
    // Skips the 9-byte file header and the 4-byte previous-tag-size word; tag[0] is the tag type
    // and tag[1..3] the 24-bit big-endian body size (bytes 00 01 00 give 256).
    const uint8_t* tag = head + kFileHeaderSize + 4;
    if (tag[0] != kScriptTag) return keep;
    const size_t bodySize = (size_t(tag[1]) << 16) | (size_t(tag[2]) << 8) | tag[3];
    if (bodySize > FLV_MAX_SCRIPT_BODY) return keep;
    // Waits for the whole body; the check above bounds this wait by STREAM_HEAD_MAX_BYTES.
    if (size < kFileHeaderSize + kTagHeadSize + bodySize) return {};
    const size_t bodyEnd = kFileHeaderSize + kTagHeadSize + bodySize;
    const std::optional<FlvMetadata> metadata =
        ReadOnMetaData(head + kFileHeaderSize + kTagHeadSize, bodySize, bodyEnd);
    if (!metadata) return keep;
    const std::optional<double> rate = metadata->TotalDataRate();
    // A script tag with no rate still decides, at tuningSize.
    return {true, rate ? RingSizeForDataRate(*rate, tuningSize) : tuningSize};
}
