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

// Whether `shown` (the pictures one run drew, in order) are the pictures `reference` drew, allowing
// for pictures either run dropped as late on a busy machine (`shownDropped`, `referenceDropped`:
// their frames_dropped). The pictures they have in common come in the same order; `shown` draws at
// most `referenceDropped` pictures the reference has not, and misses at most `shownDropped` of
// the reference's. Without drops this is equality of the two sequences. Empty when they agree,
// else what differs.
inline std::string CompareDrawnPictures(
    const std::vector<std::pair<std::string, uint64_t>>& shown, long shownDropped,
    const std::vector<std::pair<std::string, uint64_t>>& reference, long referenceDropped) {
    size_t next = 0;
    long matched = 0;
    long extra = 0;
    for (const auto& picture : shown) {
        size_t at = next;
        while (at < reference.size() && reference[at].second != picture.second) ++at;
        if (at == reference.size()) {
            ++extra;  // not in the rest of the reference: one it dropped, or a wrong picture
            continue;
        }
        ++matched;
        next = at + 1;
    }
    const long missed = static_cast<long>(reference.size()) - matched;
    if (extra <= referenceDropped && missed <= shownDropped) return {};
    return std::to_string(shown.size()) + " pictures against the reference's " +
           std::to_string(reference.size()) + ": " + std::to_string(extra) +
           " not among the reference's (it dropped " + std::to_string(referenceDropped) + "), " +
           std::to_string(missed) + " of the reference's missing (this run dropped " +
           std::to_string(shownDropped) + ")";
}
