// The onMetaData reader over arbitrary script bodies: it must stay inside the body, and what it
// returns must keep its promises (sound numbers, a checked key-frame index).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "stream/FlvMetadata.h"
#include "stream/StreamRingSize.h"

namespace {

void CheckNumber(const std::optional<double>& value) {
    if (value && (!std::isfinite(*value) || *value < 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that a read past the body shows under the sanitizer.
    const std::vector<uint8_t> body(data, data + size);
    constexpr uint64_t kTagEnd = 100;
    const std::optional<FlvMetadata> m = ReadOnMetaData(body.data(), body.size(), kTagEnd);
    if (m) {
        for (const auto* field : {&m->duration, &m->width, &m->height, &m->framerate,
                                  &m->videodatarate, &m->audiodatarate, &m->filesize})
            CheckNumber(*field);
        const auto& times = m->keyframeTimes;
        const auto& positions = m->keyframePositions;
        if (times.size() != positions.size() || times.size() == 1) std::abort();
        for (size_t i = 0; i < times.size(); ++i) {
            if (positions[i] <= kTagEnd || !std::isfinite(times[i]) || times[i] < 0) std::abort();
            if (i > 0 && (positions[i] <= positions[i - 1] || times[i] < times[i - 1]))
                std::abort();
        }
    }
    // The same bytes as the head of a stream deciding the ring.
    const StreamHeadVerdict verdict = RingSizeFromStreamHead(body.data(), body.size(), 5120000);
    if (verdict.decided && (verdict.ringSize < 5120000 || verdict.ringSize > STREAM_RING_MAX_SIZE))
        std::abort();
    return 0;
}
