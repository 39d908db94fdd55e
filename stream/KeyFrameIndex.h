// Where a seek can start: the key frames of a stream as {time, byte position} points, in stream
// order. A position is the offset of the key frame's tag header (not of the previous-tag-size word
// before it). Filled by a walk of the tag heads, or made from a file's own key-frame table.
//
// Threads: a plain value; who shares one guards it (see SeekPoints).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct KeyFramePoint {
    double seconds = 0;
    uint64_t position = 0;
};

class KeyFrameIndex {
  public:
    KeyFrameIndex() = default;
    // From a file's key-frame table, two vectors of one length (times in seconds, tag positions);
    // the caller has checked them (see TableMatchesTags). Extra entries of the longer one are
    // left out.
    KeyFrameIndex(const std::vector<double>& times, const std::vector<uint64_t>& positions);

    // Appends a point; one that does not move forward in both time and position is ignored (an
    // index is searched by time and read by position, both must rise).
    void Add(double seconds, uint64_t position);
    // The last key frame at or before `seconds`; the first one for a time before it; none when
    // empty.
    std::optional<KeyFramePoint> AtOrBefore(double seconds) const;

    bool Empty() const { return points_.empty(); }
    std::size_t Size() const { return points_.size(); }
    const std::vector<KeyFramePoint>& Points() const { return points_; }

  private:
    std::vector<KeyFramePoint> points_;
};

// How far a table's time may be from the tag it points at before the table is not trusted.
constexpr double KEY_FRAME_TABLE_TOLERANCE_S = 2.5;
// Checks a file's table against the key frames a walk of its first tags found (`walked`, in stream
// order): every table entry up to the last walked position must name a walked key frame at its
// position whose time is within KEY_FRAME_TABLE_TOLERANCE_S of the table's. False when the table
// names a position the walk passed without finding a key frame there, or when nothing could be
// compared.
bool TableMatchesTags(const std::vector<double>& times, const std::vector<uint64_t>& positions,
                      const std::vector<KeyFramePoint>& walked);
