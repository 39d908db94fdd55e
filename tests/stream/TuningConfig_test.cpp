// The tuning values: defaults and the config.db text parser.
#include "stream/TuningConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A pointer to one int32_t member of TuningConfig and the value it should hold, so a case lists
// only the fields that differ from the defaults.
struct Change {
    int32_t TuningConfig::*field;
    int32_t value;
};

// The defaults with the listed fields changed.
TuningConfig DefaultsWith(const std::vector<Change>& changes) {
    // Starts from TuningDefaults and applies the changes in order, so a field listed twice ends
    // with its last value.
    TuningConfig expected = TuningDefaults();
    for (const Change& c : changes) expected.*c.field = c.value;
    return expected;
}

// A byte-wise comparison, which fits Describe's view of TuningConfig as a plain run of int32_t
// fields.
bool SameValues(const TuningConfig& a, const TuningConfig& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Prints every int32_t in member order, each followed by a space, so a failure message shows the
// position that differs.
std::string Describe(const TuningConfig& t) {
    std::string out;
    const auto* v = reinterpret_cast<const int32_t*>(&t);
    for (size_t i = 0; i < sizeof t / sizeof(int32_t); ++i) out += std::to_string(v[i]) + " ";
    return out;
}

// The initializer follows the member order of TuningConfig, 18 values in all, the same order as
// the keys in the "every key" case of ApplyText.
TEST(TuningConfig, Defaults) {
    // SKIP_NO_OF_FRAMES 1: a desktop draws every frame.
    const TuningConfig expected = {3, 1, 2,    0,  0, 5000,   5000,    5000, 0,
                                   1, 3, 1024, 10, 0, 512000, 5120000, 1,    0};
    // A new value holds them, and so does one set back to them.
    const Tuning made;
    // A freshly constructed Tuning already carries the defaults in values and 1 for
    // ENABLE_STREAM_RESUME in extras.
    EXPECT_TRUE(SameValues(made.values, expected)) << Describe(made.values);
    EXPECT_EQ(made.extras.ENABLE_STREAM_RESUME, 1);
    // Both parts are zeroed first, so the check proves that SetTuningDefaults writes every field
    // itself rather than relying on what was there before.
    Tuning reset;
    reset.values = {};
    reset.extras = {};
    SetTuningDefaults(reset);
    EXPECT_TRUE(SameValues(reset.values, expected)) << Describe(reset.values);
    EXPECT_EQ(reset.extras.ENABLE_STREAM_RESUME, 1);
}

// Each case parses into a fresh Tuning and compares all fields, so it also catches a key that
// writes to the wrong field.
TEST(TuningConfig, ApplyText) {
    using T = TuningConfig;
    struct Case {
        const char* name;
        std::string text;
        std::vector<Change> changes;
    };
    // Forty characters, used by the over-long key case, where the key is dropped while the
    // following line is still read.
    const std::string longKey(40, 'K');
    // The rules these cases pin down: keys must match exactly; a value is read like a number with
    // leading blanks skipped, trailing text ignored, no digits giving 0 and out-of-range input
    // clamped to the int32_t range; a value over 31 characters is dropped; a line without
    // separators joins the next one; a value runs to the next separator even across a line break;
    // and one separator left ends the parse.
    const Case cases[] = {
        {"empty text", "", {}},
        {"one entry switches the transport", "USE_TCP_BASED;0;\r\n", {{&T::USE_TCP_BASED, 0}}},
        {"every key, LF lines",
         "LOOP_TCP_NO_OF_TIMES;11;\nUSE_TCP_BASED;2;\nMAINFRAME_THREAD_PRIORITY;12;\n"
         "PLAYER_THREAD_SLEEP_TIME;13;\nENABLE_TIMEOUT_OPTION;14;\nCONNECTION_OPEN_TIMEOUT;15;\n"
         "CONNECTION_SEND_TIMEOUT;16;\nCONNECTION_READ_TIMEOUT;17;\nENABLE_SKIP_BLITTING_FRAMES;18;"
         "\n"
         "SKIP_NO_OF_FRAMES;19;\nTRIGGER_INTERNET_READ_THREAD;20;\nINTERNET_BUFFER_READ_SIZE;21;\n"
         "INTERNET_READ_SLEEP;22;\nINTERNET_READ_EVENT;23;\nINITIAL_PRELOAD;24;\nPLAYER_BUFFER_"
         "SIZE;25;\n"
         "INTERNET_PRIORITY;26;\nPLAYER_PRIORITY;27;\n",
         {{&T::LOOP_TCP_NO_OF_TIMES, 11},
          {&T::USE_TCP_BASED, 2},
          {&T::MAINFRAME_THREAD_PRIORITY, 12},
          {&T::PLAYER_THREAD_SLEEP_TIME, 13},
          {&T::ENABLE_TIMEOUT_OPTION, 14},
          {&T::CONNECTION_OPEN_TIMEOUT, 15},
          {&T::CONNECTION_SEND_TIMEOUT, 16},
          {&T::CONNECTION_READ_TIMEOUT, 17},
          {&T::ENABLE_SKIP_BLITTING_FRAMES, 18},
          {&T::SKIP_NO_OF_FRAMES, 19},
          {&T::TRIGGER_INTERNET_READ_THREAD, 20},
          {&T::INTERNET_BUFFER_READ_SIZE, 21},
          {&T::INTERNET_READ_SLEEP, 22},
          {&T::INTERNET_READ_EVENT, 23},
          {&T::INITIAL_PRELOAD, 24},
          {&T::PLAYER_BUFFER_SIZE, 25},
          {&T::INTERNET_PRIORITY, 26},
          {&T::PLAYER_PRIORITY, 27}}},
        {"key in lower case is ignored", "use_tcp_based;0;\r\n", {}},
        {"key with a blank is ignored", " USE_TCP_BASED;0;\r\n", {}},
        {"blanks before the digits, text after",
         "SKIP_NO_OF_FRAMES;   \t7 frames;\r\nINTERNET_READ_SLEEP;25ms;\r\n",
         {{&T::SKIP_NO_OF_FRAMES, 7}, {&T::INTERNET_READ_SLEEP, 25}}},
        {"signs, no digits, empty value",
         "PLAYER_PRIORITY;-3;\nINTERNET_PRIORITY;+4;\nSKIP_NO_OF_FRAMES;abc;\nINITIAL_PRELOAD;;\n",
         {{&T::PLAYER_PRIORITY, -3},
          {&T::INTERNET_PRIORITY, 4},
          {&T::SKIP_NO_OF_FRAMES, 0},
          {&T::INITIAL_PRELOAD, 0}}},
        {"numbers out of range are clamped",
         "PLAYER_BUFFER_SIZE;99999999999;\nINITIAL_PRELOAD;-99999999999;\n",
         {{&T::PLAYER_BUFFER_SIZE, INT32_MAX}, {&T::INITIAL_PRELOAD, INT32_MIN}}},
        {"later entry wins",
         "SKIP_NO_OF_FRAMES;2;\r\nSKIP_NO_OF_FRAMES;9;\r\n",
         {{&T::SKIP_NO_OF_FRAMES, 9}}},
        {"text after the second separator is ignored",
         "USE_TCP_BASED;0;1;2; comment\r\n",
         {{&T::USE_TCP_BASED, 0}}},
        {"last line without a line break is taken",
         "USE_TCP_BASED;0;\nSKIP_NO_OF_FRAMES;1;",
         {{&T::USE_TCP_BASED, 0}, {&T::SKIP_NO_OF_FRAMES, 1}}},
        {"mixed line breaks lose no line",
         "USE_TCP_BASED;0;\nSKIP_NO_OF_FRAMES;1;\r\nPLAYER_PRIORITY;4;\n",
         {{&T::USE_TCP_BASED, 0}, {&T::SKIP_NO_OF_FRAMES, 1}, {&T::PLAYER_PRIORITY, 4}}},
        {"a line without separators runs into the next, which is read again",
         "# tuning\nUSE_TCP_BASED;0;\n",
         {{&T::USE_TCP_BASED, 0}}},
        {"blank lines", "\r\n\nUSE_TCP_BASED;0;\r\n\r\n", {{&T::USE_TCP_BASED, 0}}},
        {"a value runs to the next separator, across lines",
         "USE_TCP_BASED;0\nSKIP_NO_OF_FRAMES;1",
         {{&T::USE_TCP_BASED, 0}}},
        {"one separator left ends parsing", "USE_TCP_BASED;0\r\n", {}},
        {"over-long key is ignored", longKey + ";1;\nUSE_TCP_BASED;0;\n", {{&T::USE_TCP_BASED, 0}}},
        {"value longer than 31 characters is ignored, not cut",
         "SKIP_NO_OF_FRAMES;" + std::string(40, ' ') + "8;\nSKIP_NO_OF_FRAMES;" +
             std::string(30, ' ') + "6;\nUSE_TCP_BASED;" + std::string(31, ' ') + "0;\n",
         {{&T::SKIP_NO_OF_FRAMES, 6}}},
    };
    // Each case names itself through SCOPED_TRACE, and on failure both field dumps are printed so
    // they can be compared side by side.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TuningConfig expected = DefaultsWith(c.changes);
        Tuning tuning;
        ApplyTuningText(c.text.c_str(), tuning);
        EXPECT_TRUE(SameValues(tuning.values, expected))
            << "got      " << Describe(tuning.values) << "\nexpected " << Describe(expected);
    }
}

