// The pictures a --video=frames:DIR run wrote, for comparing two runs frame by frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Names and contents' hashes of the pictures in `folder`, in name order.
inline std::vector<std::pair<std::string, uint64_t>> Pictures(const std::string& folder) {
    std::vector<std::pair<std::string, uint64_t>> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        uint64_t hash = 1469598103934665603ull;
        for (auto it = std::istreambuf_iterator<char>(in); it != std::istreambuf_iterator<char>();
             ++it)
            hash = (hash ^ static_cast<unsigned char>(*it)) * 1099511628211ull;
        pictures.emplace_back(entry.path().filename(), hash);
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}
