// The ring's size from the stream's bitrate and what the stream's first bytes tell of it.
#include "stream/StreamRingSize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stream/FlvMetadata.h"
#include "tools/media/Amf0Bytes.h"
#include "tools/media/FlvBytes.h"

namespace {

// The tuning value passed into every RingSizeFromStreamHead call below; cases whose head gives no
// usable rate expect it back unchanged.
constexpr uint32_t kTuningRing = 5120000;

// What the stream's first bytes decide: a table of heads.
TEST(StreamRingSizeTest, TheStreamHeadDecidesTheRing) {
    // Builds an FLV head: a script tag holding an onMetaData ECMA array with the given rates in
    // kbit/s, followed by one video tag; a negative argument leaves its entry out entirely.
    const auto meta = [](double video, double audio) {
        Amf0Bytes b;
        b.String("onMetaData").EcmaArray(2);
        if (video >= 0) b.Name("videodatarate").Number(video);
        if (audio >= 0) b.Name("audiodatarate").Number(audio);
        return FlvBytes().Tag(18, 0, b.End().Bytes()).Video(0, 100).Bytes();
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> head;
        // Passed as the byte count to look at, so a non-zero cut shows the parser only the start
        // of the head.
        size_t cut;  // bytes looked at (0: all)
        bool decided;
        uint32_t ringSize;
    };
    // The expected sizes are 1000 per kbit/s of the summed rates, never below the tuning ring:
    // 7800 + 200 = 8000 gives 8,000,000, while 300 + 64 = 364 gives 364,000 and so keeps
    // 5,120,000.
    const std::vector<uint8_t> rated = meta(7800, 200);
    // Cut heads must stay undecided so that the caller waits for more bytes; heads that can never
    // carry rates (not FLV, a video tag first, another script tag, an oversized script body) are
    // decided at once with the tuning size.
    const Case cases[] = {
        {"rates of 8,000 kbit/s", rated, 0, true, 8000000},
        {"video rate only", meta(9000, -1), 0, true, 9000000},
        {"a low rate keeps the tuning ring", meta(300, 64), 0, true, kTuningRing},
        {"a rate beyond the bound", meta(1e6, 0), 0, true, STREAM_RING_MAX_SIZE},
        {"a negative rate is none", meta(-5, -1), 0, true, kTuningRing},
        {"no rates", meta(-1, -1), 0, true, kTuningRing},
        {"metadata body not all there", rated, rated.size() - 115 - 5, false, 0},
        {"tag head not all there", rated, 20, false, 0},
        {"first tag is video", FlvBytes().Video(0, 100).Bytes(), 0, true, kTuningRing},
        {"not FLV", {'G', 'E', 'T', 0, 0, 0, 0, 0, 0}, 0, true, kTuningRing},
        {"script body over the bound", FlvBytes().Tag(18, 0, {2}, FLV_MAX_SCRIPT_BODY + 1).Bytes(),
         0, true, kTuningRing},
        {"another script tag first",
         FlvBytes().Tag(18, 0, Amf0Bytes().String("onCuePoint").Bytes()).Bytes(), 0, true,
         kTuningRing},
    };
    // A cut of 0 stands for the whole head.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamHeadVerdict v =
            RingSizeFromStreamHead(c.head.data(), c.cut ? c.cut : c.head.size(), kTuningRing);
        EXPECT_EQ(v.decided, c.decided);
        // The size is only checked when decided, since an undecided verdict carries no size to
        // compare.
        if (c.decided) {
            EXPECT_EQ(v.ringSize, c.ringSize);
        }
    }
}

// The second argument acts as a floor: 8000 kbit/s gives 8,000,000 unless the tuning value, here
// 20,000,000, is larger.
TEST(StreamRingSize, NeverBelowTheTuningValue) {
    EXPECT_EQ(RingSizeForDataRate(8000, 20000000), 20000000u);
    EXPECT_EQ(RingSizeForDataRate(8000, 100000), 8000000u);
}

}  // namespace
