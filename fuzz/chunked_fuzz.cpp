// The chunked-body decoder over arbitrary bytes, fed whole and in pieces whose sizes the input
// picks: data never grows beyond what was read, the result does not depend on the split, and a
// finished or failed body takes no more data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/ChunkedBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece size of the second feeding.
    const size_t piece = 1 + data[0] % 17;
    ++data;
    --size;

    std::vector<uint8_t> whole(data, data + size);
    ChunkedBody once;
    const size_t wholeCount = once.Decode(whole.data(), whole.size());
    if (wholeCount > size) std::abort();

    ChunkedBody split;
    std::vector<uint8_t> joined;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        uint8_t buffer[17];
        std::memcpy(buffer, data + at, n);
        const size_t got = split.Decode(buffer, n);
        if (got > n) std::abort();
        joined.insert(joined.end(), buffer, buffer + got);
    }
    if (joined.size() != wholeCount || std::memcmp(joined.data(), whole.data(), wholeCount) != 0)
        std::abort();
    if (once.Done() != split.Done() || once.Failed() != split.Failed()) std::abort();
    if (once.Done() && once.Failed()) std::abort();

    if (once.Done() || once.Failed()) {
        uint8_t more[] = {'1', '\r', '\n', 'x', '\r', '\n'};
        if (once.Decode(more, sizeof more) != 0) std::abort();
    }
    return 0;
}
