// Reading of an FLV file's tags, for feeding decoders samples without the demultiplexer (tests and
// benchmarks).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct FlvTestTag {
    uint8_t type;  // 8 audio, 9 video
    uint32_t timestamp;
    std::vector<uint8_t> body;  // with the one-byte format/codec header
};

inline std::vector<FlvTestTag> ReadFlvTestTags(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<FlvTestTag> tags;
    if (bytes.size() < 9) return tags;
    size_t pos =
        (size_t{bytes[5]} << 24 | size_t{bytes[6]} << 16 | size_t{bytes[7]} << 8 | bytes[8]) + 4;
    while (pos + 11 <= bytes.size()) {
        const uint8_t* h = &bytes[pos];
        const size_t size = size_t{h[1]} << 16 | size_t{h[2]} << 8 | h[3];
        const uint32_t ts =
            uint32_t{h[7]} << 24 | uint32_t{h[4]} << 16 | uint32_t{h[5]} << 8 | h[6];
        if (pos + 11 + size > bytes.size()) break;
        tags.push_back({h[0], ts, std::vector<uint8_t>(h + 11, h + 11 + size)});
        pos += 11 + size + 4;
    }
    return tags;
}

// The payloads of the tags of one type without their one-byte header.
inline std::vector<std::vector<uint8_t>> FlvTestPayloads(const std::vector<FlvTestTag>& tags,
                                                         uint8_t type) {
    std::vector<std::vector<uint8_t>> out;
    for (const FlvTestTag& tag : tags)
        if (tag.type == type && !tag.body.empty())
            out.emplace_back(tag.body.begin() + 1, tag.body.end());
    return out;
}
