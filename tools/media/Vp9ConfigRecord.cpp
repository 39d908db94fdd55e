/*
 * Picks a VP9 level for a picture size and frame rate, and packs a Vp9Config into the 12-byte vpcC
 * record.
 */
#include "tools/media/Vp9ConfigRecord.h"

int Vp9LevelFor(int width, int height, double frameRate) {
    struct Level {
        int level;
        double sampleRate;   // luma samples a second
        double pictureSize;  // luma samples
    };
    // The table is in ascending order, so the first row that fits is the lowest level.
    static constexpr Level kLevels[] = {
        {10, 829440, 36864},          {11, 2764800, 73728},         {20, 4608000, 122880},
        {21, 9216000, 245760},        {30, 20736000, 552960},       {31, 36864000, 983040},
        {40, 83558400, 2228224},      {41, 160432128, 2228224},     {50, 311951360, 8912896},
        {51, 588251136, 8912896},     {52, 1176502272, 8912896},    {60, 1176502272, 35651584},
        {61, 2353004544.0, 35651584}, {62, 4706009088.0, 35651584},
    };
    const double size = double(width) * height;
    for (const Level& l : kLevels)
        if (size <= l.pictureSize && size * frameRate <= l.sampleRate) return l.level;
    return 0;
}

// Each field is cast to one byte. Bit depth 8, subsampling 1 and limited range pack to 0x80 | 0x02
// = 0x82.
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
