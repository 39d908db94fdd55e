// MP3 samples from a stream: the input is cut into samples by one length byte each and fed to one
// decoder, as the player does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EngineBuffers.h"
#include "engine/Mp3Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<CMp3Decoder> decoder(new CMp3Decoder);
    if (!decoder || size < 1) return 0;
    // The first byte picks the room and the output rate, so small rooms and odd ratios are reached.
    const uint32_t room = data[0] & 0x80 ? PCM_BUFFER_SAMPLES : (data[0] & 0x7F) * 8u;
    static const int rates[] = {24000, 24000, 8000, 96000};
    decoder->Init(rates[data[0] & 3]);
    std::vector<int16_t> out(PCM_BUFFER_SAMPLES);
    size_t pos = 1;
    while (pos < size) {
        const size_t length = std::min<size_t>(size - pos - 1, size_t{data[pos]} * 24);
        uint32_t count = room;
        decoder->Decode(data + pos + 1, uint32_t(length), out.data(), &count);
        if (count > room) __builtin_trap();
        pos += 1 + length;
    }
    return 0;
}
