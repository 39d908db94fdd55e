// Test-only measurements of 16-bit PCM: tone frequency by zero crossings, trimming of silence.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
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

// An FLV of a tone: `leftHz` on the left channel and, for stereo, `rightHz` on the right.
inline std::string ToneFlvArgs(double seconds, int rate, int leftHz, int rightHz = 0) {
    const std::string d = std::to_string(seconds), r = std::to_string(rate);
    std::string args = "-f lavfi -i sine=frequency=" + std::to_string(leftHz) +
                       ":sample_rate=" + r + ":duration=" + d + " ";
    if (rightHz) {
        args += "-f lavfi -i sine=frequency=" + std::to_string(rightHz) + ":sample_rate=" + r +
                ":duration=" + d +
                " -filter_complex '[0:a][1:a]amerge=inputs=2[a]' -map '[a]' -ac 2 ";
    } else {
        args += "-ac 1 ";
    }
    return args + "-c:a libmp3lame -ar " + r;
}
