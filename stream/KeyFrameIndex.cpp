/*
 * Keeps key-frame points rising in both time and position, so a binary search by time finds where
 * a seek can start. Also checks a file's key-frame table against the points a tag walk found.
 */
#include "stream/KeyFrameIndex.h"

#include <algorithm>
#include <cmath>

KeyFrameIndex::KeyFrameIndex(const std::vector<double>& times,
                             const std::vector<uint64_t>& positions) {
    const std::size_t n = std::min(times.size(), positions.size());
    points_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) Add(times[i], positions[i]);
}

void KeyFrameIndex::Add(double seconds, uint64_t position) {
    if (!std::isfinite(seconds)) return;
    // Equal times pass but equal positions do not: after {2.0, 5000}, Add(2.0, 6000) is kept and
    // Add(3.0, 5000) is dropped.
    if (!points_.empty() &&
        (seconds < points_.back().seconds || position <= points_.back().position))
        return;
    points_.push_back({seconds, position});
}

std::optional<KeyFramePoint> KeyFrameIndex::AtOrBefore(double seconds) const {
    if (points_.empty()) return std::nullopt;
    // upper_bound finds the first point later than `seconds`: with points at 0, 2 and 4 s, 3 s
    // returns 2 s and -1 s returns the first point.
    const auto after =
        std::upper_bound(points_.begin(), points_.end(), seconds,
                         [](double s, const KeyFramePoint& p) { return s < p.seconds; });
    return after == points_.begin() ? points_.front() : *(after - 1);
}

bool TableMatchesTags(const std::vector<double>& times, const std::vector<uint64_t>& positions,
                      const std::vector<KeyFramePoint>& walked) {
    if (times.size() != positions.size() || walked.empty()) return false;
    const uint64_t walkedEnd = walked.back().position;
    std::size_t compared = 0;
    // Entries from the first position past the walk's last key frame onward are not compared.
    for (std::size_t i = 0; i < times.size() && positions[i] <= walkedEnd; ++i) {
        const auto at = std::lower_bound(
            walked.begin(), walked.end(), positions[i],
            [](const KeyFramePoint& p, uint64_t position) { return p.position < position; });
        if (at == walked.end() || at->position != positions[i]) return false;
        // Written negated so that a NaN time fails the check.
        if (!(std::fabs(at->seconds - times[i]) <= KEY_FRAME_TABLE_TOLERANCE_S)) return false;
        ++compared;
    }
    return compared > 0;
}
