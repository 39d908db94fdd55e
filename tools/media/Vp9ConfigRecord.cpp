#include "tools/media/Vp9ConfigRecord.h"

std::vector<uint8_t> Vp9ConfigRecord(const Vp9Config& c) {
    return {
        1,  // version
        0,
        0,
        0,  // flags
        uint8_t(c.profile),
        uint8_t(c.level),
        uint8_t((c.bitDepth & 0x0F) << 4 | (c.chromaSubsampling & 7) << 1 | (c.fullRange ? 1 : 0)),
        uint8_t(c.colourPrimaries),
        uint8_t(c.transferCharacteristics),
        uint8_t(c.matrixCoefficients),
        0,
        0};  // codecInitializationDataSize
}
