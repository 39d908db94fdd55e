// The onMetaData reader over valid and hostile script bodies.
#include "stream/FlvMetadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tools/media/Amf0Bytes.h"

namespace {

// Where the metadata tag ends in these bodies' imagined files: key frames lie beyond it.
constexpr uint64_t kTagEnd = 400;

// "onMetaData" and the start of its ECMA array.
Amf0Bytes Meta() { return Amf0Bytes().String("onMetaData").EcmaArray(3); }

// A keyframes object with the given arrays.
Amf0Bytes& Keyframes(Amf0Bytes& b, const std::vector<double>& times,
                     const std::vector<double>& positions) {
    // Writes keyframes as an object holding a times array and a filepositions array, then closes
    // it. It returns the same builder, so more top-level fields can follow.
    return b.Name("keyframes")
        .Object()
        .Name("times")
        .NumberArray(times)
        .Name("filepositions")
        .NumberArray(positions)
        .End();
}

// Every body is read as if its tag ended at kTagEnd. Key-frame positions at 400 or below are
// therefore refused.
std::optional<FlvMetadata> Read(const std::vector<uint8_t>& body) {
    return ReadOnMetaData(body.data(), body.size(), kTagEnd);
}

// What an encoder writes: every field the reader knows, among others it skips.
TEST(FlvMetadata, ReadsWhatAnEncoderWrites) {
    // stereo, encoder and videocodecid go unchecked; the reader has to skip them. The first
    // key-frame position, 413, lies past kTagEnd.
    Amf0Bytes b = Meta();
    b.Name("duration").Number(20.02).Name("width").Number(1280).Name("height").Number(720);
    b.Name("videodatarate").Number(2441.4).Name("framerate").Number(25);
    b.Name("videocodecid").Number(7).Name("audiodatarate").Number(125.0);
    b.Name("stereo").Boolean(true).Name("encoder").String("writer 59.27");
    b.Name("filesize").Number(6.5e6);
    Keyframes(b, {0, 2.4, 4.8}, {413, 180000, 360500});
    b.End();
    const std::optional<FlvMetadata> m = Read(b.Bytes());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->duration, 20.02);
    EXPECT_EQ(m->width, 1280);
    EXPECT_EQ(m->height, 720);
    EXPECT_EQ(m->framerate, 25);
    EXPECT_EQ(m->videodatarate, 2441.4);
    EXPECT_EQ(m->audiodatarate, 125.0);
    EXPECT_EQ(m->filesize, 6.5e6);
    // The total is the video rate plus the audio rate.
    EXPECT_EQ(m->TotalDataRate(), 2441.4 + 125.0);
    EXPECT_EQ(m->keyframeTimes, (std::vector<double>{0, 2.4, 4.8}));
    EXPECT_EQ(m->keyframePositions, (std::vector<uint64_t>{413, 180000, 360500}));
}

