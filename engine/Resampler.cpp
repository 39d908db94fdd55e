/*
 * Each output takes the input at the whole part of a 4.28 position advanced by the ratio, and the
 * state carries that position across blocks.
 */
#include "engine/Resampler.h"

#include <algorithm>

namespace {

// A position within 0x80 of a whole sample becomes that whole sample, so rounding errors of the
// ratio do not move the sampling phase by one input sample.
int32_t Snap(int32_t step) {
    // Example: 0x1FFFFFC0 + 0x80 = 0x20000040, whose fraction bits above 0xFF are zero, so it
    // becomes 0x20000000.
    const uint32_t rounded = static_cast<uint32_t>(step) + 0x80u;
    if ((rounded & 0x0FFFFF00u) == 0) return static_cast<int32_t>(rounded & 0xF0000000u);
    return step;
}

int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

struct Writer {
    int16_t* out;
    uint32_t room;
    uint32_t count = 0;
    // Counting goes on past room, so the caller learns the full output size of the block.
    void Put(int32_t sample) {
        if (count < room) out[count] = ScaleMadSample(sample);
        ++count;
    }
};

}  // namespace

int16_t ScaleMadSample(int32_t sample) {
    // Adding 0x1000 rounds the 13 dropped bits; 1.0 (0x10000000) clamps to 0x0FFFFFFF, giving
    // 32767.
    const int64_t rounded = std::clamp<int64_t>(int64_t{sample} + 0x1000, -0x10000000, 0x0FFFFFFF);
    return static_cast<int16_t>(rounded >> 13);
}

uint32_t Resample(Resampler& state, const int32_t* in, uint32_t n, int16_t* out, uint32_t room) {
    Writer writer{out, room};
    if (state.ratio == RESAMPLER_ONE) {
        for (uint32_t k = 0; k < n; ++k) writer.Put(in[k]);
        return writer.count;
    }
    int32_t step = state.step;
    if (step < 0) {
        step =
            static_cast<int32_t>(static_cast<uint32_t>(-static_cast<int64_t>(step)) & 0x0FFFFFFFu);
        while (step < RESAMPLER_ONE) {
            writer.Put(state.last);
            step = Snap(Add(step, state.ratio));
        }
        step -= RESAMPLER_ONE;
    }
    int64_t i = 0;
    const int64_t count = n;
    while ((step >> 28) + 1 < count - i) {
        i += step >> 28;
        step &= 0x0FFFFFFF;
        writer.Put(in[i]);
        step = Snap(Add(step, state.ratio));
    }
    // A position inside the final input keeps that sample for the next block, which may need it
    // again.
    if ((step >> 28) + 1 == count - i) {
        state.last = in[n - 1];
        step = static_cast<int32_t>(-static_cast<int64_t>(step));
    } else {
        step = static_cast<int32_t>(step - ((count - i) << 28));
    }
    state.step = step;
    return writer.count;
}
