// The name bar's progress while a video is on the screen: shown while the player buffers and its
// reports move it, never a percentage that stands still, the name otherwise.
#include "shell/playback/ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Staleness window, in ms, given to each ProgressLine. The stale cases ask exactly 1000 ms after
// the last change, so a percentage that has gone unchanged for the whole window is already hidden.
constexpr uint32_t kStale = 1000;

// One Report call fed to the line: the tick it arrives at, the percentage, and whether the player
// still buffers.
struct Report {
    uint32_t atMs;
    int percent;
    bool buffering;
};

struct Case {
    const char* what;
    std::vector<Report> reports;
    // The tick passed to Shown once every report has been fed in.
    uint32_t askedAtMs;
    std::optional<int> shownPercent;  // nothing: the name
};

// Builds a report in the Buffering stage. The live and reconnecting flags keep their defaults; the
// live test sets them by hand.
BufferingProgress Progress(int percent, bool buffering) {
    BufferingProgress progress;
    progress.stage = BufferingStage::Buffering;
    progress.percent = percent;
    progress.buffering = buffering;
    return progress;
}

TEST(ProgressLine, ShowsOnlyAProgressThatMoves) {
    // Worked numbers: reporting 10 at 100 and then 20 at 900, and asking at 1300, puts the last
    // change 400 ms back, so 20 shows. If the report at 900 repeats 10, the last change stays at
    // 100 and is 1000 ms old at 1100, so nothing shows. The wrap cases report at 0xFFFFFF00;
    // asking at 0x100 is 512 ms later in unsigned arithmetic and 5 shows, while asking at 1000 is
    // 1256 ms later and stale.
    const Case cases[] = {
        {"no report yet", {}, 10, std::nullopt},
        {"buffering, just reported", {{100, 0, true}}, 500, 0},
        {"buffering, standing still", {{100, 0, true}}, 100 + kStale, std::nullopt},
        {"each change renews it", {{100, 10, true}, {900, 20, true}}, 100 + kStale + 200, 20},
        {"a repeated report renews nothing",
         {{100, 10, true}, {900, 10, true}},
         100 + kStale,
         std::nullopt},
        {"buffering over", {{100, 40, true}, {200, 100, false}}, 300, std::nullopt},
        {"across the tick wrap", {{0xFFFFFF00u, 5, true}}, 0x100, 5},
        {"across the tick wrap, stale", {{0xFFFFFF00u, 5, true}}, kStale, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh line for each case, so no case inherits an earlier report.
        ProgressLine line(kStale);
        for (const Report& r : c.reports) line.Report(Progress(r.percent, r.buffering), r.atMs);
        const auto shown = line.Shown(c.askedAtMs);
        // Checked with ASSERT first, so the percentage is compared only when both sides hold a
        // value.
        ASSERT_EQ(shown.has_value(), c.shownPercent.has_value()) << c.what;
        if (shown) {
            EXPECT_EQ(shown->percent, *c.shownPercent) << c.what;
        }
    }
}

TEST(ProgressLine, ANewVideoForgetsTheLastOne) {
    ProgressLine line(kStale);
    line.Report(Progress(30, true), 100);
    // Reset drops the remembered report too. That is why the identical 30 at 5000 still counts as
    // a change, and asking 100 ms later falls inside the window.
    line.Reset();
    EXPECT_FALSE(line.Shown(200).has_value());
    // The same progress again is news for the new video.
    line.Report(Progress(30, true), 5000);
    ASSERT_TRUE(line.Shown(5100).has_value());
}

}  // namespace

// Live follows the latest report. A live report at 100 sets it, a plain one at 300 clears it, and
// Reset clears it as well.
TEST(ProgressLine, ALiveStreamSaysLiveWhereAFileShowsItsPercentage) {
    ProgressLine line(kStale);
    EXPECT_FALSE(line.Live());
    BufferingProgress live = Progress(40, true);
    live.live = true;
    line.Report(live, 100);
    EXPECT_TRUE(line.Live());
    ASSERT_TRUE(line.Shown(200).has_value());
    EXPECT_TRUE(line.Shown(200)->live);
    line.Report(Progress(40, true), 300);
    EXPECT_FALSE(line.Live());
    line.Reset();
    EXPECT_FALSE(line.Live());

    // The expected name-bar text for each combination of name, live and reconnecting. With an
    // empty name only the state word is left, with no joining " - ".
    struct Text {
        const char* name;
        bool live;
        bool reconnecting;
        const char* line;
    } texts[] = {
        {"Test Pattern", false, false, "Test Pattern"},
        {"Test Pattern", true, false, "Test Pattern - Live"},
        {"", true, false, "Live"},
        {"", false, false, ""},
        {"Test Pattern", true, true, "Test Pattern - Reconnecting\u2026"},
        {"", true, true, "Reconnecting\u2026"},
        {"Test Pattern", false, true, "Test Pattern"},  // a file never reconnects
    };
    for (const Text& t : texts)
        EXPECT_EQ(NameBarName(t.name, t.live, t.reconnecting), t.line) << t.name;
    // The second argument is reconnecting. When it is set, the whole line is replaced rather than
    // having Live appended.
    EXPECT_EQ(LiveProgressLine("Buffering"), "Buffering Live");
    EXPECT_EQ(LiveProgressLine("Buffering", true), "Reconnecting\u2026");
    BufferingProgress reconnecting = Progress(40, true);
    reconnecting.live = true;
    reconnecting.reconnecting = true;
    // A live report with reconnecting set makes Reconnecting true until Reset.
    line.Report(reconnecting, 400);
    EXPECT_TRUE(line.Reconnecting());
    line.Reset();
    EXPECT_FALSE(line.Reconnecting());
}