// Each body → whether it is metadata at all, the duration and width read, and the key frames kept.
TEST(FlvMetadata, HostileAndUnusualBodies) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // duration and width are empty when the field is absent or not a usable number. keyframes is
    // the count kept in both vectors.
    struct Case {
        std::string name;
        std::vector<uint8_t> body;
        bool found;
        std::optional<double> duration;
        std::optional<double> width;
        size_t keyframes;
    };
    // Finishes a body with duration 9, width 320 and the end marker.
    const auto withDuration = [](Amf0Bytes b) {
        return b.Name("duration").Number(9).Name("width").Number(320).End().Bytes();
    };
    // Nests `levels` objects, then a duration after them at the top.
    const auto nested = [](int levels) {
        Amf0Bytes b = Meta();
        b.Name("deep");
        for (int i = 0; i < levels; ++i) b.Object().Name("x");
        b.Number(1);
        for (int i = 0; i < levels; ++i) b.End();
        return b.Name("duration").Number(9).End().Bytes();
    };
    const auto index = [](const std::vector<double>& t, const std::vector<double>& p) {
        Amf0Bytes b = Meta();
        return Keyframes(b, t, p).Name("duration").Number(9).End().Bytes();
    };
    // The cut leaves the duration whole and loses the width, which is what this case expects.
    std::vector<uint8_t> cut = withDuration(Meta());
    cut.resize(cut.size() - 12);  // inside the width's number

    // After an out-of-place end, an unknown marker, too deep a nesting, or an overlong strict
    // array, reading stops. Fields already read are kept, later ones are lost, and the body still
    // counts as metadata. Key frames are kept only with at least two points, equal lengths, and
    // positions past the tag that are whole, exact and strictly rising. Times must be non-negative
    // numbers that never go back, though equal times are allowed. Otherwise both vectors stay
    // empty while duration is still read.
    const Case cases[] = {
        {"empty", {}, false, {}, {}, 0},
        {"another script tag",
         Amf0Bytes().String("onCuePoint").EcmaArray(0).End().Bytes(),
         false,
         {},
         {},
         0},
        {"name longer than the body", {2, 0, 200, 'o', 'n'}, false, {}, {}, 0},
        {"value not an object",
         Amf0Bytes().String("onMetaData").Number(3).Bytes(),
         false,
         {},
         {},
         0},
        {"plain object", withDuration(Amf0Bytes().String("onMetaData").Object()), true, 9, 320, 0},
        {"no end marker", Meta().Name("duration").Number(9).Name("width").Number(320).Bytes(), true,
         9, 320, 0},
        {"cut inside a number: what came before stays", cut, true, 9, {}, 0},
        {"other values before the fields",
         withDuration(Meta()
                          .Name("date")
                          .Date(1.7e12)
                          .Name("n")
                          .Null()
                          .Name("u")
                          .Undefined()
                          .Name("text")
                          .LongString(std::string(300, 'a'))
                          .Name("list")
                          .StrictArray(2)
                          .String("a")
                          .EcmaArray(1)
                          .Name("b")
                          .Boolean(false)
                          .End()
                          .Name("object")
                          .Object()
                          .Name("inner")
                          .Object()
                          .Name("v")
                          .Number(1)
                          .End()
                          .End()),
         true, 9, 320, 0},
        {"numbers that are no sizes",
         Meta().Name("duration").Number(-1).Name("width").Number(kNaN).End().Bytes(),
         true,
         {},
         {},
         0},
        {"infinite duration", Meta().Name("duration").Number(kInf).End().Bytes(), true, {}, {}, 0},
        {"duration as text", Meta().Name("duration").String("9").End().Bytes(), true, {}, {}, 0},
        {"nesting at the bound", nested(FLV_METADATA_MAX_DEPTH - 1), true, 9, {}, 0},
        {"nesting beyond the bound", nested(FLV_METADATA_MAX_DEPTH), true, {}, {}, 0},
        {"strict array counting more than the bytes",
         Meta().Name("duration").Number(9).Name("a").StrictArray(0xFFFFFFFF).Number(1).Bytes(),
         true,
         9,
         {},
         0},
        {"object end out of place",
         Meta().Name("x").Marker(9).Name("duration").Number(9).Bytes(),
         true,
         {},
         {},
         0},
        {"unknown type",
         Meta().Name("x").Marker(13).Name("duration").Number(9).Bytes(),
         true,
         {},
         {},
         0},
        {"key frames", index({0, 2, 4}, {500, 900, 1500}), true, 9, {}, 3},
        {"key frames sharing a time", index({0, 2, 2}, {500, 900, 1500}), true, 9, {}, 3},
        {"one key frame", index({0}, {500}), true, 9, {}, 0},
        {"lengths differ", index({0, 2, 4}, {500, 900}), true, 9, {}, 0},
        {"position inside the metadata tag", index({0, 2}, {kTagEnd, 900}), true, 9, {}, 0},
        {"positions not increasing", index({0, 2, 4}, {500, 900, 900}), true, 9, {}, 0},
        {"times going back", index({0, 4, 2}, {500, 900, 1500}), true, 9, {}, 0},
        {"negative time", index({-1, 2}, {500, 900}), true, 9, {}, 0},
        {"fractional position", index({0, 2}, {500.5, 900}), true, 9, {}, 0},
        {"position beyond exact integers", index({0, 2}, {500, 1e300}), true, 9, {}, 0},
        {"a time that is no number",
         Meta()
             .Name("keyframes")
             .Object()
             .Name("times")
             .StrictArray(2)
             .Number(0)
             .String("2")
             .Name("filepositions")
             .NumberArray({500, 900})
             .End()
             .Name("duration")
             .Number(9)
             .End()
             .Bytes(),
         true,
         9,
         {},
         0},
        {"key frames without positions",
         Meta()
             .Name("keyframes")
             .Object()
             .Name("times")
             .NumberArray({0, 2})
             .End()
             .Name("duration")
             .Number(9)
             .End()
             .Bytes(),
         true,
         9,
         {},
         0},
    };
    // Traced with the case name, so a failure names its body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FlvMetadata> m = Read(c.body);
        // ASSERT on found, so the fields are read only from a value.
        ASSERT_EQ(m.has_value(), c.found);
        if (!m) continue;
        EXPECT_EQ(m->duration, c.duration);
        EXPECT_EQ(m->width, c.width);
        EXPECT_EQ(m->keyframeTimes.size(), c.keyframes);
        EXPECT_EQ(m->keyframePositions.size(), c.keyframes);
    }
}

// Every prefix of a rich body is read without going past it (the sanitizers watch the reads).
TEST(FlvMetadata, EveryPrefixIsSafe) {
    // Nested object, date and key-frame arrays give each kind of value a place to be cut.
    Amf0Bytes b = Meta();
    b.Name("duration").Number(9).Name("o").Object().Name("d").Date(0).End();
    Keyframes(b, {0, 2}, {500, 900}).End();
    const std::vector<uint8_t>& whole = b.Bytes();
    for (size_t n = 0; n <= whole.size(); ++n) {
        std::vector<uint8_t> prefix(whole.begin(), whole.begin() + long(n));
        const std::optional<FlvMetadata> m = ReadOnMetaData(prefix.data(), n, kTagEnd);
        // Only a prefix missing just the last three bytes may still hold both arrays. Any shorter
        // prefix must keep no key frames.
        if (m && n < whole.size() - 3) {
            EXPECT_TRUE(m->keyframeTimes.empty()) << n;
        }
    }
    // The whole body keeps both key frames.
    EXPECT_EQ(Read(whole)->keyframeTimes.size(), 2u);
}

}  // namespace