// The extras come from the same text; values are read into the tuning given, no other.
TEST(TuningConfig, ExtrasAreReadIntoTheGivenTuningOnly) {
    // A second, untouched Tuning shows that parsing writes into the object it is given and changes
    // no values shared with other Tuning objects.
    Tuning given;
    const Tuning untouched;
    ApplyTuningText(
        "ENABLE_STREAM_RESUME;0;\r\nSKIP_NO_OF_FRAMES;2;\r\nLIVE_LATENCY_TARGET;400;\r\n"
        "LIVE_STALL_TIMEOUT;1500;\r\nLIVE_RECONNECT_WINDOW;3000;\r\n",
        given);
    EXPECT_EQ(given.extras.ENABLE_STREAM_RESUME, 0);
    EXPECT_EQ(given.extras.LIVE_LATENCY_TARGET, 400);
    EXPECT_EQ(given.extras.LIVE_STALL_TIMEOUT, 1500);
    EXPECT_EQ(given.extras.LIVE_RECONNECT_WINDOW, 3000);
    EXPECT_EQ(given.values.SKIP_NO_OF_FRAMES, 2);
    EXPECT_EQ(untouched.extras.ENABLE_STREAM_RESUME, 1);
    EXPECT_EQ(untouched.extras.LIVE_LATENCY_TARGET, 1000);
    EXPECT_TRUE(SameValues(untouched.values, TuningDefaults()));
    // Value-initialising with Tuning{} still yields the defaults.
    EXPECT_TRUE(SameValues(Tuning{}.values, TuningDefaults()));
}

