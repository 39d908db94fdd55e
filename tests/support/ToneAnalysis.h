// Test-only measurements of 16-bit PCM: tone frequency by zero crossings, trimming of silence.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

// Rising zero crossings with hysteresis, so noise around zero does not count twice.
inline double ToneFrequency(const int16_t* pcm, size_t count, int sampleRate, int threshold = 500) {
    size_t first = 0, last = 0, crossings = 0;
    bool low = false;
    for (size_t k = 0; k < count; ++k) {
        if (pcm[k] < -threshold) low = true;
        if (low && pcm[k] > threshold) {
            low = false;
            if (crossings == 0) first = k;
            last = k;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return double(crossings - 1) * sampleRate / double(last - first);
}

inline double ToneFrequency(const std::vector<int16_t>& pcm, int sampleRate) {
    return ToneFrequency(pcm.data(), pcm.size(), sampleRate);
}

// Samples between the first and the last sample above `threshold` in magnitude.
inline std::vector<int16_t> TrimSilence(const std::vector<int16_t>& pcm, int threshold = 64) {
    size_t begin = 0, end = pcm.size();
    while (begin < end && std::abs(pcm[begin]) <= threshold) ++begin;
    while (end > begin && std::abs(pcm[end - 1]) <= threshold) --end;
    return {pcm.begin() + long(begin), pcm.begin() + long(end)};
}
