// The VP9 codec configuration record ("vpcC" body of the VP codec ISO-BMFF binding, version 1).
// FFmpeg 5.1's MP4 reader turns a vpcC box into codec parameters and leaves the extradata empty,
// so the FLV writer rebuilds the record from those parameters.
#pragma once

#include <cstdint>
#include <vector>

struct Vp9Config {
    int profile = 0;            // 0..3
    int level = 0;              // e.g. 10 for level 1.0, 0 when unknown
    int bitDepth = 8;           // 8, 10 or 12
    int chromaSubsampling = 1;  // 0 4:2:0 vertical, 1 4:2:0 colocated, 2 4:2:2, 3 4:4:4
    bool fullRange = false;
    int colourPrimaries = 2;  // ISO/IEC 23091-4 code points; 2 = unspecified
    int transferCharacteristics = 2;
    int matrixCoefficients = 2;
};

// The lowest VP9 level (10 for 1.0 ... 62 for 6.2) whose luma picture size and luma sample rate
// hold `width` x `height` at `frameRate`; 0 when none does.
int Vp9LevelFor(int width, int height, double frameRate);

// The 12-byte record: version 1, flags 0, then the fields, no initialization data.
std::vector<uint8_t> Vp9ConfigRecord(const Vp9Config& config);
