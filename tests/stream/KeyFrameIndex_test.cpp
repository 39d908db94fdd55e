// Where a seek starts: the key-frame index's search, the check of a file's own table against the
// tags, and finding and walking tags in bytes that were not parsed from the start.
#include "stream/KeyFrameIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "stream/FlvTagWalk.h"

namespace {

TEST(KeyFrameIndexTest, AtOrBeforeFindsTheLastKeyFrameNotAfterTheTime) {
    const KeyFrameIndex index({0.0, 2.0, 4.0, 6.0}, {13, 500, 900, 1500});
    struct Case {
        double seconds;
        uint64_t position;
    };
    const Case cases[] = {{-1, 13}, {0, 13}, {1.99, 13}, {2.0, 500}, {5.5, 900}, {100, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ASSERT_TRUE(index.AtOrBefore(c.seconds));
        EXPECT_EQ(index.AtOrBefore(c.seconds)->position, c.position);
    }
    EXPECT_FALSE(KeyFrameIndex().AtOrBefore(1));
}

TEST(KeyFrameIndexTest, PointsThatDoNotMoveForwardAreLeftOut) {
    // Times going back, positions going back or standing, a time that is not a number, and a
    // longer times vector than positions.
    const KeyFrameIndex index({0.0, 3.0, 2.0, 4.0, 5.0, NAN, 6.0, 7.0},
                              {13, 400, 500, 400, 600, 700, 800});
    ASSERT_EQ(index.Size(), 4u);
    EXPECT_EQ(index.Points()[1].position, 400u);
    EXPECT_EQ(index.Points()[2].position, 600u);
    EXPECT_EQ(index.Points()[3].position, 800u);
}

TEST(KeyFrameIndexTest, TableIsTrustedOnlyWhenItMatchesTheTags) {
    const std::vector<KeyFramePoint> walked = {{0.0, 13}, {2.0, 500}, {4.04, 900}};
    struct Case {
        const char* name;
        std::vector<double> times;
        std::vector<uint64_t> positions;
        bool trusted;
    };
    const Case cases[] = {
        {"exact", {0, 2, 4.04, 6}, {13, 500, 900, 1500}, true},
        {"times within 2.5 s", {0, 4.4, 6.5}, {13, 500, 900}, true},
        {"a time 2.6 s off", {0, 4.6}, {13, 500}, false},
        {"a position between tags", {0, 2}, {13, 501}, false},
        {"lengths differ", {0, 2}, {13}, false},
        {"nothing within the walk", {9}, {5000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableMatchesTags(c.times, c.positions, walked), c.trusted);
    }
    EXPECT_FALSE(TableMatchesTags({0}, {13}, {}));
}

// A small FLV body: tags back to back, each followed by its previous-tag-size word.
class TagBytes {
  public:
    // A tag of `type` at `ms` with `size` body bytes, the first one `flags`.
    uint64_t Add(uint8_t type, uint32_t ms, uint32_t size, uint8_t flags) {
        const uint64_t at = bytes.size();
        const uint8_t head[11] = {type,
                                  uint8_t(size >> 16),
                                  uint8_t(size >> 8),
                                  uint8_t(size),
                                  uint8_t(ms >> 16),
                                  uint8_t(ms >> 8),
                                  uint8_t(ms),
                                  uint8_t(ms >> 24),
                                  0,
                                  0,
                                  0};
        bytes.insert(bytes.end(), head, head + 11);
        bytes.push_back(flags);
        bytes.insert(bytes.end(), size - 1, 0x09);  // bodies full of the video tag's type
        const uint32_t total = size + 11;
        const uint8_t word[4] = {uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8),
                                 uint8_t(total)};
        bytes.insert(bytes.end(), word, word + 4);
        return at;
    }
    FlvReadAt Reader() const {
        return [this](uint64_t position, uint8_t* out, std::size_t n) -> std::size_t {
            if (position >= bytes.size()) return 0;
            const std::size_t got = std::min<std::size_t>(n, bytes.size() - position);
            std::memcpy(out, bytes.data() + position, got);
            return got;
        };
    }
    std::vector<uint8_t> bytes;
};

constexpr uint8_t kKey = 0x17, kInter = 0x27, kSound = 0xAF;

TEST(FlvTagWalkTest, WalkListsKeyFramesAndStopsAtTheFirstBadTag) {
    TagBytes flv;
    const uint64_t first = flv.Add(9, 0, 40, kKey);
    flv.Add(8, 10, 20, kSound);
    flv.Add(9, 40, 30, kInter);
    const uint64_t second = flv.Add(9, 2000, 40, 0x90 | 1);  // extended header, key frame
    const uint64_t bad = flv.Add(9, 4000, 40, kKey);
    flv.Add(9, 6000, 40, kKey);
    const uint64_t end = flv.bytes.size();

    KeyFrameIndex index;
    FlvTagWalkResult walked = WalkFlvKeyFrames(flv.Reader(), first, {}, &index);
    EXPECT_TRUE(walked.complete);
    EXPECT_EQ(walked.stoppedAt, end);
    EXPECT_EQ(walked.lastTagMs, 6000u);
    ASSERT_EQ(index.Size(), 4u);
    EXPECT_EQ(index.Points()[1].position, second);

    // A wrong previous-tag size after a tag stops the walk before it: nothing after is trusted.
    flv.bytes[bad + 11 + 40] ^= 0x01;
    index = KeyFrameIndex();
    walked = WalkFlvKeyFrames(flv.Reader(), first, {}, &index);
    EXPECT_FALSE(walked.complete);
    EXPECT_EQ(walked.stoppedAt, bad);
    EXPECT_EQ(index.Size(), 2u);

    // Bounded by a time: tags after it are not walked.
    FlvTagWalkLimits limits;
    limits.stopAfterSeconds = 1.0;
    index = KeyFrameIndex();
    WalkFlvKeyFrames(flv.Reader(), first, limits, &index);
    EXPECT_EQ(index.Size(), 1u);
}

TEST(FlvTagWalkTest, BoundaryIsFoundFromAnyPlaceInsideTheTags) {
    TagBytes flv;
    flv.Add(9, 0, 300, kKey);
    const uint64_t second = flv.Add(8, 26, 200, kSound);
    flv.Add(9, 40, 300, kInter);
    flv.Add(9, 80, 300, kInter);
    // From inside the first body (which is full of bytes that look like a video tag's type), at
    // its last bytes, and at the previous-tag-size word before the second tag.
    for (const uint64_t from : {uint64_t{20}, uint64_t{290}, second - 4}) {
        SCOPED_TRACE(from);
        const auto found = FindFlvTagBoundary(flv.bytes.data() + from, flv.bytes.size() - from);
        ASSERT_TRUE(found);
        EXPECT_EQ(from + *found, second);
    }
    // Without a following tag in the block nothing can be confirmed.
    const auto found = FindFlvTagBoundary(flv.bytes.data(), second + 11 + 200 + 4);
    EXPECT_TRUE(found);
    EXPECT_FALSE(FindFlvTagBoundary(flv.bytes.data() + 1, second + 11 + 200 + 3));
}

}  // namespace