// Unknown keys count towards the limit: 31 unknown entries plus one known entry fill all 32 slots.
TEST(TuningConfig, OnlyThirtyTwoEntriesAreTaken) {
    std::string text;
    for (int i = 0; i < 31; ++i) text += "UNKNOWN_" + std::to_string(i) + ";1;\r\n";
    text += "SKIP_NO_OF_FRAMES;2;\r\n";  // the 32nd entry
    text += "USE_TCP_BASED;0;\r\n";      // the 33rd: does not fit
    Tuning tuning;
    ApplyTuningText(text.c_str(), tuning);
    EXPECT_EQ(tuning.values.SKIP_NO_OF_FRAMES, 2);
    // The 33rd entry is dropped, so USE_TCP_BASED keeps its default of 1.
    EXPECT_EQ(tuning.values.USE_TCP_BASED, 1);
}

// The 20,000 lines of 200 letters have no separators, so by the join rule they run together up to
// the final pair, which must still be read.
TEST(TuningConfig, HugeTextStaysWithinLimits) {
    // Thousands of lines with over-long keys and values and a single separator pair at the very
    // end: nothing is written out of bounds and the parse stays quick (one pass per line, bounded
    // look-ahead).
    std::string text;
    for (int i = 0; i < 20000; ++i) text += std::string(200, 'A' + i % 26) + "\n";
    text += "PLAYER_PRIORITY;5;";
    Tuning tuning;
    ApplyTuningText(text.c_str(), tuning);
    EXPECT_EQ(tuning.values.PLAYER_PRIORITY, 5);
    // A null text changes nothing and keeps the value from the earlier parse.
    ApplyTuningText(nullptr, tuning);
    EXPECT_EQ(tuning.values.PLAYER_PRIORITY, 5);
}

}  // namespace
