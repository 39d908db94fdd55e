// Nearest-sample rate conversion of libmad's fixed-point PCM to 16-bit samples. Positions are
// signed 4.28 fixed point; a fractional position is carried from one block to the next, so the
// long-run output rate follows the ratio exactly.
#pragma once

#include <cstdint>

constexpr int32_t RESAMPLER_ONE = 0x10000000;
// Ratios outside (RESAMPLER_MIN_RATIO, RESAMPLER_MAX_RATIO] are not used: the output of one block
// would be unbounded or the 4.28 position would overflow.
constexpr int32_t RESAMPLER_MAX_RATIO = 0x60000000;
constexpr int32_t RESAMPLER_MIN_RATIO = RESAMPLER_ONE >> 6;

struct Resampler {
    int32_t ratio = 0;  // input samples per output sample, 4.28 fixed point
    int32_t step = 0;   // next position; negative: carried fraction within `last`
    int32_t last = 0;   // libmad fixed point
};

// 16-bit value of a libmad sample: rounded, clamped to full scale.
int16_t ScaleMadSample(int32_t sample);

// Converts `n` input samples. Returns how many output samples the block yields; only the first
// `room` of them are written to `out` (the state advances as if all were). ratio must be valid (see
// above).
uint32_t Resample(Resampler& state, const int32_t* in, uint32_t n, int16_t* out, uint32_t room);
