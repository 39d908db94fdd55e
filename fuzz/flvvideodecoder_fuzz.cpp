// Sorenson H.263 samples from a stream: the input is cut into samples by a two-byte length each and
// decoded into the player's frame buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EngineBuffers.h"
#include "engine/FlvVideoDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> frame(DECODED_FRAME_BYTES);
    std::unique_ptr<CFlvVideoDecoder> decoder(new CFlvVideoDecoder);
    if (!decoder || decoder->Open(2) != 0) return 0;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t length =
            std::min<size_t>(size - pos - 2, size_t{data[pos]} << 8 | data[pos + 1]);
        uint32_t bytes = DECODED_FRAME_BYTES;
        uint8_t got = 0;
        int width = 0, height = 0;
        decoder->Decode(data + pos + 2, uint32_t(length), frame.data(), &bytes, &got, &width,
                        &height, 0);
        if (bytes > DECODED_FRAME_BYTES) __builtin_trap();
        pos += 2 + length;
    }
    return 0;
}
